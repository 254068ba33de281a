/*
 * Counts references per object and live objects globally in plain, unsynchronised integers, so
 * objects and pool must stay on one thread.
 */
#include "engine/Ref.h"

#include <cassert>

namespace engine {

namespace {
std::size_t gLiveObjects = 0;
}

Ref::Ref() {
    ++gLiveObjects;
}

Ref::~Ref() {
    --gLiveObjects;
}

std::size_t Ref::liveObjects() {
    return gLiveObjects;
}

void Ref::retain() {
    ++references_;
}

void Ref::release() {
    assert(references_ > 0);
    if (--references_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::instance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::add(Ref* object) {
    objects_.push_back(object);
}

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    // Emptying objects_ first keeps the loop's iterators valid when a destructor autoreleases
    // something and so appends to it.
    batch.swap(objects_);
    for (Ref* object : batch) object->release();
}

}  // namespace engine
