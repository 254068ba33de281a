// A canvas that records what is drawn on it, so tests can look at the calls
// a node tree makes.
#pragma once

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Texture.h"

namespace engine::testing {

// Calls are kept in one list per kind, in the order they arrive, so the order between a texture
// and a text cannot be read back. Lines and clips leave no trace, which means content that a clip
// would hide is still recorded.
class RecordingCanvas : public Canvas {
  public:
    struct TextureCall {
        AffineTransform transform;
        std::string texture;
        Rect source;
        bool rotated;
        Rect dest;
        Color4B tint;
        bool flipX, flipY;
        BlendMode blend;
    };
    struct PolygonCall {
        AffineTransform transform;
        std::vector<Vec2> points;
        Color4B color;
    };

    std::vector<TextureCall> textures;
    std::vector<TextDraw> texts;
    std::vector<PolygonCall> polygons;
    std::vector<Rect> rects;

    // Assigning a fresh object empties every list, including any added later.
    void clear() { *this = RecordingCanvas{}; }

    // Only the untransformed rectangle is kept; position on screen and colour are lost.
    void fillRect(const AffineTransform&, const Rect& rect, Color4B) override { rects.push_back(rect); }
    void fillPolygon(const AffineTransform& transform, const std::vector<Vec2>& points,
                     Color4B color) override {
        polygons.push_back({transform, points, color});
    }
    void drawLine(const AffineTransform&, Vec2, Vec2, float, Color4B) override {}
    void drawTexture(const AffineTransform& transform, const Texture& texture, const Rect& source,
                     bool rotated, const Rect& dest, Color4B tint, bool flipX, bool flipY,
                     BlendMode blend) override {
        // The path is stored as a string, so the record stays readable after the texture is freed.
        // The values must follow the field order of TextureCall.
        textures.push_back({transform, texture.path(), source, rotated, dest, tint, flipX, flipY, blend});
    }
    void drawText(const AffineTransform&, const TextDraw& text) override { texts.push_back(text); }
    void pushClip(const AffineTransform&, const Rect&) override {}
    void popClip() override {}
};

}  // namespace engine::testing
