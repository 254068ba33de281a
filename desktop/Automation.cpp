/*
 * Reads a script line by line, splits each line into words and hands them to the handler its first
 * word selects in the command table. Handlers act on the Director directly or through the hooks in
 * services_; those that let time pass do so one runFrame() at a time and stop early once the
 * Director has ended. Failure travels back as false plus an error text: runLine() fills in the
 * usage message when the text is empty, and run() adds the script's name and line number. The
 * conditions of until and wait are read from the state dump.
 */
#include "desktop/Automation.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "base/Numbers.h"
#include "desktop/Dump.h"
#include "engine/Director.h"
#include "engine/Event.h"

namespace desktop {
namespace {

// Any run of whitespace separates words and quoting is not understood, so no argument, file name
// or expected value can hold a space.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Returns false in every case so that a handler can report and fail in one return statement; the
// text it sets also keeps runLine() from putting the usage message in its place.
bool badNumber(const std::string& what, const std::string& text, std::string& error) {
    error = "bad number for " + what + ": \"" + text + "\"";
    return false;
}

// Longer runs than this are almost certainly a typing mistake.
constexpr long kMaxFrames = 60L * 60 * 60;

}  // namespace

Automation::Automation(Services services, std::ostream& out) : services_(std::move(services)), out_(out) {}

void Automation::runFrame() {
    engine::Director::instance().drawFrame(kFrame);
}

int Automation::run(const std::string& script, const std::string& scriptName, std::ostream& err) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string error;
        if (!runLine(line, error)) {
            err << scriptName << ":" << number << ": " << error << " (in \"" << line << "\")\n";
            out_.flush();
            return 1;
        }
        if (engine::Director::instance().hasEnded()) {
            // The rest of the script would not run: that is a failure to
            // report, unless nothing but blank or comment lines is left.
            std::string rest;
            while (std::getline(in, rest)) {
                const std::vector<std::string> words = splitWords(rest);
                if (words.empty() || words[0][0] == '#') continue;
                // number still names the line during which the application ended, not the unread
                // line found here.
                err << scriptName << ":" << number << ": the application ended\n";
                out_.flush();
                return 1;
            }
            break;
        }
    }
    out_.flush();
    return 0;
}

const std::vector<Automation::Command>& Automation::commands() {
    constexpr std::size_t any = static_cast<std::size_t>(-1);
    // Row order is the order of the help text. A handler may index args up to its row's minimum
    // without checking, so lowering a minimum means adding a check to the handler.
    static const std::vector<Command> table = {
        {"frames", "N", "run N frames", 1, 1, &Automation::runFrames},
        {"seconds", "S", "run round(S x 60) frames", 1, 1, &Automation::runSeconds},
        {"until", "FIELD=VALUE [within S]",
         "run until a dump field has VALUE (a list: holds it);\n"
         "fail after S seconds (default 30)",
         1, 3, &Automation::runUntil},
        {"wait", "FIELD=VALUE [within S]",
         "as until, with the frames at the pace of the clock, so that\n"
         "the game server can answer meanwhile",
         1, 3, &Automation::runWait},
        {"start", "MODE [STAGE]",
         "enter a game directly: classic, stage N, hundred, versus, versus bot, daily", 1, any,
         &Automation::runStart},
        {"touch", "down|move|up X Y | cancel", "one finger; cancel takes it away as a minimised window does",
         1, 3, &Automation::runTouch},
        {"key", "back", "the device back key (press and release)", 1, 1, &Automation::runKey},
        {"press", "DATA", "the visible, enabled menu item with user data DATA", 1, 1, &Automation::runPress},
        {"background", "", "the application goes to the background", 0, 0, &Automation::runBackground},
        {"foreground", "", "the application comes back to the foreground", 0, 0, &Automation::runForeground},
        {"dump", "", "print the state as one JSON line", 0, 0, &Automation::runDump},
        {"screenshot", "FILE", "render the current frame to a PNG", 1, 1, &Automation::runScreenshot},
    };
    return table;
}

std::string Automation::commandHelp() {
    constexpr std::size_t column = 28;
    std::string out;
    for (const Command& command : commands()) {
        std::string head = "  " + std::string(command.name);
        if (!command.arguments.empty()) head += " " + std::string(command.arguments);
        // At least two spaces must part the head from its usage. "  frames N" is 10 characters and
        // shares the line; "  until FIELD=VALUE [within S]" is 30, so it gets a line of its own
        // and the cleared head becomes 28 spaces of indent.
        if (head.size() + 2 > column) {
            out += head + "\n";
            head.clear();
        }
        head.resize(column, ' ');
        // Continuation lines of the usage text line up under its first line.
        std::string usage(command.usage);
        for (std::size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', at + 1))
            usage.insert(at + 1, column, ' ');
        out += head + usage + "\n";
    }
    return out;
}

bool Automation::runLine(const std::string& line, std::string& error) {
    std::vector<std::string> words = splitWords(line);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& name = words[0];
    const Arguments args(words.begin() + 1, words.end());
    for (const Command& command : commands()) {
        if (command.name != name) continue;
        // The count is tested first and short-circuits, so a handler never runs with too few or
        // too many words.
        bool ok = args.size() >= command.minArguments && args.size() <= command.maxArguments &&
                  (this->*command.handler)(args, error);
        if (!ok && error.empty()) {
            error = name + (command.arguments.empty() ? " takes nothing"
                                                      : " takes " + std::string(command.arguments));
        }
        return ok;
    }
    error = "unknown command \"" + name + "\"";
    return false;
}

bool Automation::runFrameCount(long frames) {
    // An application that ends midway cuts the count short and still counts as success here; run()
    // decides whether the remaining script makes it a failure.
    for (long i = 0; i < frames && !engine::Director::instance().hasEnded(); ++i) runFrame();
    return true;
}

bool Automation::runFrames(const Arguments& args, std::string& error) {
    long frames = 0;
    // The ceiling is 216000 frames, one hour of engine time.
    if (!base::parseNumber(args[0], frames) || frames < 0 || frames > kMaxFrames)
        return badNumber("frames", args[0], error);
    return runFrameCount(frames);
}

bool Automation::runSeconds(const Arguments& args, std::string& error) {
    double seconds = 0;
    if (!base::parseNumber(args[0], seconds) || seconds < 0) return badNumber("seconds", args[0], error);
    // Rounded to the nearest frame: 0.51 s is 30.6 and runs 31 frames, 0.001 s runs none.
    const long frames = std::lround(seconds * 60.0);
    if (frames > kMaxFrames) return badNumber("seconds", args[0], error);
    return runFrameCount(frames);
}

bool Automation::runUntil(const Arguments& args, std::string& error) {
    if (args.size() == 2 || (args.size() == 3 && args[1] != "within")) return false;
    auto eq = args[0].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    // The split is at the first '=', so the expected value may itself contain one, or be empty to
    // wait for an empty string.
    std::string field = args[0].substr(0, eq), expected = args[0].substr(eq + 1);
    double within = 30;
    if (args.size() == 3 && (!base::parseNumber(args[2], within) || within < 0 || within * 60 > kMaxFrames)) {
        return badNumber("within", args[2], error);
    }
    const long limit = std::lround(within * 60.0);
    std::string last = "(missing)";
    // Only the field's own part of the dump is built, every frame.
    const std::string top = field.substr(0, field.find('.'));
    // The state is tested before any frame runs, so a condition that already holds costs no time,
    // and again after the last one: a limit of 2 frames gives three tests. Because the test also
    // precedes the check for an ended application, a condition met by the very last frame still
    // succeeds.
    for (long i = 0;; ++i) {
        rapidjson::Document dump = buildDump(services_.game, false, top);
        if (const rapidjson::Value* v = lookup(dump, field)) {
            last = plainText(*v);
            if (last == expected) return true;
            // A list "has" a value it holds: until popups=105.
            if (v->IsArray()) {
                for (const auto& item : v->GetArray()) {
                    if (plainText(item) == expected) return true;
                }
            }
        }
        if (i >= limit) break;
        if (engine::Director::instance().hasEnded()) {
            error = "the application ended while waiting for " + field + "=" + expected;
            return false;
        }
        runFrame();
        // The sleep of 16666 microseconds comes on top of the time spent drawing, so a wait may
        // last somewhat longer on the clock than its limit says.
        if (realTime_) std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
    }
    std::ostringstream msg;
    msg << "timed out after " << within << " s waiting for " << field << "=" << expected << " (last value "
        << last << ")";
    error = msg.str();
    return false;
}

bool Automation::runWait(const Arguments& args, std::string& error) {
    // The flag lives only for this call: it is cleared on success and failure alike, so a later
    // until runs at full speed again.
    realTime_ = services_.clockPaced;
    const bool done = runUntil(args, error);
    realTime_ = false;
    return done;
}

bool Automation::runStart(const Arguments& args, std::string& error) {
    if (!services_.game.start) {
        error = "this build has no game to start";
        return false;
    }
    return services_.game.start(args, error);
}

bool Automation::runTouch(const Arguments& args, std::string& error) {
    const std::string& phaseName = args[0];
    if (phaseName == "cancel" && args.size() == 1) {
        engine::Director::instance().eventDispatcher().cancelAllTouches();
        return true;
    }
    if (args.size() != 3 || (phaseName != "down" && phaseName != "move" && phaseName != "up")) return false;
    double x = 0, y = 0;
    if (!base::parseNumber(args[1], x)) return badNumber("x", args[1], error);
    if (!base::parseNumber(args[2], y)) return badNumber("y", args[2], error);
    engine::TouchPhase phase = phaseName == "down"   ? engine::TouchPhase::Began
                               : phaseName == "move" ? engine::TouchPhase::Moved
                                                     : engine::TouchPhase::Ended;
    engine::Director::instance().eventDispatcher().dispatchTouch(
        phase, 0, {static_cast<float>(x), static_cast<float>(y)});
    return true;
}

bool Automation::runKey(const Arguments& args, std::string&) {
    if (args[0] != "back") return false;
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    dispatcher.dispatchKey(engine::KeyCode::Back, true);
    dispatcher.dispatchKey(engine::KeyCode::Back, false);
    return true;
}

bool Automation::runPress(const Arguments& args, std::string& error) {
    // Calling an empty std::function would throw std::bad_function_call, so a build without menus
    // is turned into an ordinary script error.
    if (!services_.press) {
        error = "this build has no menus to press";
        return false;
    }
    return services_.press(args[0], error);
}

bool Automation::runBackground(const Arguments&, std::string&) {
    // A missing hook is no error here, unlike press and screenshot: the command then does nothing
    // and succeeds.
    if (services_.game.onBackground) services_.game.onBackground();
    return true;
}

bool Automation::runForeground(const Arguments&, std::string&) {
    if (services_.game.onForeground) services_.game.onForeground();
    return true;
}

// Takes the sounds and toasts as it prints them, so two dumps in a row do not report the same
// playing twice.
bool Automation::runDump(const Arguments&, std::string&) {
    // Out at once: a log line written to a shared pipe later must not cut
    // into a long dump left waiting in the buffer.
    out_ << toJsonLine(buildDump(services_.game, true)) << '\n';
    out_.flush();
    return true;
}

bool Automation::runScreenshot(const Arguments& args, std::string& error) {
    if (!services_.screenshot) {
        error = "this build has no renderer for screenshots";
        return false;
    }
    return services_.screenshot(args[0], error);
}

}  // namespace desktop
