/*
 * Drives the main menu from outside: the stage map, the mode buttons, the bonus icon, the back key
 * and the login flow. A test first sets up the shared game record, then menu() puts a new menu on
 * the director, and presses, notifications and counted frames move it on. Results are read from
 * the record, from the codes sent to the recording host and from the type of the layer that runs
 * afterwards. Scene changes need a frame to take effect, which is why many checks follow a
 * runFrames(1).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/NotificationCenter.h"
#include "engine/Sprite.h"
#include "engine/UserDefault.h"
#include "game/VortalinGame.h"
#include "menus/MainMenuScene.h"
#include "menus/StageCardLayer.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "tests/native/RecordFixture.h"
#include "widgets/GameExitLayer.h"
#include "widgets/JuHuaLayer.h"
#include "widgets/ScrollMenu.h"
#include "widgets/TipsLayer.h"

namespace {

using engine::Director;

// In seconds, like the record's bonus time; the test clock below runs in milliseconds.
constexpr std::int64_t kNowSeconds = 1'700'000'000;
constexpr int kMaxStage = 3000;

// A fresh record with 3000 stage maps, the package's pictures, and a clock
// the test sets; menu() runs a new main menu.
class MainMenuTest : public nativetest::RecordFixture {
  protected:
    void SetUp() override {
        RecordFixture::SetUp();
        control->m_nMaxStage = kMaxStage;
        // The clock reads nowMillis at each call, so a test moves time on by changing the field.
        // It holds a pointer to this fixture and must be taken out again before the fixture goes.
        NativeUtil::setClock([this] { return nowMillis; });
    }
    void releaseLeftovers() override {
        // Some tests end with a game running; others did not start one, so there may be nothing to
        // destroy.
        if (VortalinGame::isInstance()) VortalinGame::destroyInstance();
        NativeUtil::setClock({});
    }

    // Answers null, with a failure noted, when the menu is not in the running scene, so the tests
    // stop on that before they use it.
    MainMenuScene* menu() {
        Director::instance().runWithScene(MainMenuScene::scene());
        runFrames(1);
        auto* layer =
            Director::instance().runningScene()->getChildByTag<MainMenuScene>(MainMenuScene::kSceneTag);
        EXPECT_NE(layer, nullptr);
        return layer;
    }

    // The type name of the scene's first layer tells which screen is running. It is empty when
    // there is no scene or nothing in it.
    static std::string runningLayerName() {
        engine::Scene* scene = Director::instance().runningScene();
        return scene && !scene->children().empty() ? scene->children().front()->typeName() : "";
    }

    // The codes sent to the host so far, in the order they were sent.
    static std::vector<int> hostCodes() {
        std::vector<int> codes;
        for (const auto& m : NativeUtil::recordingHost().messages) codes.push_back(m.code);
        return codes;
    }

    // Finds a card by row and by place in the row: with five stages a row, stage 7 is row 1, tag
    // 1. The tag follows the stage order, not the side of the screen. The answer is null while the
    // row is scrolled out, because the table builds only the rows in view.
    static StageCardLayer* card(MainMenuScene* menu, int stage) {
        const int row = (stage - 1) / MainMenuScene::kStagesPerRow;
        engine::TableViewCell* cell = menu->stageTable()->cellAtIndex(row);
        return cell ? cell->getChildByTag<StageCardLayer>((stage - 1) % MainMenuScene::kStagesPerRow)
                    : nullptr;
    }

    std::int64_t nowMillis = kNowSeconds * 1000;
};

struct OffsetCase {
    int firstOpenStage;
    float offsetY;
};
// GoogleTest calls this to print the parameter, so a failure names the stage instead of listing
// raw bytes.
void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << "stage" << c.firstOpenStage;
}

class StageTableOffsetTest : public MainMenuTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(StageTableOffsetTest, RowOfTheFirstOpenStageIsTheLowestShown) {
    const OffsetCase c = GetParam();
    // All stages before the open one get three stars and the 0 added next marks the open one. For
    // stage 1 the list is just that 0.
    control->m_aStageResultInfo.assign(static_cast<std::size_t>(c.firstOpenStage - 1), 3);
    control->m_aStageResultInfo.push_back(0);
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    engine::TableView* table = layer->stageTable();
    // 3000 stages at five a row.
    EXPECT_EQ(table->numberOfCells(), 600);
    EXPECT_FLOAT_EQ(table->contentOffset().y, c.offsetY);
    // Only the rows on screen are built, however long the map.
    EXPECT_LE(table->cellsInUse(), 7u);
    ASSERT_NE(card(layer, c.firstOpenStage), nullptr);
    EXPECT_EQ(card(layer, c.firstOpenStage)->state(), 0);
}

// The map moves by 155 for each row: stages 1 and 5 are in row 0, stage 6 is in row 1, and stage
// 23 is in row 4, which gives 4 * 155 = 620.
INSTANTIATE_TEST_SUITE_P(Stages, StageTableOffsetTest,
                         ::testing::Values(OffsetCase{1, 0}, OffsetCase{5, 0}, OffsetCase{6, -155},
                                           OffsetCase{23, -620}));

TEST_F(MainMenuTest, CardsShowTheirStateAndSnakeAlongTheRows) {
    // Positive entries are stars, 0 is open and -1 is locked. Stage 8 lies beyond the list and
    // must read as locked too.
    control->m_aStageResultInfo = {3, 2, 1, 0, 0, 0, -1};
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    const float width = Director::instance().visibleSize().width;

    // Stars are the sprites directly on the card; the stage button sits in a menu and is not
    // counted.
    auto starsOf = [](StageCardLayer* c) {
        int stars = 0;
        for (engine::Node* child : c->children())
            if (dynamic_cast<engine::Sprite*>(child)) ++stars;
        return stars;
    };
    struct Expect {
        int stage, state, stars;
        bool pressable, pulsing;
    };
    for (const Expect& e :
         {Expect{1, 3, 3, true, false}, Expect{2, 2, 2, true, false}, Expect{3, 1, 1, true, false},
          Expect{4, 0, 0, true, true}, Expect{7, -1, 0, false, false}, Expect{8, -1, 0, false, false}}) {
        SCOPED_TRACE(e.stage);
        StageCardLayer* c = card(layer, e.stage);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->state(), e.state);
        EXPECT_EQ(starsOf(c), e.stars);
        auto items = engine::findPressableMenuItems(StageCardLayer::kStageButtonData + e.stage);
        EXPECT_EQ(items.size(), e.pressable ? 1u : 0u);
        auto* menu = c->getChildByTag(StageCardLayer::kMenuTag);
        ASSERT_NE(menu, nullptr);
        // A locked card keeps its menu and its one item. It merely cannot be pressed, which the
        // empty search above has shown.
        ASSERT_EQ(menu->childrenCount(), 1u);
        // The pulse is the one action that runs on the item of the stage to play next.
        EXPECT_EQ(menu->children().front()->numberOfRunningActions(), e.pulsing ? 1u : 0u);
    }
    // Cards press only inside the table's visible band.
    auto* band = dynamic_cast<ScrollMenu*>(card(layer, 4)->getChildByTag(StageCardLayer::kMenuTag));
    ASSERT_NE(band, nullptr);
    const engine::Vec2 tableOrigin = layer->stageTable()->convertToWorldSpace({0, 0});
    EXPECT_FLOAT_EQ(band->m_fTouchBottom, tableOrigin.y);
    EXPECT_FLOAT_EQ(band->m_fTouchTop, tableOrigin.y + layer->stageTable()->viewSize().height);
    // Row 0 runs left to right, row 1 right to left.
    EXPECT_FLOAT_EQ(card(layer, 1)->positionX(), 0.11f * width);
    EXPECT_FLOAT_EQ(card(layer, 5)->positionX(), 0.87f * width);
    // Stage 6 stands in the same column as stage 5, so the path turns at the edge instead of
    // jumping back across the screen.
    EXPECT_FLOAT_EQ(card(layer, 6)->positionX(), 0.87f * width);
    EXPECT_FLOAT_EQ(card(layer, 10)->positionX(), 0.11f * width);
}

TEST_F(MainMenuTest, OpenCardStartsItsStageAndLockedCardDoesNothing) {
    control->m_aStageResultInfo = {3, 0};
    ASSERT_NE(menu(), nullptr);
    // The record lists two stages, so stage 3 is locked and the press finds nothing to act on.
    EXPECT_FALSE(engine::pressMenuItem(StageCardLayer::kStageButtonData + 3));
    // Stage 1 already has its three stars; a finished stage can be played again.
    ASSERT_TRUE(engine::pressMenuItem(StageCardLayer::kStageButtonData + 1));
    EXPECT_EQ(control->m_nNowStage, 1);
    EXPECT_EQ(control->m_nGameMode, eGameMode_Stage);
    runFrames(1);
    EXPECT_EQ(runningLayerName(), "VortalinGame");
}

TEST_F(MainMenuTest, EveryButtonIsFoundByItsCode) {
    ASSERT_NE(menu(), nullptr);
    for (int code : {1, 2, 4, 5, 9, 13, 14, 24, 25, 26}) {
        SCOPED_TRACE(code);
        // Code 4 is both the shop button and the ruby panel's "+".
        EXPECT_EQ(engine::findPressableMenuItems(code).size(), code == 4 ? 2u : 1u);
    }
}

// A mode button, the mode it must set, and a second button to press while the menu is leaving.
struct ModeCase {
    int code;
    int gameMode;
    int otherCode;
};
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "button" << c.code;
}

class ModeButtonTest : public MainMenuTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeButtonTest, StartsTheGameInItsModeAndIgnoresLaterPresses) {
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(control->m_nGameMode, eGameMode_None);
    ASSERT_TRUE(engine::pressMenuItem(GetParam().code));
    EXPECT_EQ(control->m_nGameMode, GetParam().gameMode);
    EXPECT_TRUE(layer->isBusy());
    // Leaving: no other button or the stage map acts any more.
    engine::pressMenuItem(GetParam().otherCode);
    EXPECT_EQ(control->m_nGameMode, GetParam().gameMode);
    // A busy menu reports no rows, which leaves the map without cards to press.
    EXPECT_EQ(layer->numberOfCellsInTableView(layer->stageTable()), 0);
    runFrames(1);
    EXPECT_EQ(runningLayerName(), "VortalinGame");
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeButtonTest,
                         ::testing::Values(ModeCase{MainMenuScene::eMainMenuBtn_Classic, eGameMode_Classic11,
                                                    MainMenuScene::eMainMenuBtn_100Ball},
                                           ModeCase{MainMenuScene::eMainMenuBtn_100Ball, eGameMode_100Ball,
                                                    MainMenuScene::eMainMenuBtn_Classic}));

TEST_F(MainMenuTest, MenuResetsTheContinueCountAndTheRubyLabelFollowsTheBalance) {
    control->m_nContinueCount = 4;
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(control->m_nContinueCount, 0);
    auto* label = layer->getChildByTag(MainMenuScene::kTagRubyPanel)
                      ->getChildByTag<engine::Label>(MainMenuScene::kTagRubyLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "300");
    control->m_nRuby = 1250;
    // The label is refreshed on a timer, not by the change itself. 31 frames are just over half a
    // second at 60 frames a second.
    runFrames(31);
    EXPECT_EQ(label->string(), "1250");
}

TEST(AddBallCountdownText, ShowsHoursThenMinutesThenSeconds) {
    struct Case {
        std::int64_t remaining;
        const char* text;
    };
    // Units are cut off, not rounded: 86399 is one second short of 24 hours and reads "23h". Hours
    // start at 3600 exactly, but minutes only at 61, so 60 still reads "60s".
    for (const Case& c : {Case{86399, "23h"}, Case{3600, "1h"}, Case{3599, "59m"}, Case{61, "1m"},
                          Case{60, "60s"}, Case{0, "0s"}}) {
        SCOPED_TRACE(c.remaining);
        EXPECT_EQ(MainMenuScene::addBallCountdownText(c.remaining), c.text);
    }
}

TEST_F(MainMenuTest, AddBallIconCountsDownAndGoesWhenTheBonusEnds) {
    struct Case {
        std::int64_t startBeforeNow;
        const char* text;  // nullptr: the bonus has ended
    };
    // The time left is 86399 less the seconds since the start. A start 82800 seconds ago leaves
    // 3599, or "59m"; 86399 leaves 0, which still shows; 86400 leaves -1 and ends the bonus. A
    // start ten seconds in the future ends it as well.
    for (const Case& c : {Case{0, "23h"}, Case{86399 - 3599, "59m"}, Case{86399, "0s"}, Case{86400, nullptr},
                          Case{-10, nullptr}}) {
        SCOPED_TRACE(c.startBeforeNow);
        // The bonus is noted in the saved defaults as well as in the record, and its end has to
        // clear both.
        engine::UserDefault::instance().setString("buffer_time", "1");
        control->m_nBufferTime = kNowSeconds - c.startBeforeNow;
        control->m_nAddBallBuff = 5;
        MainMenuScene* layer = menu();
        ASSERT_NE(layer, nullptr);
        // The icon is there at first even for a bonus that has run out; the first refresh takes it
        // away.
        ASSERT_NE(layer->getChildByName(MainMenuScene::kAddBallName), nullptr);
        runFrames(48);  // the 0.8 s refresh
        engine::Node* icon = layer->getChildByName(MainMenuScene::kAddBallName);
        if (c.text) {
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->getChildByTag<engine::Label>(0)->string(), c.text);
            EXPECT_EQ(control->m_nAddBallBuff, 5);
        } else {
            EXPECT_EQ(icon, nullptr);
            EXPECT_EQ(control->m_nBufferTime, 0);
            EXPECT_EQ(control->m_nAddBallBuff, 0);
            EXPECT_EQ(engine::UserDefault::instance().getString("buffer_time"), "0");
        }
        // Clears the scene so that the next row starts with a menu of its own.
        Director::instance().reset();
    }
}

TEST_F(MainMenuTest, NoBonusNoIcon) {
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getChildByName(MainMenuScene::kAddBallName), nullptr);
}

TEST_F(MainMenuTest, BackClosesTheCheckInThenOpensAndClosesTheQuitDialog) {
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    layer->addChild(engine::Layer::create(), 8, MainMenuScene::kTagDailyBonus);

    // A node named "TIPS" on the scene takes precedence: the back key then closes nothing and the
    // host hears nothing.
    engine::Layer* cover = engine::Layer::create();
    cover->setName("TIPS");
    Director::instance().runningScene()->addChild(cover, 10000);
    backKey();
    EXPECT_NE(layer->getChildByTag(MainMenuScene::kTagDailyBonus), nullptr);
    EXPECT_TRUE(hostCodes().empty());
    cover->removeFromParent();

    // From here each press does one thing: it closes the check-in, then opens the quit dialog,
    // then closes it.
    backKey();
    EXPECT_EQ(layer->getChildByTag(MainMenuScene::kTagDailyBonus), nullptr);
    EXPECT_EQ(layer->getChildByTag(MainMenuScene::kTagPopup), nullptr);
    backKey();
    EXPECT_NE(layer->getChildByTag<GameExitLayer>(MainMenuScene::kTagPopup), nullptr);
    backKey();
    EXPECT_EQ(layer->getChildByTag(MainMenuScene::kTagPopup), nullptr);
    // Every handled back key tells the host (the quit dialog adds its own 115).
    const std::vector<int> codes = hostCodes();
    // Back was pressed four times, but the press under the cover was not handled and must not be
    // counted.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 30), 3);
}

TEST_F(MainMenuTest, PowerButtonOpensTheQuitDialogAndShareTellsTheHost) {
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(engine::pressMenuItem(MainMenuScene::eMainMenuBtn_Share));
    // Compares the whole list, so a second message would fail as well.
    EXPECT_EQ(hostCodes(), std::vector<int>{92});
    ASSERT_TRUE(engine::pressMenuItem(MainMenuScene::eMainMenuBtn_Exit));
    EXPECT_NE(layer->getChildByTag<GameExitLayer>(MainMenuScene::kTagPopup), nullptr);
}

// The top bar reaches the modes a player would not find otherwise: the
// day's challenge starts at once, versus asks the host for an opponent.
TEST_F(MainMenuTest, TheTopBarStartsTheDailyAndAsksForAVersusMatch) {
    ASSERT_NE(menu(), nullptr);
    ASSERT_TRUE(engine::pressMenuItem(MainMenuScene::eMainMenuBtn_Versus));
    EXPECT_EQ(hostCodes(), std::vector<int>{hNetworkMessage::kHostQuickMatch});
    // Asking for an opponent does not make the menu busy, so the daily button still works after
    // it.
    ASSERT_TRUE(engine::pressMenuItem(MainMenuScene::eMainMenuBtn_DailyChallenge));
    runFrames(1);
    ASSERT_EQ(runningLayerName(), "VortalinGame");
    EXPECT_TRUE(VortalinGame::getInstance()->isDaily());
}

TEST_F(MainMenuTest, AnnouncedVersusMatchReplacesTheMenu) {
    engine::Ptr<MainMenuScene> layer(menu());  // outlives its scene's replacement
    ASSERT_NE(layer.get(), nullptr);
    hNetworkMessage::getInstance()->m_bMultiReady = true;
    // The menu looks for the flag as frames pass and clears it when it takes the match up, so the
    // same announcement is not met again.
    runFrames(7);
    EXPECT_FALSE(hNetworkMessage::getInstance()->m_bMultiReady);
    EXPECT_TRUE(layer->isBusy());
    EXPECT_EQ(control->m_nGameMode, eGameMode_Versus);
    runFrames(1);
    EXPECT_EQ(runningLayerName(), "VortalinGame");
}

// Finds the first direct child of the running scene that has this type, or null. The tips sit on
// the scene itself, while the spinner sits on the menu layer, hence the second helper.
template <class T>
T* runningChild() {
    for (engine::Node* child : Director::instance().runningScene()->children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

template <class T>
T* layerChild(MainMenuScene* layer) {
    for (engine::Node* child : layer->children())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

TEST_F(MainMenuTest, RunningLoginShowsTheSpinnerAndAFailureTheRetryTip) {
    // Set before the menu is built, which has to notice by itself that a login is under way.
    control->m_eLoginState = eLoginState_Logging;
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    runFrames(1);
    EXPECT_NE(layerChild<JuHuaLayer>(layer), nullptr);

    engine::NotificationCenter::instance().postNotification("afterLoginFail");
    runFrames(1);
    EXPECT_EQ(layerChild<JuHuaLayer>(layer), nullptr);
    ASSERT_NE(runningChild<TipsLayer>(), nullptr);
    EXPECT_EQ(runningChild<TipsLayer>()->type(), 0);

    // The tip's retry posts this: the tip goes and the spinner comes back.
    engine::NotificationCenter::instance().postNotification("showLoginDialog");
    runFrames(1);
    EXPECT_EQ(runningChild<TipsLayer>(), nullptr);
    EXPECT_NE(layerChild<JuHuaLayer>(layer), nullptr);
}

TEST_F(MainMenuTest, FailedLoginBeforeTheMenuOpensTheRetryTip) {
    // No notification is posted here: the failure happened before there was a menu to hear it, so
    // the state in the record has to be enough.
    control->m_eLoginState = eLoginState_Fail;
    ASSERT_NE(menu(), nullptr);
    runFrames(1);
    EXPECT_NE(runningChild<TipsLayer>(), nullptr);
}

// A review count in the record, and the screen and game mode that a successful login leads to with
// it.
struct LoginSuccessCase {
    int reviewCount;
    const char* lands;
    int gameMode;
};
void PrintTo(const LoginSuccessCase& c, std::ostream* os) {
    *os << "review" << c.reviewCount;
}

class LoginSuccessTest : public MainMenuTest, public ::testing::WithParamInterface<LoginSuccessCase> {};

TEST_P(LoginSuccessTest, SpinnerStaysAtLeastOneAndAHalfSecondsThenTheRecordDecides) {
    const LoginSuccessCase c = GetParam();
    control->m_eLoginState = eLoginState_Logging;
    control->m_nReviewCount = c.reviewCount;
    MainMenuScene* layer = menu();
    ASSERT_NE(layer, nullptr);
    // Half a second of the spinner's 1.5 has passed on the clock when the login succeeds, so one
    // second, or 60 frames, is left. After 54 frames the spinner must still be there; after 62 the
    // wait is over.
    nowMillis += 500;
    control->m_eLoginState = eLoginState_Success;
    engine::NotificationCenter::instance().postNotification("afterLoginSuc");
    runFrames(54);  // 0.9 s: one second of spinner so far
    EXPECT_NE(layerChild<JuHuaLayer>(layer), nullptr);
    EXPECT_FALSE(control->m_bAfterLogin);
    runFrames(8);
    EXPECT_TRUE(control->m_bAfterLogin);
    runFrames(1);
    EXPECT_EQ(runningLayerName(), c.lands);
    EXPECT_EQ(control->m_nGameMode, c.gameMode);
}

// A count of -1 leads straight into a stage game; with 3 the player stays on the main menu and no
// mode is chosen.
INSTANTIATE_TEST_SUITE_P(Records, LoginSuccessTest,
                         ::testing::Values(LoginSuccessCase{-1, "VortalinGame", eGameMode_Stage},
                                           LoginSuccessCase{3, "MainMenuScene", eGameMode_None}));

}  // namespace
