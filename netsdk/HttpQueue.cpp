#include "netsdk/detail/HttpQueue.h"

namespace tavi {

void HttpQueue::post(std::string id, int type, const std::string& url, std::string body, std::string caFile,
                     bool immediate) {
    HttpTask task;
    task.id = std::move(id);
    task.request.url = url;
    task.request.body = std::move(body);
    task.request.caFile = std::move(caFile);
    auto headers = headers_.find(type);
    if (headers != headers_.end()) task.request.headers = headers->second;
    task.request.connectTimeoutMs = connectMs_;
    task.request.totalTimeoutMs = totalMs_;
    (immediate ? immediate_ : queued_).push_back(std::move(task));
}

HttpTask HttpQueue::take() {
    std::deque<HttpTask>& from = immediate_.empty() ? queued_ : immediate_;
    HttpTask task = std::move(from.front());
    from.pop_front();
    return task;
}

std::deque<HttpTask> HttpQueue::takeAll() {
    std::deque<HttpTask> all;
    all.swap(immediate_);
    for (HttpTask& task : queued_) all.push_back(std::move(task));
    queued_.clear();
    return all;
}

void HttpQueue::addHeader(int type, const std::string& name, const std::string& value) {
    setHeader(headers_[type], name, value);
}

void HttpQueue::clearHeaders(int type) {
    headers_.erase(type);
}

void HttpQueue::setTimeout(int connectMs, int totalMs) {
    if (connectMs > 0) connectMs_ = connectMs;
    if (totalMs > 0) totalMs_ = totalMs;
}

RecvItem finishedTask(const std::string& id, bool success, int code, const std::string& error,
                      std::string content) {
    RecvItem item;
    item.id = id;
    item.success = success;
    item.resultCode = code;
    if (!success) item.error = error;
    item.content = std::move(content);
    return item;
}

RecvItem cancelledTask(const std::string& id) {
    return finishedTask(id, false, -kTransferAborted, "cancelled", {});
}

}  // namespace tavi
