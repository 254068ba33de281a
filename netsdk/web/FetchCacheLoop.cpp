// The cache loop in the browser: whenever the cache's rules
// (detail/CacheDelivery.h) let a batch go out, it goes over fetch, and the
// answer goes back to the rules; waits are the page's timers.
#include "netsdk/detail/CacheDelivery.h"
#include "netsdk/detail/Sdk.h"
#include "netsdk/tavi.h"
#include "netsdk/web/Browser.h"

namespace tavi {

namespace {

using Clock = CacheDelivery::Clock;

class FetchCacheLoop final : public Loop {
  public:
    FetchCacheLoop(Sdk& sdk, std::string name)
        : Loop(sdk, std::move(name), LoopType::Cache), delivery_(sdk) {}
    ~FetchCacheLoop() override { quit(); }

    int run() override {
        running_ = true;
        sdk_.kickCache();
        return TAVI_OK;
    }

    // Nothing is dropped: a batch broken off goes again at the next run.
    int quit() override {
        running_ = false;
        if (inFlight_) browser::cancelFetch(inFlight_);
        inFlight_ = 0;
        stopTimer();
        return TAVI_OK;
    }

    void hold(bool held) override {
        held_ = held;
        soon(0);
    }

    void appPaused(bool) override {}  // the cache state carries the pause
    void cacheChanged() override { soon(0); }

    int queueSize() override {
        sdk_.storeReady();
        return sdk_.cache().pending.load();
    }
    void clearQueue() override { sdk_.clearCurrentAccountOps(); }

  private:
    // Looks again after `ms`, or sooner when already due.
    void soon(double ms) {
        if (!running_ || inFlight_) return;
        if (timer_ && ms >= timerMs_) return;
        stopTimer();
        timerMs_ = ms;
        timer_ = browser::later(ms, [this] {
            timer_ = 0;
            next();
        });
    }

    void stopTimer() {
        if (timer_) browser::cancelLater(timer_);
        timer_ = 0;
    }

    void next() {
        if (!running_ || inFlight_) return;
        Clock::time_point until;
        CacheDelivery::Next what;
        {
            std::lock_guard lock(sdk_.cache().mutex);
            what = delivery_.next(held_, job_, until);
        }
        if (what == CacheDelivery::Next::Idle) return;
        if (what == CacheDelivery::Next::Later) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            return soon(static_cast<double>(std::max<long long>(wait.count(), 0)));
        }
        const Clock::time_point started = Clock::now();
        inFlight_ = browser::fetch(job_.request, [this, started](HttpResult result) {
            inFlight_ = 0;
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            delivery_.handle(job_, result, elapsed);
            job_ = CacheDelivery::Job();
            soon(0);
        });
    }

    bool running_ = false;
    bool held_ = false;
    int inFlight_ = 0;
    long timer_ = 0;
    double timerMs_ = 0;
    CacheDelivery::Job job_;
    CacheDelivery delivery_;
};

}  // namespace

std::shared_ptr<Loop> makeCacheLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<FetchCacheLoop>(sdk, name);
}

}  // namespace tavi
