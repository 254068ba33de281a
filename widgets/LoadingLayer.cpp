/*
 * Puts a cover on the running scene and takes it down when a notification arrives. initWithType
 * subscribes the layer under its own pointer and the destructor unsubscribes it, so the centre
 * keeps no callback into a destroyed layer.
 */
#include "widgets/LoadingLayer.h"

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/NotificationCenter.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "widgets/detail/DialogParts.h"

LoadingLayer* LoadingLayer::createWithType(int type) {
    auto* layer = engine::createObjectWith<LoadingLayer>(&LoadingLayer::initWithType, type);
    if (!layer) return nullptr;
    layer->setName("TIPS");
    if (engine::Scene* scene = engine::Director::instance().runningScene()) scene->addChild(layer, kZOrder);
    return layer;
}

bool LoadingLayer::initWithType(int type) {
    if (!Layer::init()) return false;
    m_nType = type;
    shell::detail::addVeil(this);
    if (type == 0) {
        const engine::Size window = engine::Director::instance().winSize();
        auto* text = CLanguageManager::createLabel("loading_syn");
        text->setPosition(window.width * 0.5f, window.height * 0.45f);
        text->setAnchorPoint({0.5f, 0.5f});
        text->setColor(shell::detail::kWhite);
        addChild(text);
    }
    addChild(shell::detail::createLoadingSpinner());
    // Each cover observes the same name, so one post reaches all that are up at that moment.
    engine::NotificationCenter::instance().addObserver(this, kRemoveNotification,
                                                       [this](engine::Ref* object) { removeLayer(object); });
    return true;
}

void LoadingLayer::removeLayer(engine::Ref*) {
    // This may drop the last reference and run the destructor, so no member may be used after it.
    removeFromParent();
}

LoadingLayer::~LoadingLayer() {
    engine::NotificationCenter::instance().removeObserver(this, kRemoveNotification);
}
