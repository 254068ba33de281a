/*
 * Keeps the pressed and enabled state of a menu button, runs its callback and matches its look to
 * that state. The base item holds the flags and the callback; the image and label items override
 * the state changes, call the base to store the flag and then adjust their child nodes. Pictures
 * and labels are held as plain pointers, kept alive by the child list, so a slot has to change
 * together with that list. The content size set from the normal image or the label is also the
 * area that a press is tested against.
 */
#include "engine/MenuItem.h"

#include "engine/Label.h"
#include "engine/Sprite.h"

namespace engine {

MenuItem* MenuItem::create() {
    return createObject<MenuItem>();
}

MenuItem* MenuItem::create(MenuCallback callback) {
    return createObjectWith<MenuItem>(&MenuItem::initWithCallback, std::move(callback));
}

bool MenuItem::init() {
    return initWithCallback({});
}

bool MenuItem::initWithCallback(MenuCallback callback) {
    setAnchorPoint({0.5f, 0.5f});
    callback_ = std::move(callback);
    enabled_ = true;
    selected_ = false;
    return true;
}

void MenuItem::activate() {
    // An item without a callback ignores activation just as a disabled one does.
    if (!enabled_ || !callback_) return;
    Ptr<MenuItem> keepAlive(this);
    // A copy, so that the callback may replace the item's callback.
    MenuCallback callback = callback_;
    callback(this);
}

void MenuItem::selected() {
    selected_ = true;
}

void MenuItem::unselected() {
    selected_ = false;
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}

bool MenuItem::containsWorldPoint(Vec2 world) const {
    // Testing in the item's own space keeps the rectangle upright even when the item is turned or
    // scaled. An unscaled, unturned 100x40 item centred at world (200, 100) maps world (160, 90)
    // to local (10, 10), which is inside.
    Vec2 local = convertToNodeSpace(world);
    return Rect{0, 0, contentSize_.width, contentSize_.height}.containsPoint(local);
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, MenuCallback callback) {
    return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, MenuCallback callback) {
    return createObjectWith<MenuItemSprite>(&MenuItemSprite::initWithNormal, normal, selected, disabled,
                                            std::move(callback));
}

bool MenuItemSprite::initWithNormal(Node* normal, Node* selected, Node* disabled, MenuCallback callback) {
    if (!normal || !MenuItem::initWithCallback(std::move(callback))) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image, int zOrder) {
    // Setting the image already in the slot must stop here, since removing it first could free the
    // node about to be added again.
    if (image == slot) return;
    // This also covers one node passed for two slots: the first slot adopts it, the second stays
    // empty and falls back to the normal image.
    if (image && image->parent()) return;  // already placed elsewhere: refuse rather than steal
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // With a zero anchor at (0, 0) the image's corner meets the corner of the item's content
        // rectangle, so picture and press area line up.
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image, zOrder);
    }
    // A new image arrives with its own visibility, so without this it could be drawn together with
    // the one already showing.
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (!image) return;
    replaceImage(normal_, image, 0);
    setContentSize(image->contentSize());
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image, 0);
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image, 0);
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // A disabled item never shows the pressed image: disabled and selected without a disabled
    // image gives the normal one.
    Node* shown = normal_;
    if (!enabled_ && disabled_)
        shown = disabled_;
    else if (enabled_ && selected_ && selectedImage_)
        shown = selectedImage_;
    for (Node* image : {normal_, selectedImage_, disabled_})
        if (image) image->setVisible(image == shown);
}

// ---- MenuItemImage ----

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     MenuCallback callback) {
    return create(normalFile, selectedFile, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, MenuCallback callback) {
    auto sprite = [](const std::string& file) -> Node* {
        return file.empty() ? nullptr : Sprite::create(file);
    };
    auto* item = new MenuItemImage();
    // The normal file goes straight to a sprite even when its name is empty, because a null normal
    // image would make the init fail.
    if (!item->initWithNormal(Sprite::create(normalFile), sprite(selectedFile), sprite(disabledFile),
                              std::move(callback))) {
        // The reference from new is given up here on failure, and handed to the autorelease pool
        // on success.
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
}

// ---- MenuItemLabel ----

MenuItemLabel* MenuItemLabel::create(Label* label, MenuCallback callback) {
    return createObjectWith<MenuItemLabel>(&MenuItemLabel::initWithLabel, label, std::move(callback));
}

bool MenuItemLabel::initWithLabel(Label* label, MenuCallback callback) {
    if (!label || label->parent() || !MenuItem::initWithCallback(std::move(callback))) return false;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    label_ = label;
    enabledColor_ = label->color();
    // The middle anchor lets the label grow evenly around its centre while pressed.
    label_->setAnchorPoint({0.5f, 0.5f});
    addChild(label_);
    fitToLabel();
    return true;
}

void MenuItemLabel::fitToLabel() {
    Size size = label_->contentSize();
    setContentSize(size);
    // An 80x20 label is placed at (40, 10), the middle of the item.
    label_->setPosition(size.width / 2, size.height / 2);
}

void MenuItemLabel::setString(const std::string& text) {
    label_->setString(text);
    fitToLabel();
}

void MenuItemLabel::selected() {
    MenuItem::selected();
    if (enabled_) label_->setScale(1.1f);
}

void MenuItemLabel::unselected() {
    MenuItem::unselected();
    // Unlike the growing step this ignores the enabled flag, so an item disabled in mid-press
    // still shrinks back.
    label_->setScale(1.0f);
}

void MenuItemLabel::setEnabled(bool enabled) {
    // Only a real change of state touches the colours. Disabling twice would otherwise save the
    // grey as the enabled colour. The checks need the old flag, so the base call that overwrites
    // it comes last.
    if (!enabled && enabled_) {
        enabledColor_ = label_->color();
        label_->setColor(disabledColor_);
    } else if (enabled && !enabled_) {
        label_->setColor(enabledColor_);
    }
    MenuItem::setEnabled(enabled);
}

}  // namespace engine
