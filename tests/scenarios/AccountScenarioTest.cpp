// The account as a player meets it: the game's program headless against the
// real game server on a free port, its stored record read back with the
// server's operator commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/game/MapFixtures.h"
#include "tests/scenarios/ScenarioSupport.h"

#define VORTALIN_SERVER_BIN (std::filesystem::path(VORTALIN_BIN).parent_path() / "vortalin-server").c_str()
#include "tests/server/ServerProcess.h"

namespace {

using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;

namespace fs = std::filesystem;

std::string oneBlockStage() {
    level_testing::Layer kinds = level_testing::filledLayer(11), values = level_testing::filledLayer(11);
    kinds[10][5] = 1;
    values[10][5] = 1;
    return level_testing::mapText(kinds, values);
}

// Stage 1 of one block, straight above the launch point; started once the
// intro has gone on (a new player who is logged in goes to stage 1 by itself).
const char* const kClearStageOne =
    "seconds 4\n"
    "start stage 1\n"
    "until game.order=3\n"
    "touch down 360 800\ntouch up 360 800\n"
    "until popups=105 within 30\n"
    "seconds 4\n";

const char* const kLoggedIn = "wait record.loginState=2 within 20\n";
const char* const kDelivered = "wait net.cachePending=0 within 20\n";

class AccountScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(servertest::makeTempDir());
        db_ = "sqlite:" + (dir_ / "server.db").string();
        assets_.write("mapdata1.txt", oneBlockStage());
        assets_.write("mapdata2.txt", oneBlockStage());
        assets_.write("gamedata_savelv.txt", "stageinfo1=1,0,0,1,\r\nstageinfo2=1,0,0,1,\r\n");
        startServer();
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void startServer() {
        server_ = std::make_unique<servertest::ServerProcess>(db_, std::vector<std::string>{"--quiet"});
        ASSERT_GT(server_->port(), 0);
        url_ = "http://127.0.0.1:" + std::to_string(server_->port());
    }

    // One launch of the game on this test's data folder; `url` empty: the
    // running server's.
    Result play(const std::string& script, std::string url = "") {
        if (url.empty()) url = url_;
        const fs::path scriptPath = dir_ / "script.txt";
        std::ofstream(scriptPath) << script;
        return scenarios::runProgram("--headless --data " + (dir_ / "data").string() + " --script " +
                                     scriptPath.string() + " --server " + url + " " + assets_.arg());
    }

    std::string admin(const std::string& command) {
        return servertest::shell(std::string(VORTALIN_SERVER_BIN) + " admin --db " + db_ + " " + command +
                                 " 2>&1");
    }

    // The server's copy of the account equals the record of the dump.
    void expectServerHolds(const rapidjson::Document& dump) {
        const auto& record = dump["record"];
        const std::string user = record["userId"].GetString();
        ASSERT_FALSE(user.empty());
        rapidjson::Document stored;
        const std::string text = admin("record " + user);
        stored.Parse(text.c_str());
        ASSERT_TRUE(stored.IsObject()) << text;
        auto joined = [](const rapidjson::Value& list) {
            std::string out;
            for (const auto& v : list.GetArray())
                out += (out.empty() ? "" : ",") + std::to_string(v.GetInt());
            return out;
        };
        EXPECT_EQ(stored["StageInfos"].GetString(), joined(record["stages"]));
        EXPECT_EQ(stored["Props"].GetString(), joined(record["items"]));
        EXPECT_EQ(stored["Ruby"].GetInt(), record["ruby"].GetInt());
        EXPECT_EQ(stored["UsingBall"].GetInt(), record["ballKind"].GetInt());
        EXPECT_EQ(stored["SkinId"].GetInt(), record["skin"].GetInt());
        EXPECT_EQ(stored["ClassicBestScore11"].GetInt(), record["classicBest"].GetInt());
        EXPECT_FALSE(stored.HasMember("Token"));
    }

    std::string dataFile(const std::string& name) const {
        std::ifstream in(dir_ / "data" / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    std::string db_, url_;
    scenarios::StageAssets assets_;
    std::unique_ptr<servertest::ServerProcess> server_;
};

TEST_F(AccountScenario, FirstLaunchLogsInAndTheServerHoldsTheLocalRecord) {
    Result run = play(std::string(kLoggedIn) + kDelivered + "dump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["userId"].GetString(), std::string("1"));
    EXPECT_EQ(scenarios::toJson(dumps[0]["record"]["stages"]), "[0]");
    expectServerHolds(dumps[0]);
    // The token is in the account file alone: never in the log, the dump or
    // the record files.
    const std::string account = dataFile("accountData.txt");
    const std::size_t at = account.find("<key>Token</key>");
    ASSERT_NE(at, std::string::npos);
    const std::size_t open = account.find("<string>", at) + 8;
    const std::string token = account.substr(open, account.find("</string>", open) - open);
    ASSERT_EQ(token.size(), 32u) << account;
    EXPECT_EQ(run.out.find(token), std::string::npos);
    for (const char* name : {"mapcleardata_1.txt", "savedGameData_1.txt", "etcGameData_1.txt"})
        EXPECT_EQ(dataFile(name).find(token), std::string::npos) << name;
}

TEST_F(AccountScenario, OfflinePlayIsDeliveredWhenTheServerReturns) {
    ASSERT_EQ(play(std::string(kLoggedIn) + kDelivered).status, 0);
    const std::string down = url_;
    server_.reset();

    // Offline: the known account logs in without a request; a stage and the
    // sound switch wait in the cache.
    Result offline = play(std::string("frames 2\ndump\n") + kClearStageOne +
                              "press 1\nuntil scene=MainMenuScene\n"
                              "start classic\nuntil game.order=3\npress 7\nframes 2\npress 2\nframes 2\n"
                              "dump\n",
                          down);
    ASSERT_EQ(offline.status, 0) << offline.out;
    auto dumps = dumpsOf(offline.out);
    ASSERT_EQ(dumps.size(), 2u) << offline.out;
    EXPECT_EQ(dumps[0]["record"]["loginState"].GetInt(), 2);
    EXPECT_GE(dumps[1]["net"]["cachePending"].GetInt(), 2);
    EXPECT_GE(dumps[1]["record"]["stages"][0].GetInt(), 1);

    startServer();
    Result back = play(std::string(kLoggedIn) + kDelivered + "dump\n");
    ASSERT_EQ(back.status, 0) << back.out;
    auto after = dumpsOf(back.out);
    ASSERT_EQ(after.size(), 1u) << back.out;
    EXPECT_FALSE(after[0]["net"]["outOfSync"].GetBool());
    expectServerHolds(after[0]);
    EXPECT_NE(admin("record 1").find("\"Sound\":false"), std::string::npos) << admin("record 1");
}

// Every change the record carries goes up as its operation, so that a long
// play leaves the server's copy equal to the device's and nothing refused.
TEST_F(AccountScenario, ALongPlayLeavesTheServerCopyEqualToTheRecord) {
    ASSERT_EQ(play(std::string(kLoggedIn) + kDelivered).status, 0);
    std::string script = std::string(kLoggedIn) +
                         // A stage with an item, the skin switched and the result's gauge.
                         "seconds 4\nstart stage 1\nuntil game.order=3\npress 12\nframes 30\npress 21\n"
                         "frames 30\ntouch down 360 800\ntouch up 360 800\nuntil popups=105 within 30\n"
                         "seconds 6\npress 1\nuntil scene=MainMenuScene\n"
                         // Classic: the sound off, items until they cost rubies, two volleys.
                         "start classic\nuntil game.order=3\npress 7\nframes 2\npress 2\nframes 2\npress 1\n"
                         "frames 30\n";
    for (int i = 0; i < 3; ++i) script += "until game.order=3\npress 11\nframes 40\n";
    // Two volleys of the classic game.
    for (int x : {100, 600})
        script += "until game.order=3\ntouch down " + std::to_string(x) + " 900\ntouch up " +
                  std::to_string(x) + " 900\nframes 5\nuntil game.order=3 within 60\n";
    script += std::string(kDelivered) + "seconds 1\ndump\n";
    Result run = play(script);
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u) << run.out;
    EXPECT_FALSE(dumps[0]["net"]["outOfSync"].GetBool());
    EXPECT_NE(scenarios::toJson(dumps[0]["record"]["items"]), "[2,2,2,2,2,2]") << "items were used";
    EXPECT_GE(dumps[0]["record"]["stages"][0].GetInt(), 1);
    EXPECT_EQ(dumps[0]["record"]["skin"].GetInt(), 0);
    expectServerHolds(dumps[0]);
    EXPECT_NE(admin("record 1").find("\"Sound\":false"), std::string::npos);
}

TEST_F(AccountScenario, ARevokedUserIdLogsInAnewAndKeepsTheStages) {
    ASSERT_EQ(play(std::string(kLoggedIn) + kDelivered).status, 0);
    Result first = play(std::string(kLoggedIn) + kClearStageOne + kDelivered + "dump\n");
    ASSERT_EQ(first.status, 0) << first.out;
    admin("revoke 1");

    Result run = play(std::string(kLoggedIn) +
                      // The game counts itself for the review prompt: an operation.
                      "seconds 4\nstart classic\n"
                      "wait popups=90001 within 20\ndump\npress 0\n"
                      "wait record.userId=2 within 20\n" +
                      kLoggedIn + kDelivered + "dump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["net"]["outSyncCode"].GetInt(), -999);
    EXPECT_FALSE(dumps[1]["net"]["outOfSync"].GetBool());
    EXPECT_EQ(scenarios::toJson(dumps[1]["record"]["stages"]),
              scenarios::toJson(dumpsOf(first.out)[0]["record"]["stages"]));
    expectServerHolds(dumps[1]);
}

TEST_F(AccountScenario, AServerCopyChangedBehindTheDeviceIsPulledBack) {
    ASSERT_EQ(play(std::string(kLoggedIn) + kDelivered).status, 0);
    admin("set 1 Ruby 5");

    // An item paid for with rubies disagrees with the server's five.
    Result run = play(std::string(kLoggedIn) +
                      "seconds 4\nstart stage 1\nuntil game.order=3\npress 12\n"
                      "wait popups=90000 within 20\ndump\npress 0\n"
                      "wait scene=IntroScene within 20\n" +
                      kLoggedIn + "dump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["net"]["outSyncCode"].GetInt(), 1);
    EXPECT_EQ(dumps[1]["record"]["ruby"].GetInt(), 5);
    EXPECT_FALSE(dumps[1]["net"]["outOfSync"].GetBool());
    EXPECT_FALSE(hasPopup(dumps[1], 90000));
    expectServerHolds(dumps[1]);
}

TEST_F(AccountScenario, ProgressFromBeforeAccountsMovesToTheNewAccount) {
    // Without a server the device plays its own record, as before accounts.
    const fs::path scriptPath = dir_ / "offline.txt";
    std::ofstream(scriptPath) << kClearStageOne << "dump\n";
    Result before = scenarios::runProgram("--headless --data " + (dir_ / "data").string() + " --script " +
                                          scriptPath.string() + " " + assets_.arg());
    ASSERT_EQ(before.status, 0) << before.out;
    ASSERT_TRUE(fs::exists(dir_ / "data" / "mapcleardata.txt"));
    const int stars = dumpsOf(before.out)[0]["record"]["stages"][0].GetInt();
    ASSERT_GE(stars, 1);

    // The server down at this first login: state 3 with code 1, play goes on.
    const std::string dead = url_;
    server_.reset();
    Result failed = play("wait record.loginState=3 within 20\ndump\n", dead);
    ASSERT_EQ(failed.status, 0) << failed.out;
    EXPECT_EQ(dumpsOf(failed.out)[0]["record"]["stages"][0].GetInt(), stars);

    startServer();
    Result run = play(std::string(kLoggedIn) + kDelivered + "dump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0]["record"]["stages"][0].GetInt(), stars);
    EXPECT_FALSE(fs::exists(dir_ / "data" / "mapcleardata.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "data" / "savedGameData.txt"));
    expectServerHolds(dumps[0]);
}

}  // namespace
