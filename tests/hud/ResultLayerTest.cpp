/*
 * Drives the result screen from outside and checks what it does to the record, the game and the
 * host. A test sets up the record through control(), lets show() hang the screen on a new
 * recording game in a running scene, then presses buttons by code or lets frames pass. Classic
 * results open as a continue offer and become final through nextResultLayer(), a decline or a
 * timeout, while the 100-ball results and those made with createWithStageMode() are final from the
 * start. Many tests end with restartProcess(), which reloads the record and so tells saved values
 * from values merely held in memory.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/NotificationCenter.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/Scale9Sprite.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/GameUI.h"
#include "hud/ResultLayer.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/hud/HudTest.h"
#include "tests/support/RecordingGame.h"

namespace {

// The values the host was sent with message `code`, in order.
std::vector<int> hostValues(int code) {
    std::vector<int> values;
    // Messages with other codes are skipped, so an empty result means that this code was not sent
    // since the host was last cleared.
    for (const auto& m : NativeUtil::recordingHost().messages)
        if (m.code == code) values.push_back(m.a);
    return values;
}

using engine::Director;

using support::RecordingGame;

// A stand-in for the shop, which the result screen opens inside itself.
class FakeShop : public engine::Layer, public HudPopup {
  public:
    static FakeShop* create() { return engine::createObject<FakeShop>(); }
    // As the shop does: the back key closes it, and the screen that opened it
    // hears that it has gone.
    void onBackKey() override {
        // The owner is read before the removal, because afterwards the shop has no parent and may
        // itself be gone. From there on only this local pointer is used.
        engine::Node* owner = parent();
        removeFromParent(true);
        if (auto* popup = dynamic_cast<HudPopup*>(owner)) popup->onShopClosed();
    }
};

// Fixture that keeps the current game and counts the "afterContinueEnd" notifications. Record
// changes go through control() and screen checks through result(), both looked up anew at each
// use, because the record can be reloaded and the screen can close in the middle of a test.
class ResultLayerTest : public hud::testing::HudTest {
  protected:
    void SetUp() override {
        HudTest::SetUp();
        // Counts rather than sets a flag, so that a test can tell one notification from two.
        engine::NotificationCenter::instance().addObserver(this, "afterContinueEnd",
                                                           [this](engine::Ref*) { ++continueEnds; });
    }
    void prepareRecord() override { ASSERT_TRUE(control().init()); }
    void TearDown() override {
        game = nullptr;
        HudTest::TearDown();
    }

    static hGameControl& control() { return *hGameControl::getInstance(); }

    // A game scene of `mode` running, with `result` hung on it as the scene
    // hangs it.
    ResultLayer* show(int mode, const std::function<ResultLayer*()>& make) {
        // The mode and the running scene are in place before make() is called, so the screen is
        // built in the same surroundings as in play.
        control().m_nGameMode = mode;
        engine::Scene* scene = engine::Scene::create();
        game = RecordingGame::create();
        scene->addChild(game);
        // Tests that loop call show() more than once. Only the first call may start the director;
        // later ones replace the scene, and `game` then points at the new game.
        if (director().runningScene()) {
            director().replaceScene(scene);
        } else {
            director().runWithScene(scene);
        }
        runFrames(1);
        ResultLayer* layer = make();
        EXPECT_NE(layer, nullptr);
        game->addChild(layer, 201, hudtag::kResult);
        engine::AudioEngine::instance().clearPlayed();
        return layer;
    }
    // Null once the screen has closed, which several tests use as their proof that it is gone.
    // Code that reads the screen's fields through it needs the screen to be open.
    ResultLayer* result() const { return game->getChildByTag<ResultLayer>(hudtag::kResult); }

    // Reloads the record from its files, as a new process would.
    static void restartProcess() {
        // Destroys the record object, so a reference taken from control() before this call must
        // not be used after it. Only what was written to the files comes back.
        hGameControl::destroyInstance();
        ASSERT_TRUE(control().init());
    }
    // Whether the result screen (not the HUD under it, whose buttons share
    // some codes) offers a pressable button with `code`.
    bool pressable(int code) const {
        // Walks from each matching button up through its parents. A button counts only if the
        // result screen is among them, and after the screen has closed a HUD button's walk ends at
        // null without a match.
        for (engine::MenuItem* item : engine::findPressableMenuItems(code))
            for (engine::Node* node = item; node; node = node->parent())
                if (node == result()) return true;
        return false;
    }
    // The cast drops any fraction of a frame and the added frame makes up for it, so the wait is
    // not cut short: 0.2 s gives 12 + 1 = 13 frames.
    static void runSeconds(float seconds) { runFrames(static_cast<int>(seconds * 60) + 1); }
    static void pressBack() {
        Director::instance().eventDispatcher().dispatchKey(engine::KeyCode::Back, false);
    }
    std::string panelText(int tag) const {
        auto* label = result()->m_pPanel->getChildByTag<engine::Label>(tag);
        // The marker keeps a missing label apart from a label with empty text, so a failed
        // comparison shows which of the two it was.
        return label ? label->string() : "<none>";
    }
    static long played(const std::string& file) {
        const auto& all = engine::AudioEngine::instance().played();
        return std::count(all.begin(), all.end(), file);
    }

    // Plain pointer into the scene built by the latest show(). The scene keeps the game alive, so
    // a test that reads it after the scene has been replaced must hold a Ptr of its own.
    RecordingGame* game = nullptr;
    int continueEnds = 0;
};

ResultLayer* classicContinue45() {
    return ResultLayer::createWithClassic_continue(45);
}
ResultLayer* stageContinue() {
    return ResultLayer::createWithStage_continue(0, eGameResult_Fail);
}

// --- the continue offer ---

TEST(ContinuePrice, GrowsWithEachContinueAndStaysAtTheLastFromTheTenthOn) {
    // The price is 200 plus 100 for each continue already bought, with the count held between 0
    // and 9: 4 bought gives 600, 9 gives 1100, and so does 57. A negative count is priced like 0.
    const std::vector<std::pair<int, int>> cases = {{0, 200},  {1, 300},   {4, 600},   {8, 1000},
                                                    {9, 1100}, {10, 1100}, {57, 1100}, {-3, 200}};
    for (auto [bought, price] : cases) EXPECT_EQ(ResultLayer::continuePrice(bought), price) << bought;
}

TEST_F(ResultLayerTest, ABoughtContinueChargesTheRubiesAndHandsTheGameBack) {
    control().m_nRuby = 1000;
    control().m_nContinueCount = 1;
    show(eGameMode_Classic11, classicContinue45);
    ASSERT_TRUE(result()->m_pPanel->getChildByTag(resulttag::kContinueTitle));
    ASSERT_TRUE(engine::pressMenuItem(4));
    EXPECT_EQ(control().m_nRuby, 700);  // the second continue costs 300
    EXPECT_EQ(control().m_nContinueCount, 2);
    EXPECT_EQ(game->m_nPropCount[17 - 11], 1);
    EXPECT_EQ(game->m_nPropRuby, 300);
    // The result of this press is left unchecked, since it does not matter whether the button can
    // still be pressed. What matters is that the rubies stay at 700.
    engine::pressMenuItem(4);
    EXPECT_EQ(control().m_nRuby, 700) << "a second press charges nothing";
    EXPECT_EQ(game->continues, 0);

    // The charge is made at the press, but the game gets its continue only some frames later. That
    // gap is what the second press above falls into.
    runSeconds(0.2f);
    EXPECT_EQ(game->continues, 1);
    EXPECT_EQ(result(), nullptr);
    EXPECT_EQ(continueEnds, 0);
    restartProcess();
    EXPECT_EQ(control().m_nRuby, 700);
}

TEST_F(ResultLayerTest, TooFewRubiesOpenTheShopAndPauseTheOfferWithoutCharging) {
    GameUI::screens().createShop = [](int tab) -> engine::Node* {
        // Only tab 0 yields a shop, so finding one under the result screen further down also shows
        // that this tab was asked for.
        return tab == 0 ? FakeShop::create() : nullptr;
    };
    // One ruby short of the first price of 200, the tightest case that must still be refused.
    control().m_nRuby = 199;
    show(eGameMode_Stage, stageContinue);
    runSeconds(1);
    ASSERT_TRUE(engine::pressMenuItem(4));
    EXPECT_EQ(control().m_nRuby, 199);
    EXPECT_EQ(control().m_nContinueCount, 0);
    ASSERT_NE(result()->getChildByTag(resulttag::kShop), nullptr);

    // The offer waits while the shop is open, far beyond its 15 seconds.
    const float left = result()->m_pGauge->percentage();
    runSeconds(20);
    EXPECT_FLOAT_EQ(result()->m_pGauge->percentage(), left);
    EXPECT_EQ(game->continues, 0);

    // The back key closes the shop first; the offer then runs out as usual.
    pressBack();
    EXPECT_EQ(result()->getChildByTag(resulttag::kShop), nullptr);
    EXPECT_TRUE(result()->m_pPanel->getChildByTag(resulttag::kContinueTitle));
    // About one second of the offer had passed before the shop opened, so 15 more seconds are
    // enough to use up the rest.
    runSeconds(15);
    EXPECT_EQ(result()->m_pPanel->tag(), resulttag::kFinalPanel);
    EXPECT_EQ(continueEnds, 1);
    EXPECT_EQ(game->continues, 0);
}

TEST_F(ResultLayerTest, DecliningResetsTheContinueCountButRunningOutDoesNot) {
    // Both ways out run in one test, and each pass sets the count to 3 again and replaces the
    // scene. Declining must bring it to 0, running out must leave it at 3.
    for (bool declined : {true, false}) {
        SCOPED_TRACE(declined ? "declined" : "ran out");
        continueEnds = 0;
        control().m_nContinueCount = 3;
        show(eGameMode_Classic11, classicContinue45);
        if (declined) {
            ASSERT_TRUE(engine::pressMenuItem(3));
        } else {
            // The two waits bracket the 15-second limit: 871 frames are still inside it, and 37
            // more make 908, about 15.1 s.
            runSeconds(14.5f);
            EXPECT_TRUE(result()->m_pPanel->getChildByTag(resulttag::kContinueTitle));
            runSeconds(0.6f);
        }
        EXPECT_EQ(control().m_nContinueCount, declined ? 0 : 3);
        // The same layer is now the classic result of the game.
        EXPECT_EQ(result()->m_pPanel->tag(), resulttag::kFinalPanel);
        EXPECT_EQ(result()->m_pPanel->getChildByTag(resulttag::kContinueTitle), nullptr);
        EXPECT_EQ(result()->m_nFinalScore, 45);
        EXPECT_EQ(continueEnds, 1);
        // A further 20 seconds would let a timer that was still running end the offer a second
        // time.
        runSeconds(20);
        EXPECT_EQ(continueEnds, 1);
    }
}

TEST_F(ResultLayerTest, BackKeyOnTheOfferDeclinesIt) {
    control().m_nContinueCount = 2;
    show(eGameMode_Stage, stageContinue);
    pressBack();
    EXPECT_EQ(control().m_nContinueCount, 0);
    EXPECT_EQ(result()->m_pPanel->tag(), resulttag::kFinalPanel);
    runFrames(2);
    EXPECT_TRUE(pressable(7)) << "a failed stage offers the retry";
}

// --- classic count-up, best score and bonus gauge ---

struct CountCase {
    int score;
    int bonusPoints;
    // Expected number of count steps, one per frame. It only sets how long the test waits, so it
    // has to match the step sizes of the count.
    int framesToCount;
};

class ClassicCountTest : public ResultLayerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ClassicCountTest, CountsUpIntoTheGaugeAndThenOffersTheButtons) {
    const CountCase c = GetParam();
    control().m_nBonusPoint = 0;
    show(eGameMode_Classic11, [&] { return ResultLayer::createWithClassic_continue(c.score); });
    // Skips the offer, since the count-up belongs to the final result.
    result()->nextResultLayer();
    EXPECT_EQ(panelText(resulttag::kScore), "0");
    for (int code : {1, 5, 8}) EXPECT_FALSE(pressable(code)) << code;

    // Stops 0.1 s before the expected end of a 0.3 s lead-in plus the count. For 45 that is 0.3 +
    // 0.75 - 0.1 = 0.95 s, when the shown score must still be short of 45; the 0.5 s wait further
    // down then passes the end.
    runSeconds(0.3f + static_cast<float>(c.framesToCount) / 60.0f - 0.1f);
    // With a score of 0 nothing is left to count, so the shown score cannot be below it and the
    // buttons may already be there.
    if (c.score > 0) {
        EXPECT_LT(result()->m_nShownScore, c.score);
        EXPECT_FALSE(pressable(8));
    }
    runSeconds(0.5f);
    EXPECT_EQ(panelText(resulttag::kScore), std::to_string(c.score));
    EXPECT_EQ(control().m_nBonusPoint, c.bonusPoints);
    for (int code : {1, 5, 8}) EXPECT_TRUE(pressable(code)) << code;
    restartProcess();
    EXPECT_EQ(control().m_nBonusPoint, c.bonusPoints);
}

// The expected bonus is one point per whole ten: 45 gives 4 and 205 gives 20, the remainder being
// dropped. The scores cover steps of one, steps of ten, a mix of both, and no count at all.
INSTANTIATE_TEST_SUITE_P(Scores, ClassicCountTest,
                         ::testing::Values(CountCase{45, 4, 45},    // 1, 2, … 45
                                           CountCase{500, 50, 50},  // 10, 20, … 500
                                           CountCase{205, 20, 25},  // 10 … 200, then 201 … 205
                                           CountCase{0, 0, 1}));

TEST_F(ResultLayerTest, ANewClassicBestIsSavedAndShownAgainstTheOldOne) {
    control().m_nClassicBestScore11 = 30;
    control().gameData_Save(eSaveKind_ClassicBestScore11, 30);
    // Cleared after the old best is saved, so the list checked below holds only what the result
    // screen sends.
    NativeUtil::recordingHost().clear();
    show(eGameMode_Classic11, classicContinue45);
    result()->nextResultLayer();
    EXPECT_EQ(hostValues(74), std::vector<int>{45}) << "the classic leaderboard";
    EXPECT_EQ(result()->m_nOldBest, 30);
    EXPECT_EQ(panelText(resulttag::kBestScore), "30");
    // The record already holds 45 while the label still shows 30. Only the display waits for the
    // count, so the new best does not depend on the count running to its end.
    EXPECT_EQ(control().m_nClassicBestScore11, 45);
    runSeconds(1.5f);
    EXPECT_EQ(panelText(resulttag::kBestScore), "45") << "the best follows the count past the old one";

    restartProcess();
    EXPECT_EQ(control().m_nClassicBestScore11, 45);

    // A lower score leaves the best as it is.
    show(eGameMode_Classic11, [] { return ResultLayer::createWithClassic_continue(12); });
    result()->nextResultLayer();
    runSeconds(1);
    EXPECT_EQ(control().m_nClassicBestScore11, 45);
    EXPECT_EQ(panelText(resulttag::kBestScore), "45");
    // The host's messages were not cleared in between, so the single 45 means that the lower score
    // sent nothing.
    EXPECT_EQ(hostValues(74), std::vector<int>{45});
}

struct RewardCase {
    int order;
    int rubies;  // gained
    int shakes;
    int addBalls;
};

// Runs once for each value of m_nBonusOrder, 0 to 3, which picks the reward that a full gauge
// pays.
class FullGaugeTest : public ResultLayerTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(FullGaugeTest, AFullGaugePaysTheRewardInLineAndEmpties) {
    const RewardCase c = GetParam();
    // A score of 10 earns one point, which takes 99 to 100 and fills the gauge exactly, so nothing
    // is carried over and it must read 0 afterwards.
    control().m_nBonusPoint = 99;
    control().m_nBonusOrder = c.order;
    // Holdings from before the screen opens, so that the checks measure the gain and do not depend
    // on what a new record starts with.
    const int rubies = control().m_nRuby;
    const auto items = control().m_aItemNum;
    show(eGameMode_Classic11, [] { return ResultLayer::createWithClassic_continue(10); });
    result()->nextResultLayer();
    runSeconds(1);
    EXPECT_EQ(control().m_nRuby - rubies, c.rubies);
    EXPECT_EQ(control().m_aItemNum[1] - items[1], c.shakes);
    EXPECT_EQ(control().m_aItemNum[2] - items[2], c.addBalls);
    EXPECT_EQ(control().m_nBonusPoint, 0);
    // The order moves on by one with each payout and wraps round, so 3 is followed by 0. It is
    // saved too, as the check after the restart shows.
    EXPECT_EQ(control().m_nBonusOrder, (c.order + 1) % 4);
    EXPECT_FLOAT_EQ(result()->m_pGauge->percentage(), 0);

    restartProcess();
    EXPECT_EQ(control().m_nRuby - rubies, c.rubies);
    EXPECT_EQ(control().m_aItemNum[1] - items[1], c.shakes);
    EXPECT_EQ(control().m_aItemNum[2] - items[2], c.addBalls);
    EXPECT_EQ(control().m_nBonusPoint, 0);
    EXPECT_EQ(control().m_nBonusOrder, (c.order + 1) % 4);
}

INSTANTIATE_TEST_SUITE_P(Orders, FullGaugeTest,
                         ::testing::Values(RewardCase{0, 10, 0, 0}, RewardCase{1, 0, 1, 0},
                                           RewardCase{2, 10, 0, 0}, RewardCase{3, 0, 0, 1}));

TEST_F(ResultLayerTest, PassingHalfwayPaysFiveRubiesOnce) {
    // A score of 90 adds 9 points, so the gauge goes from 45 to 54 and passes 50 on the way. The
    // points that follow beyond 50 must not pay the five rubies again.
    control().m_nBonusPoint = 45;
    control().m_nRuby = 0;
    show(eGameMode_Classic11, [] { return ResultLayer::createWithClassic_continue(90); });
    result()->nextResultLayer();
    runSeconds(2.5f);
    EXPECT_EQ(control().m_nBonusPoint, 54);
    EXPECT_EQ(control().m_nRuby, 5);
}

TEST_F(ResultLayerTest, HundredBallCountsInTwoHundredsAndScoresAPointPer1500) {
    // Steps of 200 land exactly on 3000 and 6000 but jump over 1500 and 4500. That fits the two
    // points expected here, where dividing 6130 by 1500 would give four.
    control().m_nBonusPoint = 0;
    show(eGameMode_100Ball, [] { return ResultLayer::createWith100BallMode(6130); });
    EXPECT_FALSE(pressable(9));
    runSeconds(1);
    EXPECT_EQ(panelText(resulttag::kScore), "6130");
    EXPECT_EQ(control().m_nBonusPoint, 2);  // 3000 and 6000
    EXPECT_TRUE(pressable(9));
}

// --- stage result ---

struct StarCase {
    int held;
    int stars;
    _gameResult result;
    // Stars gained over the held ones, and 0 for a failed attempt whatever it scored: the last
    // case brings 3 stars but fails, so nothing is added or saved.
    int newStars;
    int savedStars;
};

class StageStarsTest : public ResultLayerTest, public ::testing::WithParamInterface<StarCase> {};

TEST_P(StageStarsTest, OnlyStarsBeyondTheHeldOnesAnimateScoreAndAreSaved) {
    const StarCase c = GetParam();
    // Stage 1 is the first entry of the list, and the second entry gives it a following stage.
    // Saving at once puts the files in the same state, so the reload at the end compares against a
    // known start.
    control().m_aStageResultInfo = {c.held, 0};
    control()._saveAllStages();
    control().m_nNowStage = 1;
    control().m_nBonusPoint = 0;
    NativeUtil::recordingHost().clear();
    show(eGameMode_Stage, [&] { return ResultLayer::createWithStageMode(c.stars, c.result); });
    // Only an improved result goes to the stars leaderboard.
    EXPECT_EQ(hostValues(73), c.newStars > 0 ? std::vector<int>{c.savedStars} : std::vector<int>{});
    EXPECT_FALSE(pressable(1));
    // Allows 0.3 s before the first star, 0.4 s for each further one and 0.45 s into the last.
    // Three new stars give 0.3 + 0.8 + 0.45 = 1.55 s, when the buttons must still be missing; 0.5
    // s later they must be there.
    runSeconds(0.3f + 0.4f * static_cast<float>(std::max(c.newStars - 1, 0)) + 0.45f);
    // Without new stars there is no animation to wait for and the buttons come within a few
    // frames, so this check would not hold.
    if (c.newStars > 0) {
        EXPECT_FALSE(pressable(1)) << "buttons wait for the last star";
    }
    runSeconds(0.5f);
    EXPECT_TRUE(pressable(1));
    EXPECT_EQ(pressable(6), c.result == eGameResult_Clear);
    EXPECT_EQ(pressable(7), c.result == eGameResult_Fail);
    // The gauge gets one point per new star, so replaying a stage for stars already held adds
    // nothing.
    EXPECT_EQ(control().m_nBonusPoint, c.newStars);
    EXPECT_EQ(control().getNowStageStar(), c.savedStars);

    restartProcess();
    EXPECT_EQ(control().getStageState(1), c.savedStars);
}

INSTANTIATE_TEST_SUITE_P(Attempts, StageStarsTest,
                         ::testing::Values(StarCase{1, 2, eGameResult_Clear, 1, 2},
                                           StarCase{2, 2, eGameResult_Clear, 0, 2},
                                           StarCase{0, 3, eGameResult_Clear, 3, 3},
                                           StarCase{0, 3, eGameResult_Fail, 0, 0}));

TEST_F(ResultLayerTest, TheLastStageOffersNoNextStage) {
    const int last = control().getMaxStage();
    ASSERT_GT(last, 1);
    // Every stage already holds 3 stars, so the attempt brings no new ones and two frames are
    // enough for the buttons to appear.
    control().m_aStageResultInfo.assign(static_cast<std::size_t>(last), 3);
    control().m_nNowStage = last;
    show(eGameMode_Stage, [] { return ResultLayer::createWithStageMode(3, eGameResult_Clear); });
    runFrames(2);
    EXPECT_TRUE(pressable(1));
    EXPECT_FALSE(pressable(6));
}

TEST_F(ResultLayerTest, TheReviewPromptComesWithTheButtonsButNotAfterAFailure) {
    for (_gameResult outcome : {eGameResult_Clear, eGameResult_Fail}) {
        // Set again in each pass, and show() builds a new game as well, so the failed attempt
        // starts from the same state as the cleared one and differs only in its outcome.
        control().m_nReviewCount = 9;
        control().m_aStageResultInfo = {3, 0};
        show(eGameMode_Stage, [&] { return ResultLayer::createWithStageMode(3, outcome); });
        runFrames(2);
        EXPECT_EQ(game->reviewPrompts, outcome == eGameResult_Clear ? 1 : 0);
    }
}

// --- leaving ---

TEST_F(ResultLayerTest, RetryNextStageAndMenuDoWhatTheySayOnce) {
    int menus = 0;
    GameUI::screens().mainMenuScene = [&menus]() {
        ++menus;
        return engine::Scene::create();
    };
    control().m_nReviewCount = 0;
    auto clearedStage = [] { return ResultLayer::createWithStageMode(1, eGameResult_Clear); };

    control().m_aStageResultInfo = {1, 0};
    show(eGameMode_Stage, clearedStage);
    runFrames(2);
    ASSERT_TRUE(engine::pressMenuItem(6));
    // A second press before the screen has gone must not advance again: the stage has to be 2, not
    // 3, and the game must have been reset once.
    engine::pressMenuItem(6);
    runFrames(2);
    EXPECT_EQ(control().m_nNowStage, 2);
    EXPECT_EQ(game->resets, std::vector<bool>{false});
    EXPECT_EQ(result(), nullptr);

    control().m_aStageResultInfo = {1, 0};
    control().m_nNowStage = 1;
    show(eGameMode_Stage, [] { return ResultLayer::createWithStageMode(0, eGameResult_Fail); });
    runFrames(2);
    ASSERT_TRUE(engine::pressMenuItem(7));
    runFrames(2);
    EXPECT_EQ(control().m_nNowStage, 1);
    EXPECT_EQ(game->resets, std::vector<bool>{false});
    EXPECT_EQ(result(), nullptr);

    show(eGameMode_Stage, clearedStage);
    // The menu replaces the scene that owns the game. This pointer keeps the game alive so that
    // its counters can still be read afterwards.
    engine::Ptr<RecordingGame> keptPastTheMenu(game);
    runFrames(2);
    ASSERT_TRUE(engine::pressMenuItem(1));
    // This press does reach the button but must have no effect, because leaving for the menu was
    // chosen first. The empty reset list and the unchanged stage check that.
    ASSERT_TRUE(engine::pressMenuItem(6)) << "still shown until the menu replaces the scene";
    runFrames(2);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(game->instanceDestroyed, 1);
    EXPECT_TRUE(game->resets.empty());
    EXPECT_EQ(control().m_nNowStage, 1);
}

TEST_F(ResultLayerTest, ShareAsksTheHostAndLeavesTheResultOpen) {
    control().m_aStageResultInfo = {1, 0};
    show(eGameMode_Stage, [] { return ResultLayer::createWithStageMode(1, eGameResult_Clear); });
    runFrames(2);
    NativeUtil::recordingHost().clear();
    ASSERT_TRUE(engine::pressMenuItem(5));
    EXPECT_EQ(hostValues(92).size(), 1u);
    runFrames(2);
    EXPECT_NE(result(), nullptr);
}

TEST_F(ResultLayerTest, AnotherMapDrawsADifferentHundredBallMap) {
    // A fixed seed makes the draws the same in every run.
    engine::Random::instance().seed(7);
    // Both ends and the middle of the map range 0 to 10, where a draw that avoids the current map
    // could most easily step outside it.
    for (int before : {0, 4, 10}) {
        control().m_nNowStage = before;
        // A score of 0 leaves nothing to count, so the button for another map is ready after two
        // frames.
        show(eGameMode_100Ball, [] { return ResultLayer::createWith100BallMode(0); });
        runFrames(2);
        ASSERT_TRUE(engine::pressMenuItem(9));
        runFrames(2);
        EXPECT_NE(control().m_nNowStage, before);
        EXPECT_GE(control().m_nNowStage, 0);
        EXPECT_LE(control().m_nNowStage, 10);
        EXPECT_EQ(game->resets, std::vector<bool>{false});
        EXPECT_EQ(result(), nullptr);
    }
}

// The back key on a final result is its exit, also while the count still
// runs: what the count would have given is given and saved first.
TEST_F(ResultLayerTest, BackKeyLeavesAFinalResultAtOnceWithEverythingItsCountGives) {
    int menus = 0;
    GameUI::screens().mainMenuScene = [&menus]() {
        ++menus;
        return engine::Scene::create();
    };
    struct Case {
        int mode;
        std::function<ResultLayer*()> make;
        int bonusPoints;
    };
    const Case cases[] = {
        {eGameMode_Classic11, [] { return ResultLayer::createWithClassic_continue(205); }, 20},
        {eGameMode_100Ball, [] { return ResultLayer::createWith100BallMode(6130); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        menus = 0;
        control().m_nBonusPoint = 0;
        show(c.mode, c.make);
        // Only the classic result opens as an offer and has to be moved on; the 100-ball result is
        // already final. On the offer itself the back key would decline instead of leaving.
        if (c.mode == eGameMode_Classic11) result()->nextResultLayer();
        runFrames(2);
        ASSERT_FALSE(pressable(1)) << "the count is still running";
        pressBack();
        runFrames(2);
        EXPECT_EQ(menus, 1);
        // The same points that the full count gives for these scores: 20 for 205, and 2 for 6130.
        // Leaving early must neither lose nor add any.
        EXPECT_EQ(control().m_nBonusPoint, c.bonusPoints);
        restartProcess();
        EXPECT_EQ(control().m_nBonusPoint, c.bonusPoints);
        // Another second of frames would bring out a leaving step that the interrupted count still
        // had pending.
        runFrames(60);
        EXPECT_EQ(menus, 1) << "one leaving action";
    }
}

TEST_F(ResultLayerTest, RubyDisplayFollowsTheRecord) {
    control().m_nRuby = 420;
    show(eGameMode_Classic11, classicContinue45);
    engine::Node* display = result()->getChildByTag(resulttag::kRubyDisplay);
    ASSERT_NE(display, nullptr);
    auto* count = display->getChildByTag<engine::Label>(resulttag::kRubyCount);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->string(), "420");
    // Only the record is changed and the screen is not told, so the display has to pick up the new
    // value by itself within the wait.
    control().m_nRuby = 77;
    runSeconds(0.6f);
    EXPECT_EQ(count->string(), "77");
    result()->nextResultLayer();
    // Compares the node itself rather than its text, so a display rebuilt on the way to the final
    // result would fail here.
    EXPECT_EQ(result()->getChildByTag(resulttag::kRubyDisplay), display) << "built once";
}

}  // namespace
