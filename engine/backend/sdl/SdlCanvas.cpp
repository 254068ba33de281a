#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <list>
#include <unordered_map>
#include <unordered_set>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Texture.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/detail/Fonts.h"
#include "engine/backend/sdl/detail/TriangleBlit.h"

namespace engine {
namespace {

// Rendered text blocks kept per canvas; a screen rarely shows more than a
// hundred distinct texts.
constexpr std::size_t kMaxCachedTexts = 256;
// Tinted and stretched copies of pictures, least recently used dropped
// first. What one screen draws (a board of block shades, the stretched bars
// and plates) stays well inside this; a fade makes a copy a frame, which
// then ages out. With the pictures themselves, the window program's peak
// stays under 64 MB.
constexpr std::size_t kMaxPreparedBytes = 24u << 20;

SDL_Color toSdl(Color4B c) {
    return SDL_Color{c.r, c.g, c.b, c.a};
}

SDL_Vertex vertex(Vec2 pixel, Color4B color, float u = 0, float v = 0) {
    return SDL_Vertex{SDL_FPoint{pixel.x, pixel.y}, toSdl(color), SDL_FPoint{u, v}};
}

// Sizes above this are rounded to a multiple of 4 pixels, so that a label
// whose scale is animated does not render a new block every frame.
int quantizedPixelSize(float size) {
    int pixels = std::max(1, static_cast<int>(std::lround(size)));
    return pixels <= 32 ? pixels : (pixels + 2) / 4 * 4;
}

struct LoadedImage {
    // Made on the picture's first plain draw (Impl::textureOf): a picture
    // only ever drawn through tinted or stretched copies needs none.
    mutable SDL_Texture* texture = nullptr;
    mutable bool noTexture = false;
    int width = 0, height = 0;
    // Kept to make tinted copies from; null once a texture holds them: a
    // software renderer's (Impl::pixelsOf reads them there), or an
    // accelerated one's, which is given no copies to make.
    mutable SDL_Surface* pixels = nullptr;
    // Every pixel has full alpha: drawn untinted, it is a plain copy.
    bool opaque = false;
    // The same picture at twice the pixels ("NAME@2x.EXT" beside it), for
    // drawing it enlarged; null when the package has none.
    const LoadedImage* detailed = nullptr;
};

// "dir/name@2x.ext" for "dir/name.ext"; empty for a name that is already one.
std::string detailedPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    if (dot >= 3 && path.compare(dot - 3, 3, "@2x") == 0) return {};
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

// True when every pixel of a 32-bit surface with alpha has alpha 255.
bool fullyOpaque(SDL_Surface* surface) {
    if (!surface->format->Amask) return true;
    if (surface->format->BytesPerPixel != 4) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    bool opaque = true;
    for (int y = 0; y < surface->h && opaque; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] & surface->format->Amask) != surface->format->Amask) {
                opaque = false;
                break;
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return opaque;
}

// One text block rendered white at some pixel size: the glyphs, and when
// outlined the outline glyphs, both with `margin` pixels around the block.
struct TextImage {
    SDL_Texture* fill = nullptr;
    SDL_Texture* outline = nullptr;
    int width = 0, height = 0;
    int margin = 0;
};

SDL_Surface* newWhiteSurface(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                                          SDL_PIXELFORMAT_ARGB8888);
    // Transparent white, so that blending white glyphs onto it keeps their
    // colour at the edges instead of darkening them.
    if (surface) SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    return surface;
}

}  // namespace

// ---- letterbox ----

Letterbox Letterbox::fit(Size design, float targetWidth, float targetHeight) {
    Letterbox box;
    box.design = design;
    if (design.width <= 0 || design.height <= 0 || targetWidth <= 0 || targetHeight <= 0) return box;
    box.scale = std::min(targetWidth / design.width, targetHeight / design.height);
    box.offset = {(targetWidth - design.width * box.scale) / 2,
                  (targetHeight - design.height * box.scale) / 2};
    return box;
}

Vec2 Letterbox::toDesign(Vec2 pixel) const {
    return {(pixel.x - offset.x) / scale, design.height - (pixel.y - offset.y) / scale};
}

Vec2 Letterbox::toPixel(Vec2 p) const {
    return {offset.x + p.x * scale, offset.y + (design.height - p.y) * scale};
}

AffineTransform Letterbox::designToPixel() const {
    return {scale, 0, 0, -scale, offset.x, offset.y + design.height * scale};
}

// ---- canvas ----

struct SdlCanvas::Impl {
    SDL_Renderer* renderer;
    Letterbox letterbox;
    AffineTransform designToPixel;
    SDL_Rect designArea{};
    std::vector<SDL_Rect> clips;

    std::unordered_map<std::string, LoadedImage> images;
    std::unordered_set<std::string> failedImages;

    using TextEntry = std::pair<std::string, TextImage>;
    std::list<TextEntry> texts;  // most recently used first
    std::unordered_map<std::string, std::list<TextEntry>::iterator> textIndex;

    Impl(SDL_Renderer* r, const Letterbox& box, Uint32 surfaceFormat) : renderer(r) {
        setLetterbox(box);
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return;
        software = true;
        if (SDL_Window* window = SDL_RenderGetWindow(r)) {
            SDL_Surface* windowSurface = SDL_GetWindowSurface(window);
            surfaceFormat = windowSurface ? windowSurface->format->format : Uint32{SDL_PIXELFORMAT_UNKNOWN};
        }
        if (surfaceFormat != SDL_PIXELFORMAT_UNKNOWN)
            bandFormat =
                SDL_ISPIXELFORMAT_ALPHA(surfaceFormat) ? surfaceFormat : Uint32{SDL_PIXELFORMAT_ARGB8888};
    }

    // A translucent fill of an upright rectangle on whole pixels, drawn as
    // SDL's software renderer draws the two triangles of it (each into a
    // zeroed surface the size of the rectangle, then blended onto the
    // target), without making two such surfaces on every frame: a band of
    // the colour, made once, is blended row after row over the rectangle by
    // the same blitter, which gives every pixel the same value. False when
    // the renderer is not that software one or the rectangle is not on
    // whole pixels; the triangles are drawn then.
    bool fillBands(float left, float top, float right, float bottom, Color4B color) {
        if (bandFormat == SDL_PIXELFORMAT_UNKNOWN) return false;
        for (float edge : {left, top, right, bottom})
            if (edge != std::floor(edge) || std::fabs(edge) > 1 << 20) return false;
        const int x = static_cast<int>(left), y = static_cast<int>(top);
        const int w = static_cast<int>(right) - x, h = static_cast<int>(bottom) - y;
        if (w <= 0 || h <= 0) return true;
        const Uint32 rgba =
            (Uint32{color.r} << 24) | (Uint32{color.g} << 16) | (Uint32{color.b} << 8) | color.a;
        if (!band || bandWidth != w || bandColor != rgba) {
            if (band) SDL_DestroyTexture(band);
            band = SDL_CreateTexture(renderer, bandFormat, SDL_TEXTUREACCESS_STATIC, w, kBandRows);
            SDL_PixelFormat* format = band ? SDL_AllocFormat(bandFormat) : nullptr;
            if (!format) {
                if (band) SDL_DestroyTexture(band);
                band = nullptr;
                bandFormat = SDL_PIXELFORMAT_UNKNOWN;  // not again
                return false;
            }
            const std::vector<Uint32> pixels(static_cast<std::size_t>(w) * kBandRows,
                                             SDL_MapRGBA(format, color.r, color.g, color.b, color.a));
            SDL_FreeFormat(format);
            SDL_UpdateTexture(band, nullptr, pixels.data(), w * 4);
            SDL_SetTextureBlendMode(band, SDL_BLENDMODE_BLEND);
            bandWidth = w;
            bandColor = rgba;
        }
        for (int row = y; row < y + h; row += kBandRows) {
            const int rows = std::min(kBandRows, y + h - row);
            const SDL_Rect from{0, 0, w, rows}, to{x, row, w, rows};
            SDL_RenderCopy(renderer, band, &from, &to);
        }
        return true;
    }
    bool software = false;
    static constexpr int kBandRows = 16;
    Uint32 bandFormat = SDL_PIXELFORMAT_UNKNOWN;
    SDL_Texture* band = nullptr;
    int bandWidth = 0;
    Uint32 bandColor = 0;

    // Pre-tinted copies, most recently used first. A software renderer
    // blends an untinted copy on a fast path; modulating every pixel on
    // every frame is several times slower.
    struct Prepared {
        SDL_Texture* texture;
        std::size_t bytes;
        // Every pixel of the copy has full alpha, so it can be copied rather
        // than blended (the opaque middle and edges of a nine-slice plate
        // whose corners are round).
        bool opaque;
    };
    // What a prepared copy is made of: the picture (by its cache entry,
    // which lives as long as the canvas), the region, the size and the tint.
    struct PreparedKey {
        const LoadedImage* image;
        int x, y, w, h, width, height;
        Uint32 tint;
        bool operator==(const PreparedKey&) const = default;
    };
    struct PreparedKeyHash {
        std::size_t operator()(const PreparedKey& k) const {
            std::size_t h = std::hash<const void*>()(k.image);
            for (long long v :
                 {static_cast<long long>(k.x), static_cast<long long>(k.y), static_cast<long long>(k.w),
                  static_cast<long long>(k.h), static_cast<long long>(k.width),
                  static_cast<long long>(k.height), static_cast<long long>(k.tint)}) {
                h = h * 1000003u ^ std::hash<long long>()(v);
            }
            return h;
        }
    };
    using TintEntry = std::pair<PreparedKey, Prepared>;
    std::list<TintEntry> tinted;
    std::unordered_map<PreparedKey, std::list<TintEntry>::iterator, PreparedKeyHash> tintIndex;
    std::size_t preparedBytes = 0;
    std::size_t preparedPeak = 0;

    ~Impl() {
        for (auto& [path, image] : images) {
            if (image.texture) SDL_DestroyTexture(image.texture);
            SDL_FreeSurface(image.pixels);
        }
        for (auto& entry : tinted) SDL_DestroyTexture(entry.second.texture);
        if (band) SDL_DestroyTexture(band);
        if (turnedFormat) SDL_FreeFormat(turnedFormat);
        for (auto& entry : texts) destroy(entry.second);
    }

    static void destroy(TextImage& image) {
        if (image.fill) SDL_DestroyTexture(image.fill);
        if (image.outline) SDL_DestroyTexture(image.outline);
    }

    void setLetterbox(const Letterbox& box) {
        letterbox = box;
        designToPixel = box.designToPixel();
        int x0 = static_cast<int>(std::lround(box.offset.x));
        int y0 = static_cast<int>(std::lround(box.offset.y));
        int x1 = static_cast<int>(std::lround(box.offset.x + box.design.width * box.scale));
        int y1 = static_cast<int>(std::lround(box.offset.y + box.design.height * box.scale));
        designArea = {x0, y0, x1 - x0, y1 - y0};
        clips.clear();
        applyClip();
    }

    const SDL_Rect& currentClip() const { return clips.empty() ? designArea : clips.back(); }
    bool clippedAway() const { return currentClip().w <= 0 || currentClip().h <= 0; }

    void applyClip() {
        // An empty rectangle would switch SDL's clipping off; drawing is
        // skipped instead while the clip is empty.
        if (!clippedAway()) SDL_RenderSetClipRect(renderer, &currentClip());
    }

    // `turned`: the quad's edges are not the target's axes. SDL's software
    // renderer turns pairs of triangles that form an upright rectangle into
    // a blit and gets the texture's orientation wrong when the quad was
    // turned by a multiple of 90°, so such quads go as four triangles around
    // their centre, which it draws as geometry.
    void drawQuad(SDL_Texture* texture, const SDL_Vertex (&corners)[4], bool turned = false) {
        if (!texture || !turned) {
            static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(renderer, texture, corners, 4, kIndices, 6);
            return;
        }
        SDL_Vertex vertices[5];
        aroundCentre(corners, vertices);
        SDL_RenderGeometry(renderer, texture, vertices, 5, kTurnedIndices, 12);
    }
    // A turned quad's four triangles: each corner pair with the centre.
    static constexpr int kTurnedIndices[12] = {4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0};
    static void aroundCentre(const SDL_Vertex (&corners)[4], SDL_Vertex (&vertices)[5]) {
        for (int i = 0; i < 4; ++i) vertices[i] = corners[i];
        vertices[4] = corners[0];
        SDL_Vertex& centre = vertices[4];
        centre.position = {(corners[0].position.x + corners[2].position.x) / 2,
                           (corners[0].position.y + corners[2].position.y) / 2};
        centre.tex_coord = {(corners[0].tex_coord.x + corners[2].tex_coord.x) / 2,
                            (corners[0].tex_coord.y + corners[2].tex_coord.y) / 2};
    }

    // A turned picture drawn as drawQuad would, its triangles blended
    // straight into the software renderer's surface (detail/TriangleBlit.h)
    // rather than through SDL's general triangle blitter, which divides
    // twice per pixel of each triangle's bounding box. False, having drawn
    // nothing, when that surface is unknown, the renderer is scaled or
    // offset, or the texture's pixels cannot be read (a static texture);
    // drawQuad draws it then.
    bool blendTurned(SDL_Texture* texture, const SDL_Vertex (&corners)[4], bool additive) {
        if (!target || !turnedFormat) return false;
        for (const SDL_Vertex& corner : corners) {
            const SDL_FPoint& uv = corner.tex_coord;
            if (!(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1)) return false;
            if (!(std::fabs(corner.position.x) < 1 << 24 && std::fabs(corner.position.y) < 1 << 24))
                return false;
            if (corner.color.r != corners[0].color.r || corner.color.g != corners[0].color.g ||
                corner.color.b != corners[0].color.b || corner.color.a != corners[0].color.a)
                return false;
        }
        float scaleX = 0, scaleY = 0;
        SDL_RenderGetScale(renderer, &scaleX, &scaleY);
        SDL_Rect viewport{};
        SDL_RenderGetViewport(renderer, &viewport);
        if (scaleX != 1 || scaleY != 1 || viewport.x != 0 || viewport.y != 0) return false;
        Uint32 format = 0;
        int w = 0, h = 0;
        if (SDL_QueryTexture(texture, &format, nullptr, &w, &h) != 0 || format != turnedFormat->format)
            return false;
        // Queued drawing lands first; the lock itself waits for whatever
        // still reads the texture.
        SDL_RenderFlush(renderer);
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
        SDL_Vertex vertices[5];
        aroundCentre(corners, vertices);
        sdl::TriangleVertex points[5];
        for (int i = 0; i < 5; ++i) points[i] = sdl::triangleVertex(vertices[i], w, h);
        const SDL_Rect& c = currentClip();
        const int x0 = std::max(c.x, 0), y0 = std::max(c.y, 0);
        const SDL_Rect clip{x0, y0, std::min(c.x + c.w, target->w) - x0, std::min(c.y + c.h, target->h) - y0};
        if (clip.w > 0 && clip.h > 0) {
            const sdl::TriangleSource source{pixels, pitch, turnedFormat};
            for (int i = 0; i < 12; i += 3)
                sdl::blendTriangle(source, *target, clip, points[kTurnedIndices[i]],
                                   points[kTurnedIndices[i + 1]], points[kTurnedIndices[i + 2]],
                                   corners[0].color, additive);
        }
        SDL_UnlockTexture(texture);
        return true;
    }
    // The surface the software renderer draws into, when the canvas was
    // told it, and the format of picture textures when the blend above
    // can read it.
    SDL_Surface* target = nullptr;
    SDL_PixelFormat* turnedFormat = nullptr;

    const LoadedImage* image(const std::string& path) {
        if (auto it = images.find(path); it != images.end()) return &it->second;
        if (failedImages.count(path)) return nullptr;
        SDL_Surface* surface = IMG_Load(path.c_str());
        // One pixel layout for every picture, whatever the file holds (RGB,
        // palette, grey), so tinted and stretched copies can be made alike.
        if (surface && surface->format->format != SDL_PIXELFORMAT_RGBA32) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(surface);
            surface = converted;
        }
        if (!surface) {
            logError("[canvas] cannot load image \"%s\": %s", path.c_str(), IMG_GetError());
            failedImages.insert(path);
            return nullptr;
        }
        LoadedImage loaded;
        loaded.width = surface->w;
        loaded.height = surface->h;
        loaded.pixels = surface;
        loaded.opaque = fullyOpaque(surface);
        // References into the map stay valid as it grows, so the finer copy
        // can be loaded (and linked) after this entry is in place.
        LoadedImage& kept = images.emplace(path, loaded).first->second;
        const std::string finer = detailedPath(path);
        std::error_code ec;
        if (!finer.empty() && std::filesystem::exists(finer, ec)) {
            const LoadedImage* twice = image(finer);
            if (twice && twice->width == 2 * kept.width && twice->height == 2 * kept.height)
                kept.detailed = twice;
        }
        return &kept;
    }

    // The picture as a texture, made the first time it is drawn as it is;
    // null (logged once) when the renderer cannot make it.
    SDL_Texture* textureOf(const LoadedImage& image) {
        if (!image.texture && !image.noTexture) {
            image.texture = software ? pixelsIntoTexture(image) : nullptr;
            if (!image.texture) image.texture = SDL_CreateTextureFromSurface(renderer, image.pixels);
            if (image.texture) {
                SDL_SetTextureScaleMode(image.texture, SDL_ScaleModeLinear);
                // An accelerated renderer tints and stretches as it draws
                // (no copies are made from the pixels), and its texture
                // holds them: a second copy in the heap would only wait.
                if (!software) {
                    SDL_FreeSurface(image.pixels);
                    image.pixels = nullptr;
                }
            } else {
                logError("[canvas] cannot make a texture of a %d x %d picture: %s", image.width, image.height,
                         SDL_GetError());
                image.noTexture = true;  // tried once, not on every frame
            }
        }
        return image.texture;
    }

    // A software renderer's texture is a surface of its own: the picture's
    // pixels move into it (a streaming texture of the format the renderer
    // would have chosen, so every blit from it is the same) rather than
    // being held twice. Null when that format is another one.
    SDL_Texture* pixelsIntoTexture(const LoadedImage& image) {
        chooseImageTextureFormat();
        SDL_Surface* surface = image.pixels;
        if (!surface || surface->format->format != imageTextureFormat) return nullptr;
        SDL_Texture* texture = SDL_CreateTexture(renderer, imageTextureFormat, SDL_TEXTUREACCESS_STREAMING,
                                                 surface->w, surface->h);
        if (!texture) return nullptr;
        if (SDL_UpdateTexture(texture, nullptr, surface->pixels, surface->pitch) != 0) {
            SDL_DestroyTexture(texture);
            return nullptr;
        }
        SDL_FreeSurface(surface);
        image.pixels = nullptr;
        return texture;
    }
    // The format the renderer chooses for a picture's texture, asked once.
    void chooseImageTextureFormat() {
        if (imageTextureFormat != SDL_PIXELFORMAT_UNKNOWN) return;
        imageTextureFormat = SDL_PIXELFORMAT_INDEX1LSB;  // not again, whatever happens
        if (SDL_Surface* probe = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32)) {
            if (SDL_Texture* chosen = SDL_CreateTextureFromSurface(renderer, probe)) {
                SDL_QueryTexture(chosen, &imageTextureFormat, nullptr, nullptr, nullptr);
                SDL_DestroyTexture(chosen);
            }
            SDL_FreeSurface(probe);
        }
    }
    Uint32 imageTextureFormat = SDL_PIXELFORMAT_UNKNOWN;

    // The picture's pixels as a surface, for as long as it lives: the kept
    // surface, or one over the locked texture that holds them. SDL calls a
    // lock write-only in general; its software renderer, the only one whose
    // textures take the pixels, hands out the texture's own surface (a test
    // holds the copies made either way alike).
    struct Pixels {
        SDL_Surface* surface = nullptr;
        SDL_Texture* locked = nullptr;
        Pixels() = default;
        Pixels(const Pixels&) = delete;
        Pixels& operator=(const Pixels&) = delete;
        ~Pixels() {
            if (!locked) return;
            SDL_FreeSurface(surface);
            SDL_UnlockTexture(locked);
        }
    };
    void pixelsOf(const LoadedImage& image, Pixels& out) {
        if (image.pixels) {
            out.surface = image.pixels;
            return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (!image.texture || SDL_LockTexture(image.texture, nullptr, &pixels, &pitch) != 0) return;
        out.locked = image.texture;
        out.surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, image.width, image.height, 32, pitch,
                                                         imageTextureFormat);
        if (out.surface) SDL_SetSurfaceBlendMode(out.surface, SDL_BLENDMODE_BLEND);
    }

    // A copy of `region` of the picture stretched to w × h pixels and
    // multiplied by the tint, made once and kept while it is in use, so that
    // drawing it is a plain blit.
    const Prepared* preparedTexture(const LoadedImage& image, const SDL_Rect& region, int w, int h,
                                    Color4B tint) {
        const PreparedKey key{
            &image,   region.x,
            region.y, region.w,
            region.h, w,
            h,        (Uint32{tint.r} << 24) | (Uint32{tint.g} << 16) | (Uint32{tint.b} << 8) | tint.a};
        if (auto it = tintIndex.find(key); it != tintIndex.end()) {
            tinted.splice(tinted.begin(), tinted, it->second);
            return &it->second->second;
        }
        Pixels held;
        pixelsOf(image, held);
        SDL_Surface* source = held.surface;
        if (!source) return nullptr;
        SDL_Surface* stretched = nullptr;
        if (region.w != w || region.h != h) {
            SDL_Surface* cut =
                SDL_CreateRGBSurfaceWithFormat(0, region.w, region.h, 32, source->format->format);
            stretched = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, source->format->format);
            bool ok = cut && stretched;
            if (ok) {
                SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
                SDL_Rect from = region;
                ok = SDL_BlitSurface(source, &from, cut, nullptr) == 0 &&
                     SDL_SoftStretchLinear(cut, nullptr, stretched, nullptr) == 0;
                SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
            }
            SDL_FreeSurface(cut);
            if (!ok) {
                SDL_FreeSurface(stretched);
                return nullptr;
            }
            source = stretched;
        }
        SDL_Surface* copy = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (copy) {
            SDL_Rect from = stretched ? SDL_Rect{0, 0, w, h} : region;
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_SetSurfaceColorMod(source, tint.r, tint.g, tint.b);
            SDL_SetSurfaceAlphaMod(source, tint.a);
            SDL_BlitSurface(source, &from, copy, nullptr);
            SDL_SetSurfaceColorMod(source, 255, 255, 255);
            SDL_SetSurfaceAlphaMod(source, 255);
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
        }
        SDL_FreeSurface(stretched);
        if (!copy) return nullptr;
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, copy);
        const bool opaque = fullyOpaque(copy);
        SDL_FreeSurface(copy);
        if (!texture) return nullptr;
        const std::size_t bytes = static_cast<std::size_t>(w) * h * 4;
        tinted.emplace_front(key, Prepared{texture, bytes, opaque});
        tintIndex[key] = tinted.begin();
        preparedBytes += bytes;
        while (preparedBytes > kMaxPreparedBytes && tinted.size() > 1) {
            preparedBytes -= tinted.back().second.bytes;
            SDL_DestroyTexture(tinted.back().second.texture);
            tintIndex.erase(tinted.back().first);
            tinted.pop_back();
        }
        preparedPeak = std::max(preparedPeak, preparedBytes);
        return &tinted.front().second;
    }

    const TextImage* textImage(const sdl::FontFace& face, int pixelSize, int outline, TextAlignH align,
                               const std::vector<std::string>& lines) {
        std::string key = face.file + '|' + std::to_string(face.index) + (face.embolden ? "|b|" : "|") +
                          std::to_string(pixelSize) + '|' + std::to_string(outline) + '|' +
                          std::to_string(static_cast<int>(align)) + '|';
        for (const std::string& line : lines) key += line + '\n';
        if (auto it = textIndex.find(key); it != textIndex.end()) {
            texts.splice(texts.begin(), texts, it->second);
            return &it->second->second;
        }
        TextImage rendered = render(face, pixelSize, outline, align, lines);
        if (!rendered.fill) return nullptr;
        texts.emplace_front(key, rendered);
        textIndex[key] = texts.begin();
        if (texts.size() > kMaxCachedTexts) {
            destroy(texts.back().second);
            textIndex.erase(texts.back().first);
            texts.pop_back();
        }
        return &texts.front().second;
    }

    TextImage render(const sdl::FontFace& face, int pixelSize, int outline, TextAlignH align,
                     const std::vector<std::string>& lines) {
        TextImage out;
        TTF_Font* font = sdl::openFont(face, pixelSize);
        TTF_Font* outlineFont = outline > 0 ? sdl::openFont(face, pixelSize, outline) : nullptr;
        if (!font) return out;
        // Reopening may close the least recently used font; the fill font
        // was just used, so it stays open.
        int skip = TTF_FontLineSkip(font);
        int widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, sdl::lineWidth(font, line));
        out.margin = outlineFont ? outline : 0;
        out.width = widest + 2 * out.margin;
        out.height = static_cast<int>(lines.size()) * skip + 2 * out.margin;

        SDL_Surface* fill = newWhiteSurface(out.width, out.height);
        SDL_Surface* stroke = outlineFont ? newWhiteSurface(out.width, out.height) : nullptr;
        const SDL_Color white{255, 255, 255, 255};
        for (std::size_t i = 0; i < lines.size() && fill; ++i) {
            if (lines[i].empty()) continue;
            int w = sdl::lineWidth(font, lines[i]);
            int x = align == TextAlignH::Left     ? 0
                    : align == TextAlignH::Center ? (widest - w) / 2
                                                  : widest - w;
            int y = static_cast<int>(i) * skip;
            if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, lines[i].c_str(), white)) {
                SDL_Rect at{x + out.margin, y + out.margin, 0, 0};
                SDL_BlitSurface(glyphs, nullptr, fill, &at);
                SDL_FreeSurface(glyphs);
            }
            if (stroke) {
                if (SDL_Surface* glyphs = TTF_RenderUTF8_Blended(outlineFont, lines[i].c_str(), white)) {
                    SDL_Rect at{x, y, 0, 0};
                    SDL_BlitSurface(glyphs, nullptr, stroke, &at);
                    SDL_FreeSurface(glyphs);
                }
            }
        }
        auto upload = [&](SDL_Surface* surface) -> SDL_Texture* {
            if (!surface) return nullptr;
            SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
            if (texture) {
                SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
            }
            return texture;
        };
        out.fill = upload(fill);
        out.outline = upload(stroke);
        return out;
    }
};

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, const Letterbox& letterbox, std::uint32_t surfaceFormat)
    : impl_(std::make_unique<Impl>(renderer, letterbox, surfaceFormat)) {
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

SdlCanvas::~SdlCanvas() = default;

const std::size_t SdlCanvas::kPreparedBudgetBytes = kMaxPreparedBytes;

void SdlCanvas::drawsInto(SDL_Surface* surface) {
    Impl& impl = *impl_;
    impl.target = nullptr;
    if (!surface || !impl.software) return;
    if (!impl.turnedFormat) {
        impl.chooseImageTextureFormat();
        if (impl.imageTextureFormat != SDL_PIXELFORMAT_INDEX1LSB)
            impl.turnedFormat = SDL_AllocFormat(impl.imageTextureFormat);
    }
    if (impl.turnedFormat && sdl::triangleBlitSupports(*impl.turnedFormat, *surface->format))
        impl.target = surface;
}

std::size_t SdlCanvas::preparedPeakBytes() const {
    return impl_->preparedPeak;
}

void SdlCanvas::setLetterbox(const Letterbox& letterbox) {
    impl_->setLetterbox(letterbox);
}
const Letterbox& SdlCanvas::letterbox() const {
    return impl_->letterbox;
}

void SdlCanvas::fillRect(const AffineTransform& transform, const Rect& rect, Color4B color) {
    if (impl_->clippedAway() || color.a == 0) return;
    AffineTransform full = impl_->designToPixel * transform;
    if (full.b == 0 && full.c == 0 && color.a != 255) {
        const Vec2 a = full.apply({rect.minX(), rect.minY()}), b = full.apply({rect.maxX(), rect.maxY()});
        if (impl_->fillBands(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                             color))
            return;
    }
    SDL_Vertex corners[4] = {vertex(full.apply({rect.minX(), rect.minY()}), color),
                             vertex(full.apply({rect.maxX(), rect.minY()}), color),
                             vertex(full.apply({rect.maxX(), rect.maxY()}), color),
                             vertex(full.apply({rect.minX(), rect.maxY()}), color)};
    impl_->drawQuad(nullptr, corners);
}

void SdlCanvas::fillPolygon(const AffineTransform& transform, const std::vector<Vec2>& points,
                            Color4B color) {
    if (impl_->clippedAway() || color.a == 0 || points.size() < 3) return;
    AffineTransform full = impl_->designToPixel * transform;
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(points.size());
    for (Vec2 p : points) vertices.push_back(vertex(full.apply(p), color));
    std::vector<int> indices;
    indices.reserve((points.size() - 2) * 3);
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
        indices.insert(indices.end(), {0, i, i + 1});
    }
    SDL_RenderGeometry(impl_->renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
}

void SdlCanvas::drawLine(const AffineTransform& transform, Vec2 from, Vec2 to, float width, Color4B color) {
    if (impl_->clippedAway() || color.a == 0) return;
    AffineTransform full = impl_->designToPixel * transform;
    Vec2 along = (to - from).normalized();
    if (width <= 0 || along == Vec2{}) {
        Vec2 a = full.apply(from), b = full.apply(to);
        SDL_SetRenderDrawColor(impl_->renderer, color.r, color.g, color.b, color.a);
        SDL_RenderDrawLineF(impl_->renderer, a.x, a.y, b.x, b.y);
        return;
    }
    Vec2 side = Vec2{-along.y, along.x} * (width / 2);
    SDL_Vertex corners[4] = {vertex(full.apply(from - side), color), vertex(full.apply(to - side), color),
                             vertex(full.apply(to + side), color), vertex(full.apply(from + side), color)};
    impl_->drawQuad(nullptr, corners);
}

void SdlCanvas::drawTexture(const AffineTransform& transform, const Texture& texture, const Rect& source,
                            bool rotated, const Rect& dest, Color4B tint, bool flipX, bool flipY,
                            BlendMode blend) {
    drawImage(transform, texture.path(), source, rotated, dest, tint, flipX, flipY, blend);
}

void SdlCanvas::drawImage(const AffineTransform& transform, const std::string& path, const Rect& source,
                          bool rotated, const Rect& dest, Color4B tint, bool flipX, bool flipY,
                          BlendMode blend) {
    if (impl_->clippedAway() || tint.a == 0) return;
    const LoadedImage* image = impl_->image(path);
    if (!image) return;
    Rect region = source.size.width > 0 && source.size.height > 0
                      ? source
                      : Rect{0, 0, static_cast<float>(image->width), static_cast<float>(image->height)};
    AffineTransform full = impl_->designToPixel * transform;
    // A half turn leaves the edges on the target's axes, but the float sine
    // of π is not exactly 0: within rounding of that, the picture is drawn
    // as the mirrored blit it is, not as triangles.
    if (full.b != 0 || full.c != 0) {
        const float axes = std::fabs(full.a) + std::fabs(full.d),
                    skew = std::fabs(full.b) + std::fabs(full.c);
        if (skew <= axes * 1e-5f) full.b = full.c = 0;
    }
    if (image->detailed && region.size.width > 0) {
        // Enlarged by a quarter or more (big score digits, a large window),
        // the picture is drawn from its twice-as-fine copy: sharp edges
        // instead of a blurred stretch, at the same size on screen.
        const float pixelsPerUnit = std::sqrt(std::fabs(full.a * full.d - full.b * full.c));
        if (pixelsPerUnit * dest.size.width / region.size.width >= 1.25f) {
            image = image->detailed;
            region = {region.origin.x * 2, region.origin.y * 2, region.size.width * 2,
                      region.size.height * 2};
        }
    }
    if (rotated) std::swap(region.size.width, region.size.height);  // as it lies in the texture
    const float imageWidth = static_cast<float>(image->width),
                imageHeight = static_cast<float>(image->height);
    float u0 = region.minX() / imageWidth, u1 = region.maxX() / imageWidth;
    float v0 = region.minY() / imageHeight, v1 = region.maxY() / imageHeight;

    if (!rotated && full.b == 0 && full.c == 0) {
        // Upright (scaled or mirrored) pictures are the common case and go as
        // one blit, which a software renderer does many times faster than
        // textured triangles.
        Vec2 topLeft = full.apply({dest.minX(), dest.maxY()});
        Vec2 bottomRight = full.apply({dest.maxX(), dest.minY()});
        bool mirrorX = topLeft.x > bottomRight.x, mirrorY = topLeft.y > bottomRight.y;
        // Each edge snaps to a whole pixel on its own, so pictures that meet
        // in design units (the nine pieces of a stretched plate) meet on
        // screen too: rounding the edges of each piece apart left a column
        // of no one's pixels between two pieces at most window sizes.
        auto snapped = [](float low, float high) {
            float a = std::round(low), b = std::round(high);
            return std::pair{a, b > a || high <= low ? b : a + 1};
        };
        auto [left, right] = snapped(std::min(topLeft.x, bottomRight.x), std::max(topLeft.x, bottomRight.x));
        auto [top, bottom] = snapped(std::min(topLeft.y, bottomRight.y), std::max(topLeft.y, bottomRight.y));
        SDL_FRect to{left, top, right - left, bottom - top};
        SDL_Rect from{static_cast<int>(std::lround(region.minX())),
                      static_cast<int>(std::lround(region.minY())),
                      static_cast<int>(std::lround(region.size.width)),
                      static_cast<int>(std::lround(region.size.height))};
        // A sliver of the picture narrower than a pixel (a bar that has just
        // begun to fill) has nothing to stretch.
        if (from.w <= 0 || from.h <= 0) return;
        int flip =
            ((flipX != mirrorX) ? SDL_FLIP_HORIZONTAL : 0) | ((flipY != mirrorY) ? SDL_FLIP_VERTICAL : 0);
        const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
        const int w = static_cast<int>(std::lround(to.w)), h = static_cast<int>(std::lround(to.h));
        const bool stretched = w != from.w || h != from.h;
        // Huge stretches (a zoom effect) are drawn directly rather than kept,
        // and only a software renderer is given copies: an accelerated one
        // modulates and filters every pixel as it draws at no extra cost.
        const bool prepare = impl_->software && (!plain || stretched) && w > 0 && h > 0 &&
                             static_cast<long>(w) * h <= (1L << 21);
        SDL_Texture* texture = prepare ? nullptr : impl_->textureOf(*image);
        if (!prepare && !texture) return;
        bool opaque = plain && image->opaque;
        if (prepare) {
            const Impl::Prepared* copy = impl_->preparedTexture(*image, from, w, h, tint);
            if (!copy) return;
            texture = copy->texture;
            opaque = copy->opaque;
            from = {0, 0, w, h};
            to.w = static_cast<float>(w);
            to.h = static_cast<float>(h);
        } else if (!plain) {
            SDL_SetTextureColorMod(texture, tint.r, tint.g, tint.b);
            SDL_SetTextureAlphaMod(texture, tint.a);
        }
        const bool copyOnly = opaque && blend == BlendMode::Normal;
        SDL_SetTextureBlendMode(texture, copyOnly                       ? SDL_BLENDMODE_NONE
                                         : blend == BlendMode::Additive ? SDL_BLENDMODE_ADD
                                                                        : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyExF(impl_->renderer, texture, &from, &to, 0, nullptr,
                          static_cast<SDL_RendererFlip>(flip));
        if (!prepare && !plain) {
            SDL_SetTextureColorMod(texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture, 255);
        }
        return;
    }
    // Corners in the sprite's own frame: s runs left to right, t top to bottom.
    const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        float s = corners[i][0], t = corners[i][1];
        Vec2 at{dest.minX() + s * dest.size.width, dest.maxY() - t * dest.size.height};
        if (flipX) s = 1 - s;
        if (flipY) t = 1 - t;
        // A region stored turned clockwise holds the sprite's top edge on
        // its right side.
        float rx = rotated ? 1 - t : s, ry = rotated ? s : t;
        vertices[i] = vertex(full.apply(at), tint, u0 + rx * (u1 - u0), v0 + ry * (v1 - v0));
    }
    SDL_Texture* texture = impl_->textureOf(*image);
    if (!texture) return;
    const bool turned = full.b != 0 || full.c != 0;
    if (turned && impl_->blendTurned(texture, vertices, blend == BlendMode::Additive)) return;
    SDL_SetTextureBlendMode(texture, blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    impl_->drawQuad(texture, vertices, turned);
}

void SdlCanvas::drawText(const AffineTransform& transform, const TextDraw& text) {
    if (impl_->clippedAway() || text.text.empty() || text.fontSize <= 0) return;
    sdl::TextLayout layout = sdl::layoutText(text);
    if (!layout.font) return;

    AffineTransform full = impl_->designToPixel * transform;
    float pixelsPerUnit = std::sqrt(std::fabs(full.a * full.d - full.b * full.c));
    if (pixelsPerUnit <= 0) return;
    int pixelSize = quantizedPixelSize(text.fontSize * pixelsPerUnit);
    float scale = static_cast<float>(pixelSize) / text.fontSize;  // rendered pixels per content unit
    int outline = text.outline && text.outlineWidth > 0
                      ? std::max(1, static_cast<int>(std::lround(text.outlineWidth * scale)))
                      : 0;
    const TextImage* image = impl_->textImage(layout.face, pixelSize, outline, text.alignH, layout.lines);
    if (!image) return;

    float margin = static_cast<float>(image->margin) / scale;
    float blockWidth = static_cast<float>(image->width) / scale - 2 * margin,
          blockHeight = static_cast<float>(image->height) / scale - 2 * margin;
    const Rect& box = text.box;
    float x = text.alignH == TextAlignH::Left     ? box.minX()
              : text.alignH == TextAlignH::Center ? box.midX() - blockWidth / 2
                                                  : box.maxX() - blockWidth;
    float y = text.alignV == TextAlignV::Top      ? box.maxY() - blockHeight
              : text.alignV == TextAlignV::Center ? box.midY() - blockHeight / 2
                                                  : box.minY();
    Rect quad{x - margin, y - margin, static_cast<float>(image->width) / scale,
              static_cast<float>(image->height) / scale};

    auto draw = [&](SDL_Texture* texture, Vec2 shift, Color4B color) {
        if (!texture || color.a == 0) return;
        Rect at{quad.origin + shift, quad.size};
        SDL_Vertex vertices[4] = {vertex(full.apply({at.minX(), at.minY()}), color, 0, 1),
                                  vertex(full.apply({at.maxX(), at.minY()}), color, 1, 1),
                                  vertex(full.apply({at.maxX(), at.maxY()}), color, 1, 0),
                                  vertex(full.apply({at.minX(), at.maxY()}), color, 0, 0)};
        impl_->drawQuad(texture, vertices, full.b != 0 || full.c != 0);
    };
    SDL_Texture* silhouette = image->outline ? image->outline : image->fill;
    if (text.shadow) draw(silhouette, text.shadowOffset, text.shadowColor);
    draw(image->outline, {}, text.outlineColor);
    draw(image->fill, {}, text.color);
}

void SdlCanvas::pushClip(const AffineTransform& transform, const Rect& rect) {
    Rect bounds = (impl_->designToPixel * transform).applyToRect(rect);
    const SDL_Rect& current = impl_->currentClip();
    int x0 = std::max(current.x, static_cast<int>(std::lround(bounds.minX())));
    int y0 = std::max(current.y, static_cast<int>(std::lround(bounds.minY())));
    int x1 = std::min(current.x + current.w, static_cast<int>(std::lround(bounds.maxX())));
    int y1 = std::min(current.y + current.h, static_cast<int>(std::lround(bounds.maxY())));
    impl_->clips.push_back(SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
    impl_->applyClip();
}

void SdlCanvas::popClip() {
    if (impl_->clips.empty()) return;
    impl_->clips.pop_back();
    impl_->applyClip();
}

// ---- offscreen target ----

OffscreenTarget::OffscreenTarget(int width, int height) {
    if (width <= 0 || height <= 0) {
        error_ = "offscreen target of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
        return;
    }
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface_) {
        error_ = std::string("cannot create surface: ") + SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        error_ = std::string("cannot create software renderer: ") + SDL_GetError();
        return;
    }
    Letterbox onePixelPerUnit;
    onePixelPerUnit.design = {static_cast<float>(width), static_cast<float>(height)};
    canvas_ = std::make_unique<SdlCanvas>(renderer_, onePixelPerUnit, SDL_PIXELFORMAT_RGBA32);
    canvas_->drawsInto(surface_);
}

OffscreenTarget::~OffscreenTarget() {
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

int OffscreenTarget::width() const {
    return surface_ ? surface_->w : 0;
}
int OffscreenTarget::height() const {
    return surface_ ? surface_->h : 0;
}

void OffscreenTarget::clear(Color4B color) {
    if (!renderer_) return;
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderClear(renderer_);
}

void OffscreenTarget::drawDirectorScene() {
    if (!canvas_) return;
    Director& director = Director::instance();
    if (Node* scene = director.runningScene()) scene->visit(*canvas_, AffineTransform::identity());
    if (Node* top = director.topLayer()) top->visit(*canvas_, AffineTransform::identity());
}

Color4B OffscreenTarget::pixel(int x, int y) {
    if (!renderer_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
    SDL_RenderFlush(renderer_);
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + x * 4, 4);
    Color4B c;
    SDL_GetRGBA(value, surface_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

bool OffscreenTarget::savePng(const std::string& path, std::string& error) {
    if (!renderer_) {
        error = error_;
        return false;
    }
    SDL_RenderFlush(renderer_);
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        error = "cannot write \"" + path + "\": " + IMG_GetError();
        return false;
    }
    return true;
}

bool renderScreenshot(const std::string& pngPath, std::string& error) {
    Size size = Director::instance().winSize();
    OffscreenTarget target(static_cast<int>(std::lround(size.width)),
                           static_cast<int>(std::lround(size.height)));
    if (!target.ok()) {
        error = target.error();
        return false;
    }
    target.clear({0, 0, 0, 255});
    target.drawDirectorScene();
    return target.savePng(pngPath, error);
}

}  // namespace engine
