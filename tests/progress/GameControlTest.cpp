/*
 * Drives hGameControl through its methods and fields: opening values, stage and ball queries, ruby
 * arithmetic, the counter behind review prompts and break points, and the returning-player bonus.
 * Every fixture test gets a newly built singleton on an empty temporary folder, so progress from
 * one test cannot reach the next. The control asks a clock that reads a fixture member, and the
 * bonus tests move that member or the stored times instead of waiting. A typical test sets fields
 * directly, calls one method and compares the result, often over a table of boundary values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/UserDefault.h"
#include "progress/hGameControl.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"

namespace {

using engine::UserDefault;

constexpr std::int64_t kNow = 1'700'000'000;
// In seconds, like the stored times. An absence of two of these (172800) earns the bonus, and the
// bonus lasts for one (86400).
constexpr std::int64_t kDay = 86400;

// A fresh, initialised game control on an empty writable directory, with a
// clock the test sets.
class GameControlTest : public engine::testing::EngineTest {
  protected:
    // The order matters. The writable folder has to be switched before init(), which fills
    // m_sWritablePath, and the key-value store is reloaded so that it drops values held from the
    // previous folder. The old instance is destroyed because getInstance() would otherwise hand it
    // back with its progress.
    void SetUp() override {
        EngineTest::SetUp();
        savedWritable_ = engine::FileUtil::instance().writableDir();
        ASSERT_TRUE(engine::FileUtil::instance().setWritableDir(temp.dir()));
        UserDefault::instance().reloadFromDisk();
        hGameControl::destroyInstance();
        control = hGameControl::getInstance();
        ASSERT_TRUE(control->init());
        // The clock captures the fixture, so the control must be gone before the fixture is;
        // TearDown sees to that.
        control->setClock([this] { return now; });
    }
    void TearDown() override {
        hGameControl::destroyInstance();
        engine::FileUtil::instance().setWritableDir(savedWritable_);
        // Reloaded only after the former folder is back, so the store leaves with that folder's
        // values and not the temporary ones.
        UserDefault::instance().reloadFromDisk();
        EngineTest::TearDown();
    }

    engine::testing::TempDir temp;
    // Borrowed from the singleton. A test that destroys the instance must fetch a new pointer and
    // stop using this one.
    hGameControl* control = nullptr;
    // Read on each clock call, so assigning to it moves time at once without another setClock().
    std::int64_t now = kNow;

  private:
    std::string savedWritable_;
};

TEST_F(GameControlTest, NewPlayerStartsFromTheClearValues) {
    EXPECT_EQ(control->m_nRuby, 300);
    EXPECT_EQ(control->m_aItemNum, (std::array<int, 6>{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(control->m_aStageResultInfo, std::vector<int>{0});
    EXPECT_EQ(control->m_nReviewCount, -1);
    EXPECT_EQ(control->m_nGameMode, eGameMode_Stage);
    EXPECT_TRUE(control->m_aHaveBallList.empty());
    EXPECT_EQ(control->m_nNowBallKind, 8);
    EXPECT_EQ(control->m_nNowStage, 1);
    EXPECT_EQ(control->m_nSkin, 1);
    EXPECT_EQ(control->m_aAchievement, std::vector<bool>(5, false));
    EXPECT_EQ(control->m_nItemPrice, 100);
    EXPECT_EQ(control->m_nUndoPrice, 200);
    EXPECT_EQ(control->m_nTodayBonusCount, 1);
    EXPECT_FALSE(control->m_pSaveDay.has_value());
    EXPECT_EQ(control->m_vUiScale.x, 1.0f);
    EXPECT_EQ(control->m_vUiScale.y, 1.0f);
    EXPECT_EQ(control->getLoginState(), eLoginState_None);
    EXPECT_EQ(control->getTodayBonusState(), eTodayBonus_Unknown);
    EXPECT_EQ(control->m_sWritablePath, temp.dir());
    EXPECT_EQ(control->getNowPlayStage(), 1);
}

// init() may be called again on a live object: it reports success, writes one log line and leaves
// the fields alone. Resetting them here would wipe progress in the middle of a run.
TEST_F(GameControlTest, ASecondInitKeepsTheProgress) {
    control->m_nRuby = 5;
    control->m_aStageResultInfo = {3, 0};
    engine::LogCapture log;
    EXPECT_TRUE(control->init());
    EXPECT_EQ(control->m_nRuby, 5);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 0}));
    EXPECT_EQ(log.count("[kyx]"), 1);
}

// Construction and initialisation are separate steps. Until init() has run, the object is not
// running and knows no writable path; afterwards its timers fire although it has no parent node.
TEST_F(GameControlTest, GetInstanceConstructsOnlyAndInitMakesTimersWork) {
    hGameControl::destroyInstance();
    hGameControl* fresh = hGameControl::getInstance();
    EXPECT_EQ(fresh, hGameControl::getInstance());
    EXPECT_FALSE(fresh->isRunning());
    EXPECT_TRUE(fresh->m_sWritablePath.empty());

    ASSERT_TRUE(fresh->init());
    EXPECT_TRUE(fresh->isRunning());
    EXPECT_EQ(fresh->parent(), nullptr);
    bool fired = false;
    fresh->scheduleOnce([&](float) { fired = true; }, 0.0f, "probe");
    // A zero delay still needs a frame to fire. The frames also run before the test returns, as
    // the callback writes to a local variable.
    runFrames(2);
    EXPECT_TRUE(fired);
}

// -1 is a locked stage, 0 an open one without stars, 1 to 3 the stars won. For {1, 2, 3, 0, -1}
// the stage to play is 4, the last one not locked, and the stars add up to 6. An empty list still
// gives stage 1, and locked entries take nothing off the star total.
TEST_F(GameControlTest, StageQueries) {
    struct Case {
        std::vector<int> results;
        int nowPlayStage;
        int totalStar;
        int stateOfStage4;
    };
    const Case cases[] = {
        {{3, 2, 0}, 3, 5, -1}, {{3, 3, 3}, 3, 9, -1},       {{2, 0, -1, -1}, 2, 2, -1},
        {{0}, 1, 0, -1},       {{1, 2, 3, 0, -1}, 4, 6, 0}, {{}, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.results));
        control->m_aStageResultInfo = c.results;
        EXPECT_EQ(control->getNowPlayStage(), c.nowPlayStage);
        EXPECT_EQ(control->getTotalStar(), c.totalStar);
        EXPECT_EQ(control->getStageState(4), c.stateOfStage4);
    }
}

// Stage numbers start at 1, the list at 0, so stage 3 reads entry 2. Stage 0 and stages past the
// end give -1 as a state, but 0 as a star count, so that callers can add or show it.
TEST_F(GameControlTest, StagesBeyondTheListReadAsLockedWithNoStars) {
    control->m_aStageResultInfo = {3, 2, 0};
    EXPECT_EQ(control->getStageState(1), 3);
    EXPECT_EQ(control->getStageState(3), 0);
    EXPECT_EQ(control->getStageState(0), -1);

    control->m_nNowStage = 2;
    EXPECT_EQ(control->getNowStageStar(), 2);
    control->m_nNowStage = 4;
    EXPECT_EQ(control->getNowStageStar(), 0);
}

// The state is 2 for the ball in use, 1 for one merely owned and 0 for one not held. Being in use
// is decided first, so ball 20 gives 2 without being in the list.
TEST_F(GameControlTest, BallInUseCountsAsHeldEvenWhenNotInTheOwnedList) {
    control->m_aHaveBallList = {8, 3};
    control->m_nNowBallKind = 20;
    EXPECT_EQ(control->getHaveGotBallState(20), 2);
    EXPECT_EQ(control->getHaveGotBallState(3), 1);
    EXPECT_EQ(control->getHaveGotBallState(8), 1);
    EXPECT_EQ(control->getHaveGotBallState(0), 0);
    EXPECT_EQ(control->getNowBallSize(), 22);
    EXPECT_EQ(control->getBallPrice(35), 1000);

    control->m_nNowBallKind = 99;  // a damaged record must not read past the table
    EXPECT_EQ(control->getNowBallSize(), 0);
}

// The name is the table's image for the kind with the last number replaced by the frame; frame 10
// shows that two digits fit. Kinds run from 0 to 35, and one step outside either end gives an
// empty name.
TEST_F(GameControlTest, BallNames) {
    struct Case {
        int kind;
        int frame;
        const char* name;
    };
    const Case cases[] = {
        {0, 3, "game/ball/ball_img_circle14_0_3.webp"},
        {8, 2, "game/ball/ball_img_circle18_1_2.webp"},
        {35, 1, "game/ball/ball_img_flower30_0_1.webp"},
        {12, 10, "game/ball/ball_img_pentagon18_0_10.webp"},
        {-1, 1, ""},
        {36, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(control->getBallName(c.kind, c.frame), c.name) << "kind " << c.kind << " frame " << c.frame;
    }
}

TEST(BallKindTables, EveryImageIsFrameOneAndNamesItsSize) {
    std::set<std::string> seen;
    for (int kind = 0; kind < kBallKindCount; ++kind) {
        const std::string name = ballKind_Name1[kind];
        SCOPED_TRACE(name);
        EXPECT_TRUE(name.starts_with("game/ball/ball_img_"));
        EXPECT_TRUE(name.ends_with("_1.webp"));
        // The size is searched for together with the underscore behind it, such as 30_ in
        // ball_img_flower30_0_1.webp, which ties the size table to the image table entry by entry.
        EXPECT_NE(name.find(std::to_string(g_nBallSize[kind]) + "_"), std::string::npos);
        EXPECT_TRUE(seen.insert(name).second);
    }
}

// A damaged or edited record may hold any ruby count; it is kept as it is,
// but what is won on top never overflows.
TEST_F(GameControlTest, RubiesWonNeverOverflowTheCount) {
    // The sum stops at the largest int: 2147483640 + 10 would pass it by 3, so the result is
    // 2147483647. Negative counts are not lifted to zero first, so -40 + 10 gives -30.
    struct Case {
        int held, won, after;
    };
    for (const Case& c :
         {Case{300, 10, 310}, Case{2147483640, 10, 2147483647}, Case{2147483647, 5, 2147483647},
          Case{-2147483647 - 1, 5, -2147483643}, Case{-40, 10, -30}}) {
        control->m_nRuby = c.held;
        control->addRuby(c.won);
        EXPECT_EQ(control->m_nRuby, c.after) << c.held << " + " << c.won;
    }
}

// The counter goes up by one per game but waits at 9 and 15, the two values at which the review
// prompt is offered, so more games cannot carry it past a prompt. It ends at 18, and a larger
// value such as 25 is brought back to 18.
TEST_F(GameControlTest, EveryGameStartedMovesTheReviewCounter) {
    const std::pair<int, int> transitions[] = {
        {-1, 0}, {0, 1}, {8, 9}, {9, 9}, {10, 11}, {14, 15}, {15, 15}, {16, 17}, {17, 18}, {18, 18}, {25, 18},
    };
    for (auto [from, to] : transitions) {
        control->m_nReviewCount = from;
        control->checkFullAdCount_Add();
        EXPECT_EQ(control->m_nReviewCount, to) << "from " << from;
    }
}

TEST_F(GameControlTest, ReviewPromptIsOfferedAtNineAndFifteen) {
    for (int count = -1; count <= 18; ++count) {
        control->m_nReviewCount = count;
        EXPECT_EQ(control->isReviewLayer(), count == 9 || count == 15) << count;
    }
}

// Outside stage mode a break is due from a count of 16. Stage mode waits for 18, except at stage
// 50, where it is due even at 0. With no mode selected it is not due at 18 either.
TEST_F(GameControlTest, BreakPointsByModeStageAndCounter) {
    struct Case {
        int mode;
        int stage;
        int count;
        bool due;
    };
    const Case cases[] = {
        {eGameMode_None, 60, 18, false},     {eGameMode_Classic7, 1, 16, true},
        {eGameMode_Classic11, 1, 15, false}, {eGameMode_Classic11, 1, 18, true},
        {eGameMode_100Ball, 1, 17, true},    {eGameMode_Versus, 1, 9, false},
        {eGameMode_Stage, 49, 17, false},    {eGameMode_Stage, 49, 18, true},
        {eGameMode_Stage, 50, 0, true},      {eGameMode_Stage, 1, 16, false},
    };
    for (const Case& c : cases) {
        control->m_nGameMode = c.mode;
        control->m_nNowStage = c.stage;
        control->m_nReviewCount = c.count;
        EXPECT_EQ(control->isFullAd(), c.due)
            << "mode " << c.mode << " stage " << c.stage << " count " << c.count;
    }
}

// In stage mode the return to 16 means two more games, 16 to 17 to 18, before the counter makes a
// break due again. Classic mode keeps its 18, so its next check is due at once.
TEST_F(GameControlTest, TakingABreakPointPutsTheStageCounterBackToSixteen) {
    control->m_nGameMode = eGameMode_Stage;
    control->m_nNowStage = 50;
    control->m_nReviewCount = 3;
    control->viewFullAd();
    EXPECT_EQ(control->m_nReviewCount, 16);

    control->m_nGameMode = eGameMode_Classic11;
    control->m_nReviewCount = 18;
    control->viewFullAd();
    EXPECT_EQ(control->m_nReviewCount, 18);
}

// An empty optional stands for a key that does not exist, which differs from a stored "0".
struct StoredTimes {
    std::optional<std::string> exitTime;
    std::optional<std::string> bufferTime;
};

// Both keys are removed first so that a row leaving one out does not inherit it from the row
// before.
void store(const StoredTimes& times) {
    UserDefault& kv = UserDefault::instance();
    kv.remove("exit_time");
    kv.remove("buffer_time");
    if (times.exitTime) kv.setString("exit_time", *times.exitTime);
    if (times.bufferTime) kv.setString("buffer_time", *times.bufferTime);
}

std::string seconds(std::int64_t value) {
    return std::to_string(value);
}

// The bonus starts after an absence of at least 172800 s and ends once 86400 s have passed since
// its start. A start time later than the clock ends it too. The stored exit time moves forward to
// the present but not backward, so a clock set back keeps the later value. Text that is not a
// number counts as no stored time, and an unreadable start is left as it was.
TEST_F(GameControlTest, ReturningPlayerBonusAtItsBoundaries) {
    struct Case {
        const char* what;
        StoredTimes before;
        int addBalls;
        std::string bufferAfter;
        std::string exitAfter;
    };
    const Case cases[] = {
        {"first launch", {}, 0, "0", seconds(kNow)},
        {"back after 172799 s", {seconds(kNow - 172799), {}}, 0, "0", seconds(kNow)},
        {"back after 172800 s", {seconds(kNow - 172800), {}}, 5, seconds(kNow), seconds(kNow)},
        {"bonus started 86399 s ago",
         {seconds(kNow - 3600), seconds(kNow - 86399)},
         5,
         seconds(kNow - 86399),
         seconds(kNow)},
        {"bonus started 86400 s ago", {seconds(kNow - 3600), seconds(kNow - 86400)}, 0, "0", seconds(kNow)},
        {"ended bonus, then away two more days",
         {seconds(kNow - 2 * kDay), seconds(kNow - 4 * kDay)},
         5,
         seconds(kNow),
         seconds(kNow)},
        {"clock set back before the bonus start",
         {seconds(kNow + 60), seconds(kNow + 10)},
         0,
         "0",
         seconds(kNow + 60)},
        {"clock set back days before the previous launch",
         {seconds(kNow + 3 * kDay), {}},
         0,
         "0",
         seconds(kNow + 3 * kDay)},
        {"unreadable stored times", {"soon", "x1"}, 0, "x1", seconds(kNow)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.before);
        // Cleared so that a 5 can come only from this row's call.
        control->m_nAddBallBuff = 0;
        control->checkAddBallBuff();
        EXPECT_EQ(control->m_nAddBallBuff, c.addBalls);
        EXPECT_EQ(UserDefault::instance().getString("buffer_time", "0"), c.bufferAfter);
        EXPECT_EQ(UserDefault::instance().getString("exit_time", "0"), c.exitAfter);
    }
}

// The first call runs three days early and must leave kNow stored. Had it stored the earlier time,
// the second call would see an absence of 3 days and 3600 s and grant the bonus; it sees only 3600
// s.
TEST_F(GameControlTest, PuttingASetBackClockRightGrantsNoBonus) {
    store({seconds(kNow), {}});
    now = kNow - 3 * kDay;
    control->checkAddBallBuff();
    EXPECT_EQ(control->m_nAddBallBuff, 0);

    now = kNow + 3600;
    control->checkAddBallBuff();
    EXPECT_EQ(control->m_nAddBallBuff, 0);
    // The field keeps the exit time this call found stored, not the one it writes for the next
    // launch.
    EXPECT_EQ(control->m_nExitTime, kNow);
}

TEST_F(GameControlTest, BonusSurvivesARestartForOneDay) {
    store({seconds(kNow - 3 * kDay), {}});
    control->checkAddBallBuff();
    ASSERT_EQ(control->m_nAddBallBuff, 5);

    for (auto [later, balls] : {std::pair{kDay - 1, 5}, std::pair{kDay, 0}}) {
        // Reloading drops whatever was held only in memory, so the bonus start must have reached
        // the disk to be found again.
        UserDefault::instance().reloadFromDisk();
        hGameControl::destroyInstance();
        hGameControl* relaunched = hGameControl::getInstance();
        ASSERT_TRUE(relaunched->init());
        relaunched->setClock([&] { return kNow + later; });
        relaunched->checkAddBallBuff();
        EXPECT_EQ(relaunched->m_nAddBallBuff, balls) << later;
        // The start time stays at kNow while the bonus runs, so relaunching does not prolong it,
        // and becomes 0 when it ends.
        EXPECT_EQ(relaunched->m_nBufferTime, balls ? kNow : 0);
    }
}

}  // namespace
