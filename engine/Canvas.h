// Canvas: what the node tree draws on. The headless backend's canvas draws
// nothing; the SDL backend's draws into a window or an offscreen surface.
//
// Every call takes the transform from the node's content space to design
// space (origin lower-left, y up, 720 × 1280 units for the game); the
// backend maps design space onto its pixels. Drawing never changes game
// state.
#pragma once

#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Texture;

enum class BlendMode { Normal, Additive };

enum class TextAlignH { Left, Center, Right };
enum class TextAlignV { Top, Center, Bottom };

// A label's text as laid out by the label: `box` is the rectangle in the
// label's content space the text is aligned in; lines are separated by '\n'
// and wrapped to box width when `wrap` is set.
struct TextDraw {
    std::string text;
    // A font file in the package ("fonts/x.ttf") or a system font name
    // ("Arial"); the backend maps names to installed fonts.
    std::string font;
    float fontSize = 24;
    // A bold face of the font where one exists, else the backend's emboldening.
    bool bold = false;
    Rect box;
    bool wrap = false;
    TextAlignH alignH = TextAlignH::Left;
    TextAlignV alignV = TextAlignV::Top;
    Color4B color;
    bool outline = false;
    Color4B outlineColor{0, 0, 0, 255};
    float outlineWidth = 0;
    bool shadow = false;
    Color4B shadowColor{0, 0, 0, 128};
    Vec2 shadowOffset{2, -2};
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    virtual void fillRect(const AffineTransform& transform, const Rect& rect, Color4B color) = 0;
    virtual void fillPolygon(const AffineTransform& transform, const std::vector<Vec2>& points,
                             Color4B color) = 0;
    virtual void drawLine(const AffineTransform& transform, Vec2 from, Vec2 to, float width,
                          Color4B color) = 0;
    // Draws the region `source` of the texture (in texture pixels, origin at
    // the image's top-left) onto `dest` (content space). `rotated` means the
    // region is stored turned 90° clockwise in the texture, as in packed
    // sprite sheets. `tint` multiplies the texels; its alpha is the opacity.
    virtual void drawTexture(const AffineTransform& transform, const Texture& texture, const Rect& source,
                             bool rotated, const Rect& dest, Color4B tint, bool flipX, bool flipY,
                             BlendMode blend = BlendMode::Normal) = 0;
    virtual void drawText(const AffineTransform& transform, const TextDraw& text) = 0;
    // Clips later drawing to the rectangle until the matching popClip.
    virtual void pushClip(const AffineTransform& transform, const Rect& rect) = 0;
    virtual void popClip() = 0;
};

// Measures text as a backend would draw it: the size of the laid-out block
// (widest line × line count × line height), wrapped to `box.width` when
// `wrap` is set. Labels size themselves through it.
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    virtual Size measure(const TextDraw& text) const = 0;
};

// The installed measurer. Until a backend with real fonts installs one, the
// headless backend's estimate (engine/backend/headless/EstimatingMeasurer.h).
const TextMeasurer& textMeasurer();
// nullptr brings back the estimate. The measurer must outlive its use.
void setTextMeasurer(const TextMeasurer* measurer);

}  // namespace engine
