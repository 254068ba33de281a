#include "desktop/Automation.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>
#include <vector>

#include "desktop/Dump.h"
#include "engine/Director.h"
#include "engine/Event.h"

namespace desktop {
namespace {

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool parseCount(const std::string& text, long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// Decimal numbers in the "C" form whatever the process locale.
bool parseNumber(const std::string& text, double& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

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
        if (engine::Director::instance().hasEnded()) break;
    }
    out_.flush();
    return 0;
}

bool Automation::runLine(const std::string& line, std::string& error) {
    std::vector<std::string> w = splitWords(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& cmd = w[0];
    auto& dispatcher = engine::Director::instance().eventDispatcher();

    if (cmd == "frames" || cmd == "seconds") {
        if (w.size() != 2) {
            error = cmd + " takes one number";
            return false;
        }
        long frames = 0;
        if (cmd == "frames") {
            if (!parseCount(w[1], frames)) return badNumber(cmd, w[1], error);
        } else {
            double seconds = 0;
            if (!parseNumber(w[1], seconds) || seconds < 0) return badNumber(cmd, w[1], error);
            frames = std::lround(seconds * 60.0);
        }
        if (frames > kMaxFrames) return badNumber(cmd, w[1], error);
        for (long i = 0; i < frames && !engine::Director::instance().hasEnded(); ++i) runFrame();
        return true;
    }
    if (cmd == "until") {
        if (w.size() != 2 && !(w.size() == 4 && w[2] == "within")) {
            error = "until takes FIELD=VALUE [within SECONDS]";
            return false;
        }
        auto eq = w[1].find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "until takes FIELD=VALUE";
            return false;
        }
        std::string field = w[1].substr(0, eq), expected = w[1].substr(eq + 1);
        double within = 30;
        if (w.size() == 4 && (!parseNumber(w[3], within) || within < 0 || within * 60 > kMaxFrames)) {
            return badNumber("within", w[3], error);
        }
        const long limit = std::lround(within * 60.0);
        std::string last = "(missing)";
        for (long i = 0;; ++i) {
            rapidjson::Document dump = buildDump(services_.game, false);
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
            if (i >= limit || engine::Director::instance().hasEnded()) break;
            runFrame();
        }
        std::ostringstream msg;
        msg << "timed out after " << within << " s waiting for " << field << "=" << expected
            << " (last value " << last << ")";
        error = msg.str();
        return false;
    }
    if (cmd == "touch") {
        if (w.size() != 4 || (w[1] != "down" && w[1] != "move" && w[1] != "up")) {
            error = "touch takes down|move|up X Y";
            return false;
        }
        double x = 0, y = 0;
        if (!parseNumber(w[2], x)) return badNumber("x", w[2], error);
        if (!parseNumber(w[3], y)) return badNumber("y", w[3], error);
        engine::TouchPhase phase = w[1] == "down"   ? engine::TouchPhase::Began
                                   : w[1] == "move" ? engine::TouchPhase::Moved
                                                    : engine::TouchPhase::Ended;
        dispatcher.dispatchTouch(phase, 0, {static_cast<float>(x), static_cast<float>(y)});
        return true;
    }
    if (cmd == "key") {
        if (w.size() != 2 || w[1] != "back") {
            error = "key takes: back";
            return false;
        }
        dispatcher.dispatchKey(engine::KeyCode::Back, true);
        dispatcher.dispatchKey(engine::KeyCode::Back, false);
        return true;
    }
    if (cmd == "background" || cmd == "foreground") {
        if (w.size() != 1) {
            error = cmd + " takes nothing";
            return false;
        }
        auto& hook = cmd == "background" ? services_.game.onBackground : services_.game.onForeground;
        if (hook) hook();
        return true;
    }
    if (cmd == "dump") {
        out_ << toJsonLine(buildDump(services_.game, true)) << '\n';
        return true;
    }
    if (cmd == "start") {
        if (w.size() < 2) {
            error = "start takes MODE [STAGE]";
            return false;
        }
        if (!services_.game.start) {
            error = "this build has no game to start";
            return false;
        }
        return services_.game.start(std::vector<std::string>(w.begin() + 1, w.end()), error);
    }
    if (cmd == "press") {
        if (w.size() != 2) {
            error = "press takes the item's user data";
            return false;
        }
        if (!services_.press) {
            error = "this build has no menus to press";
            return false;
        }
        return services_.press(w[1], error);
    }
    if (cmd == "screenshot") {
        if (w.size() != 2) {
            error = "screenshot takes a file name";
            return false;
        }
        if (!services_.screenshot) {
            error = "this build has no renderer for screenshots";
            return false;
        }
        return services_.screenshot(w[1], error);
    }
    error = "unknown command \"" + cmd + "\"";
    return false;
}

}  // namespace desktop
