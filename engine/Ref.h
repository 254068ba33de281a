// Intrusive reference counting shared by every engine object.
//
// An object starts with one reference owned by whoever created it. The
// two-phase `create()` functions hand that reference to the autorelease pool,
// so a freshly created node lives until the end of the frame unless someone
// retains it (adding it to a parent does). The pool is drained once per
// frame by the director, after drawing.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain();
    // Deletes the object when the last reference goes.
    void release();
    // Hands one reference to the pool; it is released when the pool drains.
    Ref* autorelease();
    unsigned referenceCount() const { return references_; }

    // Objects alive right now, for leak checks in tests.
    static std::size_t liveObjects();

  protected:
    Ref();
    virtual ~Ref();

  private:
    unsigned references_ = 1;
};

// Objects waiting for their deferred release. Draining releases each once, in
// the order they were added; objects autoreleased during the drain wait for
// the next one.
class AutoreleasePool {
  public:
    static AutoreleasePool& instance();

    void add(Ref* object);
    void drain();
    std::size_t size() const { return objects_.size(); }

  private:
    std::vector<Ref*> objects_;
};

// Holds one reference for as long as it lives: the way non-node code keeps an
// engine object.
template <class T>
class Ptr {
  public:
    Ptr() = default;
    Ptr(T* object) : object_(object) {  // NOLINT: implicit on purpose
        if (object_) object_->retain();
    }
    Ptr(const Ptr& other) : Ptr(other.object_) {}
    Ptr(Ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~Ptr() { reset(); }

    Ptr& operator=(Ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    void reset() {
        if (object_) std::exchange(object_, nullptr)->release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const Ptr& other) const { return object_ == other.object_; }
    bool operator==(const T* other) const { return object_ == other; }

  private:
    T* object_ = nullptr;
};

// Two-phase construction: allocate, run init with the arguments, hand to the
// pool. Returns nullptr (and frees the object) when init refuses.
template <class T, class... Args>
T* createObject(Args&&... args) {
    T* object = new T();
    if (!object->init(std::forward<Args>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

// The same with a named init operation of T or of a base of T:
// createObjectWith<TipsLayer>(&TipsLayer::initWithType, type).
template <class T, class Owner, class... Params, class... Args>
T* createObjectWith(bool (Owner::*init)(Params...), Args&&... args) {
    static_assert(std::is_base_of_v<Owner, T>, "init must be an operation of T");
    T* object = new T();
    if (!(object->*init)(std::forward<Args>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

}  // namespace engine
