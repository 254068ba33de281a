// The colour-blind palette, an option of the player's (off by default):
// blocks take colours that stay apart under the three common colour-vision
// deficiencies, ordered from light to dark as durability grows, and a small
// mark of one to five pips per durability band, so the order of the blocks
// reads without colour at all; the aim line's dots and the ghost ball get a
// dark ring for contrast against any block behind them.
#pragma once

#include <vector>

#include "engine/Node.h"

namespace colorblind {

// The player's option, from the settings record.
bool isOn();

constexpr int kBands = 5;
// The band (1 = weakest … kBands) of a block of `durability` on a board
// whose strongest block has `maxDurability`.
int band(int durability, int maxDurability);
// The block tint of a band; from light to dark, blue–orange apart.
engine::Color3B bandColor(int band);

// Tags of the marks on a block's picture and on a dot or the ghost ball.
inline constexpr int kTagBandMark = 178;
inline constexpr int kTagContrastRing = 179;

// The outline a block's paint follows.
enum class Shape { Square, TriangleBL, TriangleBR, TriangleTR, TriangleTL };

// One pip of a band mark: a white diamond in a dark outline.
struct Pip {
    engine::Vec2 centre;
    float half = 0;  // of the white diamond's diagonal
    static constexpr float kOutline = 1.5f;
    // What the pip covers, outline included.
    engine::Rect box() const {
        const float reach = half + kOutline;
        return {centre.x - reach, centre.y - reach, 2 * reach, 2 * reach};
    }
};
// The band's pips on a picture of `size`, in the picture's coordinates. A
// square's run in a row along its top edge; a triangle's, smaller, fill the
// corner its number leaves free (three, then two above them), since the
// number sits low in the face where a row would cross it.
std::vector<Pip> pips(int band, Shape shape, engine::Size size);

// Paints `picture` (a block's) in the band's colour, inside its rim, with
// the band's pips; band 0 takes the paint off.
void markBand(engine::Node* picture, int band, Shape shape);
// Adds a dark ring behind `node`'s picture (its content centred), once.
void addContrastRing(engine::Node* node);

}  // namespace colorblind

// A block's paint in the colour-blind palette: the band's colour over the
// picture's face and as many white pips as the band.
class BandMark : public engine::Node {
  public:
    static BandMark* create(int band, colorblind::Shape shape);
    bool init(int band, colorblind::Shape shape);
    void setBand(int band) { band_ = band; }
    int band() const { return band_; }
    void draw(engine::Canvas& canvas, const engine::AffineTransform& transform) override;
    std::string typeName() const override { return "BandMark"; }

  private:
    int band_ = 1;
    colorblind::Shape shape_ = colorblind::Shape::Square;
};

// A dark disc drawn under a round picture, showing as an outline around it.
class ContrastRing : public engine::Node {
  public:
    static ContrastRing* create(float radius);
    bool init(float radius);
    void draw(engine::Canvas& canvas, const engine::AffineTransform& transform) override;
    std::string typeName() const override { return "ContrastRing"; }

  private:
    float radius_ = 10;
};
