// Sprite: a node that draws one texture region (a sprite frame), stretched
// over its content size, tinted by its displayed colour and opacity. The
// sprite retains its texture. Anchor (0.5, 0.5) by default.
//
// A sprite asked for a missing image or an unknown frame name is still
// created, empty (no texture, size 0): the miss is logged and a missing
// picture never takes the game down.
#pragma once

#include <string>

#include "engine/Canvas.h"
#include "engine/Node.h"

namespace engine {

class SpriteFrame;
class Texture;

class Sprite : public Node {
  public:
    static Sprite* create();
    static Sprite* create(const std::string& file);
    // A region (texture pixels, origin top-left) of an image file.
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithTexture(Texture* texture);
    static Sprite* createWithTexture(Texture* texture, const Rect& rect, bool rotated = false);

    bool init() override;
    bool init(Texture* texture, const Rect& rect, bool rotated);
    bool initWithSpriteFrame(SpriteFrame* frame);

    std::string typeName() const override { return "Sprite"; }

    Texture* texture() const { return texture_; }
    // The whole texture becomes the region and the content size.
    void setTexture(Texture* texture);
    void setTexture(const std::string& file);
    const Rect& textureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rotated_; }
    // Sets the region and makes the content size the region's size.
    void setTextureRect(const Rect& rect, bool rotated = false);

    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    // A new frame of what the sprite shows now, or nullptr without a texture.
    SpriteFrame* spriteFrame() const;
    // True when the sprite shows exactly this frame's texture region.
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }
    void setFlippedX(bool flip) { flipX_ = flip; }
    void setFlippedY(bool flip) { flipY_ = flip; }
    BlendMode blendMode() const { return blend_; }
    void setBlendMode(BlendMode blend) { blend_ = blend; }

    void draw(Canvas& canvas, const AffineTransform& transform) override;

  protected:
    ~Sprite() override;

    Texture* texture_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
    bool flipX_ = false, flipY_ = false;
    BlendMode blend_ = BlendMode::Normal;
};

}  // namespace engine
