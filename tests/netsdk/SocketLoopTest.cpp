// Socket loops against a small WebSocket server in the test: the event of
// each way a connection opens, carries data and ends.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/tavi.h"
#include "tests/engine/TempDir.h"
#include "tests/netsdk/StubServer.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using netsdktest::waitFor;

// Accepts one connection at a time on a free port and does what the test
// asks of it: echo, echo once let go (swallowing the first message), close
// with a reason, or go silent after the handshake.
class WsServer {
  public:
    enum class Mode { Echo, EchoWhenLetGo, CloseAfterFirst, Silent };

    explicit WsServer(Mode mode, const std::string& address = "127.0.0.1") : acceptor_(io_) {
        const tcp::endpoint at(asio::ip::make_address(address), 0);
        host_ = at.address().is_v6() ? "[" + address + "]" : address;
        acceptor_.open(at.protocol());
        // A small receive window (inherited by the accepted socket) keeps
        // what the kernel holds for a server that does not read small.
        acceptor_.set_option(asio::socket_base::receive_buffer_size(64 * 1024));
        acceptor_.bind(at);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this, mode] {
            beast::error_code ec;
            tcp::socket socket(io_);
            acceptor_.accept(socket, ec);
            if (ec) return;
            fd_ = socket.native_handle();
            websocket::stream<tcp::socket> ws(std::move(socket));
            ws.accept(ec);
            if (ec) return;
            if (mode == Mode::Silent || mode == Mode::EchoWhenLetGo) {
                while (!stop_ && (mode == Mode::Silent || !letGo_))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (stop_) return;
                beast::flat_buffer first;
                ws.read_message_max(0);
                ws.read(first, ec);
                if (ec) return;
            }
            for (;;) {
                beast::flat_buffer buffer;
                ws.read(buffer, ec);
                if (ec) return;
                if (mode == Mode::CloseAfterFirst) {
                    ws.close(websocket::close_reason(websocket::close_code::going_away, "maintenance"), ec);
                    ws.read(buffer, ec);
                    return;
                }
                ws.text(ws.got_text());
                ws.write(buffer.data(), ec);
                if (ec) return;
            }
        });
    }
    ~WsServer() {
        stop_ = true;
        beast::error_code ec;
        // Closing a socket does not wake an accept already waiting on it;
        // shutting it down does.
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        acceptor_.close(ec);
        // Wakes a read that still waits on an open connection.
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
    }
    std::string url() const { return "ws://" + host_ + ":" + std::to_string(port_) + "/match"; }
    void letGo() { letGo_ = true; }

  private:
    asio::io_context io_;
    std::string host_;
    tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> letGo_{false};
    std::atomic<int> fd_{-1};
    std::thread thread_;
};

// Echoes over wss:// with a certificate made for 127.0.0.1; one connection
// at a time, until destroyed. A client that refuses the certificate ends
// the connection in its handshake.
class TlsEchoServer {
  public:
    explicit TlsEchoServer(const std::string& dir)
        : context_(asio::ssl::context::tls_server), acceptor_(io_) {
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            dir + "key.pem -out " + dir + "cert.pem 2>/dev/null";
        ok_ = std::system(make.c_str()) == 0;
        cert_ = dir + "cert.pem";
        if (!ok_) return;
        context_.use_certificate_chain_file(cert_);
        context_.use_private_key_file(dir + "key.pem", asio::ssl::context::pem);
        const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
        acceptor_.open(at.protocol());
        acceptor_.bind(at);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] {
            while (!stop_) {
                beast::error_code ec;
                tcp::socket socket(io_);
                acceptor_.accept(socket, ec);
                if (ec) return;
                fd_ = socket.native_handle();
                websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket), context_);
                ws.next_layer().handshake(asio::ssl::stream_base::server, ec);
                if (!ec) ws.accept(ec);
                for (beast::flat_buffer buffer; !ec; buffer.clear()) {
                    ws.read(buffer, ec);
                    if (!ec) ws.write(buffer.data(), ec);
                }
                fd_ = -1;
            }
        });
    }
    ~TlsEchoServer() {
        if (!thread_.joinable()) return;
        stop_ = true;
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        if (const int fd = fd_; fd >= 0) ::shutdown(fd, SHUT_RDWR);
        thread_.join();
    }
    bool ok() const { return ok_; }
    const std::string& cert() const { return cert_; }
    std::string url(const std::string& host = "127.0.0.1") const {
        return "wss://" + host + ":" + std::to_string(port_) + "/match";
    }

  private:
    asio::io_context io_;
    asio::ssl::context context_;
    tcp::acceptor acceptor_;
    bool ok_ = false;
    std::string cert_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> fd_{-1};
    std::thread thread_;
};

// A message the kernel cannot take in whole while the peer does not read:
// more than the most a socket's send buffer grows to, plus the peer's
// receive window. Writing it keeps the sender busy until the peer reads.
std::string largerThanTheSocketBuffers() {
    std::size_t most = 4u << 20;
    std::ifstream wmem("/proc/sys/net/ipv4/tcp_wmem");
    std::size_t low, initial, max;
    if (wmem >> low >> initial >> max) most = max;
    return std::string(most + (1u << 20), 'f');
}

class SocketLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
        ASSERT_EQ(tavi_createTaskLoop("OT_BridgeWsTaskLoop", "Ws"), TAVI_OK);
    }
    void TearDown() override { tavi_destroy(); }

    // Waits for the next event and answers "type content".
    static std::string next(double seconds = 5) {
        if (!waitFor([] { return tavi_getRecvTaskCount("Ws") > 0; }, seconds)) return "none";
        char id[256], type[64], content[1024];
        tavi_frontWebSocketRecvTask("Ws", id, 256);
        tavi_frontWebSocketRecvTask_type("Ws", id, type, 64);
        tavi_frontWebSocketRecvTask_content("Ws", id, content, 1024);
        tavi_popRecvTask("Ws");
        return std::string(type) + (content[0] ? std::string(" ") + content : "");
    }

    engine::testing::TempDir dir_;
};

TEST_F(SocketLoopTest, OpensEchoesAndClosesBySelf) {
    WsServer server(WsServer::Mode::Echo);
    tavi_setWebSocketUrl("Ws", server.url().c_str());
    EXPECT_EQ(tavi_postWebSocketTask("Ws", "early", false), TAVI_E_STATE);
    ASSERT_EQ(tavi_runTaskLoop("Ws"), TAVI_OK);
    EXPECT_EQ(next(), "OT_WsOpenRST");
    EXPECT_TRUE(tavi_isTaskLoopActive("Ws"));
    EXPECT_EQ(tavi_postWebSocketTask("Ws", "{\"turn\":1}", false), TAVI_OK);
    EXPECT_EQ(next(), "OT_WsDataRST {\"turn\":1}");
    EXPECT_EQ(tavi_quitTaskLoop("Ws"), TAVI_OK);
    EXPECT_EQ(next(), "OT_WsCloseSelfRST");
    EXPECT_FALSE(tavi_isTaskLoopActive("Ws"));
}

TEST_F(SocketLoopTest, OverstockRisesAndDropsWithTheOutgoingQueue) {
    WsServer server(WsServer::Mode::EchoWhenLetGo);
    tavi_setWebSocketUrl("Ws", server.url().c_str());
    EXPECT_EQ(tavi_setWebSocketThreshold("Ws", 2, 5, 10), TAVI_E_ARGUMENT);
    ASSERT_EQ(tavi_setWebSocketThreshold("Ws", 3, 0, 4), TAVI_OK);
    tavi_runTaskLoop("Ws");
    ASSERT_EQ(next(), "OT_WsOpenRST");
    // The first message stays in the writer until the server reads, so the
    // queue fills however fast the loop's thread would drain it.
    ASSERT_EQ(tavi_postWebSocketTask("Ws", largerThanTheSocketBuffers().c_str(), false), TAVI_OK);
    int refused = 0;
    for (int i = 0; i < 7; ++i)
        refused += tavi_postWebSocketTask("Ws", std::to_string(i).c_str(), false) != TAVI_OK;
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(next(), "OT_WsOverstockRiseRST");
    server.letGo();
    // Every message taken comes back, and the overstock drops once the
    // queue is empty.
    std::vector<std::string> echoes;
    int drops = 0;
    while (echoes.size() < 3 || drops == 0) {
        const std::string e = next();
        if (e == "none") break;
        ASSERT_NE(e, "OT_WsOverstockRiseRST");
        drops += e == "OT_WsOverstockDropRST";
        if (e.rfind("OT_WsDataRST ", 0) == 0) echoes.push_back(e.substr(13));
    }
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(echoes, (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(SocketLoopTest, TheServersCloseCarriesItsReason) {
    WsServer server(WsServer::Mode::CloseAfterFirst);
    tavi_setWebSocketUrl("Ws", server.url().c_str());
    tavi_runTaskLoop("Ws");
    ASSERT_EQ(next(), "OT_WsOpenRST");
    tavi_postWebSocketTask("Ws", "bye", false);
    EXPECT_EQ(next(), "OT_WsCloseElseRST closed by the server, code 1001: maintenance");
}

TEST_F(SocketLoopTest, ASilentPeerTimesOutAndTheBackgroundClosesByPause) {
    {
        WsServer server(WsServer::Mode::Silent);
        tavi_setWebSocketUrl("Ws", server.url().c_str());
        tavi_setWebSocketTimeout("Ws", 1000, 200);
        tavi_runTaskLoop("Ws");
        ASSERT_EQ(next(), "OT_WsOpenRST");
        EXPECT_EQ(next(), "OT_WsCloseTimeoutRST");
    }
    WsServer server(WsServer::Mode::Echo);
    tavi_setWebSocketUrl("Ws", server.url().c_str());
    tavi_runTaskLoop("Ws");
    ASSERT_EQ(next(), "OT_WsOpenRST");
    tavi_pause();
    EXPECT_EQ(next(), "OT_WsClosePauseRST");
    EXPECT_EQ(tavi_runTaskLoop("Ws"), TAVI_E_STATE);
    tavi_resume();
}

TEST_F(SocketLoopTest, AnIpv6AddressKeepsItsPortAndAQueryStaysInTheTarget) {
    WsServer server(WsServer::Mode::Echo, "::1");
    tavi_setWebSocketUrl("Ws", (server.url() + "?room=2").c_str());
    ASSERT_EQ(tavi_runTaskLoop("Ws"), TAVI_OK);
    ASSERT_EQ(next(), "OT_WsOpenRST");
    EXPECT_EQ(tavi_postWebSocketTask("Ws", "v6", false), TAVI_OK);
    EXPECT_EQ(next(), "OT_WsDataRST v6");
    EXPECT_EQ(tavi_quitTaskLoop("Ws"), TAVI_OK);
    EXPECT_EQ(next(), "OT_WsCloseSelfRST");
}

// Over TLS the certificate is checked as for HTTPS: trusted through the
// kit's CA file and issued for the host the URL names; anything else is a
// connect error that says so, at once.
TEST_F(SocketLoopTest, WssEchoesWithATrustedCertificateAndRefusesAnUntrustedOne) {
    TlsEchoServer server(dir_.dir());
    ASSERT_TRUE(server.ok()) << "openssl could not make a certificate";
    struct Case {
        const char* what;
        std::string ca, host;
        bool opens;
    };
    for (const Case& c :
         {Case{"trusted", server.cert(), "127.0.0.1", true}, Case{"no authority", "", "127.0.0.1", false},
          Case{"another host's name", server.cert(), "localhost", false}}) {
        tavi_setCaFile(c.ca.c_str());
        tavi_setWebSocketUrl("Ws", server.url(c.host).c_str());
        const auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(tavi_runTaskLoop("Ws"), TAVI_OK);
        const std::string opened = next();
        if (c.opens) {
            EXPECT_EQ(opened, "OT_WsOpenRST") << c.what;
            EXPECT_EQ(tavi_postWebSocketTask("Ws", "{\"turn\":2}", false), TAVI_OK);
            EXPECT_EQ(next(), "OT_WsDataRST {\"turn\":2}") << c.what;
        } else {
            EXPECT_EQ(opened.rfind("OT_WsConnectErrorRST the server's certificate is not trusted", 0), 0u)
                << c.what << ": " << opened;
            EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3)) << c.what;
        }
        tavi_quitTaskLoop("Ws");
        while (tavi_getRecvTaskCount("Ws") > 0) tavi_popRecvTask("Ws");
    }
}

TEST_F(SocketLoopTest, NoServerOrABadUrlIsAConnectError) {
    const netsdktest::HeldPort closed;
    tavi_setWebSocketUrl("Ws", ("ws://127.0.0.1:" + std::to_string(closed.port()) + "/").c_str());
    tavi_runTaskLoop("Ws");
    EXPECT_EQ(next().rfind("OT_WsConnectErrorRST ", 0), 0u);
    tavi_setWebSocketUrl("Ws", "http://127.0.0.1/");
    tavi_runTaskLoop("Ws");
    EXPECT_EQ(next(), "OT_WsConnectErrorRST not a ws:// or wss:// URL");
    tavi_setWebSocketUrl("Ws", "ws://[::1/");
    tavi_runTaskLoop("Ws");
    EXPECT_EQ(next(), "OT_WsConnectErrorRST not a ws:// or wss:// URL");
}

}  // namespace
