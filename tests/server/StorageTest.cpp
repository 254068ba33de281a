// The server's storage as an operator meets it: a disk that fills up under
// load, database processes restarted under the server, several server
// processes started at once on one fresh database.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "server/Postgres.h"
#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;

// A small memory file system of the test's own, unmounted at the end.
class SmallDisk {
  public:
    explicit SmallDisk(const char* size) {
        dir_ = makeTempDir();
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool mounted() const { return mounted_; }
    const std::string& dir() const { return dir_; }

    // Writes a file until the disk has no room left.
    void fill(const std::string& name) {
        std::FILE* f = std::fopen((dir_ + "/" + name).c_str(), "ab");
        if (!f) return;
        static const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    void remove(const std::string& name) {
        std::error_code ec;
        std::filesystem::remove(dir_ + "/" + name, ec);
    }

  private:
    std::string dir_;
    bool mounted_ = false;
};

std::string bestScoreOp(std::int64_t score) {
    return "{\"Result\":{\"ClassicBestScore11\":" + std::to_string(score) + "}}";
}

std::int64_t storedBest(const std::string& record) {
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    if (!doc.IsObject() || !doc.HasMember("ClassicBestScore11")) return -1;
    return doc["ClassicBestScore11"].GetInt64();
}

std::string admin(const std::string& db, const std::string& args, int* status = nullptr) {
    return shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' " + args + " 2>&1", status);
}

// Clients push batches while the disk fills and empties under them; each
// remembers the highest score the server acknowledged. Whatever was
// acknowledged is there after a restart, the server answered 503 rather than
// acknowledging what it could not keep, and it kept serving reads while full.
TEST(StorageFullDisk, AnAcknowledgementOnSqliteSurvivesAFullDiskAndARestart) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    // Room for the write-ahead log's automatic checkpoint (4 MB) and a
    // little more, which the filler takes.
    SmallDisk disk("16m");
    ASSERT_TRUE(disk.mounted());
    const std::string db = "sqlite:" + disk.dir() + "/server.db";
    auto server = std::make_unique<ServerProcess>(db);
    ASSERT_GT(server->port(), 0);

    constexpr int kClients = 24, kBatches = 150;
    std::vector<Client> players;
    for (int i = 0; i < kClients; ++i) {
        Client c(server->port());
        ASSERT_EQ(c.login().status, 200);
        ASSERT_EQ(c.request("1001", kFreshRecord).code(), 0);
        players.push_back(std::move(c));
    }

    std::atomic<bool> done{false};
    std::atomic<int> refusedFull{0}, readsWhileFull{0};
    std::thread filler([&] {
        // The disk is all but full; what is left fills and empties again
        // and again, for a few seconds; then the clients finish with room.
        disk.fill("base");
        std::error_code ec;
        const std::string base = disk.dir() + "/base";
        std::filesystem::resize_file(base, std::filesystem::file_size(base, ec) - (512 << 10), ec);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!done && std::chrono::steady_clock::now() < end) {
            disk.fill("gap");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Client reader(server->port());
            reader.user = players[0].user;
            reader.token = players[0].token;
            if (reader.request("1002", "").code() == 0) ++readsWhileFull;
            disk.remove("gap");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        disk.remove("base");
    });
    std::vector<std::int64_t> acked(kClients, 0);
    std::vector<std::thread> threads;
    std::vector<std::string> failures(kClients);
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            Client c(server->port());
            c.user = players[static_cast<std::size_t>(i)].user;
            c.token = players[static_cast<std::size_t>(i)].token;
            std::int64_t seq = 0;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int b = 0; b < kBatches; ++b) {
                std::vector<Op> ops;
                for (int k = 0; k < 3; ++k) {
                    ++seq;
                    ops.push_back({seq, "/classicBestScore11", bestScoreOp(seq)});
                }
                const std::string body = batch(ops);
                for (;;) {
                    Reply reply = c.request("1003", body);
                    if (reply.status == 200) {
                        if (reply.code() != 0 || reply.acked() != seq) {
                            failures[static_cast<std::size_t>(i)] = reply.body;
                            return;
                        }
                        acked[static_cast<std::size_t>(i)] = seq;
                        break;
                    }
                    // No answer at all is resent as the game's network kit does.
                    if ((reply.status != 503 && reply.status != 0) ||
                        std::chrono::steady_clock::now() > giveUp) {
                        failures[static_cast<std::size_t>(i)] =
                            "status " + std::to_string(reply.status) + " " + reply.body;
                        return;
                    }
                    if (reply.status == 503) ++refusedFull;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    done = true;
    filler.join();
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    EXPECT_GT(refusedFull.load(), 0) << "the disk never filled under the load";
    EXPECT_GT(readsWhileFull.load(), 0) << "no read was served while the disk was full";

    // A crash keeps everything acknowledged; so does a clean restart.
    server->kill();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kClients; ++i) {
            const std::string& user = players[static_cast<std::size_t>(i)].user;
            EXPECT_GE(storedBest(admin(db, "record " + user)), acked[static_cast<std::size_t>(i)])
                << "user " << user << " lost acknowledged operations";
        }
        server = std::make_unique<ServerProcess>(db);
        ASSERT_GT(server->port(), 0);
        Client c(server->port());
        c.user = players[0].user;
        c.token = players[0].token;
        EXPECT_EQ(c.request("1002", "").code(), 0);
        EXPECT_EQ(server->stop(), 0);
    }
}

// Three processes started at once on a fresh database: one migrates every
// table under the lock, the others wait for it, and all three serve.
TEST(StoragePostgres, ThreeProcessesStartedAtOnceOnAFreshDatabaseAllServe) {
    PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    std::vector<std::unique_ptr<ServerProcess>> servers(3);
    std::vector<std::thread> starts;
    for (auto& server : servers)
        starts.emplace_back([&server, &cluster] {
            server =
                std::make_unique<ServerProcess>(cluster.url(), std::vector<std::string>{"--db-pool", "4"});
        });
    for (auto& t : starts) t.join();
    for (auto& server : servers) {
        ASSERT_GT(server->port(), 0) << server->log();
        Client c(server->port());
        EXPECT_EQ(c.login().status, 200);
        EXPECT_EQ(c.post("/event", R"({"records":[{"table":"kyx_stage","content":"&state=1&"}]})", {}).status,
                  200);
        EXPECT_EQ(c.http().Get("/daily/leaderboard")->status, 200);
    }
    for (auto& server : servers) EXPECT_EQ(server->stop(), 0);
}

// The schema's version: an operator migrates once, a server refuses a
// database that is not its version when told not to migrate, and one that a
// newer server migrated, each with a clear word on what to do.
TEST(StoragePostgres, TheSchemaVersionIsMigratedOnceAndCheckedAtStart) {
    PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    int status = -1;
    {
        ServerProcess refused(cluster.url(), {"--no-migrate"});
        EXPECT_EQ(refused.port(), 0);
        EXPECT_NE(refused.log().find("older than this server's"), std::string::npos) << refused.log();
        EXPECT_NE(refused.log().find("admin --db URL migrate"), std::string::npos);
    }
    EXPECT_NE(admin(cluster.url(), "stats", &status).find("older than this server's"), std::string::npos);
    EXPECT_EQ(status, 1);
    EXPECT_NE(admin(cluster.url(), "migrate", &status).find("migrated the schema from version 0"),
              std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_NE(admin(cluster.url(), "migrate", &status).find("already"), std::string::npos);
    {
        ServerProcess server(cluster.url(), {"--no-migrate"});
        EXPECT_GT(server.port(), 0) << server.log();
    }
    shell("psql '" + cluster.url() + "' -qc 'UPDATE schema_version SET version = version + 1'");
    ServerProcess newer(cluster.url());
    EXPECT_EQ(newer.port(), 0);
    EXPECT_NE(newer.log().find("newer than this server's"), std::string::npos) << newer.log();
}

// The database restarts under a running server. While it is away requests
// may fail; once it is back, none does: the pool opens again each connection
// the database dropped, and /health says so.
// A pool whose every connection is held (here by a request that waits for an
// account another session has locked) answers the next request 503 busy
// with a Retry-After once the wait limit has passed, rather than keep it,
// and serves again once a connection is free.
TEST(StoragePostgres, AnExhaustedPoolAnswersBusyWithRetryAfter) {
    PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    ServerProcess server(cluster.url(), {"--db-pool", "1", "--db-pool-wait", "1"});
    ASSERT_GT(server.port(), 0);
    Client player(server.port());
    ASSERT_EQ(player.login().status, 200);
    ASSERT_EQ(player.request("1001", kFreshRecord).code(), 0);

    server::PgConnection holder(cluster.url());
    holder.exec("BEGIN");
    holder.exec(("SELECT id FROM accounts WHERE id = " + player.user + " FOR UPDATE").c_str());
    int heldStatus = 0;
    std::thread held([&] { heldStatus = player.request("1002", "").status; });
    // Until the pull waits for the lock on the pool's one connection.
    for (int i = 0; i < 100; ++i) {
        server::PgResult waiting = holder.exec("SELECT COUNT(*) FROM pg_locks WHERE NOT granted");
        if (waiting.number(0, 0) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Client other(server.port());
    const auto begin = std::chrono::steady_clock::now();
    auto busy = other.http().Post("/login", {{"gameid", "1264"}}, "", "application/x-www-form-urlencoded");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503) << busy->body;
    EXPECT_EQ(busy->get_header_value("Retry-After"), "2");
    EXPECT_NE(busy->body.find("\"code\":-3"), std::string::npos) << busy->body;
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);

    holder.exec("ROLLBACK");
    held.join();
    EXPECT_EQ(heldStatus, 200);
    EXPECT_EQ(other.login().status, 200);
}

TEST(StoragePostgres, ARestartedDatabaseCostsNoRequestOnceItIsBack) {
    PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    ServerProcess server(cluster.url(), {"--db-pool", "6"});
    ASSERT_GT(server.port(), 0);
    constexpr int kClients = 6;
    std::vector<Client> players;
    for (int i = 0; i < kClients; ++i) {
        Client c(server.port());
        ASSERT_EQ(c.login().status, 200);
        ASSERT_EQ(c.request("1001", kFreshRecord).code(), 0);
        players.push_back(std::move(c));
    }
    // Every kind of request, from every client at once, so that each of the
    // pool's connections is in use.
    auto round = [&](int n, std::vector<std::string>& failures) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kClients; ++i)
            threads.emplace_back([&, i] {
                Client c(server.port());
                c.user = players[static_cast<std::size_t>(i)].user;
                c.token = players[static_cast<std::size_t>(i)].token;
                const std::int64_t seq = n + 1;
                std::vector<int> statuses = {
                    c.request("1003", batch({{seq, "/classicBestScore11", bestScoreOp(seq)}})).status,
                    c.request("1002", "").status,
                    c.post("/event", R"({"records":[{"table":"kyx_stage","content":"&state=1&"}]})",
                           {{"userId", c.user}, {"token", c.token}})
                        .status,
                    c.http().Get("/daily/leaderboard") ? c.http().Get("/daily/leaderboard")->status : 0,
                    c.http().Get("/health") ? c.http().Get("/health")->status : 0,
                };
                for (int s : statuses)
                    if (s != 200)
                        failures[static_cast<std::size_t>(i)] +=
                            "round " + std::to_string(n) + ": status " + std::to_string(s) + "\n";
            });
        for (auto& t : threads) t.join();
    };
    std::vector<std::string> failures(kClients);
    for (int n = 0; n < 3; ++n) round(n, failures);
    for (const auto& f : failures) ASSERT_EQ(f, "");

    cluster.stop();
    Client away(server.port());
    EXPECT_EQ(away.http().Get("/health")->status, 503);
    ASSERT_TRUE(cluster.start());
    for (int n = 3; n < 8; ++n) round(n, failures);
    for (const auto& f : failures) EXPECT_EQ(f, "");
    auto metrics = away.http().Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("vortalin_db_pool_size 6"), std::string::npos) << metrics->body;
    EXPECT_EQ(metrics->body.find("vortalin_db_pool_reopened_total 0"), std::string::npos) << metrics->body;
    EXPECT_EQ(server.stop(), 0) << server.log();
}

}  // namespace
