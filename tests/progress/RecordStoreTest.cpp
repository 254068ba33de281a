/*
 * Checks how hGameControl keeps progress in property-list files: one for stages, one for game
 * values, one for settings, and a small one for the saved-game flag. Tests save through the
 * control, or plant a file by hand, then read the file back as text keys or load it into a rebuilt
 * control as a new launch would. A recording host shows which saves are announced and with which
 * path. The damaged, oversized, blocked and interrupted cases hold the control to one rule: memory
 * keeps the progress of the run, and a bad file never replaces it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"

namespace {

using engine::FileUtil;
using engine::ValueMap;
// Keeps the saved-game calls instead of telling a host.
class RecordingSavedGameHost : public SavedGameHost {
  public:
    // Compared member by member, so a whole list of calls can be checked in one expectation,
    // including that no extra call was made.
    struct Call {
        int kind;
        std::string name;
        std::string path;
        bool operator==(const Call&) const = default;
    };
    // Keeps copies of the strings, so the record stays valid after the caller's arguments are
    // gone.
    void savedGame_SaveInfo(int kind, const std::string& name, const std::string& path) override {
        calls_.push_back({kind, name, path});
    }
    const std::vector<Call>& calls() const { return calls_; }
    // Lets a test forget the calls of its preparation and judge only what follows.
    void clear() { calls_.clear(); }

  private:
    std::vector<Call> calls_;
};
using Call = RecordingSavedGameHost::Call;

// Text keys as the record files hold them.
using Keys = std::map<std::string, std::string>;

// An initialised game control on an empty writable directory, four stage
// maps, and a host that records the saved-game calls.
class RecordStoreTest : public engine::testing::EngineTest {
  protected:
    // The folder is switched before the control is built, because init() takes its path from there
    // and already loads the record that has no user id.
    void SetUp() override {
        EngineTest::SetUp();
        savedWritable_ = FileUtil::instance().writableDir();
        ASSERT_TRUE(FileUtil::instance().setWritableDir(temp.dir()));
        startControl();
    }
    void TearDown() override {
        hGameControl::destroyInstance();
        // The sound object is a singleton too and takes its on/off setting from the records; left
        // alive, it would carry a switched-off sound into the next test.
        hSound::destroyInstance();
        FileUtil::instance().setWritableDir(savedWritable_);
        EngineTest::TearDown();
    }

    // A new process on the same folder: a fresh object, nothing loaded yet.
    void startControl() {
        hGameControl::destroyInstance();
        control = hGameControl::getInstance();
        ASSERT_TRUE(control->init());
        // Set after init() on every start. It limits which stage a clear can open: with four maps,
        // clearing stage 4 adds no fifth entry.
        control->m_nMaxStage = 4;
        // Attached last, so calls made during init() would not be recorded. The control keeps this
        // pointer until it is destroyed, which TearDown does while the host still exists.
        control->setSavedGameHost(&host);
    }

    // Returns void because the fatal assertion needs it. A failure there leaves only this helper,
    // and the calling test goes on.
    void writeRecord(const std::string& name, const Keys& keys) {
        ValueMap map;
        for (const auto& [key, value] : keys) map[key] = value;
        ASSERT_TRUE(FileUtil::instance().writeValueMap(map, temp.file(name)));
    }
    // Uses a non-fatal check because the function returns a value. A missing or unreadable file
    // therefore fails the test but still yields an empty map, and a later at() on it throws.
    Keys readRecord(const std::string& name) {
        auto map = FileUtil::instance().tryReadValueMap(temp.file(name));
        EXPECT_TRUE(map.has_value()) << name;
        Keys keys;
        if (map)
            for (const auto& [key, value] : *map) keys[key] = value.asString();
        return keys;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(temp.file(name)); }

    engine::testing::TempDir temp;
    hGameControl* control = nullptr;
    RecordingSavedGameHost host;

  private:
    std::string savedWritable_;
};

// A user id is added after an underscore, and an empty id leaves the plain name, which is the
// record of this device. The id is an argument, so a path can be asked for without changing the
// current user.
TEST_F(RecordStoreTest, RecordFileNamesFollowTheUserId) {
    struct Case {
        const char* uid;
        const char* stage;
        const char* game;
        const char* settings;
    };
    const Case cases[] = {
        {"12345", "mapcleardata_12345.txt", "savedGameData_12345.txt", "etcGameData_12345.txt"},
        {"", "mapcleardata.txt", "savedGameData.txt", "etcGameData.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        EXPECT_EQ(control->_getRecordFilename("mapcleardata", c.uid), temp.file(c.stage));
        EXPECT_EQ(control->_getRecordFilename("savedGameData", c.uid), temp.file(c.game));
        EXPECT_EQ(control->_getRecordFilename("etcGameData", c.uid), temp.file(c.settings));
    }
    EXPECT_EQ(control->_getRecordFilename("accountData", ""), temp.file("accountData.txt"));
}

// Only digits may enter a file name; a slash, a sign, a space or a line break gives an empty path.
// Each save and load below then has no file to work on, so the folder stays empty and the host
// hears nothing.
TEST_F(RecordStoreTest, AUserIdThatIsNotDigitsIsRefusedAndNothingIsWritten) {
    for (const char* uid : {"../../etc/x", "12a", "-1", " 12", "12/34", "1\n2"}) {
        SCOPED_TRACE(uid);
        engine::LogCapture log;
        EXPECT_EQ(control->_getRecordFilename("mapcleardata", uid), "");
        // Counted before the saves below, which may write refusals of their own into the same
        // capture.
        EXPECT_EQ(log.count("[kyx]"), 1);

        control->m_sUserId = uid;
        control->m_nRuby = 50;
        control->gameData_Save(eSaveKind_Ruby, 50);
        control->saveStageClearInfo(1, 3);
        control->gameData_Save(eSaveKind_Skin, 0);
        control->_saveAllStages();
        control->_loadAllGameData(uid);
        EXPECT_TRUE(FileUtil::instance().listFiles(temp.dir()).empty());
        EXPECT_TRUE(host.calls().empty());
        // Memory still holds the result for this run.
        EXPECT_EQ(control->m_aStageResultInfo[0], 3);
    }
}

// A clear keeps the better of the old and new stars and opens the next stage if there is one. From
// {1, -1}, three stars on stage 1 give {3, 0}: the first entry rises and the locked one becomes
// open. From {2, 0}, one star changes nothing.
TEST_F(RecordStoreTest, StageClearsRecordTheBestResultAndOpenTheNextStage) {
    struct Case {
        const char* what;
        std::vector<int> before;
        int stage;
        int stars;
        std::vector<int> after;
        Keys written;  // keys the stage file must hold afterwards
    };
    const Case cases[] = {
        {"fresh record",
         {0},
         1,
         2,
         {2, 0},
         {{"m_aStageResultInfo[0]", "2"}, {"m_aStageResultInfo[1]", "0"}, {"NowStagePlayed", "0"}}},
        {"replay with fewer stars",
         {2, 0},
         1,
         1,
         {2, 0},
         {{"m_aStageResultInfo[0]", "2"}, {"m_aStageResultInfo[1]", "0"}}},
        {"locked next stage opens",
         {1, -1},
         1,
         3,
         {3, 0},
         {{"m_aStageResultInfo[0]", "3"}, {"m_aStageResultInfo[1]", "0"}}},
        {"last stage map", {3, 3, 3, 0}, 4, 3, {3, 3, 3, 3}, {{"m_aStageResultInfo[3]", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts without a stage file, so every key found later was written by this one
        // call.
        std::filesystem::remove(temp.file("mapcleardata.txt"));
        host.clear();
        control->m_aStageResultInfo = c.before;
        // Set to true so that the "0" expected for NowStagePlayed in the first row shows the clear
        // resetting it.
        control->m_bNowStagePlayed = true;
        control->m_nNowStage = c.stage;

        control->saveStageClearInfo_Now(c.stars);

        EXPECT_EQ(control->m_aStageResultInfo, c.after);
        const Keys file = readRecord("mapcleardata.txt");
        // Only the listed keys are compared. The placeholder text makes a missing key fail with a
        // readable message instead of an exception.
        for (const auto& [key, value] : c.written)
            EXPECT_EQ(file.count(key) ? file.at(key) : "(absent)", value) << key;
        // The key one past the end must be absent: after clearing stage 4 of 4 there is no
        // m_aStageResultInfo[4].
        EXPECT_FALSE(file.count("m_aStageResultInfo[" + std::to_string(c.after.size()) + "]"));
        EXPECT_EQ(host.calls(),
                  (std::vector<Call>{{0, "SavedGame_StageInfo", temp.file("mapcleardata.txt")}}));
    }
}

// A worse result does not change the list, yet the save still runs in full: the file is written
// and the host is told a second time.
TEST_F(RecordStoreTest, ReplayingWithFewerStarsStillRewritesAndNotifies) {
    control->saveStageClearInfo(1, 2);
    control->saveStageClearInfo(1, 1);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 0}));
    EXPECT_EQ(readRecord("mapcleardata.txt").at("m_aStageResultInfo[0]"), "2");
    EXPECT_EQ(host.calls().size(), 2u);
}

// Results behind a locked stage are never loaded; a full save of what was
// loaded drops them, or the stage it opens would bring them back.
TEST_F(RecordStoreTest, AFullSaveOfTheStagesLoadsBackAsItWasSaved) {
    // Stage 2 holds -7, which counts as locked, so loading stops there and opens it as 0 because
    // stage 1 has stars. If the full save left the old third key in place, the file would read 2,
    // 0, 3; stage 2 would no longer stop the loading and the next load would give {2, 0, 3}.
    writeRecord("mapcleardata.txt", {{"m_aStageResultInfo[0]", "2"},
                                     {"m_aStageResultInfo[1]", "-7"},
                                     {"m_aStageResultInfo[2]", "3"},
                                     {"NowStagePlayed", "1"}});
    control->m_aStageResultInfo = {0};
    control->loadStageClearInfo("");
    ASSERT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 0}));
    control->_saveAllStages();
    // Put back to the opening value so that the second result can come only from the file.
    control->m_aStageResultInfo = {0};
    control->loadStageClearInfo("");
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 0}));
    EXPECT_EQ(control->m_nTotalStar, 2);
}

// A locked entry ends the list, but is opened as 0 if the stage before it has stars: 3 and -1 load
// as {3, 0}, while 0 and -1 load as {0}. A key that is absent ends the list without opening
// anything, so 99 and 2 give {3, 2} with no third entry.
TEST_F(RecordStoreTest, StageFilesLoadUpToTheFirstLockedStage) {
    struct Case {
        const char* first;
        const char* second;
        std::vector<int> loaded;
        int totalStar;
    };
    const Case cases[] = {
        {"3", "-1", {3, 0}, 3},
        {"3", "0", {3, 0}, 3},
        {"0", "-1", {0}, 0},
        // Out-of-range results are held to locked..three stars.
        {"99", "2", {3, 2}, 5},
        {"2147483647", "2147483647", {3, 3}, 6},
        {"2", "-7", {2, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "," + c.second);
        writeRecord("mapcleardata.txt", {{"m_aStageResultInfo[0]", c.first},
                                         {"m_aStageResultInfo[1]", c.second},
                                         {"NowStagePlayed", "1"}});
        // List and flag are reset for each row, so an earlier row's load cannot satisfy the
        // checks.
        control->m_aStageResultInfo = {0};
        control->m_bNowStagePlayed = false;
        control->loadStageClearInfo("");
        EXPECT_EQ(control->m_aStageResultInfo, c.loaded);
        EXPECT_EQ(control->m_nTotalStar, c.totalStar);
        EXPECT_TRUE(control->m_bNowStagePlayed);
        EXPECT_EQ(control->getTotalStar(), c.totalStar);
    }
    // Results set in memory skip the limits applied on loading, so the sum limits each one itself:
    // 3 + 3 + 0 + 2 = 8. Adding the raw values would overflow an int.
    control->m_aStageResultInfo = {2147483647, 2147483647, -2147483647 - 1, 2};
    EXPECT_EQ(control->getTotalStar(), 8) << "a stage counts at most three stars";
}

// A record far larger than any the game writes is refused like a damaged
// one, and the next save writes the file again from memory.
TEST_F(RecordStoreTest, AnOversizedRecordIsRefusedAndRewrittenFromMemory) {
    // The padding alone is as long as the largest accepted document, so with the keys and markup
    // around it the file is over the limit.
    writeRecord("mapcleardata.txt", {{"m_aStageResultInfo[0]", "3"},
                                     {"m_aStageResultInfo[1]", "2"},
                                     {"padding", std::string(FileUtil::kMaxDocumentBytes, 'x')}});
    control->m_aStageResultInfo = {1, 0};
    engine::LogCapture log;
    control->loadStageClearInfo("");
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{1, 0}));
    EXPECT_EQ(log.count("larger than"), 1);

    // The file says 3 and 2, memory says 1 and 0. Because the file is refused, the save starts
    // from memory: stage 1 is written as 1, and the small size shows the padding was not copied
    // along.
    control->saveStageClearInfo(2, 3);
    EXPECT_LT(std::filesystem::file_size(temp.file("mapcleardata.txt")), 4096u);
    const Keys keys = readRecord("mapcleardata.txt");
    EXPECT_EQ(keys.at("m_aStageResultInfo[0]"), "1");
    EXPECT_EQ(keys.at("m_aStageResultInfo[1]"), "3");
}

// A folder standing where the stage file goes stops every write of it, as a
// read-only or full folder would, also for a privileged process.
TEST_F(RecordStoreTest, AFailedSaveIsAnnouncedOnceARun) {
    int announced = 0;
    // The observer counts into a local variable, so it has to be removed before the test ends.
    engine::NotificationCenter::instance().addObserver(this, hGameControl::kRecordSaveFailed,
                                                       [&](engine::Ref*) { ++announced; });
    std::filesystem::create_directories(temp.file("mapcleardata.txt"));
    engine::LogCapture log;
    control->saveStageClearInfo(1, 3);
    // This save works on stage 2, which the first clear opened in memory although its write
    // failed.
    control->saveStageClearInfo(2, 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(log.count("cannot write"), 2) << "every failure keeps its log line";
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 1, 0})) << "the run keeps its progress";
    // The game file has a path of its own that is not blocked. A save that works adds no
    // announcement.
    control->gameData_Save(eSaveKind_Ruby, 5);
    EXPECT_EQ(announced, 1);
    engine::NotificationCenter::instance().removeAllObservers(this);
}

// Balls found in the file replace the list in memory, so 8 disappears. They are ordered by number:
// as text, the key ending in 12 comes before the one ending in 3, yet the list is {3, 12}. A value
// the file lacks, here the best score of 41, stays as it was.
TEST_F(RecordStoreTest, GameFileLoadsOwnedBallsSortedAndOnlyThePresentValues) {
    writeRecord("savedGameData_77.txt", {{"eSaveKind_GetBallList12", "get"},
                                         {"eSaveKind_GetBallList3", "get"},
                                         {"eSaveKind_Ruby", "640"},
                                         {"eSaveKind_ItemNum4", "9"},
                                         {"eSaveKind_MultiWinCount", "abc"}});
    control->m_aHaveBallList = {8};
    control->m_nClassicBestScore11 = 41;
    control->savedGameData_Load("77");
    EXPECT_EQ(control->m_aHaveBallList, (std::vector<int>{3, 12}));
    EXPECT_EQ(control->m_nRuby, 640);
    EXPECT_EQ(control->m_aItemNum, (std::array<int, 6>{2, 2, 2, 2, 9, 2}));
    EXPECT_EQ(control->m_nClassicBestScore11, 41);
    EXPECT_EQ(control->m_nMultiWinCount, 0);  // not a number reads as 0
}

// The kind passed to gameData_Save() decides the file. Item and ruby kinds go to the game file,
// which the host is told about; settings kinds go to the settings file, which it is not.
TEST_F(RecordStoreTest, SaveKindsWriteTheirOwnFile) {
    control->m_aItemNum = {0, 5, 6, 7, 8, 9};
    control->m_nRuby = 1234;
    // The -1 is not stored: this kind takes the counts from m_aItemNum. The ruby key is expected
    // as well, because a save that finds no game file writes the other values from memory too.
    control->gameData_Save(eSaveKind_ItemAll, -1);
    const Keys game = readRecord("savedGameData.txt");
    EXPECT_EQ(game.at("eSaveKind_Ruby"), "1234");
    for (int item = 1; item <= 5; ++item)
        EXPECT_EQ(game.at("eSaveKind_ItemNum" + std::to_string(item)), std::to_string(item + 4));
    EXPECT_EQ(host.calls(), (std::vector<Call>{{1, "SavedGame_GameInfo", temp.file("savedGameData.txt")}}));
    EXPECT_FALSE(exists("etcGameData.txt"));

    // Kinds no file owns change nothing at all.
    host.clear();
    // With the game file removed the folder is empty, so a write by any of these kinds would show
    // up as a file.
    std::filesystem::remove(temp.file("savedGameData.txt"));
    for (int kind : {8, 9, 10, 16, 17, 28, -1}) control->gameData_Save(kind, 77);
    EXPECT_TRUE(FileUtil::instance().listFiles(temp.dir()).empty());
    EXPECT_TRUE(host.calls().empty());

    // Settings kinds: no slot, and the four that change their field here.
    control->m_llNowTime = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC
    control->gameData_Save(eSaveKind_SoundOption, 0);
    control->gameData_Save(eSaveKind_Agree, 1);
    control->gameData_Save(eSaveKind_SaveDay, 20240102);
    // The 0 is not stored; the date text is built from m_llNowTime, which is in milliseconds.
    control->gameData_Save(eSaveKind_LastTodayBonusDate, 0);
    control->gameData_Save(eSaveKind_NowBallKind, 17);
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    EXPECT_TRUE(control->m_bAgree);
    EXPECT_EQ(control->m_pSaveDay, "20240102");
    EXPECT_EQ(control->m_sLastTodayBonusDate, "2023 - 11 - 14");
    const Keys settings = readRecord("etcGameData.txt");
    EXPECT_EQ(settings.at("eSaveKind_SoundOption"), "0");
    EXPECT_EQ(settings.at("eSaveKind_Agree"), "1");
    EXPECT_EQ(settings.at("eSaveKind_SaveDay"), "20240102");
    EXPECT_EQ(settings.at("eSaveKind_LastTodayBonusDate"), "2023 - 11 - 14");
    EXPECT_EQ(settings.at("eSaveKind_NowBallKind"), "17");
    EXPECT_TRUE(host.calls().empty());
    EXPECT_FALSE(exists("savedGameData.txt"));
}

// Saving the list adds keys to those already in the file and takes none away. Ball 20 has left the
// list before the second save, but its key stays, so a later load would return it.
TEST_F(RecordStoreTest, OwnedBallKeysAreNeverRemoved) {
    control->m_aHaveBallList = {8, 20};
    control->gameData_Save(eSaveKind_GetBallList, 0);
    control->m_aHaveBallList = {8};
    control->gameData_Save(eSaveKind_GetBallList, 0);
    const Keys game = readRecord("savedGameData.txt");
    EXPECT_EQ(game.at("eSaveKind_GetBallList8"), "get");
    EXPECT_EQ(game.at("eSaveKind_GetBallList20"), "get");
}

TEST_F(RecordStoreTest, ValuesSurviveARestart) {
    // The user id is set before any save, so everything below goes to files that carry it in their
    // names.
    control->m_sUserId = "12345";
    control->m_nRuby = 880;
    control->gameData_Save(eSaveKind_Ruby, 880);
    control->m_aItemNum[3] = 11;
    control->gameData_Save(eSaveKind_ItemNum3, 11);
    control->m_nClassicBestScore11 = 153;
    control->gameData_Save(eSaveKind_ClassicBestScore11, 153);
    control->m_aHaveBallList = {8, 30, 2};
    control->gameData_Save(eSaveKind_GetBallList, 0);
    // The field is not set here, so the 6 found after the restart came from the argument. For such
    // kinds the caller has to pass the value it wants stored.
    control->gameData_Save(eSaveKind_MultiWinCount, 6);
    control->m_nSkin = 0;
    control->gameData_Save(eSaveKind_Skin, 0);
    control->m_nBonusPoint = 45;
    control->gameData_Save(eSaveKind_BonusPoint, 45);
    control->gameData_Save(eSaveKind_SoundOption, 0);
    control->checkFullAdCount_Add();  // -1 -> 0, saved by the counter itself
    control->checkFullAdCount_Add();
    control->saveStageClearInfo(1, 3);
    control->saveStageClearInfo(2, 1);
    control->saveNowStagePlayed(true);
    // Destroyed so that the sound setting checked later has to come from the settings file and not
    // from the living object.
    hSound::destroyInstance();

    startControl();
    // Still the opening value, since the launch loads only the record without a user id. The saved
    // values appear once the load names the id.
    ASSERT_EQ(control->m_nRuby, 300);
    control->_loadAllGameData("12345");
    EXPECT_EQ(control->m_nRuby, 880);
    EXPECT_EQ(control->m_aItemNum, (std::array<int, 6>{2, 2, 2, 11, 2, 2}));
    EXPECT_EQ(control->m_nClassicBestScore11, 153);
    // Saved as 8, 30, 2 and loaded in ascending order, which the text form of the list below
    // follows.
    EXPECT_EQ(control->m_aHaveBallList, (std::vector<int>{2, 8, 30}));
    EXPECT_EQ(control->m_nMultiWinCount, 6);
    EXPECT_EQ(control->m_nSkin, 0);
    EXPECT_EQ(control->m_nBonusPoint, 45);
    // Two games moved the counter from -1 to 0 to 1, and no explicit save was made for it.
    EXPECT_EQ(control->m_nReviewCount, 1);
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 1, 0}));
    EXPECT_EQ(control->m_nTotalStar, 4);
    EXPECT_TRUE(control->m_bNowStagePlayed);
    EXPECT_EQ(control->_stageInfos2String(), "3,1,0");
    EXPECT_EQ(control->_ballList2String(), "2,8,30");
    EXPECT_EQ(control->_itemNums2String(), "2,2,2,11,2,2");
}

// No load is called after the restart: for the record without a user id, init() does it.
TEST_F(RecordStoreTest, ALaunchLoadsTheRecordSavedOnThisDevice) {
    control->m_nRuby = 95;
    control->gameData_Save(eSaveKind_Ruby, 95);
    control->saveStageClearInfo(1, 2);
    startControl();
    EXPECT_EQ(control->m_nRuby, 95);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 0}));
}

// The _saveAll functions write each file from memory without telling the host, unlike
// gameData_Save() on the game file and saveStageClearInfo().
TEST_F(RecordStoreTest, FullSavesWriteEveryKeyButNotTheToken) {
    control->m_sUserId = "9";
    control->m_sToken = "secret-token";
    control->m_aStageResultInfo = {3, 2, 0};
    control->m_aHaveBallList = {8, 5};
    control->m_pSaveDay = "20240101";
    control->m_nTodayBonusCount = 4;
    engine::LogCapture log;
    control->_saveAllStages();
    control->_saveAllSavedGameData();
    control->_saveAllEtcGameData();
    EXPECT_EQ(log.count("[kyx] aaaaaaaaaaaaaaa plist path = " + temp.file("mapcleardata_9.txt")), 1);
    EXPECT_TRUE(host.calls().empty());

    const Keys stage = readRecord("mapcleardata_9.txt");
    EXPECT_EQ(stage.at("m_aStageResultInfo[1]"), "2");
    const Keys game = readRecord("savedGameData_9.txt");
    EXPECT_EQ(game.at("eSaveKind_Ruby"), "300");
    EXPECT_EQ(game.at("eSaveKind_GetBallList5"), "get");
    const Keys settings = readRecord("etcGameData_9.txt");
    EXPECT_EQ(settings.at("eSaveKind_SaveDay"), "20240101");
    EXPECT_EQ(settings.at("eSaveKind_TodayBonusCount"), "4");
    EXPECT_EQ(settings.at("eSaveKind_ReviewCount"), "-1");
    // Searches the raw file text, so the token would be found under any key or inside another
    // value.
    for (const char* name : {"mapcleardata_9.txt", "savedGameData_9.txt", "etcGameData_9.txt"})
        EXPECT_EQ(temp.read(name).find("secret-token"), std::string::npos) << name;
}

// Such a settings file still holds values that now belong to the game file. When the game file is
// missing, loading takes them from the settings file and completes that file with every key, such
// as "2" for an item it lacked, but does not create the game file yet.
TEST_F(RecordStoreTest, AnOlderSettingsFileIsCarriedForwardWithoutLosingItLater) {
    writeRecord("etcGameData.txt", {{"eSaveKind_Ruby", "777"},
                                    {"eSaveKind_ItemNum3", "9"},
                                    {"eSaveKind_SaveDay", "20200101"},
                                    {"eSaveKind_MultiWinCount", "4"},
                                    {"eSaveKind_LastTodayBonusDate", "2020 - 01 - 01"},
                                    {"eSaveKind_Skin", "0"}});
    control->gameData_Load("");
    EXPECT_EQ(control->m_nRuby, 777);
    EXPECT_EQ(control->m_aItemNum[3], 9);
    EXPECT_EQ(control->m_pSaveDay, "20200101");
    EXPECT_EQ(control->m_nMultiWinCount, 4);
    EXPECT_EQ(control->m_sLastTodayBonusDate, "2020 - 01 - 01");
    EXPECT_EQ(control->m_nSkin, 0);
    EXPECT_FALSE(exists("savedGameData.txt"));
    const Keys settings = readRecord("etcGameData.txt");
    EXPECT_EQ(settings.at("eSaveKind_ItemNum1"), "2");
    EXPECT_EQ(settings.at("eSaveKind_ClassicBestScore11"), "0");
    EXPECT_EQ(settings.at("eSaveKind_Ruby"), "777");

    // The first game-file save takes the carried values along, so the next
    // launch, which no longer carries forward, still finds them.
    control->m_nRuby = 677;
    control->gameData_Save(eSaveKind_Ruby, 677);
    startControl();
    control->gameData_Load("");
    // 677 comes from the game file and wins over the 777 still held by the settings file. The
    // items and wins were never saved by themselves; they are found because creating the game file
    // stored everything in memory.
    EXPECT_EQ(control->m_nRuby, 677);
    EXPECT_EQ(control->m_aItemNum[3], 9);
    EXPECT_EQ(control->m_nMultiWinCount, 4);
}

TEST_F(RecordStoreTest, ACorruptRecordLoadsAsMissingAndIsRewrittenFromMemory) {
    // The text breaks off inside an opening tag, so parsing fails for the file as a whole and no
    // value is taken from the part before the break.
    const std::string truncated = "<?xml version=\"1.0\"?><plist><dict><key>eSaveKind_Ruby</key><str";
    for (const char* name :
         {"mapcleardata.txt", "savedGameData.txt", "etcGameData.txt", "issavedGameData.txt"})
        temp.write(name, truncated);
    // These differ from the opening values, so a load that reset the fields instead of leaving
    // them alone would be noticed.
    control->m_nRuby = 450;
    control->m_aStageResultInfo = {3, 0};
    control->m_nSkin = 0;
    control->m_bSavedGame = true;
    {
        engine::LogCapture log;
        control->_loadAllGameData("");
        control->savedGame_Load();
        // One log line per damaged file: three from loading all game data and one from the
        // saved-game flag.
        EXPECT_EQ(log.count("[kyx]"), 4);
        EXPECT_EQ(log.count("[kyx] record file " + temp.file("savedGameData.txt")), 1);
    }
    EXPECT_EQ(control->m_nRuby, 450);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 0}));
    EXPECT_EQ(control->m_nSkin, 0);
    EXPECT_TRUE(control->m_bSavedGame);
    // A damaged game file is not a missing one: nothing is carried forward
    // over the settings file.
    EXPECT_EQ(temp.read("etcGameData.txt"), truncated);

    control->m_aItemNum[2] = 7;
    control->gameData_Save(eSaveKind_ItemNum2, 7);
    // The save that follows cannot add to a damaged file, so it builds a new one from memory; that
    // is why the ruby count of 450 is in it next to the item just saved.
    const Keys game = readRecord("savedGameData.txt");
    EXPECT_EQ(game.at("eSaveKind_ItemNum2"), "7");
    EXPECT_EQ(game.at("eSaveKind_Ruby"), "450");
}

// The second save breaks off after 20 bytes. The previous file must remain readable, and the host
// must not be sent to a file that was not completed.
TEST_F(RecordStoreTest, AnInterruptedSaveKeepsTheOldFileAndTellsTheHostNothing) {
    control->saveStageClearInfo(1, 2);
    // Forgets the call made by the first, successful save.
    host.clear();
    FileUtil::instance().interruptNextWriteAfter(20);
    control->saveStageClearInfo(2, 3);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 3, 0}));

    startControl();
    control->loadStageClearInfo("");
    // The launch finds the state of the first save. The three stars for stage 2 existed only in
    // the memory of the run that was interrupted.
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 0}));
}

// The flag alone would make a stage file without results, and the next load would lose them; so
// when the file is missing, the results in memory are written with it. The call changes only the
// file: the field stays false until a load sets it.
TEST_F(RecordStoreTest, ThePlayedFlagOnAMissingStageFileKeepsTheResults) {
    control->m_aStageResultInfo = {3, 2, 0};
    control->saveNowStagePlayed(true);
    EXPECT_FALSE(control->m_bNowStagePlayed);
    const Keys stage = readRecord("mapcleardata.txt");
    EXPECT_EQ(stage.at("NowStagePlayed"), "1");
    EXPECT_EQ(stage.at("m_aStageResultInfo[1]"), "2");
    EXPECT_EQ(host.calls().size(), 1u);
}

// Records of a user id and those without one are deleted separately. Deleting 12345 removes its
// three files and leaves the account file and the plain stage file, which need their own calls.
TEST_F(RecordStoreTest, DeletesAndTheSavedGameFlag) {
    control->m_sUserId = "12345";
    control->_saveAllStages();
    control->_saveAllSavedGameData();
    control->_saveAllEtcGameData();
    control->m_sUserId = "";
    control->_saveAllStages();
    temp.write("accountData.txt", "x");
    EXPECT_TRUE(control->_hasLocalRecord());

    control->_delRecord("12345");
    EXPECT_EQ(FileUtil::instance().listFiles(temp.dir()),
              (std::vector<std::string>{"accountData.txt", "mapcleardata.txt"}));
    control->_delAccount();
    control->_delRecord("");
    EXPECT_FALSE(control->_hasLocalRecord());
    EXPECT_TRUE(FileUtil::instance().listFiles(temp.dir()).empty());

    control->savedGame_Load();
    EXPECT_FALSE(control->m_bSavedGame);
    control->savedGame_Save(true);
    EXPECT_EQ(readRecord("issavedGameData.txt"), (Keys{{"bSavedGame", "1"}}));
    // Cleared by hand so that the true checked next is known to come from the file.
    control->m_bSavedGame = false;
    control->savedGame_Load();
    EXPECT_TRUE(control->m_bSavedGame);
}

// An independent reader, Python's plistlib, has to accept the three files and find plain strings
// in them: '3', not the number 3.
TEST_F(RecordStoreTest, RecordFilesOpenInAStandardPropertyListReader) {
    // Without a usable interpreter the test is reported as skipped, since that says nothing about
    // the files.
    if (std::system("python3 -c 'import plistlib' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    control->saveStageClearInfo(1, 3);
    control->gameData_Save(eSaveKind_Ruby, 300);
    control->gameData_Save(eSaveKind_Skin, 0);
    const std::string script =
        "import plistlib,sys\n"
        "stage=plistlib.load(open(sys.argv[1],'rb'))\n"
        "game=plistlib.load(open(sys.argv[2],'rb'))\n"
        "etc=plistlib.load(open(sys.argv[3],'rb'))\n"
        "assert stage['m_aStageResultInfo[0]']=='3', stage\n"
        "assert stage['m_aStageResultInfo[1]']=='0', stage\n"
        "assert game['eSaveKind_Ruby']=='300', game\n"
        "assert etc['eSaveKind_Skin']=='0', etc\n";
    temp.write("check.py", script);
    const std::string command = "python3 " + temp.file("check.py") + " " + temp.file("mapcleardata.txt") +
                                " " + temp.file("savedGameData.txt") + " " + temp.file("etcGameData.txt");
    // A failed assert or a parse error ends the script with a non-zero status, so 0 means that
    // every file was read and every value matched.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
