// Picture helpers the result screen's translation units share (ResultLayer,
// its continue offer and its bonus gauge): nine-slice plates with given caps,
// the fill bar, and the tints of the panel's buttons and icons.
#pragma once

#include <string>

#include "engine/Geometry.h"
#include "engine/MenuItem.h"
#include "engine/ProgressTimer.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"

namespace hud::detail {

constexpr engine::Color3B kResultGrey{166, 166, 166};
constexpr engine::Color3B kResultWhite{255, 255, 255};

inline engine::Scale9Sprite* resultPlate(const std::string& file, engine::Size size, float left, float top,
                                         float right, float bottom) {
    engine::Scale9Sprite* sprite = engine::Scale9Sprite::create(file);
    sprite->setInsets(left, top, right, bottom);
    sprite->setContentSize(size);
    return sprite;
}

// A bar that fills from its left edge, stretched to `size`.
inline engine::ProgressTimer* resultBar(engine::Size size) {
    engine::ProgressTimer* bar =
        engine::ProgressTimer::create(engine::Sprite::create("game/result/result_img_timegauge.png"));
    bar->setType(engine::ProgressTimer::Type::Bar);
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    const engine::Size picture = bar->contentSize();
    if (picture.width > 0 && picture.height > 0)
        bar->setScale(size.width / picture.width, size.height / picture.height);
    return bar;
}

}  // namespace hud::detail
