// Replays: a run recorded through the runner plays back to the same final
// dump, and a replay that no longer matches says at which frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

using scenarios::Result;

// Runs the program through the shell in the current folder, with its errors joined to its output.
// The pipe is read to its end before pclose(), as a program with much to say would otherwise block
// on a full pipe. The status is the exit code, or -1 when the program was ended by a signal or the
// pipe could not be opened.
Result runProgram(const std::string& args) {
    Result result;
    FILE* pipe = popen((std::string(VORTALIN_BIN) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they were recorded, since the tests cut and compare the text
    // exactly. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes the first occurrence only. A text that is not found is reported as a failure and comes
// back unchanged, so an edit that did not take hold cannot go unnoticed.
std::string replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// From the menu into a classic game, two volleys aimed by hand, a trip to
// the background and back (which opens the pause panel).
const char* kGame =
    "seconds 3\npress 1\nseconds 2\n"
    "touch down 360 400\ntouch move 300 420\ntouch up 300 420\nseconds 6\n"
    "touch down 360 400\ntouch move 430 410\ntouch up 430 410\nseconds 6\n"
    "background\nforeground\nframes 30\ndump\n";

class ReplayScenario : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The data folder is emptied so that the game
    // starts as for a new player, and every test then works from this single recording.
    static void SetUpTestSuite() {
        std::filesystem::remove_all(scenarios::scratchDir() / "data");
        recorded_ = scenarios::runVortalin("--seed 5 --record " + file("game.rep"), kGame);
    }
    static std::string file(const std::string& name) { return (scenarios::scratchDir() / name).string(); }
    static std::string write(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is completely
        // on disk before the program is given the path.
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    // Static because the suite's set-up has no test object; the tests only read it.
    static Result recorded_;
};
Result ReplayScenario::recorded_;

TEST_F(ReplayScenario, AReplayEndsInTheDumpTheRecordedRunEndedIn) {
    ASSERT_EQ(recorded_.status, 0) << recorded_.out;
    const std::string replay = readFile(file("game.rep"));
    // The script waits three seconds before its first press, and at 60 frames a second that is
    // frame 180.
    ASSERT_NE(replay.find("\n180 press 1\n"), std::string::npos) << replay;
    ASSERT_NE(replay.find(" background\n"), std::string::npos);
    // Takes what follows the last dump line's keyword. The 6 is the length of the newline, "dump"
    // and the space, so the expected text keeps its closing newline, as the program's output does.
    const std::string dump = replay.substr(replay.rfind("\ndump ") + 6);

    Result played = runProgram("--headless --replay " + file("game.rep"));
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(played.out, dump);
    // The recorded run's own last dump shows the same game.
    const auto game = [](const std::string& line) { return line.substr(line.find("\"game\""), 400); };
    EXPECT_EQ(game(played.out), game(recorded_.out.substr(recorded_.out.rfind("{\"frame\""))));
}

TEST_F(ReplayScenario, AnEditedReplaySaysWhereItDiverges) {
    ASSERT_EQ(recorded_.status, 0) << recorded_.out;
    const std::string replay = readFile(file("game.rep"));
    struct Case {
        std::string name, from, to, says;
    };
    // Each edit breaks another thing: the path of a shot, the recorded final state, and a press
    // that has to find its button. The 9 goes in front of the digits already there, so a score of
    // 120 would become 9120.
    const Case cases[] = {
        {"a shot aimed elsewhere", "touch move 430 410", "touch move 250 410", "diverges at frame "},
        {"a score raised in the dump", "\"score\":", "\"score\":9", "the final state is not the recording's"},
        {"a press of nothing", "press 1", "press 987654", "no visible, enabled menu item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result played =
            runProgram("--headless --replay " + write("edited.rep", replace(replay, c.from, c.to)));
        EXPECT_EQ(played.status, 1) << played.out;
        EXPECT_NE(played.out.find(c.says), std::string::npos) << played.out;
    }
}

TEST_F(ReplayScenario, BadReplayFilesAreRefusedWithOneClearLine) {
    const std::string replay = readFile(file("game.rep"));
    // One recording with its last 40 bytes cut off, one file of 10 x 1048576 = 10485760 bytes that
    // is over the size limit, and one with an unknown format number.
    const std::pair<std::string, std::string> cases[] = {
        {replay.substr(0, replay.size() - 40), "refused: truncated"},
        {std::string(10u << 20, '#'), "refused: longer than 8 MB"},
        {"vortalin-replay 99\n", "refused: unknown replay format"},
    };
    for (const auto& [text, says] : cases) {
        SCOPED_TRACE(says);
        Result played = runProgram("--headless --replay " + write("bad.rep", text));
        EXPECT_EQ(played.status, 1);
        EXPECT_NE(played.out.find(says), std::string::npos) << played.out.substr(0, 300);
        // A single newline means that the refusal is all the program printed.
        EXPECT_EQ(std::count(played.out.begin(), played.out.end(), '\n'), 1) << played.out.substr(0, 300);
    }
}

}  // namespace
