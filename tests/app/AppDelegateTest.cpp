/*
 * Checks how the app reacts to its surroundings: a frame size becomes a resolution policy and
 * field bounds, the background and foreground hooks pause and resume sound and animation, and the
 * intro hands over to the game or the main menu. The tests work on process-wide singletons and
 * globals, so the fixtures put these back in TearDown before the base class does its own.
 */
#include <cmath>

#include "app/AppDelegate.h"
#include "app/IntroScene.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "util/Globals.h"

namespace {

struct MetricsCase {
    float w, h;
    engine::ResolutionPolicy policy;
    float bottom, top, delta;
};

// GoogleTest finds PrintTo by the argument's type, so it has to stay in the struct's namespace;
// without it a failure shows the raw bytes of the case.
void PrintTo(const MetricsCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h;
}

class ScreenMetricsTest : public engine::testing::EngineTest,
                          public ::testing::WithParamInterface<MetricsCase> {
  protected:
    void TearDown() override {
        globals::resetToInitial();
        AppDelegate::applyScreenMetrics(720, 1280);
        EngineTest::TearDown();
    }
};

TEST_P(ScreenMetricsTest, FrameSizeSetsPolicyAndFieldGlobals) {
    const MetricsCase c = GetParam();
    globals::resetToInitial();
    AppDelegate::applyScreenMetrics(c.w, c.h);
    EXPECT_EQ(engine::Director::instance().resolutionPolicy(), c.policy);
    EXPECT_NEAR(CollisionBottom, c.bottom, 0.01);
    EXPECT_NEAR(CollisionTop, c.top, 0.01);
    EXPECT_NEAR(DeltaFrameRateY, c.delta, 0.0001);
    // The field keeps its height while it moves. For 1080x2340 the bottom is 140 * 1.77348 =
    // 248.287 and the top 248.287 + 918 = 1166.287; the 9:16 and wider frames keep 140 and 1058.
    EXPECT_NEAR(CollisionTop - CollisionBottom, 918, 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenMetricsTest,
    ::testing::Values(MetricsCase{1080, 1920, engine::ResolutionPolicy::FixedHeight, 140, 1058, 1},
                      MetricsCase{1080, 2340, engine::ResolutionPolicy::FixedWidth, 248.287f, 1166.287f,
                                  1.77348f},
                      MetricsCase{1536, 2048, engine::ResolutionPolicy::FixedHeight, 140, 1058, 1},
                      MetricsCase{720, 1280, engine::ResolutionPolicy::FixedHeight, 140, 1058, 1}));

class LifecycleTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        hSound::destroyInstance();
    }
    void TearDown() override {
        hSound::destroyInstance();
        EngineTest::TearDown();
    }
};

TEST_F(LifecycleTest, TwoBackgroundHooksPauseOnceAndTheForegroundRestoresTheSwitch) {
    AppDelegate app;
    // With the switch on, a second background call that saved the state again would save "off" and
    // the sound would stay silent; with it off, a foreground call that simply turned sound on
    // would fail. One AppDelegate serves both rounds, so nothing saved in the first may leak into
    // the second.
    for (bool switchOn : {true, false}) {
        SCOPED_TRACE(switchOn);
        hSound::getInstance()->m_bSoundOn = switchOn;
        app.applicationDidEnterBackground();
        app.applicationDidEnterBackground();
        EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
        EXPECT_FALSE(engine::Director::instance().isAnimating());
        app.applicationWillEnterForeground();
        app.applicationWillEnterForeground();
        EXPECT_EQ(hSound::getInstance()->m_bSoundOn, switchOn);
        EXPECT_TRUE(engine::Director::instance().isAnimating());
    }
}

struct IntroCase {
    int reviewCount;
    int loginState;
    const char* lands;
};

void PrintTo(const IntroCase& c, std::ostream* os) {
    *os << "review " << c.reviewCount << " login " << c.loginState;
}

class IntroTest : public engine::testing::EngineTest, public ::testing::WithParamInterface<IntroCase> {
  protected:
    void TearDown() override {
        VortalinGame::destroyInstance();
        engine::FileUtil::instance().setSearchPaths(previousPaths);
        hGameControl::destroyInstance();
        EngineTest::TearDown();
    }

    // Filled when the fixture is constructed, before the test body replaces the paths, so TearDown
    // can put the old ones back.
    std::vector<std::string> previousPaths = engine::FileUtil::instance().searchPaths();
};

TEST_P(IntroTest, TheSecondTickDecidesWhereThePlayerLands) {
    const IntroCase c = GetParam();
    hGameControl::destroyInstance();
    // A new player goes straight into stage 1, whose map the package holds.
    engine::FileUtil::instance().setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
    hGameControl* control = hGameControl::getInstance();
    control->m_nReviewCount = c.reviewCount;
    control->m_eLoginState = static_cast<decltype(control->m_eLoginState)>(c.loginState);
    engine::Director::instance().runWithScene(IntroScene::scene());
    // At 60 frames a second, 143 frames make 2.383 s and the 144th reaches 2.4 s. The 145th is
    // needed because the new scene takes over a frame after the tick asks for it.
    runFrames(143);  // just under 2.4 s
    EXPECT_EQ(engine::Director::instance().runningScene()->children().front()->typeName(), "IntroScene");
    runFrames(2);  // the tick at 2.4 s, then the replacement
    EXPECT_EQ(engine::Director::instance().runningScene()->children().front()->typeName(), c.lands);
}

// The game needs both a review count of -1 and login state 2; the other two rows change one of
// these and land in the menu.
INSTANTIATE_TEST_SUITE_P(Records, IntroTest,
                         ::testing::Values(IntroCase{-1, 2, "VortalinGame"},
                                           IntroCase{-1, 0, "MainMenuScene"},
                                           IntroCase{3, 2, "MainMenuScene"}));

}  // namespace
