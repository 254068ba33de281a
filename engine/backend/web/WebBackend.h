// The browser backend of the engine layer, over the SDL backend (SDL2 built
// for WebAssembly draws into the page's canvas and turns its mouse, touch and
// key events into SDL's): the frame loop driven by the browser's animation
// frames, the canvas kept at the window's size in portrait with the design
// aspect, the page's visibility as the background and foreground hooks, the
// browser's back navigation as the back key, and the writable folder kept in
// the browser's IndexedDB. Sound starts with the page's first tap or key,
// as browsers allow no sooner.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/backend/sdl/SdlBackend.h"

namespace engine::web {

// Opens the page's canvas (#canvas) as the window and runs the window loop
// (engine/backend/sdl) once per animation frame, at most 1/60 s of game time
// per 1/60 s of real time. Returns at once: the browser calls the loop after
// main has returned. The options must stay alive (they are copied). Returns
// 1 with a message on standard error when the canvas cannot be drawn on.
int runPage(const WindowOptions& options);

// Held: the browser's frames step no game frame (the picture is drawn
// again), so that a test steps the game itself (`frames N`) and meets the
// same states as a headless run.
void holdFrames(bool held);

// How long each pass of the loop took (milliseconds: its frames and the
// picture) since the last call, at most the last 36000.
std::vector<double> takePassTimes();

// Mounts `dir` as a folder kept in the browser's IndexedDB and loads what an
// earlier visit left there; `ready(ok)` runs once that is done (from a later
// event of the page: nothing may read the folder before). ok false: the
// browser keeps nothing (a private window, storage refused); the folder then
// works for this visit only and `why` is logged.
void mountPersistentFolder(const std::string& dir, std::function<void(bool ok)> ready);

// Copies the mounted folder to IndexedDB soon (after the current frame); a
// copy asked for while one runs follows it. FileUtil asks after every write.
void persist();

// Whether a copy is waiting or running (the tests wait for none).
bool persisting();

}  // namespace engine::web

// persist() for code that knows no engine (the network kit, after it wrote
// its operation cache in the writable folder), in C.
extern "C" void vortalin_web_persist(void);
