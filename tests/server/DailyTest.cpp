// The daily leaderboard: a score goes in only with a replay that plays back
// to it, once per account and day, for today only.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/server/ServerProcess.h"

namespace {

using servertest::Client;
using servertest::Reply;
using servertest::ServerProcess;

std::string utcDate(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &utc);
    return buffer;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

std::string body(const std::string& date, long long score, const std::string& replay) {
    return "{\"date\":\"" + date + "\",\"score\":" + std::to_string(score) +
           ",\"replay\":" + jsonString(replay) + "}";
}

// Today's daily, played to its end by aiming every volley into the same
// wall, recorded by the game itself.
class DailyServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = servertest::makeTempDir();
        std::string game = "start daily\nuntil game.order=3\n";
        for (int i = 0; i < 60; ++i)
            game += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
        game += "until game.order=12 within 60\nseconds 1\n";
        replay_ = record("daily", game);
        // The same game played again the same day: practice.
        practice_ = record("practice", "start daily\nframes 30\n" + game);
        const auto at = replay_.find("\"daily\":{");
        ASSERT_NE(at, std::string::npos);
        const auto scoreAt = replay_.find("\"score\":", at) + 8;
        score_ = std::stoll(replay_.substr(scoreAt));
        today_ = replay_.substr(at + 17, 10);
    }
    static std::string record(const std::string& name, const std::string& script) {
        std::ofstream(dir_ + "/" + name + ".txt") << script;
        int status = 0;
        servertest::shell(std::string(VORTALIN_BIN) + " --headless --data " + dir_ + "/" + name +
                              " --script " + dir_ + "/" + name + ".txt --record " + dir_ + "/" + name +
                              ".rep",
                          &status);
        EXPECT_EQ(status, 0) << name;
        return readFile(dir_ + "/" + name + ".rep");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Reply submit(Client& c, const std::string& text) {
        return c.post("/daily/submit", text, {{"userId", c.user}, {"token", c.token}});
    }
    void playTheBoard(const std::string& db);
    static std::string dir_, replay_, practice_, today_;
    static long long score_;
};
std::string DailyServer::dir_, DailyServer::replay_, DailyServer::practice_, DailyServer::today_;
long long DailyServer::score_ = 0;

// On either database: a verified score enters the board once; tampered,
// repeated, other days' and unauthenticated ones do not.
void DailyServer::playTheBoard(const std::string& db) {
    ASSERT_GT(score_, 0);
    ASSERT_EQ(today_, utcDate(std::time(nullptr)));
    ServerProcess server(db, {"--game", VORTALIN_BIN});
    ASSERT_GT(server.port(), 0) << server.log();
    Client player(server.port()), cheat(server.port());
    ASSERT_EQ(player.login().status, 200);
    ASSERT_EQ(cheat.login().status, 200);

    Reply first = submit(player, body(today_, score_, replay_));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["rank"].GetInt64(), 1);
    ASSERT_EQ(first.json["top"].Size(), 1u);
    EXPECT_EQ(first.json["top"][0]["score"].GetInt64(), score_);

    std::string edited = replay_;
    const std::string from = "\"score\":" + std::to_string(score_);
    edited.replace(edited.rfind(from), from.size(), "\"score\":" + std::to_string(score_ + 50));
    const std::time_t now = std::time(nullptr);
    struct Case {
        std::string name;
        Client* client;
        std::string body;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"twice", &player, body(today_, score_, replay_), 409, "already in"},
        {"a higher score than the replay's", &cheat, body(today_, score_ + 50, replay_), 422,
         "does not reach that score"},
        {"a score edited in the replay", &cheat, body(today_, score_ + 50, edited), 422,
         "does not play back"},
        {"a practice attempt", &cheat, body(today_, score_, practice_), 422, "practice attempt"},
        {"another day", &cheat, body(utcDate(now - 86400), score_, replay_), 400, "only today's"},
        {"a date in the future", &cheat, body(utcDate(now + 86400), score_, replay_), 400, "in the future"},
        {"no replay", &cheat, R"({"date":")" + today_ + R"(","score":3})", 400, "not {date, score, replay}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = submit(*c.client, c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    }
    Reply stranger = Client(server.port())
                         .post("/daily/submit", body(today_, score_, replay_),
                               {{"userId", cheat.user}, {"token", std::string(32, 'a')}});
    EXPECT_EQ(stranger.status, 401);

    auto board = player.http().Get(("/daily/leaderboard?date=" + today_).c_str());
    ASSERT_TRUE(board);
    EXPECT_NE(board->body.find("\"user\":" + player.user + ",\"score\":" + std::to_string(score_)),
              std::string::npos)
        << board->body;
    EXPECT_EQ(board->body.find("\"user\":" + cheat.user), std::string::npos) << board->body;
    server.stop();

    int status = 0;
    const std::string listing = servertest::shell(
        std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' daily " + today_, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "1 " + player.user + " " + std::to_string(score_) + "\n");
}

TEST_F(DailyServer, OnSqlite) {
    playTheBoard("sqlite:" + dir_ + "/server.db");
}

TEST_F(DailyServer, OnPostgresql) {
    servertest::PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    playTheBoard(cluster.url());
}

}  // namespace
