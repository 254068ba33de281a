/*
 * Checks when the sound object really plays an effect, by counting file names in the audio
 * engine's list of played sounds. Each test starts from a new hSound and an empty list, so counts
 * are absolute. Time passes only through runFrames, which makes the throttle results exact.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"

namespace {

class SoundTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        // The base fixture goes first. Destroying the instance before getInstance gives each test
        // throttles that no earlier test has closed.
        EngineTest::SetUp();
        hSound::destroyInstance();
        engine::AudioEngine::instance().clearPlayed();
        sound = hSound::getInstance();
    }
    void TearDown() override {
        hSound::destroyInstance();
        EngineTest::TearDown();
    }
    static long played(const std::string& file) {
        const auto& all = engine::AudioEngine::instance().played();
        return std::count(all.begin(), all.end(), file);
    }
    hSound* sound = nullptr;
};

// Each frame gets six hits of both kinds, 30 in all. The sixth frame then reopens the throttles,
// and only the block sound is asked for again.
TEST_F(SoundTest, ThirtyHitsWithinATenthOfASecondMakeOneSound) {
    for (int i = 0; i < 30; ++i) {
        sound->playBlockCreshSound();
        sound->playDamageBlockSound();
        if (i % 6 == 5) runFrames(1);  // five frames: 0.083 s
    }
    EXPECT_EQ(played("sound/01.wav"), 1);
    EXPECT_EQ(played("sound/04.wav"), 1);
    runFrames(1);  // 0.1 s after the first hit
    sound->playBlockCreshSound();
    EXPECT_EQ(played("sound/01.wav"), 2);
    EXPECT_EQ(played("sound/04.wav"), 1);  // the throttles are independent
}

TEST_F(SoundTest, TheSwitchSilencesEffectsButStillClosesTheThrottle) {
    sound->m_bSoundOn = false;
    sound->Sound_Effect("sound/01.wav");
    sound->playBlockCreshSound();
    EXPECT_TRUE(engine::AudioEngine::instance().played().empty());
    // Readiness is used up even though nothing was heard.
    EXPECT_FALSE(sound->m_bHitSoundReady);
    sound->m_bSoundOn = true;
    sound->Sound_Effect("sound/01.wav");
    EXPECT_EQ(played("sound/01.wav"), 1);
    sound->Sound_StartBg("x");
    sound->Sound_StopBg();
    EXPECT_EQ(engine::AudioEngine::instance().played().size(), 1u);
}

}  // namespace
