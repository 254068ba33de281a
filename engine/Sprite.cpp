/*
 * Holds one texture region and draws it stretched over the node's content size. The create
 * functions get a texture from the texture cache or a frame from the frame cache and end in
 * init(), while the setters swap the picture of a living sprite. These routes meet in
 * setTextureRect(), so region, rotation flag and content size change together. Each place that
 * stores a texture retains the new one and releases the old, and the destructor releases the last.
 */
#include "engine/Sprite.h"

#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/detail/Tint.h"

namespace engine {

namespace {
// Without a texture the region has size 0, which makes draw() skip the sprite.
Rect wholeTexture(const Texture* texture) {
    return texture ? Rect{{0, 0}, texture->contentSize()} : Rect{};
}
}  // namespace

Sprite* Sprite::create() {
    return createObject<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    return createWithTexture(TextureCache::instance().addImage(file));
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    Texture* texture = TextureCache::instance().addImage(file);
    // The caller's rect is dropped when the image is missing; otherwise the empty sprite would
    // still take up the size of that rect.
    return createWithTexture(texture, texture ? rect : Rect{});
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    // Starts from an empty sprite because setSpriteFrame() ignores nullptr, so a missing frame
    // still yields a usable node.
    Sprite* sprite = create();
    sprite->setSpriteFrame(frame);
    return sprite;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(name);
    if (!frame) logError("[Sprite] no sprite frame named %s", name.c_str());
    return createWithSpriteFrame(frame);
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    return createWithTexture(texture, wholeTexture(texture));
}

Sprite* Sprite::createWithTexture(Texture* texture, const Rect& rect, bool rotated) {
    return createObject<Sprite>(texture, rect, rotated);
}

bool Sprite::init() {
    return init(nullptr, Rect{}, false);
}

bool Sprite::init(Texture* texture, const Rect& rect, bool rotated) {
    if (!Node::init()) return false;
    anchor_ = {0.5f, 0.5f};
    // Retain comes before release: if both are the same texture and this sprite holds its last
    // reference, releasing first would destroy it.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    setTextureRect(rect, rotated);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return init(nullptr, Rect{}, false);
    return init(frame->texture(), frame->rect(), frame->isRotated());
}

Sprite::~Sprite() {
    if (texture_) texture_->release();
}

void Sprite::setTexture(Texture* texture) {
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    // nullptr is accepted here and empties the sprite: the region and the content size become 0.
    setTextureRect(wholeTexture(texture));
}

void Sprite::setTexture(const std::string& file) {
    setTexture(TextureCache::instance().addImage(file));
}

void Sprite::setTextureRect(const Rect& rect, bool rotated) {
    rect_ = rect;
    rotated_ = rotated;
    // A content size set earlier is overwritten, so stretch a sprite after choosing its region,
    // not before.
    setContentSize(rect.size);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    // A null frame leaves the current picture in place, unlike setTexture(nullptr), which clears
    // it.
    if (!frame) return;
    Texture* texture = frame->texture();
    texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    setTextureRect(frame->rect(), frame->isRotated());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(frameName);
    if (!frame) {
        logError("[Sprite] no sprite frame named %s", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

SpriteFrame* Sprite::spriteFrame() const {
    // Each call builds another frame object, so compare by isFrameDisplayed(), which looks at
    // texture, region and rotation, and not by pointer.
    return texture_ ? SpriteFrame::create(texture_, rect_, rotated_) : nullptr;
}

bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const {
    return frame && frame->texture() == texture_ && frame->rect() == rect_ && frame->isRotated() == rotated_;
}

void Sprite::draw(Canvas& canvas, const AffineTransform& transform) {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return;
    // The source is the region and the target is the content size: a 64x64 region with content
    // size 128x32 is drawn twice as wide and half as high.
    canvas.drawTexture(transform, *texture_, rect_, rotated_, Rect{{0, 0}, contentSize_},
                       detail::displayedTint(*this), flipX_, flipY_, blend_);
}

}  // namespace engine
