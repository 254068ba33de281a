/*
 * Turns a block's share of the board's highest durability into a band from 1 to 5 and paints that
 * band over the block's picture, as a flat colour and an equal number of pips. markBand hangs one
 * BandMark on the picture and afterwards only changes its band; the mark works out its face and
 * pips again at each draw from its shape and content size. ContrastRing is a separate dark polygon
 * set behind a round picture. Both nodes are looked up by tag before one is made, so repeated
 * calls do not stack children.
 */
#include "game/ColorBlind.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/Maths.h"
#include "engine/Canvas.h"
#include "progress/hGameControl.h"

namespace colorblind {

bool isOn() {
    return hGameControl::getInstance()->m_bColorBlind;
}

// Rounds up, so a share just over a fifth already gives band 2: durability 30 of 100 is 0.3 * 5 =
// 1.5, band 2. A durability above the maximum counts as the full share, band 5. The early return
// also keeps a zero maximum out of the division.
int band(int durability, int maxDurability) {
    if (durability <= 1 || maxDurability <= 1) return 1;
    const float t = std::min(1.0f, static_cast<float>(durability) / static_cast<float>(maxDurability));
    return std::clamp(static_cast<int>(std::ceil(t * kBands)), 1, kBands);
}

engine::Color3B bandColor(int band) {
    // Yellow, orange, sky blue, vermilion, deep blue: neighbours differ in
    // lightness as well as along the blue–orange axis that every common
    // deficiency keeps.
    static constexpr std::array<engine::Color3B, kBands> kColors = {{
        {240, 228, 66},
        {230, 159, 0},
        {86, 160, 220},
        {213, 94, 0},
        {0, 84, 150},
    }};
    // Clamped before indexing: band 0 or less takes the first colour, a band above 5 the last.
    return kColors[static_cast<std::size_t>(std::clamp(band, 1, kBands) - 1)];
}

// Shape is read only when the mark is made; an existing mark keeps its first one and takes just
// the new band.
void markBand(engine::Node* picture, int band, Shape shape) {
    if (!picture) return;
    auto* mark = dynamic_cast<BandMark*>(picture->getChildByTag(kTagBandMark));
    if (band <= 0) {
        if (mark) picture->removeChild(mark);
        return;
    }
    if (!mark) {
        mark = BandMark::create(band, shape);
        // The mark draws from its own content size, so without this copy its face would have no
        // area.
        mark->setContentSize(picture->contentSize());
        // Above the picture, under the damage flash and the number.
        picture->addChild(mark, 5, kTagBandMark);
    }
    mark->setBand(band);
}

std::vector<Pip> pips(int band, Shape shape, engine::Size size) {
    std::vector<Pip> out;
    const float w = size.width, h = size.height;
    if (shape == Shape::Square) {
        // The step is one white half plus the next pip's outlined reach, 4 + (4 + 1.5) = 9.5, so a
        // later pip's outline stops just at the tip of the white diamond before it. The triangles'
        // 7.5 is 3 + 4.5 in the same way.
        constexpr float kStep = 9.5f;
        for (int i = 0; i < band; ++i)
            out.push_back({{0.16f * w + static_cast<float>(i) * kStep, 0.84f * h}, 4.0f});
        return out;
    }
    // Laid out for the triangle whose right angle is bottom left (its number
    // low, towards that corner), then mirrored for the other three.
    constexpr float kStep = 7.5f, kHalf = 3.0f;
    const bool right = shape == Shape::TriangleBR || shape == Shape::TriangleTR;
    const bool top = shape == Shape::TriangleTR || shape == Shape::TriangleTL;
    // Three pips to a row: band 5 puts pips 0 to 2 in the first row and 3 and 4 in the second.
    // Mirroring for a top corner flips y, so there the second row lies below the first.
    for (int i = 0; i < band; ++i) {
        const float x = 0.09f * w + static_cast<float>(i % 3) * kStep;
        const float y = 0.545f * h + static_cast<float>(i / 3) * kStep;
        out.push_back({{right ? w - x : x, top ? h - y : y}, kHalf});
    }
    return out;
}

void addContrastRing(engine::Node* node) {
    if (!node || node->getChildByTag(kTagContrastRing)) return;
    const engine::Size size = node->contentSize();
    // Half the longer side plus 2.5, which leaves a 2.5 rim showing: a 20 by 20 dot gets radius
    // 12.5.
    ContrastRing* ring = ContrastRing::create(std::max(size.width, size.height) / 2 + 2.5f);
    ring->setPosition(size.width / 2, size.height / 2);
    node->addChild(ring, -1, kTagContrastRing);
}

}  // namespace colorblind

namespace {

// Corners run top, right, bottom, left, so the polygon's edges do not cross.
std::vector<engine::Vec2> diamond(engine::Vec2 centre, float half) {
    return {{centre.x, centre.y + half},
            {centre.x + half, centre.y},
            {centre.x, centre.y - half},
            {centre.x - half, centre.y}};
}

}  // namespace

BandMark* BandMark::create(int band, colorblind::Shape shape) {
    return engine::createObject<BandMark>(band, shape);
}

bool BandMark::init(int band, colorblind::Shape shape) {
    if (!Node::init()) return false;
    band_ = band;
    shape_ = shape;
    return true;
}

void BandMark::draw(engine::Canvas& canvas, const engine::AffineTransform& transform) {
    using colorblind::Shape;
    const std::uint8_t alpha = displayedOpacity();
    const float w = contentSize().width, h = contentSize().height;
    // The face.
    std::vector<engine::Vec2> face;
    // Each triangle's name gives the corner of its right angle; the corner left out is the one
    // opposite.
    switch (shape_) {
        case Shape::Square:
            face = {{0, 0}, {w, 0}, {w, h}, {0, h}};
            break;
        case Shape::TriangleBL:
            face = {{0, 0}, {w, 0}, {0, h}};
            break;
        case Shape::TriangleBR:
            face = {{0, 0}, {w, 0}, {w, h}};
            break;
        case Shape::TriangleTR:
            face = {{w, 0}, {w, h}, {0, h}};
            break;
        case Shape::TriangleTL:
            face = {{0, 0}, {w, h}, {0, h}};
            break;
    }
    // Inside the picture's rim: shrunk towards the face's centre.
    engine::Vec2 centre{0, 0};
    for (const engine::Vec2& p : face) centre = centre + p;
    centre = centre * (1.0f / static_cast<float>(face.size()));
    // The two factors give nearly equal rims along the straight sides: on a 60 by 60 picture a
    // square's edge moves in by 30 * 0.14 = 4.2, a triangle's by 20 * 0.22 = 4.4, its centre being
    // a third of the way in.
    const float inset = shape_ == Shape::Square ? 0.86f : 0.78f;
    for (engine::Vec2& p : face) p = centre + (p - centre) * inset;
    const engine::Color3B colour = colorblind::bandColor(band_);
    canvas.fillPolygon(transform, face, {colour.r, colour.g, colour.b, alpha});

    // Pips go on after the face, each dark diamond before its smaller white one, or the paint
    // would cover them.
    for (const colorblind::Pip& pip : colorblind::pips(band_, shape_, contentSize())) {
        canvas.fillPolygon(transform, diamond(pip.centre, pip.half + colorblind::Pip::kOutline),
                           {20, 20, 30, alpha});
        canvas.fillPolygon(transform, diamond(pip.centre, pip.half), {255, 255, 255, alpha});
    }
}

ContrastRing* ContrastRing::create(float radius) {
    return engine::createObject<ContrastRing>(radius);
}

bool ContrastRing::init(float radius) {
    if (!Node::init()) return false;
    radius_ = radius;
    return true;
}

void ContrastRing::draw(engine::Canvas& canvas, const engine::AffineTransform& transform) {
    constexpr int kSides = 20;
    std::vector<engine::Vec2> circle;
    circle.reserve(kSides);
    // Twenty corners, 18 degrees apart, around the node's own origin, which addContrastRing places
    // at the picture's middle.
    for (int i = 0; i < kSides; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kSides;
        circle.push_back({radius_ * base::cos(a), radius_ * base::sin(a)});
    }
    canvas.fillPolygon(transform, circle, {10, 10, 20, 230});
}
