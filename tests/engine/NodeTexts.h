// The texts a node shows, for tests that look at a screen as a player reads
// it: only labels that are visible, with every ancestor up to the node.
#pragma once

#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/Node.h"

namespace engine::testing {

namespace detail {

inline void collectVisibleTexts(const Node* node, std::vector<std::string>& out) {
    if (!node->isVisible()) return;
    if (auto* label = dynamic_cast<const Label*>(node)) out.push_back(label->string());
    for (const Node* child : node->children()) collectVisibleTexts(child, out);
}

}  // namespace detail

// Texts of the visible labels under a node, in drawing order.
inline std::vector<std::string> visibleTexts(const Node* node) {
    std::vector<std::string> out;
    detail::collectVisibleTexts(node, out);
    return out;
}

}  // namespace engine::testing
