// Scenario tests against the real game server: the server on a free port
// with its database in a temporary folder, the game's program run headless on
// this test's data folder against it, and the server's stored record read
// back with its operator commands. The desktop test store signs its receipts
// with a key pair of this test's own, whose public half the server checks.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/game/MapFixtures.h"
#include "tests/scenarios/ScenarioSupport.h"

#ifndef VORTALIN_SERVER_BIN
#define VORTALIN_SERVER_BIN (std::filesystem::path(VORTALIN_BIN).parent_path() / "vortalin-server").c_str()
#endif
#include "tests/server/ServerProcess.h"

namespace scenarios {

inline const char* const kLoggedIn = "wait record.loginState=2 within 20\n";
inline const char* const kDelivered = "wait net.cachePending=0 within 20\n";

// The game's record files and its login against this test's own server,
// stages 1 and 2 each one block straight above the launch point.
class ServerScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::path(servertest::makeTempDir());
        db_ = "sqlite:" + (dir_ / "server.db").string();
        assets_.write("mapdata1.txt", level_testing::oneBlockStage());
        assets_.write("mapdata2.txt", level_testing::oneBlockStage());
        assets_.write("gamedata_savelv.txt", "stageinfo1=1,0,0,1,\r\nstageinfo2=1,0,0,1,\r\n");
        storeKey_ = (dir_ / "store.key").string();
        storePublicKey_ = (dir_ / "store.pub").string();
        int status = -1;
        const std::string out = servertest::shell(std::string(VORTALIN_SERVER_BIN) + " admin store-key " +
                                                      storeKey_ + " " + storePublicKey_ + " 2>&1",
                                                  &status);
        ASSERT_EQ(status, 0) << out;
        startServer();
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void startServer() {
        server_ = std::make_unique<servertest::ServerProcess>(
            db_, std::vector<std::string>{"--quiet", "--store-key", storePublicKey_});
        ASSERT_GT(server_->port(), 0);
        url_ = "http://127.0.0.1:" + std::to_string(server_->port());
    }

    // One launch of the game on this test's data folder; `url` empty: the
    // running server's. `signedStore` false: the test store's purchases come
    // without the store's receipts.
    Result play(const std::string& script, std::string url = "", bool signedStore = true) {
        if (url.empty()) url = url_;
        const std::filesystem::path scriptPath = dir_ / "script.txt";
        std::ofstream(scriptPath) << script;
        return scenarios::runProgram("--headless --data " + (dir_ / "data").string() + " --script " +
                                     scriptPath.string() + " --server " + url +
                                     (signedStore ? " --store-key " + storeKey_ : std::string()) + " " +
                                     assets_.arg());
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

    // The token is in the account file alone: never in the run's log and
    // dumps, the record files, the reports or the network kit's cache.
    void expectTokenInTheAccountFileAlone(const std::string& out) {
        const std::string account = dataFile("accountData.txt");
        const std::size_t at = account.find("<key>Token</key>");
        ASSERT_NE(at, std::string::npos);
        const std::size_t open = account.find("<string>", at) + 8;
        const std::string token = account.substr(open, account.find("</string>", open) - open);
        ASSERT_EQ(token.size(), 32u) << account;
        EXPECT_EQ(out.find(token), std::string::npos);
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "data")) {
            if (!entry.is_regular_file() || entry.path().filename() == "accountData.txt") continue;
            ++files;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(text.find(token), std::string::npos) << entry.path();
        }
        EXPECT_GT(files, 3);
    }

    std::string dataFile(const std::string& name) const {
        std::ifstream in(dir_ / "data" / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
    std::string db_, url_, storeKey_, storePublicKey_;
    scenarios::StageAssets assets_;
    std::unique_ptr<servertest::ServerProcess> server_;
};

}  // namespace scenarios
