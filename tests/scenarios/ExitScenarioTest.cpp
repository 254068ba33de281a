// The program ends cleanly while the network kit still has requests in
// flight: its threads are stopped before the process's exit-time clean-up
// would pull the TLS library out from under them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scenarios/RunVortalin.h"

#ifndef VORTALIN_SERVER_BIN
#define VORTALIN_SERVER_BIN (std::filesystem::path(VORTALIN_BIN).parent_path() / "vortalin-server").c_str()
#endif
#include "tests/server/ServerProcess.h"

namespace {

// A loopback port that takes connections (the kernel's backlog) and never
// says a word.
class SilentPort {
  public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(ExitScenario, EndsCleanlyWithHttpsRequestsInFlight) {
    const std::string dir = servertest::makeTempDir();
    int status = 0;
    servertest::shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir +
                          "/key.pem -out " + dir + "/cert.pem 2>/dev/null",
                      &status);
    ASSERT_EQ(status, 0);
    servertest::ServerProcess server(
        "sqlite:" + dir + "/server.db",
        {"--quiet", "--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"});
    ASSERT_GT(server.port(), 0);
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    const std::string tls = "https://127.0.0.1:" + std::to_string(server.port());
    const std::string mute = "https://127.0.0.1:" + std::to_string(silent.port());
    const std::string trusted = "TAVI_CA_FILE=" + dir + "/cert.pem";
    // A long list of trusted certificates keeps the request's thread loading
    // them for a good part of a second: the program surely ends meanwhile.
    {
        std::ifstream in(dir + "/cert.pem");
        const std::string pem(std::istreambuf_iterator<char>(in), {});
        std::ofstream out(dir + "/many.pem");
        for (int i = 0; i < 5000; ++i) out << pem;
    }
    const std::string loading = "TAVI_CA_FILE=" + dir + "/many.pem";

    struct Case {
        const char* what;
        std::string server, env, script;
    };
    // The first frame: the guest login has just gone out. The quit dialog's
    // Yes and a closed window end through the same teardown as a script's end.
    const std::vector<Case> cases = {
        {"an untrusted certificate", tls, "", "frames 1\n"},
        {"a trusted certificate", tls, trusted, "frames 1\n"},
        {"trusted certificates still being loaded", tls, loading, "frames 1\n"},
        {"a port that never answers", mute, "", "frames 1\n"},
        {"a port that never answers, a few frames on", mute, "", "frames 20\n"},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < 4; ++run) {
            const std::filesystem::path work = std::filesystem::path(dir) / ("run" + std::to_string(run));
            std::filesystem::remove_all(work);
            std::filesystem::create_directories(work);
            std::ofstream(work / "s.txt") << c.script;
            const auto started = std::chrono::steady_clock::now();
            scenarios::Result r =
                scenarios::runProgram("--headless --data data --script s.txt --server " + c.server, work,
                                      "timeout 30 env " + c.env);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            EXPECT_EQ(r.status, 0) << c.what << ", run " << run << ": " << r.out;
            // The settling of the reports waits up to 3 s for answers; the
            // kit's own end must add no wait of a request's time-out.
            EXPECT_LT(seconds, 8.0) << c.what << ", run " << run;
            std::error_code ec;
            EXPECT_TRUE(std::filesystem::is_empty(work / "data" / "crashes", ec) || ec)
                << c.what << ", run " << run << ": a crash report was written";
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
