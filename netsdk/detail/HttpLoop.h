// An HTTP loop as the C interface sees it, whatever carries its requests:
// the queue, the headers and the time-outs are kept here; the transport
// (a worker thread on libcurl, or the browser's fetch) takes requests from
// the queue one at a time and pushes each outcome to the receive queue.
#pragma once

#include <mutex>
#include <string>

#include "netsdk/detail/HttpQueue.h"
#include "netsdk/detail/Sdk.h"

namespace tavi {

class HttpLoop : public Loop {
  public:
    HttpLoop(Sdk& sdk, std::string name) : Loop(sdk, std::move(name), LoopType::Http) {}

    int post(int type, const std::string& url, std::string body, bool immediate, std::string& taskId);
    int addHeader(int type, const std::string& name, const std::string& value);
    int clearHeaders(int type);
    int setTimeout(int connectMs, int totalMs);

    int queueSize() override;
    // Dropped requests finish as cancelled.
    void clearQueue() override;

  protected:
    // A request joined the queue (called without the lock).
    virtual void queued() = 0;
    void finish(const HttpTask& task, const HttpResult& result);

    std::mutex mutex_;
    HttpQueue queue_;  // guarded by mutex_
};

}  // namespace tavi
