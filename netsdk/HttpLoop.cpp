// HTTP loops: one worker thread sends the loop's requests one after the
// other over a kept-alive connection; immediate requests go before queued ones.
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "netsdk/detail/Sdk.h"
#include "netsdk/tavi.h"

namespace tavi {

namespace {

// Negated when reported, so a task dropped from the queue ends with result code -42.
constexpr int kCancelled = 42;  // libcurl's "aborted by callback"

struct HttpTask {
    std::string id;
    HttpRequest request;
};

// Callers add tasks to two queues under mutex_; the worker thread takes one at a time, sends it
// with the lock released and puts the outcome in received_, where the caller picks it up by task
// id.
class HttpLoop final : public Loop {
  public:
    HttpLoop(Sdk& sdk, std::string name) : Loop(sdk, std::move(name), LoopType::Http) {}
    // The worker runs on this object's members, and destroying a joinable std::thread ends the
    // program, so it is joined here first.
    ~HttpLoop() override { quit(); }

    // A second call while the worker exists changes nothing. The flags left by quit() are reset
    // before the thread starts, or it would return at once. Tasks posted before this call are
    // waiting in the queues and are sent now.
    int run() override {
        std::lock_guard lock(mutex_);
        if (thread_.joinable()) return TAVI_OK;
        quit_ = false;
        abort_ = false;
        thread_ = std::thread([this] { work(); });
        return TAVI_OK;
    }

    // Tasks still queued stay there for a later run(); clearQueue() is what ends them.
    int quit() override {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) return TAVI_OK;
            quit_ = true;
            abort_ = true;
            // Moved out so that join() runs without mutex_: the worker needs that lock to see
            // quit_ and return.
            thread = std::move(thread_);
        }
        wake_.notify_all();
        client_.wakeup();
        thread.join();
        return TAVI_OK;
    }

    // Only the choice of the next task is held back; a request already being sent goes on to its
    // end.
    void hold(bool held) override {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        wake_.notify_all();
    }

    // Kept apart from held_, so bringing the app back does not release a loop its caller holds.
    void appPaused(bool paused) override {
        {
            std::lock_guard lock(mutex_);
            appPaused_ = paused;
        }
        wake_.notify_all();
    }

    int queueSize() override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(immediate_.size() + queued_.size());
    }

    void clearQueue() override {
        std::deque<HttpTask> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(immediate_);
            for (HttpTask& task : queued_) dropped.push_back(std::move(task));
            queued_.clear();
        }
        // The caller waits for every task it posted: a dropped one still finishes.
        for (HttpTask& task : dropped) finish(task.id, false, -kCancelled, "cancelled", {});
    }

    // Headers and timeouts are copied into the task here, so later changes reach only tasks posted
    // after them. The loop need not be running: the task then waits for run().
    int post(int type, const std::string& url, std::string body, bool immediate, std::string& taskId) {
        HttpTask task;
        task.id = sdk_.newTaskId(name_);
        task.request.url = url;
        task.request.body = std::move(body);
        task.request.caFile = sdk_.caFile();
        {
            std::lock_guard lock(mutex_);
            auto headers = headers_.find(type);
            if (headers != headers_.end()) task.request.headers = headers->second;
            task.request.connectTimeoutMs = connectMs_;
            task.request.totalTimeoutMs = totalMs_;
            taskId = task.id;
            (immediate ? immediate_ : queued_).push_back(std::move(task));
        }
        wake_.notify_all();
        return TAVI_OK;
    }

    int addHeader(int type, const std::string& name, const std::string& value) {
        std::lock_guard lock(mutex_);
        setHeader(headers_[type], name, value);
        return TAVI_OK;
    }

    int clearHeaders(int type) {
        std::lock_guard lock(mutex_);
        headers_.erase(type);
        return TAVI_OK;
    }

    // Zero or a negative value keeps the current setting: (0, 3000) at the defaults leaves 5000 ms
    // to connect and allows 3000 ms in total.
    int setTimeout(int connectMs, int totalMs) {
        std::lock_guard lock(mutex_);
        if (connectMs > 0) connectMs_ = connectMs;
        if (totalMs > 0) totalMs_ = totalMs;
        return TAVI_OK;
    }

  private:
    void work() {
        for (;;) {
            HttpTask task;
            {
                std::unique_lock lock(mutex_);
                // quit_ is tested apart from the holds, so a paused loop can still be stopped.
                wake_.wait(lock, [this] {
                    return quit_ || (!held_ && !appPaused_ && (!immediate_.empty() || !queued_.empty()));
                });
                if (quit_) return;
                // Chosen afresh for each task: with A being sent, B queued and C posted as
                // immediate, C goes before B.
                std::deque<HttpTask>& from = immediate_.empty() ? queued_ : immediate_;
                task = std::move(from.front());
                from.pop_front();
            }
            const HttpResult result = client_.perform(task.request, abort_);
            finish(task.id, result.success(), result.resultCode(), result.error,
                   result.success() ? result.body : std::string());
        }
    }

    void finish(const std::string& id, bool success, int code, const std::string& error,
                std::string content) {
        RecvItem item;
        item.id = id;
        item.success = success;
        item.resultCode = code;
        if (!success) item.error = error;
        item.content = std::move(content);
        received_.push(std::move(item));
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<HttpTask> immediate_;
    std::deque<HttpTask> queued_;
    std::map<int, HeaderList> headers_;
    long connectMs_ = 5000;
    long totalMs_ = 15000;
    bool held_ = false;
    bool appPaused_ = false;
    bool quit_ = false;
    std::atomic<bool> abort_{false};
    std::thread thread_;
    HttpClient client_;
};

}  // namespace

std::shared_ptr<Loop> makeHttpLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<HttpLoop>(sdk, name);
}

int httpPost(Loop& loop, int type, const std::string& url, std::string body, bool immediate,
             std::string& taskId) {
    // The type is tested first because static_cast checks nothing itself.
    if (loop.type() != LoopType::Http) return TAVI_E_NO_LOOP;
    return static_cast<HttpLoop&>(loop).post(type, url, std::move(body), immediate, taskId);
}

int httpAddHeader(Loop& loop, int type, const std::string& name, const std::string& value) {
    if (loop.type() != LoopType::Http) return TAVI_E_NO_LOOP;
    return static_cast<HttpLoop&>(loop).addHeader(type, name, value);
}

int httpClearHeaders(Loop& loop, int type) {
    if (loop.type() != LoopType::Http) return TAVI_E_NO_LOOP;
    return static_cast<HttpLoop&>(loop).clearHeaders(type);
}

int httpSetTimeout(Loop& loop, int connectMs, int totalMs) {
    if (loop.type() != LoopType::Http) return TAVI_E_NO_LOOP;
    return static_cast<HttpLoop&>(loop).setTimeout(connectMs, totalMs);
}

}  // namespace tavi
