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
#include <cstring>
#include <chrono>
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
    // Whether the server has closed its side (within `ms`).
    bool closedByServer(int ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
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
    EXPECT_EQ(c.http().Get("/health")->status, 200);
    Reply pull = c.request("1002", "");
    EXPECT_EQ(pull.code(), 0) << pull.body;
}

}  // namespace
