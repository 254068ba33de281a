/*
 * Keeps one list of shared observer entries and broadcasts a name to the entries registered under
 * it. Removal has two stages: markRemoved() flags an entry, and compact() erases flagged entries
 * once no post is running. A post walks its own snapshot of shared pointers, so callbacks may add,
 * remove or post again while it runs. The removed flag is what ties these paths together.
 */
#include "engine/NotificationCenter.h"

#include <algorithm>

namespace engine {

NotificationCenter& NotificationCenter::instance() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* target, const std::string& name,
                                     NotificationCallback callback) {
    // Replacing an observer also moves it to the end of the calling order: after adding A, B and A
    // again, a post calls B, then A.
    removeObserver(target, name);
    observers_.push_back(std::make_shared<Observer>(Observer{target, name, std::move(callback)}));
}

void NotificationCenter::markRemoved(const std::shared_ptr<Observer>& observer) {
    // The entry is only flagged here: a post in progress may be inside this
    // very callback, so it must stay alive until the post is over.
    observer->removed = true;
    needsCompact_ = true;
}

void NotificationCenter::removeObserver(const void* target, const std::string& name) {
    for (const auto& observer : observers_)
        if (!observer->removed && observer->target == target && observer->name == name) markRemoved(observer);
    compact();
}

void NotificationCenter::removeAllObservers(const void* target) {
    for (const auto& observer : observers_)
        if (!observer->removed && observer->target == target) markRemoved(observer);
    compact();
}

void NotificationCenter::removeAllObservers() {
    for (const auto& observer : observers_)
        if (!observer->removed) markRemoved(observer);
    compact();
}

bool NotificationCenter::hasObserver(const void* target, const std::string& name) const {
    return std::any_of(observers_.begin(), observers_.end(), [&](const auto& observer) {
        return !observer->removed && observer->target == target && observer->name == name;
    });
}

std::size_t NotificationCenter::postNotification(const std::string& name, Ref* data) {
    Ptr<Ref> keepAlive(data);
    // Observers added during the post land after this snapshot's end.
    std::vector<std::shared_ptr<Observer>> matching;
    for (const auto& observer : observers_)
        if (!observer->removed && observer->name == name) matching.push_back(observer);

    // A counter rather than a flag, because a callback may post too: the inner post drops it from
    // 2 to 1, and erasing waits for the outermost one.
    ++posting_;
    std::size_t called = 0;
    for (const auto& observer : matching) {
        // Checked again here, since an earlier callback of this post may have removed the observer
        // after the snapshot was taken.
        if (observer->removed) continue;
        ++called;
        observer->callback(data);
    }
    --posting_;
    compact();
    return called;
}

void NotificationCenter::compact() {
    if (posting_ > 0 || !needsCompact_) return;
    std::erase_if(observers_, [](const auto& observer) { return observer->removed; });
    needsCompact_ = false;
}

}  // namespace engine
