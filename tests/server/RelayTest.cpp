// The versus relay through the real server process: pairing, carrying the
// match messages, leaving and dropping, and what it refuses.
#include <chrono>
#include <thread>

#include "tests/server/RelayPlayer.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using servertest::Client;
using servertest::matchOf;
using servertest::Player;
using servertest::relayed;
using servertest::ServerProcess;

// Runs a new server and database for each test. Players are locals of the tests, so their
// connections close before TearDown stops the server.
class RelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = servertest::makeTempDir();
        // The short silence limit keeps the test of a silent player quick. It holds for the whole
        // fixture, so a player left idle in a new test can be dropped as well.
        server_ = std::make_unique<ServerProcess>("sqlite:" + dir_ + "/db.sqlite",
                                                  std::vector<std::string>{"--relay-silence", "1"});
        ASSERT_GT(server_->port(), 0);
    }
    void TearDown() override {
        // Stops the process and waits for it before the folder with its database is removed.
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Two players, signed in and paired; the match id.
    std::int64_t pair(Player& a, Player& b) {
        // Expects two connected players that have not said hello yet. until() throws away the
        // messages it passes over, so nothing that arrived before "matched" can be read
        // afterwards.
        a.hello();
        b.hello();
        EXPECT_NE(a.until("welcome"), "");
        EXPECT_NE(b.until("welcome"), "");
        a.send(R"({"op":"match","name":"Ann","nation":"de"})");
        // Waiting for this answer fixes the order. The players use separate connections, so
        // without it b's request could arrive first and a would be matched without hearing
        // "waiting".
        EXPECT_NE(a.until("waiting"), "");
        b.send(R"({"op":"match","name":"Bob","nation":"fr"})");
        const std::string toA = a.until("matched"), toB = b.until("matched");
        EXPECT_NE(toA.find(R"("name":"Bob","nation":"fr")"), std::string::npos) << toA;
        EXPECT_NE(toB.find(R"("name":"Ann","nation":"de")"), std::string::npos) << toB;
        EXPECT_EQ(matchOf(toA), matchOf(toB));
        // matchOf gives -1 for a message without a match, so an id above 0 means a real pairing.
        return matchOf(toA);
    }

    std::string dir_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(RelayTest, PairsTwoPlayersAndCarriesEachOnesMessagesToTheOther) {
    Player a(server_->port()), b(server_->port());
    ASSERT_TRUE(a.open && b.open);
    const std::int64_t match = pair(a, b);
    struct Case {
        const char* sent;
        const char* arrives;
    };
    // `sent` is the tail that relayed() puts after the op and match members. The arriving message
    // is searched for a fragment, not compared whole, because it also carries the sender.
    const Case cases[] = {
        {R"("msg":"info","a":3,"b":0)", R"("msg":"info","a":3,"b":0)"},
        {R"("msg":"stage","a":52)", R"("msg":"stage","a":52)"},
        {R"("msg":"ready")", R"("msg":"ready")"},
        {R"("msg":"score","a":7)", R"("msg":"score","a":7)"},
        {R"("msg":"finished")", R"("msg":"finished")"},
        {R"("msg":"rematch")", R"("msg":"rematch")"},
    };
    for (const Case& c : cases) {
        a.send(relayed(match, c.sent));
        const std::string got = b.until("relay");
        EXPECT_NE(got.find(c.arrives), std::string::npos) << c.sent << " → " << got;
        // The sender's id was not in the message sent, so it has to be added on the way.
        EXPECT_NE(got.find("\"from\":" + a.user()), std::string::npos) << got;
        b.send(relayed(match, c.sent));
        EXPECT_NE(a.until("relay").find(c.arrives), std::string::npos) << c.sent;
    }
    // Leaving tells the other side, and what follows for that match is refused.
    a.send(R"({"op":"leave"})");
    // A player who leaves is reported with "left"; one whose connection is lost is reported with
    // "dropped".
    EXPECT_NE(b.until("left").find(R"("why":"left")"), std::string::npos);
    b.send(relayed(match, R"("msg":"score","a":1)"));
    EXPECT_NE(b.until("refused").find("that match has ended"), std::string::npos);
}

TEST_F(RelayTest, RefusesWhatAMatchCannotCarry) {
    Player a(server_->port()), b(server_->port());
    ASSERT_TRUE(a.open && b.open);
    const std::int64_t match = pair(a, b);
    struct Case {
        std::string sent;
        const char* refusal;
    };
    // All cases are sent by a, so the first one claims b's id as its sender. match + 1 is a match
    // a does not belong to and gets the same answer as one that is over.
    const Case cases[] = {
        {relayed(match, R"("from":)" + b.user() + R"(,"msg":"score","a":99)"), "another user's name"},
        {relayed(match + 1, R"("msg":"score","a":99)"), "that match has ended"},
        {relayed(match, R"("msg":"purchase","a":99)"), "not a match message"},
        {relayed(match, R"("msg":"score","a":"99")"), "carries integers"},
        {R"({"op":"match"})", "already waiting or in a match"},
        {"not json", "not a relay message"},
    };
    // The same connection is used throughout, so a refusal must not close it.
    for (const Case& c : cases) {
        a.send(c.sent);
        EXPECT_NE(a.until("refused").find(c.refusal), std::string::npos) << c.sent;
    }
    // None of it reached the opponent: the next thing it hears is a real score.
    a.send(relayed(match, R"("msg":"score","a":5)"));
    // Uses next() and not until(), which would skip a leaked message with 99 and hide it.
    EXPECT_NE(b.next().find(R"("a":5)"), std::string::npos);
}

TEST_F(RelayTest, OnlyAProvenAccountIsServedAndOnlyInOneMatchAtATime) {
    Player a(server_->port());
    ASSERT_TRUE(a.open);
    a.send(R"({"op":"match"})");
    EXPECT_NE(a.until("refused").find("say hello first"), std::string::npos);

    Player b(server_->port());
    // Written out by hand because hello() sends the player's own valid token.
    b.send(R"({"op":"hello","userId":")" + b.user() + R"(","token":"00000000000000000000000000000000"})");
    EXPECT_NE(b.until("refused").find("wrong token"), std::string::npos);

    // The same account on a second connection cannot wait twice.
    Player c(server_->port());
    c.hello();
    ASSERT_NE(c.until("welcome"), "");
    c.send(R"({"op":"match"})");
    ASSERT_NE(c.until("waiting"), "");
    Player again(server_->port());
    // This player signed in as an account of its own, but says hello as c's. The welcome shows
    // that a second connection is allowed; what is refused is the second wait.
    again.send(R"({"op":"hello","userId":")" + c.user() + R"(","token":")" + c.token() + R"("})");
    ASSERT_NE(again.until("welcome"), "");
    again.send(R"({"op":"match"})");
    EXPECT_NE(again.until("refused").find("already waiting or in a match"), std::string::npos);
}

TEST_F(RelayTest, APlayerWhoDropsOrFallsSilentIsReportedToTheOther) {
    // cut() closes the TCP socket without a WebSocket close, while in the silent round a's socket
    // stays open. Both must end in the same report.
    for (bool silent : {false, true}) {
        Player a(server_->port()), b(server_->port());
        ASSERT_TRUE(a.open && b.open);
        pair(a, b);
        if (!silent) {
            a.cut();
        }
        // b keeps its heartbeat; a says nothing for longer than the relay waits.
        std::string left;
        // The ping goes out before each read so that b is not taken for silent itself. Other
        // messages, such as answers to the ping, are passed over until the report comes.
        for (int i = 0; i < 10 && left.empty(); ++i) {
            b.send(R"({"op":"ping"})");
            const std::string heard = b.next();
            if (heard.find("\"left\"") != std::string::npos) left = heard;
        }
        EXPECT_NE(left.find(R"("why":"dropped")"), std::string::npos) << (silent ? "silent" : "cut");
    }
}

TEST_F(RelayTest, AFloodIsCutDownWithoutHoldingUpTheOtherPlayer) {
    // b's short read timeout ends the counting loop below: next() returns an empty string once
    // nothing has come for 500 ms.
    Player a(server_->port()), b(server_->port(), 500);
    ASSERT_TRUE(a.open && b.open);
    const std::int64_t match = pair(a, b);
    for (int i = 0; i < 500; ++i) a.send(relayed(match, R"("msg":"score","a":)" + std::to_string(i)));
    b.send(relayed(match, R"("msg":"score","a":1000)"));
    // b's message has to reach a although a has just sent 500 of its own.
    EXPECT_NE(a.until("\"a\":1000"), "");
    int arrived = 0;
    while (!b.next().empty()) ++arrived;
    // Some of the flood must pass and most must not. The exact number depends on timing, so it is
    // only bounded.
    EXPECT_GT(arrived, 0);
    EXPECT_LT(arrived, 100);
}

// Where a player is sent: the operator's public URL when given, else the
// relay's port on the host the player asked on; a URL that is no WebSocket
// address is refused at start.
TEST_F(RelayTest, VersusAnswersTheRelaysFullUrl) {
    Player a(server_->port());
    ASSERT_TRUE(a.open);
    Client http(server_->port());
    ASSERT_EQ(http.login().status, 200);
    const httplib::Headers account{{"userId", http.user}, {"token", http.token}};
    servertest::Reply where = http.post("/versus", "{}", account);
    ASSERT_EQ(where.code(), 0) << where.body;
    EXPECT_EQ(std::string(where.json["url"].GetString()),
              "ws://127.0.0.1:" + std::to_string(a.relayPort) + "/versus");

    // A second process on the same database file, with a port of its own, while the first is still
    // running.
    ServerProcess behindProxy("sqlite:" + dir_ + "/db.sqlite",
                              {"--public-relay-url", "wss://play.example.org/versus"});
    ASSERT_GT(behindProxy.port(), 0);
    Client proxied(behindProxy.port());
    ASSERT_EQ(proxied.login().status, 200);
    where = proxied.post("/versus", "{}", {{"userId", proxied.user}, {"token", proxied.token}});
    EXPECT_EQ(std::string(where.json["url"].GetString()), "wss://play.example.org/versus") << where.body;

    for (const char* bad : {"http://play.example.org/versus", "wss://play.example.org/a b"}) {
        ServerProcess refused("sqlite:" + dir_ + "/db.sqlite", {"--public-relay-url", bad});
        // A server that exits without its "listening on" line leaves port() at 0.
        EXPECT_LE(refused.port(), 0) << bad;
    }
}

// Connections that end before or inside the WebSocket handshake (nothing
// sent, half a request, bytes that are no request) cost the relay nothing:
// the next two players pair as always.
TEST_F(RelayTest, AClientGoneDuringTheHandshakeLeavesThePairingWorking) {
    // Both players connect before the broken connections are made and pair after them, which shows
    // that the relay kept its existing connections too.
    Player a(server_->port()), b(server_->port());
    ASSERT_TRUE(a.open && b.open);
    for (const std::string& sent :
         {std::string(), std::string("GET /versus HTTP/1.1\r\nHost: 127.0.0.1\r\nUpg"),
          std::string(64, '\x16')}) {
        asio::io_context io;
        asio::ip::tcp::socket raw(io);
        asio::ip::tcp::resolver resolver(io);
        // Without an error_code this throws if the relay no longer accepts connections. The write
        // and close take one, since the relay may hang up first.
        asio::connect(raw, resolver.resolve("127.0.0.1", std::to_string(a.relayPort)));
        beast::error_code ec;
        if (!sent.empty()) asio::write(raw, asio::buffer(sent), ec);
        raw.close(ec);
    }
    EXPECT_GT(pair(a, b), 0);
}

}  // namespace
