/*
 * Both popups are layers built whole in their init: children go in from back to front, starting
 * with a veil that holds back touches. A press comes back through a lambda into the layer's own
 * ButtonCallback, which ends by taking the layer off its parent. The reward popup attaches itself
 * to the running scene, while the rating prompt is returned unattached for its caller to add. The
 * rating prompt also shares a saved counter with the game control, written while it is built and
 * again on a "yes".
 */
#include "widgets/RewardLayer.h"

#include <algorithm>
#include <string>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Random.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "widgets/GlobalFun.h"
#include "widgets/detail/DialogParts.h"

namespace {

// A full-window dim that takes every touch and closes the popup on a tap.
engine::Menu* closingVeil(engine::MenuCallback press) {
    // The dim is itself the picture of a menu item as large as the window, so a tap anywhere
    // counts as a press of that item.
    const engine::Size win = engine::Director::instance().winSize();
    auto* dim = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
    auto* item = engine::MenuItemSprite::create(dim, nullptr, std::move(press));
    auto* menu = engine::Menu::createWithItem(item);
    menu->setPosition(win.width / 2, win.height / 2);
    return menu;
}

}  // namespace

RewardLayer* RewardLayer::createWithRubys(int rubies) {
    engine::Scene* scene = engine::Director::instance().runningScene();
    // Checked before anything is built, since the popup has nowhere to go without a scene; a
    // caller must be ready for nullptr here and when init fails.
    if (!scene) return nullptr;
    auto* layer = engine::createObjectWith<RewardLayer>(&RewardLayer::initWithType, rubies);
    if (!layer) return nullptr;
    layer->setName("TIPS");
    scene->addChild(layer, kZOrder);
    return layer;
}

bool RewardLayer::initWithType(int rubies) {
    if (!Layer::init()) return false;
    m_nRubyCount = rubies;
    const engine::Size win = engine::Director::instance().winSize();
    const engine::Vec2 centre{win.width / 2, win.height / 2};
    addChild(closingVeil([this](engine::Ref* sender) { ButtonCallback(sender); }));
    addGlow(this, centre);

    engine::Random& random = engine::Random::instance();
    for (int i = 0; i < 5; ++i) {
        engine::Sprite* sparkle = engine::Sprite::create(kSparkleImage);
        sparkle->setPosition(centre.x + static_cast<float>(random.range(-100, 100)),
                             centre.y + static_cast<float>(random.range(-100, 100)));
        // Size and pace are drawn per sparkle, so the five don't pulse in step. With scale 0.8 and
        // d 0.6 a sparkle shrinks to 0.4 in 0.6 s, then grows back to 0.8 in another 0.6 s. Ending
        // at the starting scale keeps the endless loop free of jumps.
        const float scale = random.range(0.5f, 1.0f);
        sparkle->setScale(scale);
        const float d = random.range(0.5f, 1.0f);
        sparkle->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::ScaleTo::create(d, scale / 2), engine::ScaleTo::create(d, scale)})));
        addChild(sparkle);
    }

    engine::Sprite* ruby = engine::Sprite::create("effect/qiandao/game_img_ruby1.png");
    ruby->setPosition(centre);
    addChild(ruby);
    // The two escaped bytes are the UTF-8 multiplication sign, so 5 rubies read "×5".
    engine::Label* amount =
        engine::Label::createWithSystemFont("\xC3\x97" + std::to_string(rubies), "Arial", 50);
    amount->setColor({255, 255, 255});
    amount->enableBold();
    amount->setPosition(centre.x + 50, centre.y - 110);
    addChild(amount);
    return true;
}

void RewardLayer::addGlow(engine::Node* parent, engine::Vec2 centre) {
    engine::Sprite* glow = engine::Sprite::create("effect/qiandao/effect_img_huode.png");
    glow->setPosition(centre);
    glow->setScale(2.5f);
    // A full turn ends at the angle it began with, so the repeat shows no seam.
    glow->runAction(engine::RepeatForever::create(engine::RotateBy::create(6.0f, 360)));
    parent->addChild(glow);
}

void RewardLayer::ButtonCallback(engine::Ref*) {
    removeFromParent();
}

ReviewLayer* ReviewLayer::create() {
    return engine::createObject<ReviewLayer>();
}

bool ReviewLayer::init() {
    if (!Layer::init()) return false;
    hGameControl* control = hGameControl::getInstance();
    // The test for 15 has to come first, because 15 would also pass the second one and become 16.
    // So 4 becomes 5, 15 becomes 18, 18 becomes 19, and 19 or more stays.
    if (control->m_nReviewCount == 15) {
        control->m_nReviewCount = kReviewDone;
    } else if (control->m_nReviewCount <= kReviewDone) {
        ++control->m_nReviewCount;
    }
    // Saved before the player answers, so closing the prompt still counts as having shown it.
    control->gameData_Save(eSaveKind_ReviewCount, control->m_nReviewCount, 0);

    const engine::Size win = engine::Director::instance().winSize();
    const engine::Vec2 uiScale = control->m_vUiScale;
    // The inverse scale cancels a m_vUiScale applied to this layer: at 0.8 the veil items get
    // 1.25, and the product is 1. Neither component may be zero.
    shell::detail::addVeil(this, {1.0f / uiScale.x, 1.0f / uiScale.y});
    const engine::Size size{580, 380};
    engine::Scale9Sprite* panel = shell::detail::createPlate("global/global_9_4.png", size);
    panel->setPosition(0.5f * win.width, win.height / 3 - 65);
    addChild(panel);

    // At 400 wide and centred in the 580 panel, the text keeps 90 free on each side.
    engine::Label* message = CLanguageManager::createLabel("rate", {400, 0}, engine::TextAlignH::Center);
    message->setAnchorPoint({0.5f, 0.5f});
    message->setColor({117, 78, 61});
    message->setPosition(0.5f * size.width, 2.0f / 3 * size.height);
    panel->addChild(message);

    // Both buttons share this handler and are told apart only by their user data, 1 for "yes" and
    // 0 for the cross.
    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    engine::MenuItemSprite* yes = GlobalFun::GetInstance()->createLabelBtn("yes", press);
    yes->setUserData(1);
    auto* yesMenu = engine::Menu::create({yes});
    yesMenu->setPosition(0.5f * size.width, 0.25f * size.height);
    panel->addChild(yesMenu);

    shell::detail::addCloseButton(panel, 0, press);
    return true;
}

void ReviewLayer::ButtonCallback(engine::Ref* sender) {
    shell::detail::playClick();
    auto* node = dynamic_cast<engine::Node*>(sender);
    // Anything but a node carrying 1 is treated as a close and leaves the counter as init saved
    // it.
    if (node && node->userData() == 1) {
        hNetworkMessage::getInstance()->JniMessage(kHostRate, 0);
        hGameControl* control = hGameControl::getInstance();
        control->m_nReviewCount = kReviewDone;
        control->gameData_Save(eSaveKind_ReviewCount, control->m_nReviewCount, 0);
    }
    // Kept last because removal can destroy this layer, after which its members must not be
    // touched.
    removeFromParent();
}
