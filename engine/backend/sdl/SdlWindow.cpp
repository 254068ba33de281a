/*
 * Runs the game in an SDL window. runWindow brings up SDL video, a window and a renderer, then
 * repeats WindowLoop::pass until the director has ended, pacing passes to about 60 a second. A
 * pass drains the SDL events, turning them into touches, keys, edit box input or foreground and
 * background calls, then steps and draws the game and presents one picture. The loop lends its
 * canvas to the Director for as long as it lives, so it has to be destroyed before the renderer.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/detail/WindowLoop.h"

namespace engine {
namespace {

EditBox* editing() {
    return EditBox::focused();
}

}  // namespace

// One pass of the window's loop, driven by whoever owns the frames: the
// desktop's own 60 fps loop (runWindow) or the browser's (the web backend).
WindowLoop::WindowLoop(SDL_Window* window, SDL_Renderer* renderer, const WindowOptions& options)
    : window_(window), renderer_(renderer), options_(options), canvas_(renderer, outputLetterbox()) {
    Director& director = Director::instance();
    // The Director is given a pointer to a member of this object, so the earlier canvas is kept
    // for the destructor to put back.
    previousCanvas_ = director.canvas();
    director.setCanvas(&canvas_);
}

WindowLoop::~WindowLoop() {
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    Director::instance().setCanvas(previousCanvas_);
}

bool WindowLoop::pass() {
    Director& director = Director::instance();
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
    // A quit among the events ends the pass before anything is stepped or drawn.
    if (director.hasEnded()) return false;
    // Runs after the events because a touch may have moved the focus, and before the next pass
    // polls for typed text.
    syncTextInput();

    const float dt = director.animationInterval();
    // Without the hook a pass steps one frame. A count of 3 steps and draws three times but shows
    // only the third; zero or less redraws the standing scene.
    const int frames = options_.framesThisPass ? options_.framesThisPass() : 1;
    // Fitted afresh on each pass, since the output size can change between passes.
    canvas_.setLetterbox(outputLetterbox());
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (frames <= 0) {
        // Paused: the same picture again, without a step of the game.
        if (Node* scene = director.runningScene()) scene->visit(canvas_, AffineTransform::identity());
        if (Node* top = director.topLayer()) top->visit(canvas_, AffineTransform::identity());
    }
    // A frame may itself end the game, so that is checked before each step and the remaining
    // frames are dropped.
    for (int i = 0; i < frames && !director.hasEnded(); ++i) {
        if (options_.beforeFrame) options_.beforeFrame(dt);
        // Frames skipped over are stepped, and only the last is shown.
        if (i + 1 == frames) {
            // Wipes what the skipped frames drew, so the last one starts on black.
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
        }
        director.drawFrame(dt);
    }
    // Drawn after the scene so that it lies on top, and outside the loop so that a paused picture
    // has it too.
    if (options_.drawOverlay) options_.drawOverlay(canvas_);
    SDL_RenderPresent(renderer_);
    return !director.hasEnded();
}

Letterbox WindowLoop::outputLetterbox() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Letterbox::fit(Director::instance().winSize(), static_cast<float>(w), static_cast<float>(h));
}

// Mouse positions come in window units, which can differ from the renderer's pixels on a
// high-density display, so touches need this separate fit.
Letterbox WindowLoop::windowLetterbox() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Letterbox::fit(Director::instance().winSize(), static_cast<float>(w), static_cast<float>(h));
}

void WindowLoop::touch(TouchPhase phase, int x, int y) {
    if (!options_.playerInput) return;
    Vec2 at = windowLetterbox().toDesign({static_cast<float>(x), static_cast<float>(y)});
    Director::instance().eventDispatcher().dispatchTouch(phase, 0, at);
}

void WindowLoop::handle(const SDL_Event& event) {
    Director& director = Director::instance();
    switch (event.type) {
        case SDL_QUIT:
            director.end();
            break;
        case SDL_MOUSEBUTTONDOWN:
            // The left button acts as one finger, always sent as touch 0. The flag lets motion
            // count only between a press and its release.
            if (event.button.button == SDL_BUTTON_LEFT && !fingerDown_) {
                fingerDown_ = true;
                touch(TouchPhase::Began, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (fingerDown_) touch(TouchPhase::Moved, event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && fingerDown_) {
                fingerDown_ = false;
                touch(TouchPhase::Ended, event.button.x, event.button.y);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            key(event.key);
            break;
        case SDL_TEXTINPUT:
            if (EditBox* box = editing()) box->insertText(event.text.text);
            break;
        case SDL_WINDOWEVENT:
            window(event.window.event);
            break;
        default:
            break;
    }
}

void WindowLoop::key(const SDL_KeyboardEvent& key) {
    const bool pressed = key.type == SDL_KEYDOWN;
    const SDL_Keycode code = key.keysym.sym;
    // The hook hears each press, key repeats included, even when player input is off or a box has
    // the focus.
    if (pressed && options_.onKey) options_.onKey(static_cast<int>(code));
    if (!options_.playerInput) return;
    const bool back = code == SDLK_ESCAPE || code == SDLK_BACKSPACE || code == SDLK_AC_BACK;
    // While a box has the focus, editing keys are the keyboard's, as on
    // a phone whose back key first closes the keyboard.
    if (EditBox* box = editing()) {
        if (!pressed) return;
        if (code == SDLK_BACKSPACE) {
            box->deleteBackward();
        } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
            box->returnKey();
        } else if (code == SDLK_ESCAPE) {
            box->closeKeyboard();
        }
        return;
    }
    // Repeats are dropped, so holding the key down sends Back once.
    if (back && !key.repeat) Director::instance().eventDispatcher().dispatchKey(KeyCode::Back, pressed);
}

void WindowLoop::window(Uint8 what) {
    if (what == SDL_WINDOWEVENT_MINIMIZED) {
        setAway(true);
    } else if (what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_SHOWN ||
               what == SDL_WINDOWEVENT_MAXIMIZED) {
        setAway(false);
    } else if (what == SDL_WINDOWEVENT_CLOSE) {
        Director::instance().end();
    }
}

void WindowLoop::setAway(bool away) {
    // SDL can send several window events for one change, such as shown and then restored; only a
    // real change of state goes on to the callbacks.
    if (away == minimised_) return;
    minimised_ = away;
    if (away) {
        // The finger cannot be lifted while the window is away.
        if (fingerDown_) {
            fingerDown_ = false;
            Director::instance().eventDispatcher().cancelAllTouches();
        }
        if (options_.onBackground) options_.onBackground();
    } else if (options_.onForeground) {
        options_.onForeground();
    }
}

void WindowLoop::syncTextInput() {
    // Compares the focus with SDL's own state, so calling this on each pass starts or stops text
    // input only when the two differ.
    bool wanted = editing() != nullptr;
    if (wanted && !SDL_IsTextInputActive()) SDL_StartTextInput();
    if (!wanted && SDL_IsTextInputActive()) SDL_StopTextInput();
}

int runWindow(const WindowOptions& options) {
    const std::string prefix = options.programName.empty() ? "" : options.programName + ": ";
    // Each failure below prints its reason, releases what was already set up and returns 1.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "%scannot open a window: %s\n", prefix.c_str(), SDL_GetError());
        return 1;
    }
    // Without a display SDL falls back to drivers that show nothing; a player
    // would face a game running invisibly. Only an explicit choice (tests, a
    // capture) gets them.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "%sno display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
                     "use --headless --script FILE to run without one\n",
                     prefix.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "%scannot open a %dx%d window: %s\n", prefix.c_str(), options.width,
                     options.height, SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // The software renderer is the fallback where no accelerated one can be had; the error is
    // reported only if both fail.
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "%scannot draw in the window: %s\n", prefix.c_str(), SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    {
        // The inner scope destroys the loop, and with it the canvas, while the renderer is still
        // alive.
        WindowLoop loop(window, renderer, options);
        const Uint64 ticksPerFrame = SDL_GetPerformanceFrequency() / 60;
        Uint64 nextFrame = SDL_GetPerformanceCounter();
        while (loop.pass()) {
            // The deadline moves by a fixed step rather than from the current time, so a slightly
            // late pass is made up by a shorter wait.
            nextFrame += ticksPerFrame;
            Uint64 now = SDL_GetPerformanceCounter();
            if (now < nextFrame) {
                // Turns ticks into whole milliseconds, rounding down. At 1,000,000 ticks a second
                // a frame is 16,666 ticks; a pass that took 10,000 leaves 6,666, a delay of 6 ms.
                SDL_Delay(static_cast<Uint32>((nextFrame - now) * 1000 / SDL_GetPerformanceFrequency()));
            } else if (now - nextFrame > ticksPerFrame * 4) {
                // Far behind (a breakpoint, a slow frame): start afresh
                // rather than rushing through the missed frames.
                nextFrame = now;
            }
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return 0;
}

}  // namespace engine
