/*
 * Turns a percentage into the part of a sprite's texture to draw. The setters clamp their input to
 * fixed ranges, so the drawing code works from bounded values. draw() then takes one of two paths:
 * a bar becomes one rectangle from barRect(), while a radial sweep becomes runs of grid cells in
 * drawRadial(). Both map content space to the sprite's texture region and flip the vertical axis.
 * The sprite must have been set by a successful init() before anything is drawn.
 */
#include "engine/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Maths.h"
#include "engine/Canvas.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/detail/Tint.h"

namespace engine {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    return createObject<ProgressTimer>(sprite);
}

bool ProgressTimer::init(Sprite* sprite) {
    // Refusing before the retain leaves sprite_ null, so the destructor has nothing to release
    // when createObject() drops the object.
    if (!sprite || !Node::init()) return false;
    sprite->retain();
    sprite_ = sprite;
    anchor_ = {0.5f, 0.5f};
    // The size is copied once, so a later change to the sprite's size does not reach the timer.
    setContentSize(sprite->contentSize());
    return true;
}

ProgressTimer::~ProgressTimer() {
    if (sprite_) sprite_->release();
}

void ProgressTimer::setMidpoint(Vec2 midpoint) {
    midpoint_ = {std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f)};
}

void ProgressTimer::setBarChangeRate(Vec2 rate) {
    changeRate_ = {std::clamp(rate.x, 0.0f, 1.0f), std::clamp(rate.y, 0.0f, 1.0f)};
}

void ProgressTimer::setPercentage(float percent) {
    percentage_ = std::clamp(percent, 0.0f, 100.0f);
}

Rect ProgressTimer::barRect() const {
    const float alpha = percentage_ / 100.0f;
    // Along each axis: the shown fraction, centred on the midpoint, then
    // pushed back inside the picture.
    auto span = [alpha](float mid, float rate) {
        // Rate 1 gives the plain fraction and rate 0 the whole axis; rates between mix the two. At
        // 40 percent, rate 0.5 shows 0.5 + 0.5 * 0.4 = 0.7.
        float length = (1 - rate) + rate * alpha;
        float lo = mid - length / 2, hi = mid + length / 2;
        // The far end must move before lo is reset, since it shifts by the overhang. Midpoint 0
        // with length 0.4 starts as -0.2 to 0.2 and becomes 0 to 0.4.
        if (lo < 0) hi -= lo, lo = 0;
        if (hi > 1) lo -= hi - 1, hi = 1;
        return std::pair{std::max(lo, 0.0f), hi};
    };
    auto [x0, x1] = span(midpoint_.x, changeRate_.x);
    auto [y0, y1] = span(midpoint_.y, changeRate_.y);
    const Size s = contentSize_;
    return {x0 * s.width, y0 * s.height, (x1 - x0) * s.width, (y1 - y0) * s.height};
}

void ProgressTimer::draw(Canvas& canvas, const AffineTransform& transform) {
    Texture* texture = sprite_->texture();
    // The size checks also protect the divisions by content size here and in drawRadial().
    if (!texture || percentage_ <= 0 || contentSize_.width <= 0 || contentSize_.height <= 0) return;
    const Color4B tint = detail::modulate(detail::displayedTint(*this),
                                          Color4B{sprite_->displayedColor(), sprite_->displayedOpacity()});
    if (type_ == Type::Radial) {
        drawRadial(canvas, transform, tint);
        return;
    }
    const Rect shown = barRect();
    if (shown.size.width <= 0 || shown.size.height <= 0) return;
    // Content space is y-up, the texture region y-down.
    const Rect region = sprite_->textureRect();
    const float kx = region.size.width / contentSize_.width, ky = region.size.height / contentSize_.height;
    // With content 100 high and a region 200 high, showing y 0 to 25 reads from 150 down for 50
    // pixels: the bottom quarter of the picture.
    Rect source{region.origin.x + shown.minX() * kx,
                region.origin.y + (contentSize_.height - shown.maxY()) * ky, shown.size.width * kx,
                shown.size.height * ky};
    canvas.drawTexture(transform, *texture, source, false, shown, tint, false, false, sprite_->blendMode());
}

void ProgressTimer::drawRadial(Canvas& canvas, const AffineTransform& transform, Color4B tint) const {
    // The canvas draws rectangles of texture only, so the sweep is drawn as a
    // grid of cells whose centres it covers, each row's run of covered cells
    // as one rectangle.
    constexpr int kCells = 24;
    const float sweep = percentage_ / 100.0f * 2 * std::numbers::pi_v<float>;
    const Size s = contentSize_;
    const Vec2 centre{midpoint_.x * s.width, midpoint_.y * s.height};
    const Rect region = sprite_->textureRect();
    const float cw = s.width / kCells, ch = s.height / kCells;
    const float kx = region.size.width / s.width, ky = region.size.height / s.height;
    auto covered = [&](int col, int row) {
        // At 100 percent a tiny negative angle could round up to a full turn and fail the strict
        // comparison below, leaving a gap.
        if (percentage_ >= 100) return true;
        Vec2 p{(static_cast<float>(col) + 0.5f) * cw - centre.x,
               (static_cast<float>(row) + 0.5f) * ch - centre.y};
        // Clockwise angle from straight up, in [0, 2π).
        float angle = base::atan2(p.x, p.y);
        if (reverse_) angle = -angle;
        if (angle < 0) angle += 2 * std::numbers::pi_v<float>;
        return angle < sweep;
    };
    for (int row = 0; row < kCells; ++row) {
        // The header has no increment: the body steps past one uncovered cell or jumps to the end
        // of a run. A row can hold two runs, as near the top at 90 percent, where the gap lies
        // left of the midpoint.
        for (int col = 0; col < kCells;) {
            if (!covered(col, row)) {
                ++col;
                continue;
            }
            int end = col;
            while (end < kCells && covered(end, row)) ++end;
            Rect dest{static_cast<float>(col) * cw, static_cast<float>(row) * ch,
                      static_cast<float>(end - col) * cw, ch};
            Rect source{region.origin.x + dest.minX() * kx, region.origin.y + (s.height - dest.maxY()) * ky,
                        dest.size.width * kx, dest.size.height * ky};
            canvas.drawTexture(transform, *sprite_->texture(), source, false, dest, tint, false, false,
                               sprite_->blendMode());
            col = end;
        }
    }
}

}  // namespace engine
