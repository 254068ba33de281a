// Socket loops against a small WebSocket server in the test: the event of
// each way a connection opens, carries data and ends.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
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
// asks of it: echo, close with a reason, or go silent after the handshake.
class WsServer {
  public:
    enum class Mode { Echo, CloseAfterFirst, Silent };

    explicit WsServer(Mode mode) : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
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
            if (mode == Mode::Silent) {
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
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
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/match"; }

  private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> fd_{-1};
    std::thread thread_;
};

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
    WsServer server(WsServer::Mode::Echo);
    tavi_setWebSocketUrl("Ws", server.url().c_str());
    EXPECT_EQ(tavi_setWebSocketThreshold("Ws", 2, 5, 10), TAVI_E_ARGUMENT);
    ASSERT_EQ(tavi_setWebSocketThreshold("Ws", 3, 0, 4), TAVI_OK);
    tavi_runTaskLoop("Ws");
    ASSERT_EQ(next(), "OT_WsOpenRST");
    int refused = 0;
    for (int i = 0; i < 8; ++i)
        refused += tavi_postWebSocketTask("Ws", std::to_string(i).c_str(), false) != TAVI_OK;
    int rises = 0, drops = 0, echoes = 0;
    // Every message sent comes back, and the overstock that rose has dropped.
    while (echoes + refused < 8 || rises != drops) {
        const std::string e = next();
        if (e == "none") break;
        rises += e == "OT_WsOverstockRiseRST";
        drops += e == "OT_WsOverstockDropRST";
        echoes += e.rfind("OT_WsDataRST", 0) == 0;
    }
    EXPECT_GE(rises, 1);
    EXPECT_EQ(rises, drops);
    EXPECT_EQ(echoes + refused, 8);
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

TEST_F(SocketLoopTest, NoServerOrABadUrlIsAConnectError) {
    int port;
    {
        WsServer gone(WsServer::Mode::Echo);
        port = std::stoi(gone.url().substr(15, 5));
    }
    tavi_setWebSocketUrl("Ws", ("ws://127.0.0.1:" + std::to_string(port) + "/").c_str());
    tavi_runTaskLoop("Ws");
    EXPECT_EQ(next().rfind("OT_WsConnectErrorRST ", 0), 0u);
    tavi_setWebSocketUrl("Ws", "http://127.0.0.1/");
    tavi_runTaskLoop("Ws");
    EXPECT_EQ(next(), "OT_WsConnectErrorRST not a ws:// URL");
}

}  // namespace
