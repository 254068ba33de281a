// The one object through which the game plays sounds: short effects under
// "sound/", once each, at full volume, only while the sound switch is on.
// Block hits come in bursts, so the hit and damage sounds are throttled to
// one per 0.1 s each. There is no music; its operations do nothing.
#pragma once

#include <string>

#include "engine/Node.h"

class hSound : public engine::Node {
  public:
    static hSound* getInstance();
    // Drops the singleton (the quit dialog, tests); the next getInstance()
    // builds a fresh one.
    static void destroyInstance();

    bool init() override;

    void Sound_Effect(const std::string& path);
    void playBlockCreshSound();
    void playDamageBlockSound();
    void Sound_StopEffect();

    void Sound_StartBg(const std::string& path);
    void Sound_PauseBg();
    void Sound_StopBg();

    void checkSoundUpdata(float dt);
    void checkDamageSoundUpdata(float dt);

    // Preloaded at start, in this order.
    static const char* const kPreloadOrder[13];
    static constexpr float kThrottleSeconds = 0.1f;

    bool m_bSoundOn = true;
    bool m_bHitSoundReady = true;
    bool m_bDamageSoundReady = true;

    std::string typeName() const override { return "hSound"; }

  protected:
    ~hSound() override;
};
