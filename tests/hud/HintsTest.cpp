// The tutorial hints, the stage preview and the skin switch of the HUD.
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ProgressTimer.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/GameUI.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/hud/HudTest.h"
#include "tests/support/RecordingGame.h"
#include "util/Globals.h"

namespace {

using support::RecordingGame;

// Fixture that puts a RecordingGame on screen in a chosen mode and stage, and finds its nodes by
// tag and by picture path. The tests then move time forward with runFrames, so what they see
// depends on how many frames have passed since start().
class HintsTest : public hud::testing::HudTest {
  protected:
    void SetUp() override {
        HudTest::SetUp();
        // Clears the values an earlier test left in the globals, before any game is built.
        globals::resetToInitial();
    }
    // HudTest::SetUp calls this right after it has reset the game control, so saves go to this
    // test's own folder. The skin test depends on it when it loads its record back.
    void prepareRecord() override { hGameControl::getInstance()->m_sWritablePath = writable.dir(); }
    void TearDown() override {
        game = nullptr;
        HudTest::TearDown();
    }

    // A built HUD for `mode` on `stage`; `ready` also hands out the first turn.
    RecordingGame* start(int mode, int stage = 1, bool ready = true) {
        // Mode and stage are set before the game exists, because the HUD is built from them.
        hGameControl::getInstance()->m_nGameMode = mode;
        hGameControl::getInstance()->m_nNowStage = stage;
        engine::Scene* scene = engine::Scene::create();
        game = RecordingGame::create();
        scene->addChild(game);
        director().runWithScene(scene);
        // The scene gets one frame before the turn is handed out. With `ready` false the game
        // stays in eGameOrder_None, which the preview tests need in order to see the change to
        // Ready.
        runFrames(1);
        if (ready) {
            game->startCallback();
            runFrames(1);
        }
        return game;
    }

    // Looks at direct children only and returns every match. That matters because hints and
    // preview nodes share tags: the preview's cells carry the same tag as their panel but are
    // found only by asking the panel itself.
    std::vector<engine::Node*> tagged(engine::Node* parent, int tag) const {
        std::vector<engine::Node*> found;
        for (engine::Node* child : parent->children())
            if (child->tag() == tag) found.push_back(child);
        return found;
    }
    static std::string pictureOf(engine::Node* node) {
        engine::Texture* texture = nullptr;
        if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) texture = sprite->texture();
        if (auto* nine = dynamic_cast<engine::Scale9Sprite*>(node)) texture = nine->texture();
        return texture ? texture->path() : "<none>";
    }
    static bool endsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    RecordingGame* game = nullptr;
};

// One row of the table: what to start, and how many nodes of each tag must then sit directly under
// the game.
struct TutorialCase {
    int mode;
    int stage;
    std::size_t fingers;  // tag 133
    std::size_t sweeps;   // tag 134
};

class TutorialTest : public HintsTest, public ::testing::WithParamInterface<TutorialCase> {};

// start() has already run startCallback, which builds the hints, so the direct viewTutorial call
// is a second one. The exact counts therefore also show that a repeated call leaves no duplicates.
TEST_P(TutorialTest, HintsOnlyOnTheFirstTwoStages) {
    const TutorialCase c = GetParam();
    start(c.mode, c.stage);
    // Called directly too: outside stage mode the call itself must refuse.
    game->viewTutorial();
    EXPECT_EQ(tagged(game, hudtag::kTutorialHand).size(), c.fingers);
    EXPECT_EQ(tagged(game, hudtag::kTutorialHand2).size(), c.sweeps);
    // The sweep belongs to the joystick face and stays hidden until that face is opened. In rows
    // without a sweep this loop has nothing to check.
    for (engine::Node* sweep : tagged(game, hudtag::kTutorialHand2)) EXPECT_FALSE(sweep->isVisible());
}

// The last two rows use stages 1 and 2, which do show hints in stage mode, so their zeros can only
// come from the mode. Stage 3 is the first one past the tutorial.
INSTANTIATE_TEST_SUITE_P(Stages, TutorialTest,
                         ::testing::Values(TutorialCase{eGameMode_Stage, 1, 1, 0},
                                           TutorialCase{eGameMode_Stage, 2, 2, 1},
                                           TutorialCase{eGameMode_Stage, 3, 0, 0},
                                           TutorialCase{eGameMode_Classic11, 1, 0, 0},
                                           TutorialCase{eGameMode_100Ball, 2, 0, 0}));

// Follows one loop of the finger by frame count, at sixty frames a second: fade in at the middle,
// move right, wait, jump back. Changing any duration of the animation shifts the frame counts used
// here.
TEST_F(HintsTest, TheAimingFingerSweepsRightThenStartsAgain) {
    start(eGameMode_Stage, 1);
    // Positions are checked as fractions of the window width, so the test does not depend on one
    // screen size.
    const float W = director().winSize().width;
    engine::Node* finger = game->getChildByTag(hudtag::kTutorialHand);
    ASSERT_NE(finger, nullptr);
    // Thirteen frames are about 0.217 s, just past the fade.
    runFrames(13);  // past the 0.2 s fade-in
    EXPECT_FLOAT_EQ(finger->scale(), 1);
    EXPECT_EQ(finger->opacity(), 255);
    runFrames(75);  // 1.45 s: at the right end, waiting
    EXPECT_NEAR(finger->positionX(), 0.8f * W, 0.5f);
    runFrames(14);  // 1.73 s: back at the start, hidden, the loop begins again
    EXPECT_NEAR(finger->positionX(), 0.5f * W, 0.5f);
    // The next fade-in may already have begun, so the opacity need not be exactly 0. An even fade
    // over twelve frames gains about 21 a frame, which leaves room for two frames below 60.
    EXPECT_LT(finger->opacity(), 60);
    // Ten more seconds cover several loops. The same pointer afterwards shows that the hint
    // repeats on one node and is neither removed nor rebuilt.
    runFrames(600);
    EXPECT_EQ(game->getChildByTag(hudtag::kTutorialHand), finger);
}

// Item 10 opens the joystick face and item 17 leaves it. The hints follow those presses, and a
// restart has to bring back the same set as the first start.
TEST_F(HintsTest, TheJoystickHintShowsOnTheJoystickFaceAndAnyOtherButtonClearsIt) {
    start(eGameMode_Stage, 2);
    // Gives the control row time to slide in, since the press below has to find its button live.
    runFrames(10);
    ASSERT_TRUE(engine::pressMenuItem(10));
    // The press clears the finger and its tap; the sweep over the joystick shows.
    EXPECT_TRUE(tagged(game, hudtag::kTutorialHand).empty());
    engine::Node* sweep = game->getChildByTag(hudtag::kTutorialHand2);
    ASSERT_NE(sweep, nullptr);
    EXPECT_TRUE(sweep->isVisible());
    ASSERT_TRUE(engine::pressMenuItem(17));
    EXPECT_EQ(game->getChildByTag(hudtag::kTutorialHand2), nullptr);

    // A restart clears them and the next start builds them again.
    game->resetGameUI(false);
    EXPECT_TRUE(tagged(game, hudtag::kTutorialHand).empty());
    game->startCallback();
    // The same counts as the stage 2 row of the table above, so a restart neither loses nor
    // doubles a hint.
    EXPECT_EQ(tagged(game, hudtag::kTutorialHand).size(), 2u);
    EXPECT_EQ(tagged(game, hudtag::kTutorialHand2).size(), 1u);
}

TEST_F(HintsTest, PreviewDrawsTheMapBottomUpThenStartsTheStage) {
    start(eGameMode_Stage, 3, false);
    // Column 0 is 20 blocks high with gaps at every fifth row; column 1 holds 3.
    std::vector<std::vector<engine::Ptr<engine::Sprite>>> map(2);
    for (int k = 0; k < 20; ++k)
        map[0].emplace_back(k % 5 == 4 ? nullptr : engine::Sprite::create("game/game_img_finger.png"));
    for (int k = 0; k < 3; ++k) map[1].emplace_back(engine::Sprite::create("game/game_img_finger.png"));
    game->map = map;
    game->showMiniMap();

    std::vector<engine::Node*> preview = tagged(game, hudtag::kStagePreview);
    ASSERT_EQ(preview.size(), 3u);  // two dims and the panel
    engine::Node* panel = nullptr;
    for (engine::Node* node : preview) {
        if (dynamic_cast<engine::Scale9Sprite*>(node))
            panel = node;
        else
            EXPECT_EQ(node->opacity(), 0);
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->contentSize(), (engine::Size{360, 630 + 76}));
    const std::vector<engine::Node*> cells = tagged(panel, hudtag::kStagePreview);
    // The title's band sits above the map: it covers no block of the preview.
    engine::Node* band = nullptr;
    for (engine::Node* child : panel->children())
        if (child != nullptr && child->tag() != hudtag::kStagePreview && child->localZOrder() == 105 &&
            dynamic_cast<engine::Scale9Sprite*>(child))
            band = child;
    ASSERT_NE(band, nullptr);
    for (engine::Node* cell : cells) EXPECT_FALSE(band->boundingBox().intersectsRect(cell->boundingBox()));
    EXPECT_EQ(cells.size(), 16u + 3u);
    bool bottomLeft = false, topOfSecond = false, gap = false;
    for (engine::Node* cell : cells) {
        EXPECT_FLOAT_EQ(cell->scale(), 0.5f);
        bottomLeft = bottomLeft || cell->position() == engine::Vec2{30, 30};
        topOfSecond = topOfSecond || cell->position() == engine::Vec2{60, 90};
        gap = gap || cell->position() == engine::Vec2{30, 150};
    }
    EXPECT_TRUE(bottomLeft);
    EXPECT_TRUE(topOfSecond);
    EXPECT_FALSE(gap);

    // The buttons under the dims cannot be pressed during the preview.
    const engine::Vec2 pause = game->m_pPauseBtn->convertToWorldSpaceAR({});
    director().eventDispatcher().dispatchTouch(engine::TouchPhase::Began, 1, pause);
    director().eventDispatcher().dispatchTouch(engine::TouchPhase::Ended, 1, pause);
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);

    runFrames(100);  // 1.67 s
    EXPECT_NE(game->getChildByTag(hudtag::kStagePreview), nullptr);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_None);
    runFrames(12);
    EXPECT_EQ(game->getChildByTag(hudtag::kStagePreview), nullptr);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
}

TEST_F(HintsTest, AnEmptyMapStillGivesAOneRowPanelAndStarts) {
    start(eGameMode_Stage, 3, false);
    game->showMiniMap();
    engine::Node* panel = nullptr;
    for (engine::Node* node : tagged(game, hudtag::kStagePreview))
        if (dynamic_cast<engine::Scale9Sprite*>(node)) panel = node;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->contentSize(), (engine::Size{360, 30 + 76}));
    runFrames(120);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
}

// Code 21 selects skin 0 and code 22 selects skin 1. One button carries both in turn, and after a
// switch it refuses presses and direct calls until its lock runs out.
TEST_F(HintsTest, SkinSwitchStoresTheSkinSwapsThePicturesAndLocksForASecond) {
    hGameControl* control = hGameControl::getInstance();
    // Set before the HUD is built, so the first press is a real change from 1 to 0.
    control->m_nSkin = 1;
    start(eGameMode_Stage, 3);
    runFrames(10);
    const std::string countBefore = [&] {
        for (engine::Node* child : game->m_pItemBtn[0]->children())
            if (auto* label = dynamic_cast<engine::Label*>(child)) return label->string();
        return std::string("<none>");
    }();

    engine::Node* topBar = game->getChildByTag(hudtag::kTopBar);
    ASSERT_TRUE(engine::pressMenuItem(21));
    // The bars keep their place among their siblings: the star gauge stays on top.
    EXPECT_EQ(game->getChildByTag(hudtag::kTopBar), topBar);
    EXPECT_EQ(control->m_nSkin, 0);
    EXPECT_EQ(game->skinChanges, 1);
    // Overwrites the value in memory, so the 0 below can only come from the record. Without this
    // line the check would pass even if nothing had been saved.
    control->m_nSkin = 7;
    control->etcGameData_Load(control->m_sUserId);
    EXPECT_EQ(control->m_nSkin, 0);  // saved

    // Skinned pictures end in the skin's number. Only the tail is compared, because the front of
    // the path depends on the package folder.
    EXPECT_TRUE(endsWith(pictureOf(game->getChildByTag(hudtag::kBackground)), "global/global_img_bg_0.png"));
    EXPECT_TRUE(endsWith(pictureOf(game->getChildByTag(hudtag::kTopBar)), "game/game_img_topbg_0.png"));
    EXPECT_TRUE(endsWith(pictureOf(game->getChildByTag(hudtag::kBottomBar)), "game/game_img_bottombg_0.png"));
    // The new picture must still fill the window after the swap.
    EXPECT_EQ(game->getChildByTag(hudtag::kBackground)->contentSize(), director().winSize());
    auto* pause = dynamic_cast<engine::MenuItemSprite*>(game->m_pPauseBtn);
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(endsWith(pictureOf(pause->normalImage()), "game/game_btn_pause_0.png"));
    auto* item = dynamic_cast<engine::MenuItemSprite*>(game->m_pItemBtn[0]);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(endsWith(pictureOf(item->normalImage()), "game/game_btn_itembg_0.png"));
    // The item's picture is a child of the button, so it has to be swapped separately from the
    // button's own background.
    EXPECT_TRUE(endsWith(pictureOf(item->getChildByTag(603)), "game/skill/game_img_item1_0.png"));
    // Counts and prices stay as they were.
    std::string countAfter = "<none>";
    for (engine::Node* child : item->children())
        if (auto* label = dynamic_cast<engine::Label*>(child)) countAfter = label->string();
    EXPECT_EQ(countAfter, countBefore);

    // The switch now offers the dark skin but is locked for a second.
    engine::MenuItem* button = game->m_pDarkModeBtn;
    EXPECT_EQ(button->userData(), 22);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_NE(dynamic_cast<engine::ProgressTimer*>(button->getChildByTag(114)), nullptr);
    EXPECT_FALSE(engine::pressMenuItem(22));
    // Calling the method directly skips the disabled button, so the lock has to hold inside
    // setDarkMode as well.
    game->setDarkMode(true);
    EXPECT_EQ(control->m_nSkin, 0);
    EXPECT_EQ(game->skinChanges, 1);

    // 62 frames are about 1.03 s, just past the lock.
    runFrames(62);
    EXPECT_EQ(button->getChildByTag(114), nullptr);
    EXPECT_TRUE(button->isEnabled());
    ASSERT_TRUE(engine::pressMenuItem(22));
    EXPECT_EQ(control->m_nSkin, 1);
    EXPECT_TRUE(endsWith(pictureOf(game->getChildByTag(hudtag::kBackground)), "global/global_img_bg_1.png"));
    EXPECT_EQ(button->userData(), 21);
}

// A reskin replaces the button's images, and the new ones must take over the lock's grey.
// Otherwise a locked item would look usable.
TEST_F(HintsTest, SkinSwitchReskinsALockedItemAndKeepsItGrey) {
    start(eGameMode_Classic11);
    runFrames(10);
    ASSERT_TRUE(engine::pressMenuItem(12));  // item 12 stays grey for the turn
    const engine::Color3B grey{166, 166, 166};
    // Item codes start at 11, so item 12 is at index 1.
    ASSERT_EQ(game->m_pItemBtn[1]->color(), grey);
    game->setDarkMode(false);
    auto* item = dynamic_cast<engine::MenuItemSprite*>(game->m_pItemBtn[1]);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->color(), grey);
    EXPECT_EQ(item->normalImage()->displayedColor(), grey);
    EXPECT_FALSE(engine::pressMenuItem(12));
}

}  // namespace
