// Sprite frames: a region of a texture that a sprite shows, and the cache
// that knows frames by name. Frames from whole images are registered under
// names of the game's choosing ("game_img_block3_1", or a file path) and
// fetched by those names later.
#pragma once

#include <string>
#include <unordered_map>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Texture;

// A texture region. `rect` is in texture pixels with the origin at the
// image's top-left; `rotated` means the region is stored turned 90°
// clockwise. A frame retains its texture.
class SpriteFrame : public Ref {
  public:
    static SpriteFrame* create(Texture* texture, const Rect& rect, bool rotated = false);
    // The whole texture.
    static SpriteFrame* create(Texture* texture);
    // A region of an image file; nullptr when the image is missing.
    static SpriteFrame* create(const std::string& file, const Rect& rect);
    bool init(Texture* texture, const Rect& rect, bool rotated);

    Texture* texture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    // The size the frame occupies on screen (the region, unrotated).
    Size originalSize() const { return rect_.size; }

  protected:
    ~SpriteFrame() override;

  private:
    Texture* texture_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
};

// Frames by name. The cache retains what it holds; one process-wide instance.
class SpriteFrameCache {
  public:
    static SpriteFrameCache& instance();
    // Lets go of everything still cached when the process ends.
    ~SpriteFrameCache() { removeAll(); }

    // Registers (or replaces) the frame under `name`.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // nullptr when no frame has that name; the game treats that as "load it".
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    bool hasSpriteFrame(const std::string& name) const { return frames_.count(name) != 0; }
    // The named frame, or a whole-image frame of `file` registered under
    // `name` first; nullptr when the image is missing.
    SpriteFrame* addImageAsFrame(const std::string& file, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeAll();

  private:
    std::unordered_map<std::string, SpriteFrame*> frames_;
};

}  // namespace engine
