/*
 * Checks the main menu's option sidebar by pressing its buttons by code, tapping the screen and
 * running frames, then reading positions, labels, played sounds and the recording host. A test
 * starts with openMenu, which shows a main menu and returns its sidebar; slideIn then needs that
 * menu to be running. The sidebar's open flag changes at the press, while its container needs
 * frames to arrive, so tests check the flag first and the position after kSlideFrames. Relaunches
 * are imitated by resetting the director and calling startControl, which reads the record from
 * disk again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "i18n/CLanguageManager.h"
#include "menus/MainMenuScene.h"
#include "menus/OptionSidebarLayer.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/native/RecordFixture.h"
#include "widgets/GameExitLayer.h"
#include "widgets/GlobalFun.h"

namespace {

using engine::Director;
using Sidebar = OptionSidebarLayer;

// The sound that clicks() counts; other sounds in the played list are ignored.
constexpr const char* kClick = "sound/01.wav";
// Enough frames for a 0.1 s slide to finish.
constexpr int kSlideFrames = 8;

// A main menu over a fresh record in a temporary writable directory, with
// the package's pictures and texts.
class OptionSidebarTest : public nativetest::RecordFixture {
  protected:
    // The played list belongs to the shared audio engine, so it is emptied here to keep sounds
    // from the start out of the counts.
    void SetUp() override {
        RecordFixture::SetUp();
        engine::AudioEngine::instance().clearPlayed();
    }

    // The base set-up calls this through the virtual, and the sound test calls it again as a
    // relaunch. The stage count is set after the base has loaded the record, so it holds for both
    // starts.
    void startControl() override {
        RecordFixture::startControl();
        control->m_nMaxStage = 100;
    }

    // One frame runs before the menu is looked up by its tag in the running scene. A missing menu
    // gives null rather than a crash, so callers assert on the result before using it.
    Sidebar* openMenu() {
        Director::instance().runWithScene(MainMenuScene::scene());
        runFrames(1);
        menu = Director::instance().runningScene()->getChildByTag<MainMenuScene>(MainMenuScene::kSceneTag);
        EXPECT_NE(menu, nullptr);
        return menu ? menu->optionSidebar() : nullptr;
    }

    // Walks up the parents from the node itself, so a node counts as inside itself; a null node
    // gives false.
    static bool isInside(const engine::Node* node, const engine::Node* ancestor) {
        for (; node; node = node->parent())
            if (node == ancestor) return true;
        return false;
    }
    static float windowWidth() { return Director::instance().visibleSize().width; }
    // Equals windowWidth() when the panel is out, just past the right edge, and windowWidth() -
    // kPanelWidth when it is fully in.
    static float containerX(Sidebar* sidebar) { return sidebar->slidingContainer()->positionX(); }

    // Both phases carry touch id 0 and the same point, so they form one tap without movement.
    static void tap(engine::Vec2 at) {
        engine::EventDispatcher& touches = Director::instance().eventDispatcher();
        touches.dispatchTouch(engine::TouchPhase::Began, 0, at);
        touches.dispatchTouch(engine::TouchPhase::Ended, 0, at);
    }
    // Counts since the last clearPlayed, which is why tests compare with a value taken shortly
    // before the press.
    static long clicks() {
        const auto& played = engine::AudioEngine::instance().played();
        return std::count(played.begin(), played.end(), std::string(kClick));
    }
    static std::string soundLabel(Sidebar* sidebar) {
        auto* label =
            sidebar->soundButton()->normalImage()->getChildByTag<engine::Label>(GlobalFun::kLabelTag);
        return label ? label->string() : "<none>";
    }
    static std::string text(const char* key) {
        return CLanguageManager::GetInstance()->getLanguageTextByKey(key);
    }

    // Goes through the main menu's own button, so it works only while that button is pressable. At
    // 60 frames a second the 0.1 s slide takes 6 frames, and kSlideFrames leaves two to spare. A
    // failed assertion here leaves this helper only, not the calling test.
    void slideIn() {
        ASSERT_TRUE(engine::pressMenuItem(MainMenuScene::eMainMenuBtn_Option));
        runFrames(kSlideFrames);
    }

    // Set by openMenu and replaced on its next call; the back key test hangs popups on it and
    // looks them up there.
    MainMenuScene* menu = nullptr;
};

// Follows the container through a full slide in and out, then through a slide in that interrupts a
// slide out.
TEST_F(OptionSidebarTest, OptionButtonSlidesItInAndTheCloseButtonOut) {
    Sidebar* sidebar = openMenu();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->localZOrder(), 5);
    EXPECT_EQ(containerX(sidebar), windowWidth());
    EXPECT_FALSE(sidebar->isVisionOptionSideBar());
    // While out, nothing of it can be pressed, not even by a script.
    for (int code = Sidebar::eOptionBtn_SoundOn; code <= Sidebar::eOptionBtn_Close; ++code)
        for (engine::MenuItem* item : engine::findPressableMenuItems(code))
            EXPECT_FALSE(isInside(item, sidebar)) << code;

    ASSERT_TRUE(engine::pressMenuItem(MainMenuScene::eMainMenuBtn_Option));
    // The flag is already true before a single frame of the slide has run.
    EXPECT_TRUE(sidebar->isVisionOptionSideBar());
    // An ease-in: hardly moved halfway through.
    runFrames(3);
    // Three frames are 0.05 s, half the slide. A linear motion would have covered half the panel's
    // width by now; less than a tenth is allowed here.
    EXPECT_GT(containerX(sidebar), windowWidth() - 0.1f * Sidebar::kPanelWidth);
    runFrames(kSlideFrames);
    EXPECT_FLOAT_EQ(containerX(sidebar), windowWidth() - Sidebar::kPanelWidth);
    EXPECT_EQ(sidebar->slidingContainer()->positionY(), 0);

    // Taken after the slide in, so that a click from the option button is not counted for the
    // close button.
    const long before = clicks();
    ASSERT_TRUE(engine::pressMenuItem(Sidebar::eOptionBtn_Close));
    EXPECT_FALSE(sidebar->isVisionOptionSideBar());
    EXPECT_EQ(clicks(), before + 1);
    runFrames(kSlideFrames);
    EXPECT_FLOAT_EQ(containerX(sidebar), windowWidth());
    // Once out, the container is hidden as well as moved past the edge.
    EXPECT_FALSE(sidebar->slidingContainer()->isVisible());

    // In again, even when asked while still sliding out (a tap on the option
    // button is then still covered by the panel, so the call comes direct).
    slideIn();
    // Two frames leave the slide out unfinished. The slide in must also cancel the hiding at its
    // end, or the panel would reach its place and then be invisible.
    sidebar->sidebar_SlideOut();
    runFrames(2);
    sidebar->sidebar_SlideIn();
    runFrames(kSlideFrames);
    EXPECT_TRUE(sidebar->slidingContainer()->isVisible());
    EXPECT_FLOAT_EQ(containerX(sidebar), windowWidth() - Sidebar::kPanelWidth);
}

// Three presses of the back key peel off one layer at a time: the daily bonus popup, the sidebar,
// and then the quit popup appears.
TEST_F(OptionSidebarTest, BackKeyClosesTheSidebarBeforeOfferingToQuit) {
    Sidebar* sidebar = openMenu();
    ASSERT_NE(sidebar, nullptr);
    slideIn();
    // A check-in popped up above the sidebar goes first.
    menu->addChild(engine::Layer::create(), 8, MainMenuScene::kTagDailyBonus);
    backKey();
    EXPECT_EQ(menu->getChildByTag(MainMenuScene::kTagDailyBonus), nullptr);
    EXPECT_TRUE(sidebar->isVisionOptionSideBar());

    // The press that closes the sidebar must not open the quit popup as well.
    backKey();
    EXPECT_FALSE(sidebar->isVisionOptionSideBar());
    EXPECT_EQ(menu->getChildByTag(MainMenuScene::kTagPopup), nullptr);
    runFrames(kSlideFrames);
    EXPECT_FLOAT_EQ(containerX(sidebar), windowWidth());

    backKey();
    EXPECT_NE(menu->getChildByTag<GameExitLayer>(MainMenuScene::kTagPopup), nullptr);
}

// The panel swallows taps on itself, while a tap on the uncovered part of the window closes it.
TEST_F(OptionSidebarTest, TapBesideThePanelClosesItAndATapOnThePanelDoesNot) {
    Sidebar* sidebar = openMenu();
    ASSERT_NE(sidebar, nullptr);
    slideIn();
    const float panelLeft = windowWidth() - Sidebar::kPanelWidth;
    const float height = Director::instance().visibleSize().height;

    // An empty spot on the panel, left of the button column.
    tap({panelLeft + 30, height * 0.5f});
    EXPECT_TRUE(sidebar->isVisionOptionSideBar());
    // The main menu under the veil takes no tap either.
    EXPECT_EQ(menu->getChildByTag(MainMenuScene::kTagPopup), nullptr);

    // Halfway between the window's left edge and the panel's.
    tap({panelLeft / 2, height * 0.5f});
    EXPECT_FALSE(sidebar->isVisionOptionSideBar());
    runFrames(kSlideFrames);
    EXPECT_FLOAT_EQ(containerX(sidebar), windowWidth());
}

// The button's code names the present state, not the action: pressing SoundOn switches the sound
// off and turns the code into SoundOff. After a press the label is compared with a text_ key, on a
// freshly built menu with an option_ key.
TEST_F(OptionSidebarTest, SoundSwitchFlipsTheSoundAndSurvivesARelaunch) {
    Sidebar* sidebar = openMenu();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_TRUE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(sidebar->soundButton()->userData(), Sidebar::eOptionBtn_SoundOn);
    EXPECT_EQ(soundLabel(sidebar), text("option_sound_on"));
    slideIn();

    // Switching off: the click is still heard.
    long before = clicks();
    ASSERT_TRUE(engine::pressMenuItem(Sidebar::eOptionBtn_SoundOn));
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(clicks(), before + 1);
    EXPECT_EQ(sidebar->soundButton()->userData(), Sidebar::eOptionBtn_SoundOff);
    EXPECT_EQ(soundLabel(sidebar), text("text_sound_off"));
    // The pressed picture carries its own label, which has to change too, or the old state would
    // show while the button is held.
    auto* pressedLabel =
        sidebar->soundButton()->selectedImage()->getChildByTag<engine::Label>(GlobalFun::kLabelTag);
    ASSERT_NE(pressedLabel, nullptr);
    EXPECT_EQ(pressedLabel->string(), text("text_sound_off"));

    // A relaunch reads the switch back, and the new menu shows it.
    Director::instance().reset();
    // Replaces both the control and the sound object, so the value checked next can only come from
    // the record on disk.
    startControl();
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    sidebar = openMenu();
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(sidebar->soundButton()->userData(), Sidebar::eOptionBtn_SoundOff);
    EXPECT_EQ(soundLabel(sidebar), text("option_sound_off"));
    slideIn();

    // Switching on: the click comes after the sound is back.
    engine::AudioEngine::instance().clearPlayed();
    // The played list was just emptied, so the single click was played by this press.
    ASSERT_TRUE(engine::pressMenuItem(Sidebar::eOptionBtn_SoundOff));
    EXPECT_TRUE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(soundLabel(sidebar), text("text_sound_on"));
    Director::instance().reset();
    startControl();
    EXPECT_TRUE(hSound::getInstance()->m_bSoundOn);
}

// Five presses leave three plain messages in press order, one string message with the id, and one
// mail.
TEST_F(OptionSidebarTest, HostButtonsSendTheirMessagesAndTheUserIdButtonItsId) {
    // Set before the menu is built, because the button takes its text at that moment.
    control->m_sUserId = "40417";
    Sidebar* sidebar = openMenu();
    ASSERT_NE(sidebar, nullptr);
    slideIn();
    const RecordingHost& host = NativeUtil::recordingHost();
    const long before = clicks();
    for (int code : {Sidebar::eOptionBtn_Community, Sidebar::eOptionBtn_UserId, Sidebar::eOptionBtn_Rate,
                     Sidebar::eOptionBtn_Contact, Sidebar::eOptionBtn_Share})
        ASSERT_TRUE(engine::pressMenuItem(code)) << code;
    std::vector<int> codes;
    for (const auto& m : host.messages) codes.push_back(m.code);
    EXPECT_EQ(codes, (std::vector<int>{90, 102, 92}));
    EXPECT_EQ(host.strings, (std::vector<RecordingHost::StringMessage>{{53, "40417"}}));
    EXPECT_EQ(host.emails, 1);
    // Every one but the user id clicks; none closes the sidebar.
    EXPECT_EQ(clicks(), before + 4);
    EXPECT_TRUE(sidebar->isVisionOptionSideBar());

    // The button shows the id the menu was built with.
    bool shown = false;
    // The sidebar is still open, so the button is pressable and the list is not empty.
    engine::MenuItem* userButton = engine::findPressableMenuItems(Sidebar::eOptionBtn_UserId).front();
    for (engine::Node* child : static_cast<engine::MenuItemSprite*>(userButton)->normalImage()->children())
        if (auto* label = dynamic_cast<engine::Label*>(child)) shown = shown || label->string() == "40417";
    EXPECT_TRUE(shown);
}

}  // namespace
