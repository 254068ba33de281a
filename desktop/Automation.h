// The automation runner: plays a script of commands on fixed 1/60 s frames
// against the running engine, headless. One command a line; blank lines and
// lines starting with '#' are skipped. Coordinates are design units.
//
//   frames N                    run N frames
//   seconds S                   run round(S × 60) frames
//   until FIELD=VALUE [within S]
//                               run frames until the dump field has that
//                               value (a list: holds it); fails after S
//                               seconds (default 30)
//   start MODE [STAGE]          enter a game directly (the game's hook)
//   touch down|move|up X Y      one finger
//   key back                    the device back key (press and release)
//   press DATA                  activate the menu item whose user data is DATA
//   background | foreground     the application lifecycle hooks
//   dump                        print the state as one JSON line
//   screenshot FILE             render the current frame to a PNG
//
// A line that cannot be run stops the script; run() then returns 1 and the
// message names the script and the line.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "desktop/GameHooks.h"

namespace desktop {

class Automation {
  public:
    // Services that live in other libraries; empty ones make their command
    // fail with a message saying what the build lacks.
    struct Services {
        GameHooks game;
        std::function<bool(const std::string& data, std::string& error)> press;
        std::function<bool(const std::string& file, std::string& error)> screenshot;
    };

    Automation(Services services, std::ostream& out);

    // Runs every line of the script; 0 on success, 1 after the first failing
    // line (its message goes to `err`).
    int run(const std::string& script, const std::string& scriptName, std::ostream& err);

    // One command line; false with `error` set when it cannot be run.
    bool runLine(const std::string& line, std::string& error);

    static constexpr float kFrame = 1.0f / 60.0f;
    static void runFrame();

  private:
    Services services_;
    std::ostream& out_;
};

}  // namespace desktop
