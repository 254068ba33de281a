/*
 * Checks that a replay survives being written as text and parsed again, that damaged texts are
 * refused with a fitting reason, that an account's record files are renamed for playback, and that
 * old replays are pruned from their folder. One sample replay serves the writing, the damaging and
 * the pruning, so a change to its values reaches several tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/Replay.h"
#include "tests/engine/TempDir.h"

namespace desktop {
namespace {

// A valid replay: frames do not go backwards, two inputs may share a frame (61), and the end frame
// 120 is not before the last input at 95. The bad-file cases search its text for pieces such as
// "90 press 3" and "end 120", so change both together.
Replay sample() {
    Replay r;
    r.version = "1.0.0";
    r.seed = 42;
    r.width = 1080;
    r.height = 1920;
    r.language = "ko";
    r.clock = 1798000000;
    r.start = "daily 2026-12-24";
    // The explicit length of 10 keeps the zero byte and what follows; without it the string would
    // stop after "<x>". The zero, 0xff and newline show that file contents come back byte for
    // byte.
    r.files = {{"UserDefault.xml", std::string("<x>\0\xff\n</x>", 10)}, {"mapcleardata.txt", "a"}};
    r.events = {{0, "touch down 360.25 400.5"},
                {60, "check 0123456789abcdef"},
                {61, "key back down"},
                {61, "key back up"},
                {90, "press 3"},
                {95, "touch cancel"}};
    r.endFrame = 120;
    r.endCheck = "fedcba9876543210";
    r.finalDump = R"({"frame":120})";
    return r;
}

TEST(ReplayTest, AReplayReadsBackAsItWasWritten) {
    const Replay written = sample();
    Replay read;
    std::string error;
    ASSERT_TRUE(parseReplay(toText(written), read, error)) << error;
    // Comparing the two texts covers every field that toText writes. The checks after it look at
    // the parsed values themselves, since something toText left out would be missing from both
    // sides.
    EXPECT_EQ(toText(read), toText(written));
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].bytes, written.files[0].bytes);
    EXPECT_EQ(read.start, "daily 2026-12-24");
}

// A replay plays without an account, from the plain names: the signed-in
// account's files take them, the device's own and other accounts' stay out.
TEST(ReplayTest, TheAccountsRecordFilesTakeThePlainNames) {
    const std::vector<Replay::File> files = {
        {"UserDefault.xml", "kv"},        {"etcGameData.txt", "device"},      {"etcGameData_7.txt", "seven"},
        {"issavedGameData.txt", "flag"},  {"mapcleardata_12.txt", "12"},      {"mapcleardata_7.txt", "map7"},
        {"savedGameData_7.txt", "game7"}, {"savedGameData.txt", "devicegame"}};
    auto names = [](const std::vector<Replay::File>& list) {
        std::string text;
        for (const Replay::File& f : list) text += f.name + "=" + f.bytes + " ";
        return text;
    };
    // For account 7, "seven" replaces "device" under the plain name and the file of account 12 is
    // dropped. Files without an account copy, such as UserDefault.xml, pass through. The joined
    // string also fixes the order of the result.
    EXPECT_EQ(names(recordFilesAs(files, "7")),
              "UserDefault.xml=kv etcGameData.txt=seven issavedGameData.txt=flag mapcleardata.txt=map7 "
              "savedGameData.txt=game7 ");
    // With no account the list comes back unchanged, suffixed names included.
    EXPECT_EQ(names(recordFilesAs(files, "")), names(files));
}

TEST(ReplayTest, BadFilesAreRefusedWithTheirReason) {
    const std::string good = toText(sample());
    // Changes the first occurrence only. The piece must be present in the sample's text: otherwise
    // find gives npos and replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string name, text, reason;
    };
    // The ten-megabyte text opens with a valid header, so its size is what gets it refused. "end
    // 70" falls before the inputs at frames 90 and 95.
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"no final dump", good.substr(0, good.find("dump ")),
         "truncated: the file ends before its final dump"},
        {"out of order", replaced("90 press 3", "30 press 3"),
         "inputs out of frame order (frame 30 after frame 61)"},
        {"unknown format", replaced("vortalin-replay 1", "vortalin-replay 7"), "unknown replay format \"7\""},
        {"junk", std::string(4096, 'x'), "not a replay file"},
        {"ten megabytes", "vortalin-replay 1\n" + std::string(10u << 20, 'j'), "longer than 8 MB"},
        {"a path for a file", replaced("file mapcleardata.txt", "file ../../etc/passwd"),
         "is no record file"},
        {"an unknown input", replaced("press 3", "run rm"), "\"run rm\" is no input"},
        {"a touch off the numbers", replaced("360.25", "nan"), "is no input"},
        {"the end before an input", replaced("end 120", "end 70"), "the end comes before the last input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay read;
        std::string error;
        EXPECT_FALSE(parseReplay(c.text, read, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ReplayTest, OnlyTheNewestTwentyReplaysAreKept) {
    engine::testing::TempDir dir;
    const std::string folder = dir.file("replays");
    // Shares the folder and the .txt extension with the replays, so pruning has to tell them apart
    // by name.
    dir.write("replays/notes.txt", "mine");
    std::string error;
    for (int i = 0; i < 25; ++i) {
        char name[64];
        // The two-digit counter makes the names sort by age. Of 00 to 24 the newest twenty are 05
        // to 24, hence the 200005 expected below.
        std::snprintf(name, sizeof name, "replay-20261224-2000%02d-1-game.txt", i);
        ASSERT_FALSE(keepReplay(folder, name, toText(sample()), error).empty()) << error;
    }
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt" && entry.path().filename() != "notes.txt")
            kept.push_back(entry.path().filename());
    }
    // Directory iteration has no set order, so the oldest name is at the front only after sorting.
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), kKeptReplays);
    EXPECT_EQ(kept.front(), "replay-20261224-200005-1-game.txt");
    EXPECT_TRUE(std::filesystem::exists(dir.file("replays/notes.txt")));
}

}  // namespace
}  // namespace desktop
