// The cache loop: a worker thread that waits until the cache's rules
// (detail/CacheDelivery.h) let a batch go out, sends it over libcurl and
// hands them the answer.
#include <chrono>
#include <thread>

#include "netsdk/detail/CacheDelivery.h"
#include "netsdk/detail/Sdk.h"
#include "netsdk/native/HttpClient.h"
#include "netsdk/tavi.h"

namespace tavi {

namespace {

using Clock = CacheDelivery::Clock;

class CacheLoop final : public Loop {
  public:
    CacheLoop(Sdk& sdk, std::string name) : Loop(sdk, std::move(name), LoopType::Cache), delivery_(sdk) {}
    ~CacheLoop() override { quit(); }

    int run() override {
        {
            std::lock_guard lock(threadMutex_);
            if (!thread_.joinable()) {
                quit_ = false;
                abort_ = false;
                thread_ = std::thread([this] { work(); });
                return TAVI_OK;
            }
        }
        sdk_.kickCache();
        return TAVI_OK;
    }

    int quit() override {
        std::thread thread;
        {
            std::lock_guard lock(threadMutex_);
            if (!thread_.joinable()) return TAVI_OK;
            thread = std::move(thread_);
        }
        CacheState& cache = sdk_.cache();
        {
            std::lock_guard lock(cache.mutex);
            quit_ = true;
            abort_ = true;
        }
        cache.wake.notify_all();
        client_.wakeup();
        thread.join();
        return TAVI_OK;
    }

    void hold(bool held) override {
        CacheState& cache = sdk_.cache();
        {
            std::lock_guard lock(cache.mutex);
            held_ = held;
            ++cache.kicks;
        }
        cache.wake.notify_all();
    }

    void appPaused(bool) override {}  // the cache state carries the pause

    int queueSize() override {
        sdk_.storeReady();
        return sdk_.cache().pending.load();
    }
    void clearQueue() override { sdk_.clearCurrentAccountOps(); }

  private:
    // Waits until a batch may go out; false when the loop is to stop.
    bool nextJob(CacheDelivery::Job& job) {
        CacheState& cache = sdk_.cache();
        std::unique_lock lock(cache.mutex);
        for (;;) {
            if (quit_) return false;
            const std::uint64_t kicks = cache.kicks;
            const auto changed = [&] { return quit_ || cache.kicks != kicks; };
            Clock::time_point until;
            switch (delivery_.next(held_, job, until)) {
                case CacheDelivery::Next::Send:
                    return true;
                case CacheDelivery::Next::Idle:
                    cache.wake.wait(lock, changed);
                    break;
                case CacheDelivery::Next::Later:
                    cache.wake.wait_until(lock, until, changed);
                    break;
            }
        }
    }

    void work() {
        CacheDelivery::Job job;
        while (nextJob(job)) {
            const auto started = Clock::now();
            const HttpResult result = client_.perform(job.request, abort_);
            if (abort_.load()) return;  // stopping: nothing is dropped, the batch goes again next run
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            delivery_.handle(job, result, elapsed);
            job = CacheDelivery::Job();
        }
    }

    std::mutex threadMutex_;
    std::thread thread_;
    // Guarded by the cache state's mutex.
    bool quit_ = false;
    bool held_ = false;
    // The worker's own.
    std::atomic<bool> abort_{false};
    CacheDelivery delivery_;
    HttpClient client_;
};

}  // namespace

std::shared_ptr<Loop> makeCacheLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<CacheLoop>(sdk, name);
}

}  // namespace tavi
