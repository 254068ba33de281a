// An HTTP request of the kit and its outcome, whatever carries it (libcurl
// natively, the browser's fetch in the web build), and the header rules both
// follow.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
    int curlCode = 0;        // the transport's code (libcurl's numbering), 0 when the transfer completed
    std::string body;        // decompressed when the request asked for it
    std::string error;       // what went wrong, when !completed
    // 2xx with a complete transfer.
    bool success() const { return completed && status >= 200 && status < 300; }
    // What the kit reports as the task's result code.
    int resultCode() const { return completed ? static_cast<int>(status) : -curlCode; }
};

// The codes of a transfer that did not complete, as libcurl numbers them
// (the kit reports them negated, whatever the transport).
enum TransferCode {
    kTransferFailedInit = 2,       // CURLE_FAILED_INIT
    kTransferCouldNotConnect = 7,  // CURLE_COULDNT_CONNECT
    kTransferTimedOut = 28,        // CURLE_OPERATION_TIMEDOUT
    kTransferAborted = 42,         // CURLE_ABORTED_BY_CALLBACK
    kTransferTooLarge = 23,        // CURLE_WRITE_ERROR: the answer exceeds kMaxAnswerBytes
    kTransferBadEncoding = 61,     // CURLE_BAD_CONTENT_ENCODING
};

// Answers longer than this break the transfer off as failed, so a runaway
// server cannot fill the device's memory.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;

// Case-insensitive header lookup: the value, or nullptr.
const std::string* findHeader(const HeaderList& headers, const std::string& name);
// Replaces a header of the same name (any case) or appends it.
void setHeader(HeaderList& headers, const std::string& name, const std::string& value);
// Whether two header names (or values such as "gzip") are the same, any case.
bool sameName(const std::string& a, const std::string& b);
// Whether the request's body is to go out gzip-compressed ("Content-Encoding: gzip").
bool gzipRequested(const HeaderList& headers);

// gzip framing, as "Content-Encoding: gzip" means it.
std::string gzipCompress(const std::string& data);

// The transport's set-up for the whole kit, at tavi_init and tavi_destroy.
void startTransport();
void stopTransport();

}  // namespace tavi
