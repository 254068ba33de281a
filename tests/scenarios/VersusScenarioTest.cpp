// The versus screen played through the runner: the waiting message and the
// ways back to the main menu, before and after its time-out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/scenarios/RunVortalin.h"
#include "tests/scenarios/ScenarioSupport.h"

namespace {

using scenarios::Result;
using scenarios::runVortalin;

TEST(VersusScenario, TheWaitingScreenCanBeLeftByTheBackKeyAndTheLeaveButton) {
    // Each way out gets a program run of its own, so the second starts from a fresh waiting screen
    // and not from the menu the first led to. The dump before leaving shows that the screen really
    // was waiting.
    for (const char* leave : {"key back", "press 7"}) {
        Result r = runVortalin("--seed 3", std::string("start versus\nframes 2\ndump\n") + leave +
                                               "\nuntil scene=MainMenuScene within 2\ndump\n");
        ASSERT_EQ(r.status, 0) << leave << "\n" << r.out;
        EXPECT_NE(r.out.find("\"order\":1,"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Processing, please wait"), std::string::npos) << r.out;
    }
}

TEST(VersusScenario, TheWayBackStaysAfterTheWaitingTimeOut) {
    // 21 seconds is one more than the 20 s wait that VersusMatchScenarioTest.cpp checks, so the
    // back key is pressed after the time-out, with game.order still at 1.
    Result r = runVortalin("--seed 3",
                           "start versus\nseconds 21\nuntil game.order=1 within 1\nkey back\n"
                           "until scene=MainMenuScene within 2\n");
    ASSERT_EQ(r.status, 0) << r.out;
}

// The processes whose command line holds `word` (and, when given, whose
// parent is `parent`): the programs this test started, found by their id.
std::vector<pid_t> processesWith(const std::string& word, pid_t parent = 0) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries of /proc with all-digit names; skipping the rest also keeps
        // std::stoi below from failing on a name such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        // The arguments in cmdline are separated by NUL bytes, so `word` has to lie within a
        // single argument. A process that ended since the listing reads as empty and is passed
        // over.
        std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (args.find(word) == std::string::npos) continue;
        if (parent != 0) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The second field is the program's name in parentheses, which may itself hold spaces
            // or a ')', so the fields are counted from the last ')'. From "4321 (name) S 4300 ..."
            // the stream gets "S 4300 ...", giving state S and parent 4300.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t ppid = 0;
            rest >> state >> ppid;
            if (ppid != parent) continue;
        }
        found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// The bot of the program whose command line holds `word`, once it runs.
pid_t botOf(const std::string& word) {
    // 200 tries with 20 ms between them give the bot at least 4 seconds to appear.
    for (int i = 0; i < 200; ++i) {
        // More than one process can hold the word; the player is the one with a --versus-peer
        // child.
        for (pid_t program : processesWith(word))
            if (const auto bots = processesWith("--versus-peer", program); !bots.empty()) return bots.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Callers must rule out 0 before they signal: kill() with 0 goes to the test's whole process
    // group.
    return 0;
}

TEST(VersusScenario, TheBotPlaysItsOwnBoardUnderItsNameAndTheSameWayForTheSeed) {
    auto play = [] {
        return scenarios::runProgram("--headless --data " + (scenarios::scratchDir() / "bot-data").string() +
                                     " --seed 4 --autoplay default --start \"versus bot\" --bot-level hard"
                                     " --matches 2");
    };
    // The first run ends before the second begins, so the two never use the shared data folder at
    // once.
    const Result first = play(), second = play();
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("against Bot (hard)"), std::string::npos) << first.out;
    const auto lines = scenarios::jsonLinesOf(first.out, "{\"mode\":\"versus\"");
    ASSERT_EQ(lines.size(), 2u) << first.out;
    // Summed over both matches, so a single match in which the bot breaks nothing does not fail
    // the test.
    int botBroke = 0;
    for (const auto& match : lines) {
        EXPECT_LE(match["enemy"].GetInt(), match["target"].GetInt());
        botBroke += match["enemy"].GetInt();
    }
    EXPECT_GT(botBroke, 0) << first.out;
    EXPECT_EQ(scenarios::jsonLinesOf(second.out, "{\"mode\":\"versus\"").size(), 2u) << second.out;
    // From the first result line to the end, the outputs must be identical; whatever was printed
    // earlier is not compared.
    EXPECT_EQ(first.out.substr(first.out.find("{\"mode\"")), second.out.substr(second.out.find("{\"mode\"")));
}

// The bot's process killed mid-match is an opponent lost; the player's
// program killed takes its bot with it.
TEST(VersusScenario, ABotKilledMidMatchIsALostOpponentAndABotNeverOutlivesItsPlayer) {
    // The folder's path is on the program's command line, and botOf finds the program by it.
    const std::string data = (scenarios::scratchDir() / "bot-killed").string();
    Result r;
    // runVortalin returns only when the program has ended, so it needs a thread for the bot to be
    // killed meanwhile. `r` is read only after the join.
    std::thread player([&] {
        r = runVortalin("--bot-level easy --data " + data,
                        "start versus bot\nuntil game.order=3 within 10\nwait popups=106 within 30\ndump\n"
                        "press 0\nuntil scene=MainMenuScene within 5\n");
    });
    const pid_t bot = botOf(data);
    ASSERT_GT(bot, 0);
    // The match has to reach order 3 before the kill: the script waits for it, and the check for
    // popup 105 expects a match that was running.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(bot, SIGKILL);
    player.join();
    ASSERT_EQ(r.status, 0) << r.out;
    const auto dumps = scenarios::dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 1u) << r.out;
    EXPECT_TRUE(scenarios::hasPopup(dumps[0], 105)) << "the match was under way: it has its result";

    // A different folder from the first half, so botOf cannot match a process of that run.
    const std::string orphan = (scenarios::scratchDir() / "bot-orphan").string();
    std::thread doomed(
        [&] { runVortalin("--data " + orphan, "start versus bot\nwait game.order=12 within 60\n"); });
    const pid_t second = botOf(orphan);
    ASSERT_GT(second, 0);
    // Only the bot's direct parent is killed. The bot itself and any other process that merely
    // holds the path are spared, so the bot has to notice the loss by itself.
    for (pid_t program : processesWith(orphan))
        if (program != second && processesWith("--versus-peer", program).size() == 1)
            ::kill(program, SIGKILL);
    doomed.join();
    // Gone, or ended and waiting for whoever inherited it to collect it.
    auto ended = [second] {
        std::ifstream stat("/proc/" + std::to_string(second) + "/stat");
        std::string line;
        // No stat file means the process has been collected; state Z, two characters after the
        // last ')', means it has ended but has not been.
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    bool gone = false;
    // Up to 250 checks 20 ms apart, about 5 seconds, as the bot need not end at the same instant
    // as its player.
    for (int i = 0; i < 250 && !gone; ++i) {
        gone = ended();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the bot outlived its player";
}

TEST(VersusScenario, AMatchAgainstTheHostsBotReachesTheVersusResult) {
    Result r =
        runVortalin("--seed 5",
                    "start versus bot\nuntil game.order=2 within 10\nuntil game.order=3 within 10\ndump\n"
                    "until game.order=12 within 130\nseconds 1\ndump\npress 2\n"
                    "until scene=MainMenuScene within 2\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Bot (normal)"), std::string::npos) << "the player can tell it is the computer";
    // The searches are chained: the result popup counts only after the dump at order 3, and the
    // counters only from the result on, so zeros shown at the start of play do no harm.
    const std::size_t playing = r.out.find("\"order\":3,");
    ASSERT_NE(playing, std::string::npos);
    // The result is up, and the bot's panel counted past zero on the way.
    const std::size_t over = r.out.find("\"popups\":[105", playing);
    ASSERT_NE(over, std::string::npos) << r.out.substr(0, 3000);
    EXPECT_EQ(r.out.find("\"0/52\",\"0/52\"", over), std::string::npos) << r.out.substr(over, 3000);
}

// A match cannot wait while the application is in the background: it is
// left, and the main menu comes up once the application is back.
TEST(VersusScenario, GoingToTheBackgroundLeavesAMatchAgainstTheBot) {
    // The 3 seconds in the menu before the dump give a late notice time to show, which the empty
    // popup list would then reveal.
    Result r = runVortalin("--seed 5",
                           "start versus bot\nuntil game.order=3 within 20\nbackground\nframes 30\n"
                           "foreground\nuntil scene=MainMenuScene within 2\nseconds 3\ndump\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // The last dump starts here; searching from it keeps earlier output from satisfying the two
    // checks.
    const std::size_t menu = r.out.rfind("{\"frame\"");
    ASSERT_NE(menu, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"scene\":\"MainMenuScene\"", menu), std::string::npos) << r.out.substr(menu, 400);
    EXPECT_NE(r.out.find("\"popups\":[]", menu), std::string::npos) << r.out.substr(menu, 400);
}

}  // namespace
