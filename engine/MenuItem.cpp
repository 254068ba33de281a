#include "engine/MenuItem.h"

namespace engine {

MenuItem* MenuItem::create() { return createObject<MenuItem>(); }

MenuItem* MenuItem::create(MenuCallback callback) {
    auto* item = new MenuItem();
    if (!item->initWithCallback(std::move(callback))) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItem::init() { return initWithCallback({}); }

bool MenuItem::initWithCallback(MenuCallback callback) {
    setAnchorPoint({0.5f, 0.5f});
    callback_ = std::move(callback);
    enabled_ = true;
    selected_ = false;
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    Ptr<MenuItem> keepAlive(this);
    // A copy, so that the callback may replace the item's callback.
    MenuCallback callback = callback_;
    callback(this);
}

void MenuItem::selected() { selected_ = true; }

void MenuItem::unselected() { selected_ = false; }

void MenuItem::setEnabled(bool enabled) { enabled_ = enabled; }

bool MenuItem::containsWorldPoint(Vec2 world) const {
    Vec2 local = convertToNodeSpace(world);
    return Rect{0, 0, contentSize_.width, contentSize_.height}.containsPoint(local);
}

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, MenuCallback callback) {
    return create(normal, selected, nullptr, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, MenuCallback callback) {
    auto* item = new MenuItemSprite();
    if (!item->initWithNormal(normal, selected, disabled, std::move(callback))) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    return item;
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
    if (image == slot) return;
    if (image && image->parent()) return;  // already placed elsewhere: refuse rather than steal
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image, zOrder);
    }
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (!image) return;
    replaceImage(normal_, image, 0);
    setContentSize(image->contentSize());
}

void MenuItemSprite::setSelectedImage(Node* image) { replaceImage(selectedImage_, image, 0); }

void MenuItemSprite::setDisabledImage(Node* image) { replaceImage(disabled_, image, 0); }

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
    Node* shown = normal_;
    if (!enabled_ && disabled_) shown = disabled_;
    else if (enabled_ && selected_ && selectedImage_) shown = selectedImage_;
    for (Node* image : {normal_, selectedImage_, disabled_})
        if (image) image->setVisible(image == shown);
}

}  // namespace engine
