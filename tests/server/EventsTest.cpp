// The event service and the crash reports on the real server: what the game
// sends is kept as it was sent, with the account that sent it, and listed by
// the operator's commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/MapFixtures.h"
#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;

std::vector<rapidjson::Document> jsonLines(const std::string& text) {
    std::vector<rapidjson::Document> out;
    std::size_t at = 0;
    for (std::size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
        out.emplace_back();
        out.back().Parse(text.substr(at, next - at).c_str());
    }
    return out;
}

std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

class EventsTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        db = testDatabase(GetParam(), dir, cluster_);
        ASSERT_FALSE(db.empty()) << "no PostgreSQL cluster";
        server = std::make_unique<ServerProcess>(db);
        ASSERT_GT(server->port(), 0);
    }
    void TearDown() override {
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
        server.reset();
        cluster_.reset();
        std::filesystem::remove_all(dir);
    }
    std::string admin(const std::string& args, int* status = nullptr) {
        return shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' " + args + " 2>/dev/null",
                     status);
    }

    std::string dir, db;
    std::unique_ptr<ServerProcess> server;

  private:
    std::unique_ptr<PgCluster> cluster_;
};

TEST_P(EventsTest, RecordsAreKeptAsSentOnceEachWithTheirAccountAndListed) {
    const std::string hostile = "&uptime=1&err_msg=a&b=c\n'); DROP TABLE events; --\"\\";
    Client anonymous(server->port());
    const std::string batch =
        "{\"records\":[{\"id\":\"d-1-1\",\"table\":\"kyx_an_cache\",\"content\":" + jsonString(hostile) +
        ",\"time\":11},{\"id\":\"d-1-2\",\"table\":\"kyx_stage\"," +
        "\"content\":\"&uptime=2&state=1\",\"time\":12}]}";
    Reply first = anonymous.post("/event", batch, {});
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["stored"].GetInt(), 2);
    // The same batch again, as after an answer that never arrived: kept once.
    EXPECT_EQ(anonymous.post("/event", batch, {}).json["stored"].GetInt(), 0);

    Client player(server->port());
    ASSERT_EQ(player.login().status, 200);
    const httplib::Headers proof = {{"userId", player.user}, {"token", player.token}};
    Reply own = player.post(
        "/event", "{\"records\":[{\"id\":\"d-2-1\",\"table\":\"kyx_item\",\"content\":\"&state=0\"}]}",
        proof);
    ASSERT_EQ(own.status, 200) << own.body;

    struct Refused {
        std::string body;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Refused> refused = {
        {"{\"records\":[]}", {{"userId", player.user}, {"token", std::string(32, '0')}}, 401},
        {"{\"records\":[]}", {{"userId", player.user}}, 401},
        {"{\"records\":[{\"table\":\"kyx stage\",\"content\":\"x\"}]}", {}, 400},
        {"{\"records\":[{\"table\":\"kyx_stage\",\"content\":7}]}", {}, 400},
        {"{\"records\":[{\"table\":\"kyx_stage\",\"content\":\"" + std::string(9000, 'x') + "\"}]}", {}, 400},
        {"not json", {}, 400},
        // Bytes that are not UTF-8: refused alike whichever store is behind.
        {"{\"records\":[{\"table\":\"kyx_stage\",\"content\":\"bad \xff here\"}]}", {}, 400},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(anonymous.post("/event", r.body, r.headers).status, r.status) << r.body;

    int status = -1;
    auto all = jsonLines(admin("events", &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(all.size(), 3u) << "a refused batch keeps nothing";
    EXPECT_STREQ(all[0]["table"].GetString(), "kyx_an_cache");
    EXPECT_EQ(std::string(all[0]["content"].GetString()), hostile);
    EXPECT_EQ(all[0]["user"].GetInt64(), 0);
    EXPECT_EQ(all[0]["time"].GetInt64(), 11);
    EXPECT_EQ(all[2]["user"].GetInt64(), std::stoll(player.user));

    auto stages = jsonLines(admin("events --table kyx_stage"));
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_STREQ(stages[0]["content"].GetString(), "&uptime=2&state=1");
    auto mine = jsonLines(admin("events --user " + player.user));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_STREQ(mine[0]["table"].GetString(), "kyx_item");
    admin("events --table 'a;b'", &status);
    EXPECT_EQ(status, 2);

    // Crash reports: one per device and name, however often it is sent.
    const std::string crash = "{\"name\":\"crash-1.txt\",\"device\":\"dev\",\"version\":\"1.0\",\"report\":" +
                              jsonString("signal 11\nbacktrace\n") + "}";
    EXPECT_EQ(anonymous.post("/crash", crash, {}).json["stored"].GetInt(), 1);
    EXPECT_EQ(anonymous.post("/crash", crash, {}).json["stored"].GetInt(), 0);
    EXPECT_EQ(anonymous.post("/crash", "{\"name\":\"x\"}", {}).status, 400);
    EXPECT_EQ(anonymous
                  .post("/crash",
                        "{\"name\":\"c.txt\",\"device\":\"d\",\"version\":\"1\",\"report\":\"\xe5\x90\"}", {})
                  .status,
              400);
    auto crashes = jsonLines(admin("crashes"));
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_STREQ(crashes[0]["report"].GetString(), "signal 11\nbacktrace\n");
    EXPECT_STREQ(crashes[0]["device"].GetString(), "dev");
}

INSTANTIATE_TEST_SUITE_P(Backends, EventsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// A player quits in the middle of a classic game while the server cannot be
// reached; at the next launch they clear stage 1, use an item in a classic game and leave it
// early. The server lists every record in the order it was made, the one
// kept from the first launch first, and nothing stays queued.
TEST(EventsScenario, AStageClearAnItemAndABrokenOffGameReachTheServerInOrder) {
    const std::string dir = makeTempDir();
    std::filesystem::create_directories(dir + "/assets/map");
    std::ofstream(dir + "/assets/map/mapdata1.txt", std::ios::binary) << level_testing::oneBlockStage();
    std::ofstream(dir + "/assets/map/gamedata_savelv.txt", std::ios::binary) << "stageinfo1=1,0,0,1,\r\n";
    const std::string db = "sqlite:" + dir + "/server.db";
    ServerProcess server(db);
    ASSERT_GT(server.port(), 0);
    // The program ends in the middle of the game: that is leaving it too.
    std::ofstream(dir + "/offline.txt") << "start classic\nuntil game.order=3\nseconds 1\n";
    std::ofstream(dir + "/play.txt")
        << "start stage 1\nuntil game.order=3\ntouch down 360 800\ntouch up 360 800\n"
           "until popups=105 within 60\nseconds 4\npress 1\nuntil scene=MainMenuScene\n"
           "start classic\nuntil game.order=3\npress 11\nseconds 3\n"
           "press 7\nseconds 1\npress 8\nseconds 1\npress 2\n"
           "until scene=MainMenuScene\nseconds 1\n";
    const std::string game =
        std::string(VORTALIN_BIN) + " --headless --data " + dir + "/data --assets " + dir + "/assets";
    const std::string queueFile = dir + "/data/vantic_queue.jsonl";
    auto queued = [&queueFile] {
        std::ifstream queue(queueFile);
        std::size_t lines = 0;
        for (std::string line; std::getline(queue, line);) ++lines;
        return lines;
    };
    int status = -1;
    // Nothing listens on port 1: the records wait in the queue file.
    shell(game + " --server http://127.0.0.1:1 --script " + dir + "/offline.txt 2>&1", &status);
    ASSERT_EQ(status, 0);
    const std::size_t keptOffline = queued();
    ASSERT_GT(keptOffline, 0u);

    // The run ends well before the network would have had its turn on the
    // game's clock; what is queued still reaches the server as the program ends.
    shell(game + " --server http://127.0.0.1:" + std::to_string(server.port()) + " --script " + dir +
              "/play.txt 2>&1",
          &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(queued(), 0u) << "every record stored before the program ended";
    const std::string listing =
        shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' events 2>/dev/null");
    std::vector<std::string> moves;
    for (const auto& line : jsonLines(listing)) {
        const std::string table = line["table"].GetString(), content = line["content"].GetString();
        // The game's own stage, item and shop records lead with the clock;
        // the cache reports and the kit's statistics lead with their first field.
        if (table == "kyx_stage" || table == "kyx_item" || table == "kyx_shop") {
            EXPECT_EQ(content.rfind("&uptime=", 0), 0u) << content;
        }
        if (table == "kyx_stage" || (table == "kyx_item" && content.find("&state=0&") != std::string::npos))
            moves.push_back(table + content.substr(content.find("&state=")));
    }
    ASSERT_EQ(moves.size(), 4u) << listing;
    EXPECT_EQ(moves[0].rfind("kyx_stage&state=3&sort=2&", 0), 0u) << moves[0];
    EXPECT_EQ(moves[1].rfind("kyx_stage&state=1&sort=1&level_name=1&star=", 0), 0u) << moves[1];
    EXPECT_EQ(moves[2].rfind("kyx_item&state=0&sort=2&level_name=0&item_name=1&num=0&ruby=0", 0), 0u)
        << moves[2];
    EXPECT_EQ(moves[3].rfind("kyx_stage&state=3&sort=2&", 0), 0u) << moves[3];
    server.stop();
    std::filesystem::remove_all(dir);
}

// A crash on a player's machine reaches the server at the next launch, and
// the report leaves the machine once the server has it.
TEST(EventsScenario, ACrashReportGoesOutAtTheNextLaunch) {
    const std::string dir = makeTempDir();
    const std::string db = "sqlite:" + dir + "/server.db";
    ServerProcess server(db);
    ASSERT_GT(server.port(), 0);
    std::ofstream(dir + "/wait.txt") << "seconds 3\n";
    const std::string game = std::string(VORTALIN_BIN) + " --headless --data " + dir + "/data --script " +
                             dir + "/wait.txt --server http://127.0.0.1:" + std::to_string(server.port());
    int status = 0;
    shell(game + " --crash-test 2>&1", &status);
    EXPECT_NE(status, 0);
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/data/crashes")) left.push_back(e.path());
    ASSERT_EQ(left.size(), 1u);

    shell(game + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/data/crashes"));
    auto crashes = jsonLines(
        shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' crashes 2>/dev/null", &status));
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(std::string(crashes[0]["name"].GetString()), left[0].filename().string());
    const std::string report = crashes[0]["report"].GetString();
    EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos) << report;
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    server.stop();
    std::filesystem::remove_all(dir);
}

}  // namespace
