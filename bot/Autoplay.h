// The bot's game: enters a game as the script command `start` does, plays
// it to its end on fixed 1/60 s frames with the touches a player would make
// (down, move and up at the policy's point), never takes a continue, and
// reports the outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bot {

struct AutoplayOptions {
    std::string policy = "default";
    // The words of `start`: {"classic"}, {"stage", "12"}, {"hundred"},
    // {"versus"} (the host pairs the match).
    std::vector<std::string> start;
    std::uint64_t seed = 1;
    // The game is stopped (ended = false, stopped = "turn limit") after this
    // many volleys: a classic game may never end.
    int maxVolleys = 500;
    // Versus: matches to play, asking for a rematch after each result but
    // the last.
    int matches = 1;
    // "easy", "normal" or "hard": how well the bot aims and, in versus, how
    // long it thinks before each shot; empty: the policy exactly, at once.
    std::string level;
    // Versus: why the host gave up before a match began (no server, not
    // signed in), when it knows; empty when the opponent was lost.
    std::function<std::string()> matchLostReason;
};

struct AutoplayResult {
    std::string mode;  // "classic", "stage" or "hundred"
    int stage = 0;     // the stage or hundred-ball map; 0 in classic
    int turns = 0;     // volleys fired
    bool cleared = false;
    int score = 0;
    int stars = 0;
    bool ended = false;   // false when the volley limit stopped the game
    std::string stopped;  // why the bot stopped a game that had not ended, else empty
    // Versus: one outcome per match played, the rematches after the first.
    struct VersusMatch {
        int stage = 0;   // the map of the match
        int target = 0;  // its breakable blocks
        int turns = 0;
        bool won = false;  // the result screen's verdict
        // The breakable blocks each side had broken when the bot stopped
        // watching (the opponent's as last received), a few seconds after
        // the result, so that the last scores of both sides have crossed.
        int me = 0;
        int enemy = 0;
        bool opponentLeft = false;
    };
    std::vector<VersusMatch> matches;
};

// Plays one game in the running engine (the director, the package and the
// game control must be set up). nullopt and `error` when the policy or the
// start words are unknown, or the game stops answering touches or never
// comes back from a volley.
std::optional<AutoplayResult> autoplay(const AutoplayOptions& options, std::string& error);

// {"mode": …, "stage": …, "turns": …, "cleared": …, "score": …, "stars": …}
// on one line, then "stopped": … when the bot stopped the game; "stage" is
// null in classic. Versus: a line per match, {"mode": "versus", "stage": the
// map, "target": …, "turns": …, "result": "win" or "lose", "me": …,
// "enemy": …}, with "opponentLeft": true when the opponent's leaving ended it.
std::string toJsonLine(const AutoplayResult& result);

}  // namespace bot
