// The item bar and the control row: charging an item (count, rubies, shop),
// the after-use locks, the undo button and the two faces of the row.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/GameUI.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/hud/HudTest.h"
#include "tests/support/RecordingGame.h"
#include "util/Globals.h"

namespace {

// The tint of an item locked for the turn, compared with displayedColor(); a button free to use
// reads kWhite instead.
constexpr engine::Color3B kGrey{166, 166, 166};
constexpr engine::Color3B kWhite{255, 255, 255};

using support::RecordingGame;

// The number drawn on an item button (its count or its price) and whether
// the ruby stands beside it.
struct Face {
    // Kept as text, so a price of "100" and a count of "1" compare alike; the ruby flag tells
    // which of the two it is.
    std::string number;
    bool ruby;
};

// Presses item buttons in a running game and compares what the game recorded, what the buttons
// show and what reached the record. The scene owns the game, so the pointer held here must not be
// used after director().reset() until start() has made a new one.
class ItemBarTest : public hud::testing::HudTest {
  protected:
    void SetUp() override {
        // The base goes first: it clears GameUI::screens(), which would wipe an openShop hook
        // installed earlier.
        HudTest::SetUp();
        globals::resetToInitial();
        GameUI::screens().openShop = [this](GameUI&, int tab) { shopTabs.push_back(tab); };
    }
    // Called from inside HudTest::SetUp, right after the old control is destroyed, so the new one
    // keeps its files in this test's own folder.
    void prepareRecord() override { hGameControl::getInstance()->m_sWritablePath = writable.dir(); }
    void TearDown() override {
        game = nullptr;
        HudTest::TearDown();
    }

    // A game whose first turn has begun, its control row settled.
    RecordingGame* start(int mode = eGameMode_Classic11) {
        // The mode has to be in place before the game is created, because it decides which buttons
        // exist; the undo button is missing in some modes.
        hGameControl::getInstance()->m_nGameMode = mode;
        engine::Scene* scene = engine::Scene::create();
        game = RecordingGame::create();
        scene->addChild(game);
        director().runWithScene(scene);
        // One frame brings the scene up, startCallback() begins the turn, and ten more frames let
        // the row finish its slide. Without them a button could still be on its way when a test
        // presses it.
        runFrames(1);
        game->startCallback();
        runFrames(10);
        return game;
    }

    // Item types 11 to 15 sit in slots 0 to 4, so type 14 is slot 3. Call start() first, as game
    // is null until then.
    engine::MenuItem* item(int type) const { return game->m_pItemBtn[static_cast<std::size_t>(type - 11)]; }

    static Face faceOf(engine::Node* button) {
        Face face{"<none>", false};
        for (engine::Node* child : button->children()) {
            if (child->tag() != 1000) continue;
            if (auto* label = dynamic_cast<engine::Label*>(child)) face.number = label->string();
            // The ruby is recognised by its width of 60; the "or" keeps an earlier find when
            // another tagged sprite follows.
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child))
                face.ruby = face.ruby || sprite->contentSize().width == 60;
        }
        return face;
    }

    // What the record files hold, read back into a fresh state.
    static hGameControl* reloaded() {
        hGameControl* control = hGameControl::getInstance();
        // -7 is a balance no test sets, so a field the load leaves untouched still reads -7 and
        // can't be mistaken for a real zero.
        control->m_aItemNum = {-7, -7, -7, -7, -7, -7};
        control->m_nRuby = -7;
        control->savedGameData_Load("");
        return control;
    }

    // The slide moves the menu that holds the button, so the height is read from the parent.
    float menuY(engine::MenuItem* button) const { return button->parent()->positionY(); }

    std::vector<int> shopTabs;
    RecordingGame* game = nullptr;
};

struct ChargeCase {
    int type;
    int count, ruby, price;
    // After one press:
    bool used;
    // Just the balance that paid is compared: countAfter when a charge was spent, rubyAfter when
    // rubies were.
    int countAfter, rubyAfter;
    Face face;
    bool shopOpened;
};

// The rows cover a count with charges to spare, the last charge (the face turns from count to
// price although 500 rubies are at hand), exactly enough rubies (100 at a price of 100) and one
// too few (99), which opens shop tab 0.
TEST_F(ItemBarTest, APressSpendsTheCountFirstThenRubiesElseOpensTheShop) {
    const ChargeCase cases[] = {
        {11, 2, 0, 100, true, 1, 0, {"1", false}, false},
        {14, 1, 500, 100, true, 0, 500, {"100", true}, false},
        {12, 0, 100, 100, true, 0, 0, {"100", true}, false},
        {15, 0, 99, 100, false, 0, 99, {"100", true}, true},
    };
    for (const ChargeCase& c : cases) {
        SCOPED_TRACE(c.type);
        // Removes the previous row's record, so what reloaded() finds was written during this row.
        std::filesystem::remove(writable.file("savedGameData.txt"));
        hGameControl* control = hGameControl::getInstance();
        // Counts are indexed by type - 10, while buttons and m_nPropCount use type - 11: type 12
        // has its count in slot 2 and its uses in slot 1.
        control->m_aItemNum[static_cast<std::size_t>(c.type - 10)] = c.count;
        control->m_nRuby = c.ruby;
        control->m_nItemPrice = c.price;
        start();
        ASSERT_TRUE(engine::pressMenuItem(c.type));

        EXPECT_EQ(game->usedItems, c.used ? std::vector<int>{c.type} : std::vector<int>{});
        EXPECT_EQ(shopTabs, c.shopOpened ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(game->m_nPropCount[static_cast<std::size_t>(c.type - 11)], c.used ? 1 : 0);
        // Rubies spent, not rubies owned: type 14 pays with its last charge, so its 500 rubies
        // leave this at 0.
        EXPECT_EQ(game->m_nPropRuby, c.used && c.count == 0 ? c.price : 0);
        const Face face = faceOf(item(c.type));
        EXPECT_EQ(face.number, c.face.number);
        EXPECT_EQ(face.ruby, c.face.ruby);
        // This overwrites the balances of the live control, so it comes after the checks on the
        // game and its button.
        hGameControl* saved = reloaded();
        if (c.used && c.count > 0) {
            EXPECT_EQ(saved->m_aItemNum[static_cast<std::size_t>(c.type - 10)], c.countAfter);
        } else if (c.used) {
            EXPECT_EQ(saved->m_nRuby, c.rubyAfter);
        } else {
            // Nothing was charged, so no lower balance was written.
            EXPECT_TRUE(saved->m_nRuby == -7 || saved->m_nRuby == c.ruby) << saved->m_nRuby;
        }
        // The next row needs an empty shop list, no scene and a new control. prepareRecord() runs
        // once per test, so the new control has to be given its folder again here.
        shopTabs.clear();
        director().reset();
        hGameControl::destroyInstance();
        hGameControl::getInstance()->m_sWritablePath = writable.dir();
    }
}

TEST_F(ItemBarTest, ItemsOnlyActWhileAiming) {
    start();
    for (_gameOrder order :
         {eGameOrder_Shoot, eGameOrder_RowAdvance, eGameOrder_Pause, eGameOrder_GameOver}) {
        game->setGameOrder(order);
        // Whether a press finds a button is not asserted; what counts is that after four orders
        // with five presses each nothing was used and the six starting counts of 2 are intact.
        for (int type = 11; type <= 15; ++type) engine::pressMenuItem(type);
    }
    EXPECT_TRUE(game->usedItems.empty());
    EXPECT_EQ(hGameControl::getInstance()->m_aItemNum, (std::array<int, 6>{2, 2, 2, 2, 2, 2}));
}

TEST_F(ItemBarTest, ShakeAndClearCoolDownForASecondTheOthersLockForTheTurn) {
    start();
    for (int type = 11; type <= 15; ++type) {
        ASSERT_TRUE(engine::pressMenuItem(type));
        // The second press must hit the lock the first one set, so ten presses leave five uses.
        engine::pressMenuItem(type);
    }
    EXPECT_EQ(game->usedItems, (std::vector<int>{11, 12, 13, 14, 15}));
    for (int type : {11, 13}) EXPECT_NE(item(type)->getChildByTag(hudtag::kCooldown), nullptr);
    for (int type : {12, 14, 15}) EXPECT_EQ(item(type)->displayedColor(), kGrey);

    runFrames(62);
    for (int type : {11, 13}) EXPECT_EQ(item(type)->getChildByTag(hudtag::kCooldown), nullptr);
    // The add ball (12) is still locked for the turn, so three presses add two uses. The starting
    // counts of 2 cover the second shake and clear.
    for (int type : {11, 12, 13}) engine::pressMenuItem(type);
    EXPECT_EQ(game->usedItems, (std::vector<int>{11, 12, 13, 14, 15, 11, 13}));

    // The next turn lifts the turn-long locks once the row has slid in.
    game->setItemUse(false, true);
    runFrames(10);
    game->setItemUse(true, true);
    runFrames(10);
    for (int type = 11; type <= 15; ++type) {
        EXPECT_TRUE(item(type)->isEnabled());
        EXPECT_EQ(item(type)->displayedColor(), kWhite);
    }
}

TEST_F(ItemBarTest, ACooldownRunningWhenATurnBeginsKeepsItsOverlayForItsSecond) {
    start();
    ASSERT_TRUE(engine::pressMenuItem(11));
    game->setItemUse(false, true);
    runFrames(10);
    game->setItemUse(true, true);
    runFrames(10);
    // Twenty frames have passed since the press, well within the second. The new turn lifts
    // turn-long locks but must leave a running cooldown alone, so the next press adds no use.
    EXPECT_NE(item(11)->getChildByTag(hudtag::kCooldown), nullptr);
    engine::pressMenuItem(11);
    EXPECT_EQ(game->usedItems.size(), 1u);
    // 65 frames after the press the second is over, counted from the press and not from the start
    // of the turn.
    runFrames(45);
    EXPECT_EQ(item(11)->getChildByTag(hudtag::kCooldown), nullptr);
}

TEST_F(ItemBarTest, TheControlRowShowsItemsWhileAimingAndRecallDuringAVolley) {
    start();
    // The resting height of whichever half of the row is shown; the hidden half waits below zero.
    const float rowY = game->m_fControlY;
    EXPECT_FLOAT_EQ(menuY(item(11)), rowY);
    EXPECT_LT(menuY(game->m_pRecallBtn), 0);
    EXPECT_FALSE(game->m_pRecallBtn->isEnabled());

    game->setGameOrder(eGameOrder_Shoot);
    game->setItemUse(false, true);
    EXPECT_FALSE(game->m_bItemUse);
    // The recall button is live only once it has slid in.
    EXPECT_FALSE(game->m_pRecallBtn->isEnabled());
    runFrames(10);
    EXPECT_LT(menuY(item(11)), 0);
    EXPECT_FLOAT_EQ(menuY(game->m_pRecallBtn), rowY);
    EXPECT_FLOAT_EQ(menuY(game->m_pUndoBtn), rowY);
    EXPECT_TRUE(game->m_pRecallBtn->isEnabled());
    EXPECT_TRUE(game->m_pUndoBtn->isEnabled());

    // A switch back before the slide ends wins over the slide's callback.
    game->setItemUse(true, true);
    // The middle switch starts a slide whose callback would enable recall. Ten frames give it time
    // to fire, so the disabled buttons below show that the last switch won.
    game->setItemUse(false, true);
    game->setItemUse(true, true);
    runFrames(10);
    EXPECT_FLOAT_EQ(menuY(item(11)), rowY);
    EXPECT_LT(menuY(game->m_pRecallBtn), 0);
    EXPECT_FALSE(game->m_pRecallBtn->isEnabled());
    EXPECT_FALSE(game->m_pUndoBtn->isEnabled());
}

TEST_F(ItemBarTest, TheJoystickFaceLastsOneShot) {
    start();
    engine::Sprite* base = engine::Sprite::create();
    engine::Sprite* bar = engine::Sprite::create();
    base->setVisible(false);
    bar->setVisible(false);
    // The game finds the joystick's parts by tag, so two empty sprites are enough to watch it show
    // and hide them.
    game->addChild(base, 10, hudtag::kJoystickBase);
    game->addChild(bar, 10, hudtag::kJoystickBar);

    ASSERT_TRUE(engine::pressMenuItem(10));
    EXPECT_FALSE(item(11)->parent()->isVisible());
    EXPECT_TRUE(base->isVisible() && bar->isVisible());
    EXPECT_TRUE(game->m_pJoystickBackBtn->parent()->isVisible());

    // Firing ends the joystick face, and the next turn comes back with the items, not the
    // joystick.
    game->setItemUse(false, true);
    runFrames(10);
    EXPECT_FALSE(base->isVisible() || bar->isVisible());
    EXPECT_FALSE(game->m_pJoystickBackBtn->parent()->isVisible());
    game->setItemUse(true, true);
    runFrames(10);
    EXPECT_TRUE(item(11)->parent()->isVisible());
    EXPECT_FALSE(base->isVisible());

    // Leaving the joystick by its own button.
    ASSERT_TRUE(engine::pressMenuItem(10));
    ASSERT_TRUE(engine::pressMenuItem(17));
    EXPECT_TRUE(item(11)->parent()->isVisible());
    EXPECT_FALSE(base->isVisible());
    EXPECT_FALSE(game->m_pJoystickBackBtn->parent()->isVisible());
}

TEST_F(ItemBarTest, UndoBuysWhenAffordableElseOpensTheShopAndLocksForTheVolley) {
    // The two balances lie on either side of the undo price of 200: the first can just pay, the
    // second is one ruby short.
    for (int ruby : {200, 199}) {
        SCOPED_TRACE(ruby);
        hGameControl::getInstance()->m_nRuby = ruby;
        start(eGameMode_Stage);
        ASSERT_NE(game->m_pUndoBtn, nullptr);
        EXPECT_EQ(faceOf(game->m_pUndoBtn).number, "200");
        game->setGameOrder(eGameOrder_Shoot);
        game->setItemUse(false, true);
        runFrames(10);
        EXPECT_EQ(game->m_pUndoBtn->isEnabled(), ruby >= 200);
        if (ruby < 200) {
            // A grey undo still opens the shop when pressed.
            game->m_pUndoBtn->setEnabled(true);
        }
        ASSERT_TRUE(engine::pressMenuItem(16));
        EXPECT_EQ(game->undos, ruby >= 200 ? 1 : 0);
        EXPECT_EQ(shopTabs, ruby >= 200 ? std::vector<int>{} : std::vector<int>{0});
        // Undo is type 16, so its uses are counted in slot 5, behind the five items.
        EXPECT_EQ(game->m_nPropCount[5], ruby >= 200 ? 1 : 0);
        EXPECT_FALSE(game->m_pRecallBtn->isEnabled());
        EXPECT_FALSE(game->m_pUndoBtn->isEnabled());
        // Well past the ten frames of a slide, so no late callback has brought recall back during
        // the volley.
        runFrames(30);
        EXPECT_FALSE(game->m_pRecallBtn->isEnabled());
        shopTabs.clear();
        director().reset();
        hGameControl::destroyInstance();
        hGameControl::getInstance()->m_sWritablePath = writable.dir();
    }
}

TEST_F(ItemBarTest, StageReportsCountEachItemUnderItsOwnName) {
    hGameControl* control = hGameControl::getInstance();
    control->m_nNowStage = 7;
    control->m_aItemNum[2] = 0;  // add ball is bought with rubies
    // The add ball costs 100 of these, leaving 50, so the shake pressed later with no charges
    // can't be paid for.
    control->m_nRuby = 150;
    start(eGameMode_Stage);
    engine::LogCapture log;
    ASSERT_TRUE(engine::pressMenuItem(12));
    ASSERT_TRUE(engine::pressMenuItem(14));
    EXPECT_EQ(log.count("Counter, eventId = UseProp_AddBall"), 1);
    EXPECT_EQ(log.count("UseProp, prop = Ray, amount = 1"), 1);
    // item_name is the type less 10, and ruby is what this use cost: 100 for the bought add ball,
    // 0 for the ray paid with a charge.
    EXPECT_EQ(log.count("&state=0&sort=1&level_name=7&item_name=2&num=0&ruby=100"), 1);
    EXPECT_EQ(log.count("&state=0&sort=1&level_name=7&item_name=4&num=0&ruby=0"), 1);

    // Not enough rubies: the shop, and no report.
    control->m_aItemNum[1] = 0;
    ASSERT_TRUE(engine::pressMenuItem(11));
    EXPECT_EQ(log.count("UseProp_Shake"), 0);

    game->_ReportUsePropSumCount(true);
    game->_ReportUseEachPropInEachStage(false);
    game->_ReportVanticUsePropSumCount(2);
    // The sums cover one add ball and one ray, hence 2 uses and 100 rubies; the refused shake is
    // not among them.
    EXPECT_EQ(log.count("UsePropCountInEachStage, Finish = True, Stage = Stage_7, Sum = 2"), 1);
    EXPECT_EQ(log.count("UseEachPropInEachStage, Finish = False, Prop_AddBall = 1, Prop_Back = 0, "
                        "Prop_Clear = 0, Prop_IronBrick = 0, Prop_Ray = 1, Prop_Relive = 0, Prop_Shake = 0"),
              1);
    EXPECT_EQ(log.count("&state=2&sort=1&level_name=7&item_name=0&num=2&ruby=100"), 1);
}

TEST_F(ItemBarTest, OnlyTheUndoModesHaveAnUndoButton) {
    for (int mode : {eGameMode_Classic7, eGameMode_Classic11, eGameMode_100Ball, eGameMode_Stage}) {
        SCOPED_TRACE(mode);
        start(mode);
        // The pointer stays null in the other modes, so code that touches the undo button must
        // check it first.
        EXPECT_EQ(game->m_pUndoBtn != nullptr, mode == eGameMode_Classic11 || mode == eGameMode_Stage);
        director().reset();
    }
}

}  // namespace
