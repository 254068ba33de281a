// The server process against clients that an open port attracts: bodies
// built to break a parser, connections that are slow or idle on purpose,
// many clients at once, and requests as HTTP/1.1 allows them but a careless
// server mishandles (no Content-Length, several in one write).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;
using Clock = std::chrono::steady_clock;

// A plain TCP connection to the server, for what an HTTP client library
// would not send.
class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    RawConnection(RawConnection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

    bool open() const { return fd_ >= 0; }
    bool send(const std::string& text) {
        return fd_ >= 0 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
    }
    // What arrives within `ms`, until `answers` complete answers are in (or
    // the server closes).
    std::string receive(int answers, int ms) {
        std::string in;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (fd_ >= 0 && countAnswers(in) < answers) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<std::size_t>(n));
        }
        return in;
    }
    // Whether the server closes its side within `ms` (what it says first is read and dropped).
    bool closedByServer(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
        }
        return false;
    }

    // Complete answers in `text`: status lines whose body (by Content-Length) is in.
    static int countAnswers(const std::string& text) {
        int count = 0;
        std::size_t at = 0;
        while (true) {
            const std::size_t head = text.find("\r\n\r\n", at);
            if (head == std::string::npos) return count;
            std::size_t length = 0;
            const std::size_t cl = text.find("Content-Length: ", at);
            if (cl != std::string::npos && cl < head) length = std::stoul(text.substr(cl + 16));
            if (text.size() < head + 4 + length) return count;
            ++count;
            at = head + 4 + length;
        }
    }

  private:
    int fd_ = -1;
};

class HostileClients : public ::testing::Test {
  protected:
    void start(std::vector<std::string> extra = {}) {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        dir_ = makeTempDir();
        server = std::make_unique<ServerProcess>("sqlite:" + dir_ + "/server.db", std::move(extra));
        ASSERT_GT(server->port(), 0);
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->stop(), 0) << "the server did not stop cleanly on SIGTERM";
        }
        server.reset();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // A signed-in player with a record.
    Client player() {
        Client c(server->port());
        EXPECT_EQ(c.login().status, 200);
        EXPECT_EQ(c.request("1001", kFreshRecord).code(), 0);
        return c;
    }

    std::unique_ptr<ServerProcess> server;

  private:
    std::string dir_;
};

// Every reader of a body gets the largest body the server takes, nested as
// deep as it goes: each refuses it, and the server lives on.
TEST_F(HostileClients, ADeeplyNestedBodyAtTheCapIsRefusedByEveryReader) {
    start();
    Client c = player();
    const httplib::Headers account = {{"userId", c.user}, {"token", c.token}, {"gameid", "1264"}};
    for (const char* open : {"[", "{\"a\":"}) {
        std::string deep;
        while (deep.size() + std::strlen(open) <= std::size_t(1) << 20) deep += open;
        SCOPED_TRACE(open);
        for (const char* key : {"1001", "1003", "1008"}) {
            SCOPED_TRACE(key);
            Reply reply = c.request(key, deep);
            EXPECT_EQ(reply.status, 400) << reply.body;
            EXPECT_EQ(reply.code(), -2);
        }
        for (const char* path : {"/event", "/crash", "/daily/submit"}) {
            SCOPED_TRACE(path);
            Reply reply = c.post(path, deep, account);
            EXPECT_EQ(reply.status, 400) << reply.body;
            EXPECT_EQ(reply.code(), -2);
        }
    }
    auto health = c.http().Get("/health");
    ASSERT_TRUE(health) << "the server is gone";
    EXPECT_EQ(health->status, 200);
    Reply pull = c.request("1002", "");
    EXPECT_EQ(pull.code(), 0) << pull.body;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A new client's /health and login, each answered within `limit` seconds.
void expectPromptAnswers(int port, double limit) {
    Client c(port);
    auto start = Clock::now();
    auto health = c.http().Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_LT(secondsSince(start), limit) << "/health";
    start = Clock::now();
    EXPECT_EQ(c.login().status, 200);
    EXPECT_LT(secondsSince(start), limit) << "login";
}

// Clients that hold connections open without finishing a request, and
// clients that only keep theirs alive.
struct Crowd {
    std::vector<RawConnection> slowHeaders, slowBodies, idle;
    std::atomic<bool> stop{false};
    std::thread trickle;

    Crowd(int port, int slow, int silent) {
        for (int i = 0; i < slow; ++i) {
            slowHeaders.emplace_back(port);
            slowHeaders.back().send("POST /login HTTP/1.1\r\nHost: x\r\n");
            slowBodies.emplace_back(port);
            slowBodies.back().send("POST /event HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
        }
        for (int i = 0; i < silent; ++i) {
            idle.emplace_back(port);
            idle.back().send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_EQ(RawConnection::countAnswers(idle.back().receive(1, 2000)), 1);
        }
        // One more header line or body byte from each slow client every half second.
        trickle = std::thread([this] {
            for (int round = 0; round < 40 && !stop; ++round) {
                for (auto& c : slowHeaders) c.send("X-Slow: 1\r\n");
                for (auto& c : slowBodies) c.send(" ");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
    }
    ~Crowd() {
        stop = true;
        trickle.join();
    }
};

// 32 clients that trickle their headers, 32 that trickle their bodies and
// 32 kept-alive clients that say nothing: everyone else is served at once.
TEST_F(HostileClients, SlowAndIdleClientsHoldNoOneElseUp) {
    start();
    Crowd crowd(server->port(), 32, 32);
    expectPromptAnswers(server->port(), 0.5);
    expectPromptAnswers(server->port(), 0.5);
}

// Each of them is cut at its deadline: the header and body deadlines for the
// slow ones, the idle limit for the silent ones.
TEST_F(HostileClients, SlowAndIdleClientsAreCutAtTheirDeadlines) {
    start({"--header-seconds", "2", "--idle-seconds", "3"});
    Crowd crowd(server->port(), 4, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    int cut = 0;
    for (auto& c : crowd.slowHeaders) cut += c.closedByServer(100);
    for (auto& c : crowd.slowBodies) cut += c.closedByServer(100);
    for (auto& c : crowd.idle) cut += c.closedByServer(1000);
    EXPECT_EQ(cut, 4 + 4 + 4);
    expectPromptAnswers(server->port(), 0.5);
}

// 64 players at once, each on a kept-alive connection it keeps using: every
// one is answered at once, not when another lets its connection go.
TEST_F(HostileClients, SixtyFourPlayersAtOnceAreAllServed) {
    start();
    const int port = server->port();
    constexpr int kPlayers = 64;
    std::atomic<int> promptLogins{0}, pulls{0};
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.emplace_back([&] {
            Client c(port);
            c.http().set_keep_alive(true);
            const auto begin = Clock::now();
            if (c.login().status != 200 || secondsSince(begin) > 2) return;
            ++promptLogins;
            for (int round = 0; round < 4; ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                if (c.request("1002", "").code() == -1) ++pulls;
            }
        });
    }
    for (auto& t : players) t.join();
    EXPECT_EQ(promptLogins, kPlayers);
    EXPECT_EQ(pulls, kPlayers * 4);
}

// HTTP/1.1 as a client may write it: a POST without Content-Length has no
// body, and requests written together are answered in order.
TEST_F(HostileClients, NoContentLengthIsAnEmptyBodyAndPipelinedRequestsAreAnsweredInOrder) {
    start();
    RawConnection c(server->port());
    const auto begin = Clock::now();
    ASSERT_TRUE(c.send("POST /login HTTP/1.1\r\nHost: x\r\ngameid: 1264\r\n\r\n"));
    std::string login = c.receive(1, 5000);
    EXPECT_LT(secondsSince(begin), 1.0);
    EXPECT_EQ(login.rfind("HTTP/1.1 200", 0), 0u) << login;
    EXPECT_NE(login.find("\"token\""), std::string::npos) << login;

    ASSERT_TRUE(
        c.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"
               "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"
               "GET /daily/leaderboard?date=2026-01-01 HTTP/1.1\r\nHost: x\r\n\r\n"
               "POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"));
    const std::string answers = c.receive(4, 5000);
    ASSERT_EQ(RawConnection::countAnswers(answers), 4) << answers;
    const std::size_t health = answers.find("{\"status\":\"ok\"}"), token = answers.find("\"token\""),
                      top = answers.find("\"date\":\"2026-01-01\""), missing = answers.find("HTTP/1.1 404");
    ASSERT_NE(health, std::string::npos);
    ASSERT_NE(token, std::string::npos);
    ASSERT_NE(top, std::string::npos);
    ASSERT_NE(missing, std::string::npos);
    EXPECT_LT(health, token);
    EXPECT_LT(token, top);
    EXPECT_LT(top, missing);

    // The answer to HEAD names its length and carries no body, so that the
    // next answer is read from where it starts.
    ASSERT_TRUE(c.send("HEAD /health HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string both = c.receive(2, 1000);
    const std::size_t headEnd = both.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos) << both;
    EXPECT_NE(both.find("Content-Length: 15\r\n"), std::string::npos) << both;
    EXPECT_EQ(both.find("HTTP/1.1 200", headEnd), headEnd + 4) << both;
    EXPECT_EQ(both.substr(both.size() - 15), "{\"status\":\"ok\"}") << both;
}

// One address may hold only so many connections; behind the trusted proxy
// the client is the one it names, and nobody else may name one.
TEST_F(HostileClients, OneAddressIsCappedAndOnlyTheTrustedProxyNamesTheClient) {
    start({"--max-per-address", "4"});
    std::vector<RawConnection> held;
    for (int i = 0; i < 4; ++i) {
        held.emplace_back(server->port());
        ASSERT_TRUE(held.back().send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(RawConnection::countAnswers(held.back().receive(1, 2000)), 1);
    }
    RawConnection over(server->port());
    const std::string refusal = over.receive(1, 2000);
    EXPECT_EQ(refusal.rfind("HTTP/1.1 503", 0), 0u) << refusal;
    EXPECT_TRUE(over.closedByServer(2000));
    held.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawConnection again(server->port());
    ASSERT_TRUE(again.send("GET /health HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.9\r\n\r\n"));
    EXPECT_EQ(again.receive(1, 2000).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(server->log().find("198.51.100.9"), std::string::npos) << "a client named its own address";
    held.clear();
    EXPECT_EQ(server->stop(), 0);

    start({"--max-per-address", "2", "--trusted-proxy", "127.0.0.1"});
    // The proxy itself holds as many connections as it needs.
    std::vector<RawConnection> proxy;
    for (int i = 0; i < 4; ++i) {
        proxy.emplace_back(server->port());
        ASSERT_TRUE(
            proxy.back().send("GET /health HTTP/1.1\r\nHost: x\r\n"
                              "X-Forwarded-For: 10.9.9.9, 203.0.113.7\r\n\r\n"));
        ASSERT_EQ(proxy.back().receive(1, 2000).rfind("HTTP/1.1 200", 0), 0u);
    }
    server->stop();
    const std::string log = server->log();
    EXPECT_NE(log.find("\"ip\":\"203.0.113.7\""), std::string::npos) << log;
    EXPECT_EQ(log.find("10.9.9.9"), std::string::npos) << "the client's own claim reached the log";
}

// SIGTERM: /health says draining while what arrives is still answered, then
// the server stops by itself.
TEST_F(HostileClients, ADrainingServerSaysSoAndStillAnswers) {
    start({"--drain-grace", "2"});
    Client c(server->port());
    ASSERT_EQ(c.login().status, 200);
    server->signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Client late(server->port());
    auto health = late.http().Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body, "{\"status\":\"draining\"}");
    EXPECT_EQ(late.login().status, 200);
    const auto begin = Clock::now();
    EXPECT_EQ(server->stop(), 0);
    EXPECT_LT(secondsSince(begin), 4.0);
    EXPECT_NE(server->log().find("draining"), std::string::npos);
}

// A worker keeps a connection a moment after its answer, waiting for the
// next request; a stop in that moment must not wait out the drain limit.
TEST_F(HostileClients, AStopJustAfterAnAnswerOnAKeptAliveConnectionIsQuick) {
    for (int round = 0; round < 3; ++round) {
        start();
        RawConnection c(server->port());
        ASSERT_TRUE(c.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(RawConnection::countAnswers(c.receive(1, 5000)), 1);
        const auto begin = Clock::now();
        EXPECT_EQ(server->stop(), 0);
        EXPECT_LT(secondsSince(begin), 2.0) << "round " << round;
    }
}

}  // namespace
