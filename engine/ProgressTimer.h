// ProgressTimer: shows part of a sprite's picture by a percentage, as a bar
// or as a radial sweep. Progress actions (ProgressTo, ProgressFromTo) drive
// it. The timer keeps (retains) its sprite and draws it itself, tinted by
// both the sprite's colour and its own displayed colour and opacity; the
// content size is the sprite's. Anchor (0.5, 0.5).
//
// Bar: the shown part grows from the midpoint (fractions of the picture,
// y up) along the axes whose change rate is 1; an axis with rate 0 is
// always shown whole. Midpoint (0, 0.5) with rate (1, 0) fills from the
// left edge.
// Radial: a sweep clockwise from twelve o'clock around the midpoint
// (counter-clockwise when reversed).
#pragma once

#include <string>

#include "engine/Action.h"
#include "engine/Node.h"

namespace engine {

class Sprite;

class ProgressTimer : public Node, public PercentageTarget {
  public:
    enum class Type { Bar, Radial };

    // nullptr when sprite is null.
    static ProgressTimer* create(Sprite* sprite);
    bool init(Sprite* sprite);

    std::string typeName() const override { return "ProgressTimer"; }

    Sprite* sprite() const { return sprite_; }
    Type type() const { return type_; }
    void setType(Type type) { type_ = type; }
    Vec2 midpoint() const { return midpoint_; }
    void setMidpoint(Vec2 midpoint);
    Vec2 barChangeRate() const { return changeRate_; }
    void setBarChangeRate(Vec2 rate);
    bool isReverseDirection() const { return reverse_; }
    void setReverseDirection(bool reverse) { reverse_ = reverse; }

    // Clamped to 0 … 100.
    float percentage() const override { return percentage_; }
    void setPercentage(float percent) override;

    // The part of the content shown by a bar, in content space.
    Rect barRect() const;

    void draw(Canvas& canvas, const AffineTransform& transform) override;

  protected:
    ~ProgressTimer() override;

  private:
    void drawRadial(Canvas& canvas, const AffineTransform& transform, Color4B tint) const;

    Sprite* sprite_ = nullptr;
    Type type_ = Type::Radial;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 changeRate_{1, 1};
    bool reverse_ = false;
    float percentage_ = 0;
};

}  // namespace engine
