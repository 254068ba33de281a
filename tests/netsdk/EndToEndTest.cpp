// The kit against the real game server process: operations posted while the
// server is down wait on disk, survive restarts of the kit and a kill at any
// moment, and reach the server exactly once and in order when it comes up.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>

#include "netsdk/tavi.h"
#include "tests/engine/TempDir.h"
#include "tests/netsdk/StubServer.h"

#ifdef VORTALIN_SERVER_BIN
#include "tests/server/ServerProcess.h"

namespace {

using netsdktest::HeldPort;
using netsdktest::waitFor;

// The rubies of the account's first record, which the operations spend.
constexpr long long kStartRubies = 100000;

class EndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        serverDir_ = servertest::makeTempDir();
        db_ = "sqlite:" + serverDir_ + "/server.db";
        port_ = held_.port();
        ASSERT_GT(port_, 0);
        // A guest account with a record on the server, then the server goes.
        servertest::ServerProcess server = startServer();
        ASSERT_GT(server.port(), 0);
        servertest::Client client(server.port());
        ASSERT_EQ(client.login().status, 200);
        ASSERT_EQ(client.request("1001", servertest::recordWithRubies(kStartRubies)).code(), 0);
        user_ = client.user;
        token_ = client.token;
    }
    void TearDown() override {
        tavi_destroy();
        std::error_code ec;
        std::filesystem::remove_all(serverDir_, ec);
    }

    servertest::ServerProcess startServer() {
        return servertest::ServerProcess(db_, {"--listen", "127.0.0.1:" + std::to_string(port_), "--quiet"});
    }

    void startKit() {
        ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
        tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
        tavi_createTaskLoop("OT_CacheTaskLoop", "Cache");
        tavi_setCacheRetry(20, 200);
        tavi_setSyncUrl(("http://127.0.0.1:" + std::to_string(port_) + "/kyx/operation").c_str());
        tavi_addCacheHeader("requestKey", "1003");
        tavi_addCacheHeader("gameid", "1264");
        tavi_addCacheHeader("userId", user_.c_str());
        tavi_addCacheHeader("token", token_.c_str());
        tavi_switchAccount(user_.c_str());
        tavi_setHttpCacheSendable(true);
        tavi_runTaskLoop("Cache");
    }

    // Operation number `seq` spends one ruby, from kStartRubies - seq + 1 to
    // kStartRubies - seq, so the server's check of "Result" fails for any
    // operation lost, repeated or out of order. Answers the sequence number
    // the kit gave it.
    static long long postRuby(long long seq) {
        const std::string body =
            R"({"deltaRuby":-1,"Result":{"Ruby":)" + std::to_string(kStartRubies - seq) + "}}";
        char id[256];
        if (tavi_postImmediateHttpTask_Array("Http", 1, "/ruby", body.data(), static_cast<int>(body.size()),
                                             true, id, 256) != TAVI_OK)
            return -1;
        const std::string text = id;
        return std::stoll(text.substr(text.rfind(':') + 1));
    }
    static int pending() {
        int size = -1;
        tavi_getTaskLoopQueueSize("Cache", &size);
        return size;
    }
    // The last sequence number the kit's cache gave this account.
    long long lastSeqOnDisk() const {
        sqlite3* db = nullptr;
        long long seq = 0;
        if (sqlite3_open_v2(dir_.file("tavi_cache.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT last_seq FROM accounts WHERE account = ?1", -1, &stmt,
                                   nullptr) == SQLITE_OK) {
                sqlite3_bind_text(stmt, 1, user_.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(stmt) == SQLITE_ROW) seq = sqlite3_column_int64(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return seq;
    }
    // The server's stored rubies and its count of applied operations.
    void expectServerHas(long long ruby, long long applied) {
        servertest::ServerProcess server = startServer();
        servertest::Client client(server.port());
        client.user = user_;
        client.token = token_;
        const servertest::Reply pull = client.request("1002", "");
        ASSERT_EQ(pull.code(), 0) << pull.body;
        rapidjson::Document record;
        record.Parse(pull.json["data"].GetString());
        EXPECT_EQ(record["Ruby"].GetInt64(), ruby);
        server.stop();
        const std::string stats =
            servertest::shell(std::string(VORTALIN_SERVER_BIN) + " admin --db " + db_ + " stats");
        EXPECT_NE(stats.find("\"applied\":" + std::to_string(applied) + ","), std::string::npos) << stats;
        EXPECT_NE(stats.find("\"refused\":0"), std::string::npos) << stats;
    }

    engine::testing::TempDir dir_;
    HeldPort held_;
    std::string serverDir_, db_, user_, token_;
    int port_ = 0;
};

TEST_F(EndToEndTest, OperationsPostedWhileTheServerIsDownArriveOnceInOrderAcrossARestart) {
    startKit();
    for (long long seq = 1; seq <= 20; ++seq) ASSERT_EQ(postRuby(seq), seq);
    // A few refused connections and retries go by.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tavi_destroy();
    startKit();
    for (long long seq = 21; seq <= 40; ++seq) ASSERT_EQ(postRuby(seq), seq);
    EXPECT_EQ(pending(), 40);
    {
        servertest::ServerProcess server = startServer();
        ASSERT_GT(server.port(), 0);
        ASSERT_TRUE(waitFor([] { return pending() == 0; }, 20));
        EXPECT_FALSE(tavi_isHttpCacheOutSync()) << tavi_getOutSyncCode();
        // Gone before the server stops, which would otherwise wait out the
        // kit's kept-alive connection.
        tavi_destroy();
    }
    expectServerHas(kStartRubies - 40, 40);
}

TEST_F(EndToEndTest, KilledAtRandomMomentsWhileOfflineNothingAcknowledgedIsLostOrRepeated) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::set<long long> acknowledged;
    for (int round = 0; round < 5; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const unsigned pause = std::uniform_int_distribution<unsigned>(0, 3000)(random);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            startKit();
            std::mt19937 jitter(seed + round);
            // Numbers given out before this run, acknowledged or not.
            long long seq = lastSeqOnDisk();
            for (int i = 0; i < 400; ++i) {
                const long long got = postRuby(++seq);
                if (got != seq) ::_exit(3);
                if (::write(pipeFds[1], &got, sizeof got) != sizeof got) ::_exit(4);
                std::this_thread::sleep_for(std::chrono::microseconds(jitter() % pause + 1));
            }
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        long long seq;
        while (::read(pipeFds[0], &seq, sizeof seq) == sizeof seq) acknowledged.insert(seq);
        ::close(pipeFds[0]);
    }
    ASSERT_FALSE(acknowledged.empty());
    const long long last = lastSeqOnDisk();
    EXPECT_GE(last, *acknowledged.rbegin());
    {
        servertest::ServerProcess server = startServer();
        startKit();
        EXPECT_EQ(pending(), last);
        ASSERT_TRUE(waitFor([] { return pending() == 0; }, 30));
        EXPECT_FALSE(tavi_isHttpCacheOutSync()) << tavi_getOutSyncCode();
        // Gone before the server stops, which would otherwise wait out the
        // kit's kept-alive connection.
        tavi_destroy();
    }
    // Every number up to the last was stored and applied once, in order:
    // the acknowledged ones and any that the kill caught after its commit.
    expectServerHas(kStartRubies - last, last);
}

}  // namespace

#endif
