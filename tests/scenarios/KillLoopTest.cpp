// The player's progress against kill -9: the game's program plays a stage
// (rubies bought, items used, the stage cleared) and is killed at a random
// moment, with the real game server up for some launches and down for the
// others; after each kill a launch with the server up delivers what waits,
// and the server's copy must then equal the device's record, field by field.
// VORTALIN_KILLS sets the number of kills (default 25), VORTALIN_KILL_SEED
// the seed of the moments and of the server's ups and downs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Random.h"
#include "tests/scenarios/ServerScenario.h"

namespace {

using scenarios::dumpsOf;
using scenarios::Result;

namespace fs = std::filesystem;

// One round of play in stage 1 (one block): 100 rubies bought in the
// in-game shop, the add-ball item, then the shake that clears the block
// (both paid with rubies once the free ones are gone), and from the result
// through the main menu into the stage again.
const char* const kRound =
    "until game.order=3\n"
    "press 20\nseconds 1\npress 101\nframes 5\npress 2\nseconds 1.5\npress 100\nseconds 1\n"
    "until game.order=3\npress 12\nframes 40\n"
    "until game.order=3\npress 11\n"
    "until popups=105 within 30\nseconds 5\npress 1\nuntil scene=MainMenuScene\nstart stage 1\n";

int envInt(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

class KillLoop : public scenarios::ServerScenario {
  protected:
    // Starts the program on the play script and kills it with SIGKILL after
    // `ms` milliseconds (if it has not ended by then); true when it ended
    // on its own with status 0.
    bool playAndKill(const std::string& url, int ms, const std::string& tracer = "") {
        const fs::path script = dir_ / "play.txt";
        {
            std::ofstream out(script);
            out << "seconds 1\nstart stage 1\n";
            for (int i = 0; i < 4; ++i) out << kRound;
        }
        const std::string data = (dir_ / "data").string();
        const std::string scriptArg = script.string();
        std::vector<std::string> args;
        if (!tracer.empty()) {
            std::istringstream words(tracer);
            for (std::string word; words >> word;) args.push_back(word);
        }
        for (const std::string& arg : {std::string(VORTALIN_BIN), std::string("--headless"),
                                       std::string("--data"), data, std::string("--script"), scriptArg,
                                       std::string("--server"), url, std::string("--store-key"), storeKey_})
            args.push_back(arg);
        const std::string assets = assets_.arg();
        args.push_back(assets.substr(0, assets.find(' ')));
        args.push_back(assets.substr(assets.find(' ') + 1));
        const std::string log = (dir_ / "play.log").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A value of the account's record file `base` ("" when absent).
    std::string recordKey(const std::string& base, const std::string& user, const std::string& key) {
        const std::string path = (dir_ / "data" / (base + "_" + user + ".txt")).string();
        std::ifstream in(path);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        auto keys = engine::FileUtil::valueMapFromXml(text, path);
        if (!keys) return "";
        auto it = keys->find(key);
        return it == keys->end() ? "" : it->second.asString();
    }

    // Delivers what waits and compares; the text of every difference.
    std::string deliverAndCompare() {
        Result run = play(std::string(scenarios::kLoggedIn) + scenarios::kDelivered + "dump\n");
        auto dumps = dumpsOf(run.out);
        if (run.status != 0 || dumps.size() != 1)
            return "the delivering launch failed: " + run.out.substr(0, 3000);
        const auto& dump = dumps[0];
        const auto& record = dump["record"];
        std::string why;
        if (dump["net"]["outOfSync"].GetBool())
            why += "out of sync (code " + std::to_string(dump["net"]["outSyncCode"].GetInt()) + "); ";
        const std::string user = record["userId"].GetString();
        rapidjson::Document stored;
        const std::string text = admin("record " + user);
        stored.Parse(text.c_str());
        if (!stored.IsObject()) return why + "no server copy: " + text;
        auto joined = [](const rapidjson::Value& list) {
            std::string out;
            for (const auto& v : list.GetArray())
                out += (out.empty() ? "" : ",") + std::to_string(v.GetInt());
            return out;
        };
        auto same = [&](const char* member, const std::string& device) {
            const auto& value = stored[member];
            const std::string server = value.IsString() ? value.GetString()
                                       : value.IsBool() ? (value.GetBool() ? "1" : "0")
                                                        : std::to_string(value.GetInt());
            if (server != device)
                why += std::string(member) + " server " + server + " device " + device + "; ";
        };
        same("StageInfos", joined(record["stages"]));
        same("Props", joined(record["items"]));
        same("Ruby", std::to_string(record["ruby"].GetInt()));
        same("UsingBall", std::to_string(record["ballKind"].GetInt()));
        same("SkinId", std::to_string(record["skin"].GetInt()));
        same("ClassicBestScore11", std::to_string(record["classicBest"].GetInt()));
        std::string owned;
        for (int ball = 0; ball < 36; ++ball)
            if (!recordKey("savedGameData", user, "eSaveKind_GetBallList" + std::to_string(ball)).empty())
                owned += (owned.empty() ? "" : ",") + std::to_string(ball);
        same("OwnedBall", owned);
        same("BonusCount", recordKey("etcGameData", user, "eSaveKind_BonusPoint"));
        same("BonusOrder", recordKey("etcGameData", user, "eSaveKind_BonusOrder"));
        same("TodayBonusId", recordKey("etcGameData", user, "eSaveKind_TodayBonusCount"));
        same("Sound", recordKey("etcGameData", user, "eSaveKind_SoundOption"));
        return why;
    }
};

// Two kinds of moment, taken in turn: a random time into the play, and the
// N-th call of a file-changing system call (strace's fault injection kills
// the process as it enters the call), since the moments between a record
// file and its cached operation last microseconds and a clock rarely hits
// them.
TEST_F(KillLoop, EveryKillEndsWithTheServerCopyEqualToTheDeviceRecord) {
    const int kills = envInt("VORTALIN_KILLS", 25);
    engine::Random random(static_cast<std::uint64_t>(envInt("VORTALIN_KILL_SEED", 26)));
    ASSERT_EQ(play(std::string(scenarios::kLoggedIn) + scenarios::kDelivered).status, 0);
    // How long a whole play takes here, so that the kills fall inside it,
    // and how often it makes each call.
    const auto started = std::chrono::steady_clock::now();
    const bool played = playAndKill(url_, 60000);
    const int playMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count());
    if (!played) {
        std::ifstream in(dir_ / "play.log");
        const std::string log(std::istreambuf_iterator<char>(in), {});
        FAIL() << "the play does not run to its end: "
               << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    }
    ASSERT_EQ(deliverAndCompare(), "") << "without a kill";
    // The calls the play's main thread makes (strace counts each thread's
    // calls on its own), from its first record file on: the moments before
    // hold no progress to lose.
    const std::vector<std::string> calls = {"rename", "pwrite64", "fdatasync", "fsync"};
    std::map<std::string, int> counts, firstCounted;
    const fs::path trace = dir_ / "trace.txt";
    // Slowed down by the tracer, the play may meet the server's answers at
    // other moments and stop early; the counts are an upper bound anyway.
    playAndKill(
        url_, 60000, "strace -f -qq -o " + trace.string() + " -e trace=" + [&] {
            std::string list;
            for (const auto& call : calls) list += (list.empty() ? "" : ",") + call;
            return list;
        }());
    {
        std::ifstream in(trace);
        std::string mainThread;
        bool recordSeen = false;
        for (std::string line; std::getline(in, line);) {
            const std::string thread = line.substr(0, line.find(' '));
            if (mainThread.empty()) mainThread = thread;
            if (thread != mainThread) continue;
            for (const auto& call : calls) {
                if (line.find(" " + call + "(") == std::string::npos) continue;
                ++counts[call];
                if (!recordSeen && call == "rename" &&
                    (line.find("mapcleardata_") != std::string::npos ||
                     line.find("savedGameData_") != std::string::npos ||
                     line.find("etcGameData_") != std::string::npos)) {
                    recordSeen = true;
                    for (const auto& each : calls) firstCounted[each] = counts[each] - (each == call ? 1 : 0);
                }
            }
        }
    }
    ASSERT_GT(counts["rename"], firstCounted["rename"]);
    ASSERT_EQ(deliverAndCompare(), "") << "traced, without a kill";

    int mismatches = 0;
    std::string first;
    for (int kill = 0; kill < kills; ++kill) {
        // The server is up for six launches of ten.
        const bool up = random.range(0, 9) < 6;
        const std::string down = url_;
        if (!up) server_.reset();
        std::string moment;
        if (kill % 2 == 0) {
            const int ms = random.range(1, playMs);
            moment = std::to_string(ms) + " ms";
            playAndKill(down, ms);
        } else {
            const std::string& call =
                calls[static_cast<std::size_t>(random.range(0, static_cast<int>(calls.size()) - 1))];
            const int nth =
                random.range(firstCounted[call] + 1, std::max(firstCounted[call] + 1, counts[call]));
            moment = call + " " + std::to_string(nth);
            playAndKill(down, 60000,
                        "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                            ":signal=KILL:when=" + std::to_string(nth));
        }
        if (!up) startServer();
        const std::string why = deliverAndCompare();
        if (!why.empty()) {
            ++mismatches;
            if (first.empty())
                first = "kill " + std::to_string(kill) + " at " + moment +
                        (up ? " (server up): " : " (server down): ") + why;
        }
    }
    std::printf("KILLS %d play %d ms, mismatches %d\n", kills, playMs, mismatches);
    EXPECT_EQ(mismatches, 0) << first;
}

}  // namespace
