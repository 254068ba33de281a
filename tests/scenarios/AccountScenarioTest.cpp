// The account as a player meets it: the game's program headless against the
// real game server on a free port, its stored record read back with the
// server's operator commands.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tests/game/MapFixtures.h"
#include "tests/netsdk/StubServer.h"
#include "tests/scenarios/ScenarioSupport.h"
#include "tests/scenarios/ServerScenario.h"

namespace {

using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;

namespace fs = std::filesystem;

// Stands between the game and the real server: the requests a test names
// get the test's answer, every other one goes on to the server and its
// answer comes back. A request is named by its path ("/login") or, on the
// game requests' path, by its requestKey ("1002").
class ServerFront {
  public:
    struct Answer {
        int status;
        std::string body;
    };

    explicit ServerFront(int serverPort) : serverPort_(serverPort) {
        stub_.handle([this](const netsdktest::Arrived& request, httplib::Response& response) {
            const std::string name =
                request.path == "/kyx/operation" ? request.header("requestKey") : request.path;
            double hold = 0;
            {
                std::lock_guard lock(mutex_);
                auto& queue = answers_[name];
                if (!queue.empty()) {
                    response.status = queue.front().status;
                    response.set_content(queue.front().body, "application/json");
                    queue.pop_front();
                    return;
                }
                auto& holds = holds_[name];
                if (!holds.empty()) {
                    hold = holds.front();
                    holds.pop_front();
                }
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(hold));
            forward(request, response);
        });
    }

    // The next request of that name gets this answer.
    void answerNext(const std::string& name, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[name].push_back(std::move(answer));
    }
    // The next request of that name reaches the server that much later.
    void holdNext(const std::string& name, double seconds) {
        std::lock_guard lock(mutex_);
        holds_[name].push_back(seconds);
    }
    std::string url() const { return stub_.url(); }

  private:
    void forward(const netsdktest::Arrived& request, httplib::Response& response) const {
        httplib::Client server("127.0.0.1", serverPort_);
        server.set_read_timeout(20, 0);
        // The body arrives decompressed and the server's answer goes back
        // plain, so the transfer's own headers stay behind.
        static const std::set<std::string> kTransfer = {
            "accept-encoding", "connection", "content-encoding", "content-length", "content-type", "host",
            "local_addr",      "local_port", "remote_addr",      "remote_port"};
        httplib::Headers headers;
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!kTransfer.count(lower)) headers.emplace(name, value);
        }
        const std::string type = request.header("Content-Type");
        auto answer = server.Post(request.path, headers, request.body, type.empty() ? "text/plain" : type);
        if (!answer) {
            response.status = 502;
            return;
        }
        response.status = answer->status;
        response.set_content(answer->body, answer->get_header_value("Content-Type"));
    }

    netsdktest::StubServer stub_;
    int serverPort_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Answer>> answers_;
    std::map<std::string, std::deque<double>> holds_;
};

// Stage 1 of one block, straight above the launch point; started once the
// intro has gone on (a new player who is logged in goes to stage 1 by itself).
const char* const kClearStageOne =
    "seconds 4\n"
    "start stage 1\n"
    "until game.order=3\n"
    "touch down 360 800\ntouch up 360 800\n"
    "until popups=105 within 30\n"
    "seconds 4\n";

using scenarios::kDelivered;
using scenarios::kLoggedIn;

// The account scenarios share the server fixture.
class AccountScenario : public scenarios::ServerScenario {};

// The main menu waits for a login still running behind its spinner, and a
// new player goes on to stage 1 once it has succeeded.
TEST_F(AccountScenario, TheMainMenuShowsTheSpinnerWhileTheLoginRuns) {
    ServerFront front(server_->port());
    front.holdNext("/login", 6);
    Result run = play(std::string("wait scene=MainMenuScene within 20\nseconds 1\ndump\n") + kLoggedIn +
                          "seconds 3\ndump\n",
                      front.url());
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["loginState"].GetInt(), 1);
    EXPECT_NE(scenarios::toJson(dumps[0]["tree"]).find("JuHuaLayer"), std::string::npos);
    EXPECT_EQ(std::string(dumps[1]["scene"].GetString()), "VortalinGame");
    EXPECT_EQ(scenarios::toJson(dumps[1]["tree"]).find("JuHuaLayer"), std::string::npos);
}

// A login answered badly at the first launch ends in state 3 with its code;
// the main menu's retry tip then logs in through the real server.
struct LoginFault {
    const char* name;
    const char* request;
    ServerFront::Answer answer;
    int code;
};

void PrintTo(const LoginFault& c, std::ostream* os) {
    *os << c.name;
}

class LoginFaultScenario : public AccountScenario, public ::testing::WithParamInterface<LoginFault> {};

TEST_P(LoginFaultScenario, FailsWithItsCodeAndTheRetryTipLogsIn) {
    const LoginFault& c = GetParam();
    ServerFront front(server_->port());
    front.answerNext(c.request, c.answer);
    Result run = play(std::string("wait record.loginState=3 within 20\ndump\n"
                                  "wait scene=MainMenuScene within 20\nseconds 1\npress 0\n") +
                          kLoggedIn + kDelivered + "dump\n",
                      front.url());
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["loginError"].GetInt(), c.code);
    EXPECT_EQ(scenarios::toJson(dumps[0]["record"]["stages"]), "[0]");
    EXPECT_EQ(dumps[1]["record"]["loginError"].GetInt(), 0);
    expectServerHolds(dumps[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LoginFaultScenario,
    ::testing::Values(LoginFault{"LoginRefused", "/login", {503, ""}, 1},
                      LoginFault{"LoginEmpty", "/login", {200, ""}, 2},
                      LoginFault{"LoginStatusFail", "/login", {200, R"({"status":"fail"})"}, 2},
                      LoginFault{"LoginNotJson", "/login", {200, "<html></html>"}, 3},
                      LoginFault{"PullRefused", "1002", {500, ""}, 1},
                      LoginFault{"PullCodeFive", "1002", {200, R"({"code":5})"}, 4},
                      LoginFault{"PullNotJson", "1002", {200, "not json"}, 5},
                      LoginFault{"PullDataNotJson", "1002", {200, R"({"code":0,"data":"{oops"})"}, 5},
                      LoginFault{
                          "PullRubyIsText", "1002", {200, R"({"code":0,"data":"{\"Ruby\":\"5\"}"})"}, 5},
                      LoginFault{"PushRefused", "1001", {500, ""}, 1}),
    [](const ::testing::TestParamInfo<LoginFault>& test) { return std::string(test.param.name); });

// The data-invalid popup's re-pull answered badly: the popup stays with its
// retry, and the retry pulls the server's copy and leads into a working game.
struct RePullFault {
    const char* name;
    ServerFront::Answer answer;
    int code;
};

void PrintTo(const RePullFault& c, std::ostream* os) {
    *os << c.name;
}

class RePullFaultScenario : public AccountScenario, public ::testing::WithParamInterface<RePullFault> {};

TEST_P(RePullFaultScenario, LeavesTheRetryAndTheRetryLeadsBackIntoTheGame) {
    const RePullFault& c = GetParam();
    ASSERT_EQ(play(std::string(kLoggedIn) + kDelivered).status, 0);
    admin("set 1 Ruby 5");
    ServerFront front(server_->port());
    front.answerNext("1002", c.answer);

    Result run = play(std::string(kLoggedIn) +
                          "seconds 4\nstart stage 1\nuntil game.order=3\npress 12\n"
                          "wait popups=90000 within 20\npress 0\nwait labels=Retry within 20\ndump\n"
                          "press 0\nwait scene=IntroScene within 20\n" +
                          kLoggedIn + kClearStageOne + kDelivered + "dump\n",
                      front.url());
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["loginState"].GetInt(), 3);
    EXPECT_EQ(dumps[0]["record"]["loginError"].GetInt(), c.code);
    EXPECT_TRUE(hasPopup(dumps[0], 90000));
    EXPECT_TRUE(hasPopup(dumps[1], 105));
    EXPECT_EQ(dumps[1]["record"]["ruby"].GetInt(), 5);
    EXPECT_GE(dumps[1]["record"]["stages"][0].GetInt(), 1);
    EXPECT_FALSE(dumps[1]["net"]["outOfSync"].GetBool());
    expectServerHolds(dumps[1]);
}

INSTANTIATE_TEST_SUITE_P(Answers, RePullFaultScenario,
                         ::testing::Values(RePullFault{"Refused", {503, ""}, 1},
                                           RePullFault{"NoRecord", {200, R"({"code":-1})"}, 6},
                                           RePullFault{"NotJson", {200, "{"}, 7}),
                         [](const ::testing::TestParamInfo<RePullFault>& test) {
                             return std::string(test.param.name);
                         });

// A pulled record of 10,000 stage results, with members the game does not
// know and without the numbers it leaves out, is taken whole and played.
TEST_F(AccountScenario, ALargePulledRecordIsTakenWholeAndPlayed) {
    std::string stages = "0";
    for (int i = 1; i < 10000; ++i) stages += ",-1";
    ServerFront front(server_->port());
    front.answerNext("1002", {200, R"({"code":0,"data":"{\"StageInfos\":\")" + stages +
                                       R"(\",\"Props\":\"1,1,1,1,1,1\",\"Review\":3,\"OwnedBall\":\"8\",)"
                                       R"(\"UsingBall\":8,\"Extra\":{\"a\":[1,2]}}","more":true})"});
    Result run = play(std::string(kLoggedIn) + "dump\n" + kClearStageOne + "dump\n", front.url());
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["stages"].Size(), 10000u);
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 0);
    EXPECT_EQ(scenarios::toJson(dumps[0]["record"]["items"]), "[1,1,1,1,1,1]");
    EXPECT_GE(dumps[1]["record"]["stages"][0].GetInt(), 1);
    EXPECT_EQ(dumps[1]["record"]["stages"][1].GetInt(), 0);
}

TEST_F(AccountScenario, FirstLaunchLogsInAndTheServerHoldsTheLocalRecord) {
    Result run = play(std::string(kLoggedIn) + kDelivered + "dump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["userId"].GetString(), std::string("1"));
    EXPECT_EQ(scenarios::toJson(dumps[0]["record"]["stages"]), "[0]");
    expectServerHolds(dumps[0]);
    expectTokenInTheAccountFileAlone(run.out);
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
    expectTokenInTheAccountFileAlone(run.out);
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
                      kLoggedIn + kClearStageOne + kDelivered + "dump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["net"]["outSyncCode"].GetInt(), -999);
    // Back in a working game: a stage played to its result.
    EXPECT_TRUE(hasPopup(dumps[1], 105));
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

    // The server down at this first login: state 3 with code 1; the retry
    // tip closed, play goes on from the main menu.
    const std::string dead = url_;
    server_.reset();
    Result failed = play(
        "wait record.loginState=3 within 20\nwait scene=MainMenuScene within 20\nseconds 1\ndump\n"
        "press 1\nframes 2\npress 1\nuntil game.order=3\ndump\n",
        dead);
    ASSERT_EQ(failed.status, 0) << failed.out;
    auto offline = dumpsOf(failed.out);
    ASSERT_EQ(offline.size(), 2u) << failed.out;
    EXPECT_EQ(offline[0]["record"]["loginError"].GetInt(), 1);
    EXPECT_EQ(offline[0]["record"]["stages"][0].GetInt(), stars);
    EXPECT_EQ(offline[1]["game"]["mode"].GetInt(), 2);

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
