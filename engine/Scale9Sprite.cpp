#include "engine/Scale9Sprite.h"

#include <algorithm>

#include "engine/Canvas.h"
#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/detail/Tint.h"

namespace engine {

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    Texture* texture = TextureCache::instance().addImage(file);
    return createObject<Scale9Sprite>(texture, texture ? Rect{{0, 0}, texture->contentSize()} : Rect{},
                                      capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    return createObject<Scale9Sprite>(frame ? frame->texture() : nullptr, frame ? frame->rect() : Rect{},
                                      capInsets);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(name);
    if (!frame) logError("[Scale9Sprite] no sprite frame named %s", name.c_str());
    return createWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::init() {
    return init(nullptr, Rect{}, Rect{});
}

bool Scale9Sprite::init(Texture* texture, const Rect& region, const Rect& capInsets) {
    if (!Node::init()) return false;
    anchor_ = {0.5f, 0.5f};
    if (texture) texture->retain();
    texture_ = texture;
    region_ = region;
    capInsets_ = capInsets;
    setContentSize(region.size);
    return true;
}

Scale9Sprite::~Scale9Sprite() {
    if (texture_) texture_->release();
}

void Scale9Sprite::setInsets(float left, float top, float right, float bottom) {
    capInsets_ = Rect{left, top, region_.size.width - left - right, region_.size.height - top - bottom};
}

void Scale9Sprite::setTexture(Texture* texture) {
    if (!texture || texture == texture_) return;
    const bool thirds = capInsets_.size.width <= 0 && capInsets_.size.height <= 0 &&
                        capInsets_.origin.x <= 0 && capInsets_.origin.y <= 0;
    const float left = capInsets_.origin.x, top = capInsets_.origin.y;
    const float right = region_.size.width - left - capInsets_.size.width;
    const float bottom = region_.size.height - top - capInsets_.size.height;
    texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    region_ = Rect{{0, 0}, texture->contentSize()};
    if (!thirds) setInsets(left, top, right, bottom);
}

void Scale9Sprite::setTexture(const std::string& file) {
    setTexture(TextureCache::instance().addImage(file));
}

namespace {

// Two caps of an axis of `length` image pixels, kept inside the image.
struct Caps {
    float low, high;
};
Caps capsFor(float length, float insetLow, float centre, bool useThirds) {
    if (useThirds) return {length / 3, length / 3};
    float low = std::clamp(insetLow, 0.0f, length);
    float rest = length - insetLow - centre;
    // A centre that reaches to or past the picture's far edge (a rectangle
    // written as x, y, w - x, h - y) would leave the far side with no cap,
    // smearing its border across the stretch; the far cap then mirrors the
    // near one.
    float high = rest <= 0 && low > 0 ? low : rest;
    high = std::clamp(high, 0.0f, length - low);
    return {low, high};
}

// The caps drawn at `size`: unchanged when they fit, shrunk in proportion
// when they do not.
Caps fitted(Caps caps, float size) {
    float total = caps.low + caps.high;
    if (total <= size || total <= 0) return caps;
    float k = std::max(size, 0.0f) / total;
    return {caps.low * k, caps.high * k};
}

}  // namespace

std::vector<Scale9Sprite::Piece> Scale9Sprite::layoutPieces() const {
    std::vector<Piece> pieces;
    if (!texture_ || region_.size.width <= 0 || region_.size.height <= 0) return pieces;
    const bool thirds = capInsets_ == Rect{};
    const Size image = region_.size;
    const Caps srcX = capsFor(image.width, capInsets_.origin.x, capInsets_.size.width, thirds);
    const Caps srcY =
        capsFor(image.height, capInsets_.origin.y, capInsets_.size.height, thirds);  // top, bottom
    const Caps dstX = fitted(srcX, contentSize_.width);
    const Caps dstY = fitted(srcY, contentSize_.height);

    // Columns left to right; rows top to bottom in the image, which are drawn
    // from the top of the content down (content y grows upwards).
    const float sx[4] = {0, srcX.low, image.width - srcX.high, image.width};
    const float sy[4] = {0, srcY.low, image.height - srcY.high, image.height};
    const float dx[4] = {0, dstX.low, contentSize_.width - dstX.high, contentSize_.width};
    const float dyTop[4] = {contentSize_.height, contentSize_.height - dstY.low, dstY.high, 0};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect source{region_.origin.x + sx[col], region_.origin.y + sy[row], sx[col + 1] - sx[col],
                        sy[row + 1] - sy[row]};
            Rect dest{dx[col], dyTop[row + 1], dx[col + 1] - dx[col], dyTop[row] - dyTop[row + 1]};
            if (source.size.width <= 0 || source.size.height <= 0 || dest.size.width <= 0 ||
                dest.size.height <= 0)
                continue;
            pieces.push_back({source, dest});
        }
    }
    return pieces;
}

void Scale9Sprite::draw(Canvas& canvas, const AffineTransform& transform) {
    const Color4B tint = detail::displayedTint(*this);
    for (const Piece& piece : layoutPieces())
        canvas.drawTexture(transform, *texture_, piece.source, false, piece.dest, tint, false, false);
}

}  // namespace engine
