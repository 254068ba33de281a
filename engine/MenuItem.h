// Menu items: the pressable children of a Menu.
//
// An item is a node with an enabled and a selected state and a callback run
// when a press on it completes. The menu that holds it does the touch work;
// the item only says where it is (its content rectangle) and how it looks
// while pressed or disabled. Items are centred on their position by default
// (anchor 0.5, 0.5), as buttons are laid out by their middle.
#pragma once

#include <functional>
#include <string>

#include "engine/Node.h"

namespace engine {

// `sender` is the item that was pressed.
using MenuCallback = std::function<void(Ref* sender)>;

class Label;

class MenuItem : public Node {
  public:
    static MenuItem* create();
    static MenuItem* create(MenuCallback callback);
    bool init() override;
    virtual bool initWithCallback(MenuCallback callback);

    // Runs the callback when the item is enabled. The item stays alive while
    // the callback runs, so the callback may remove it (or its menu).
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return selected_; }

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    void setCallback(MenuCallback callback) { callback_ = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(callback_); }

    // True when the design-space point lies on the item's content rectangle
    // (after every transform of the item and its parents).
    bool containsWorldPoint(Vec2 world) const;

    std::string typeName() const override { return "MenuItem"; }

  protected:
    MenuCallback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// An item drawn by up to three image nodes: the normal one, the one shown
// while pressed and the one shown while disabled. A missing selected or
// disabled image falls back to the normal one. The images are any nodes
// (sprites, nine-slice plates, colour layers); the item takes the normal
// image's content size and cascades its colour and opacity to them, so
// tinting the item tints the button.
class MenuItemSprite : public MenuItem {
  public:
    static MenuItemSprite* create(Node* normal, Node* selected, MenuCallback callback = {});
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, MenuCallback callback = {});
    virtual bool initWithNormal(Node* normal, Node* selected, Node* disabled, MenuCallback callback);

    Node* normalImage() const { return normal_; }
    Node* selectedImage() const { return selectedImage_; }
    Node* disabledImage() const { return disabled_; }
    // Replacing an image removes the old one; nullptr clears the slot (not
    // allowed for the normal image, which is kept).
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    std::string typeName() const override { return "MenuItemSprite"; }

  protected:
    void replaceImage(Node*& slot, Node* image, int zOrder);
    void updateImagesVisibility();

    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

// A MenuItemSprite whose images are sprites of image files. An empty file
// name leaves that slot empty; a missing picture gives an empty sprite (and
// a logged line), never a missing button.
class MenuItemImage : public MenuItemSprite {
  public:
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 MenuCallback callback = {});
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, MenuCallback callback = {});
    std::string typeName() const override { return "MenuItemImage"; }
};

// An item drawn by a label: it takes the label's size, grows by a tenth while
// pressed and turns grey while disabled.
class MenuItemLabel : public MenuItem {
  public:
    static MenuItemLabel* create(Label* label, MenuCallback callback = {});
    virtual bool initWithLabel(Label* label, MenuCallback callback);

    Label* label() const { return label_; }
    // Changes the label's text; the item follows its new size.
    void setString(const std::string& text);
    void setDisabledColor(Color3B color) { disabledColor_ = color; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    std::string typeName() const override { return "MenuItemLabel"; }

  private:
    void fitToLabel();

    Label* label_ = nullptr;
    Color3B enabledColor_;
    Color3B disabledColor_{126, 126, 126};
};

}  // namespace engine
