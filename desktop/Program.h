// The wiring of the game into a process, shared by the vortalin program and
// the shared library that a JVM loads: where the package and the writable
// directory are, the engine's frame and seed, the game's hooks for the
// runner, and the order things are torn down in.
#pragma once

#include <string>

#include "desktop/Automation.h"
#include "desktop/GameHooks.h"
#include "desktop/Options.h"
#include "host/desktop/DesktopHost.h"

namespace desktop {

// build/package/ beside the folder of the running program (build/bin/).
std::string packageDirBesideProgram();

// Search paths (--assets folders, then `packageDir`) and the writable
// directory; false with a message on standard error when that cannot be used.
bool configureFiles(const Options& options, const std::string& packageDir);
// Frame size, seed and device language.
void configureEngine(const Options& options);
// The desktop host's settings the options give (--store, --video, --lang,
// --nation); the store's signer is the caller's.
DesktopHost::Settings hostSettings(const Options& options);

// The game's hooks: launch, lifecycle, `start`, and its fields of the dump.
GameHooks gameHooks();
// The runner's services over those hooks: press, and screenshots when the
// build has the SDL backend.
Automation::Services automationServices(const GameHooks& hooks);

// `press DATA`: the visible, enabled menu item with that user data.
bool pressItem(const std::string& data, std::string& error);

// Scenes first, then the network kit (its threads joined), then the caches
// the scenes drew from, so that no thread outlives the program's end and
// nothing is left for the leak checker of the sanitizer build.
void shutdown();

}  // namespace desktop
