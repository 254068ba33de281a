// The notification centre: named broadcasts from the code that learns
// something (a login answer, a purchase result from the host) to the screens
// that care. One process-wide instance, main thread only.
//
// An observer is a (target, name) pair with a callback. Targets are opaque
// pointers and are not retained: an observer removes itself (typically when
// its node exits) before the target goes away.
//
// Posting calls the observers of the name in the order they were added.
// Observers may be added or removed from inside a callback, the running one
// included: a removed observer is never called again, not even later in the
// same post; an added one is first called by the next post.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace engine {

using NotificationCallback = std::function<void(Ref* data)>;

class NotificationCenter {
  public:
    static NotificationCenter& instance();

    // One observer per (target, name): adding it again replaces the earlier
    // one, which then counts as removed and added anew.
    void addObserver(const void* target, const std::string& name, NotificationCallback callback);
    void removeObserver(const void* target, const std::string& name);
    void removeAllObservers(const void* target);
    // Every observer of every target, for tests and the end of the process.
    void removeAllObservers();
    bool hasObserver(const void* target, const std::string& name) const;

    // Calls each observer of `name` with `data`, which is kept alive for the
    // whole post even if an observer drops the last other reference to it.
    // Returns how many observers were called.
    std::size_t postNotification(const std::string& name, Ref* data = nullptr);

  private:
    NotificationCenter() = default;

    struct Observer {
        const void* target;
        std::string name;
        NotificationCallback callback;
        bool removed = false;
    };

    void markRemoved(const std::shared_ptr<Observer>& observer);
    void compact();

    std::vector<std::shared_ptr<Observer>> observers_;
    int posting_ = 0;
    bool needsCompact_ = false;
};

}  // namespace engine
