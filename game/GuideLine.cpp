/*
 * Builds the aiming lines as columns of dot nodes and lets each dot decide whether it shows. The
 * two layers lay out their dots once in init, along their own y axis; from onEnter on, each dot
 * compares its world position with the play field on every update. A change of skin walks the
 * existing children and swaps their textures, keeping positions and tags.
 */
#include "game/GuideLine.h"

#include "engine/Director.h"
#include "engine/Sprite.h"
#include "game/ColorBlind.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "progress/hGameControl.h"
#include "util/Globals.h"

namespace {

std::string dotImage() {
    return game_detail::format("game/game_img_guildline_%d.webp", hGameControl::getInstance()->m_nSkin);
}

// Dots every 30 units; the small board of the 7-column variant spaces them
// twice as far.
float dotStep() {
    return (VortalinGame::isInstance() && VortalinGame::getInstance()->getBallSize() == 0) ? 60.0f : 30.0f;
}

// The probe sprite is created only to measure the current skin's image and is never added to a
// node.
float dotWidth() {
    engine::Sprite* probe = engine::Sprite::create(dotImage());
    return probe->contentSize().width;
}

template <class LayerT>
void reskinDots(LayerT* layer) {
    for (engine::Node* child : layer->children()) {
        if (auto* dot = dynamic_cast<guidePoint*>(child)) dot->setPointSkin();
    }
}

}  // namespace

guidePoint* guidePoint::createwithPointKind(_pointKind kind) {
    return engine::createObject<guidePoint>(kind);
}

bool guidePoint::initwithPointKind(_pointKind kind) {
    if (!Layer::init()) return false;
    m_ePointKind = kind;
    m_pImg = engine::Sprite::create(dotImage());
    m_pImg->setOpacity(150);
    m_pImg->setAnchorPoint({0, 0});
    setContentSize(m_pImg->contentSize());
    addChild(m_pImg);
    if (colorblind::isOn()) colorblind::addContrastRing(this);
    return true;
}

engine::Vec2 guidePoint::getWorldPos() const {
    return convertToWorldSpace({0, 0});
}

void guidePoint::setPointSkin() {
    m_pImg->setTexture(dotImage());
}

void guidePoint::onEnter() {
    Layer::onEnter();
    scheduleUpdate();
}

void guidePoint::update(float) {
    // A hidden line keeps its place and angle until it is shown again (the
    // aim sets both before showing it), so its dots have nothing to follow.
    if (parent() && !parent()->isVisible()) return;
    // The field is centred in a wider window, so its limits shift by the margin: a margin of 40
    // shows dots from x 58 to 742. World position is used because the dots move with their parent
    // line.
    const float margin = (engine::Director::instance().winSize().width - globals::kDesignWidth) / 2;
    const engine::Vec2 p = getWorldPos();
    setVisible(p.x >= margin + 18 && p.x <= margin + 702 && p.y <= CollisionTop - 5);
}

guidelineLayer* guidelineLayer::create() {
    return engine::createObject<guidelineLayer>();
}

bool guidelineLayer::init() {
    if (!Layer::init()) return false;
    const float width = dotWidth();
    setContentSize({width, engine::Director::instance().winSize().height * 0.9f});
    const float step = dotStep();
    int tag = kFirstDotTag;
    // Starts one step up, leaving no dot on the launch point. A window height of 1280 gives a
    // length of 1152 and, at step 30, 38 dots from y 30 to 1140, tagged 100 to 137.
    for (float y = step; y < contentSize().height; y += step) {
        guidePoint* dot = guidePoint::createwithPointKind(ePointKind_Main);
        dot->setPosition((contentSize().width - width) / 2, y);
        addChild(dot, 0, tag++);
    }
    return true;
}

engine::Vec2 guidelineLayer::getGuideLinePoint() const {
    // Tags rise with distance, so this dot sits six steps along the line, at 180 or 360 units. A
    // line too short to have it yields its own origin.
    auto* dot = getChildByTag<guidePoint>(kFirstDotTag + 5);
    return dot ? dot->getWorldPos() : convertToWorldSpace({0, 0});
}

void guidelineLayer::setPointSkin() {
    reskinDots(this);
}

smallGuidelineLayer* smallGuidelineLayer::create() {
    return engine::createObject<smallGuidelineLayer>();
}

bool smallGuidelineLayer::init() {
    if (!Layer::init()) return false;
    setContentSize({dotWidth(), engine::Director::instance().winSize().height * 0.15f});
    const float step = dotStep();
    int tag = kFirstDotTag;
    // Unlike the main line this one starts at 0, with a dot on its origin.
    for (float y = 0; y < contentSize().height; y += step) {
        guidePoint* dot = guidePoint::createwithPointKind(ePointKind_Bounce);
        dot->setPosition(contentSize().width / 2, y);
        addChild(dot, 0, tag++);
    }
    return true;
}

void smallGuidelineLayer::setPointSkin() {
    reskinDots(this);
}
