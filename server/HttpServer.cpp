#include "server/HttpServer.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/Gzip.h"
#include "server/Http.h"
#include "server/Metrics.h"
#include "server/WorkerPool.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

// Headers beyond this are refused (431); bodies are read up to the cap and
// a little more, so that a compressed body can be inflated to the cap.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
constexpr std::uint64_t kRawBodyLimit = kMaxBody + (64 << 10);
// After a refusal the connection is shut for sending and what the client
// still sends is read and dropped for this long, so that the refusal reaches
// it instead of being lost to a reset.
constexpr std::chrono::milliseconds kLinger{1000};
// How long a worker that has answered keeps the connection for its next
// request (see Session::serve): a client on this machine or in the same
// data centre sends it within a fraction of this.
constexpr int kHoldMs = 1;

bool containsToken(std::string_view list, std::string_view token) {
    for (std::size_t at = 0; at + token.size() <= list.size(); ++at)
        if (::strncasecmp(list.data() + at, token.data(), token.size()) == 0) return true;
    return false;
}

// The last address of X-Forwarded-For: the one the trusted proxy appended
// (the ones before it are the client's own claims). Empty when it is not an
// address.
std::string forwardedFor(std::string_view header) {
    const std::size_t comma = header.rfind(',');
    std::string_view last = comma == std::string_view::npos ? header : header.substr(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    if (last.empty() || last.size() > 45) return {};
    for (char c : last)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':') return {};
    return std::string(last);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void splitTarget(std::string_view target, Request& request) {
    const std::size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question == std::string_view::npos) return;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        request.query.emplace(percentDecoded(pair.substr(0, eq)), eq == std::string_view::npos
                                                                      ? std::string()
                                                                      : percentDecoded(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

class SessionBase {
  public:
    virtual ~SessionBase() = default;
    // When the server drains: closes the connection on its own strand
    // unless a request of it is under way.
    virtual void drainSoon() = 0;
};

struct HttpServer::Impl {
    Impl(Router& r, WorkerPool& p, AccessLog& l, metrics::Registry& m, HttpSettings s)
        : router(r),
          pool(p),
          log(l),
          metrics(m),
          settings(std::move(s)),
          requests(m.counter("vortalin_http_requests_total", "HTTP requests answered, by path and status")),
          latency(m.histogram("vortalin_http_request_seconds",
                              "Time from a request's last byte to its answer, by path",
                              metrics::latencyBounds())),
          batchSizes(m.histogram("vortalin_batch_operations", "Cached operations in one batch",
                                 {1, 2, 5, 10, 20, 50})),
          refused(m.counter("vortalin_http_refused_total",
                            "Connections or requests refused before an endpoint, by reason")) {}

    // A connection (or, behind the proxy, a request) from `address`; false
    // when the address is at its cap.
    bool acquire(const std::string& address) {
        std::lock_guard lock(mutex);
        std::size_t& n = perAddress[address];
        if (n >= settings.maxPerAddress) {
            if (n == 0) perAddress.erase(address);
            return false;
        }
        ++n;
        return true;
    }
    void release(const std::string& address) {
        std::lock_guard lock(mutex);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }

    void opened(SessionBase* session, std::weak_ptr<SessionBase> weak) {
        std::lock_guard lock(mutex);
        sessions.emplace(session, std::move(weak));
    }
    void closed(SessionBase* session) {
        std::lock_guard lock(mutex);
        sessions.erase(session);
        if (sessions.empty()) allClosed.notify_all();
    }

    // What a request that has fully arrived gets: run on a worker.
    Answer handle(const Request& request, std::string raw, const std::string& encoding);

    void accept();

    Router& router;
    WorkerPool& pool;
    AccessLog& log;
    metrics::Registry& metrics;
    const HttpSettings settings;
    metrics::Counter& requests;
    metrics::Histogram& latency;
    metrics::Histogram& batchSizes;
    metrics::Counter& refused;

    std::atomic<bool> draining{false};
    std::atomic<int> jobs{0};  // requests on the worker pool
    std::mutex mutex;
    std::condition_variable allClosed;
    std::map<std::string, std::size_t> perAddress;
    std::map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    std::optional<ssl::context> tls;
    std::vector<std::thread> threads;
    Clock::time_point lastAcceptNote{};  // on the acceptor's handler only
    // Declared last, so destroyed first: the handlers it still holds end
    // their sessions while the bookkeeping above is alive.
    asio::io_context io;
    tcp::acceptor acceptor{io};
};

namespace {

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  public:
    template <class... Args>
    Session(HttpServer::Impl& server, std::string peer, bool overCap, tcp::socket socket, Args&... args)
        : server_(server), peer_(std::move(peer)), overCap_(overCap), stream_(std::move(socket), args...) {}

    ~Session() override {
        if (!overCap_ && peer_ != server_.settings.trustedProxy) server_.release(peer_);
        server_.closed(this);
    }

    void start() {
        server_.opened(this, this->shared_from_this());
        if constexpr (kTls) {
            lowest().expires_after(server_.settings.headerTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->close();
                                        self->afterHandshake();
                                    });
        } else {
            afterHandshake();
        }
    }

    void drainSoon() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            if (!self->busy_) self->close();
        });
    }

  private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    void afterHandshake() {
        if (overCap_) return refuse(503, -3, "address cap");
        awaitRequest();
    }

    void awaitRequest() {
        // While the server drains, a connection gets one answer.
        if (server_.draining && answered_ > 0) return close();
        if (buffer_.size() > 0) return readHeader();
        // Waiting for the next request costs the idle limit, not the header
        // deadline: the deadline starts with the request's first byte.
        lowest().expires_after(server_.settings.idleTimeout);
        stream_.async_read_some(buffer_.prepare(2048),
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->close();
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        head_ = false;
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kRawBodyLimit);
        lowest().expires_after(server_.settings.headerTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec) return self->unreadable(ec);
                                    self->afterHeader();
                                });
    }

    // A request that cannot be read: answered when the client may still
    // listen, and the connection ends either way.
    void unreadable(beast::error_code ec) {
        if (ec == http::error::body_limit) return refuse(413, -2, "body too large");
        if (ec == http::error::header_limit) return refuse(431, -2, "headers too large");
        if (ec == beast::error::timeout) return refuse(408, -2, "too slow");
        if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return refuse(400, -2, "not HTTP");
        close();
    }

    // Answers a request refused before it was read whole, counts and logs
    // it, and ends the connection.
    void refuse(int status, int code, const char* why) {
        server_.refused.add({{"reason", why}});
        Request request;
        request.client = peer_;
        if (parser_ && parser_->is_header_done()) {
            request.method = std::string(parser_->get().method_string());
            splitTarget(view(parser_->get().target()), request);
        }
        parser_.reset();
        Call call(request, {});
        const Answer answer = codeAnswer(call, status, code, why);
        server_.log.write(call, answer.status, answer.body.size(), 0);
        write(answer, false, false);
    }

    void afterHeader() {
        auto& request = parser_->get();
        if (parser_->is_done()) return dispatch();
        auto expect = request.find(http::field::expect);
        if (expect != request.end() && containsToken(view(expect->value()), "100-continue")) {
            continue_ = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
            lowest().expires_after(server_.settings.writeTimeout);
            asio::async_write(stream_, asio::buffer(*continue_),
                              [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                  self->continue_.reset();
                                  if (ec) return self->close();
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        const std::uint64_t size = parser_->content_length().value_or(kRawBodyLimit);
        const auto allowance = std::chrono::milliseconds(
            size * 1000 / std::max<std::uint64_t>(1, server_.settings.minBodyBytesPerSecond));
        lowest().expires_after(server_.settings.headerTimeout + allowance);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->unreadable(ec);
                             self->dispatch();
                         });
    }

    // A request read whole, as the one who runs it gets it; `early` is an
    // answer given before any endpoint runs (a draining /health, a client
    // behind the proxy at its cap).
    struct Arrived {
        Request request;
        std::string body, encoding;
        bool keepAlive = false, gzip = false;
        std::string heldFor;  // the proxied client whose cap this request holds
        std::optional<Answer> early;
    };

    // Takes the whole request out of the parser. Runs where the connection
    // is: on its strand, or on the worker that holds it (below).
    Arrived take() {
        auto& message = parser_->get();
        Arrived a;
        Request& request = a.request;
        request.method = std::string(message.method_string());
        head_ = message.method() == http::verb::head;
        splitTarget(view(message.target()), request);
        for (const auto& field : message)
            request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        request.client = peer_;
        const bool proxied = !server_.settings.trustedProxy.empty() && peer_ == server_.settings.trustedProxy;
        if (proxied) {
            auto forwarded = message.find("X-Forwarded-For");
            if (forwarded != message.end()) {
                const std::string client = forwardedFor(view(forwarded->value()));
                if (!client.empty()) request.client = client;
            }
        }
        a.keepAlive = message.keep_alive();
        auto acceptEncoding = message.find(http::field::accept_encoding);
        a.gzip = acceptEncoding != message.end() && containsToken(view(acceptEncoding->value()), "gzip");
        auto contentEncoding = message.find(http::field::content_encoding);
        if (contentEncoding != message.end()) a.encoding = std::string(contentEncoding->value());
        a.body = std::move(message.body());
        parser_.reset();

        if (server_.draining && request.path == "/health") {
            Call call(request, {});
            Answer answer = codeAnswer(call, 503, -3, "draining");
            answer.body = R"({"status":"draining"})";
            server_.log.write(call, answer.status, answer.body.size(), 0);
            a.early = std::move(answer);
            a.keepAlive = false;
            return a;
        }
        // Behind the proxy the cap counts one client's requests under way.
        if (proxied && request.client != peer_) {
            if (server_.acquire(request.client))
                a.heldFor = request.client;
            else
                a.early = refusal(request, "address cap");
        }
        return a;
    }

    void dispatch() {
        lowest().expires_never();
        busy_ = true;
        auto arrived = std::make_shared<Arrived>(take());
        if (arrived->early) return write(*arrived->early, arrived->keepAlive, arrived->gzip);

        ++server_.jobs;
        auto self = this->shared_from_this();
        const bool queued = server_.pool.trySubmit([self, arrived]() mutable {
            HttpServer::Impl& server = self->server_;
            self->serve(std::move(*arrived));
            // The server outlives its jobs: the last thing a job does is to
            // say it is done, after letting go of its connection.
            self.reset();
            --server.jobs;
        });
        if (!queued) {
            --server_.jobs;
            if (!arrived->heldFor.empty()) server_.release(arrived->heldFor);
            write(refusal(arrived->request, "busy"), arrived->keepAlive, arrived->gzip);
        }
    }

    // On a worker, which holds the connection until it hands it back to its
    // strand: runs the request and sends its answer. A client that sends its
    // next request at once (one player's batches, or pipelined requests)
    // keeps the connection on this worker, so that each of its requests costs
    // no hand-over between threads; the connection goes back to its strand
    // when the answer cannot be sent at once, when nothing whole has arrived
    // within a moment, or when other requests may need this thread.
    void serve(Arrived a) {
        int answered = 0;
        for (;;) {
            const Answer answer =
                a.early ? std::move(*a.early) : server_.handle(a.request, std::move(a.body), a.encoding);
            if (!a.heldFor.empty()) server_.release(a.heldFor);
            const bool keepAlive = a.keepAlive && !server_.draining;
            auto bytes = std::make_shared<std::string>(serialize(answer, keepAlive, a.gzip));
            if constexpr (!kTls) {
                const std::size_t sent = sendNow(*bytes);
                if (sent == bytes->size() && keepAlive) {
                    ++answered;
                    if (auto next = nextOnWorker()) {
                        a = std::move(*next);
                        continue;
                    }
                    asio::post(stream_.get_executor(), [self = this->shared_from_this(), answered] {
                        self->afterAnswer(answered, true);
                    });
                    return;
                }
                bytes->erase(0, sent);
            }
            asio::post(stream_.get_executor(), [self = this->shared_from_this(), bytes, keepAlive, answered] {
                self->answered_ += answered;
                self->send(bytes, keepAlive);
            });
            return;
        }
    }

    // Sends what the socket takes without waiting; the bytes sent. Each call
    // alone does not wait: the socket's own mode stays Asio's.
    std::size_t sendNow(const std::string& bytes) {
        const int fd = lowest().socket().native_handle();
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        return sent;
    }

    // On the worker that holds the connection: the next request when it is
    // whole in the buffer, or arrives whole within a moment, and no request
    // waits for a thread; otherwise nothing, with the buffer as it was.
    std::optional<Arrived> nextOnWorker() {
        if (server_.draining || !server_.pool.idleThread()) return std::nullopt;
        if (buffer_.size() == 0) {
            const int fd = lowest().socket().native_handle();
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, kHoldMs) != 1 || !(ready.revents & POLLIN)) return std::nullopt;
            const auto space = buffer_.prepare(2048);
            // The end of the stream or an error is the strand's to see again.
            const ssize_t n = ::recv(fd, space.data(), space.size(), MSG_DONTWAIT);
            if (n <= 0) return std::nullopt;
            buffer_.commit(static_cast<std::size_t>(n));
        }
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kRawBodyLimit);
        parser_->eager(true);
        const auto data = buffer_.data();
        const char* at = static_cast<const char*>(data.data());
        std::size_t used = 0;
        beast::error_code ec;
        while (!parser_->is_done() && used < data.size()) {
            const std::size_t n = parser_->put(asio::buffer(at + used, data.size() - used), ec);
            used += n;
            if (ec || n == 0) break;
        }
        if (!parser_->is_done()) {
            // Not whole, or not readable: its strand reads it again from the
            // start, with its deadlines and its refusals.
            parser_.reset();
            return std::nullopt;
        }
        buffer_.consume(used);
        return take();
    }

    // A refusal of a request that has arrived, counted and logged.
    Answer refusal(const Request& request, const char* why) {
        server_.refused.add({{"reason", why}});
        Call call(request, {});
        Answer answer = codeAnswer(call, 503, -3, why);
        server_.log.write(call, answer.status, answer.body.size(), 0);
        return answer;
    }

    // The answer as it goes on the wire.
    std::string serialize(const Answer& answer, bool keepAlive, bool gzip) const {
        const bool compressed =
            answer.contentEncoding.empty() && gzip && answer.compress && !answer.body.empty();
        const std::string zipped = compressed ? base::gzip(answer.body) : std::string();
        const std::string& body = compressed ? zipped : answer.body;
        const auto status = static_cast<unsigned>(answer.status);
        const beast::string_view reason = http::obsolete_reason(http::int_to_status(status));
        std::string out;
        out.reserve(192 + body.size());
        out += "HTTP/1.1 ";
        out += std::to_string(status);
        out += ' ';
        out.append(reason.data(), reason.size());
        out += "\r\nContent-Type: ";
        out += answer.contentType;
        if (answer.status == 503) {
            out += "\r\nRetry-After: ";
            out += answer.retryAfterSeconds > 0 ? std::to_string(answer.retryAfterSeconds) : "1";
        }
        for (const auto& [name, value] : answer.headers) {
            out += "\r\n";
            out += name;
            out += ": ";
            out += value;
        }
        if (!answer.contentEncoding.empty()) {
            out += "\r\nContent-Encoding: ";
            out += answer.contentEncoding;
        } else if (compressed) {
            out += "\r\nContent-Encoding: gzip";
        }
        // An answer to HEAD has the length of the body it does not carry;
        // one that never has a body (304) has none.
        if (answer.status != 304 && answer.status != 204) {
            out += "\r\nContent-Length: ";
            out += std::to_string(body.size());
        }
        if (!keepAlive) out += "\r\nConnection: close";
        out += "\r\n\r\n";
        if (!head_) out += body;
        return out;
    }

    // On the strand: answers a request.
    void write(const Answer& answer, bool keepAlive, bool gzip) {
        keepAlive = keepAlive && !server_.draining;
        send(std::make_shared<std::string>(serialize(answer, keepAlive, gzip)), keepAlive);
    }

    void send(std::shared_ptr<std::string> bytes, bool keepAlive) {
        lowest().expires_after(server_.settings.writeTimeout);
        asio::async_write(
            stream_, asio::buffer(*bytes),
            [self = this->shared_from_this(), bytes, keepAlive](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->busy_ = false;
                    return self->close();
                }
                self->afterAnswer(1, keepAlive);
            });
    }

    // On the strand, once the answers given are sent.
    void afterAnswer(int answered, bool keepAlive) {
        busy_ = false;
        answered_ += answered;
        if (!keepAlive) return linger();
        awaitRequest();
    }

    // Ends sending, then reads and drops what still arrives for a while.
    void linger() {
        beast::error_code ec;
        lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        lingerUntil_ = Clock::now() + kLinger;
        drop();
    }
    void drop() {
        if (Clock::now() >= lingerUntil_) return close();
        lowest().expires_at(lingerUntil_);
        buffer_.clear();
        lowest().async_read_some(buffer_.prepare(4096),
                                 [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                     if (ec) return self->close();
                                     self->drop();
                                 });
    }

    void close() {
        beast::error_code ec;
        lowest().socket().close(ec);
    }

    HttpServer::Impl& server_;
    const std::string peer_;
    const bool overCap_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<std::string> continue_;
    Clock::time_point lingerUntil_;
    bool busy_ = false;  // from a request's dispatch to the end of its answer
    bool head_ = false;  // the request under way is a HEAD
    int answered_ = 0;
};

}  // namespace

Answer HttpServer::Impl::handle(const Request& request, std::string raw, const std::string& encoding) {
    const auto start = Clock::now();
    Call call(request, {});
    Answer answer;
    const Handler* handler = router.find(request.method, request.path);
    if (encoding.empty() || ::strcasecmp(encoding.c_str(), "identity") == 0) {
        call.body = std::move(raw);
    } else if (::strcasecmp(encoding.c_str(), "gzip") == 0 ||
               ::strcasecmp(encoding.c_str(), "deflate") == 0) {
        switch (base::inflate(raw, kMaxBody, call.body)) {
            case base::Inflated::Ok:
                break;
            case base::Inflated::TooLarge:
                answer = codeAnswer(call, 413, -2, "body too large");
                break;
            case base::Inflated::Corrupt:
                answer = codeAnswer(call, 400, -2, "unreadable body");
                break;
        }
    } else {
        answer = codeAnswer(call, 415, -2, "unknown content encoding");
    }
    if (call.body.size() > kMaxBody) {
        call.body.clear();
        answer = codeAnswer(call, 413, -2, "body too large");
    }
    if (!call.hasCode) {
        if (handler)
            answer = runHandler(*handler, call);
        else
            answer = codeAnswer(call, 404, -2, "no such endpoint");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    log.write(call, answer.status, answer.body.size(), seconds * 1000);
    const std::string path = router.knows(request.path) ? request.path : "other";
    requests.add({{"path", path}, {"status", std::to_string(answer.status)}});
    latency.observe({{"path", path}}, seconds);
    if (call.ops >= 0) batchSizes.observe({}, call.ops);
    return answer;
}

void HttpServer::Impl::accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            // Out of file descriptors, say: try again shortly rather than
            // spin, and tell the operator (once a minute at most).
            const auto now = Clock::now();
            if (now - lastAcceptNote >= std::chrono::minutes(1)) {
                lastAcceptNote = now;
                log.note("cannot take a connection: " + ec.message());
            }
            auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
            timer->async_wait([this, timer](beast::error_code) { accept(); });
            return;
        }
        beast::error_code peerError;
        const auto remote = socket.remote_endpoint(peerError);
        std::string peer = peerError ? std::string("?") : remote.address().to_string();
        if (remote.address().is_v6() && remote.address().to_v6().is_v4_mapped())
            peer = asio::ip::make_address_v4(asio::ip::v4_mapped, remote.address().to_v6()).to_string();
        socket.set_option(tcp::no_delay(true), peerError);
        const bool overCap = peer != settings.trustedProxy && !acquire(peer);
        // A session lives on its strand from its first step on.
        const auto executor = socket.get_executor();
        if (tls) {
            auto session = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                *this, peer, overCap, std::move(socket), *tls);
            asio::post(executor, [session] { session->start(); });
        } else {
            auto session =
                std::make_shared<Session<beast::tcp_stream>>(*this, peer, overCap, std::move(socket));
            asio::post(executor, [session] { session->start(); });
        }
        accept();
    });
}

HttpServer::HttpServer(Router& router, WorkerPool& pool, AccessLog& log, metrics::Registry& metrics,
                       HttpSettings settings)
    : impl_(std::make_unique<Impl>(router, pool, log, metrics, std::move(settings))) {
    impl_->metrics.collect([impl = impl_.get()](metrics::Writer& w) {
        std::size_t open = 0;
        {
            std::lock_guard lock(impl->mutex);
            open = impl->sessions.size();
        }
        w.gauge("vortalin_http_connections", "Connections open", static_cast<double>(open));
        const WorkerPool::Use use = impl->pool.use();
        w.gauge("vortalin_workers", "Worker threads", static_cast<double>(use.threads));
        w.gauge("vortalin_workers_busy", "Worker threads running a request", static_cast<double>(use.busy));
        w.gauge("vortalin_worker_queue", "Requests waiting for a worker", static_cast<double>(use.queued));
        w.gauge("vortalin_worker_queue_limit", "Requests that may wait for a worker",
                static_cast<double>(use.queueLimit));
        w.gauge("vortalin_draining", "1 while the server drains for shutdown", impl->draining ? 1 : 0);
    });
}

HttpServer::~HttpServer() {
    drain(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    // A request still on a worker refers to the server: let it finish.
    while (impl_->jobs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int HttpServer::bind(const std::string& host, int port, std::string& error) {
    Impl& s = *impl_;
    if (!s.settings.tlsCert.empty()) {
        s.tls.emplace(ssl::context::tls_server);
        beast::error_code ec;
        s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                           ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        s.tls->use_certificate_chain_file(s.settings.tlsCert, ec);
        if (!ec) s.tls->use_private_key_file(s.settings.tlsKey, ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the certificate " + s.settings.tlsCert + " with the key " +
                    s.settings.tlsKey + ": " + ec.message();
            return -1;
        }
    }
    beast::error_code ec;
    const auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) {
        error = "not an address: " + host;
        return -1;
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    // Several server processes may share one port; the kernel spreads the
    // connections over them.
    if (!ec) s.acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return -1;
    }
    return s.acceptor.local_endpoint().port();
}

void HttpServer::start() {
    Impl& s = *impl_;
    s.accept();
    for (std::size_t i = 0; i < std::max<std::size_t>(1, s.settings.ioThreads); ++i)
        s.threads.emplace_back([&s] {
            // The loop runs until drain() stops it, also while nothing waits
            // on it: a connection held by a worker comes back to it later.
            auto keep = asio::make_work_guard(s.io);
            s.io.run();
        });
}

bool HttpServer::drain(std::chrono::milliseconds grace, std::chrono::milliseconds limit) {
    Impl& s = *impl_;
    if (s.threads.empty()) return true;
    s.draining = true;
    closeIdle();
    if (grace.count() > 0) {
        std::this_thread::sleep_for(grace);
        closeIdle();
    }
    asio::post(s.io, [&s] {
        beast::error_code ec;
        s.acceptor.close(ec);
    });
    closeIdle();
    bool ended;
    {
        std::unique_lock lock(s.mutex);
        ended = s.allClosed.wait_for(lock, limit, [&s] { return s.sessions.empty(); });
    }
    s.io.stop();
    for (std::thread& t : s.threads) t.join();
    s.threads.clear();
    return ended;
}

void HttpServer::closeIdle() {
    Impl& s = *impl_;
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [raw, weak] : s.sessions)
            if (auto session = weak.lock()) open.push_back(std::move(session));
    }
    // Released outside the lock: the last reference may end a session.
    for (auto& session : open) session->drainSoon();
}

bool HttpServer::draining() const {
    return impl_->draining;
}

}  // namespace server
