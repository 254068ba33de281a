/*
 * Describes texture regions as shared, reference-counted frames and keeps a table of them by name.
 * A frame retains its texture and the cache retains its frames, so a cached frame keeps its
 * texture loaded until it is removed or replaced. Lookups return the cache's own pointer without
 * adding a reference.
 */
#include "engine/SpriteFrame.h"

#include "engine/Texture.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated) {
    return createObject<SpriteFrame>(texture, rect, rotated);
}

SpriteFrame* SpriteFrame::create(Texture* texture) {
    // Checked here because the texture's size is read before init() could refuse a null texture.
    if (!texture) return nullptr;
    return create(texture, Rect{{0, 0}, texture->contentSize()});
}

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& rect) {
    return create(TextureCache::instance().addImage(file), rect);
}

bool SpriteFrame::init(Texture* texture, const Rect& rect, bool rotated) {
    if (!texture) return false;
    texture->retain();
    texture_ = texture;
    rect_ = rect;
    rotated_ = rotated;
    return true;
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

SpriteFrameCache& SpriteFrameCache::instance() {
    static SpriteFrameCache cache;
    return cache;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old entry is released, so registering the same frame again under its
    // name cannot destroy it.
    frame->retain();
    auto [it, added] = frames_.try_emplace(name, frame);
    // try_emplace leaves an existing entry alone, so the replacement is done by hand.
    if (!added) {
        it->second->release();
        it->second = frame;
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second;
}

SpriteFrame* SpriteFrameCache::addImageAsFrame(const std::string& file, const std::string& name) {
    // A known name wins and `file` is not looked at, even if the frame came from another image.
    if (SpriteFrame* cached = getSpriteFrameByName(name)) return cached;
    SpriteFrame* frame = SpriteFrame::create(TextureCache::instance().addImage(file));
    // A null frame is not stored, so a later call with this name tries the image again.
    addSpriteFrame(frame, name);
    return frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = frames_.find(name);
    if (it == frames_.end()) return;
    // Sprites showing this frame keep their picture, since they retain the texture itself.
    it->second->release();
    frames_.erase(it);
}

void SpriteFrameCache::removeAll() {
    for (auto& [name, frame] : frames_) frame->release();
    frames_.clear();
}

}  // namespace engine
