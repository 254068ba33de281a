/*
 * Builds a dark square with the shared spinner and a listener that claims every touch. init only
 * prepares the listener; onEnter hands it to the dispatcher, so it starts to work when the layer
 * enters the scene.
 */
#include "widgets/JuHuaLayer.h"

#include "engine/Director.h"
#include "engine/Sprite.h"
#include "widgets/detail/DialogParts.h"

JuHuaLayer* JuHuaLayer::create() {
    return engine::createObject<JuHuaLayer>();
}

bool JuHuaLayer::init() {
    if (!Layer::init()) return false;
    setContentSize({1280, 1280});
    // The cover is a square of the window's height, but touches are claimed wherever they land,
    // since the listener checks no position.
    const float side = engine::Director::instance().winSize().height;
    addChild(engine::LayerColor::create({0, 0, 0, 120}, side, side));
    addChild(shell::detail::createLoadingSpinner());

    m_pTouchListener = engine::EventListenerTouchOneByOne::create();
    m_pTouchListener->setSwallowTouches(true);
    m_pTouchListener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    m_pTouchListener->wouldClaim = [](engine::Vec2) { return true; };
    return true;
}

void JuHuaLayer::onEnter() {
    Layer::onEnter();
    // Registered on entering: removal with cleanup drops a node's listeners.
    if (!m_pTouchListener->registered_)
        engine::Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(
            m_pTouchListener.get(), this);
}
