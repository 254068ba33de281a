// The SDL2 backend of the engine layer: a canvas that draws the node tree on
// an SDL renderer (a window or an offscreen surface), text through SDL_ttf
// with fonts found by fontconfig, PNG screenshots without a display, the
// desktop window loop with mouse and keys as the device's finger and back
// key, and effects through SDL_mixer.
//
// Everything here runs on the main thread. Nothing needs a display except
// runWindow; the offscreen target and screenshots use a software renderer on
// a plain RGBA surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Canvas.h"
#include "engine/Geometry.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

// Where the design space sits in a target of pixels: scaled uniformly to
// fit, centred, with bars on the two sides that are left over.
struct Letterbox {
    Size design{720, 1280};
    // Target pixels per design unit.
    float scale = 1;
    // The target pixel of the design space's top-left corner.
    Vec2 offset;

    static Letterbox fit(Size design, float targetWidth, float targetHeight);
    // Target pixel (origin top-left, y down) to design space (origin
    // lower-left, y up), and back.
    Vec2 toDesign(Vec2 pixel) const;
    Vec2 toPixel(Vec2 designPoint) const;
    AffineTransform designToPixel() const;
};

// A canvas on an SDL renderer. Images are loaded with SDL_image the first
// time they are drawn and kept for the canvas's life; rendered text is kept
// in a bounded cache. Drawing is clipped to the design area. The renderer
// is not owned and must outlive the canvas.
class SdlCanvas : public Canvas {
  public:
    // What the tinted and stretched copies of pictures may hold at most.
    static const std::size_t kPreparedBudgetBytes;

    // `surfaceFormat`: the pixel format of the surface a software renderer
    // made for a surface (not a window) draws on.
    SdlCanvas(SDL_Renderer* renderer, const Letterbox& letterbox, std::uint32_t surfaceFormat = 0);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    // For a resized window. Drops any clips still pushed.
    void setLetterbox(const Letterbox& letterbox);
    const Letterbox& letterbox() const;

    void fillRect(const AffineTransform& transform, const Rect& rect, Color4B color) override;
    // Filled as a fan from the first point: convex polygons, or star-shaped
    // ones around their first point (pie slices).
    void fillPolygon(const AffineTransform& transform, const std::vector<Vec2>& points,
                     Color4B color) override;
    // `width` is in content units; 0 draws a one-pixel line.
    void drawLine(const AffineTransform& transform, Vec2 from, Vec2 to, float width, Color4B color) override;
    // `source` has the sprite's own (upright) size; a rotated region lies
    // in the texture as source.height × source.width pixels from its origin.
    // An empty source means the whole image.
    void drawTexture(const AffineTransform& transform, const Texture& texture, const Rect& source,
                     bool rotated, const Rect& dest, Color4B tint, bool flipX, bool flipY,
                     BlendMode blend = BlendMode::Normal) override;
    void drawText(const AffineTransform& transform, const TextDraw& text) override;
    void pushClip(const AffineTransform& transform, const Rect& rect) override;
    void popClip() override;

    // drawTexture by the image file's full path. A file that cannot be
    // loaded is logged once and draws nothing.
    void drawImage(const AffineTransform& transform, const std::string& path, const Rect& source,
                   bool rotated, const Rect& dest, Color4B tint, bool flipX, bool flipY,
                   BlendMode blend = BlendMode::Normal);

    // The most the prepared copies have held at once, in bytes.
    std::size_t preparedPeakBytes() const;

    // The surface a software renderer draws into (null: unknown, the
    // default). Told it, the canvas blends turned pictures into it directly,
    // pixel for pixel as the renderer would.
    void drawsInto(SDL_Surface* surface);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An RGBA surface of width × height pixels with a software renderer and a
// canvas mapping one design unit to one pixel: screenshots, picture tests
// and benchmarks. Needs no display and no video subsystem.
class OffscreenTarget {
  public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // False when the surface or the renderer could not be made; error() says why.
    bool ok() const { return canvas_ != nullptr; }
    const std::string& error() const { return error_; }

    SdlCanvas& canvas() { return *canvas_; }
    SDL_Surface* surface() const { return surface_; }
    int width() const;
    int height() const;

    void clear(Color4B color);
    // Draws the running scene, then the top layer, as the director would.
    void drawDirectorScene();
    // The pixel at (x, y), origin top-left; everything drawn so far is
    // flushed first. Outside the surface: transparent black.
    Color4B pixel(int x, int y);
    bool savePng(const std::string& path, std::string& error);

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlCanvas> canvas_;
    std::string error_;
};

// Draws the director's running scene and top layer on a black background at
// one pixel per design unit (Director::winSize()) and writes a PNG. False
// with the reason in `error` when nothing could be written.
bool renderScreenshot(const std::string& pngPath, std::string& error);

// Measures text with the same fonts and line breaking as SdlCanvas::drawText.
class SdlTextMeasurer : public TextMeasurer {
  public:
    Size measure(const TextDraw& text) const override;
};

// Makes a process-wide SdlTextMeasurer the engine's text measurer.
void installSdlTextMeasurer();

// Makes an SDL_mixer device the audio engine's device. Without a usable
// audio device the recording device stays and one line is logged.
void installSdlAudio();

struct WindowOptions {
    int width = 450, height = 800;
    std::string title;
    // Opens the messages about a window that cannot be opened ("NAME: ...").
    std::string programName;
    // The window was minimised / restored.
    std::function<void()> onBackground, onForeground;
    // Called at the start of every frame, before the director's frame.
    std::function<void(float)> beforeFrame;
    // False: the mouse and the back key do not reach the game (a replay
    // plays its own inputs); keys still go to onKey.
    bool playerInput = true;
    // Every key pressed (an SDL keycode), for controls of the desktop's own.
    std::function<void(int key)> onKey;
    // How many frames of the director to run in this pass of the loop: 1
    // normally, 0 while paused, more to skip ahead. Empty: always 1.
    std::function<int()> framesThisPass;
    // Drawn after the director's frame, in design units.
    std::function<void(Canvas& canvas)> drawOverlay;
};

// Opens a resizable window showing the design space (Director::winSize())
// letterboxed, and runs the 60 fps loop until Director::hasEnded(). The left
// mouse button is touch 0, Escape and Backspace the back key, closing the
// window ends the director. While an edit box has the focus, typed text,
// Backspace and Return go to it and Escape closes its keyboard. Returns 0,
// or 1 with a message on standard error when no window can be opened.
int runWindow(const WindowOptions& options);

}  // namespace engine
