/*
 * Turns a finished game's ResultRequest into an autoreleased layer that keeps a copy of the
 * request and prints its score at the window's centre. A layer whose init fails is released and
 * answered as nullptr, so callers must handle that.
 */
#include "game/ResultHandoff.h"

#include "engine/Director.h"
#include "engine/Label.h"

engine::Layer* createResultLayer(const ResultRequest& request) { return ResultStandIn::createWith(request); }

ResultStandIn* ResultStandIn::createWith(const ResultRequest& request) {
    auto* layer = new ResultStandIn();
    if (!layer->initWith(request)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ResultStandIn::initWith(const ResultRequest& request) {
    if (!engine::Layer::init()) return false;
    m_request = request;
    const engine::Size win = engine::Director::instance().winSize();
    engine::Label* score = engine::Label::createWithSystemFont(std::to_string(request.score), "Arial", 48);
    score->setPosition(win.width / 2, win.height / 2);
    addChild(score);
    return true;
}
