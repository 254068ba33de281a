// Textured triangles blended straight into a surface, pixel for pixel as
// SDL's software renderer draws them: the same covered pixels (its top-left
// rule on half-pixel centres), the same texel for each (its truncating
// interpolation), the same blend with the same rounding. It visits only the
// covered span of each row and steps the texel by remainders instead of two
// 64-bit divisions per pixel of the bounding box, so turned sprites cost a
// fraction of what the general blitter charges.
#pragma once

#include <SDL.h>

namespace engine::sdl {

// A vertex as SDL's software geometry holds it: position in half pixels
// (whole pixels shifted by one bit), texel in whole texels.
struct TriangleVertex {
    int x = 0, y = 0;
    int u = 0, v = 0;
};

// The vertex SDL makes of a float one: position truncated to a whole pixel,
// texture coordinate scaled by the texture's size and truncated.
TriangleVertex triangleVertex(const SDL_Vertex& vertex, int textureWidth, int textureHeight);

// True when blendTriangle can draw from `source` into `target`: 32-bit
// pixels with 8-bit channels, the source with alpha.
bool triangleBlitSupports(const SDL_PixelFormat& source, const SDL_PixelFormat& target);

struct TriangleSource {
    const void* pixels = nullptr;
    int pitch = 0;
    const SDL_PixelFormat* format = nullptr;
};

// Blends the triangle abc of `source` into `target` inside `clip` (already
// within the target), modulated by `tint`, added instead of blended when
// `additive`. Both formats must pass triangleBlitSupports; the texels must
// lie in the source. Takes the vertices by value: SDL's own pulls the far
// texel edge in by one, which this repeats on its copies.
void blendTriangle(const TriangleSource& source, SDL_Surface& target, const SDL_Rect& clip, TriangleVertex a,
                   TriangleVertex b, TriangleVertex c, SDL_Color tint, bool additive);

}  // namespace engine::sdl
