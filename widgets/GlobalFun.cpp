/*
 * Builds push buttons as pairs of plates, one normal and one tinted, each with its own copy of the
 * icon or label. The create methods make whole buttons, while createEmptyBtn gives a bare one that
 * addIcon2Btn and addLabel2Btn fill afterwards. Icons and labels carry fixed tags, by which
 * setBtnText finds the label again. Wherever a label is added or its text is changed,
 * fitLabelToPlate follows, because the room depends on the label's place in its parent.
 */
#include "widgets/GlobalFun.h"

#include <algorithm>

#include "engine/Label.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "i18n/CLanguageManager.h"
#include "widgets/detail/DialogParts.h"

GlobalFun* GlobalFun::m_pInstance = nullptr;

GlobalFun* GlobalFun::GetInstance() {
    if (!m_pInstance) m_pInstance = new GlobalFun();
    return m_pInstance;
}

namespace {

using shell::detail::createPlate;
using shell::detail::kPressedGrey;

// The pressed plate tints what sits on it as well.
engine::Scale9Sprite* createPressedPlate(const std::string& image, engine::Size size) {
    auto* plate = createPlate(image, size);
    // Without the cascade the grey would stay on the plate and leave its icon and label at full
    // brightness.
    plate->setCascadeColorEnabled(true);
    plate->setColor(kPressedGrey);
    return plate;
}

engine::Sprite* createIcon(const std::string& icon, engine::Vec2 at) {
    auto* sprite = engine::Sprite::create(icon);
    sprite->setPosition(at);
    sprite->setTag(GlobalFun::kIconTag);
    return sprite;
}

engine::Label* createButtonLabel(const std::string& labelKey, engine::Vec2 at, engine::TextAlignH hAlign) {
    auto* label = CLanguageManager::createLabel(labelKey, {}, hAlign, engine::TextAlignV::Top);
    label->enableBold();
    label->setPosition(at);
    label->setTag(GlobalFun::kLabelTag);
    return label;
}

}  // namespace

engine::MenuItemSprite* GlobalFun::createIconBtn(const std::string& icon, const std::string& labelKey,
                                                 engine::MenuCallback callback) {
    const engine::Size size{325, 88};
    // Two separate plates, so the loop builds the icon and the label once for each.
    engine::Node* images[2] = {createPlate(kPlateImage, size), createPressedPlate(kPlateImage, size)};
    for (engine::Node* plate : images) {
        plate->addChild(createIcon(icon, {50, 44}));
        engine::Label* label = createButtonLabel(labelKey, {205, 44}, engine::TextAlignH::Center);
        label->setColor(shell::detail::kWhite);
        plate->addChild(label);
        // Must come after addChild: fitLabelToPlate measures the parent and does nothing for a
        // label without one. At x 205 on a plate 325 wide the nearer side is 120 away, which
        // leaves 2 * (120 - 12) = 216 for the text.
        fitLabelToPlate(label);
    }
    return engine::MenuItemSprite::create(images[0], images[1], std::move(callback));
}

engine::MenuItemSprite* GlobalFun::createIconBtn(const std::string& icon, engine::Size size,
                                                 engine::MenuCallback callback) {
    engine::Node* images[2] = {createPlate(kPlateImage, size), createPressedPlate(kPlateImage, size)};
    for (engine::Node* plate : images) plate->addChild(createIcon(icon, {size.width / 2, size.height / 2}));
    return engine::MenuItemSprite::create(images[0], images[1], std::move(callback));
}

engine::MenuItemSprite* GlobalFun::createLabelBtn(const std::string& labelKey,
                                                  engine::MenuCallback callback) {
    const engine::Size size{180, 100};
    engine::Node* images[2] = {createPlate(kPlateImage, size), createPressedPlate(kPlateImage, size)};
    for (engine::Node* plate : images) {
        engine::Label* label =
            createButtonLabel(labelKey, {size.width / 2, size.height / 2}, engine::TextAlignH::Center);
        plate->addChild(label);
        // The centre at x 90 leaves 2 * (90 - 12) = 156 for the text.
        fitLabelToPlate(label);
    }
    return engine::MenuItemSprite::create(images[0], images[1], std::move(callback));
}

engine::MenuItemSprite* GlobalFun::createEmptyBtn(const std::string& image, engine::Size size,
                                                  engine::MenuCallback callback) {
    return engine::MenuItemSprite::create(createPlate(image, size), createPressedPlate(image, size),
                                          std::move(callback));
}

void GlobalFun::addIcon2Btn(const std::string& icon, float x, float y, engine::MenuItemSprite* item) {
    if (!item) return;
    item->normalImage()->addChild(createIcon(icon, {x, y}));
    if (engine::Node* pressed = item->selectedImage()) {
        // Set again here because the item may come from elsewhere, with a pressed image that
        // createPressedPlate did not make.
        pressed->setCascadeColorEnabled(true);
        pressed->addChild(createIcon(icon, {x, y}));
    }
}

void GlobalFun::addLabel2Btn(const std::string& labelKey, float x, float y, engine::TextAlignH hAlign,
                             engine::MenuItemSprite* item) {
    if (!item) return;
    engine::Label* label = createButtonLabel(labelKey, {x, y}, hAlign);
    item->normalImage()->addChild(label);
    fitLabelToPlate(label);
    if (engine::Node* pressed = item->selectedImage()) {
        pressed->setCascadeColorEnabled(true);
        // A second label for the pressed image; the first already belongs to the normal one.
        label = createButtonLabel(labelKey, {x, y}, hAlign);
        pressed->addChild(label);
        fitLabelToPlate(label);
    }
}

void GlobalFun::setBtnText(engine::MenuItemSprite* item, const std::string& text) {
    if (!item) return;
    for (engine::Node* image : {item->normalImage(), item->selectedImage()}) {
        if (!image) continue;
        // An image without a label of this tag is passed over, so an icon-only button stays as it
        // is.
        if (auto* label = image->getChildByTag<engine::Label>(kLabelTag)) {
            label->setString(text);
            // The new text has a new width, so the scale chosen for the old one no longer holds.
            fitLabelToPlate(label);
        }
    }
}

void GlobalFun::fitLabel(engine::Label* label, float width) {
    if (!label) return;
    const float natural = label->contentSize().width;
    // The scale is set outright and not multiplied, so a label shrunk for a long text returns to 1
    // for a short one. A text 270 wide in a room of 216 gets 0.8. A natural width of 0 keeps scale
    // 1 and is never divided by.
    label->setScale(natural > width && natural > 0 ? width / natural : 1.0f);
}

void GlobalFun::fitLabelToPlate(engine::Label* label) {
    if (!label || !label->parent()) return;
    const float x = label->position().x, plateWidth = label->parent()->contentSize().width;
    // The text spreads evenly to both sides of x, so the nearer side of the plate sets the limit
    // and the room is twice that distance less the margin.
    fitLabel(label, 2 * (std::min(x, plateWidth - x) - kLabelMargin));
}
