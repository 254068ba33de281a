// The worker pool refuses at once when its threads are busy and its queue is
// full, and runs everything it took, also what is queued when it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "server/WorkerPool.h"

namespace {

TEST(WorkerPool, AFullQueueRefusesAtOnceAndWhatWasTakenRuns) {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    std::atomic<int> ran{0};
    {
        server::WorkerPool pool(1, 2);
        auto blocked = [&] {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return open; });
            ++ran;
        };
        ASSERT_TRUE(pool.trySubmit(blocked));
        // The one thread is held; two may wait, the next is refused.
        while (pool.use().busy != 1) std::this_thread::yield();
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_TRUE(pool.trySubmit([&] { ++ran; }));
        EXPECT_FALSE(pool.trySubmit([&] { ++ran; }));
        const server::WorkerPool::Use use = pool.use();
        EXPECT_EQ(use.threads, 1u);
        EXPECT_EQ(use.queued, 2u);
        EXPECT_EQ(use.queueLimit, 2u);
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
    EXPECT_EQ(ran, 3);
}

TEST(WorkerPool, AJobThatThrowsLosesOnlyItself) {
    std::atomic<int> ran{0};
    {
        server::WorkerPool pool(2, 8);
        ASSERT_TRUE(pool.trySubmit([] { throw std::runtime_error("a job that fails"); }));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.trySubmit([&] { ++ran; }));
    }
    EXPECT_EQ(ran, 4);
}

}  // namespace
