// The server's HTTP/1.1 listener, where a connection costs no thread: every
// connection is a few objects on the I/O threads (Boost.Beast on Asio, over
// OpenSSL for HTTPS), and only a request that has fully arrived takes a
// worker of the pool, for its endpoint's blocking work; that worker sends
// the answer and, while a thread stays free, takes the connection's next
// request if it arrives within a moment. What a client may hold is
// bounded: a deadline for a request's headers, one for its body by its
// size, a limit on idle keep-alive, and a cap on connections from one
// address. Requests that arrive together on one connection are answered in
// order; a POST without Content-Length has an empty body.
//
// Owned by main(). start() serves on the I/O threads. drain() first keeps
// serving for a grace time in which /health answers 503 "draining" and each
// answer closes its connection (so that a load balancer sends players
// elsewhere), then stops taking connections, answers what has arrived,
// closes the rest, and returns when none is left or the time limit has
// passed.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace server {

class AccessLog;
class Router;
class WorkerPool;
namespace metrics {
class Registry;
}

struct HttpSettings {
    std::chrono::milliseconds headerTimeout{10000};  // from a request's first byte to its last header
    std::chrono::milliseconds idleTimeout{30000};    // between requests on a kept-alive connection
    std::chrono::milliseconds writeTimeout{15000};   // to write one answer
    // A body must arrive at this rate at least (after the header deadline's
    // time): a 1 MiB body may take 10 s + 64 s.
    std::size_t minBodyBytesPerSecond = 16 * 1024;
    // Connections open at once from one address (requests under way, for a
    // client behind the trusted proxy); generous, since many players may
    // share one carrier's address.
    std::size_t maxPerAddress = 256;
    // Connections from this address are a proxy's: its X-Forwarded-For
    // names the client. Empty: none is trusted.
    std::string trustedProxy;
    std::size_t ioThreads = 2;
    std::string tlsCert, tlsKey;  // PEM files: HTTPS when both are set
};

class HttpServer {
  public:
    HttpServer(Router& router, WorkerPool& pool, AccessLog& log, metrics::Registry& metrics,
               HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Loads the certificate (when set) and binds; the port, or -1 with the
    // reason in `error`.
    int bind(const std::string& host, int port, std::string& error);
    void start();
    // See above; true when every connection ended within `limit` (after the grace).
    bool drain(std::chrono::milliseconds grace, std::chrono::milliseconds limit);
    bool draining() const;

    struct Impl;

  private:
    void closeIdle();  // every connection with no request under way
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
