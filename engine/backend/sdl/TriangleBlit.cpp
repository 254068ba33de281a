#include "engine/backend/sdl/detail/TriangleBlit.h"

#include <algorithm>
#include <cstdint>

namespace engine::sdl {
namespace {

// Twice the signed area of abc's corner at a, with c given as a point.
int cross(const TriangleVertex& a, const TriangleVertex& b, int cx, int cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// Pixels whose centre lies exactly on an edge belong to the triangle only
// when that edge is a top or a left one, so two triangles sharing an edge
// never both cover (or both miss) a pixel on it.
bool topLeft(const TriangleVertex& a, const TriangleVertex& b, bool clockwise) {
    if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    return (n % d != 0 && (n < 0) != (d < 0)) ? q - 1 : q;
}

// One barycentric weight along a row: base + x * step, inside where
// base + bias + x * step >= 0. Narrows [lo, hi] to the x where it is inside.
void narrow(std::int64_t base, int bias, int step, int& lo, int& hi) {
    const std::int64_t k = base + bias;
    if (step > 0) {
        lo = static_cast<int>(std::max<std::int64_t>(lo, -floorDiv(k, step)));
    } else if (step < 0) {
        hi = static_cast<int>(std::min<std::int64_t>(hi, floorDiv(k, -step)));
    } else if (k < 0) {
        hi = lo - 1;
    }
}

// A texel coordinate along a row: numerator / area, stepped by quotient
// and remainder rather than divided at every pixel. Inside the triangle the
// three weights are at least 0 and sum to the area, so the numerator is a
// weighted sum of texel coordinates, never negative: its truncated quotient
// (what SDL takes) is the floor kept here.
struct Stepper {
    std::int64_t quotient, remainder;
    std::int64_t stepQuotient, stepRemainder;
    std::int64_t area;
    Stepper(std::int64_t start, std::int64_t perPixel, std::int64_t area_) : area(area_) {
        quotient = floorDiv(start, area);
        remainder = start - quotient * area;
        stepQuotient = floorDiv(perPixel, area);
        stepRemainder = perPixel - stepQuotient * area;
    }
    int value() const { return static_cast<int>(quotient); }
    void next() {
        quotient += stepQuotient;
        remainder += stepRemainder;
        if (remainder >= area) {
            remainder -= area;
            ++quotient;
        }
    }
};

Uint32 channel(Uint32 pixel, Uint32 mask, Uint8 shift) {
    return (pixel & mask) >> shift;
}

}  // namespace

TriangleVertex triangleVertex(const SDL_Vertex& vertex, int textureWidth, int textureHeight) {
    TriangleVertex out;
    out.x = static_cast<int>(vertex.position.x) * 2;
    out.y = static_cast<int>(vertex.position.y) * 2;
    out.u = static_cast<int>(vertex.tex_coord.x * static_cast<float>(textureWidth));
    out.v = static_cast<int>(vertex.tex_coord.y * static_cast<float>(textureHeight));
    return out;
}

bool triangleBlitSupports(const SDL_PixelFormat& source, const SDL_PixelFormat& target) {
    for (const SDL_PixelFormat* f : {&source, &target}) {
        if (f->BytesPerPixel != 4 || f->Rloss || f->Gloss || f->Bloss || (f->Amask && f->Aloss)) return false;
    }
    return source.Amask != 0;
}

void blendTriangle(const TriangleSource& source, SDL_Surface& target, const SDL_Rect& clip, TriangleVertex a,
                   TriangleVertex b, TriangleVertex c, SDL_Color tint, bool additive) {
    int area = cross(a, b, c.x, c.y);
    if (area == 0) return;

    const int minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const int minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    SDL_Rect box{minX >> 1, minY >> 1, (maxX - minX) >> 1, (maxY - minY) >> 1};
    if (box.w <= 0 || box.h <= 0) return;
    {
        const int x0 = std::max(box.x, clip.x), y0 = std::max(box.y, clip.y);
        const int x1 = std::min(box.x + box.w, clip.x + clip.w),
                  y1 = std::min(box.y + box.h, clip.y + clip.h);
        if (x1 <= x0 || y1 <= y0) return;
        box = {x0, y0, x1 - x0, y1 - y0};
    }

    // Interpolation reaches the far texel edge itself; it is pulled in by one
    // so that it names the last texel inside.
    const int uMax = std::max({a.u, b.u, c.u}), vMax = std::max({a.v, b.v, c.v});
    const bool uSpan = uMax > std::min({a.u, b.u, c.u}), vSpan = vMax > std::min({a.v, b.v, c.v});
    for (TriangleVertex* p : {&a, &b, &c}) {
        if (uSpan && p->u == uMax) --p->u;
        if (vSpan && p->v == vMax) --p->v;
    }

    const bool clockwise = area > 0;
    area = std::abs(area);
    const int sign = clockwise ? 1 : -1;
    // Weights of a, b and c: their steps along x and y, in half pixels.
    const int stepX[3] = {sign * ((b.y - c.y) << 1), sign * ((c.y - a.y) << 1), sign * ((a.y - b.y) << 1)};
    const int stepY[3] = {sign * ((c.x - b.x) << 1), sign * ((a.x - c.x) << 1), sign * ((b.x - a.x) << 1)};
    const int px = (box.x << 1) + 1, py = (box.y << 1) + 1;
    int row[3] = {sign * cross(b, c, px, py), sign * cross(c, a, px, py), sign * cross(a, b, px, py)};
    const int bias[3] = {topLeft(b, c, clockwise) ? 0 : -1, topLeft(c, a, clockwise) ? 0 : -1,
                         topLeft(a, b, clockwise) ? 0 : -1};

    const std::int64_t uA = a.u - c.u, uB = b.u - c.u, vA = a.v - c.v, vB = b.v - c.v;
    const std::int64_t uBase = static_cast<std::int64_t>(c.u * area),
                       vBase = static_cast<std::int64_t>(c.v * area);
    const std::int64_t uStep = stepX[0] * uA + stepX[1] * uB, vStep = stepX[0] * vA + stepX[1] * vB;

    const SDL_PixelFormat& sf = *source.format;
    const SDL_PixelFormat& df = *target.format;
    const bool modColor = tint.r != 255 || tint.g != 255 || tint.b != 255;
    const bool modAlpha = tint.a != 255;
    const bool targetAlpha = df.Amask != 0;
    // A full-alpha texel blended untinted covers the pixel with itself.
    const bool opaqueCopies = !additive && !modColor && !modAlpha && targetAlpha && sf.Rmask == df.Rmask &&
                              sf.Gmask == df.Gmask && sf.Bmask == df.Bmask && sf.Amask == df.Amask;
    auto* targetRow = static_cast<Uint8*>(target.pixels) + box.y * target.pitch + box.x * 4;
    for (int y = 0; y < box.h; ++y, targetRow += target.pitch) {
        int lo = 0, hi = box.w - 1;
        for (int i = 0; i < 3; ++i) narrow(row[i], bias[i], stepX[i], lo, hi);
        if (lo <= hi) {
            const std::int64_t w0 = row[0] + static_cast<std::int64_t>(lo) * stepX[0];
            const std::int64_t w1 = row[1] + static_cast<std::int64_t>(lo) * stepX[1];
            Stepper u(w0 * uA + w1 * uB + uBase, uStep, area);
            Stepper v(w0 * vA + w1 * vB + vBase, vStep, area);
            auto* out = reinterpret_cast<Uint32*>(targetRow) + lo;
            for (int x = lo; x <= hi; ++x, ++out, u.next(), v.next()) {
                const Uint32 texel = reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(source.pixels) +
                    static_cast<std::ptrdiff_t>(v.value()) * source.pitch)[u.value()];
                if (!(texel & sf.Amask)) continue;  // blends and adds nothing
                Uint32 sA = channel(texel, sf.Amask, sf.Ashift);
                if (modAlpha) sA = sA * tint.a / 255;
                if (sA == 0) continue;
                if (opaqueCopies && sA == 255) {
                    *out = texel;
                    continue;
                }
                Uint32 sR = channel(texel, sf.Rmask, sf.Rshift), sG = channel(texel, sf.Gmask, sf.Gshift),
                       sB = channel(texel, sf.Bmask, sf.Bshift);
                if (modColor) {
                    sR = sR * tint.r / 255;
                    sG = sG * tint.g / 255;
                    sB = sB * tint.b / 255;
                }
                if (sA < 255) {
                    sR = sR * sA / 255;
                    sG = sG * sA / 255;
                    sB = sB * sA / 255;
                }
                const Uint32 pixel = *out;
                Uint32 dR = channel(pixel, df.Rmask, df.Rshift), dG = channel(pixel, df.Gmask, df.Gshift),
                       dB = channel(pixel, df.Bmask, df.Bshift);
                Uint32 dA = targetAlpha ? channel(pixel, df.Amask, df.Ashift) : 255;
                if (additive) {
                    dR = std::min<Uint32>(sR + dR, 255);
                    dG = std::min<Uint32>(sG + dG, 255);
                    dB = std::min<Uint32>(sB + dB, 255);
                } else {
                    dR = sR + (255 - sA) * dR / 255;
                    dG = sG + (255 - sA) * dG / 255;
                    dB = sB + (255 - sA) * dB / 255;
                    dA = sA + (255 - sA) * dA / 255;
                }
                *out = (dR << df.Rshift) | (dG << df.Gshift) | (dB << df.Bshift) |
                       (targetAlpha ? dA << df.Ashift : 0);
            }
        }
        for (int i = 0; i < 3; ++i) row[i] += stepY[i];
    }
}

}  // namespace engine::sdl
