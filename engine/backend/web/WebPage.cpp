#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/backend/sdl/detail/WindowLoop.h"
#include "engine/backend/web/WebBackend.h"

namespace engine::web {
namespace {

constexpr char kCanvas[] = "#canvas";
constexpr double kFrameMs = 1000.0 / 60.0;
// More frames than this owed at once (a tab that was away, a long stall)
// and the game starts afresh rather than rushing through them.
constexpr int kMostFramesAPass = 4;

struct Page {
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<WindowLoop> loop;
    int width = 0, height = 0;
    double startMs = 0;
    long long framesRun = 0;
    bool held = false;
    std::vector<double> passTimes;
};
constexpr std::size_t kMostPassTimes = 36000;
Page* s_page = nullptr;

// The canvas drawn at the size the page shows it (CSS pixels times the
// device's ratio), but never finer than the design size: the renderer is a
// software one, and pixels past the design's add cost and no detail.
void fitCanvas(Page& page) {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size(kCanvas, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS || cssW < 1 ||
        cssH < 1)
        return;
    const Size design = Director::instance().winSize();
    const double ratio =
        std::min({emscripten_get_device_pixel_ratio(), static_cast<double>(design.width) / cssW,
                  static_cast<double>(design.height) / cssH});
    const int w = std::max(1, static_cast<int>(std::lround(cssW * std::max(ratio, 0.25))));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * std::max(ratio, 0.25))));
    if (w == page.width && h == page.height) return;
    page.width = w;
    page.height = h;
    SDL_SetWindowSize(page.window, w, h);
}

// The game's frames owed since the page started, at 60 per second.
int framesOwed(Page& page) {
    const double now = emscripten_get_now();
    if (page.held) {
        page.startMs = now - static_cast<double>(page.framesRun) * kFrameMs;
        return 0;
    }
    long long due = static_cast<long long>((now - page.startMs) / kFrameMs);
    if (due - page.framesRun > kMostFramesAPass) {
        page.startMs = now - static_cast<double>(page.framesRun) * kFrameMs;
        due = page.framesRun + 1;
    }
    const int frames = static_cast<int>(std::max<long long>(due - page.framesRun, 0));
    page.framesRun += frames;
    return frames;
}

void pass() {
    Page& page = *s_page;
    fitCanvas(page);
    const double start = emscripten_get_now();
    const bool going = page.loop->pass();
    if (page.passTimes.size() >= kMostPassTimes)
        page.passTimes.erase(page.passTimes.begin(), page.passTimes.begin() + kMostPassTimes / 2);
    page.passTimes.push_back(emscripten_get_now() - start);
    if (!going) {
        emscripten_cancel_main_loop();
        page.loop.reset();
        engine::log(LogLevel::Info, "[web] the game has ended");
        EM_ASM({
            if (Module.onGameEnded) Module.onGameEnded();
        });
    }
}

EM_BOOL visibilityChanged(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    if (s_page && s_page->loop) s_page->loop->setAway(event->hidden != 0);
    return EM_FALSE;
}

}  // namespace

int runPage(const WindowOptions& options) {
    if (s_page) {
        std::fprintf(stderr, "the page already runs a game\n");
        return 1;
    }
    // The page's own stylesheet sizes the canvas; SDL keeps to it.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, kCanvas);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "cannot draw on the page: %s\n", SDL_GetError());
        return 1;
    }
    auto page = std::make_unique<Page>();
    page->options = options;
    const Size design = Director::instance().winSize();
    page->window = SDL_CreateWindow(options.title.c_str(), 0, 0, static_cast<int>(design.width),
                                    static_cast<int>(design.height), 0);
    // The software renderer draws every pixel as the offscreen pictures and
    // the desktop's screenshots do, with or without a GPU.
    if (page->window) page->renderer = SDL_CreateRenderer(page->window, -1, SDL_RENDERER_SOFTWARE);
    if (!page->renderer) {
        std::fprintf(stderr, "cannot draw on the page: %s\n", SDL_GetError());
        if (page->window) SDL_DestroyWindow(page->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    Page* raw = page.get();
    if (!page->options.framesThisPass) page->options.framesThisPass = [raw] { return framesOwed(*raw); };
    page->loop = std::make_unique<WindowLoop>(page->window, page->renderer, page->options);
    page->startMs = emscripten_get_now();
    s_page = page.release();
    fitCanvas(*s_page);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, visibilityChanged);
    // 0 fps: the browser's animation frames; returns to main at once.
    emscripten_set_main_loop(pass, 0, 0);
    return 0;
}

void holdFrames(bool held) {
    if (s_page) s_page->held = held;
}

std::vector<double> takePassTimes() {
    if (!s_page) return {};
    return std::exchange(s_page->passTimes, {});
}

}  // namespace engine::web

// The browser's back navigation (the page's history entry popped, see
// web/shell.html): the device's back key, pressed and released.
extern "C" EMSCRIPTEN_KEEPALIVE void vortalin_back() {
    engine::EventDispatcher& events = engine::Director::instance().eventDispatcher();
    events.dispatchKey(engine::KeyCode::Back, true);
    events.dispatchKey(engine::KeyCode::Back, false);
}
