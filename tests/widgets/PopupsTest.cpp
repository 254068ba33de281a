/*
 * Opens the game's dialogs, covers and popups on a test scene, presses their buttons by the number
 * each carries, and checks what follows. Effects are read from where they land: the scene tree,
 * the director's running scene and pause state, the played sounds, the host's recorded messages
 * and posted notifications. Scene changes show only after frames have run, so the tests check
 * immediate effects first, then call runFrames and look at the scene. Singletons carry state
 * between steps, which is why several tests clear or rebuild them before they count anything.
 */
#include <functional>
#include <set>
#include <string>

#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/Value.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "sound/hSound.h"
#include "tests/progress/FakeAccountNetwork.h"
#include "tests/widgets/ShellTest.h"
#include "widgets/GameExitLayer.h"
#include "widgets/GlobalFun.h"
#include "widgets/JuHuaLayer.h"
#include "widgets/LoadingLayer.h"
#include "widgets/NoticeLayer.h"
#include "widgets/OutOfSyncPopups.h"
#include "widgets/RewardLayer.h"
#include "widgets/TipsLayer.h"

namespace {

using shelltest::ShellTest;

// Searches the whole list of played sounds, not just the latest. Expecting false therefore works
// only while nothing earlier in the test has clicked.
bool clicked() {
    for (const std::string& s : engine::AudioEngine::instance().played())
        if (s == "sound/01.wav") return true;
    return false;
}

// ---- the veil ----

struct VeilCase {
    const char* name;
    // Opens the dialog and returns it as a plain node. Tips and loading covers attach themselves
    // to the running scene and ignore the argument; the others have to be added to it.
    std::function<engine::Node*(engine::Scene*)> open;
};
void PrintTo(const VeilCase& c, std::ostream* os) {
    *os << c.name;
}

class VeilTest : public ShellTest, public ::testing::WithParamInterface<VeilCase> {};

// The button underneath counts presses that get through the dialog, and the parent check shows
// that the taps did not close it.
TEST_P(VeilTest, TouchesBesideThePanelReachNothingAndCloseNothing) {
    addButtonUnderneath();
    engine::Node* dialog = GetParam().open(scene_);
    ASSERT_NE(dialog, nullptr);
    for (engine::Vec2 at : {engine::Vec2{20, 20}, engine::Vec2{700, 1260}, engine::Vec2{360, 1200}}) tap(at);
    runFrames(1);
    EXPECT_EQ(underneathPresses_, 0);
    EXPECT_EQ(dialog->parent(), scene_);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, VeilTest,
    ::testing::Values(
        VeilCase{"tips", [](engine::Scene*) -> engine::Node* { return TipsLayer::createWithType(2); }},
        VeilCase{"loading", [](engine::Scene*) -> engine::Node* { return LoadingLayer::createWithType(1); }},
        VeilCase{"spinner",
                 [](engine::Scene* s) -> engine::Node* {
                     auto* l = JuHuaLayer::create();
                     s->addChild(l, 10000);
                     return l;
                 }},
        VeilCase{"notice",
                 [](engine::Scene* s) -> engine::Node* {
                     auto* l = NoticeLayer::createWithNotice(2, 15);
                     s->addChild(l);
                     return l;
                 }},
        VeilCase{"dataInvalid",
                 [](engine::Scene* s) -> engine::Node* {
                     auto* l = DataInvalidLayer::create();
                     s->addChild(l, 90000);
                     return l;
                 }},
        VeilCase{"exit",
                 [](engine::Scene* s) -> engine::Node* {
                     auto* l = GameExitLayer::create();
                     s->addChild(l, 7, 14);
                     return l;
                 }}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- tips ----

struct TipCase {
    // One row of the table: what the tip shows, and what pressing its button does. An empty
    // sceneAfter means that the scene must not change.
    int type;
    const char* message;
    const char* button;
    bool staysOpen;
    bool asksForLogin;
    const char* sceneAfter;
};

class TipsTest : public ShellTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TipsTest, ButtonDoesWhatTheTypeSays) {
    const TipCase c = GetParam();
    // Counts posts of the notification, so a second request from a single press would fail as
    // well.
    int loginDialogs = 0;
    engine::NotificationCenter::instance().addObserver(this, TipsLayer::kShowLoginDialog,
                                                       [&](engine::Ref*) { ++loginDialogs; });
    TipsLayer* tip = TipsLayer::createWithType(c.type);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(scene_->getChildByName("TIPS"), tip);
    EXPECT_EQ(tip->localZOrder(), TipsLayer::kZOrder);
    EXPECT_TRUE(shows(tip, c.message));
    EXPECT_TRUE(shows(tip, c.button));

    ASSERT_TRUE(engine::pressMenuItem(0));
    EXPECT_TRUE(clicked());
    EXPECT_EQ(loginDialogs, c.asksForLogin ? 1 : 0);
    // Checked before the frame runs. The type 1 tip stays open and still leads to IntroScene, so
    // afterwards its old parent would say nothing about the press.
    EXPECT_EQ(tip->parent() == scene_, c.staysOpen);
    runFrames(1);
    if (*c.sceneAfter)
        EXPECT_EQ(mainLayerName(), c.sceneAfter);
    else
        EXPECT_EQ(director().runningScene(), scene_);
}

INSTANTIATE_TEST_SUITE_P(Types, TipsTest,
                         ::testing::Values(TipCase{0, "No network", "Retry", true, true, ""},
                                           TipCase{1, "could not be synced", "Retry", true, false,
                                                   "IntroScene"},
                                           TipCase{2, "store is not available", "OK", false, false, ""},
                                           TipCase{3, "No network", "OK", false, false, ""},
                                           TipCase{4, "could not be saved", "OK", false, false, ""}));

// 5 is the first number after the types 0 to 4 in the table. Nothing may be left in the scene
// either.
TEST_F(TipsTest, UnknownTypeGivesNoTip) {
    EXPECT_EQ(TipsLayer::createWithType(5), nullptr);
    EXPECT_EQ(scene_->getChildByName("TIPS"), nullptr);
}

// ---- notices ----

// A pause panel stand-in that records what the notice asks of it.
class FakePausePanel : public engine::Layer, public NoticeParent {
  public:
    // The notice hands over a node whose user data is the request, for example kPauseLeave, so the
    // panel needs no knowledge of the notice.
    void ButtonCallback(engine::Ref* sender) override {
        asked.push_back(static_cast<int>(static_cast<engine::Node*>(sender)->userData()));
    }
    // Kept in order and with repeats, so comparing with a list of one also proves that the panel
    // was asked just once.
    std::vector<int> asked;
};

class NoticeTest : public ShellTest {
  protected:
    // The notice becomes the panel's child, because its answers go to its parent. Each call makes
    // a new panel, so panel_->asked starts empty again.
    NoticeLayer* openOnPanel(int type, int word) {
        panel_ = engine::createObject<FakePausePanel>();
        scene_->addChild(panel_);
        NoticeLayer* notice = NoticeLayer::createWithNotice(type, word);
        panel_->addChild(notice);
        return notice;
    }
    FakePausePanel* panel_ = nullptr;
};

TEST_F(NoticeTest, LeaveYesResumesThenAsksThePanelAndStaysOpen) {
    // Paused first, as in a real pause menu; otherwise the check that the director is running
    // would pass without the button doing anything.
    director().pause();
    NoticeLayer* notice = openOnPanel(2, NoticeLayer::kWordLeaveGame);
    EXPECT_TRUE(shows(notice, "Leave this game?"));
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kConfirmYes));
    EXPECT_FALSE(director().isPaused());
    EXPECT_EQ(panel_->asked, std::vector<int>{NoticeLayer::kPauseLeave});
    EXPECT_EQ(notice->parent(), panel_);
}

TEST_F(NoticeTest, RestartYesAsksThePanelAndNoOnlyCloses) {
    director().pause();
    NoticeLayer* restart = openOnPanel(2, NoticeLayer::kWordRestartGame);
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kConfirmYes));
    EXPECT_EQ(panel_->asked, std::vector<int>{NoticeLayer::kPauseRestart});
    EXPECT_EQ(restart->parent(), panel_);

    // Takes the first notice away so that the next press can only meet the buttons of the second.
    restart->removeFromParent();
    openOnPanel(2, NoticeLayer::kWordLeaveGame);
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kConfirmNo));
    EXPECT_TRUE(clicked());
    // This is the second panel, so the restart request recorded by the first does not show here.
    EXPECT_TRUE(panel_->asked.empty());
    EXPECT_TRUE(panel_->children().empty());
    // Nothing pauses the director again after the start of the test, so this covers both answers:
    // neither Yes to a restart nor No to leaving resumes it.
    EXPECT_TRUE(director().isPaused());
}

TEST_F(NoticeTest, NoLiesLeftOfYes) {
    NoticeLayer* notice = openOnPanel(2, 15);
    // Compares world positions, since the local ones would depend on each button's parent. The
    // front item is taken without a check, so both buttons must exist.
    auto found = [](int data) {
        return engine::findPressableMenuItems(data).front()->convertToWorldSpaceAR({});
    };
    EXPECT_LT(found(NoticeLayer::kConfirmNo).x, found(NoticeLayer::kConfirmYes).x);
    EXPECT_FLOAT_EQ(found(NoticeLayer::kConfirmNo).y, found(NoticeLayer::kConfirmYes).y);
    (void)notice;
}

TEST_F(NoticeTest, InvitationAcceptLeavesForTheMenuAndDeclineTellsTheHost) {
    hNetworkMessage::destroyInstance();
    // The record is emptied so that the exact comparison below holds: accepting sends one message
    // and nothing else.
    NativeUtil::recordingHost().clear();
    hGameControl::getInstance()->m_nGameMode = eGameMode_Classic11;
    scene_->addChild(NoticeLayer::createWithNotice(1, NoticeLayer::kWordInvited));
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kYes));
    // Accepting plays no click, unlike the answers in the other notice tests.
    EXPECT_FALSE(clicked());
    runFrames(1);
    EXPECT_EQ(mainLayerName(), "MainMenuScene");
    EXPECT_EQ(NativeUtil::recordingHost().messages, (std::vector<RecordingHost::Message>{{64, 0, 0}}));

    // The accepted invitation has replaced scene_ as the running scene, so the second notice must
    // be added to the menu.
    engine::Scene* menu = director().runningScene();
    NoticeLayer* again = NoticeLayer::createWithNotice(1, NoticeLayer::kWordInvited);
    menu->addChild(again);
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kClose));
    EXPECT_EQ(again->parent(), nullptr);
    // Only the last message is compared here, as the first answer's message is still in the
    // record.
    EXPECT_EQ(NativeUtil::recordingHost().messages.back(), (RecordingHost::Message{31, 0, 0}));
}

TEST_F(NoticeTest, LostOpponentGoesToTheMenuOneFrameLater) {
    NoticeLayer* notice = NoticeLayer::createWithNotice(0, NoticeLayer::kWordEnemyExit);
    scene_->addChild(notice);
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kYes));
    EXPECT_TRUE(clicked());
    EXPECT_EQ(notice->parent(), scene_);
    // The press only schedules the change: after one frame the old scene still runs, after the
    // second the menu does.
    runFrames(1);
    EXPECT_EQ(director().runningScene(), scene_);
    runFrames(1);
    EXPECT_EQ(mainLayerName(), "MainMenuScene");
}

// A notice's message says what happened: never the word on its own button.
TEST_F(NoticeTest, EveryKnownWordHasAMessageOfItsOwn) {
    NoticeLayer* notice = NoticeLayer::createWithNotice(0, NoticeLayer::kWordEnemyExit);
    ASSERT_NE(notice, nullptr);
    // A set drops duplicates, so five keys at the end mean that no two words share a message.
    std::set<std::string> keys;
    for (int word : {NoticeLayer::kWordEnemyExit, NoticeLayer::kWordInvited, 21, NoticeLayer::kWordLeaveGame,
                     NoticeLayer::kWordRestartGame}) {
        // One notice can answer for all words, because messageKey takes the word as an argument
        // and does not use the one it was created with.
        const std::string key = notice->messageKey(word);
        EXPECT_FALSE(key.empty()) << word;
        EXPECT_NE(key, "yes") << word;
        EXPECT_NE(key, "no") << word;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 5u);
}

// An unknown word and an unknown type are treated differently: word 99 still gives a notice that
// can be closed, while type 3 gives none at all.
TEST_F(NoticeTest, UnknownWordShowsNoMessageAndOnlyCloses) {
    NoticeLayer* notice = NoticeLayer::createWithNotice(0, 99);
    scene_->addChild(notice);
    EXPECT_EQ(notice->messageKey(99), "");
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kYes));
    EXPECT_EQ(notice->parent(), nullptr);
    EXPECT_EQ(NoticeLayer::createWithNotice(3, 7), nullptr);
}

// ---- recovery popups ----

TEST_F(ShellTest, DataInvalidRetriesUntilThePullSucceeds) {
    engine::LogCapture log;
    // The re-initialising pull waits for its answer, which the test gives
    // through the notification.
    accounttest::FakeAccountNetwork network;
    // The control keeps a pointer to this local object, so the test must take it back before it
    // ends.
    hGameControl::getInstance()->setAccountNetwork(&network);
    // Puts the kit out of sync, the state that has to survive failed answers and end with the
    // successful one.
    netSdk_.setOutSync(2);
    DataInvalidLayer* popup = DataInvalidLayer::create();
    scene_->addChild(popup, 90000);
    EXPECT_EQ(popup->tag(), DataInvalidLayer::kTag);
    EXPECT_TRUE(director().isPaused());
    EXPECT_EQ(log.count("eventId = PopDataInvalid"), 1);

    ASSERT_TRUE(engine::pressMenuItem(0));
    // The button is locked while the pull runs, so a second press cannot start another one.
    EXPECT_FALSE(popup->m_pButton->isEnabled());
    EXPECT_EQ(popup->m_pButtonLabel->string(), "Syncing...");
    // A failed pull, and an answer that carries no boolean, both offer a retry.
    for (engine::Ref* answer : {static_cast<engine::Ref*>(engine::BoxedValue::create(false)),
                                static_cast<engine::Ref*>(engine::BoxedValue::create(3))}) {
        // The previous answer has unlocked the button, so it is locked again by hand; without this
        // the second round would pass even if its answer did nothing.
        popup->m_pButton->setEnabled(false);
        engine::NotificationCenter::instance().postNotification(DataInvalidLayer::kReInitOver, answer);
        EXPECT_TRUE(popup->m_pButton->isEnabled());
        EXPECT_EQ(popup->m_pButtonLabel->string(), "Retry");
        EXPECT_TRUE(NetHandler::getSingleton()->isHttpCacheOutSync());
    }
    engine::NotificationCenter::instance().postNotification(DataInvalidLayer::kReInitOver,
                                                            engine::BoxedValue::create(true));
    // Cleared as soon as the answer arrives, before the frame that brings in the new scene.
    EXPECT_FALSE(NetHandler::getSingleton()->isHttpCacheOutSync());
    runFrames(1);
    EXPECT_EQ(mainLayerName(), "IntroScene");
    EXPECT_FALSE(director().isPaused());
    hGameControl::getInstance()->setAccountNetwork(nullptr);
}

TEST_F(ShellTest, UserIdInvalidLogsInAgainFromTheIntroWithoutAClick) {
    netSdk_.setOutSync(NetHandler::kOutSyncUserIdInvalid);
    UserIdInvalidLayer* popup = UserIdInvalidLayer::create();
    scene_->addChild(popup, 90001);
    EXPECT_EQ(popup->tag(), UserIdInvalidLayer::kTag);
    EXPECT_TRUE(director().isPaused());
    ASSERT_TRUE(engine::pressMenuItem(0));
    EXPECT_FALSE(clicked());
    // The out-of-sync state is gone right after the press, before IntroScene runs, and no network
    // answer is needed for it.
    EXPECT_FALSE(NetHandler::getSingleton()->isHttpCacheOutSync());
    runFrames(1);
    EXPECT_EQ(mainLayerName(), "IntroScene");
    EXPECT_FALSE(director().isPaused());
}

// ---- quit dialog ----

TEST_F(ShellTest, QuitDialogNoClosesItAndYesEndsTheLoop) {
    hNetworkMessage::destroyInstance();
    NativeUtil::recordingHost().clear();
    GameExitLayer* dialog = GameExitLayer::create();
    scene_->addChild(dialog, 7, 14);
    // Opening the dialog already tells the host once, before any button is pressed.
    EXPECT_EQ(NativeUtil::recordingHost().messages, (std::vector<RecordingHost::Message>{{115, 0, 0}}));
    EXPECT_TRUE(shows(dialog, "Quit the game?"));
    ASSERT_TRUE(engine::pressMenuItem(GameExitLayer::kNo));
    EXPECT_TRUE(clicked());
    // The dialog is looked up by the tag 14 it was added with, so its pointer is not touched after
    // it may have been freed.
    EXPECT_EQ(scene_->getChildByTag(14), nullptr);
    EXPECT_FALSE(director().hasEnded());

    // No has removed the first dialog, so Yes needs a new one.
    scene_->addChild(GameExitLayer::create(), 7, 14);
    ASSERT_TRUE(engine::pressMenuItem(GameExitLayer::kYes));
    EXPECT_TRUE(director().hasEnded());
}

// ---- covers and buttons ----

TEST_F(ShellTest, LoadingCoverShowsTextOnlyForTypeZeroAndGoesOnRemoveLoading) {
    // Both covers are open at once from here on, and the notification at the end must leave no
    // child named TIPS behind.
    LoadingLayer* plain = LoadingLayer::createWithType(1);
    EXPECT_TRUE(texts(plain).empty());
    LoadingLayer* syncing = LoadingLayer::createWithType(0);
    EXPECT_EQ(texts(syncing), std::vector<std::string>{"Syncing"});
    EXPECT_EQ(syncing->localZOrder(), LoadingLayer::kZOrder);
    EXPECT_EQ(syncing->name(), "TIPS");
    engine::NotificationCenter::instance().postNotification(LoadingLayer::kRemoveNotification);
    EXPECT_EQ(scene_->getChildByName("TIPS"), nullptr);
}

TEST_F(ShellTest, ButtonsCarryTheirLabelAndIconByTagAndTintWhenPressed) {
    GlobalFun* fun = GlobalFun::GetInstance();
    engine::MenuItemSprite* icon = fun->createIconBtn("global/global_btn_x.png", "yes", {});
    engine::MenuItemSprite* plain = fun->createLabelBtn("no", {});
    // The icon button gets its label on creation, while this one gets it in a separate call. The
    // loop below expects the same structure from both.
    fun->addLabel2Btn("yes", 20, 30, engine::TextAlignH::Left, plain);
    for (engine::MenuItemSprite* item : {icon, plain}) {
        auto* label = item->normalImage()->getChildByTag<engine::Label>(GlobalFun::kLabelTag);
        // The label exists twice, once on each image, because the button swaps whole images when
        // pressed. Finding it by tag keeps the test independent of child order.
        auto* pressedLabel = item->selectedImage()->getChildByTag<engine::Label>(GlobalFun::kLabelTag);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(pressedLabel, nullptr);
        // The displayed colour is compared, the one that is finally drawn.
        EXPECT_EQ(pressedLabel->displayedColor(), (engine::Color3B{166, 166, 166}));
    }
    EXPECT_EQ(icon->normalImage()->getChildByTag<engine::Label>(GlobalFun::kLabelTag)->string(), "Yes");
    engine::Node* iconSprite = icon->normalImage()->getChildByTag(GlobalFun::kIconTag);
    ASSERT_NE(iconSprite, nullptr);
    EXPECT_EQ(iconSprite->position(), (engine::Vec2{50, 44}));
    EXPECT_EQ(icon->contentSize(), (engine::Size{325, 88}));
    EXPECT_EQ(plain->contentSize(), (engine::Size{180, 100}));
}

// ---- review prompt and reward popup ----

struct ReviewCase {
    // The review counter before opening, after opening and after the press. It moves in two
    // stages, so each has its own expected value.
    int before;
    int afterOpen;
    int pressed;  // 1 yes, 0 the cross
    int afterPress;
};

class ReviewTest : public ShellTest, public ::testing::WithParamInterface<ReviewCase> {};

TEST_P(ReviewTest, OpeningMovesTheCounterOnAndOnlyYesEndsThePrompts) {
    const ReviewCase c = GetParam();
    hGameControl* control = hGameControl::getInstance();
    // Must be set before the layer is created, since creation itself moves the counter on.
    control->m_nReviewCount = c.before;
    NativeUtil::recordingHost().clear();
    ReviewLayer* review = ReviewLayer::create();
    ASSERT_NE(review, nullptr);
    // Read before the layer joins the scene, which shows that creating it is enough.
    EXPECT_EQ(control->m_nReviewCount, c.afterOpen);
    scene_->addChild(review, ReviewLayer::kZOrder, ReviewLayer::kTag);
    ASSERT_TRUE(engine::pressMenuItem(c.pressed));
    runFrames(1);
    EXPECT_EQ(scene_->getChildByTag(ReviewLayer::kTag), nullptr);
    EXPECT_TRUE(clicked());
    // Other host messages may be in the record, so just the rate requests are counted: one for
    // Yes, none for the cross.
    int rateRequests = 0;
    for (const auto& m : NativeUtil::recordingHost().messages)
        rateRequests += m.code == ReviewLayer::kHostRate;
    EXPECT_EQ(rateRequests, c.pressed == 1 ? 1 : 0);
    EXPECT_EQ(control->m_nReviewCount, c.afterPress);
    // The counter is saved: a fresh load of the record keeps it.
    hGameControl::destroyInstance();
    // The destroyed instance took its counter with it, so the value found now must come from the
    // saved record.
    ASSERT_TRUE(hGameControl::getInstance()->init());
    EXPECT_EQ(hGameControl::getInstance()->m_nReviewCount, c.afterPress);
}

// Opening adds one, 9 to 10 or 10 to 11, but 15 jumps straight to 18. The cross leaves the counter
// where opening put it, while Yes sets it to 18 from 10 as well as from 11.
INSTANTIATE_TEST_SUITE_P(Popups, ReviewTest,
                         ::testing::Values(ReviewCase{9, 10, 0, 10}, ReviewCase{9, 10, 1, 18},
                                           ReviewCase{15, 18, 0, 18}, ReviewCase{10, 11, 1, 18}));

TEST_F(ShellTest, RewardPopupShowsTheRubiesUntilATapAnywhere) {
    RewardLayer* reward = RewardLayer::createWithRubys(10);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->name(), "TIPS");
    // The popup adds itself to the running scene, so the test does not add it.
    EXPECT_EQ(reward->parent(), scene_);
    // The bytes are the UTF-8 multiplication sign. The literal is split because a hexadecimal
    // escape would otherwise swallow the digits of 10.
    EXPECT_TRUE(shows(reward,
                      "\xC3\x97"
                      "10"));
    runFrames(30);
    // A point near the edge of the screen closes it, whereas the dialogs in VeilTest ignore such
    // taps.
    tap({40, 1200});
    runFrames(1);
    EXPECT_EQ(scene_->getChildByName("TIPS"), nullptr);
}

}  // namespace
