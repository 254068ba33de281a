/*
 * Plays short effects through the shared audio engine from a single node, built on first request.
 * Building it preloads the effects and sets the node running, because the throttling relies on its
 * timers. Each of the two block sounds clears its own flag when played and a one-shot timer sets
 * it again; requests in between are dropped, not queued.
 */
#include "sound/hSound.h"

#include "engine/Audio.h"

namespace {
hSound* instance = nullptr;
}

const char* const hSound::kPreloadOrder[13] = {"sound/01.wav", "sound/02.wav", "sound/03.wav", "sound/04.wav",
                                               "sound/01.wav", "sound/06.wav", "sound/08.wav", "sound/07.wav",
                                               "sound/09.wav", "sound/10.wav", "sound/11.wav", "sound/12.wav",
                                               "sound/13.wav"};

hSound* hSound::getInstance() {
    if (!instance) {
        instance = new hSound();
        // After a failed init the caller gets null, and the next call tries again.
        if (!instance->init()) {
            instance->release();
            instance = nullptr;
        }
    }
    return instance;
}

void hSound::destroyInstance() {
    if (!instance) return;
    hSound* old = instance;
    // Cleared before the release, so that getInstance() cannot hand out the dying object.
    instance = nullptr;
    old->release();
}

bool hSound::init() {
    if (!Node::init()) return false;
    // Never part of a scene, but running, so that its one-shot timers tick.
    onEnter();
    m_bSoundOn = true;
    for (const char* path : kPreloadOrder) engine::AudioEngine::instance().preloadEffect(path);
    return true;
}

hSound::~hSound() {
    unscheduleAllCallbacks();
    // Balances the onEnter() of init(); if init failed before that, there is nothing to undo.
    if (isRunning()) onExit();
}

void hSound::Sound_Effect(const std::string& path) {
    if (m_bSoundOn) engine::AudioEngine::instance().playEffect(path, false, 1.0f);
}

void hSound::playBlockCreshSound() {
    // Hits at 0 and 0.05 s make one sound. The flag also drops while sound is off.
    if (!m_bHitSoundReady) return;
    Sound_Effect("sound/01.wav");
    m_bHitSoundReady = false;
    scheduleOnce([this](float dt) { checkSoundUpdata(dt); }, kThrottleSeconds, "checkSoundUpdata");
}

void hSound::playDamageBlockSound() {
    if (!m_bDamageSoundReady) return;
    Sound_Effect("sound/04.wav");
    m_bDamageSoundReady = false;
    scheduleOnce([this](float dt) { checkDamageSoundUpdata(dt); }, kThrottleSeconds,
                 "checkDamageSoundUpdata");
}

void hSound::checkSoundUpdata(float) {
    m_bHitSoundReady = true;
}
void hSound::checkDamageSoundUpdata(float) {
    m_bDamageSoundReady = true;
}

void hSound::Sound_StopEffect() {
    engine::AudioEngine::instance().stopAllEffects();
}

void hSound::Sound_StartBg(const std::string&) {}
void hSound::Sound_PauseBg() {}
void hSound::Sound_StopBg() {}
