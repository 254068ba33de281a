// What an HTTP loop keeps, whatever carries its requests: the requests
// waiting to go out (immediate ones before queued ones), the headers of each
// request type and the time-outs. Not locked: the loop guards it.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "netsdk/detail/Http.h"
#include "netsdk/detail/RecvQueue.h"

namespace tavi {

struct HttpTask {
    std::string id;
    HttpRequest request;
};

class HttpQueue {
  public:
    // Queues a POST of `body` to `url` with the headers of `type` and the
    // time-outs as they are now.
    void post(std::string id, int type, const std::string& url, std::string body, std::string caFile,
              bool immediate);
    bool empty() const { return immediate_.empty() && queued_.empty(); }
    int size() const { return static_cast<int>(immediate_.size() + queued_.size()); }
    // The next request to go out; the queue must not be empty.
    HttpTask take();
    // Every waiting request, in the order they would have gone out.
    std::deque<HttpTask> takeAll();

    void addHeader(int type, const std::string& name, const std::string& value);
    void clearHeaders(int type);
    // 0 or less keeps the current value.
    void setTimeout(int connectMs, int totalMs);

  private:
    std::deque<HttpTask> immediate_;
    std::deque<HttpTask> queued_;
    std::map<int, HeaderList> headers_;
    long connectMs_ = 5000;
    long totalMs_ = 15000;
};

// A finished request as the caller reads it: the error only on failure, the
// content only on success.
RecvItem finishedTask(const std::string& id, bool success, int code, const std::string& error,
                      std::string content);
// A request dropped before it went out (a cleared queue): the caller waits
// for every task it posted, so a dropped one still finishes, as cancelled.
RecvItem cancelledTask(const std::string& id);

}  // namespace tavi
