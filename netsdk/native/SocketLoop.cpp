// Socket loops: one WebSocket connection each, run on its own thread by a
// Boost.Asio context. Every change of the connection and every message
// received becomes an event in the loop's receive queue. A wss:// URL goes
// over TLS (OpenSSL), the server's certificate verified as the HTTP loops
// verify it: the system's authorities and the kit's CA file, and the URL's
// host name or address.
#include "netsdk/detail/SocketLoop.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "netsdk/tavi.h"

namespace tavi {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct WsUrl {
    std::string host;      // as the resolver takes it: an IPv6 address without brackets
    std::string hostName;  // as the Host header names it: "[::1]" for that address
    std::string port, target;
    bool tls = false;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// "ws://host[:port][/target][?query]" or "wss://…", read by libcurl's URL
// parser (so "ws://[::1]:9000/" is port 9000 of ::1); nullopt for anything
// else.
std::optional<WsUrl> parseUrl(const std::string& url, std::string& error) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    };
    // The flag lets libcurl parse ws and wss even when it was built without WebSocket support; the
    // scheme is checked below instead.
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        error = "not a ws:// or wss:// URL";
        return std::nullopt;
    }
    const std::optional<std::string> scheme = part(CURLUPART_SCHEME);
    if (scheme != "ws" && scheme != "wss") {
        error = "not a ws:// or wss:// URL";
        return std::nullopt;
    }
    WsUrl out;
    out.tls = scheme == "wss";
    out.hostName = part(CURLUPART_HOST).value_or("");
    out.host = out.hostName;
    // Takes the brackets off: "[::1]" has 5 characters, so 3 are kept from index 1, "::1".
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    out.port = part(CURLUPART_PORT).value_or(out.tls ? "443" : "80");
    out.target = part(CURLUPART_PATH).value_or("/");
    if (auto query = part(CURLUPART_QUERY)) out.target += "?" + *query;
    if (out.host.empty()) {
        error = "no host in the URL";
        return std::nullopt;
    }
    return out;
}

// The client side of TLS for `host`: peers verified against the system's
// authorities and `caFile`, the name or address checked, the name sent (SNI).
// false and `error` when the CA file cannot be read.
bool setUpTls(asio::ssl::context& context, SSL* ssl, const std::string& host, const std::string& caFile,
              std::string& error) {
    beast::error_code ec;
    context.set_default_verify_paths(ec);
    if (!caFile.empty()) {
        context.load_verify_file(caFile, ec);
        if (ec) {
            error = "the CA file " + caFile + " cannot be read: " + ec.message();
            return false;
        }
    }
    // The SSL object already exists and took its verify mode from the context when it was made, so
    // the mode is set on the object itself. The authorities loaded above still count, since they
    // sit in the context's store, which the object uses.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    beast::error_code notAddress;
    asio::ip::make_address(host, notAddress);
    if (!notAddress) {
        // An address is compared with the certificate's address entries, and no SNI is sent, since
        // that extension carries host names only.
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        SSL_set_tlsext_host_name(ssl, host.c_str());
    }
    return true;
}

// What a failed TLS handshake tells the player: an untrusted certificate
// in words, not OpenSSL's error stack.
std::string tlsFailure(SSL* ssl, const beast::error_code& ec) {
    const long verdict = SSL_get_verify_result(ssl);
    // The verdict is also X509_V_OK when the handshake broke for a reason other than the
    // certificate, so then the stream's own error is given.
    if (verdict != X509_V_OK)
        return std::string("the server's certificate is not trusted: ") +
               X509_verify_cert_error_string(verdict);
    return "TLS handshake failed: " + ec.message();
}

// Two threads meet here. The session's thread runs the io_context and with it the handlers, so
// these need no lock among themselves; the caller's thread reaches the connection by posting a
// handler to that context. threadMutex_ guards the thread object, ioMutex_ the context pointer,
// and the base class's mutex_ the settings and outgoing messages.
class BeastSocketLoop final : public SocketLoop {
  public:
    BeastSocketLoop(Sdk& sdk, std::string name) : SocketLoop(sdk, std::move(name)) {}
    // quit() ends in close(), which is pure virtual in the base class, so the session has to be
    // stopped while this class still exists.
    ~BeastSocketLoop() override { quit(); }

    int run() override {
        std::lock_guard lock(threadMutex_);
        if (running_.load()) return TAVI_OK;
        // A session that ended by itself leaves a joinable thread, and assigning over one would
        // end the program.
        if (thread_.joinable()) thread_.join();
        std::string url;
        {
            std::lock_guard config(mutex_);
            if (appPaused_) return TAVI_E_STATE;
            url = url_;
            outgoing_.clear();
            overstocked_ = false;
        }
        // Set before the thread starts: a session that fails at once clears it, and setting it
        // afterwards could leave the loop marked as running for good.
        running_ = true;
        thread_ = std::thread([this, url] { session(url); });
        return TAVI_OK;
    }

  private:
    void posted() override {
        std::lock_guard lock(ioMutex_);
        // Holding the lock keeps the context from going away during the call. The write itself
        // runs on the session's thread.
        if (io_) asio::post(*io_, [this] { write(); });
    }

    // Asks the session to close and waits until its thread has ended, so no event of that session
    // follows the return. Must not be called from the session's thread, which cannot join itself.
    int close(Closing how) override {
        std::lock_guard lock(threadMutex_);
        if (!thread_.joinable()) return TAVI_OK;
        {
            std::lock_guard io(ioMutex_);
            if (io_) asio::post(*io_, [this, how] { beginClose(how); });
        }
        thread_.join();
        return TAVI_OK;
    }

    // The life of one connection: read the URL, prepare the stream, start the chain of handlers
    // and run the context. The early returns come before io_ is set, so they have no pointers to
    // clear; they report the error and reset running_ themselves.
    void session(const std::string& url) {
        std::string error;
        const std::optional<WsUrl> where = parseUrl(url, error);
        if (!where) {
            event("OT_WsConnectErrorRST", error);
            running_ = false;
            return;
        }
        unsigned connectMs, idleMs;
        {
            std::lock_guard lock(mutex_);
            connectMs = connectMs_;
            idleMs = idleMs_;
        }
        // Declared first so that it is destroyed last: the resolver, the stream and the timer all
        // refer to it.
        asio::io_context io;
        tcp::resolver resolver(io);
        asio::ssl::context tlsContext(asio::ssl::context::tls_client);
        std::variant<std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> stream;
        if (where->tls) {
            auto tls = std::make_unique<TlsWs>(io, tlsContext);
            if (!setUpTls(tlsContext, tls->next_layer().native_handle(), where->host, sdk_.caFile(), error)) {
                event("OT_WsConnectErrorRST", error);
                running_ = false;
                return;
            }
            stream = std::move(tls);
        } else {
            stream = std::make_unique<PlainWs>(io);
        }
        asio::steady_timer forceClose(io);
        beast::flat_buffer buffer;
        {
            std::lock_guard lock(ioMutex_);
            io_ = &io;
            std::visit([this](auto& ws) { ws_ = ws.get(); }, stream);
            forceClose_ = &forceClose;
            // Both may still hold the last session's values, and a leftover closing_ would make
            // beginClose() ignore the caller.
            closing_ = Closing::No;
            writing_ = false;
        }
        const auto connectTimeout = std::chrono::milliseconds(connectMs);
        resolver_ = &resolver;
        buffer_ = &buffer;
        // One deadline for connecting and the TLS handshake, counted from here, so time spent on
        // the name lookup uses it up too.
        withWs([&](auto& ws) { beast::get_lowest_layer(ws).expires_after(connectTimeout); });
        resolver.async_resolve(
            where->host, where->port,
            [&, where](beast::error_code resolved, tcp::resolver::results_type found) {
                if (resolved) return failed(resolved);
                withWs([&](auto& ws) {
                    beast::get_lowest_layer(ws).async_connect(
                        found, [&, where](beast::error_code connected, tcp::endpoint at) {
                            if (connected) return failed(connected);
                            const std::string host = where->hostName + ":" + std::to_string(at.port());
                            secure(ws, [&, host, where](beast::error_code secured) {
                                if (secured) return failed(secured);
                                // The websocket layer brings its own time-outs from here on; the
                                // TCP stream's deadline would cut off the open connection.
                                beast::get_lowest_layer(ws).expires_never();
                                websocket::stream_base::timeout timeouts;
                                timeouts.handshake_timeout = connectTimeout;
                                timeouts.idle_timeout = std::chrono::milliseconds(idleMs);
                                timeouts.keep_alive_pings = true;
                                ws.set_option(timeouts);
                                ws.async_handshake(host, where->target, [&](beast::error_code shook) {
                                    if (shook) return failed(shook);
                                    if (closing_ != Closing::No) return beginClose(closing_);
                                    // Set before the event, so a caller that reacts to it finds
                                    // the connection open and can post.
                                    open_ = true;
                                    event("OT_WsOpenRST", {});
                                    read();
                                    write();
                                });
                            });
                        });
                });
            });
        io.run();
        {
            // Under the lock and before `io` goes out of scope, so posted() and close() cannot
            // reach a context that is gone.
            std::lock_guard lock(ioMutex_);
            io_ = nullptr;
            ws_ = std::monostate{};
            forceClose_ = nullptr;
        }
        open_ = false;
        running_ = false;
    }

    // The TLS handshake of a wss:// connection (nothing for ws://); the
    // connect time-out still runs.
    template <class Done>
    void secure(PlainWs&, Done done) {
        done(beast::error_code{});
    }
    template <class Done>
    void secure(TlsWs& ws, Done done) {
        ws.next_layer().async_handshake(asio::ssl::stream_base::client,
                                        [this, &ws, done](beast::error_code ec) {
                                            if (ec && closing_ == Closing::No) {
                                                // Kept for failed(), whose error code alone does not
                                                // say why a certificate was refused.
                                                tlsError_ = tlsFailure(ws.next_layer().native_handle(), ec);
                                            }
                                            done(ec);
                                        });
    }

    // Runs `fn` on the session's stream, whichever kind it is.
    template <class Fn>
    void withWs(Fn&& fn) {
        if (auto* plain = std::get_if<PlainWs*>(&ws_)) return fn(**plain);
        if (auto* tls = std::get_if<TlsWs*>(&ws_)) return fn(**tls);
    }

    // Resolve, connect or handshake failed (or was stopped before it ended).
    void failed(beast::error_code ec) {
        // Stopping an attempt makes its operation fail too, so closing_ decides first: a quit()
        // during the connect gives a self-close event, not a connect error.
        if (closing_ == Closing::Self)
            event("OT_WsCloseSelfRST", {});
        else if (closing_ == Closing::Pause)
            event("OT_WsClosePauseRST", {});
        else
            event("OT_WsConnectErrorRST", tlsError_.empty() ? ec.message() : tlsError_);
        tlsError_.clear();
        end();
    }

    // The session is over: stop its context at once rather than wait for
    // the stream's keep-alive timer to notice the closed socket.
    void end() { io_->stop(); }

    void read() {
        withWs([this](auto& ws) {
            ws.async_read(*buffer_, [this](beast::error_code ec, std::size_t) { readDone(ec); });
        });
    }

    void readDone(beast::error_code ec) {
        {
            if (!ec) {
                event("OT_WsDataRST", beast::buffers_to_string(buffer_->data()));
                // Emptied before the next read, which would otherwise append its message to this
                // one.
                buffer_->consume(buffer_->size());
                return read();
            }
            // active() answers false from here on; the old value tells whether an opened
            // connection was lost.
            const bool wasOpen = open_.exchange(false);
            forceClose_->cancel();
            if (!wasOpen) return end();
            // A close from this side ends the pending read with an error as well, so the error
            // code is looked at only when nobody here asked to close.
            if (closing_ == Closing::Self) {
                event("OT_WsCloseSelfRST", {});
            } else if (closing_ == Closing::Pause) {
                event("OT_WsClosePauseRST", {});
            } else if (ec == beast::error::timeout) {
                event("OT_WsCloseTimeoutRST", {});
            } else {
                std::string reason = ec.message();
                // `closed` means the close handshake took place, so the peer's code and reason can
                // be read; a connection that just broke has none and keeps the error text.
                if (ec == websocket::error::closed) {
                    websocket::close_reason why;
                    withWs([&why](auto& ws) { why = ws.reason(); });
                    reason = closedByServer(why.code, std::string(why.reason.data(), why.reason.size()));
                }
                event("OT_WsCloseElseRST", reason);
            }
            end();
        }
    }

    void write() {
        // One write at a time, as the stream demands. The order of the tests matters: front()
        // fills current_, whose bytes a write in progress is still using, since async_write() does
        // not copy them.
        if (writing_ || !open_.load() || !front(current_)) return;
        writing_ = true;
        withWs([this](auto& ws) {
            ws.binary(current_.second);
            ws.async_write(asio::buffer(current_.first),
                           [this](beast::error_code ec, std::size_t) { writeDone(ec); });
        });
    }

    void writeDone(beast::error_code ec) {
        {
            writing_ = false;
            if (ec) return;  // the read side reports the closed connection
            // The message leaves the queue after its write has succeeded; write() then takes up
            // the next one, until none is left.
            sent();
            write();
        }
    }

    void beginClose(Closing how) {
        // The first reason to close stands and later ones are ignored, so the event names the
        // first.
        if (std::holds_alternative<std::monostate>(ws_) || closing_ != Closing::No) return;
        closing_ = how;
        // A peer that never answers the close frame is cut off after a second.
        forceClose_->expires_after(std::chrono::seconds(1));
        forceClose_->async_wait([this](beast::error_code ec) {
            if (ec) return;
            withWs([](auto& ws) {
                beast::error_code ignored;
                beast::get_lowest_layer(ws).socket().close(ignored);
            });
        });
        if (!open_.load()) {
            // Still connecting: stop it where it is.
            resolver_->cancel();
            // Whichever of the lookup and the stream was at work now fails and reaches failed(),
            // which reports the close.
            withWs([](auto& ws) { beast::get_lowest_layer(ws).cancel(); });
            forceClose_->cancel();
            return;
        }
        // The result is not needed here: the read in progress ends when the close is done, and
        // readDone() reports it.
        withWs([](auto& ws) { ws.async_close(websocket::close_code::normal, [](beast::error_code) {}); });
    }

    std::mutex threadMutex_;
    std::thread thread_;
    std::atomic<bool> running_{false};

    // The session's objects, touched only on its thread (io_ also by post()).
    std::mutex ioMutex_;
    asio::io_context* io_ = nullptr;
    std::variant<std::monostate, PlainWs*, TlsWs*> ws_;
    tcp::resolver* resolver_ = nullptr;
    asio::steady_timer* forceClose_ = nullptr;
    beast::flat_buffer* buffer_ = nullptr;
    Closing closing_ = Closing::No;
    bool writing_ = false;
    std::string tlsError_;
    Message current_;
};

}  // namespace

std::shared_ptr<Loop> makeSocketLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<BeastSocketLoop>(sdk, name);
}

}  // namespace tavi
