// The threads that run requests' blocking work (the database, a replay's
// verification) away from the connections' I/O. The queue in front of them
// is bounded: when every thread is busy and the queue is full, trySubmit
// refuses at once, and the caller answers "busy" instead of letting work
// wait without end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkerPool {
  public:
    WorkerPool(std::size_t threads, std::size_t queueLimit);
    ~WorkerPool();  // runs what is queued, then joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job`; false (and `job` dropped) when the queue is full.
    bool trySubmit(std::function<void()> job);

    // Whether a thread is free and nothing waits for one.
    bool idleThread() const;

    struct Use {
        std::size_t threads, busy, queued, queueLimit;
    };
    Use use() const;

  private:
    void work();

    const std::size_t queueLimit_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace server
