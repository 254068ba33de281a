// HTTP loops in the browser: the loop's requests go out one after the other
// over fetch, immediate ones before queued ones, each outcome pushed to the
// receive queue from the page's event loop.
#include "netsdk/detail/HttpLoop.h"
#include "netsdk/tavi.h"
#include "netsdk/web/Browser.h"

namespace tavi {

namespace {

class FetchHttpLoop final : public HttpLoop {
  public:
    FetchHttpLoop(Sdk& sdk, std::string name) : HttpLoop(sdk, std::move(name)) {}
    ~FetchHttpLoop() override { quit(); }

    int run() override {
        running_ = true;
        next();
        return TAVI_OK;
    }

    // A request in flight is broken off and finishes as cancelled, at once.
    int quit() override {
        running_ = false;
        if (inFlight_) {
            browser::cancelFetch(inFlight_);
            inFlight_ = 0;
            received_.push(cancelledTask(current_.id));
        }
        return TAVI_OK;
    }

    void hold(bool held) override {
        held_ = held;
        next();
    }

    void appPaused(bool paused) override {
        appPaused_ = paused;
        next();
    }

  private:
    void queued() override { next(); }

    void next() {
        if (!running_ || held_ || appPaused_ || inFlight_) return;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return;
            current_ = queue_.take();
        }
        inFlight_ = browser::fetch(current_.request, [this](HttpResult result) {
            inFlight_ = 0;
            finish(current_, result);
            next();
        });
    }

    bool running_ = false;
    bool held_ = false;
    bool appPaused_ = false;
    int inFlight_ = 0;
    HttpTask current_;
};

}  // namespace

std::shared_ptr<Loop> makeHttpLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<FetchHttpLoop>(sdk, name);
}

}  // namespace tavi
