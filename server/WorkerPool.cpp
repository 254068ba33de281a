/*
 * Runs submitted jobs on a fixed set of threads that share one queue, one busy count and one stop
 * flag, all guarded by a single mutex. A job is counted as busy under the same lock that takes it
 * off the queue, so a reader of the counts misses none. Stopping lets the threads empty the queue
 * before they return.
 */
#include "server/WorkerPool.h"

namespace server {

WorkerPool::WorkerPool(std::size_t threads, std::size_t queueLimit) : queueLimit_(queueLimit) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::trySubmit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // A job may wait only while a thread will soon be free for it.
        if (stopping_ || queue_.size() >= queueLimit_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

bool WorkerPool::idleThread() const {
    std::lock_guard lock(mutex_);
    return queue_.empty() && busy_ < threads_.size();
}

WorkerPool::Use WorkerPool::use() const {
    std::lock_guard lock(mutex_);
    return {threads_.size(), busy_, queue_.size(), queueLimit_};
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job answers its own failures; one that throws loses only itself.
        }
        // Destroys what the job captured while the mutex is free, so that a captured object's
        // destructor may call the pool without deadlock.
        job = nullptr;
        lock.lock();
        --busy_;
    }
}

}  // namespace server
