/*
 * Builds the item sheet once, in init(), and has no state of its own to update afterwards. A veil
 * goes underneath, then a panel whose children are the title, one picture and text per entry of
 * kRows, and the close button. The button and the back key both end in ButtonCallback(), which
 * removes the whole layer.
 */
#include "hud/ItemInfoLayer.h"

#include <iterator>
#include <string>

#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "widgets/detail/DialogParts.h"

namespace {

constexpr const char* kClickSound = "sound/01.wav";
constexpr const char* kClose = "global/global_btn_x.png";
constexpr float kRowStep = 150;

}  // namespace

SkillLayer* SkillLayer::create() {
    return engine::createObject<SkillLayer>();
}

bool SkillLayer::init() {
    if (!Layer::init()) return false;
    using shell::detail::createPlate;
    const engine::Size win = engine::Director::instance().winSize();
    hGameControl* control = hGameControl::getInstance();
    const engine::Vec2 uiScale = control->m_vUiScale;
    // The inverse of the UI scale cancels that scaling for the veil, as a scale of 0.8 gives a
    // factor of 1.25.
    shell::detail::addVeil(this, {1 / uiScale.x, 1 / uiScale.y});

    engine::Scale9Sprite* panel = createPlate("global/global_9_3.png", {580, 840});
    panel->setPosition(0.5f * win.width, 0.5f * win.height);
    addChild(panel);
    const engine::Size ps = panel->contentSize();

    engine::Scale9Sprite* inner = createPlate("global/global_9_4.png", {580, 744});
    inner->setAnchorPoint({0, 0});
    inner->setPosition(0, 5);
    panel->addChild(inner);

    engine::Label* title = CLanguageManager::createLabel("skill_tittle");
    title->setPosition(0.5f * ps.width, 0.95f * ps.height);
    title->setColor(shell::detail::kTitleSand);
    panel->addChild(title);

    // Row 0 is the lowest. On a panel 840 high the rows sit at 84, 234, 384, 534 and 684; a sixth
    // would land at 834, on the upper edge, so a longer table needs a smaller step.
    for (int k = 0; k < static_cast<int>(std::size(kRows)); ++k) {
        const Row& row = kRows[k];
        const float y = kRowStep * static_cast<float>(k) + 0.1f * ps.height;
        engine::Scale9Sprite* frame = createPlate("global/global_9_1.png", {110, 110});
        frame->setPosition(0.2f * ps.width, y);
        panel->addChild(frame);
        // The skin number completes the file name: prefix "game_img_item7_" with skin 2 loads
        // game/skill/game_img_item7_2.png. Each skin therefore needs a picture for every row.
        engine::Sprite* picture = engine::Sprite::create("game/skill/" + std::string(row.picture) +
                                                         std::to_string(control->m_nSkin) + ".png");
        picture->setPosition(55, 55);
        frame->addChild(picture);

        engine::Label* text = CLanguageManager::createLabel(row.textKey, {350, 110}, engine::TextAlignH::Left,
                                                            engine::TextAlignV::Center);
        // Anchored at the left edge, so the text begins at about 186 on a panel 580 wide, just
        // right of the picture frame, which ends at 171.
        text->setAnchorPoint({0, 0.5f});
        text->setPosition(0.32f * ps.width, y);
        text->setColor(shell::detail::kMessageBrown);
        panel->addChild(text);
    }

    engine::Sprite* pressed = engine::Sprite::create(kClose);
    pressed->setColor(shell::detail::kPressedGrey);
    engine::MenuItemSprite* close = engine::MenuItemSprite::create(
        engine::Sprite::create(kClose), pressed, [this](engine::Ref* sender) { ButtonCallback(sender); });
    close->setUserData(kCloseData);
    engine::Menu* menu = engine::Menu::createWithItem(close);
    menu->setPosition(ps.width - 27, ps.height - 27);
    panel->addChild(menu);
    return true;
}

// The sender is not used, which is why the back key can pass null. Removal comes last because it
// may release this layer.
void SkillLayer::ButtonCallback(engine::Ref*) {
    hSound::getInstance()->Sound_Effect(kClickSound);
    removeFromParent();
}
