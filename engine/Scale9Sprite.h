// Scale9Sprite: a nine-slice picture. The cap insets cut the image region
// into a 3 × 3 grid; drawn at any size, the four corners keep their size,
// the edges stretch along their length and the centre stretches both ways.
// When the size is smaller than two caps, the caps shrink in proportion.
// The content size is the "preferred size"; it starts as the image's size.
// Tinted by the displayed colour and opacity; anchor (0.5, 0.5).
#pragma once

#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

class SpriteFrame;
class Texture;

class Scale9Sprite : public Node {
  public:
    // `capInsets` is the centre cell in image pixels (origin at the image's
    // top-left), e.g. Rect(10, 10, w − 20, h − 20) for caps of 10 on each
    // side. A zero rect makes each cap a third of the image. Insets that
    // reach past the image are clamped to it. A missing image gives an empty
    // node (logged by the texture cache).
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets = {});
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = {});
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets = {});

    bool init() override;
    bool init(Texture* texture, const Rect& region, const Rect& capInsets);

    std::string typeName() const override { return "Scale9Sprite"; }

    Rect capInsets() const { return capInsets_; }
    void setCapInsets(const Rect& capInsets) { capInsets_ = capInsets; }
    // The same as insets from each edge.
    void setInsets(float left, float top, float right, float bottom);
    Size preferredSize() const { return contentSize_; }
    void setPreferredSize(Size size) { setContentSize(size); }
    // The image region's own size.
    Size originalSize() const { return region_.size; }
    Texture* texture() const { return texture_; }
    // Shows the whole of another picture at the same content size; each cap
    // keeps its distance from its edge. A missing picture changes nothing.
    void setTexture(Texture* texture);
    void setTexture(const std::string& file);

    // One cell of the grid: where it comes from in the texture and where it
    // goes in content space. Empty cells are left out.
    struct Piece {
        Rect source;
        Rect dest;
    };
    std::vector<Piece> layoutPieces() const;

    void draw(Canvas& canvas, const AffineTransform& transform) override;

  protected:
    ~Scale9Sprite() override;

  private:
    Texture* texture_ = nullptr;
    Rect region_;
    Rect capInsets_;
};

}  // namespace engine
