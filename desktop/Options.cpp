/*
 * Turns the argument list into an Options and prints the help, both from one static table of rows.
 * parseOptions() goes through the arguments from left to right, finds the row of each, fetches a
 * value where the row's kind calls for one and hands it to the row's setter. The rules between
 * options are tested after that loop, so the order on the command line does not matter to them.
 * The first error ends the parse and the half-filled Options is dropped, which lets a setter store
 * a value before it judges it. usage() walks the same rows in table order.
 */
#include "desktop/Options.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "base/Dates.h"
#include "base/Numbers.h"
#include "desktop/Automation.h"

namespace desktop {
namespace {

// Splits at the first x of either case and takes 64 to 16384 on both sides, limits included.
// "800x600" gives 800 and 600; "800", "x600" and "63x600" fail. On failure w and h keep their old
// values.
bool parseSize(const std::string& text, int& w, int& h) {
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    // Read as 64-bit numbers, so the range test comes before the narrowing to int and a huge
    // number cannot wrap into the range.
    std::uint64_t a = 0, b = 0;
    if (!base::parseNumber(text.substr(0, x), a) || !base::parseNumber(text.substr(x + 1), b)) return false;
    if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// One option of the command line: how it is written, the help it prints
// and what it sets. The parser, its errors and --help all read this table,
// so an option is one row.
struct Option {
    enum Kind {
        Flag,      // --headless
        Value,     // --seed N: the next argument is the value
        Attached,  // --crash-test[=KIND]: an optional value after '='
    };
    const char* name;
    Kind kind;
    const char* value;  // the value's placeholder in the help
    const char* help;   // more lines start with '\n'
    // Sets the option from its value ("" for a flag); false with `error` set
    // when the value is not one the option takes.
    bool (*set)(Options& o, const std::string& value, std::string& error);
};

// Returns false so that a setter can be written as one expression, `test || refuse(...)`: the
// message is set when the test fails and the same false goes back to the parser.
bool refuse(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// The match is exact and case-sensitive: "Easy" is not "easy", and an empty value fails unless the
// list holds one.
bool oneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* each : allowed)
        if (value == each) return true;
    return false;
}

// The table is built on the first call and lives until the program ends, so parseOptions() may
// keep a pointer to a row. The setters capture nothing, which is what lets them convert to the
// plain function pointer in Option.
const std::vector<Option>& optionTable() {
    using O = Options;
    using S = const std::string&;
    using E = std::string&;
    // `o.script = v, true` stores the value and then yields true as the result. Given twice, an
    // option keeps its last value, except --assets, which adds a folder each time.
    static const std::vector<Option> table = {
        {"--headless", Option::Flag, "", "run without a window",
         [](O& o, S, E) { return o.headless = true; }},
        {"--script", Option::Value, "FILE", "with --headless: run an automation script and exit",
         [](O& o, S v, E) { return o.script = v, true; }},
        {"--autoplay", Option::Value, "POLICY", "with --headless and --start: let the bot play that game",
         [](O& o, S v, E) { return o.autoplay = v, true; }},
        {"--start", Option::Value, "\"MODE [N]\"",
         "the game the bot plays: classic, \"stage N\", hundred,\n"
         "versus (a quick match through the game server), \"versus bot\"",
         [](O& o, S v, E) { return o.start = v, true; }},
        {"--turns", Option::Value, "N", "the bot stops after N volleys (default 500)",
         [](O& o, S v, E e) {
             // The number is parsed straight into o.turns and the range is tested afterwards; 0
             // and 1000001 are both refused.
             return (base::parseNumber(v, o.turns) && o.turns >= 1 && o.turns <= 1000000) ||
                    refuse(e, "--turns takes a number of volleys from 1 to 1000000, not \"" + v + "\"");
         }},
        {"--matches", Option::Value, "N",
         "in versus, the bot plays N matches, asking for a rematch\n"
         "after each result but the last (default 1)",
         [](O& o, S v, E e) {
             return (base::parseNumber(v, o.matches) && o.matches >= 1 && o.matches <= 100) ||
                    refuse(e, "--matches takes a number of versus matches from 1 to 100, not \"" + v + "\"");
         }},
        {"--seed", Option::Value, "N", "seed of the random source (headless default 1)",
         [](O& o, S v, E e) {
             // The assignment yields the optional itself, so one expression stores the seed and
             // asks whether the text was a number. has_value() looks at presence, not at the
             // value, so seed 0 is accepted.
             return (o.seed = base::parseNumber<std::uint64_t>(v)).has_value() ||
                    refuse(e, "--seed takes a non-negative integer, not \"" + v + "\"");
         }},
        {"--size", Option::Value, "WxH", "device frame size in pixels (default 720x1280)",
         [](O& o, S v, E e) {
             // The single `=` is intended: sizeGiven becomes true once the size has parsed. It
             // tells a --size 720x1280 that was asked for from the same default.
             return (parseSize(v, o.frameWidth, o.frameHeight) && (o.sizeGiven = true)) ||
                    refuse(e, "--size takes WIDTHxHEIGHT in pixels (64 to 16384), not \"" + v + "\"");
         }},
        {"--lang", Option::Value, "CODE", "device language (default: from the process locale)",
         [](O& o, S v, E) { return o.language = v, true; }},
        {"--data", Option::Value, "DIR", "writable directory (default: the user's data folder)",
         [](O& o, S v, E e) {
             // An empty name would silently mean the player's own folder.
             return !(o.dataDir = v).empty() || refuse(e, "--data needs a folder, not an empty name");
         }},
        {"--assets", Option::Value, "DIR", "extra asset folder searched before the package",
         [](O& o, S v, E) { return o.assetDirs.push_back(v), true; }},
        {"--edit-stages", Option::Value, "DIR",
         "designers: the stage rule edit panel in every game; Save Data\n"
         "writes DIR/map/gamedata_savelv.txt, searched before everything",
         [](O& o, S v, E e) {
             return !(o.editStagesDir = v).empty() ||
                    refuse(e, "--edit-stages needs a folder, not an empty name");
         }},
        {"--server", Option::Value, "URL", "game server to talk to",
         [](O& o, S v, E e) {
             o.server = v;
             return v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0 ||
                    refuse(e, "--server takes an http:// or https:// URL, not \"" + v + "\"");
         }},
        {"--record", Option::Value, "FILE", "write a replay of the run to FILE",
         [](O& o, S v, E) { return o.record = v, true; }},
        {"--replay", Option::Value, "FILE",
         "play a replay: in the window at real speed (Space pauses,\n"
         "Right skips 10 s, Q quits), or with --headless at full\n"
         "speed; prints the final dump, exit 1 when it diverges",
         [](O& o, S v, E) { return o.replay = v, true; }},
        {"--versus", Option::Flag, "",
         "a quick versus match against another player, through the\n"
         "game server (the main menu switches once paired)",
         [](O& o, S, E) { return o.versus = true; }},
        {"--versus-bot", Option::Flag, "",
         "play a versus match against the computer: the game's own\n"
         "headless program playing the same map on a board of its own",
         [](O& o, S, E) { return o.versusBot = true; }},
        {"--bot-level", Option::Value, "LEVEL",
         "easy, normal or hard: how well the versus bot (and, with\n"
         "--autoplay, the bot) aims and how long it thinks (default normal)",
         [](O& o, S v, E e) {
             o.botLevel = v;
             return oneOf(v, {"easy", "normal", "hard"}) ||
                    refuse(e, "--bot-level takes easy, normal or hard, not \"" + v + "\"");
         }},
        {"--versus-peer", Option::Flag, "",
         "with --autoplay and --start versus: the match goes through\n"
         "standard input and output, one frame at a time (the versus\n"
         "bot's side)",
         [](O& o, S, E) { return o.versusPeer = true; }},
        {"--daily", Option::Flag, "", "start the day's challenge (a classic game seeded by the date)",
         [](O& o, S, E) { return o.daily = true; }},
        {"--date", Option::Value, "YYYY-MM-DD", "the daily challenge's date (default: today, UTC)",
         [](O& o, S v, E e) {
             o.date = v;
             return base::isDailyDate(v) || refuse(e, "--date takes YYYY-MM-DD, not \"" + v + "\"");
         }},
        {"--store", Option::Value, "fail|none", "the desktop store: every purchase fails, or no price list",
         [](O& o, S v, E e) {
             o.store = v;
             return oneOf(v, {"fail", "none"}) || refuse(e, "--store takes fail or none, not \"" + v + "\"");
         }},
        {"--store-key", Option::Value, "FILE",
         "the test store signs its receipts with this private key\n"
         "(vortalin-server admin store-key PRIVATE PUBLIC)",
         [](O& o, S v, E) { return o.storeKey = v, true; }},
        {"--video", Option::Value, "none", "the desktop host has no reward videos",
         [](O& o, S v, E e) {
             o.video = v;
             return v == "none" || refuse(e, "--video takes none, not \"" + v + "\"");
         }},
        {"--nation", Option::Value, "CODE",
         "the player's nation in versus, two letters (default: the locale's country)",
         [](O& o, S v, E e) {
             // The casts matter: isalpha and tolower are undefined for negative values, which a
             // plain char can hold for non-ASCII bytes.
             const bool letters = v.size() == 2 && std::isalpha(static_cast<unsigned char>(v[0])) &&
                                  std::isalpha(static_cast<unsigned char>(v[1]));
             if (!letters) return refuse(e, "--nation takes a two-letter country code, not \"" + v + "\"");
             // The braces build a string of two characters, in lower case: "DE" is stored as "de".
             o.nation = {static_cast<char>(std::tolower(static_cast<unsigned char>(v[0]))),
                         static_cast<char>(std::tolower(static_cast<unsigned char>(v[1])))};
             return true;
         }},
        {"--crash-test", Option::Attached, "[=KIND]",
         "crash on purpose once launched: segv (default), abort,\n"
         "exception, or handler (a second fault while reporting)",
         [](O& o, S v, E e) {
             // Both "--crash-test" and "--crash-test=" arrive with an empty value and mean segv.
             // The check and the message then use the stored kind.
             o.crashTest = v.empty() ? "segv" : v;
             return oneOf(o.crashTest, {"segv", "abort", "exception", "handler"}) ||
                    refuse(e, "--crash-test takes segv, abort, exception or handler, not \"" + o.crashTest +
                                  "\"");
         }},
        {"--help", Option::Flag, "", "this text", [](O& o, S, E) { return o.help = true; }},
    };
    return table;
}

}  // namespace

// A set `online` overrides the rest. Without it a window gives true, a headless run with no server
// false, and a headless run with --server true. The JVM entry point sets headless and no server,
// so its game gets no account network.
bool speaksToServer(const Options& options) {
    return options.online.value_or(!options.headless || !options.server.empty());
}

std::string usage() {
    constexpr std::size_t kHelpColumn = 24;
    std::string text = "usage: vortalin [options]\n";
    for (const Option& option : optionTable()) {
        std::string left = "  " + std::string(option.name);
        // A value stands one space after the name, while an attached one follows directly, as in
        // "--crash-test[=KIND]".
        if (option.kind == Option::Value) left += " ";
        left += option.value;
        // Pads to column 24 and leaves at least one space before the help. "  --seed N" has 10
        // characters and grows to 24; a left side of 30 would grow to 31. The size asked for
        // exceeds the current one, so no text is cut.
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        std::string help = option.help;
        // Indents the further lines of a help text to the same column. After an insertion `at`
        // moves 25 on, over the newline and the 24 spaces, to the first character of that line.
        for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += kHelpColumn + 1)
            help.insert(at + 1, kHelpColumn, ' ');
        text += left + help + "\n";
    }
    return text +
           "\n"
           "script commands (--script FILE), one a line, coordinates in design units:\n" +
           Automation::commandHelp();
}

// --help does not end the parse: the arguments after it are still checked, and an error among them
// wins. An empty list gives the defaults.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The two branches differ in type, so the result is a temporary string, which the
        // reference keeps alive for the whole round. It still names the option after `i` has moved
        // on to the value.
        const std::string& arg = args[i] == "-h" ? "--help" : args[i];
        const Option* found = nullptr;
        std::string value;
        // Names are compared whole, so "--versus-bot" is not taken for "--versus", nor
        // "--store-key" for "--store".
        for (const Option& option : optionTable()) {
            const std::string name = option.name;
            if (arg == name) {
                found = &option;
            } else if (option.kind == Option::Attached && arg.rfind(name + "=", 0) == 0) {
                // "--crash-test=abort" gives the value "abort". The '=' form belongs to attached
                // options alone; "--seed=5" matches no row and is reported as unknown.
                found = &option;
                value = arg.substr(name.size() + 1);
            }
            if (found) break;
        }
        if (!found) {
            error = "unknown option \"" + arg + "\" (try --help)";
            return std::nullopt;
        }
        // The next argument is taken whatever it looks like: after --start, even "--headless" is
        // the value and not an option.
        if (found->kind == Option::Value) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        if (!found->set(o, value, error)) return std::nullopt;
    }
    if (!o.replay.empty() && (!o.script.empty() || !o.record.empty() || o.daily || !o.autoplay.empty())) {
        error = "--replay plays a recorded run; it takes no --script, --record, --daily or --autoplay";
        return std::nullopt;
    }
    // Without a window no player gives input, so a headless recording needs a script or the bot to
    // produce some.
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
    // The comparison is exact, so "versus bot" does not qualify. That the run is headless need not
    // be tested again: the check above has made sure of it for an --autoplay run.
    if (o.versusPeer && (o.autoplay.empty() || o.start != "versus")) {
        error = "--versus-peer needs --autoplay and --start versus";
        return std::nullopt;
    }
    return o;
}

}  // namespace desktop
