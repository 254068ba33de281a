// What the day's board says about a daily challenge's attempt, as its
// result panel shows it: where the submission stands and, once ranked, the
// player's rank and the day's top 10.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DailyBoard {
    // "" (nothing asked yet), "waiting" (a submission is out), "ranked",
    // "refused" (the server would not take the score), "offline" (no server,
    // or no answer of one), "signin" (no account to submit as), "practice"
    // (the attempt is not the day's scored one).
    std::string state;
    // The player's rank when ranked (1 for the best), else 0.
    std::int64_t rank = 0;
    struct Entry {
        std::int64_t user = 0;
        std::int64_t score = 0;
    };
    // The day's best, best first, at most kTop.
    std::vector<Entry> top;
    // The player's user id, whose line is marked.
    std::string me;

    static constexpr std::size_t kTop = 10;
    // The player's entry is among the top.
    bool meInTop() const {
        for (const Entry& e : top)
            if (std::to_string(e.user) == me) return true;
        return false;
    }
};
