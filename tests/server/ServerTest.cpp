/*
 * Runs the real server process and talks to it as a game device would, then checks both its
 * replies and what it stored. The fixture starts one server per test on the chosen backend. A test
 * logs in, pushes a record with request 1001, changes it with operation batches under 1003 and
 * reads it back with 1002 or through the admin command line, which opens the same database. A push
 * has to come before the batches, since operations need a record to apply to. Kill, concurrency,
 * two-process and TLS tests at the end reuse these steps.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;

// One server per test on the backend of the parameter.
class ServerTest : public ::testing::TestWithParam<Backend> {
  protected:
    // A fatal assertion here skips the test body, but GoogleTest still calls TearDown, so TearDown
    // has to cope with a server that was never created.
    void SetUp() override {
        if (GetParam() == Backend::Sqlite) dir_ = makeTempDir();
        db = testDatabase(GetParam(), dir_, cluster_);
        ASSERT_FALSE(db.empty()) << "no PostgreSQL cluster";
        server = std::make_unique<ServerProcess>(db);
        ASSERT_GT(server->port(), 0);
    }
    void TearDown() override {
        if (server) {
            // EXPECT rather than ASSERT, so that a bad exit status is reported and the cleanup
            // below still runs.
            EXPECT_EQ(server->stop(), 0) << "the server did not stop cleanly on SIGTERM";
        }
        // The server goes before the cluster and the directory, because its database lives in one
        // of them.
        server.reset();
        cluster_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // A logged-in player whose record is on the server: a new player's, with
    // that many rubies to spend.
    Client player(int ruby = 300) {
        // The checks are EXPECT because an ASSERT returns without a value and so does not compile
        // in a function that returns a Client.
        Client c(server->port());
        EXPECT_EQ(c.login().status, 200);
        EXPECT_EQ(c.request("1001", recordWithRubies(ruby)).code(), 0);
        return c;
    }

    // Standard error is merged into the returned text, so tests can match error messages too. The
    // database is quoted but args is not: the shell splits it into words, and "set 7 Ruby 1000"
    // arrives as four arguments.
    std::string admin(const std::string& args, int* status = nullptr) {
        return shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' " + args + " 2>&1", status);
    }

    std::string db;
    std::unique_ptr<ServerProcess> server;

  private:
    std::unique_ptr<PgCluster> cluster_;
    // SetUp makes a directory for Sqlite only, hence the check for an empty name before TearDown
    // deletes it.
    std::string dir_;
};

TEST_P(ServerTest, GuestLoginPushAndPullKeepTheRecordWithoutItsToken) {
    Client c(server->port());
    Reply login = c.login();
    ASSERT_EQ(login.status, 200) << login.body;
    EXPECT_STREQ(login.json["status"].GetString(), "ok");
    EXPECT_EQ(c.token.size(), 32u);
    // A login creates the account but no record, and a pull then answers -1 until the first push.
    EXPECT_EQ(c.request("1002", "").code(), -1);

    ASSERT_EQ(c.request("1001", kFreshRecord).code(), 0);
    Reply pull = c.request("1002", "", {{"Accept-Encoding", "gzip"}});
    ASSERT_EQ(pull.code(), 0) << pull.body;
    EXPECT_EQ(pull.contentEncoding, "gzip");
    // The record travels as a string holding JSON text inside the JSON reply. That is why the
    // members below are searched for in text, and why it can be compared byte for byte with the
    // admin output, which only adds a newline.
    std::string stored = pull.json["data"].GetString();
    EXPECT_EQ(stored.find("Token"), std::string::npos);
    EXPECT_NE(stored.find("\"Ruby\":300"), std::string::npos);
    EXPECT_EQ(admin("record " + c.user), stored + "\n");

    // A second guest is another account.
    Client other(server->port());
    ASSERT_EQ(other.login().status, 200);
    EXPECT_NE(other.user, c.user);
    EXPECT_EQ(other.request("1002", "").code(), -1);

    // The token is never logged, nor stored in the clear.
    server->stop();
    // The log is read after the stop, so it also covers what the server wrote while shutting down.
    // TearDown will call stop again and still expects 0.
    EXPECT_EQ(server->log().find(c.token), std::string::npos);
    if (GetParam() == Backend::Sqlite) {
        std::string files;
        // SQLite may keep recent pages in the write-ahead log beside the main file, so both are
        // searched. If the -wal file is gone after the stop, the stream fails to open and adds
        // nothing.
        for (const char* suffix : {"", "-wal"}) {
            // substr(7) drops the "sqlite:" prefix, seven characters, and leaves the file's path.
            std::ifstream in(db.substr(7) + suffix, std::ios::binary);
            files += std::string(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_EQ(files.find(c.token), std::string::npos);
    }
}

// Compresses in a single deflate call, which works only because the output buffer is sized for the
// worst case beforehand.
std::string gzip(const std::string& text) {
    z_stream z{};
    // Window bits of 31 are 15 for the largest window plus 16, which asks zlib for a gzip header
    // and trailer instead of its own format.
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // compressBound allows for the smaller zlib wrapper; the extra 64 bytes leave room for the
    // gzip one.
    std::string out(compressBound(text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST_P(ServerTest, BadInputIsRefusedAndLogged) {
    Client c = player();
    // 19,999 characters, with a 1 at each even index and a comma at each odd one: exactly 10,000
    // entries and no trailing comma, so the list is well formed and only its length is at fault.
    std::string stages(10000 * 2 - 1, ',');
    for (std::size_t i = 0; i < stages.size(); i += 2) stages[i] = '1';
    std::string manyOps;
    {
        std::vector<Op> ops;
        // Each operation changes nothing and expects 300, which matches the record. The count of
        // 51 is thus the only reason to refuse the batch.
        for (int i = 1; i <= 51; ++i) ops.push_back({i, "/ruby", rubyOp(0, 300)});
        manyOps = batch(ops);
    }
    // One bad request per row, with the HTTP status and the code in the reply's body that it must
    // get. The row for a seq of the wrong type swaps character 15 of the batch text for a quoted
    // 1, so it depends on the exact text batch() writes. The inflating row sends 8 MiB of spaces,
    // tiny once compressed, so that only the inflated size can break the limit.
    struct Row {
        const char* what;
        std::string key, body;
        httplib::Headers headers;
        int status, code;
    } rows[] = {
        {"wrong token", "1002", "", {{"token", "0123456789abcdef0123456789abcdef"}}, 401, -999},
        {"malformed token", "1002", "", {{"token", "x'; DROP TABLE accounts; --"}}, 401, -999},
        {"unknown user", "1002", "", {{"userId", "987654321"}}, 401, -999},
        {"user id not a number", "1002", "", {{"userId", "1 OR 1=1"}}, 401, -999},
        {"unknown request key", "1009", "", {}, 400, -2},
        {"wrong game id", "1002", "", {{"gameid", "9999"}}, 400, -2},
        {"record not JSON", "1001", "{\"Ruby\":", {}, 400, -2},
        {"record not an object", "1001", "[1,2]", {}, 400, -2},
        {"record member of the wrong type", "1001", "{\"Ruby\":\"300\"}", {}, 400, -2},
        {"record member out of range", "1001", "{\"UsingBall\":36}", {}, 400, -2},
        {"record with an unknown member", "1001", "{\"Gold\":1}", {}, 400, -2},
        {"record with 10,000 stage results", "1001", "{\"StageInfos\":\"" + stages + "\"}", {}, 400, -2},
        {"deeply nested JSON", "1001", std::string(100000, '['), {}, 400, -2},
        {"batch not JSON", "1003", "ops", {}, 400, -2},
        {"batch without ops", "1003", "{\"op\":[]}", {}, 400, -2},
        {"empty batch", "1003", "{\"ops\":[]}", {}, 400, -2},
        {"seq of the wrong type",
         "1003",
         batch({{1, "/ruby", rubyOp(0, 300)}}).replace(15, 1, "\"1\""),
         {},
         400,
         -2},
        {"seqs out of order",
         "1003",
         batch({{5, "/ruby", rubyOp(0, 300)}, {4, "/ruby", rubyOp(0, 300)}}),
         {},
         400,
         -2},
        {"more than 50 operations", "1003", manyOps, {}, 400, -2},
        {"video commands not an array", "1008", "{}", {}, 400, -2},
        {"unknown video kind", "1008", "[{\"key\":\"adVideo\",\"commond\":\"status\"}]", {}, 400, -2},
        {"oversized body", "1001", std::string((1 << 20) + 1, ' '), {}, 413, -2},
        {"body inflating past the cap",
         "1001",
         gzip(std::string(8 << 20, ' ')),
         {{"Content-Encoding", "gzip"}},
         413,
         -2},
        {"corrupt gzip body", "1001", "not gzip at all", {{"Content-Encoding", "gzip"}}, 400, -2},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        httplib::Headers headers;
        // A new client for each row, so that neither altered credentials nor a connection closed
        // after a refusal carries over to the next one.
        Client probe(server->port());
        probe.user = c.user;
        probe.token = c.token;
        // Headers named userId and token replace the probe's own credentials; others are sent as
        // additional headers.
        for (auto& [name, value] : row.headers) {
            if (name == "userId")
                probe.user = value;
            else if (name == "token")
                probe.token = value;
            else
                headers.emplace(name, value);
        }
        Reply reply = probe.request(row.key, row.body, headers);
        EXPECT_EQ(reply.status, row.status) << reply.body;
        EXPECT_EQ(reply.code(), row.code) << reply.body;
    }
    // Nothing of it reached the record, and the server still serves.
    Reply pull = c.request("1002", "");
    ASSERT_EQ(pull.code(), 0);
    // The comma after the number matters: without it 3000 would match as well.
    EXPECT_NE(std::string(pull.json["data"].GetString()).find("\"Ruby\":300,"), std::string::npos);
    EXPECT_NE(server->log().find("\"error\":\"seqs out of order\""), std::string::npos);
}

TEST_P(ServerTest, CachedOperationsApplyOnceInOrderUntilOutOfSync) {
    Client c(server->port());
    ASSERT_EQ(c.login().status, 200);
    // Before the first push there is nothing to apply them to.
    Reply early = c.request("1003", batch({{1, "/ruby", rubyOp(-30, 270)}}));
    // Code 0 with an acknowledgement tells the device not to resend the operation, while needFix
    // reports that there was no record to apply it to.
    EXPECT_EQ(early.code(), 0);
    EXPECT_EQ(early.acked(), 1);
    EXPECT_TRUE(early.needFix());
    ASSERT_EQ(c.request("1001", kFreshRecord).code(), 0);

    // Each operation carries its change and the total it should lead to: 300 - 30 = 270, then 270
    // - 70 = 200.
    std::string first = batch({{2, "/ruby", rubyOp(-30, 270)}, {3, "/ruby", rubyOp(-70, 200)}});
    Reply applied = c.request("1003", first);
    EXPECT_EQ(applied.code(), 0);
    EXPECT_EQ(applied.acked(), 3);
    EXPECT_FALSE(applied.needFix());
    // The same batch again (its answer was lost), then one that overlaps it.
    EXPECT_EQ(c.request("1003", first).code(), 0);
    Reply overlap =
        c.request("1003", batch({{3, "/ruby", rubyOp(-70, 200)}, {4, "/ruby", rubyOp(-50, 150)}}));
    // Seq 3 is skipped as already handled and only seq 4 applies, 200 - 50 = 150. Applying seq 3
    // again would give 130 where its Result says 200, and the code would not be 0.
    EXPECT_EQ(overlap.code(), 0);
    EXPECT_EQ(overlap.acked(), 4);
    // An old batch again: acknowledged up to the last handled seq, not applied.
    Reply old = c.request("1003", first);
    EXPECT_EQ(old.code(), 0);
    EXPECT_EQ(old.acked(), 4);
    EXPECT_NE(admin("record " + c.user).find("\"Ruby\":150,"), std::string::npos);

    // A Result that disagrees: that operation and the later ones are refused.
    Reply mismatch = c.request("1003", batch({{5, "/ruby", rubyOp(-10, 140)},
                                              {6, "/ruby", rubyOp(-10, 999)},
                                              {7, "/ruby", rubyOp(-10, 989)}}));
    // Seq 5 applies, 150 - 10 = 140. Seq 6 would give 130, not 999, so it is refused, and seq 7
    // with it although it agrees with seq 6's own Result.
    EXPECT_EQ(mismatch.code(), 1);
    // Refused operations are acknowledged too, as they have been handled and resending them would
    // change nothing.
    EXPECT_EQ(mismatch.acked(), 7);
    // While out of sync nothing is applied, even a consistent operation.
    EXPECT_EQ(c.request("1003", batch({{8, "/ruby", rubyOp(-10, 130)}})).code(), 1);
    EXPECT_NE(admin("record " + c.user).find("\"Ruby\":140,"), std::string::npos);

    // A pull clears the mark; the device now holds the server's copy.
    Reply pull = c.request("1002", "");
    ASSERT_EQ(pull.code(), 0);
    Reply after = c.request("1003", batch({{9, "/ruby", rubyOp(-40, 100)}}));
    EXPECT_EQ(after.code(), 0);
    EXPECT_NE(admin("record " + c.user).find("\"Ruby\":100,"), std::string::npos);
    // Applied are seqs 2, 3, 4, 5 and 9, refused are 6, 7 and 8, and noted is seq 1, which came
    // before the first push. Resent operations are not counted again.
    EXPECT_NE(admin("stats").find("\"applied\":5,\"refused\":3,\"noted\":1"), std::string::npos)
        << admin("stats");

    // A gzip-compressed batch, as the SDK sends it.
    c.http().set_compress(true);
    Reply compressed = c.request("1003", batch({{10, "/sound", "{\"Result\":{\"Sound\":false}}"}}));
    EXPECT_EQ(compressed.code(), 0) << compressed.body;
}

TEST_P(ServerTest, CheckInStateAndDailyVideoCounts) {
    Client c = player();
    Reply open = c.request("1007", "");
    ASSERT_EQ(open.code(), 0);
    std::int64_t now = open.json["data"]["nowTime"].GetInt64();
    // nowTime is in milliseconds, so the tolerance of 60000 is one minute.
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)) * 1000, 60000);

    // Claiming today's check-in on the device records today's date.
    std::string claim =
        "{\"CheckedTs\":" + std::to_string(now) +
        ",\"TodayBonusId\":1,\"Result\":{\"Ruby\":300,\"Props\":\"2,3,2,2,2,2\",\"TodayBonusId\":2}}";
    // The claim uses the server's own nowTime, so the date it records does not depend on the
    // test's clock.
    ASSERT_EQ(c.request("1003", batch({{1, "/todayBonus", claim}})).code(), 0);
    Reply taken = c.request("1007", "");
    EXPECT_EQ(taken.code(), 1);
    EXPECT_TRUE(taken.json["data"].HasMember("nowTime"));

    // Sends video commands and folds the answer into "sign/play", such as "1/5". The answer covers
    // both kinds even when the command names one, which is how consuming a play video can yield
    // "1/4".
    auto counts = [&](const std::string& commands) {
        Reply r = c.request("1008", commands);
        EXPECT_EQ(r.code(), 0) << r.body;
        std::string sign, play;
        for (const auto& item : r.json["data"].GetArray()) {
            std::string key = item["key"].GetString();
            (key == "signVideo" ? sign : play) = item["value"].GetString();
        }
        return sign + "/" + play;
    };
    const std::string status =
        R"([{"key":"signVideo","commond":"status"},{"key":"playVideo","commond":"status"}])";
    EXPECT_EQ(counts(status), "1/5");
    EXPECT_EQ(counts(R"([{"key":"playVideo","commond":"consume"}])"), "1/4");
    EXPECT_EQ(counts(R"([{"key":"signVideo","commond":"consume"}])"), "0/4");
    // Consuming at zero is no error: the code stays 0 and the count does not go below zero.
    EXPECT_EQ(counts(R"([{"key":"signVideo","commond":"consume"}])"), "0/4");
    EXPECT_EQ(counts(status), "0/4");
}

TEST_P(ServerTest, OperatorCommandsShowChangeAndRevoke) {
    Client c = player();
    int status = 0;
    EXPECT_NE(admin("record " + c.user, &status).find("\"UsingBall\":8"), std::string::npos);
    EXPECT_EQ(status, 0);
    admin("record 999999", &status);
    EXPECT_EQ(status, 1);

    // A changed member makes the device's next operation disagree.
    admin("set " + c.user + " Ruby 1000", &status);
    EXPECT_EQ(status, 0);
    // In turn: not a number, a negative count, an unknown member, and a list with an empty entry.
    for (const char* bad : {"Ruby many", "Ruby -5", "Gold 5", "StageInfos 1,,2"}) {
        admin("set " + c.user + " " + bad, &status);
        EXPECT_EQ(status, 1) << bad;
    }
    // The device still counts from 300 and expects 270, but the server now gets 1000 - 30 = 970,
    // so the operation is refused and the account marked out of sync.
    EXPECT_EQ(c.request("1003", batch({{1, "/ruby", rubyOp(-30, 270)}})).code(), 1);

    admin("revoke " + c.user, &status);
    EXPECT_EQ(status, 0);
    // This Result agrees with the server's record, and the answer is still 401: the token is
    // checked before the operations are looked at.
    Reply revoked = c.request("1003", batch({{2, "/ruby", rubyOp(-30, 970)}}));
    EXPECT_EQ(revoked.status, 401);
    EXPECT_EQ(revoked.code(), -999);
    EXPECT_EQ(c.request("1002", "").code(), -999);

    std::string stats = admin("stats", &status);
    EXPECT_EQ(status, 0);
    // Only seq 1 counts as refused. Seq 2 was turned away with its token and shows up in no total,
    // and the revoked account still counts as an account.
    EXPECT_NE(stats.find("\"accounts\":1,\"revoked\":1,\"outOfSync\":1,\"applied\":0,\"refused\":1"),
              std::string::npos)
        << stats;
}

// The server killed at a random moment of a stream of batches and started
// again on its database: the client resends the batch that got no answer, as
// the SDK does, and every operation is applied exactly once (a second
// application would disagree with the operation's Result).
TEST_P(ServerTest, KilledMidStreamTheServerLosesAndRepeatsNothing) {
    Client c = player(1000);
    // The sending loop reads the port from here and leaves the server pointer alone, because the
    // killer thread replaces that pointer while the loop runs.
    std::atomic<int> port{server->port()};
    std::atomic<bool> done{false};
    std::thread killer([&] {
        for (int round = 0; round < 3 && !done; ++round) {
            // Pauses of 20, 37 and 54 ms, so the kills fall at different points of the stream.
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + 17 * round));
            // The explicit kill is needed first: the assignment below starts the new process
            // before it destroys the old object, and two servers would otherwise share the
            // database for a moment.
            server->kill();
            server = std::make_unique<ServerProcess>(db);
            port = server->port();
        }
    });
    int ruby = 1000, retries = 0;
    std::int64_t seq = 0;
    for (int n = 0; n < 150; ++n) {
        std::vector<Op> ops;
        for (int i = 0; i < 4; ++i) ops.push_back({++seq, "/ruby", rubyOp(-1, --ruby)});
        // Built once per batch, outside the retry loop, so a resend carries the same seqs and the
        // server can recognise what it already applied.
        std::string body = batch(ops);
        for (;;) {
            // Made anew for each attempt, since a restarted server may listen on another port.
            Client sender(port);
            sender.user = c.user;
            sender.token = c.token;
            Reply reply = sender.request("1003", body);
            if (reply.status == 200) {
                ASSERT_EQ(reply.code(), 0) << reply.body;
                ASSERT_EQ(reply.acked(), seq);
                break;
            }
            // The limit is for the whole test, not for one batch; at 2 ms a pause it allows at
            // least about four seconds of waiting in all.
            ASSERT_LT(++retries, 2000) << "the server did not come back";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    done = true;
    killer.join();
    // The main thread may use the server pointer again only now that the killer has been joined.
    ASSERT_GT(server->port(), 0);
    EXPECT_NE(admin("record " + c.user).find("\"Ruby\":" + std::to_string(ruby) + ","), std::string::npos);
    // 150 batches of 4 make 600. A lost operation would lower the first number and a repeated one
    // would raise it or be refused.
    EXPECT_NE(admin("stats").find("\"applied\":600,\"refused\":0"), std::string::npos) << admin("stats");
}

// Many accounts at once, as the server's commits group them: every batch of
// every account is applied, none twice.
TEST_P(ServerTest, ConcurrentAccountsAreEachAppliedInFull) {
    constexpr int kClients = 8, kBatches = 15, kOps = 5;
    std::vector<std::thread> threads;
    // Each thread writes only the slot of its own index, and the slots are read after the joins,
    // so no lock is needed.
    std::vector<std::string> users(kClients), failures(kClients);
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            Client c = player();
            users[i] = c.user;
            int ruby = 300;
            std::int64_t seq = 0;
            for (int b = 0; b < kBatches; ++b) {
                std::vector<Op> ops;
                for (int k = 0; k < kOps; ++k) ops.push_back({++seq, "/ruby", rubyOp(-2, ruby -= 2)});
                Reply r = c.request("1003", batch(ops));
                // The failure is stored for the main thread to report, and the client stops,
                // because its later batches would build on a total the server does not have.
                if (r.code() != 0 || r.acked() != seq) {
                    failures[i] = r.body;
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(failures[i], "");
        // Each player makes 15 * 5 = 75 operations of 2 rubies, which leaves 300 - 150 = 150.
        EXPECT_NE(
            admin("record " + users[i]).find("\"Ruby\":" + std::to_string(300 - 2 * kBatches * kOps) + ","),
            std::string::npos);
    }
    EXPECT_NE(admin("stats").find("\"applied\":" + std::to_string(kClients * kBatches * kOps) + ","),
              std::string::npos)
        << admin("stats");
}

// Runs every TEST_P above once per backend, with backendName supplying the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, ServerTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// Two server processes on one database, one account's batches reaching them
// alternately, and now and then the same batch reaching both at once (a
// client that retried through the other one): each applied once, in order.
TEST(ServerPostgres, TwoProcessesApplyOneAccountsBatchesOnce) {
    // Declared before the two servers and therefore destroyed after them, so the database outlives
    // its users.
    PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty());
    ServerProcess a(cluster.url()), b(cluster.url());
    ASSERT_GT(a.port(), 0);
    ASSERT_GT(b.port(), 0);
    Client ca(a.port()), cb(b.port());
    ASSERT_EQ(ca.login().status, 200);
    // The second client takes over the login made through the first server, which works only if
    // the token is checked against the shared database and not one process's memory.
    cb.user = ca.user;
    cb.token = ca.token;
    ASSERT_EQ(cb.request("1001", kFreshRecord).code(), 0);

    int ruby = 300;
    std::int64_t seq = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Op> ops;
        for (int i = 0; i < 3; ++i) {
            ruby -= 1;
            ops.push_back({++seq, "/ruby", rubyOp(-1, ruby)});
        }
        std::string body = batch(ops);
        // Rounds 4, 9, 14 and so on up to 39 send the same batch through both servers at once.
        if (round % 5 == 4) {
            Reply ra, rb;
            std::thread ta([&] { ra = ca.request("1003", body); });
            std::thread tb([&] { rb = cb.request("1003", body); });
            ta.join();
            tb.join();
            ASSERT_EQ(ra.code(), 0) << ra.body;
            // Both answers must be 0: whichever server comes second finds the seqs handled and
            // acknowledges them without applying them.
            ASSERT_EQ(rb.code(), 0) << rb.body;
        } else {
            Client& c = round % 2 ? cb : ca;
            Reply r = c.request("1003", body);
            ASSERT_EQ(r.code(), 0) << r.body;
            ASSERT_EQ(r.acked(), seq);
        }
    }
    Reply pull = cb.request("1002", "");
    ASSERT_EQ(pull.code(), 0);
    // 40 rounds of 3 leave 300 - 120 = 180. The pull goes through one server but has to show the
    // batches that either of them applied.
    EXPECT_NE(std::string(pull.json["data"].GetString()).find("\"Ruby\":" + std::to_string(ruby) + ","),
              std::string::npos)
        << pull.json["data"].GetString();
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
}

// HTTPS with a certificate of the test's own.
TEST(ServerTls, ServesHttpsWithTheGivenCertificate) {
    std::string dir = makeTempDir();
    int status = 0;
    // The certificate is self-signed and its subject is the address the client connects to. With
    // -nodes the key has no passphrase, so the server can load it unattended.
    shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + dir +
              "/key.pem -out " + dir + "/cert.pem 2>/dev/null",
          &status);
    ASSERT_EQ(status, 0);
    ServerProcess server("sqlite:" + dir + "/server.db",
                         {"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"});
    ASSERT_GT(server.port(), 0);
    httplib::SSLClient client("127.0.0.1", server.port());
    // Being self-signed, the certificate is its own authority. With verification on, the request
    // succeeds only if the server presents this very certificate.
    client.set_ca_cert_path((dir + "/cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto health = client.Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    // Plain HTTP on the same port gets nowhere.
    httplib::Client plain("127.0.0.1", server.port());
    // Limits the wait to two seconds in case the server keeps the connection open without
    // answering.
    plain.set_read_timeout(2, 0);
    EXPECT_FALSE(plain.Get("/health"));
    EXPECT_EQ(server.stop(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
