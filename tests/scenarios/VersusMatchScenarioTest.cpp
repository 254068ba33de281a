// Versus matches between two of the game's programs, each headless on its
// own data folder, against one real game server on a free port: pairing
// through its relay, the match to its result, the rematch, and a player or
// the relay lost mid-match.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/netsdk/StubServer.h"
#include "tests/scenarios/ScenarioSupport.h"

#define VORTALIN_SERVER_BIN (std::filesystem::path(VORTALIN_BIN).parent_path() / "vortalin-server").c_str()
#include "tests/server/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;

// One side of a match: the program's arguments beyond the shared ones, an
// optional script, and what goes before the program (e.g. a time limit).
struct Side {
    std::string args;
    std::string script;
    std::string env;
    int port = 0;  // the game server's port, when not the test's own server's
};

class VersusMatch : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(servertest::makeTempDir());
        // No fill-in bot: these matches are between the test's own programs.
        server_ = std::make_unique<servertest::ServerProcess>(
            "sqlite:" + (dir_ / "server.db").string(),
            std::vector<std::string>{"--quiet", "--bot-after", "0"});
        ASSERT_GT(server_->port(), 0);
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Runs the sides at once and waits for all of them.
    std::vector<Result> play(const std::vector<Side>& sides) {
        std::vector<Result> results(sides.size());
        std::vector<std::thread> running;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const fs::path data = dir_ / ("side" + std::to_string(i));
            std::string args = "--headless --data " + data.string() + " --seed " + std::to_string(i + 1) +
                               " --server " + scheme_ + "://" + host_ + ":" +
                               std::to_string(sides[i].port ? sides[i].port : server_->port()) + " " +
                               sides[i].args;
            if (!sides[i].script.empty()) {
                const fs::path script = dir_ / ("side" + std::to_string(i) + ".txt");
                std::ofstream(script) << sides[i].script;
                args += " --script " + script.string();
            }
            running.emplace_back([&results, i, args, env = sides[i].env, this] {
                results[i] = scenarios::runProgram(args, dir_, env);
            });
        }
        for (std::thread& t : running) t.join();
        return results;
    }

    // The server again over HTTPS and wss://, with a certificate for
    // 127.0.0.1 that the sides trust through the kit's CA file.
    std::string serveTls() {
        const std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            key + " -out " + cert + " 2>/dev/null";
        if (std::system(make.c_str()) != 0) return {};
        server_ = std::make_unique<servertest::ServerProcess>(
            "sqlite:" + (dir_ / "server.db").string(),
            std::vector<std::string>{"--quiet", "--bot-after", "0", "--tls-cert", cert, "--tls-key", key});
        scheme_ = "https";
        return cert;
    }

    fs::path dir_;
    std::unique_ptr<servertest::ServerProcess> server_;
    std::string scheme_ = "http";
    std::string host_ = "127.0.0.1";
};

// The texts a dump shows, one a line.
std::string labelsOf(const rapidjson::Value& dump) {
    std::string labels;
    for (const auto& label : dump["labels"].GetArray()) labels += std::string(label.GetString()) + "\n";
    return labels;
}

// The versus result lines of an autoplay run, in order.
std::vector<rapidjson::Document> matchesOf(const std::string& out) {
    return scenarios::jsonLinesOf(out, "{\"mode\":\"versus\"");
}

const Side kBot{"--autoplay default --start versus", "", ""};

// What each side ended with agrees with what the other received last: a
// side's final count crosses whenever it sent one (it broke the whole map,
// or the time ran out for both); a side stopped by the other's finish sends
// none, and the other saw its count of the last second.
void expectCountsAgree(const rapidjson::Document& a, const rapidjson::Document& b) {
    const int target = a["target"].GetInt();
    const bool aFinished = a["me"].GetInt() == target, bFinished = b["me"].GetInt() == target;
    if (aFinished || !bFinished) {
        EXPECT_EQ(b["enemy"].GetInt(), a["me"].GetInt());
    }
    if (bFinished || !aFinished) {
        EXPECT_EQ(a["enemy"].GetInt(), b["me"].GetInt());
    }
    EXPECT_LE(b["enemy"].GetInt(), a["me"].GetInt());
    EXPECT_LE(a["enemy"].GetInt(), b["me"].GetInt());
}

// With no game server to sign in to, the bot's run says so, rather than
// that an opponent it never had was lost.
TEST(VersusWithoutServer, TheBotSaysNoServerAnswered) {
    const netsdktest::HeldPort refusing;
    const fs::path data = scenarios::scratchDir() / "versus-no-server";
    fs::remove_all(data);
    const Result run =
        scenarios::runProgram("--headless --data '" + data.string() + "' --server http://127.0.0.1:" +
                              std::to_string(refusing.port()) + " --autoplay default --start versus");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("no match: no game server answered the sign-in"), std::string::npos) << run.out;
}

// The versus screen, as the window's Versus button opens it, tells the same:
// its notice says that no server answered, and leads back to the main menu.
TEST(VersusWithoutServer, TheVersusScreenSaysNoServerAnswered) {
    const netsdktest::HeldPort refusing;
    const fs::path dir = scenarios::scratchDir() / "versus-no-server-screen";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt")
        << "start versus\nuntil game.order=1 within 5\nuntil popups=106 within 30\n"
           "dump\npress 0\nuntil scene=MainMenuScene within 5\n";
    const Result run =
        scenarios::runProgram("--headless --data '" + (dir / "data").string() +
                              "' --server http://127.0.0.1:" + std::to_string(refusing.port()) +
                              " --script '" + (dir / "script.txt").string() + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u) << run.out;
    const std::string labels = labelsOf(dumps[0]);
    EXPECT_NE(labels.find("No game server answered."), std::string::npos) << labels;
    EXPECT_EQ(labels.find("opponent"), std::string::npos) << labels;
}

TEST_F(VersusMatch, TwoProgramsPairPlayTheSameMapAndBothReachTheResult) {
    const std::vector<Result> r = play({kBot, kBot});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    const auto a = matchesOf(r[0].out), b = matchesOf(r[1].out);
    ASSERT_EQ(a.size(), 1u) << r[0].out;
    ASSERT_EQ(b.size(), 1u) << r[1].out;
    EXPECT_EQ(a[0]["stage"].GetInt(), b[0]["stage"].GetInt());
    EXPECT_GE(a[0]["stage"].GetInt(), 10);
    EXPECT_LE(a[0]["stage"].GetInt(), 100);
    expectCountsAgree(a[0], b[0]);
    // A tie is a win on both sides; otherwise exactly one side wins.
    const bool tie = a[0]["me"].GetInt() == b[0]["me"].GetInt();
    const bool aWon = std::string(a[0]["result"].GetString()) == "win";
    const bool bWon = std::string(b[0]["result"].GetString()) == "win";
    EXPECT_TRUE(tie ? aWon && bWon : aWon != bWon) << r[0].out << r[1].out;
}

// A match asked for from the command line, before the game has sent its
// host anything: the opponent still gets the player's nation.
TEST_F(VersusMatch, EachSideSeesTheOthersNation) {
    const std::string script = "until game.order=3 within 60\n";
    const std::vector<Result> r =
        play({{"--versus --nation de", script, ""}, {"--versus --nation fr", script, ""}});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    EXPECT_NE(r[0].out.find(" (fr)\n"), std::string::npos) << r[0].out;
    EXPECT_NE(r[1].out.find(" (de)\n"), std::string::npos) << r[1].out;
}

// Two server processes on one PostgreSQL database, each program signed in
// to its own: the shared queue pairs them, and they play on one relay.
TEST_F(VersusMatch, TwoProgramsOnTwoServerProcessesOfOneDatabasePlayTheirMatch) {
    servertest::PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    std::vector<std::unique_ptr<servertest::ServerProcess>> servers;
    for (int i = 0; i < 2; ++i) {
        servers.push_back(std::make_unique<servertest::ServerProcess>(
            cluster.url(), std::vector<std::string>{"--quiet", "--bot-after", "0"}));
        ASSERT_GT(servers.back()->port(), 0);
    }
    const std::vector<Result> r =
        play({{kBot.args, "", "", servers[0]->port()}, {kBot.args, "", "", servers[1]->port()}});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    const auto a = matchesOf(r[0].out), b = matchesOf(r[1].out);
    ASSERT_EQ(a.size(), 1u) << r[0].out;
    ASSERT_EQ(b.size(), 1u) << r[1].out;
    EXPECT_EQ(a[0]["stage"].GetInt(), b[0]["stage"].GetInt());
    expectCountsAgree(a[0], b[0]);
    // Both connected to the same relay.
    const auto relayOf = [](const std::string& out) {
        const std::size_t at = out.find("connecting to ws://");
        return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
    };
    EXPECT_FALSE(relayOf(r[0].out).empty()) << r[0].out;
    EXPECT_EQ(relayOf(r[0].out), relayOf(r[1].out));
}

TEST_F(VersusMatch, TwoProgramsPlayAMatchOverTlsWithAnHttpsServer) {
    const std::string cert = serveTls();
    ASSERT_FALSE(cert.empty()) << "openssl could not make a certificate";
    ASSERT_GT(server_->port(), 0);
    const Side side{kBot.args, "", "env TAVI_CA_FILE=" + cert};
    const std::vector<Result> r = play({side, side});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    const auto a = matchesOf(r[0].out), b = matchesOf(r[1].out);
    ASSERT_EQ(a.size(), 1u) << r[0].out;
    ASSERT_EQ(b.size(), 1u) << r[1].out;
    EXPECT_EQ(a[0]["stage"].GetInt(), b[0]["stage"].GetInt());
    expectCountsAgree(a[0], b[0]);
    EXPECT_NE(r[0].out.find("connecting to wss://127.0.0.1:"), std::string::npos) << r[0].out;
}

TEST_F(VersusMatch, ALonePlayerIsMatchedWithTheServersBotSoonAfterTheWait) {
    server_ = std::make_unique<servertest::ServerProcess>(
        "sqlite:" + (dir_ / "server.db").string(), std::vector<std::string>{"--quiet", "--bot-after", "1"});
    ASSERT_GT(server_->port(), 0);
    // The waiting side keeps to the clock's pace: "within 3" is --bot-after
    // and two seconds of the wall clock.
    const std::vector<Result> r =
        play({{"", "start versus\nuntil game.order=1 within 1\nuntil game.order=2 within 3\ndump\n", ""}});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    const auto dumps = dumpsOf(r[0].out);
    ASSERT_EQ(dumps.size(), 1u) << r[0].out;
    EXPECT_NE(r[0].out.find("Bot (normal)"), std::string::npos) << "the opponent says it is the bot";
}

// A TLS server whose certificate names its host, not its address: the
// fill-in bot signs in by that name (--bot-server), so it can trust the
// server as the players do.
TEST_F(VersusMatch, TheFillInBotReachesATlsServerByTheNameItsCertificateCovers) {
    const std::string key = (dir_ / "key.pem").string(), cert = (dir_ / "cert.pem").string();
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                           "-addext subjectAltName=DNS:localhost -keyout " +
                           key + " -out " + cert + " 2>/dev/null")
                              .c_str()),
              0);
    int free = 0;
    {
        const netsdktest::HeldPort held;
        free = held.port();
    }
    const std::string port = std::to_string(free);
    server_ = std::make_unique<servertest::ServerProcess>(
        "sqlite:" + (dir_ / "server.db").string(),
        std::vector<std::string>{"--quiet", "--bot-after", "1", "--tls-cert", cert, "--tls-key", key,
                                 "--listen", "127.0.0.1:" + port, "--bot-server",
                                 "https://localhost:" + port});
    ASSERT_GT(server_->port(), 0);
    scheme_ = "https";
    host_ = "localhost";
    const std::vector<Result> r =
        play({{"", "start versus\nuntil game.order=1 within 1\nuntil game.order=2 within 3\ndump\n",
               "env TAVI_CA_FILE=" + cert}});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    EXPECT_NE(r[0].out.find("Bot (normal)"), std::string::npos);
    EXPECT_NE(r[0].out.find("connecting to wss://localhost:"), std::string::npos) << r[0].out;
}

TEST_F(VersusMatch, ARematchPlaysASecondMatchOnANewMap) {
    const Side side{"--autoplay default --start versus --matches 2", "", ""};
    const std::vector<Result> r = play({side, side});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    const auto a = matchesOf(r[0].out), b = matchesOf(r[1].out);
    ASSERT_EQ(a.size(), 2u) << r[0].out;
    ASSERT_EQ(b.size(), 2u) << r[1].out;
    for (int match = 0; match < 2; ++match) {
        EXPECT_EQ(a[match]["stage"].GetInt(), b[match]["stage"].GetInt()) << match;
        expectCountsAgree(a[match], b[match]);
    }
}

// A side that only waits and watches: the notice of the lost opponent, and
// its button back to the main menu.
const Side kWatcher{"--versus",
                    "until game.order=3 within 60\nuntil popups=106 within 60\ndump\npress 0\n"
                    "until scene=MainMenuScene within 5\ndump\n",
                    ""};

TEST_F(VersusMatch, AnOpponentKilledMidMatchLeavesTheOtherTheNoticeAndTheWayToTheMenu) {
    const std::vector<Result> r = play({{kBot.args, "", "timeout -s KILL 12"}, kWatcher});
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    const auto dumps = dumpsOf(r[1].out);
    ASSERT_EQ(dumps.size(), 2u) << r[1].out;
    EXPECT_TRUE(hasPopup(dumps[0], 106));
    // The match was running: it ended with a result under the notice.
    EXPECT_TRUE(hasPopup(dumps[0], 105));
    EXPECT_STREQ(dumps[1]["scene"].GetString(), "MainMenuScene");
}

// A side that goes to the background mid-match leaves it: it comes back to
// the main menu, and the other side is told its opponent has gone.
TEST_F(VersusMatch, GoingToTheBackgroundLeavesTheMatchAndTheOtherSideIsTold) {
    const Side leaver{"--versus",
                      "until game.order=3 within 60\nseconds 2\nbackground\nframes 30\nforeground\n"
                      "until scene=MainMenuScene within 3\nseconds 1\ndump\n",
                      ""};
    const std::vector<Result> r = play({leaver, kWatcher});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    ASSERT_EQ(r[1].status, 0) << r[1].out;
    const auto left = dumpsOf(r[0].out);
    ASSERT_EQ(left.size(), 1u) << r[0].out;
    EXPECT_STREQ(left[0]["scene"].GetString(), "MainMenuScene");
    EXPECT_FALSE(hasPopup(left[0], 106));
    const auto told = dumpsOf(r[1].out);
    ASSERT_EQ(told.size(), 2u) << r[1].out;
    EXPECT_TRUE(hasPopup(told[0], 106));
}

TEST_F(VersusMatch, TheRelayGoingDownEndsTheMatchForBoth) {
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::seconds(12));
        server_->kill();
    });
    const std::vector<Result> r = play({kWatcher, kWatcher});
    stopper.join();
    for (const Result& side : r) {
        ASSERT_EQ(side.status, 0) << side.out;
        const auto dumps = dumpsOf(side.out);
        ASSERT_EQ(dumps.size(), 2u) << side.out;
        EXPECT_TRUE(hasPopup(dumps[0], 106));
    }
}

TEST_F(VersusMatch, NobodyToPlayWithEndsInTheNoticeAfterTheWaitingTimeOut) {
    const std::vector<Result> r =
        play({{"",
               "start versus\nuntil game.order=1 within 1\nuntil popups=106 within 25\ndump\nkey back\n"
               "until scene=MainMenuScene within 5\n",
               ""}});
    ASSERT_EQ(r[0].status, 0) << r[0].out;
    const auto dumps = dumpsOf(r[0].out);
    ASSERT_EQ(dumps.size(), 1u);
    // The time-out, not an early give-up: the 20 s had run.
    EXPECT_GE(dumps[0]["frame"].GetInt(), 20 * 60);
    EXPECT_NE(labelsOf(dumps[0]).find("Nobody came to play."), std::string::npos) << labelsOf(dumps[0]);
}

}  // namespace
