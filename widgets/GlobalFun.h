// The factory of the standard push buttons: a nine-slice plate with an icon
// and/or a localized label, and the same build tinted grey for its pressed
// look. Every factory hands back a new autoreleased menu item whose press
// runs the callback. The one instance is never destroyed.
//
// Callers that change a button later find its label by tag kLabelTag and its
// icon by tag kIconTag, on the item's normal and pressed images; a label's
// text is changed through setBtnText, which keeps it inside its plate.
//
// A button's label never leaves its plate: one longer than the room around
// its place (kLabelMargin kept from the plate's nearer side) is shrunk to fit,
// in every language and whatever text replaces it (a price, an amount).
#pragma once

#include <string>

#include "engine/Canvas.h"
#include "engine/MenuItem.h"

namespace engine {
class Label;
}

class GlobalFun {
  public:
    static GlobalFun* GetInstance();

    // The 325 × 88 plate with the icon at (50, 44) and the white label of the
    // key at (205, 44).
    engine::MenuItemSprite* createIconBtn(const std::string& icon, const std::string& labelKey,
                                          engine::MenuCallback callback);
    // A plate of the given size with the icon at its centre.
    engine::MenuItemSprite* createIconBtn(const std::string& icon, engine::Size size,
                                          engine::MenuCallback callback);
    // The 180 × 100 plate with the label of the key at its centre.
    engine::MenuItemSprite* createLabelBtn(const std::string& labelKey, engine::MenuCallback callback);
    // A plate of any image, caps of 10, nothing on it.
    engine::MenuItemSprite* createEmptyBtn(const std::string& image, engine::Size size,
                                           engine::MenuCallback callback);

    // Adds the icon at (x, y) to the item's normal image and a copy that
    // follows the grey tint to its pressed image.
    void addIcon2Btn(const std::string& icon, float x, float y, engine::MenuItemSprite* item);
    // The same with a bold label of the key.
    void addLabel2Btn(const std::string& labelKey, float x, float y, engine::TextAlignH hAlign,
                      engine::MenuItemSprite* item);

    // Sets the text of the item's label on both its images, shrunk to fit.
    static void setBtnText(engine::MenuItemSprite* item, const std::string& text);
    // Shrinks a label, never enlarges it, so that its text spans at most
    // `width` (its scale 1 when it fits).
    static void fitLabel(engine::Label* label, float width);
    // Fits a centred label to the room its parent plate leaves around its place.
    static void fitLabelToPlate(engine::Label* label);

    static constexpr float kLabelMargin = 12;
    static constexpr int kIconTag = 100;
    static constexpr int kLabelTag = 200;
    static constexpr const char* kPlateImage = "global/global_btn9_1.png";

    static GlobalFun* m_pInstance;

  private:
    GlobalFun() = default;
};
