// The window's loop, one pass at a time: the events since the last pass
// (the mouse as the finger, Escape and Backspace as the back key, typing for
// a focused edit box, the window's lifecycle), then the director's frames
// and the picture. The desktop runs passes at 60 per second (runWindow); a
// browser runs one per animation frame (engine/backend/web).
#pragma once

#include <SDL.h>

#include "engine/Event.h"
#include "engine/backend/sdl/SdlBackend.h"

namespace engine {

class WindowLoop {
  public:
    // Draws in `renderer` from now on (the director's canvas) until destroyed.
    // The options must outlive the loop.
    WindowLoop(SDL_Window* window, SDL_Renderer* renderer, const WindowOptions& options);
    ~WindowLoop();
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    // One pass; false once the director has ended.
    bool pass();
    // The window went away (minimised, a hidden page) or came back: the
    // finger is lifted and the lifecycle hooks are told, once per change.
    void setAway(bool away);

  private:
    Letterbox outputLetterbox() const;  // the design space in renderer pixels, for drawing
    Letterbox windowLetterbox() const;  // the design space in window coordinates, for the mouse
    void touch(TouchPhase phase, int x, int y);
    void handle(const SDL_Event& event);
    void key(const SDL_KeyboardEvent& key);
    void window(Uint8 what);
    // The platform's text input (and its on-screen helpers) is on only while
    // an edit box is being edited.
    void syncTextInput();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    const WindowOptions& options_;
    SdlCanvas canvas_;
    Canvas* previousCanvas_ = nullptr;
    bool fingerDown_ = false;
    bool minimised_ = false;
};

}  // namespace engine
