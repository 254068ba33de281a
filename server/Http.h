// The HTTP side of the server as the endpoints see it: one request (its
// method, path, query, headers, the client's address, the body already
// decompressed and within the cap), the answer, the router that holds every
// endpoint, and the access log with one structured line per request. The
// connections themselves are HttpServer's (server/HttpServer.h); endpoints
// are registered in one place (Endpoints.cpp), later features add theirs.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/JsonReader.h"

namespace server {

// Request bodies above this (after decompression) are refused with 413.
constexpr std::size_t kMaxBody = base::json::kMaxBytes;

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

struct Request {
    std::string method;                             // "GET", "POST"
    std::string path;                               // without the query
    std::multimap<std::string, std::string> query;  // decoded
    Headers headers;
    // The client: the peer's address, or the address a trusted proxy
    // forwarded for it.
    std::string client;

    // The first value of a query parameter, or nullptr.
    const std::string* param(const std::string& name) const;
};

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
    std::string body;  // JSON, unless contentType says otherwise
    std::string contentType = "application/json";
    int retryAfterSeconds = 0;  // a 503's Retry-After, when not the default 1
    // Set: the body is already in this encoding ("gzip"), and is sent as it
    // is; empty: the connection compresses it when the client takes gzip.
    std::string contentEncoding = {};
    // False: sent as it is (a body already compressed once and for all).
    bool compress = true;
    // Further header fields (files: their caching, their validator).
    std::vector<std::pair<std::string, std::string>> headers = {};
};

// {"code":C} or {"code":C,"error":"…"} with its status; notes both for the log.
Answer codeAnswer(Call& call, int status, int code, const std::string& error = {});

using Handler = std::function<Answer(Call&)>;

// Access-log lines, one JSON object per request, never carrying a token.
class AccessLog {
  public:
    explicit AccessLog(std::FILE* out) : out_(out) {}
    void write(const Call& call, int status, std::size_t bytesOut, double ms);
    void note(const std::string& text);  // a line of the server itself

  private:
    void line(const std::string& json);
    std::FILE* out_;  // null: no log
    std::mutex mutex_;
};

// Every endpoint by method and path. Registered before the server starts,
// read by many threads after.
class Router {
  public:
    void post(const std::string& path, Handler handler);
    void get(const std::string& path, Handler handler);
    // GET (and HEAD) of every path that starts with `prefix` and has no
    // handler of its own: a folder of files.
    void getUnder(const std::string& prefix, Handler handler);
    // The handler of that method and path, or nullptr.
    const Handler* find(std::string_view method, std::string_view path) const;
    // Whether any method has that path (for the metrics' path label).
    bool knows(std::string_view path) const;

  private:
    std::map<std::string, Handler, std::less<>> post_, get_, getUnder_;
};

// Runs the handler, turning an exception (a fault of the server or its
// database) into 503 so that the client retries later.
Answer runHandler(const Handler& handler, Call& call);

class Service;
void registerEndpoints(Router& router, Service& service);

}  // namespace server
