// Socket loops: one WebSocket connection each, run on its own thread by a
// Boost.Asio context. Every change of the connection and every message
// received becomes an event in the loop's receive queue.
#include <curl/curl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "netsdk/detail/Sdk.h"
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
};

// "ws://host[:port][/target][?query]", read by libcurl's URL parser (so
// "ws://[::1]:9000/" is port 9000 of ::1); nullopt for anything else.
std::optional<WsUrl> parseUrl(const std::string& url, std::string& error) {
    if (url.rfind("wss://", 0) == 0) {
        error = "wss:// is not supported by this build";
        return std::nullopt;
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    };
    if (!parsed ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
        part(CURLUPART_SCHEME) != "ws") {
        error = "not a ws:// URL";
        return std::nullopt;
    }
    WsUrl out;
    out.hostName = part(CURLUPART_HOST).value_or("");
    out.host = out.hostName;
    if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    out.port = part(CURLUPART_PORT).value_or("80");
    out.target = part(CURLUPART_PATH).value_or("/");
    if (auto query = part(CURLUPART_QUERY)) out.target += "?" + *query;
    if (out.host.empty()) {
        error = "no host in the URL";
        return std::nullopt;
    }
    return out;
}

enum class Closing { No, Self, Pause };

class SocketLoop final : public Loop {
  public:
    SocketLoop(Sdk& sdk, std::string name) : Loop(sdk, std::move(name), LoopType::Socket) {}
    ~SocketLoop() override { quit(); }

    int run() override {
        std::lock_guard lock(threadMutex_);
        if (running_.load()) return TAVI_OK;
        if (thread_.joinable()) thread_.join();
        std::string url;
        {
            std::lock_guard config(mutex_);
            if (appPaused_) return TAVI_E_STATE;
            url = url_;
            outgoing_.clear();
            overstocked_ = false;
        }
        running_ = true;
        thread_ = std::thread([this, url] { session(url); });
        return TAVI_OK;
    }

    int quit() override { return close(Closing::Self); }

    void hold(bool) override {}

    void appPaused(bool paused) override {
        {
            std::lock_guard lock(mutex_);
            appPaused_ = paused;
        }
        if (paused) close(Closing::Pause);
    }

    int queueSize() override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(outgoing_.size());
    }

    void clearQueue() override {
        std::lock_guard lock(mutex_);
        outgoing_.clear();
    }

    bool active() const override { return open_.load(); }

    int setTimeout(unsigned connectMs, unsigned idleMs) {
        std::lock_guard lock(mutex_);
        if (connectMs) connectMs_ = connectMs;
        if (idleMs) idleMs_ = idleMs;
        return TAVI_OK;
    }

    int setThreshold(unsigned rise, unsigned drop, unsigned max) {
        if (drop >= rise || rise > max) return TAVI_E_ARGUMENT;
        std::lock_guard lock(mutex_);
        rise_ = rise;
        drop_ = drop;
        max_ = max;
        return TAVI_OK;
    }

    int setUrl(const std::string& url) {
        std::lock_guard lock(mutex_);
        url_ = url;
        return TAVI_OK;
    }

    int post(std::string data, bool binary) {
        if (!open_.load()) return TAVI_E_STATE;
        {
            std::lock_guard lock(mutex_);
            if (outgoing_.size() >= max_) return TAVI_E_STATE;
            outgoing_.emplace_back(std::move(data), binary);
            // Announced under the lock: the writer could otherwise empty the
            // queue and announce the drop first.
            if (!overstocked_ && outgoing_.size() >= rise_) {
                overstocked_ = true;
                event("OT_WsOverstockRiseRST", {});
            }
        }
        std::lock_guard lock(ioMutex_);
        if (io_) asio::post(*io_, [this] { write(); });
        return TAVI_OK;
    }

  private:
    int close(Closing how) {
        std::lock_guard lock(threadMutex_);
        if (!thread_.joinable()) return TAVI_OK;
        {
            std::lock_guard io(ioMutex_);
            if (io_) asio::post(*io_, [this, how] { beginClose(how); });
        }
        thread_.join();
        return TAVI_OK;
    }

    void event(const char* type, std::string content) {
        RecvItem item;
        item.id = sdk_.newTaskId(name_);
        item.success = true;
        item.kind = type;
        item.content = std::move(content);
        received_.push(std::move(item));
    }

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
        asio::io_context io;
        tcp::resolver resolver(io);
        websocket::stream<beast::tcp_stream> ws(io);
        asio::steady_timer forceClose(io);
        beast::flat_buffer buffer;
        {
            std::lock_guard lock(ioMutex_);
            io_ = &io;
            ws_ = &ws;
            forceClose_ = &forceClose;
            closing_ = Closing::No;
            writing_ = false;
        }
        const auto connectTimeout = std::chrono::milliseconds(connectMs);
        resolver_ = &resolver;
        buffer_ = &buffer;
        beast::get_lowest_layer(ws).expires_after(connectTimeout);
        resolver.async_resolve(
            where->host, where->port, [&, where](beast::error_code ec, tcp::resolver::results_type found) {
                if (ec) return failed(ec);
                beast::get_lowest_layer(ws).async_connect(
                    found, [&, where](beast::error_code ec, tcp::endpoint at) {
                        if (ec) return failed(ec);
                        beast::get_lowest_layer(ws).expires_never();
                        websocket::stream_base::timeout timeouts;
                        timeouts.handshake_timeout = connectTimeout;
                        timeouts.idle_timeout = std::chrono::milliseconds(idleMs);
                        timeouts.keep_alive_pings = true;
                        ws.set_option(timeouts);
                        const std::string host = where->hostName + ":" + std::to_string(at.port());
                        ws.async_handshake(host, where->target, [&](beast::error_code ec) {
                            if (ec) return failed(ec);
                            if (closing_ != Closing::No) return beginClose(closing_);
                            open_ = true;
                            event("OT_WsOpenRST", {});
                            read();
                            write();
                        });
                    });
            });
        io.run();
        {
            std::lock_guard lock(ioMutex_);
            io_ = nullptr;
            ws_ = nullptr;
            forceClose_ = nullptr;
        }
        open_ = false;
        running_ = false;
    }

    // Resolve, connect or handshake failed (or was stopped before it ended).
    void failed(beast::error_code ec) {
        if (closing_ == Closing::Self)
            event("OT_WsCloseSelfRST", {});
        else if (closing_ == Closing::Pause)
            event("OT_WsClosePauseRST", {});
        else
            event("OT_WsConnectErrorRST", ec.message());
        end();
    }

    // The session is over: stop its context at once rather than wait for
    // the stream's keep-alive timer to notice the closed socket.
    void end() { io_->stop(); }

    void read() {
        ws_->async_read(*buffer_, [this](beast::error_code ec, std::size_t) {
            if (!ec) {
                event("OT_WsDataRST", beast::buffers_to_string(buffer_->data()));
                buffer_->consume(buffer_->size());
                return read();
            }
            const bool wasOpen = open_.exchange(false);
            forceClose_->cancel();
            if (!wasOpen) return end();
            if (closing_ == Closing::Self) {
                event("OT_WsCloseSelfRST", {});
            } else if (closing_ == Closing::Pause) {
                event("OT_WsClosePauseRST", {});
            } else if (ec == beast::error::timeout) {
                event("OT_WsCloseTimeoutRST", {});
            } else {
                std::string reason = ec.message();
                if (ec == websocket::error::closed) {
                    const websocket::close_reason& why = ws_->reason();
                    reason = "closed by the server, code " + std::to_string(why.code);
                    if (!why.reason.empty())
                        reason += ": " + std::string(why.reason.data(), why.reason.size());
                }
                event("OT_WsCloseElseRST", reason);
            }
            end();
        });
    }

    void write() {
        if (writing_ || !open_.load()) return;
        {
            std::lock_guard lock(mutex_);
            if (outgoing_.empty()) return;
            current_ = outgoing_.front();
        }
        writing_ = true;
        ws_->binary(current_.second);
        ws_->async_write(asio::buffer(current_.first), [this](beast::error_code ec, std::size_t) {
            writing_ = false;
            if (ec) return;  // the read side reports the closed connection
            {
                std::lock_guard lock(mutex_);
                if (!outgoing_.empty()) outgoing_.pop_front();
                if (overstocked_ && outgoing_.size() <= drop_) {
                    overstocked_ = false;
                    event("OT_WsOverstockDropRST", {});
                }
            }
            write();
        });
    }

    void beginClose(Closing how) {
        if (!ws_ || closing_ != Closing::No) return;
        closing_ = how;
        // A peer that never answers the close frame is cut off after a second.
        forceClose_->expires_after(std::chrono::seconds(1));
        forceClose_->async_wait([this](beast::error_code ec) {
            if (ec) return;
            beast::error_code ignored;
            beast::get_lowest_layer(*ws_).socket().close(ignored);
        });
        if (!open_.load()) {
            // Still connecting: stop it where it is.
            resolver_->cancel();
            beast::get_lowest_layer(*ws_).cancel();
            forceClose_->cancel();
            return;
        }
        ws_->async_close(websocket::close_code::normal, [](beast::error_code) {});
    }

    // Configuration and the outgoing queue, shared with the caller's thread.
    std::mutex mutex_;
    std::string url_;
    unsigned connectMs_ = 5000;
    unsigned idleMs_ = 30000;
    unsigned rise_ = 64, drop_ = 16, max_ = 1024;
    std::deque<std::pair<std::string, bool>> outgoing_;
    bool overstocked_ = false;
    bool appPaused_ = false;

    std::mutex threadMutex_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> open_{false};

    // The session's objects, touched only on its thread (io_ also by post()).
    std::mutex ioMutex_;
    asio::io_context* io_ = nullptr;
    websocket::stream<beast::tcp_stream>* ws_ = nullptr;
    tcp::resolver* resolver_ = nullptr;
    asio::steady_timer* forceClose_ = nullptr;
    beast::flat_buffer* buffer_ = nullptr;
    Closing closing_ = Closing::No;
    bool writing_ = false;
    std::pair<std::string, bool> current_;
};

}  // namespace

std::shared_ptr<Loop> makeSocketLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<SocketLoop>(sdk, name);
}

int wsSetTimeout(Loop& loop, unsigned connectMs, unsigned idleMs) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).setTimeout(connectMs, idleMs);
}

int wsSetThreshold(Loop& loop, unsigned rise, unsigned drop, unsigned max) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).setThreshold(rise, drop, max);
}

int wsSetUrl(Loop& loop, const std::string& url) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).setUrl(url);
}

int wsPost(Loop& loop, std::string data, bool binary) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).post(std::move(data), binary);
}

}  // namespace tavi
