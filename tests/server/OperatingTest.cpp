// What an operator relies on: options from a configuration file, the help
// that lists them, and the figures of GET /metrics.
#include <fstream>

#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;

// Gives a test a new temporary folder for its databases and configuration file. Tests keep their
// ServerProcess objects as locals, so those are destroyed, and the servers stopped, before
// TearDown deletes the folder.
class Operating : public ::testing::Test {
  protected:
    void SetUp() override { dir = makeTempDir(); }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload reports a failed removal instead of throwing, so cleanup cannot
        // turn a passing test into a failing one.
        std::filesystem::remove_all(dir, ec);
    }
    std::string config(const std::string& text) {
        const std::string path = dir + "/server.conf";
        // The stream is a temporary, flushed and closed at the end of this statement, before a
        // server can open the path. Another call overwrites the same file.
        std::ofstream(path) << text;
        return path;
    }
    std::string dir;
};

// The file sets options as the flags would, the command line wins over it,
// and a line the table does not know stops the start with its place.
TEST_F(Operating, AConfigurationFileSetsOptionsAndTheCommandLineWins) {
    // Covers three spellings of a line: name = value, name and value parted by a space, and a bare
    // switch.
    const std::string path = config("# the crowd's limits\nmax-per-address = 1\nidle-seconds 60\nquiet\n");
    {
        ServerProcess server("sqlite:" + dir + "/a.db", {"--config", path});
        ASSERT_GT(server.port(), 0);
        Client first(server.port()), second(server.port());
        // Keep-alive holds the first connection open after its answer, so it still fills the limit
        // of 1 when the second client asks and gets 503.
        first.http().set_keep_alive(true);
        ASSERT_EQ(first.http().Get("/health")->status, 200);
        auto refused = second.http().Get("/health");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        // Stopping waits for the process to exit, so the log read next is complete.
        EXPECT_EQ(server.stop(), 0);
        EXPECT_EQ(server.log().find("\"path\""), std::string::npos) << "quiet from the file";
    }
    {
        ServerProcess server("sqlite:" + dir + "/b.db", {"--config", path, "--max-per-address", "2"});
        ASSERT_GT(server.port(), 0);
        Client first(server.port()), second(server.port());
        first.http().set_keep_alive(true);
        ASSERT_EQ(first.http().Get("/health")->status, 200);
        auto served = second.http().Get("/health");
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
    }
    struct Row {
        const char* file;
        const char* says;
    } rows[] = {
        {"listen 127.0.0.1:0\nthreds 4\n", "server.conf:2: unknown option threds"},
        {"threads lots\n", "server.conf:1: threads takes a whole number from 1 to 1024"},
        {"quiet yes\n", "server.conf:1: quiet is a switch"},
        {"db\n", "server.conf:1: db takes URL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bad = config(row.file);
        int status = 0;
        // shell returns once the process has ended, so a start that accepted the bad file would
        // block here. The redirection is needed because popen captures standard output alone.
        const std::string out =
            shell(std::string(VORTALIN_SERVER_BIN) + " --config " + bad + " 2>&1", &status);
        EXPECT_EQ(status, 2);
        EXPECT_NE(out.find(row.says), std::string::npos) << out;
    }
    int status = 0;
    const std::string missing =
        shell(std::string(VORTALIN_SERVER_BIN) + " --config " + dir + "/none 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(missing.find("cannot read the configuration file"), std::string::npos) << missing;
}

TEST_F(Operating, TheHelpListsEveryOptionOfTheTable) {
    int status = 0;
    const std::string help = shell(std::string(VORTALIN_SERVER_BIN) + " --help", &status);
    EXPECT_EQ(status, 0);
    for (const char* option : {"--listen HOST:PORT", "--db URL", "--config FILE", "--max-per-address N",
                               "--trusted-proxy ADDR", "--drain-seconds S", "--quiet"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST_F(Operating, MetricsCountRequestsBatchesAndThePool) {
    ServerProcess server("sqlite:" + dir + "/m.db", {"--threads", "3", "--queue", "7"});
    ASSERT_GT(server.port(), 0);
    Client c(server.port());
    ASSERT_EQ(c.login().status, 200);
    // The pushed record holds 300 rubies, which makes the batch's results 300 - 30 = 270 and 270 -
    // 30 = 240.
    ASSERT_EQ(c.request("1001", kFreshRecord).code(), 0);
    ASSERT_EQ(
        c.request("1003", batch({{1, "/ruby", rubyOp(-30, 270)}, {2, "/ruby", rubyOp(-30, 240)}})).code(), 0);
    c.http().Get("/no-such-page");
    auto metrics = c.http().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
    // The closing newline pins the whole value: without it "vortalin_workers 3" would also match
    // 30. The push and the batch share one path, hence 2 requests, while one batch of two
    // operations gives a bucket count of 1 and a sum of 2.
    for (const char* line : {
             "vortalin_http_requests_total{path=\"/login\",status=\"200\"} 1\n",
             "vortalin_http_requests_total{path=\"/kyx/operation\",status=\"200\"} 2\n",
             "vortalin_http_requests_total{path=\"other\",status=\"404\"} 1\n",
             "vortalin_http_request_seconds_count{path=\"/login\"} 1\n",
             "vortalin_batch_operations_bucket{le=\"2\"} 1\n",
             "vortalin_batch_operations_sum 2\n",
             "vortalin_workers 3\n",
             "vortalin_worker_queue_limit 7\n",
             "vortalin_draining 0\n",
             "# TYPE vortalin_http_request_seconds histogram\n",
         })
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    EXPECT_EQ(metrics->body.find("no-such-page"), std::string::npos) << "a client's path became a label";
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
