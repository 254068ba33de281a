// Picture helpers the HUD's translation units share: skinned file names,
// nine-slice plates and the tint of a pressed or locked button.
#pragma once

#include <cstdio>
#include <string>

#include "engine/Geometry.h"
#include "engine/Scale9Sprite.h"
#include "progress/hGameControl.h"

namespace hud::detail {

constexpr engine::Color3B kPressedGrey{166, 166, 166};
// Brown of the texts on the start banner and the stage preview.
constexpr engine::Color3B kBannerTextColor{117, 78, 61};
// Tag of the picture on an item or undo button.
constexpr int kTagItemPicture = 603;
// Picture prefix of item types 11..15.
constexpr const char* kItemPicture[] = {"game_img_item1_", "game_img_item4_", "game_img_item5_",
                                        "game_img_item6_", "game_img_item7_"};

// An image name with the player's skin in place of its %d.
inline std::string skinned(const char* pattern) {
    char name[256];
    std::snprintf(name, sizeof name, pattern, hGameControl::getInstance()->m_nSkin);
    return name;
}

// A nine-slice picture with caps of 10 on every side.
inline engine::Scale9Sprite* plate(const std::string& file, engine::Size size) {
    engine::Scale9Sprite* sprite = engine::Scale9Sprite::create(file);
    sprite->setInsets(10, 10, 10, 10);
    sprite->setContentSize(size);
    return sprite;
}

}  // namespace hud::detail
