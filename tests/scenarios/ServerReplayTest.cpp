// Replays of runs that spoke to a game server: what the server answered is
// kept in the replay (never the account's token), so that a replay reaches
// no server and still plays to its end, headless and in the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/scenarios/ServerScenario.h"

namespace {

class ServerReplay : public scenarios::ServerScenario {
  protected:
    // One launch on this test's data folder, recorded as `name`.rep.
    scenarios::Result record(const std::string& name, const std::string& script) {
        const std::filesystem::path scriptPath = dir_ / (name + ".txt");
        std::ofstream(scriptPath) << script;
        return scenarios::runProgram("--headless --data " + (dir_ / "data").string() + " --script " +
                                     scriptPath.string() + " --server " + url_ + " --store-key " + storeKey_ +
                                     " --record " + replay(name) + " " + assets_.arg());
    }
    std::string replay(const std::string& name) const { return (dir_ / (name + ".rep")).string(); }
    std::string text(const std::string& name) const {
        std::ifstream in(replay(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// Two launches of a new player as a window would see them: the first
// signs in as a guest, is taken into stage 1 and leaves it, takes the day's
// check-in, looks into the shop and plays a few volleys of a classic game;
// the second comes back with its account, whose record the server is asked
// for, and opens the shop. With the server gone, both replays play to their
// ends headless, and the second at the window's pace in a window.
TEST_F(ServerReplay, RunsWithTheServersAnswersPlayBackWithNoServer) {
    std::string volleys;
    for (int i = 0; i < 3; ++i)
        volleys += "touch down 300 200\ntouch up 300 200\nuntil game.flying=0 within 60\nseconds 1\n";
    scenarios::Result first = record(
        "first", std::string(scenarios::kLoggedIn) +
                     "until game.order=3\npress 7\nframes 5\npress 8\nframes 5\npress 2\n"
                     "until scene=MainMenuScene\nwait popups=15 within 10\nseconds 1\npress 1\nseconds 1\n"
                     "press 4\nseconds 1\npress 0\nseconds 1\npress 4\nseconds 1\npress 102\nseconds 1\n"
                     "press 100\nseconds 1\npress 1\nuntil game.order=3\n" +
                     volleys + scenarios::kDelivered);
    ASSERT_EQ(first.status, 0) << first.out.substr(0, 2000);
    scenarios::Result second = record(
        "second", std::string(scenarios::kLoggedIn) +
                      "until scene=MainMenuScene\nseconds 1\npress 4\nseconds 1\npress 100\nseconds 1\n"
                      // The launch's requests are answered at the server's
                      // pace, which a loaded machine's frames can outrun.
                      "wait net.awaiting=0 within 20\n");
    ASSERT_EQ(second.status, 0) << second.out.substr(0, 2000);

    const std::string account = dataFile("accountData.txt");
    const std::size_t at = account.find("<string>", account.find("<key>Token</key>")) + 8;
    const std::string token = account.substr(at, account.find("</string>", at) - at);
    ASSERT_EQ(token.size(), 32u) << account;
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        const std::string kept = text(name);
        EXPECT_NE(kept.find("\nonline\n"), std::string::npos);
        EXPECT_NE(kept.find(" net answer /kyx/operation#1 ok 200 "), std::string::npos);
        EXPECT_EQ(kept.find(token), std::string::npos) << "a replay carries no token";
    }
    EXPECT_NE(text("first").find(" net answer /login#1 ok 200 "), std::string::npos);
    EXPECT_NE(text("second").find("\nfile accountData.txt "), std::string::npos);

    // Nothing answers any more: a replay that asked a server would diverge.
    // (The replays play the maps the runs played.)
    server_.reset();
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        scenarios::Result played =
            scenarios::runProgram("--headless --replay " + replay(name) + " " + assets_.arg());
        EXPECT_EQ(played.status, 0) << played.out.substr(0, 2000);
    }
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    // Under the sanitizers the window's display libraries (D-Bus) leave
    // allocations of their own at exit; the headless runs above check ours.
    scenarios::Result window =
        scenarios::runProgram("--replay " + replay("second") + " " + assets_.arg(), dir_,
                              "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 xvfb-run -a");
    EXPECT_EQ(window.status, 0) << window.out.substr(0, 2000);
}

}  // namespace
