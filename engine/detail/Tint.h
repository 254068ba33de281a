// The colour a node's own drawing is multiplied by: its displayed colour and
// opacity, after cascading.
#pragma once

#include "engine/Node.h"

namespace engine::detail {

inline Color4B displayedTint(const Node& node) {
    return {node.displayedColor(), node.displayedOpacity()};
}

// Component-wise product of two colours, each channel scaled to 0..255.
inline Color4B modulate(Color4B a, Color4B b) {
    auto mul = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x * y / 255); };
    return {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b), mul(a.a, b.a)};
}

}  // namespace engine::detail
