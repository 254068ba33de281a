// The automation runner: plays a script of commands on fixed 1/60 s frames
// against the running engine, headless. One command a line; blank lines and
// lines starting with '#' are skipped. Coordinates are design units.
//
// The commands are one table (Automation::commands()): each row's name, the
// arguments it takes, its usage text and its handler. The parser, the error
// for a line whose arguments do not fit, and the script section of
// `vortalin --help` (commandHelp()) all read that table.
//
// A line that cannot be run stops the script; run() then returns 1 and the
// message names the script and the line.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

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
        // Whether `wait` keeps the clock's pace; off where nothing may wait
        // on the clock (a fuzz target), and `wait` then runs as `until`.
        bool clockPaced = true;
    };

    Automation(Services services, std::ostream& out);

    // Runs every line of the script; 0 on success, 1 after the first failing
    // line (its message goes to `err`).
    int run(const std::string& script, const std::string& scriptName, std::ostream& err);

    // One command line; false with `error` set when it cannot be run.
    bool runLine(const std::string& line, std::string& error);

    static constexpr float kFrame = 1.0f / 60.0f;
    static void runFrame();

    using Arguments = std::vector<std::string>;
    // One command of the script language. A handler that returns false
    // without setting `error` gets the usage message "NAME takes ARGUMENTS".
    struct Command {
        std::string_view name;
        // As the help shows them; empty when the command takes none.
        std::string_view arguments;
        std::string_view usage;
        // The number of words after the name the command accepts.
        std::size_t minArguments, maxArguments;
        bool (Automation::*handler)(const Arguments& args, std::string& error);
    };
    static const std::vector<Command>& commands();
    // The commands' lines of `vortalin --help`, one a command.
    static std::string commandHelp();

  private:
    bool runFrames(const Arguments& args, std::string& error);
    bool runSeconds(const Arguments& args, std::string& error);
    bool runUntil(const Arguments& args, std::string& error);
    bool runWait(const Arguments& args, std::string& error);
    bool runStart(const Arguments& args, std::string& error);
    bool runTouch(const Arguments& args, std::string& error);
    bool runKey(const Arguments& args, std::string& error);
    bool runPress(const Arguments& args, std::string& error);
    bool runBackground(const Arguments& args, std::string& error);
    bool runForeground(const Arguments& args, std::string& error);
    bool runDump(const Arguments& args, std::string& error);
    bool runScreenshot(const Arguments& args, std::string& error);
    bool runFrameCount(long frames);

    Services services_;
    // While a wait runs: frames keep the pace of the clock.
    bool realTime_ = false;
    std::ostream& out_;
};

}  // namespace desktop
