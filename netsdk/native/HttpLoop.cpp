// HTTP loops: one worker thread sends the loop's requests one after the
// other over a kept-alive connection; immediate requests go before queued ones.
#include "netsdk/detail/HttpLoop.h"

#include <condition_variable>
#include <thread>

#include "netsdk/native/HttpClient.h"
#include "netsdk/tavi.h"

namespace tavi {

namespace {

class ThreadHttpLoop final : public HttpLoop {
  public:
    ThreadHttpLoop(Sdk& sdk, std::string name) : HttpLoop(sdk, std::move(name)) {}
    // Has to stop the worker here: it uses members of this class, and a std::thread destroyed
    // while joinable ends the program.
    ~ThreadHttpLoop() override { quit(); }

    int run() override {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) return TAVI_OK;
        // quit() leaves both flags set, so they are cleared before a new worker can read them.
        quit_ = false;
        abort_ = false;
        thread_ = std::thread([this] { work(); });
        return TAVI_OK;
    }

    int quit() override {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return TAVI_OK;
            quit_ = true;
            abort_ = true;
            // Moved out under the lock, so a second quit() finds nothing to join; the join itself
            // runs unlocked, because the worker needs mutex_ to see quit_.
            thread = std::move(thread_);
        }
        wake_.notify_all();
        client_.wakeup();
        thread.join();
        return TAVI_OK;
    }

    void hold(bool held) override {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        wake_.notify_all();
    }

    void appPaused(bool paused) override {
        {
            std::lock_guard lock(mutex_);
            appPaused_ = paused;
        }
        wake_.notify_all();
    }

  private:
    void queued() override { wake_.notify_all(); }

    void work() {
        for (;;) {
            HttpTask task;
            {
                std::unique_lock lock(mutex_);
                // Stopping wins over a hold or a pause; during those two the requests stay queued.
                wake_.wait(lock, [this] { return quit_ || (!held_ && !appPaused_ && !queue_.empty()); });
                if (quit_) return;
                task = queue_.take();
            }
            // Runs without the lock, so posting goes on during a transfer. One broken off by
            // quit() is still passed to finish(), as cancelled, before the loop sees quit_.
            finish(task, client_.perform(task.request, abort_));
        }
    }

    std::condition_variable wake_;
    bool held_ = false;
    bool appPaused_ = false;
    bool quit_ = false;
    std::atomic<bool> abort_{false};
    std::thread thread_;
    HttpClient client_;
};

}  // namespace

std::shared_ptr<Loop> makeHttpLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<ThreadHttpLoop>(sdk, name);
}

}  // namespace tavi
