/*
 * Assembles the shared parts of dialogs from engine nodes, mostly attaching them to the parent the
 * caller passes in. addTipPanel is the largest: it stacks two plates, a title, a message and a
 * button menu, placing them by fractions of the panel size, and returns pointers to the parts an
 * owner may alter. addCloseButton builds on createImageButton and can be put on the plate that
 * addTipPanel returns.
 */
#include "widgets/detail/DialogParts.h"

#include <cstdio>

#include "engine/Action.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "sound/hSound.h"

namespace shell::detail {

void playClick() {
    hSound::getInstance()->Sound_Effect(kClickSound);
}

void addVeil(engine::Node* dialog, engine::Vec2 itemScale) {
    const engine::Size window = engine::Director::instance().winSize();
    // Two layers darken more than one: alpha 120 lets about 53% of the picture through, and two in
    // a row leave about 28%.
    for (int i = 0; i < 2; ++i) {
        auto* shade = engine::LayerColor::create({0, 0, 0, 120}, window.width, window.height);
        auto* item = engine::MenuItemSprite::create(shade, nullptr);
        item->setScale(itemScale.x, itemScale.y);
        auto* menu = engine::Menu::createWithItem(item);
        menu->setPosition(window.width / 2, window.height / 2);
        dialog->addChild(menu);
    }
}

void runLoadingSpin(engine::Sprite* sprite) {
    auto* animation = engine::Animation::create();
    // The frame files are numbered from 1, not 0. At 0.2 seconds a frame, one turn of the five
    // takes a second.
    for (int i = 1; i <= 5; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "effect/loading/effect_img_lod_%d.png", i);
        animation->addSpriteFrameWithFile(file);
    }
    animation->setDelayPerUnit(0.2f);
    sprite->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
}

engine::Sprite* createLoadingSpinner() {
    const engine::Size window = engine::Director::instance().winSize();
    // The first animation frame is also the still image, so the sprite has a picture before the
    // action first steps.
    auto* sprite = engine::Sprite::create("effect/loading/effect_img_lod_1.png");
    sprite->setPosition(window.width / 2, window.height / 2);
    runLoadingSpin(sprite);
    return sprite;
}

engine::Scale9Sprite* createPlate(const std::string& image, engine::Size size, float cap) {
    auto* plate = engine::Scale9Sprite::create(image);
    plate->setInsets(cap, cap, cap, cap);
    plate->setPreferredSize(size);
    return plate;
}

namespace {

// The tip button's plate: its cap rectangle is cut from the image's own size.
engine::Node* createTipButtonImage(const std::string& buttonKey, engine::Label*& label, bool pressed) {
    auto* plate = engine::Scale9Sprite::create("global/global_btn9_1.png");
    const engine::Size own = plate->originalSize();
    plate->setCapInsets(engine::Rect{10, 5, own.width - 5, own.height - 10});
    plate->setPreferredSize({240, 86});
    if (pressed) plate->setColor(kPressedGrey);
    // The label goes back through the reference parameter, so the caller can keep it to change the
    // text later. The plate holds it as a child.
    label = CLanguageManager::createLabel(buttonKey, {}, engine::TextAlignH::Center);
    label->setColor(kWhite);
    // Half of the 240 by 86 plate, which centres the text; a change of the plate size has to
    // change these numbers too.
    label->setPosition(120, 43);
    plate->addChild(label);
    return plate;
}

}  // namespace

TipPanel addTipPanel(engine::Node* dialog, const TipPanelLook& look, engine::MenuCallback onPress) {
    const engine::Size window = engine::Director::instance().winSize();
    const float w = look.size.width, h = look.size.height;

    auto* outer = createPlate("global/global_9_3.png", look.size);
    outer->setPosition(window.width * 0.5f, window.height * look.windowY);
    dialog->addChild(outer);

    // The inner plate leaves a strip at the top for the title. In a panel 480 high it is 400 high
    // and spans y = 5 to 405, while the title sits at about 442.
    auto* inner = createPlate("global/global_9_4.png", {w, h - 80});
    inner->setAnchorPoint({0, 0});
    inner->setPosition(0, 5);
    outer->addChild(inner);

    auto* title = CLanguageManager::createLabel("toast_tip");
    title->setPosition(w * 0.5f, h * 0.92f);
    title->setColor(kTitleSand);
    outer->addChild(title);

    // The text is laid out to a width of 450 whatever the panel's width, so a panel narrower than
    // that would let long messages run past its edges.
    auto* message = CLanguageManager::createLabelWithWidth(look.messageKey, {450, 0}, look.messageAlign);
    message->setAnchorPoint({0.5f, 0.5f});
    message->setPosition(w * 0.5f, h * 0.5f);
    message->setColor(kMessageBrown);
    outer->addChild(message);

    TipPanel panel;
    panel.plate = outer;
    // The two looks are separate nodes with a label each, because a node can have only one parent.
    // Changing the button's text later therefore means setting both label and pressedLabel.
    engine::Node* normal = createTipButtonImage(look.buttonKey, panel.label, false);
    engine::Node* pressed = createTipButtonImage(look.buttonKey, panel.pressedLabel, true);
    panel.button = engine::MenuItemSprite::create(normal, pressed, std::move(onPress));
    auto* menu = engine::Menu::createWithItem(panel.button);
    // The menu's position places the button's centre: at buttonY 0.13 in a panel 480 high that is
    // y = 62.4, so the 86 high plate reaches from about 19 to 105.
    menu->setPosition(w * 0.5f, h * look.buttonY);
    outer->addChild(menu);
    return panel;
}

engine::Menu* menuAtOrigin(const std::vector<engine::MenuItem*>& items) {
    engine::Menu* menu = engine::Menu::createWithArray(items);
    // With the menu at 0, 0, an item's own position is its position in the parent.
    menu->setPosition(0, 0);
    return menu;
}

engine::MenuItemSprite* createImageButton(const std::string& file, int data, engine::MenuCallback onPress) {
    // The picture is loaded into two sprites so that the grey tint touches the pressed one alone.
    engine::Sprite* pressed = engine::Sprite::create(file);
    pressed->setColor(kPressedGrey);
    auto* button = engine::MenuItemSprite::create(engine::Sprite::create(file), pressed, std::move(onPress));
    // One callback can serve several buttons by reading this number from its sender.
    button->setUserData(data);
    return button;
}

engine::MenuItemSprite* addCloseButton(engine::Node* panel, int data, engine::MenuCallback onPress) {
    engine::MenuItemSprite* close = createImageButton("global/global_btn_x.png", data, std::move(onPress));
    auto* menu = engine::Menu::createWithItem(close);
    // The panel needs its final size before this call, as the cross is placed once: a 520 by 480
    // plate puts its centre at 510, 470.
    const engine::Size size = panel->contentSize();
    menu->setPosition(size.width - 10, size.height - 10);
    panel->addChild(menu);
    return close;
}

}  // namespace shell::detail
