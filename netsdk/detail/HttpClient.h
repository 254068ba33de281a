// One HTTP connection's worth of libcurl: a multi handle holding one easy
// handle, so connections are kept alive between requests and a transfer in
// flight can be broken off from another thread. Used by one thread at a time
// (the loop that owns it); only wakeup() may be called from elsewhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;
typedef void CURLM;

namespace tavi {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    HeaderList headers;
    std::string body;
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 15000;
    std::string caFile;  // trusted besides the system's authorities when set
};

struct HttpResult {
    bool completed = false;  // the transfer finished (any status)
    long status = 0;         // the HTTP status, 0 when none arrived
    int curlCode = 0;        // libcurl's code, 0 when the transfer completed
    std::string body;        // decompressed when the request asked for it
    std::string error;       // what went wrong, when !completed
    // 2xx with a complete transfer.
    bool success() const { return completed && status >= 200 && status < 300; }
    // What the kit reports as the task's result code.
    int resultCode() const { return completed ? static_cast<int>(status) : -curlCode; }
};

// Answers longer than this break the transfer off as failed, so a runaway
// server cannot fill the device's memory.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;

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

// Case-insensitive header lookup: the value, or nullptr.
const std::string* findHeader(const HeaderList& headers, const std::string& name);
// Replaces a header of the same name (any case) or appends it.
void setHeader(HeaderList& headers, const std::string& name, const std::string& value);

// gzip framing, as "Content-Encoding: gzip" means it.
std::string gzipCompress(const std::string& data);

}  // namespace tavi
