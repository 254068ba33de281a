// Pieces the shell's dialogs share: the dark veil that takes every touch,
// the tip panel of the error popups, the click sound and the endless
// loading animation.
#pragma once

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Geometry.h"
#include "engine/MenuItem.h"

namespace engine {
class Label;
class Menu;
class Node;
class Scale9Sprite;
class Sprite;
}  // namespace engine

namespace shell::detail {

inline constexpr const char* kClickSound = "sound/01.wav";
inline constexpr engine::Color3B kPressedGrey{166, 166, 166};
inline constexpr engine::Color3B kMessageBrown{117, 78, 61};
inline constexpr engine::Color3B kTitleSand{255, 218, 177};
inline constexpr engine::Color3B kWhite{255, 255, 255};

void playClick();

// Two window-sized black layers of alpha 120, each the image of an item
// without callback in its own menu at the window centre: they darken the
// screen and swallow every touch that reaches them. `itemScale` scales the
// items.
void addVeil(engine::Node* dialog, engine::Vec2 itemScale = {1, 1});

// Runs the five-frame spinner animation on the sprite forever.
void runLoadingSpin(engine::Sprite* sprite);
// The spinner sprite at the window centre, already spinning.
engine::Sprite* createLoadingSpinner();

// A nine-slice plate with caps of `cap` on each side at the preferred size.
engine::Scale9Sprite* createPlate(const std::string& image, engine::Size size, float cap = 10);

struct TipPanelLook {
    engine::Size size;
    // Fraction of the window height the panel's centre sits at.
    float windowY = 0.5f;
    std::string messageKey;
    engine::TextAlignH messageAlign = engine::TextAlignH::Left;
    std::string buttonKey;
    // Fraction of the panel height the button's centre sits at.
    float buttonY = 0.13f;
};

// What a tip panel's owner keeps to change its button later.
struct TipPanel {
    engine::Scale9Sprite* plate = nullptr;
    engine::MenuItemSprite* button = nullptr;
    engine::Label* label = nullptr;
    engine::Label* pressedLabel = nullptr;
};

// Adds the outer and inner plates, the title, the message and the one
// button of the error popups to `dialog`.
TipPanel addTipPanel(engine::Node* dialog, const TipPanelLook& look, engine::MenuCallback onPress);

// A menu whose items are placed in the parent's own coordinates.
engine::Menu* menuAtOrigin(const std::vector<engine::MenuItem*>& items);

// A button of one picture whose pressed look is the same picture tinted
// grey, carrying `data`; the caller places it.
engine::MenuItemSprite* createImageButton(const std::string& file, int data, engine::MenuCallback onPress);

// The close cross in the top right corner of a panel, carrying `data`.
engine::MenuItemSprite* addCloseButton(engine::Node* panel, int data, engine::MenuCallback onPress);

}  // namespace shell::detail
