// The HUD's digit-atlas labels: pictures of the ten digits side by side,
// '0' first, each a tenth of the picture wide.
#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/Texture.h"

namespace hud::detail {

// A missing or too narrow picture gives an empty label rather than none.
inline engine::Label* digitLabel(const std::string& atlas) {
    engine::Texture* texture = engine::TextureCache::instance().addImage(atlas);
    if (!texture || texture->contentSize().width < 10)
        return engine::Label::createWithCharMap(atlas, 1, 1, '0');
    engine::Size size = texture->contentSize();
    return engine::Label::createWithCharMap(texture, static_cast<int>(size.width / 10),
                                            static_cast<int>(size.height), '0');
}

}  // namespace hud::detail
