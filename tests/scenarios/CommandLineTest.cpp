// The program's command line and the ends of its runs: what a script user or
// a test harness sees when an option, a folder or a script is not what it
// should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scenarios/RunVortalin.h"

namespace {

using scenarios::Result;
using scenarios::runProgram;

// Three turns of automatic play end the run with status 0, so reaching the limit counts as a
// normal end; the output has to give both the turn count and the reason for stopping.
TEST(CommandLine, TheBotStopsAClassicGameAtItsTurnLimitAndSaysSo) {
    const std::string data = (scenarios::scratchDir() / "bot-data").string();
    Result r = runProgram("--headless --data " + data + " --autoplay default --start classic --turns 3");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"turns\":3,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"stopped\":\"turn limit\""), std::string::npos) << r.out;

    // A limit of 0 is refused as a bad option. These tests expect status 2 for an unusable option
    // and status 1 for a script that cannot be read or carried out.
    Result bad = runProgram("--headless --autoplay default --start classic --turns 0");
    EXPECT_EQ(bad.status, 2) << bad.out;
    EXPECT_NE(bad.out.find("--turns takes"), std::string::npos) << bad.out;
}

// The skin switch of the game screen saves at once, and the dump shows the
// record, so two launches tell whether progress came back.
const char* const kSwitchSkin = "start classic\nuntil game.order=3\npress 21\nframes 2\ndump\n";
// Presses nothing, so a setting that differs from its default in this dump must have been read
// from the data folder.
const char* const kDumpOnly = "frames 1\ndump\n";

// Returns the bare name, not the path, so the program has to be started with `dir` as its working
// folder to find the script. The temporary stream closes at the end of its statement, which puts
// the whole text on disk before the caller launches anything.
std::string writeScript(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return name;
}

// Two launches share one working folder and the same relative --data. The first changes the skin
// and the second merely looks, so the value can reach the second through the disk alone.
TEST(CommandLine, ARelativeDataFolderIsReadBackOnTheNextLaunch) {
    const std::filesystem::path work = scenarios::scratchDir() / "relative";
    std::filesystem::create_directories(work);
    const std::string change = writeScript(work, "change.txt", kSwitchSkin);
    const std::string look = writeScript(work, "look.txt", kDumpOnly);
    Result first = runProgram("--headless --data d12 --script " + change, work);
    ASSERT_EQ(first.status, 0) << first.out;
    // The changed value must show here first; otherwise finding it after the second launch would
    // say nothing about saving.
    ASSERT_NE(first.out.find("\"skin\":0"), std::string::npos) << first.out;
    Result second = runProgram("--headless --data d12 --script " + look, work);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("\"skin\":0"), std::string::npos) << second.out;
    // The settings file has to lie under the working folder, which shows what the relative name
    // was resolved against.
    EXPECT_TRUE(std::filesystem::exists(work / "d12" / "etcGameData.txt"));
}

// No --data is passed, so the folder comes from the environment. XDG_DATA_HOME must be an absolute
// path to count; with `relxdg` the program has to fall back to .local/share under HOME, and HOME
// points into the scratch folder so that the real one stays untouched.
TEST(CommandLine, ARelativeXdgDataHomeIsIgnored) {
    const std::filesystem::path work = scenarios::scratchDir() / "xdg";
    std::filesystem::create_directories(work / "home");
    const std::string change = writeScript(work, "change.txt", kSwitchSkin);
    const std::string env =
        "env -u VORTALIN_TEST HOME='" + (work / "home").string() + "' XDG_DATA_HOME=relxdg";
    Result r = runProgram("--headless --script " + change, work, env);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::filesystem::exists(work / "home/.local/share/vortalin/etcGameData.txt"));
    // Finding the file under HOME is not enough: the ignored name must not have been created in
    // the working folder either.
    EXPECT_FALSE(std::filesystem::exists(work / "relxdg"));
}

TEST(CommandLine, ASettingThatCannotBeSavedIsToldToThePlayerOnce) {
    const std::filesystem::path work = scenarios::scratchDir() / "unsaved";
    // A folder where the settings file belongs stops its writes, as a
    // read-only or full folder would.
    std::filesystem::create_directories(work / "data" / "etcGameData.txt");
    // The first game started saves the review counter to that file.
    const std::string play =
        writeScript(work, "play.txt", "start classic\nuntil game.order=3\nframes 2\ndump\n");
    // The language is fixed because the check below looks for the English wording of the notice.
    // The run still ends with status 0, since a failed save must not stop the game.
    Result r = runProgram("--headless --lang en --data data --script " + play, work);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"Notice\",\"Your progress could not be saved on this device."), std::string::npos)
        << r.out;
}

TEST(CommandLine, AnEmptyOrUnusableDataFolderIsAnError) {
    const std::filesystem::path work = scenarios::scratchDir();
    const std::string look = writeScript(work, "look.txt", kDumpOnly);
    // The kernel's own folders take no file, whatever the user.
    for (const char* data : {"''", "/dev/null/below-a-file", "/proc/self"}) {
        Result r = runProgram(std::string("--headless --data ") + data + " --script " + look, work);
        EXPECT_EQ(r.status, 2) << data << ": " << r.out;
        EXPECT_NE(r.out.find("--data"), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
    }
}

// Links placed in the data folder send nothing outside it: the host's folder
// linked elsewhere and the analytics file linked to a file outside.
TEST(CommandLine, LinksInTheDataFolderAreNotFollowed) {
    namespace fs = std::filesystem;
    const fs::path work = scenarios::scratchDir();
    const fs::path data = work / "linked", outside = work / "outside";
    fs::remove_all(data);
    fs::remove_all(outside);
    fs::create_directories(data);
    fs::create_directories(outside);
    std::ofstream(outside / "an.jsonl").flush();
    fs::create_directory_symlink(outside, data / "host");
    fs::create_symlink(outside / "an.jsonl", data / "analytics.jsonl");
    const std::string look = writeScript(work, "look.txt", kDumpOnly);
    Result r = runProgram("--headless --data " + data.string() + " --script " + look, work);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), {}),
              std::vector<fs::path>{outside / "an.jsonl"});
    EXPECT_EQ(fs::file_size(outside / "an.jsonl"), 0u);
    EXPECT_NE(r.out.find("symbolic link"), std::string::npos) << r.out;
}

// The quit dialog of the main menu: a modal veil, and a "Yes" that ends the
// application.
TEST(CommandLine, ScriptsEndAsTheApplicationDoes) {
    const std::string quitDialog = "until scene=MainMenuScene\nkey back\nframes 2\n";
    struct Case {
        const char* what;
        std::string script;
        int status;
        const char* message;  // in the output, or "" for none
    };
    const Case cases[] = {
        {"a press under the dialog's veil", quitDialog + "press 1\ndump\n", 1,
         "s.txt:4: no visible, enabled"},
        {"the dialog's own button", quitDialog + "press 11\nframes 1\n", 0, ""},
        {"Yes with lines left", quitDialog + "press 10\nframes 5\ndump\n", 1,
         "s.txt:4: the application ended"},
        {"Yes as the last line", quitDialog + "press 10\n# nothing more\n\n", 0, ""},
    };
    for (const Case& c : cases) {
        Result r = scenarios::runVortalin("", c.script);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
        // An empty text is found in every string, so a case without a message would pass this
        // check without testing anything.
        if (*c.message) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
        }
        // A press that slipped past the dialog and started a game would show as this scene in a
        // later dump.
        EXPECT_EQ(r.out.find("\"scene\":\"VortalinGame\""), std::string::npos) << c.what;
    }
}

// Four ways for a script to be unusable: a device that never ends, a folder, a file that is too
// large and one that does not exist. The run must end with status 1 and name the script, and must
// not hang on /dev/zero.
TEST(CommandLine, AScriptMustBeABoundedRegularFile) {
    const std::filesystem::path work = scenarios::scratchDir() / "scripts";
    std::filesystem::create_directories(work / "folder");
    // 2u << 20 is 2,097,152 newlines, or 2 MiB of blank lines. No line holds a wrong command, so
    // the size is what gets it refused.
    std::ofstream(work / "huge.txt") << std::string(2u << 20, '\n');
    for (const char* script : {"/dev/zero", "folder", "huge.txt", "missing.txt"}) {
        Result r = runProgram(std::string("--headless --data d --script ") + script, work);
        EXPECT_EQ(r.status, 1) << script << ": " << r.out;
        EXPECT_NE(r.out.find("vortalin: "), std::string::npos) << script << ": " << r.out;
        EXPECT_NE(r.out.find(script), std::string::npos) << script << ": " << r.out;
    }
}

}  // namespace
