// The daily challenge's leaderboard: a player submits the day's score with
// the replay of the game; the server plays the replay again headless with
// the game's own program and keeps the score only when the replay reaches
// it, once per account and day. Scores live in their own table beside the
// accounts, in the same database (SQLite or PostgreSQL).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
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
    std::size_t verifiers = 1;       // replays played at once
    std::size_t queueCapacity = 16;  // replays waiting or being played
    int retryAfterSeconds = 30;      // what a submission turned away is told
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

// The replays waiting for a verifier and those being played, bounded: a
// submission finds a place or is turned away at once (the caller answers 503
// and when to come back), and an account has at most one replay of a date
// in it, so that one account cannot hold up everyone else's. Places are
// served in the order they were given, by `verifiers` at a time (each plays
// its replay in a game process of its own).
class VerificationQueue {
  public:
    VerificationQueue(std::size_t verifiers, std::size_t capacity);

    enum class Admission { Admitted, Full, AlreadyPending };
    // A place in the queue: it is left when the ticket ends.
    class Ticket {
      public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&&) = delete;
        ~Ticket();
        // Blocks until a verifier is this ticket's, then runs `verify` on it.
        Verdict run(const std::function<Verdict()>& verify);

      private:
        friend class VerificationQueue;
        VerificationQueue* queue_ = nullptr;
        std::uint64_t number_ = 0;
        std::string key_;
        bool running_ = false;
    };
    Admission admit(std::int64_t user, const std::string& date, Ticket& ticket);

    // Replays waiting for a verifier, and those being played (for /metrics).
    std::size_t waiting() const;
    std::size_t verifying() const;
    std::size_t verifiers() const { return verifiers_; }
    std::size_t capacity() const { return capacity_; }

  private:
    void leave(Ticket& ticket);

    const std::size_t verifiers_, capacity_;
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    std::deque<std::uint64_t> waiting_;  // ticket numbers, oldest first
    std::set<std::string> pending_;      // "user date" of every ticket
    std::size_t running_ = 0;
    std::uint64_t next_ = 0;
};

// The number of verifiers when none is named: half the cores, at least one.
std::size_t defaultVerifiers();

class DailyService {
  public:
    DailyService(Store& accounts, DailyStore& scores, DailySettings settings)
        : accounts_(accounts),
          scores_(scores),
          settings_(std::move(settings)),
          queue_(settings_.verifiers, settings_.queueCapacity) {}

    // POST /daily/submit: headers userId and token (as the cached
    // operations), body {"date":"YYYY-MM-DD","score":N,"replay":"…"}.
    Answer submit(Call& call);
    // GET /daily/leaderboard?date=YYYY-MM-DD: the day's top 10.
    Answer leaderboard(Call& call);

    // The operator's listing of a day: one line per rank.
    std::string adminListing(const std::string& day);

    const VerificationQueue& queue() const { return queue_; }

  private:
    Store& accounts_;
    DailyStore& scores_;
    DailySettings settings_;
    VerificationQueue queue_;
};

void registerDailyEndpoints(Router& router, DailyService& service);

// Today's UTC date, "YYYY-MM-DD".
std::string utcToday();
bool isDailyDate(const std::string& text);

}  // namespace server
