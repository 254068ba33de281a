#include "desktop/Options.h"

#include "base/Dates.h"
#include "base/Numbers.h"
#include "desktop/Automation.h"

namespace desktop {
namespace {

bool parseSize(const std::string& text, int& w, int& h) {
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    std::uint64_t a = 0, b = 0;
    if (!base::parseNumber(text.substr(0, x), a) || !base::parseNumber(text.substr(x + 1), b)) return false;
    if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

}  // namespace

std::string usage() {
    return "usage: vortalin [options]\n"
           "  --headless            run without a window\n"
           "  --script FILE         with --headless: run an automation script and exit\n"
           "  --autoplay POLICY     with --headless and --start: let the bot play that game\n"
           "  --start \"MODE [N]\"    the game the bot plays: classic, \"stage N\", hundred,\n"
           "                        versus (a quick match through the game server), \"versus bot\"\n"
           "  --turns N             the bot stops after N volleys (default 500)\n"
           "  --matches N           in versus, the bot plays N matches, asking for a rematch\n"
           "                        after each result but the last (default 1)\n"
           "  --seed N              seed of the random source (headless default 1)\n"
           "  --size WxH            device frame size in pixels (default 720x1280)\n"
           "  --lang CODE           device language (default: from the process locale)\n"
           "  --data DIR            writable directory (default: the user's data folder)\n"
           "  --assets DIR          extra asset folder searched before the package\n"
           "  --server URL          game server to talk to\n"
           "  --record FILE         write a replay of the run to FILE\n"
           "  --replay FILE         play a replay: in the window at real speed (Space pauses,\n"
           "                        Right skips 10 s, Q quits), or with --headless at full\n"
           "                        speed; prints the final dump, exit 1 when it diverges\n"
           "  --versus              a quick versus match against another player, through the\n"
           "                        game server (the main menu switches once paired)\n"
           "  --versus-bot          play a versus match against the computer\n"
           "  --daily               start the day's challenge (a classic game seeded by the date)\n"
           "  --date YYYY-MM-DD     the daily challenge's date (default: today, UTC)\n"
           "  --store fail|none     the desktop store: every purchase fails, or no price list\n"
           "  --video none          the desktop host has no reward videos\n"
           "  --crash-test[=KIND]   crash on purpose once launched: segv (default), abort,\n"
           "                        exception, or handler (a second fault while reporting)\n"
           "  --help                this text\n"
           "\n"
           "script commands (--script FILE), one a line, coordinates in design units:\n" +
           Automation::commandHelp();
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (arg == "--seed") {
            if (!value(v)) return std::nullopt;
            std::uint64_t seed = 0;
            if (!base::parseNumber(v, seed)) {
                error = "--seed takes a non-negative integer, not \"" + v + "\"";
                return std::nullopt;
            }
            o.seed = seed;
        } else if (arg == "--size") {
            if (!value(v)) return std::nullopt;
            if (!parseSize(v, o.frameWidth, o.frameHeight)) {
                error = "--size takes WIDTHxHEIGHT in pixels (64 to 16384), not \"" + v + "\"";
                return std::nullopt;
            }
            o.sizeGiven = true;
        } else if (arg == "--lang") {
            if (!value(o.language)) return std::nullopt;
        } else if (arg == "--data") {
            if (!value(o.dataDir)) return std::nullopt;
            // An empty name would silently mean the player's own folder.
            if (o.dataDir.empty()) {
                error = "--data needs a folder, not an empty name";
                return std::nullopt;
            }
        } else if (arg == "--assets") {
            if (!value(v)) return std::nullopt;
            o.assetDirs.push_back(v);
        } else if (arg == "--autoplay") {
            if (!value(o.autoplay)) return std::nullopt;
        } else if (arg == "--start") {
            if (!value(o.start)) return std::nullopt;
        } else if (arg == "--turns") {
            if (!value(v)) return std::nullopt;
            std::uint64_t turns = 0;
            if (!base::parseNumber(v, turns) || turns < 1 || turns > 1000000) {
                error = "--turns takes a number of volleys from 1 to 1000000, not \"" + v + "\"";
                return std::nullopt;
            }
            o.turns = static_cast<int>(turns);
        } else if (arg == "--matches") {
            if (!value(v)) return std::nullopt;
            std::uint64_t matches = 0;
            if (!base::parseNumber(v, matches) || matches < 1 || matches > 100) {
                error = "--matches takes a number of versus matches from 1 to 100, not \"" + v + "\"";
                return std::nullopt;
            }
            o.matches = static_cast<int>(matches);
        } else if (arg == "--server") {
            if (!value(o.server)) return std::nullopt;
            if (o.server.rfind("http://", 0) != 0 && o.server.rfind("https://", 0) != 0) {
                error = "--server takes an http:// or https:// URL, not \"" + o.server + "\"";
                return std::nullopt;
            }
        } else if (arg == "--record") {
            if (!value(o.record)) return std::nullopt;
        } else if (arg == "--replay") {
            if (!value(o.replay)) return std::nullopt;
        } else if (arg == "--versus") {
            o.versus = true;
        } else if (arg == "--versus-bot") {
            o.versusBot = true;
        } else if (arg == "--daily") {
            o.daily = true;
        } else if (arg == "--crash-test" || arg.rfind("--crash-test=", 0) == 0) {
            o.crashTest = arg == "--crash-test" ? "segv" : arg.substr(13);
            if (o.crashTest != "segv" && o.crashTest != "abort" && o.crashTest != "exception" &&
                o.crashTest != "handler") {
                error = "--crash-test takes segv, abort, exception or handler, not \"" + o.crashTest + "\"";
                return std::nullopt;
            }
        } else if (arg == "--date") {
            if (!value(o.date)) return std::nullopt;
            if (!base::isDailyDate(o.date)) {
                error = "--date takes YYYY-MM-DD, not \"" + o.date + "\"";
                return std::nullopt;
            }
        } else if (arg == "--store") {
            if (!value(o.store)) return std::nullopt;
            if (o.store != "fail" && o.store != "none") {
                error = "--store takes fail or none, not \"" + o.store + "\"";
                return std::nullopt;
            }
        } else if (arg == "--video") {
            if (!value(o.video)) return std::nullopt;
            if (o.video != "none") {
                error = "--video takes none, not \"" + o.video + "\"";
                return std::nullopt;
            }
        } else {
            error = "unknown option \"" + arg + "\" (try --help)";
            return std::nullopt;
        }
    }
    if (!o.replay.empty() && (!o.script.empty() || !o.record.empty() || o.daily || !o.autoplay.empty())) {
        error = "--replay plays a recorded run; it takes no --script, --record, --daily or --autoplay";
        return std::nullopt;
    }
    if (o.headless && o.replay.empty() && o.script.empty() && o.autoplay.empty() && !o.record.empty()) {
        error = "--record with --headless needs --script FILE";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.headless) {
        error = "--script needs --headless";
        return std::nullopt;
    }
    if (!o.autoplay.empty() && (!o.headless || o.start.empty())) {
        error = "--autoplay needs --headless and --start";
        return std::nullopt;
    }
    return o;
}

}  // namespace desktop
