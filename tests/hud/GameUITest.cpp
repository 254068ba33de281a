#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/GameUI.h"
#include "hud/StarGauge.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/hud/HudTest.h"
#include "tests/support/RecordingGame.h"
#include "util/Globals.h"

namespace {

using engine::Director;

// A popup that records what the HUD asks of it.
class FakePopup : public engine::Layer, public HudPopup {
  public:
    static FakePopup* create() { return engine::createObject<FakePopup>(); }
    // Only counts and leaves the popup where it is, so a test can tell being asked from being
    // removed.
    void onBackKey() override { ++backKeys; }
    void refreshRubyPannel(int) override { ++rubyRefreshes; }
    int backKeys = 0;
    int rubyRefreshes = 0;
};

using support::RecordingGame;

class GameUITest : public hud::testing::HudTest {
  protected:
    void SetUp() override {
        HudTest::SetUp();
        engine::AudioEngine::instance().clearPlayed();
        setScreen(720, 1280);
    }
    void TearDown() override {
        // The scene graph holds the game; this is a plain pointer that would dangle once the scene
        // goes.
        game = nullptr;
        globals::resetToInitial();
        director().setFrameSize({720, 1280});
        director().setDesignResolution({720, 1280}, engine::ResolutionPolicy::FixedHeight);
        HudTest::TearDown();
    }

    // The screen rule of start-up: taller than 16:9 keeps the width and
    // stretches the margins around the 918-unit field.
    static void setScreen(float w, float h) {
        globals::resetToInitial();
        director().setFrameSize({w, h});
        // The comparison is strict, so exactly 16:9, such as 720 × 1280, takes the fixed height
        // branch and keeps the initial margins.
        const bool tall = h / w > 1280.0f / 720.0f;
        director().setDesignResolution(
            {720, 1280}, tall ? engine::ResolutionPolicy::FixedWidth : engine::ResolutionPolicy::FixedHeight);
        if (tall) {
            // Needs the design resolution set just above, as winSize depends on it. 362 is what
            // the field leaves of 1280 units, 140 below and 222 above. For 1080 × 2340 the height
            // is 1560, so the factor is 642 / 362 = 1.773, the field's bottom 248.3 and its top
            // 1166.3.
            DeltaFrameRateY = (director().winSize().height - 918) / 362;
            CollisionBottom = 140 * DeltaFrameRateY;
            CollisionTop = CollisionBottom + 918;
        }
    }

    // Can be called again within a test; the new game then replaces the old one and earlier
    // pointers into its HUD must not be used. The mode is set before create() so that it is in
    // place while the game is built. Sounds are cleared last, which leaves played() counting only
    // what the test itself causes.
    RecordingGame* start(int mode) {
        hGameControl::getInstance()->m_nGameMode = mode;
        engine::Scene* scene = engine::Scene::create();
        game = RecordingGame::create();
        game->pausePanel = [] { return FakePopup::create(); };
        game->itemInfoPanel = [] { return FakePopup::create(); };
        scene->addChild(game);
        director().runWithScene(scene);
        runFrames(1);
        engine::AudioEngine::instance().clearPlayed();
        return game;
    }

    static std::set<int> pressableButtons() {
        std::set<int> codes;
        // Only the codes listed here are probed, so a button with a new code goes unnoticed until
        // it is added.
        for (int code : {5, 7, 10, 11, 16, 17, 18, 20, 21, 22})
            if (!engine::findPressableMenuItems(code).empty()) codes.insert(code);
        return codes;
    }
    // Counts exact file names since the last clearPlayed().
    static long played(const std::string& file) {
        const auto& all = engine::AudioEngine::instance().played();
        return std::count(all.begin(), all.end(), file);
    }
    // The false marks a release, which is what the HUD acts on; a press is sent with true.
    static void pressBack() { director().eventDispatcher().dispatchKey(engine::KeyCode::Back, false); }
    std::string labelText(int tag) const {
        auto* label = game->getChildByTag<engine::Label>(tag);
        // A missing label gives a text no score can equal, so the comparison fails readably
        // instead of using a null pointer.
        return label ? label->string() : "<none>";
    }

    RecordingGame* game = nullptr;
};

// What a mode is expected to build: board size, pressable menu codes and tags of the score labels.
// The scale is compared only where the stage score label exists, so it is 0 in the other rows.
struct ModeCase {
    int mode;
    int cols, rows;
    std::set<int> buttons;
    std::set<int> scoreLabels;
    float scoreScale;
};

// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the
// namespace of ModeCase.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "mode " << c.mode;
}

class GameUIModeTest : public GameUITest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GameUIModeTest, BuildsTheHudOfTheMode) {
    const ModeCase c = GetParam();
    start(c.mode);
    EXPECT_EQ(game->m_nCols, c.cols);
    EXPECT_EQ(game->m_nRows, c.rows);
    EXPECT_EQ(game->m_nGameOrder, c.mode == eGameMode_Versus ? eGameOrder_VersusWait : eGameOrder_None);
    EXPECT_EQ(pressableButtons(), c.buttons);  // the default skin 1 shows the dark-skin switch, 21

    std::set<int> labels;
    for (int tag : {hudtag::kClassicBestScore, hudtag::kClassicScore, hudtag::kStageScore})
        if (game->getChildByTag(tag)) labels.insert(tag);
    EXPECT_EQ(labels, c.scoreLabels);
    // Only a stage game has stars to earn.
    const bool stage = c.mode == eGameMode_Stage;
    EXPECT_EQ(game->getChildByTag<StageTimePannelLayer>(hudtag::kStarGauge) != nullptr, stage);
    game->setBreakBlockScore(500);
    // The same 500 points go to every mode: a stage game answers with one star, and modes without
    // a gauge must take the call and stay at 0.
    EXPECT_EQ(game->getNowStarNum(), stage ? 1 : 0);
    if (auto* score = game->getChildByTag<engine::Label>(hudtag::kStageScore)) {
        EXPECT_FLOAT_EQ(score->scale(), c.scoreScale);
        EXPECT_FLOAT_EQ(score->positionY(), game->m_fHudY - 35);
        EXPECT_EQ(score->string(), "0");
    }

    // The frame at 16:9: bars around the field, no walls and no filler tiles.
    EXPECT_FLOAT_EQ(game->m_fHudY, 1058 + 222.0f / 4);
    EXPECT_FLOAT_EQ(game->m_fControlY, 140 - 16 - 55);
    EXPECT_FLOAT_EQ(game->m_fBottomBarY, 70);
    EXPECT_EQ(game->m_szBottomBar, (engine::Size{720, 140}));
    // Half of the 222 units above the field, so the bar is centred in that space at 1169.
    EXPECT_FLOAT_EQ(game->getChildByTag(hudtag::kTopBar)->positionY(), 1058 + 111);
    for (int tag : {hudtag::kLeftWall, hudtag::kRightWall, hudtag::kLowerFiller, hudtag::kUpperFiller})
        EXPECT_EQ(game->getChildByTag(tag), nullptr) << tag;
    // The recall button waits below the screen.
    EXPECT_LT(game->m_pRecallBtn->convertToWorldSpaceAR({}).y, 0);
}

// Tags 109 and 110 belong to the two classic labels and 111 to the stage score, which the 100-ball
// mode shows too at a slightly larger scale. Versus builds no score label and leaves only code 7
// pressable.
INSTANTIATE_TEST_SUITE_P(
    Modes, GameUIModeTest,
    ::testing::Values(ModeCase{eGameMode_Classic7, 7, 8, {5, 7, 10, 11, 18, 20, 21}, {109, 110}, 0},
                      ModeCase{eGameMode_Classic11, 11, 13, {5, 7, 10, 11, 16, 18, 20, 21}, {109, 110}, 0},
                      ModeCase{eGameMode_100Ball, 11, 13, {5, 7, 10, 11, 18, 20, 21}, {111}, 0.65f},
                      ModeCase{eGameMode_Stage, 11, 13, {5, 7, 10, 11, 16, 18, 20, 21}, {111}, 0.6f},
                      ModeCase{eGameMode_Versus, 11, 13, {7}, {}, 0}));

TEST_F(GameUITest, TallScreenStretchesTheBarsAndFillsTheMarginsWithTiles) {
    setScreen(1080, 2340);  // 720 × 1560 design units
    start(eGameMode_Classic11);
    // In numbers, 140 × 1.773 = 248.3 for the lower bar and 1560 − 1166.3 = 393.7 for the upper
    // one. The tolerance absorbs float rounding.
    EXPECT_NEAR(game->getChildByTag(hudtag::kBottomBar)->contentSize().height, 140 * DeltaFrameRateY, 1e-3);
    EXPECT_NEAR(game->getChildByTag(hudtag::kTopBar)->contentSize().height, 1560 - CollisionTop, 1e-3);
    // Tiles are 1020 × 80: ⌊(248.3 − 140) / 80⌋ = 1 below, ⌊(1560 − 1166.3 − 222) / 80⌋ = 2 above,
    // each shifted by whole steps of 1020 / 17 = 60.
    ASSERT_NE(game->getChildByTag(hudtag::kLowerFiller), nullptr);
    // Filler tiles take consecutive tags from the base, so a missing next tag proves where the row
    // of tiles ends.
    EXPECT_EQ(game->getChildByTag(hudtag::kLowerFiller + 1), nullptr);
    ASSERT_NE(game->getChildByTag(hudtag::kUpperFiller + 1), nullptr);
    EXPECT_EQ(game->getChildByTag(hudtag::kUpperFiller + 2), nullptr);
    EXPECT_EQ(game->getChildByTag(hudtag::kLowerFiller)->position(), (engine::Vec2{-240, 0}));
    // The second upper tile sits at 1480, so its 80 units end exactly at the screen's top, 1560.
    // The x values −240 and −120 are four and two steps of 60.
    EXPECT_EQ(game->getChildByTag(hudtag::kUpperFiller + 1)->position(), (engine::Vec2{-120, 1480}));
    // The fixed width policy keeps the design width at 720, the width of the field, so there is no
    // gap at the sides for a wall.
    EXPECT_EQ(game->getChildByTag(hudtag::kLeftWall), nullptr);
}

TEST_F(GameUITest, WideScreenGetsMirroredSideWallsAtTheFieldsEdges) {
    // The ratio 1.33 is below 16:9, so the height stays 1280 and the width grows to 1280 × 1536 /
    // 2048 = 960. The 720-unit field is centred, which puts its edges at 120 and 840.
    setScreen(1536, 2048);  // 960 × 1280 design units
    start(eGameMode_Stage);
    auto* left = game->getChildByTag<engine::Sprite>(hudtag::kLeftWall);
    auto* right = game->getChildByTag<engine::Sprite>(hudtag::kRightWall);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->position(), (engine::Vec2{120, 1058}));
    // Each wall is anchored at the upper corner that touches the field, so it reaches outward and
    // down from the edge, however wide its picture is.
    EXPECT_EQ(left->anchorPoint(), (engine::Vec2{1, 1}));
    EXPECT_EQ(right->position(), (engine::Vec2{840, 1058}));
    EXPECT_EQ(right->anchorPoint(), (engine::Vec2{0, 1}));
    EXPECT_TRUE(right->isFlippedX());
    EXPECT_FALSE(left->isFlippedX());
    EXPECT_EQ(game->getChildByTag(hudtag::kLowerFiller), nullptr);
}

TEST_F(GameUITest, OnlyTheOrdersOfAGameInPlayCountAsPlaying) {
    start(eGameMode_Classic11);
    // Written as numbers because the loop runs through the raw order values 0 to 12. An order
    // added to the enum or moved within it needs this set and the loop's limit looked at again.
    const std::set<int> playing = {3, 4, 6, 7, 8, 9, 10};
    for (int order = 0; order <= 12; ++order) {
        game->setGameOrder(nullptr, static_cast<_gameOrder>(order));
        EXPECT_EQ(game->isPlayGame(), playing.count(order) == 1) << order;
    }
}

// One call of setGameOrder_Callback: the order before it, whether the result screen holds a shop,
// the order asked for, and then the current and saved orders expected after it.
struct ReadyCase {
    const char* name;
    _gameOrder before;
    bool resultWithShop;
    _gameOrder asked;
    _gameOrder after, saved;
};

TEST_F(GameUITest, DelayedReadyHandsTheTurnBackUnlessTheResultShopIsOpen) {
    // The last two rows differ only in the shop. With it, the game stays paused and Ready is put
    // into m_nSavedGameOrder; without it, Ready takes effect at once, so being paused alone does
    // not hold it back.
    const ReadyCase cases[] = {
        {"after a row advance", eGameOrder_RowAdvance, false, eGameOrder_Ready, eGameOrder_Ready,
         eGameOrder_None},
        {"other orders are stored", eGameOrder_Shoot, false, eGameOrder_GameOver, eGameOrder_GameOver,
         eGameOrder_None},
        {"paused by the result's shop", eGameOrder_Pause, true, eGameOrder_Ready, eGameOrder_Pause,
         eGameOrder_Ready},
        {"paused, result without shop", eGameOrder_Pause, false, eGameOrder_Ready, eGameOrder_Ready,
         eGameOrder_None},
    };
    start(eGameMode_Stage);
    for (const ReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the result of the previous case, which would otherwise be found first under
        // the same tag.
        game->removeChildByTag(hudtag::kResult);
        engine::Node* result = engine::Layer::create();
        if (c.resultWithShop) result->addChild(engine::Layer::create(), 0, hudtag::kResultShop);
        game->addChild(result, 201, hudtag::kResult);
        // Cleared for each case, since the third one leaves Ready here and the fourth expects
        // None.
        game->m_nSavedGameOrder = eGameOrder_None;
        game->setGameOrder(c.before);
        game->setGameOrder_Callback(nullptr, c.asked);
        EXPECT_EQ(game->m_nGameOrder, c.after);
        EXPECT_EQ(game->m_nSavedGameOrder, c.saved);
    }
}

TEST_F(GameUITest, StartBannerSwallowsTouchesThenMakesTheGamePlayable) {
    start(eGameMode_Classic11);
    // Any value other than 0 will do; it makes the reset by gameStartAction visible.
    game->m_nProgressCount = 4;
    game->gameStartAction();
    EXPECT_EQ(played("sound/10.wav"), 1);
    EXPECT_EQ(game->m_nProgressCount, 0);
    int dims = 0, banners = 0;
    for (engine::Node* child : game->children()) {
        // Children are counted by hand because a lookup by tag returns a single node. Each
        // comparison adds 0 or 1.
        dims += child->tag() == hudtag::kTouchDim;
        banners += child->tag() == hudtag::kStartBanner;
    }
    EXPECT_EQ(dims, 2);
    EXPECT_EQ(banners, 2);

    // A finger on the pause button lands on the dim instead.
    const engine::Vec2 pause = game->m_pPauseBtn->convertToWorldSpaceAR({});
    auto tap = [&] {
        director().eventDispatcher().dispatchTouch(engine::TouchPhase::Began, 1, pause);
        director().eventDispatcher().dispatchTouch(engine::TouchPhase::Ended, 1, pause);
    };
    tap();
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);

    runFrames(47);  // 0.78 s: the text is still fading out
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_None);
    // These two make 49 frames, 0.82 s, so the change to Ready falls between 0.78 s and 0.82 s.
    runFrames(2);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    EXPECT_EQ(game->getChildByTag(hudtag::kStartBanner), nullptr);
    EXPECT_EQ(game->getChildByTag(hudtag::kTouchDim), nullptr);
    // The identical tap now opens the panel, which shows that the earlier one missed because of
    // the dims and not because of its position.
    tap();
    EXPECT_NE(game->getChildByTag(hudtag::kPanel), nullptr);
}

TEST_F(GameUITest, StageStartAfterThePreviewIsPlayableOnTheNextFrame) {
    start(eGameMode_Stage);
    game->addChild(engine::Layer::create(), 0, hudtag::kStagePreview);
    game->gameStartAction_Stage();
    EXPECT_EQ(played("sound/10.wav"), 1);
    EXPECT_EQ(game->getChildByTag(hudtag::kStagePreview), nullptr);
    // The preview goes and the sound plays within the call itself, but the order changes only when
    // the next frame runs. Code that follows the call directly still sees None.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_None);
    runFrames(1);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
}

TEST_F(GameUITest, ReadyOnlyButtonsClickButDoNothingDuringAVolley) {
    start(eGameMode_Stage);
    int shopsOpened = 0;
    // Stands in for the real shop and counts the openings; button 20 has to ask for tab 1.
    GameUI::screens().openShop = [&](GameUI&, int tab) {
        EXPECT_EQ(tab, 1);
        ++shopsOpened;
    };
    game->setGameOrder(eGameOrder_Shoot);
    // Pressing must succeed even though nothing opens: the buttons stay enabled and click, and the
    // order is what holds back their action. That gives three clicks for three codes.
    for (int code : {18, 20, 21}) ASSERT_TRUE(engine::pressMenuItem(code));
    EXPECT_EQ(played("sound/01.wav"), 3);
    EXPECT_EQ(shopsOpened, 0);
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);

    // The same button works once the order is Ready, so the volley was the reason it did nothing.
    game->setGameOrder(eGameOrder_Ready);
    engine::pressMenuItem(20);
    EXPECT_EQ(shopsOpened, 1);
}

TEST_F(GameUITest, PausedOrFinishedGamesIgnoreButtonsButTheTutorialHandGoes) {
    start(eGameMode_Stage);
    for (_gameOrder order : {eGameOrder_Pause, eGameOrder_GameOver}) {
        SCOPED_TRACE(order);
        // Two hands share one tag, so removing just the first match would leave one behind and
        // fail below.
        game->addChild(engine::Sprite::create(), 105, hudtag::kTutorialHand);
        game->addChild(engine::Sprite::create(), 105, hudtag::kTutorialHand);
        game->addChild(engine::Sprite::create(), 105, hudtag::kTutorialHand2);
        game->setGameOrder(order);
        engine::pressMenuItem(7);
        EXPECT_EQ(game->getChildByTag(hudtag::kTutorialHand), nullptr);
        EXPECT_EQ(game->getChildByTag(hudtag::kTutorialHand2), nullptr);
        EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);
        // Unlike during a volley, there is not even a click, so the order is tested before the
        // sound is played.
        EXPECT_EQ(played("sound/01.wav"), 0);
    }
    // A hidden second hand stays for the tutorial to show again.
    game->setGameOrder(eGameOrder_Ready);
    engine::Node* hidden = engine::Sprite::create();
    hidden->setVisible(false);
    game->addChild(hidden, 105, hudtag::kTutorialHand2);
    engine::pressMenuItem(7);
    // Compared with the very node added above, so removing it and making another would not pass.
    EXPECT_EQ(game->getChildByTag(hudtag::kTutorialHand2), hidden);
}

TEST_F(GameUITest, RecallCollectsTheBallsAndLocksTheRecallButton) {
    start(eGameMode_Classic11);
    game->setGameOrder(eGameOrder_Shoot);
    ASSERT_TRUE(engine::pressMenuItem(5));
    EXPECT_EQ(game->ballCollects, 1);
    EXPECT_FALSE(game->m_pRecallBtn->isEnabled());
    // The label colour check is on what is displayed, so the grey tint has to reach the button
    // itself and not just a stored flag.
    EXPECT_EQ(game->m_pRecallBtn->displayedColor(), (engine::Color3B{166, 166, 166}));
    // A disabled button cannot be pressed at all, so the second press returns false and the balls
    // are collected once.
    EXPECT_FALSE(engine::pressMenuItem(5));
    EXPECT_EQ(game->ballCollects, 1);
}

TEST_F(GameUITest, PauseOpensOnePanelAndForwardsToItUnderTheResultScreen) {
    start(eGameMode_Classic11);
    game->setGameOrder(eGameOrder_Ready);
    engine::pressMenuItem(7);
    auto* panel = game->getChildByTag<FakePopup>(hudtag::kPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->localZOrder(), 200);
    game->setGamePause();  // going to the background with the panel open
    // The same pointer is still found, so pausing again neither replaced the open panel nor
    // removed it.
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), panel);

    // With the result present above the panel, at 201 against 200, the pause button passes a back
    // key to the panel. The count of 1 also shows that setGamePause did not do so before.
    game->addChild(FakePopup::create(), 201, hudtag::kResult);
    engine::pressMenuItem(7);
    EXPECT_EQ(panel->backKeys, 1);
}

TEST_F(GameUITest, TheNewDotOnItemInformationGoesForGood) {
    start(eGameMode_Stage);
    ASSERT_NE(game->m_pInfoBtn->getChildByTag(hudtag::kNewDot), nullptr);
    game->setGameOrder(eGameOrder_Ready);
    engine::pressMenuItem(18);
    EXPECT_NE(game->getChildByTag<FakePopup>(hudtag::kPanel), nullptr);
    EXPECT_EQ(game->m_pInfoBtn->getChildByTag(hudtag::kNewDot), nullptr);

    // Reading from disk makes sure the viewed state was written out and is not merely remembered
    // by the running process.
    engine::UserDefault::instance().reloadFromDisk();  // as a later launch would
    start(eGameMode_Classic11);
    EXPECT_EQ(game->m_pInfoBtn->getChildByTag(hudtag::kNewDot), nullptr);
}

// One back key rule: the mode, the popup that is open and the single effect expected. Every other
// effect is checked to be absent, so two rules acting together would fail.
struct BackKeyCase {
    const char* name;
    int mode;
    int popupTag;  // 0 none; 1212 hangs on the running scene
    enum Outcome { Ignored, PopupRemoved, PopupAsked, PauseOpened, ShopClosed, LeftToMenu } outcome;
};

class GameUIBackKeyTest : public GameUITest, public ::testing::WithParamInterface<BackKeyCase> {};

TEST_P(GameUIBackKeyTest, TheFirstMatchingRuleWins) {
    const BackKeyCase c = GetParam();
    start(c.mode);
    // Ready counts as a running match in versus, which is why the versus row without a popup
    // expects Ignored.
    game->setGameOrder(eGameOrder_Ready);
    int shopClosed = 0;
    engine::Scene* menu = nullptr;
    GameUI::screens().closeShop = [&] { ++shopClosed; };
    GameUI::screens().mainMenuScene = [&] { return menu = engine::Scene::create(); };

    FakePopup* popup = nullptr;
    if (c.popupTag) {
        popup = FakePopup::create();
        // The invitation belongs to the scene and not to the game, so a search among the game's
        // children alone would miss it.
        engine::Node* parent = c.popupTag == hudtag::kInvitation ? game->parent() : game;
        parent->addChild(popup, 200, c.popupTag);
    }
    // The stage preview outranks everything.
    if (c.outcome == BackKeyCase::Ignored && c.popupTag)
        game->addChild(engine::Layer::create(), 0, hudtag::kStagePreview);

    director().eventDispatcher().dispatchKey(engine::KeyCode::Back, true);
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel) != nullptr, c.popupTag == hudtag::kPanel)
        << "a key press alone does nothing";
    pressBack();

    if (popup) {
        EXPECT_EQ(popup->parent() != nullptr, c.outcome != BackKeyCase::PopupRemoved);
    }
    EXPECT_EQ(popup ? popup->backKeys : 0, c.outcome == BackKeyCase::PopupAsked ? 1 : 0);
    EXPECT_EQ(shopClosed, c.outcome == BackKeyCase::ShopClosed ? 1 : 0);
    EXPECT_EQ(game->instanceDestroyed, c.outcome == BackKeyCase::LeftToMenu ? 1 : 0);
    // Both parts are needed: without a scene change menu stays null and could equal a null next
    // scene. No frame has run yet, so the new scene is still pending.
    EXPECT_EQ(director().nextScene() == menu && menu, c.outcome == BackKeyCase::LeftToMenu);
    // Left out for the panel row, where the test itself put a popup under that tag and its
    // presence proves nothing.
    if (c.popupTag != hudtag::kPanel) {
        EXPECT_EQ(game->getChildByTag(hudtag::kPanel) != nullptr, c.outcome == BackKeyCase::PauseOpened);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GameUIBackKeyTest,
    ::testing::Values(
        BackKeyCase{"PreviewShown", eGameMode_Stage, hudtag::kResult, BackKeyCase::Ignored},
        BackKeyCase{"Invitation", eGameMode_Classic11, hudtag::kInvitation, BackKeyCase::PopupRemoved},
        BackKeyCase{"Shop", eGameMode_Stage, hudtag::kShop, BackKeyCase::ShopClosed},
        BackKeyCase{"ReviewPrompt", eGameMode_Stage, hudtag::kReviewPrompt, BackKeyCase::PopupRemoved},
        BackKeyCase{"VersusNoticeOutsideVersus", eGameMode_Stage, hudtag::kVersusNotice,
                    BackKeyCase::PopupRemoved},
        BackKeyCase{"VersusNoticeInVersus", eGameMode_Versus, hudtag::kVersusNotice, BackKeyCase::LeftToMenu},
        BackKeyCase{"ResultScreen", eGameMode_100Ball, hudtag::kResult, BackKeyCase::PopupAsked},
        BackKeyCase{"Panel", eGameMode_Classic11, hudtag::kPanel, BackKeyCase::PopupAsked},
        BackKeyCase{"VersusWithoutPopup", eGameMode_Versus, 0, BackKeyCase::Ignored},
        BackKeyCase{"ClassicWithoutPopup", eGameMode_Classic11, 0, BackKeyCase::PauseOpened}),
    [](const ::testing::TestParamInfo<BackKeyCase>& test) { return std::string(test.param.name); });

TEST_F(GameUITest, ClassicScoreShowsRowsSurvivedNeverBelowZero) {
    hGameControl::getInstance()->m_nClassicBestScore7 = 31;
    hGameControl::getInstance()->m_nClassicBestScore11 = 52;
    start(eGameMode_Classic7);
    EXPECT_EQ(labelText(hudtag::kClassicBestScore), "31");
    const std::pair<int, const char*> cases[] = {{0, "0"}, {1, "0"}, {2, "1"}, {40, "39"}};
    for (auto [turns, shown] : cases) {
        game->m_nTurnCount = turns;
        game->resetClassicScore();
        EXPECT_EQ(labelText(hudtag::kClassicScore), shown) << turns;
    }
    start(eGameMode_Classic11);
    EXPECT_EQ(labelText(hudtag::kClassicBestScore), "52");
    // This game's turns are the large number; the best is the small one.
    EXPECT_GT(game->getChildByTag(hudtag::kClassicScore)->scale(),
              game->getChildByTag(hudtag::kClassicBestScore)->scale());
}

// Stage play names its stage; no other mode shows one.
TEST_F(GameUITest, StagePlayShowsItsStageNumber) {
    hGameControl::getInstance()->m_nNowStage = 437;
    start(eGameMode_Stage);
    const std::string shown = labelText(hudtag::kStageNumber);
    EXPECT_NE(shown.find("437"), std::string::npos) << shown;
    for (int mode : {eGameMode_Classic11, eGameMode_100Ball, eGameMode_Versus}) {
        start(mode);
        EXPECT_EQ(game->getChildByTag(hudtag::kStageNumber), nullptr) << mode;
    }
}

TEST_F(GameUITest, StageScoreBouncesFiveUnitsAndBackWithinATenth) {
    start(eGameMode_Stage);
    auto* score = game->getChildByTag<engine::Label>(hudtag::kStageScore);
    const float restY = score->positionY();
    game->m_nScore = 30;
    game->resetStageScore();
    EXPECT_EQ(score->string(), "30");
    // Three frames are 0.05 s, the top of the bounce; the way back takes as long, so six frames
    // bring the label to rest.
    runFrames(3);
    EXPECT_NEAR(score->positionY(), restY + 5, 1e-3);
    game->resetStageScore();  // a second block mid-bounce starts again from rest
    // Without the return to rest, a restart at the top would measure its five units from there and
    // the label would creep upward with each block.
    EXPECT_FLOAT_EQ(score->positionY(), restY);
    runFrames(6);
    EXPECT_FLOAT_EQ(score->positionY(), restY);
    // Nothing may be left running, or the interrupted bounce would still move the label.
    EXPECT_EQ(score->numberOfRunningActions(), 0u);
}

TEST_F(GameUITest, StageStarsFollowTheScoreFromStartToRetry) {
    start(eGameMode_Stage);
    auto* gauge = game->getChildByTag<StageTimePannelLayer>(hudtag::kStarGauge);
    ASSERT_NE(gauge, nullptr);
    EXPECT_FLOAT_EQ(gauge->positionX(), 360);
    EXPECT_FLOAT_EQ(gauge->positionY(), game->m_fHudY + 17);

    game->targetScore = 400;
    game->startCallback();
    game->setBreakBlockScore(280);
    runFrames(60);  // the bar's move, then the star's change
    EXPECT_EQ(game->getNowStarNum(), 2);
    game->setBreakBlockScore(400);
    runFrames(60);
    EXPECT_EQ(game->getNowStarNum(), 3);

    game->resetGameUI(false);
    EXPECT_EQ(game->getNowStarNum(), 1);
    EXPECT_EQ(game->resets, std::vector<bool>{false});
    game->targetScore = 1000;  // the next stage's target comes with its start
    game->startCallback();
    game->setBreakBlockScore(400);
    runFrames(60);
    EXPECT_EQ(game->getNowStarNum(), 1);
}

TEST_F(GameUITest, RetryResetsTheClassicCountAndRebuildsTheBoard) {
    start(eGameMode_Classic11);
    game->m_nTurnCount = 9;
    game->resetClassicScore();
    game->addChild(engine::Sprite::create(), 105, hudtag::kTutorialHand);
    // Both flag values are passed on purpose: each must reach the board reset in the order given,
    // as the recorded list shows.
    game->resetGameUI(true);
    game->resetGameUI(false);
    EXPECT_EQ(game->m_nTurnCount, 0);
    EXPECT_EQ(labelText(hudtag::kClassicScore), "0");
    EXPECT_EQ(game->getChildByTag(hudtag::kTutorialHand), nullptr);
    EXPECT_EQ(game->resets, (std::vector<bool>{true, false}));
}

TEST_F(GameUITest, RubyRefreshGoesToTheShopElseToTheResultScreen) {
    start(eGameMode_Stage);
    game->resetShopRuby();  // nothing open: nothing to refresh
    FakePopup* result = FakePopup::create();
    game->addChild(result, 201, hudtag::kResult);
    game->resetShopRuby();
    FakePopup* shop = FakePopup::create();
    game->addChild(shop, 203, hudtag::kShop);
    // Result and shop are both open now. The result stays at one refresh, so the shop takes the
    // call alone and the two are not refreshed together.
    game->resetShopRuby();
    EXPECT_EQ(result->rubyRefreshes, 1);
    EXPECT_EQ(shop->rubyRefreshes, 1);
}

TEST_F(GameUITest, ADestroyedHudNoLongerHearsTheBackKey) {
    start(eGameMode_Classic11);
    director().replaceScene(engine::Scene::create());
    // Dropped at once, because the frames below destroy the object it points to.
    game = nullptr;
    runFrames(2);  // the old scene and its HUD are gone
    pressBack();   // would reach freed memory if the listener were left behind
    SUCCEED();
}

}  // namespace

// The versus screen holds nobody: before the match starts and once it is over
// the back key and the leave button go to the main menu (telling the host, 31).
// While the match runs the back key does nothing and the button asks first.
TEST_F(GameUITest, VersusCanBeLeftAtOnceExceptWhileTheMatchRuns) {
    struct Case {
        _gameOrder order;
        bool leaves;
    };
    const Case cases[] = {{eGameOrder_VersusWait, true},
                          {eGameOrder_VersusMatched, true},
                          {eGameOrder_GameOver, true},
                          {eGameOrder_Ready, false},
                          {eGameOrder_Shoot, false}};
    for (bool byButton : {false, true}) {
        for (const Case& c : cases) {
            start(eGameMode_Versus);
            engine::Scene* menu = nullptr;
            GameUI::screens().mainMenuScene = [&] { return menu = engine::Scene::create(); };
            game->setGameOrder(c.order);
            NativeUtil::recordingHost().clear();
            if (byButton) {
                game->MenuCallback(game->m_pVersusLeaveBtn);
            } else {
                pressBack();
            }
            const auto& sent = NativeUtil::recordingHost().messages;
            EXPECT_EQ(game->instanceDestroyed, c.leaves ? 1 : 0) << c.order << " button " << byButton;
            EXPECT_EQ(menu != nullptr, c.leaves) << c.order;
            EXPECT_EQ(!sent.empty() && sent.back() == (RecordingHost::Message{31, 0, 0}), c.leaves)
                << c.order;
            EXPECT_EQ(game->getChildByTag(hudtag::kVersusLeaveAsk) != nullptr, byButton && !c.leaves)
                << c.order;
        }
    }
}

// The question of a running match: "no" and the back key keep the match,
// "yes" leaves it as the button does outside a match.
TEST_F(GameUITest, LeavingARunningMatchAsksFirst) {
    for (int answer : {NoticeLayer::kConfirmNo, -1, NoticeLayer::kConfirmYes}) {
        start(eGameMode_Versus);
        engine::Scene* menu = nullptr;
        GameUI::screens().mainMenuScene = [&] { return menu = engine::Scene::create(); };
        game->setGameOrder(eGameOrder_Shoot);
        NativeUtil::recordingHost().clear();
        game->MenuCallback(game->m_pVersusLeaveBtn);
        game->MenuCallback(game->m_pVersusLeaveBtn);  // a second press adds no second question
        int questions = 0;
        for (engine::Node* child : game->children()) questions += child->tag() == hudtag::kVersusLeaveAsk;
        EXPECT_EQ(questions, 1);
        auto* ask = game->getChildByTag<NoticeLayer>(hudtag::kVersusLeaveAsk);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->messageKey(ask->m_nNationWord), "notice_leave_match");
        if (answer < 0) {
            pressBack();
        } else {
            engine::Ptr<engine::Node> button(engine::Node::create());
            button->setUserData(answer);
            ask->ButtonCallback(button.get());
        }
        const bool leaves = answer == NoticeLayer::kConfirmYes;
        EXPECT_EQ(game->getChildByTag(hudtag::kVersusLeaveAsk), nullptr) << answer;
        EXPECT_EQ(game->instanceDestroyed, leaves ? 1 : 0) << answer;
        EXPECT_EQ(menu != nullptr, leaves) << answer;
        const auto& sent = NativeUtil::recordingHost().messages;
        EXPECT_EQ(!sent.empty() && sent.back() == (RecordingHost::Message{31, 0, 0}), leaves) << answer;
    }
}

// Shown in every order, and on none of the HUD line's flags, names or scores.
TEST_F(GameUITest, VersusLeaveButtonStaysClearOfTheFlags) {
    start(eGameMode_Versus);
    ASSERT_NE(game->m_pVersusLeaveBtn, nullptr);
    EXPECT_EQ(game->m_pPauseBtn, nullptr);
    for (_gameOrder order : {eGameOrder_VersusWait, eGameOrder_Ready, eGameOrder_GameOver}) {
        game->setGameOrder(order);
        EXPECT_TRUE(game->m_pVersusLeaveBtn->isVisible()) << order;
    }
    game->initMultiPannelInfo();
    auto worldBox = [](const engine::Node* node) {
        const engine::Rect box = node->boundingBox();
        const engine::Vec2 origin = node->parent()->convertToWorldSpace(box.origin);
        return engine::Rect{origin.x, origin.y, box.size.width, box.size.height};
    };
    const engine::Rect button = worldBox(game->m_pVersusLeaveBtn);
    int checked = 0;
    for (engine::Node* child : game->children()) {
        if (!dynamic_cast<engine::Sprite*>(child) && !dynamic_cast<engine::Label*>(child)) continue;
        if (child->tag() >= hudtag::kTopBar) continue;  // the bars and walls it sits on
        ++checked;
        EXPECT_FALSE(button.intersectsRect(worldBox(child))) << child->typeName() << " tag " << child->tag();
    }
    EXPECT_GE(checked, 6);  // two flags, two names, two scores
}

TEST_F(GameUITest, VersusWaitingTellsTheHostAfter20SecondsUnlessTheMatchEnded) {
    for (bool ended : {false, true}) {
        start(eGameMode_Versus);
        // The qualified name runs GameUI's own function, even if RecordingGame overrides it.
        game->GameUI::multiMsg_Waiting();
        EXPECT_EQ(game->m_nGameOrder, eGameOrder_VersusWait);
        EXPECT_EQ(game->getChildByTag(hudtag::kMessageBg) != nullptr, true);
        NativeUtil::recordingHost().clear();
        // The wait is already counting at this point, so the second pass checks that a finished
        // match keeps the message from being sent.
        if (ended) game->setGameOrder(eGameOrder_GameOver);
        runFrames(19 * 60);
        EXPECT_TRUE(NativeUtil::recordingHost().messages.empty());
        // 19 s and 61 frames make 1201 frames, one past the 20 s mark. The exact list also rules
        // out a message sent twice.
        runFrames(61);
        const std::vector<RecordingHost::Message> expected =
            ended ? std::vector<RecordingHost::Message>{} : std::vector<RecordingHost::Message>{{66, 0, 0}};
        EXPECT_EQ(NativeUtil::recordingHost().messages, expected) << ended;
    }
}
