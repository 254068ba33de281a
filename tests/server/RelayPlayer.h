// One player's side of the versus relay for the server's tests: signed in
// over HTTP, asked for a match, and connected to the relay it was sent to.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <string>

#include "tests/server/ServerProcess.h"

namespace servertest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// One player's connection to the relay, with blocking reads that give up
// after a while.
class Player {
  public:
    // Signs in on the server at `serverPort` and asks for a match there, or
    // on the server at `askPort` when it is another process of the same
    // database; then connects to the relay named in the answer.
    // `askPort` -1: only signs in (askAndConnect later).
    explicit Player(int serverPort, int readMs = 3000, int askPort = 0) : ws_(io_), readMs_(readMs) {
        http_ = std::make_unique<Client>(serverPort);
        if (http_->login().status != 200) return;
        if (askPort >= 0) askAndConnect(askPort ? askPort : serverPort);
    }

    // Asks on the server at `port` and connects to the relay it names.
    bool askAndConnect(int port) {
        Reply where = ask(port);
        if (where.code() != 0) return false;
        relayPort = where.json["port"].GetInt();
        url = where.json["url"].GetString();
        asio::ip::tcp::resolver resolver(io_);
        beast::error_code ec;
        asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(relayPort)), ec);
        if (ec) return false;
        timeval tv{readMs_ / 1000, (readMs_ % 1000) * 1000};
        ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ws_.handshake("127.0.0.1", "/versus", ec);
        open = !ec;
        return open;
    }

    // POST /versus as this account on the server at `port`.
    Reply ask(int port) {
        Client other(port);
        other.user = user();
        other.token = token();
        return other.post("/versus", "{}", {{"userId", user()}, {"token", token()}});
    }

    const std::string& user() const { return http_->user; }
    const std::string& token() const { return http_->token; }

    void send(const std::string& text) {
        beast::error_code ec;
        ws_.write(asio::buffer(text), ec);
    }
    // The next message, or "" when none came in time or the socket closed.
    std::string next() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return "";
        return beast::buffers_to_string(buffer.data());
    }
    // Reads until a message containing `part` arrives; "" when none does.
    std::string until(const std::string& part) {
        for (int i = 0; i < 200; ++i) {
            const std::string message = next();
            if (message.empty()) return "";
            if (message.find(part) != std::string::npos) return message;
        }
        return "";
    }
    void hello() { send(R"({"op":"hello","userId":")" + user() + R"(","token":")" + token() + R"("})"); }
    void cut() {
        beast::error_code ec;
        ws_.next_layer().close(ec);
    }

    int relayPort = 0;
    std::string url;
    bool open = false;

  private:
    asio::io_context io_;
    websocket::stream<asio::ip::tcp::socket> ws_;
    std::unique_ptr<Client> http_;
    int readMs_;
};

inline std::int64_t matchOf(const std::string& message) {
    rapidjson::Document json;
    json.Parse(message.c_str());
    return json.IsObject() && json.HasMember("match") ? json["match"].GetInt64() : -1;
}

inline std::string relayed(std::int64_t match, const std::string& rest) {
    return R"({"op":"relay","match":)" + std::to_string(match) + "," + rest + "}";
}

}  // namespace servertest
