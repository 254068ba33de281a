// The HTTP side of the server: a small router over cpp-httplib that reads
// every request body (decompressed, capped), hands it to the endpoint, and
// writes one structured access-log line per request. Endpoints are registered
// in one place (Endpoints.cpp); later features add theirs there.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "base/JsonReader.h"

namespace server {

using Request = httplib::Request;

// One request as an endpoint sees it, and what it tells the access log.
struct Call {
    Call(const Request& r, std::string b) : request(r), body(std::move(b)) {}
    const Request& request;
    std::string body;
    // The last value of a header (a client that re-adds a header sends the
    // newest value last), or nullptr.
    const std::string* header(const char* name) const;

    std::string key;        // the request key, when there is one
    std::int64_t user = 0;  // the authenticated account, 0 for none
    int code = 0;           // the "code" of the answer
    bool hasCode = false;
    int ops = -1;       // cached operations in the batch
    std::string error;  // why the request was refused
};

struct Answer {
    int status = 200;
    std::string body;  // JSON
};

// {"code":C} or {"code":C,"error":"…"} with its status; notes both for the log.
Answer codeAnswer(Call& call, int status, int code, const std::string& error = {});

using Handler = std::function<Answer(Call&)>;

// Access-log lines, one JSON object per request, never carrying a token.
class AccessLog {
  public:
    explicit AccessLog(std::FILE* out) : out_(out) {}
    void write(const Call& call, const std::string& method, int status, std::size_t bytesOut, double ms);
    void note(const std::string& text);  // a line of the server itself

  private:
    std::FILE* out_;  // null: no log
    std::mutex mutex_;
};

class Router {
  public:
    Router(httplib::Server& server, AccessLog& log) : server_(server), log_(log) {}
    void post(const std::string& path, Handler handler);
    void get(const std::string& path, Handler handler);

  private:
    void run(const httplib::Request& request, httplib::Response& response, Call& call, const Handler& handler,
             std::chrono::steady_clock::time_point start);

    httplib::Server& server_;
    AccessLog& log_;
};

class Service;
void registerEndpoints(Router& router, Service& service);

}  // namespace server
