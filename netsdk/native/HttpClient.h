// One HTTP connection's worth of libcurl: a multi handle holding one easy
// handle, so connections are kept alive between requests and a transfer in
// flight can be broken off from another thread. Used by one thread at a time
// (the loop that owns it); only wakeup() may be called from elsewhere.
#pragma once

#include <atomic>

#include "netsdk/detail/Http.h"

typedef void CURL;
typedef void CURLM;

namespace tavi {

class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs the request to its end, or until `abort` is set and wakeup() called.
    HttpResult perform(const HttpRequest& request, const std::atomic<bool>& abort);
    // Makes a perform() in progress look at its abort flag now.
    void wakeup();

  private:
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
};

}  // namespace tavi
