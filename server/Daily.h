// The daily challenge's leaderboard: a player submits the day's score with
// the replay of the game; the server plays the replay again headless with
// the game's own program and keeps the score only when the replay reaches
// it, once per account and day. Scores live in their own table beside the
// accounts, in the same database (SQLite or PostgreSQL).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/Http.h"
#include "server/Store.h"

namespace server {

struct DailyEntry {
    std::int64_t user = 0;
    std::int64_t score = 0;
};

// The scores of each day. Every statement binds its values.
class DailyStore {
  public:
    virtual ~DailyStore() = default;
    // False when the account already has a score for that day.
    virtual bool insert(const std::string& day, std::int64_t user, std::int64_t score,
                        std::int64_t nowMs) = 0;
    // The best `limit` of the day, best first (ties: the earlier first).
    virtual std::vector<DailyEntry> top(const std::string& day, int limit) = 0;
    // 1 for the best; 0 when the account has no score that day.
    virtual std::int64_t rank(const std::string& day, std::int64_t user) = 0;
};

class Database;
// The scores kept in `db` (whose schema Database::migrate made).
std::unique_ptr<DailyStore> openDailyStore(Database& db);

struct DailySettings {
    std::string gameProgram;  // the game's program, run as GAME --headless --replay FILE
    int verifySeconds = 120;  // a replay taking longer is refused
    std::size_t maxReplayBytes = 1u << 20;
};

// What a verification found: the final dump's daily date and score, or why not.
struct Verdict {
    bool ok = false;
    std::string date;
    std::int64_t score = -1;
    std::string error;
};

// Plays `replay` with the game's program, within the time limit; the
// replay is data only: it goes to a file of the server's own naming.
Verdict verifyDailyReplay(const DailySettings& settings, const std::string& replay);

class DailyService {
  public:
    DailyService(Store& accounts, DailyStore& scores, DailySettings settings)
        : accounts_(accounts), scores_(scores), settings_(std::move(settings)) {}

    // POST /daily/submit: headers userId and token (as the cached
    // operations), body {"date":"YYYY-MM-DD","score":N,"replay":"…"}.
    Answer submit(Call& call);
    // GET /daily/leaderboard?date=YYYY-MM-DD: the day's top 10.
    Answer leaderboard(Call& call);

    // The operator's listing of a day: one line per rank.
    std::string adminListing(const std::string& day);

  private:
    Store& accounts_;
    DailyStore& scores_;
    DailySettings settings_;
    // One replay at a time: each takes a core.
    std::mutex verifying_;
};

void registerDailyEndpoints(Router& router, DailyService& service);

// Today's UTC date, "YYYY-MM-DD".
std::string utcToday();
bool isDailyDate(const std::string& text);

}  // namespace server
