#include "app/TopLayer.h"

#include "engine/Director.h"
#include "progress/hGameControl.h"

TopLayer* TopLayer::create() { return engine::createObject<TopLayer>(); }

bool TopLayer::init() {
    if (!Layer::init()) return false;
    m_fFullCheckTimer = kFullCheckInitial;
    m_fVideoCheckTimer = 0;
    m_fCheckInPollTimer = 0;
    return true;
}

void TopLayer::onEnter() {
    Layer::onEnter();
    engine::Director::instance().addFrameListener(this, [this](float dt) { tick(dt); });
}

void TopLayer::onExit() {
    engine::Director::instance().removeFrameListener(this);
    Layer::onExit();
}

void TopLayer::tick(float dt) {
    // The check-in countdown reads this clock, which runs even while a
    // popup has paused the game.
    hGameControl::getInstance()->m_fTodayElapsed += dt;
}
