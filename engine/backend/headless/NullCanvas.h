// The headless backend's canvas: it draws nothing. Headless runs, tests and
// benchmarks walk the node tree through it, so drawing code runs everywhere
// without a display; tests that want to see the calls derive from it.
#pragma once

#include <vector>

#include "engine/Canvas.h"

namespace engine {

class NullCanvas : public Canvas {
  public:
    void fillRect(const AffineTransform&, const Rect&, Color4B) override {}
    void fillPolygon(const AffineTransform&, const std::vector<Vec2>&, Color4B) override {}
    void drawLine(const AffineTransform&, Vec2, Vec2, float, Color4B) override {}
    void drawTexture(const AffineTransform&, const Texture&, const Rect&, bool, const Rect&, Color4B, bool,
                     bool, BlendMode) override {}
    void drawText(const AffineTransform&, const TextDraw&) override {}
    void pushClip(const AffineTransform&, const Rect&) override {}
    void popClip() override {}
};

}  // namespace engine
