/*
 * Exercises the pause panel and the item sheet on a running game scene. A test calls startGame()
 * for the mode and order it needs, opens a panel through the game, presses buttons or the back
 * key, and then reads the game's order, its clock counters, the sounds played and the record.
 * Panel and sheet hang on the game under the same tag, so one being open keeps the other out.
 * Restart and leave first put a question on the panel, and the answer comes back through it.
 * Pausing also stops the director, so the ways out of the panel must set it running again.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/GameUI.h"
#include "hud/ItemInfoLayer.h"
#include "hud/PauseLayer.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/hud/HudTest.h"
#include "tests/support/RecordingGame.h"
#include "widgets/NoticeLayer.h"

namespace {

using engine::Director;

constexpr const char* kClick = "sound/01.wav";

using support::RecordingGame;

// The scene owns the game and the game owns its panels, so the pointers the helpers return go
// stale once a press closes the panel; fetch them again after each step.
class PauseLayerTest : public hud::testing::HudTest {
  protected:
    void SetUp() override {
        HudTest::SetUp();
        // Counts the visits to the main menu and hands back an empty scene, so leaving can run to
        // its end. It is installed after the base SetUp, which clears the screens.
        GameUI::screens().mainMenuScene = [this] {
            ++menusShown;
            return engine::Scene::create();
        };
    }
    // Loads the record before HudTest resets the sound, so the sound object a test then gets
    // starts from a loaded record.
    void prepareRecord() override { ASSERT_TRUE(control().init()); }
    void TearDown() override {
        game = nullptr;
        HudTest::TearDown();
    }

    // Looks the instance up on every call, because the sound test destroys and recreates it
    // midway.
    static hGameControl& control() { return *hGameControl::getInstance(); }

    // A running game scene of `mode` in `order`.
    void startGame(int mode = eGameMode_Classic11, _gameOrder order = eGameOrder_Ready) {
        control().m_nGameMode = mode;
        engine::Scene* scene = engine::Scene::create();
        game = RecordingGame::create();
        ASSERT_NE(game, nullptr);
        scene->addChild(game);
        director().runWithScene(scene);
        runFrames(1);
        // The order is set after the first frame, so it stands over whatever the scene's start
        // did. The played list is emptied last, so a test counts sounds from zero.
        game->setGameOrder(order);
        engine::AudioEngine::instance().clearPlayed();
    }
    // Null when nothing is open and also when the item sheet holds the tag, since the lookup asks
    // for a PauseLayer.
    PauseLayer* pausePanel() const { return game->getChildByTag<PauseLayer>(hudtag::kPanel); }
    NoticeLayer* question() const {
        PauseLayer* panel = pausePanel();
        // The question is a child of the panel, so it goes when the panel goes, and without a
        // panel there is none to find.
        return panel ? panel->getChildByTag<NoticeLayer>(PauseLayer::kNoticeTag) : nullptr;
    }
    // Presses the pressable item with `code` that lies inside `owner`, as a
    // finger would; false when there is none.
    static bool pressInside(engine::Node* owner, int code) {
        // Climbs from each matching item towards the root until it meets the owner, so an item
        // with the same code elsewhere is passed over. A null owner matches nothing and gives
        // false.
        for (engine::MenuItem* item : engine::findPressableMenuItems(code))
            for (engine::Node* node = item; node; node = node->parent())
                if (node == owner) {
                    // The callback may remove the panel that owns this item; the extra reference
                    // keeps the item alive until activate() returns.
                    engine::Ptr<engine::MenuItem> keep(item);
                    item->activate();
                    return true;
                }
        return false;
    }
    bool pressOnPanel(int code) const { return pressInside(pausePanel(), code); }
    static void pressBack() {
        Director::instance().eventDispatcher().dispatchKey(engine::KeyCode::Back, false);
    }
    static long played(const std::string& file) {
        const auto& all = engine::AudioEngine::instance().played();
        return std::count(all.begin(), all.end(), file);
    }
    // The package name ("game/...") of the sprite's picture.
    static std::string pictureOf(const engine::Sprite* sprite) {
        if (!sprite || !sprite->texture()) return "<none>";
        const std::string& path = sprite->texture()->path();
        // Cuts at the last "game/": "/pkg/game/result/a.png" becomes "game/result/a.png". A path
        // without it comes back whole.
        const std::size_t at = path.rfind("game/");
        return at == std::string::npos ? path : path.substr(at);
    }
    static std::string iconOf(engine::Node* image) {
        // The icon is a child tagged 100 on the button's image, not the image's own texture.
        return pictureOf(image ? image->getChildByTag<engine::Sprite>(100) : nullptr);
    }

    RecordingGame* game = nullptr;
    int menusShown = 0;
};

TEST_F(PauseLayerTest, OpeningFreezesTheGameAndContinueHandsBackTheOrderItWasIn) {
    struct Case {
        _gameOrder order;
        _gameOrder savedBefore;
        _gameOrder restored;
    };
    // Pausing over an order that is already the pause (the result screen's
    // shop) keeps the order that was saved before.
    const Case cases[] = {{eGameOrder_Ready, eGameOrder_None, eGameOrder_Ready},
                          {eGameOrder_Shoot, eGameOrder_None, eGameOrder_Shoot},
                          {eGameOrder_Collect, eGameOrder_None, eGameOrder_Collect},
                          {eGameOrder_Pause, eGameOrder_RowAdvance, eGameOrder_RowAdvance}};
    // The first three orders are saved as they are. The last starts in Pause with RowAdvance
    // saved; saving Pause over it would make continue hand back a pause that never ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        startGame(eGameMode_Classic11, c.order);
        game->m_nSavedGameOrder = c.savedBefore;
        engine::Node* mover = engine::Node::create();
        game->addChild(mover);
        // A steady move of 60 in one second shows whether timed steps run: 30 frames must add
        // nothing while paused, and about half the way once resumed. The bound of 20 leaves slack.
        mover->runAction(engine::MoveBy::create(1.0f, {60, 0}));

        game->setGamePause();
        ASSERT_NE(pausePanel(), nullptr);
        EXPECT_EQ(game->m_nGameOrder, eGameOrder_Pause);
        EXPECT_EQ(game->m_nSavedGameOrder, c.restored);
        EXPECT_TRUE(director().isPaused());
        EXPECT_EQ(game->clockPauses, 1);
        runFrames(30);
        EXPECT_FLOAT_EQ(mover->positionX(), 0) << "timed steps stand still while paused";

        ASSERT_TRUE(pressOnPanel(PauseLayer::kContinue));
        EXPECT_EQ(pausePanel(), nullptr);
        EXPECT_EQ(game->m_nGameOrder, c.restored);
        EXPECT_EQ(game->m_nSavedGameOrder, eGameOrder_None);
        EXPECT_FALSE(director().isPaused());
        EXPECT_EQ(game->clockResumes, 1);
        // The list was emptied in startGame(), so this one click is the continue button's and
        // opening the panel made none.
        EXPECT_EQ(played(kClick), 1);
        runFrames(30);
        EXPECT_GT(mover->positionX(), 20) << "and carry on from where they froze";
        director().reset();
    }
}

TEST_F(PauseLayerTest, TheSoundSwitchFlipsItsButtonAndSurvivesARelaunch) {
    startGame();
    game->setGamePause();
    PauseLayer* panel = pausePanel();
    ASSERT_NE(panel, nullptr);
    // The button's code names what a press will do, not the present state: kSoundOff while the
    // sound is on.
    ASSERT_EQ(panel->m_pSoundBtn->userData(), PauseLayer::kSoundOff);

    ASSERT_TRUE(pressOnPanel(PauseLayer::kSoundOff));
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(played(kClick), 1) << "the click is heard before the sound goes off";
    EXPECT_EQ(panel->m_pSoundBtn->userData(), PauseLayer::kSoundOn);
    // The button has a picture for rest and one for being pressed; both must change, or the old
    // icon would flash up under the finger.
    for (engine::Node* image : {panel->m_pSoundBtn->normalImage(), panel->m_pSoundBtn->selectedImage()})
        EXPECT_EQ(iconOf(image), "game/result/result_btn_gs.png");
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Pause) << "the switch leaves the game paused";

    // The choice is in the record: a relaunch, and a new panel, start silent.
    hSound::destroyInstance();
    // Dropping both objects leaves the record on disk as the one place the choice can come from.
    // The record is loaded before the sound is asked for, as at a real start.
    hGameControl::destroyInstance();
    ASSERT_TRUE(control().init());
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    // The old panel still holds the tag, and while it does setGamePause() opens nothing.
    game->removeChildByTag(hudtag::kPanel);
    game->setGamePause();
    panel = pausePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_pSoundBtn->userData(), PauseLayer::kSoundOn);
    EXPECT_EQ(iconOf(panel->m_pSoundBtn->normalImage()), "game/result/result_btn_gs.png");

    // Forgets the first click, so the count below is for switching on alone.
    engine::AudioEngine::instance().clearPlayed();
    ASSERT_TRUE(pressOnPanel(PauseLayer::kSoundOn));
    EXPECT_TRUE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(played(kClick), 1) << "the click is heard after the sound comes on";
    EXPECT_EQ(panel->m_pSoundBtn->userData(), PauseLayer::kSoundOff);
    EXPECT_EQ(iconOf(panel->m_pSoundBtn->selectedImage()), "game/result/result_btn_ks.png");
    hSound::destroyInstance();
    hGameControl::destroyInstance();
    ASSERT_TRUE(control().init());
    EXPECT_TRUE(hSound::getInstance()->m_bSoundOn);
}

TEST_F(PauseLayerTest, RestartAsksFirstThenRestartsTheAbandonedGameReadyToAim) {
    startGame(eGameMode_Stage, eGameOrder_Shoot);
    // A continue count left over from the abandoned game; it must be back at 0 after the restart,
    // or the new game would inherit it.
    control().m_nContinueCount = 3;
    game->setGamePause();

    ASSERT_TRUE(pressOnPanel(PauseLayer::kRestart));
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->m_nNationWord, NoticeLayer::kWordRestartGame);
    EXPECT_TRUE(game->resets.empty()) << "nothing happens before the answer";
    EXPECT_TRUE(director().isPaused());

    // Declining returns to the paused panel.
    ASSERT_TRUE(pressInside(question(), NoticeLayer::kConfirmNo));
    EXPECT_EQ(question(), nullptr);
    ASSERT_NE(pausePanel(), nullptr);
    EXPECT_TRUE(director().isPaused());

    ASSERT_TRUE(pressOnPanel(PauseLayer::kRestart));
    ASSERT_TRUE(pressInside(question(), NoticeLayer::kConfirmYes));
    // One entry, so the declined question before it caused no reset.
    EXPECT_EQ(game->resets, std::vector<bool>{true});
    EXPECT_EQ(pausePanel(), nullptr);
    EXPECT_EQ(control().m_nContinueCount, 0);
    EXPECT_FALSE(director().isPaused());
    // Not the volley the old game was frozen in: its balls are gone, and the
    // new game waits for its own start (banner or preview) to hand it Ready.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_None);
    EXPECT_EQ(game->m_nSavedGameOrder, eGameOrder_None);
}

TEST_F(PauseLayerTest, LeaveAsksFirstThenShowsTheMainMenuOnTheNextFrameAndIgnoresLaterPresses) {
    startGame(eGameMode_Classic11, eGameOrder_Ready);
    // The main menu replaces the game's scene; the test still reads the game after that.
    engine::Ptr<RecordingGame> keep(game);
    control().m_nContinueCount = 2;
    game->setGamePause();
    PauseLayer* panel = pausePanel();
    ASSERT_NE(panel, nullptr);

    ASSERT_TRUE(pressOnPanel(PauseLayer::kLeave));
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->m_nNationWord, NoticeLayer::kWordLeaveGame);
    EXPECT_EQ(game->instanceDestroyed, 0);

    ASSERT_TRUE(pressInside(question(), NoticeLayer::kConfirmYes));
    // Set at the answer, a frame before the leave itself; until then this flag is what makes the
    // panel ignore presses.
    EXPECT_TRUE(panel->m_bLeaving);
    EXPECT_EQ(control().m_nContinueCount, 0);
    EXPECT_FALSE(director().isPaused()) << "the deferred step needs a running scheduler";
    EXPECT_EQ(game->instanceDestroyed, 0) << "the leave waits a frame";

    // Presses between the answer and the leave do nothing.
    panel->ButtonCallback(nullptr);
    engine::Ptr<engine::Node> restart(engine::Node::create());
    // The code of a restart already confirmed, sent straight to the callback. It would reset the
    // game at once if the panel still listened.
    restart->setUserData(PauseLayer::kRestartConfirmed);
    panel->ButtonCallback(restart.get());
    EXPECT_TRUE(game->resets.empty());
    pressBack();
    EXPECT_NE(pausePanel(), nullptr);

    runFrames(2);
    // Exactly one leave and one main menu, so the presses in between did not start a second.
    EXPECT_EQ(game->instanceDestroyed, 1);
    EXPECT_EQ(menusShown, 1);
}

TEST_F(PauseLayerTest, TheBackKeyDeclinesAnOpenQuestionFirstThenContinues) {
    startGame(eGameMode_Classic11, eGameOrder_FirstLanded);
    pressBack();  // the back key during play opens the panel
    ASSERT_NE(pausePanel(), nullptr);
    ASSERT_TRUE(pressOnPanel(PauseLayer::kRestart));
    ASSERT_NE(question(), nullptr);

    // The open question takes the key before the panel does, so one press closes one layer.
    pressBack();
    EXPECT_EQ(question(), nullptr);
    ASSERT_NE(pausePanel(), nullptr) << "the panel stays";
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Pause);
    EXPECT_TRUE(game->resets.empty());

    pressBack();
    EXPECT_EQ(pausePanel(), nullptr);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_FirstLanded);
    // One resume for three presses of the key: declining the question left the clock stopped.
    EXPECT_EQ(game->clockResumes, 1);
    EXPECT_FALSE(director().isPaused());
}

TEST_F(PauseLayerTest, OnlyOnePanelIsOpenAtATime) {
    startGame();
    game->setGamePause();
    PauseLayer* first = pausePanel();
    ASSERT_NE(first, nullptr);
    game->setGamePause();
    engine::Ptr<engine::Node> info(engine::Node::create());
    // 18 is the code of the information button; MenuCallback reads it from the sender, so a bare
    // node carrying it will do.
    info->setUserData(18);
    game->MenuCallback(info.get());
    int panels = 0;
    // Counts the children by tag, since a lookup by tag returns a single node and would hide a
    // second panel.
    for (engine::Node* child : game->children()) panels += child->tag() == hudtag::kPanel;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(pausePanel(), first);
    EXPECT_EQ(game->clockPauses, 1);

    // The information sheet open: pausing (the app going to the background)
    // opens nothing over it.
    pressOnPanel(PauseLayer::kContinue);
    // With the pause panel gone, the same call that did nothing above now opens the sheet.
    game->MenuCallback(info.get());
    ASSERT_NE(game->getChildByTag<SkillLayer>(hudtag::kPanel), nullptr);
    game->setGamePause();
    EXPECT_EQ(pausePanel(), nullptr);
    EXPECT_FALSE(director().isPaused());
}

TEST_F(PauseLayerTest, TheItemSheetListsTheItemsWithoutPausingAndClosesWithAClick) {
    startGame(eGameMode_Classic11, eGameOrder_Ready);
    // The skin number is the last part of the picture names, so skin 0 gives
    // "game_img_item1_0.png".
    control().m_nSkin = 0;
    engine::Ptr<engine::Node> info(engine::Node::create());
    info->setUserData(18);
    game->MenuCallback(info.get());
    auto* sheet = game->getChildByTag<SkillLayer>(hudtag::kPanel);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(director().isPaused());
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);

    // Top to bottom: shake, ray, clear, add ball, iron brick, in the skin.
    std::vector<std::pair<float, std::string>> pictures;
    std::vector<engine::Node*> stack{sheet};
    while (!stack.empty()) {
        engine::Node* node = stack.back();
        stack.pop_back();
        for (engine::Node* child : node->children()) stack.push_back(child);
        auto* sprite = dynamic_cast<engine::Sprite*>(node);
        // The height is taken from the node holding the picture and negated, so an ascending sort
        // runs from top to bottom: 300 becomes -300 and comes before -100.
        if (pictureOf(sprite).starts_with("game/skill/"))
            pictures.emplace_back(-node->parent()->positionY(), pictureOf(sprite));
    }
    std::sort(pictures.begin(), pictures.end());
    std::vector<std::string> order;
    for (const auto& picture : pictures) order.push_back(picture.second);
    EXPECT_EQ(order,
              (std::vector<std::string>{"game/skill/game_img_item1_0.png", "game/skill/game_img_item6_0.png",
                                        "game/skill/game_img_item5_0.png", "game/skill/game_img_item4_0.png",
                                        "game/skill/game_img_item7_0.png"}));

    // The back key and the close button both close it with a click.
    engine::AudioEngine::instance().clearPlayed();
    pressBack();
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);
    EXPECT_EQ(played(kClick), 1);
    // The sheet never changed the order, so closing it has none to restore.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);

    // Opened a second time so the close button is tried on a sheet of its own.
    game->MenuCallback(info.get());
    sheet = game->getChildByTag<SkillLayer>(hudtag::kPanel);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(pressInside(sheet, SkillLayer::kCloseData));
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);
}

TEST_F(PauseLayerTest, TheVersusMatchHasNeitherPanel) {
    startGame(eGameMode_Versus, eGameOrder_Ready);
    // In a versus match both ways in are turned away, and the director must keep running: a pause
    // without a panel would leave no button to end it.
    game->setGamePause();
    engine::Ptr<engine::Node> info(engine::Node::create());
    info->setUserData(18);
    game->MenuCallback(info.get());
    EXPECT_EQ(game->getChildByTag(hudtag::kPanel), nullptr);
    EXPECT_FALSE(director().isPaused());
}

}  // namespace
