#include "netsdk/detail/HttpLoop.h"

#include "netsdk/tavi.h"

namespace tavi {

int HttpLoop::post(int type, const std::string& url, std::string body, bool immediate, std::string& taskId) {
    taskId = sdk_.newTaskId(name_);
    {
        std::lock_guard lock(mutex_);
        queue_.post(taskId, type, url, std::move(body), sdk_.caFile(), immediate);
    }
    queued();
    return TAVI_OK;
}

int HttpLoop::addHeader(int type, const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    queue_.addHeader(type, name, value);
    return TAVI_OK;
}

int HttpLoop::clearHeaders(int type) {
    std::lock_guard lock(mutex_);
    queue_.clearHeaders(type);
    return TAVI_OK;
}

int HttpLoop::setTimeout(int connectMs, int totalMs) {
    std::lock_guard lock(mutex_);
    queue_.setTimeout(connectMs, totalMs);
    return TAVI_OK;
}

int HttpLoop::queueSize() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void HttpLoop::clearQueue() {
    std::deque<HttpTask> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = queue_.takeAll();
    }
    for (const HttpTask& task : dropped) received_.push(cancelledTask(task.id));
}

void HttpLoop::finish(const HttpTask& task, const HttpResult& result) {
    received_.push(finishedTask(task.id, result.success(), result.resultCode(), result.error,
                                result.success() ? result.body : std::string()));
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
