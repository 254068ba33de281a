// The command line of the vortalin program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct Options {
    bool headless = false;
    std::string script;                 // --script FILE (headless only)
    std::optional<std::uint64_t> seed;  // --seed N
    int frameWidth = 720;               // --size WxH: the device frame in pixels
    int frameHeight = 1280;
    bool sizeGiven = false;
    std::string language;                // --lang CODE
    std::string dataDir;                 // --data DIR
    std::vector<std::string> assetDirs;  // --assets DIR (repeatable, searched first)
    std::string editStagesDir;           // --edit-stages DIR: the stage rule editor's folder
    std::string autoplay;                // --autoplay POLICY
    std::string start;                   // --start "stage 12"
    int turns = 500;                     // --turns N: the bot's volley limit
    std::string server;                  // --server URL
    std::string record;                  // --record FILE: write a replay of the run
    std::string replay;                  // --replay FILE: play a replay back
    int matches = 1;                     // --matches N: versus matches the bot plays
    bool versus = false;                 // --versus: a quick match against another player
    bool versusBot = false;              // --versus-bot: a match against the host's bot
    std::string botLevel;                // --bot-level easy|normal|hard ("" the default)
    bool versusPeer = false;             // --versus-peer: the match over stdin/stdout, framed
    bool daily = false;                  // --daily: start the day's challenge
    std::string date;                    // --date YYYY-MM-DD: the daily's date (UTC)
    std::string store;                   // --store fail|none ("" every purchase succeeds)
    std::string storeKey;                // --store-key FILE: the test store's signing key
    std::string video;                   // --video none ("" videos are available)
    std::string nation;                  // --nation CODE: the player's nation in versus ("" the locale's)
    std::string crashTest;               // --crash-test[=KIND]: crash on purpose once launched
    bool help = false;
    // Not an option: a replay signs in (to its recorded answers) exactly
    // when its recorded run did; unset, speaksToServer() decides.
    std::optional<bool> online;
};

// Whether the run signs in to a game server: a window always does, a
// headless run only when told which server (so that tests and replays
// never meet one that happens to be running); a replay as it was recorded.
bool speaksToServer(const Options& options);

// Parses argv[1..]. On a bad command line returns nullopt and sets `error`
// to a one-line message naming the offending argument.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The text `--help` prints.
std::string usage();

}  // namespace desktop
