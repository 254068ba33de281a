// A loop's queue of finished work (HTTP results, socket events, statistics
// records): filled by the loop's thread, read and emptied by the caller's.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace tavi {

struct RecvItem {
    std::string id;
    bool success = false;
    int resultCode = 0;
    std::string kind;  // a socket event's type, a statistics record's table
    std::string error;
    std::string content;
};

class RecvQueue {
  public:
    // `limit` bounds the queue: beyond it the oldest item is dropped.
    explicit RecvQueue(std::size_t limit = 0) : limit_(limit) {}

    void push(RecvItem item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
        if (limit_ && items_.size() > limit_) items_.pop_front();
        size_.store(static_cast<int>(items_.size()), std::memory_order_release);
    }
    // Read without a lock, so an idle per-frame poll costs one atomic load.
    int size() const { return size_.load(std::memory_order_acquire); }
    bool frontId(std::string& id) const {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return false;
        id = items_.front().id;
        return true;
    }
    // Calls `read` with the waiting item of that id; false when there is none.
    template <typename Read>
    bool with(const char* id, Read read) const {
        std::lock_guard lock(mutex_);
        for (const RecvItem& item : items_) {
            if (item.id == id) {
                read(item);
                return true;
            }
        }
        return false;
    }
    bool pop() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return false;
        items_.pop_front();
        size_.store(static_cast<int>(items_.size()), std::memory_order_release);
        return true;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        items_.clear();
        size_.store(0, std::memory_order_release);
    }

  private:
    mutable std::mutex mutex_;
    std::deque<RecvItem> items_;
    std::atomic<int> size_{0};
    std::size_t limit_;
};

}  // namespace tavi
