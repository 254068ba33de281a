/*
 * Pairs accounts two by two into matches hosted on relays, with all places, matches and relay
 * heartbeats kept in database tables so that separate callers share one view. Each Matchmaking
 * method opens a transaction, works through MatchTx steps and commits; a transaction dropped
 * without a commit rolls back. The SQL is written once, adapted to SQLite or PostgreSQL by
 * replacing tokens, and looked up by enum value. An account's row is committed before pairing
 * looks for an opponent, so that two accounts asking together can find each other. Besides the
 * database, the only state kept between calls is a cache of relay addresses under its own mutex.
 */
#include "server/Matchmaking.h"

#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

#include "server/Database.h"
#include "server/Postgres.h"
#include "server/Sql.h"
#include "server/Sqlite.h"
#include "server/Store.h"

namespace server {
namespace {

// The statements, written once: "$N" is a parameter, "{now}" the
// database's clock in milliseconds, "{lock}" and "{skip}" the row locks
// (PostgreSQL's; SQLite's one writer needs none), "{returning}" what
// answers a new row's id.
enum Sql {
    // Each value is an index into kStatements and into Statements::list, so a new statement goes
    // at the same position in both the enum and the table.
    kLockPlayer,
    kInsertPlayer,
    kSetArrived,
    kDeletePlayer,
    kTakeWaiting,
    kCountWaiting,
    kCreateMatch,
    kAssign,
    kOpenMatch,
    kSetStarted,
    kEndMatch,
    kFreePlayers,
    kCancelMatch,
    kDropUnarrived,
    kRequeue,
    kRelay,
    kInsertRelay,
    kBeat,
    kPending,
    kDeadMatches,
    kEndDeadMatches,
    kDropDeadPlayers,
    kDropDeadRelays,
    kForgetOldMatches,
    kEndRelayMatches,
    kDropRelayPlayers,
    kDropRelay,
};

// Players a pairing may take: waiting (in no match), not this account, on
// relay $2 when it is not 0, connected to their relay or asked lately, on a
// relay that is alive.
#define WAITING_OTHERS                                                                          \
    " FROM versus_players p JOIN versus_relays r ON r.id = p.relay_id WHERE p.match_id IS NULL" \
    " AND p.user_id <> $1 AND (CAST($2 AS BIGINT) = 0 OR p.relay_id = CAST($2 AS BIGINT))"      \
    " AND (p.arrived = 1 OR p.asked_ms > {now} - CAST($3 AS BIGINT))"                           \
    " AND r.beat_ms > {now} - CAST($4 AS BIGINT)"
// $1 is the age in milliseconds at which a relay counts as dead, so statements using this take
// dead() as their first parameter. The test is strict: with an age of 10000 and the clock at
// 50000, a beat at 40001 is alive and one at 40000 is dead, which matches the <= in the statement
// that deletes dead relays.
#define ALIVE_RELAYS "(SELECT id FROM versus_relays WHERE beat_ms > {now} - CAST($1 AS BIGINT))"

// The texts stand in the order of the Sql enum. Updates that end or start a match test ended_ms or
// started_ms for NULL, so repeating one changes no row and the first time and reason stay; callers
// read the outcome from the number of rows changed.
const char* const kStatements[] = {
    "SELECT p.relay_id, COALESCE(p.match_id, 0), p.arrived,"
    " CASE WHEN r.beat_ms > {now} - CAST($2 AS BIGINT) THEN 1 ELSE 0 END, {now} - p.asked_ms"
    " FROM versus_players p LEFT JOIN versus_relays r ON r.id = p.relay_id WHERE p.user_id = $1 {lock}",
    "INSERT INTO versus_players (user_id, relay_id, match_id, arrived, asked_ms)"
    " VALUES ($1, $2, NULL, $3, {now}) ON CONFLICT DO NOTHING",
    "UPDATE versus_players SET arrived = 1 WHERE user_id = $1",
    "DELETE FROM versus_players WHERE user_id = $1",
    "SELECT p.user_id, p.relay_id" WAITING_OTHERS " ORDER BY p.asked_ms, p.user_id LIMIT 1 {skip}",
    "SELECT COUNT(*)" WAITING_OTHERS,
    "INSERT INTO versus_matches (relay_id, user_a, user_b, created_ms) VALUES ($1, $2, $3, {now}) "
    "{returning}",
    "UPDATE versus_players SET match_id = $2, relay_id = $3 WHERE user_id = $1",
    "SELECT user_a, user_b FROM versus_matches WHERE id = $1 AND ended_ms IS NULL",
    "UPDATE versus_matches SET started_ms = {now} WHERE id = $1 AND started_ms IS NULL",
    "UPDATE versus_matches SET ended_ms = {now}, ended_why = $2 WHERE id = $1 AND ended_ms IS NULL",
    "DELETE FROM versus_players WHERE match_id = $1",
    "UPDATE versus_matches SET ended_ms = {now}, ended_why = 'nobody came' WHERE id = $1"
    " AND ended_ms IS NULL AND started_ms IS NULL",
    "DELETE FROM versus_players WHERE match_id = $1 AND arrived = 0",
    "UPDATE versus_players SET match_id = NULL WHERE match_id = $1",
    "SELECT public_url, tls, host, port FROM versus_relays WHERE id = $1",
    "INSERT INTO versus_relays (public_url, tls, host, port, beat_ms, started_ms)"
    " VALUES ($1, $2, $3, $4, {now}, {now}) {returning}",
    "UPDATE versus_relays SET beat_ms = {now} WHERE id = $1",
    "SELECT id, user_a, user_b, {now} - created_ms FROM versus_matches WHERE relay_id = $1"
    " AND ended_ms IS NULL AND started_ms IS NULL",
    "SELECT id FROM versus_matches WHERE ended_ms IS NULL AND relay_id NOT IN " ALIVE_RELAYS,
    "UPDATE versus_matches SET ended_ms = {now}, ended_why = 'relay lost' WHERE ended_ms IS NULL"
    " AND relay_id NOT IN " ALIVE_RELAYS,
    "DELETE FROM versus_players WHERE relay_id NOT IN " ALIVE_RELAYS,
    "DELETE FROM versus_relays WHERE beat_ms <= {now} - CAST($1 AS BIGINT)",
    // Ended matches are kept a day, for the operator.
    "DELETE FROM versus_matches WHERE ended_ms < {now} - 86400000",
    "UPDATE versus_matches SET ended_ms = {now}, ended_why = 'relay stopped' WHERE relay_id = $1"
    " AND ended_ms IS NULL",
    "DELETE FROM versus_players WHERE relay_id = $1",
    "DELETE FROM versus_relays WHERE id = $1",
};
// This catches a missing or extra text but not two that are swapped. It relies on kDropRelay
// staying the last enumerator.
static_assert(std::size(kStatements) == kDropRelay + 1, "one text per statement");

#undef WAITING_OTHERS
#undef ALIVE_RELAYS

struct Dialect {
    const char* now;
    const char* lock;
    const char* skip;
    const char* returning;
};
// 2440587.5 is the Julian day of the Unix epoch, so the difference is in days and the factor turns
// it into milliseconds: julianday 2440588.5 gives 86400000. No returning clause is needed because
// insertId asks the connection for the last rowid.
constexpr Dialect kSqliteDialect{"CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)", "", "", ""};
// clock_timestamp() keeps moving inside a transaction, where now() would stay at its start, so
// time spent waiting for a row lock counts. "OF p" locks the player row alone: the joined relay
// row is shared by many players, and PostgreSQL refuses to lock the optional side of a LEFT JOIN.
constexpr Dialect kPostgresDialect{"(EXTRACT(EPOCH FROM clock_timestamp()) * 1000)::BIGINT",
                                   "FOR UPDATE OF p", "FOR UPDATE OF p SKIP LOCKED", "RETURNING id"};

std::string adapt(std::string sql, const Dialect& d) {
    auto replace = [&sql](const std::string& token, const std::string& with) {
        // The search goes on after the inserted text, so a replacement is not scanned again, and
        // an empty one simply removes the token.
        for (std::size_t at = sql.find(token); at != std::string::npos;
             at = sql.find(token, at + with.size()))
            sql.replace(at, token.size(), with);
    };
    replace("{now}", d.now);
    replace("{lock}", d.lock);
    replace("{skip}", d.skip);
    replace("{returning}", d.returning);
    return sql;
}

using Values = std::vector<SqlValue>;
using Rows = std::vector<SqlRow>;

std::int64_t number(const std::string& cell) {
    return sqlNumber(cell);
}

// Each database's statements, adapted once, under names of their own.
struct Statements {
    explicit Statements(const Dialect& d) {
        for (std::size_t i = 0; i < std::size(kStatements); ++i) {
            texts.push_back(adapt(kStatements[i], d));
            names.push_back("versus_" + std::to_string(i));
        }
        // The pointers are taken in a second loop, once both vectors have stopped growing. A
        // push_back that reallocates moves the strings, and a short one such as "versus_3" can
        // then have its characters at another address.
        for (std::size_t i = 0; i < texts.size(); ++i) list.push_back({names[i].c_str(), texts[i].c_str()});
    }
    std::vector<std::string> texts, names;
    std::vector<PgStatement> list;
};

// The transaction's rules, over the shared statement runner.
class SqlMatchTx : public MatchTx {
  public:
    // Keeps references, so the settings and statements must outlive the transaction. session_ is
    // still empty here: the derived constructor sets it once its connection is in a transaction,
    // and no statement may run before that.
    SqlMatchTx(const MatchSettings& s, const Statements& statements) : s_(s), statements_(statements) {}

    // Reads the account's place and, on PostgreSQL, holds its row until the transaction ends. A
    // match of 0 means none. If the relay's row is gone, the LEFT JOIN yields a NULL beat, the
    // CASE falls to 0 and the relay counts as dead. With no row there is nothing to lock, so a
    // later insertPlayer can still lose to another request.
    std::optional<Player> lockPlayer(std::int64_t user) override {
        Rows r = query(kLockPlayer, {user, dead()});
        if (r.empty()) return std::nullopt;
        return Player{number(r[0][0]), number(r[0][1]), number(r[0][2]) != 0, number(r[0][3]) != 0,
                      number(r[0][4])};
    }
    // False means the account already has a row: the conflict clause then changes nothing instead
    // of failing, and the callers start over.
    bool insertPlayer(std::int64_t user, std::int64_t relay, bool arrived) override {
        return run(kInsertPlayer, {user, relay, std::int64_t{arrived ? 1 : 0}}) == 1;
    }
    void setArrived(std::int64_t user) override { run(kSetArrived, {user}); }
    void deletePlayer(std::int64_t user) override { run(kDeletePlayer, {user}); }
    // Finds the account that asked longest ago, ties going to the lower id; `only` limits the
    // search to one relay, and 0 allows any. On PostgreSQL the row found is locked and rows locked
    // by others are passed over, not waited for. The row stays unassigned until createMatch runs
    // in the same transaction.
    std::optional<std::pair<std::int64_t, std::int64_t>> takeWaiting(std::int64_t user,
                                                                     std::int64_t only) override {
        Rows r = query(kTakeWaiting, {user, only, asked(), dead()});
        if (r.empty()) return std::nullopt;
        return std::pair{number(r[0][0]), number(r[0][1])};
    }
    // Meant for after takeWaiting found nobody. The count takes no row locks and skips none, so a
    // positive result means that candidates exist which another transaction held. SQLite has one
    // writer at a time, so nobody can be hidden there.
    bool othersHeld(std::int64_t user, std::int64_t only) override {
        if (!rowLocks()) return false;
        Rows r = query(kCountWaiting, {user, only, asked(), dead()});
        return !r.empty() && number(r[0][0]) > 0;
    }
    // Both player rows must exist already, since kAssign only updates. It also sets their relay,
    // so an account waiting on another relay is moved to the one hosting the match.
    std::int64_t createMatch(std::int64_t relay, std::int64_t a, std::int64_t b) override {
        const std::int64_t id = insertId(kCreateMatch, {relay, a, b});
        run(kAssign, {a, id, relay});
        run(kAssign, {b, id, relay});
        return id;
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> openMatch(std::int64_t match) override {
        Rows r = query(kOpenMatch, {match});
        if (r.empty()) return std::nullopt;
        return std::pair{number(r[0][0]), number(r[0][1])};
    }
    void setStarted(std::int64_t match) override { run(kSetStarted, {match}); }
    // The player rows are deleted even if the match had already ended; the result only tells
    // whether this call ended it.
    bool endMatch(std::int64_t match, const std::string& why) override {
        const bool ended = run(kEndMatch, {match, why}) == 1;
        run(kFreePlayers, {match});
        return ended;
    }
    // Works only on a match that has neither started nor ended; otherwise it returns false and
    // leaves the players alone. Players who never arrived are deleted before the rest are
    // requeued, because requeuing clears the match_id that the delete selects by. A requeued
    // player keeps asked_ms, and with it the place in the queue.
    bool cancelMatch(std::int64_t match) override {
        if (run(kCancelMatch, {match}) != 1) return false;
        run(kDropUnarrived, {match});
        run(kRequeue, {match});
        return true;
    }
    std::optional<RelayAddress> relay(std::int64_t id) override {
        Rows r = query(kRelay, {id});
        if (r.empty()) return std::nullopt;
        return RelayAddress{r[0][0], number(r[0][1]) != 0, r[0][2], static_cast<int>(number(r[0][3]))};
    }
    std::int64_t insertRelay(const RelayAddress& a) override {
        return insertId(kInsertRelay,
                        {a.publicUrl, std::int64_t{a.tls ? 1 : 0}, a.host, std::int64_t{a.port}});
    }
    bool beat(std::int64_t relay) override { return run(kBeat, {relay}) == 1; }
    std::vector<PendingMatch> pending(std::int64_t relay) override {
        std::vector<PendingMatch> out;
        for (const auto& row : query(kPending, {relay}))
            out.push_back({number(row[0]), number(row[1]), number(row[2]), number(row[3])});
        return out;
    }
    // The ids are read first, because the update that follows sets ended_ms and the same query
    // would no longer find them. Matches and players are chosen by not being on a living relay,
    // which also covers those whose relay row is already gone.
    std::vector<std::int64_t> endDeadRelays() override {
        std::vector<std::int64_t> ended;
        for (const auto& row : query(kDeadMatches, {dead()})) ended.push_back(number(row[0]));
        run(kEndDeadMatches, {dead()});
        run(kDropDeadPlayers, {dead()});
        run(kDropDeadRelays, {dead()});
        run(kForgetOldMatches, {});
        return ended;
    }
    // Ends the relay's open matches, started or not, and drops its players before the relay's own
    // row goes, all in the caller's transaction.
    void deleteRelay(std::int64_t relay) override {
        run(kEndRelayMatches, {relay});
        run(kDropRelayPlayers, {relay});
        run(kDropRelay, {relay});
    }

  protected:
    Rows query(Sql sql, const Values& values) { return session_->query(statements_.list[sql], values); }
    // Rows changed.
    std::int64_t run(Sql sql, const Values& values) { return session_->run(statements_.list[sql], values); }
    virtual std::int64_t insertId(Sql sql, const Values& values) = 0;
    virtual bool rowLocks() const = 0;
    std::unique_ptr<SqlSession> session_;

  private:
    // The SQL subtracts these counts from a clock in milliseconds, so the settings have to be in
    // that unit.
    std::int64_t dead() const { return s_.deadAfter.count(); }
    std::int64_t asked() const { return s_.askedFor.count(); }
    const MatchSettings& s_;
    const Statements& statements_;
};

// SQLite: one connection of its own, one transaction at a time, each
// begun IMMEDIATE so that it holds the write lock from its first read.
class SqliteMatchDb final : public MatchDb {
  public:
    SqliteMatchDb(const std::string& path, const MatchSettings& s)
        : c_(path), s_(s), statements_(kSqliteDialect) {}

    class Tx final : public SqlMatchTx {
      public:
        // The mutex is taken before BEGIN because all transactions share one connection, which
        // cannot nest them. It is held for the life of this object, so a thread must destroy one
        // transaction before it begins another or it will block on itself.
        explicit Tx(SqliteMatchDb& db) : SqlMatchTx(db.s_, db.statements_), db_(db), lock_(db.mutex_) {
            db_.c_.exec("BEGIN IMMEDIATE");
            session_ = sqlOn(db_.c_);
        }
        ~Tx() override {
            // Runs while lock_ is still held, since members are destroyed after the destructor
            // body. The return code is ignored, so nothing is thrown from here. done_ is set only
            // after COMMIT has returned, so a commit that throws also ends up here.
            if (!done_) sqlite3_exec(db_.c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit() override {
            db_.c_.exec("COMMIT");
            done_ = true;
        }

      protected:
        std::int64_t insertId(Sql sql, const Values& values) override {
            run(sql, values);
            // The last rowid belongs to the connection, and the mutex keeps another thread's
            // insert from coming between the two calls.
            return sqlite3_last_insert_rowid(db_.c_.db());
        }
        bool rowLocks() const override { return false; }

      private:
        SqliteMatchDb& db_;
        std::unique_lock<std::mutex> lock_;
        bool done_ = false;
    };

    std::unique_ptr<MatchTx> begin() override { return std::make_unique<Tx>(*this); }

  private:
    SqliteConnection c_;
    MatchSettings s_;
    Statements statements_;
    std::mutex mutex_;
};

// PostgreSQL: a connection of the shared pool for each transaction.
class PostgresMatchDb final : public MatchDb {
  public:
    PostgresMatchDb(PgPool& pool, const MatchSettings& s)
        : pool_(pool), s_(s), statements_(kPostgresDialect) {}

    class Tx final : public SqlMatchTx {
      public:
        explicit Tx(PostgresMatchDb& db) : SqlMatchTx(db.s_, db.statements_), c_(db.pool_.begin()) {
            session_ = sqlOn(*c_);
        }
        ~Tx() override {
            // The rollback comes before the lease is destroyed, so the connection is not given up
            // with a transaction still open.
            if (!done_) c_->rollback();
        }
        void commit() override {
            c_->exec("COMMIT");
            done_ = true;
        }

      protected:
        std::int64_t insertId(Sql sql, const Values& values) override {
            // The row comes from the RETURNING clause; at() throws if the statement answered none.
            return number(query(sql, values).at(0).at(0));
        }
        bool rowLocks() const override { return true; }

      private:
        PgPool::Lease c_;
        bool done_ = false;
    };

    std::unique_ptr<MatchTx> begin() override { return std::make_unique<Tx>(*this); }

  private:
    PgPool& pool_;
    MatchSettings s_;
    Statements statements_;
};

}  // namespace

// SQLite gets a connection of its own to the same file, while PostgreSQL borrows the database's
// pool by reference, so that pool must outlive the result.
std::unique_ptr<MatchDb> openMatchDb(Database& db, const MatchSettings& settings) {
    if (db.kind() == Database::Kind::Sqlite)
        return std::make_unique<SqliteMatchDb>(db.sqlitePath(), settings);
    return std::make_unique<PostgresMatchDb>(db.pool(), settings);
}

Matchmaking::Matchmaking(std::unique_ptr<MatchDb> db, MatchSettings settings)
    : db_(std::move(db)), settings_(settings) {}

std::int64_t Matchmaking::registerRelay(const RelayAddress& address) {
    auto tx = db_->begin();
    const std::int64_t id = tx->insertRelay(address);
    tx->commit();
    return id;
}

// Builds the answer from the cache or, for a relay not seen before, through the caller's
// transaction, which therefore must still be open.
Placement Matchmaking::placementOf(MatchTx& tx, std::int64_t relay, std::int64_t match,
                                   std::int64_t opponent) {
    Placement p;
    p.relay = relay;
    p.match = match;
    p.opponent = opponent;
    // A relay's address never changes: each is read once.
    {
        std::lock_guard lock(addressesMutex_);
        if (auto known = addresses_.find(relay); known != addresses_.end()) {
            p.address = known->second;
            return p;
        }
    }
    // The mutex is not held during the query, so two threads may both read a new relay's address
    // and store the same value. A relay without a row leaves the address at its default and is not
    // cached, so the next call looks again.
    if (auto address = tx.relay(relay)) {
        p.address = *address;
        std::lock_guard lock(addressesMutex_);
        addresses_[relay] = *address;
    }
    return p;
}

namespace {
// A row that still stands for a place: its relay lives, and it is in a
// match, or its player reached the relay, or asked lately.
bool current(const MatchTx::Player& p, const MatchSettings& s) {
    // With askedFor at 5000 ms, an account that has no match, has not arrived and asked 6000 ms
    // ago has lost its place; the same row in a match still counts, as long as the relay lives.
    return p.relayAlive && (p.match != 0 || p.arrived || p.askedAgeMs < s.askedFor.count());
}
// The user must be one of the two: for anyone else this returns the first player.
std::int64_t other(const std::pair<std::int64_t, std::int64_t>& players, std::int64_t user) {
    return players.first == user ? players.second : players.first;
}
}  // namespace

// Answers with the place the account already has, a new match, or a waiting place whose match is
// 0. The requested relay is used only when nobody waits; otherwise the account goes where its
// opponent is. A round starts over when another request for the same account got in between.
Placement Matchmaking::ask(std::int64_t user, std::int64_t relay) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto tx = db_->begin();
        if (auto p = tx->lockPlayer(user)) {
            // A row that fails this test while in a match must be on a dead relay, hence the
            // reason given below. Ending that match deletes both players' rows, and the other
            // branch deletes this one, so the account can be inserted afresh.
            if (current(*p, settings_)) {
                std::int64_t opponent = 0;
                if (p->match != 0) {
                    if (auto players = tx->openMatch(p->match)) opponent = other(*players, user);
                }
                Placement answer = placementOf(*tx, p->relay, p->match, opponent);
                tx->commit();
                return answer;
            }
            // A place on a dead relay, or never taken up: it ends here.
            if (p->match != 0)
                tx->endMatch(p->match, "relay lost");
            else
                tx->deletePlayer(user);
        }
        // Someone waits: the pair is made at once, in this transaction.
        if (auto taken = tx->takeWaiting(user, 0)) {
            const auto [opponent, owner] = *taken;
            // Leaving here without a commit rolls back, which releases the opponent just taken and
            // undoes any clean-up above.
            if (!tx->insertPlayer(user, owner, false)) continue;
            const std::int64_t match = tx->createMatch(owner, opponent, user);
            Placement answer = placementOf(*tx, owner, match, opponent);
            tx->commit();
            return answer;
        }
        // Nobody: this account waits, where others can see it, and then
        // looks again for who asked at the same moment.
        const bool inserted = tx->insertPlayer(user, relay, false);
        // The commit makes the waiting row visible to others before pair() looks for them. The
        // reset must follow, because pair() begins its own transaction and on SQLite would block
        // on the mutex this one holds.
        tx->commit();
        tx.reset();
        if (!inserted) continue;
        Placement placed = pair(user, 0);
        // Relay 0 means that the row vanished between the two transactions, so the account starts
        // again.
        if (placed.relay != 0) return placed;
    }
    throw StoreError("matchmaking: the account's place keeps changing");
}

// The counterpart of ask() for a player who has connected to a relay. A default Arrival means the
// account has its place here but no open match yet.
Arrival Matchmaking::arrive(std::int64_t user, std::int64_t relay) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto tx = db_->begin();
        if (auto p = tx->lockPlayer(user)) {
            if (current(*p, settings_)) {
                // The place is on another relay, so nothing is changed and the caller gets the
                // match id, or 0 if there is none.
                if (p->relay != relay) {
                    tx->commit();
                    return {Arrival::Kind::Elsewhere, p->match, 0};
                }
                if (!p->arrived) tx->setArrived(user);
                Arrival a;
                if (p->match != 0) {
                    if (auto players = tx->openMatch(p->match))
                        a = {Arrival::Kind::Matched, p->match, other(*players, user)};
                }
                tx->commit();
                return a;
            }
            if (p->match != 0)
                tx->endMatch(p->match, "relay lost");
            else
                tx->deletePlayer(user);
        }
        // A player who came straight to this relay pairs with those waiting on it.
        const bool inserted = tx->insertPlayer(user, relay, true);
        tx->commit();
        tx.reset();
        if (!inserted) continue;
        // Unlike in ask(), the search stays on this relay: the player is already connected here,
        // and a match elsewhere would move the row to another relay.
        const Placement placed = pair(user, relay);
        if (placed.relay == 0) continue;
        if (placed.match != 0) return {Arrival::Kind::Matched, placed.match, placed.opponent};
        return {};
    }
    throw StoreError("matchmaking: the account's place keeps changing");
}

// Needs the account's row to be committed already. Returns an empty Placement if that row is gone,
// one with a match if paired, and one with match 0 and the account's own relay if it goes on
// waiting.
Placement Matchmaking::pair(std::int64_t user, std::int64_t only) {
    for (int attempt = 0;; ++attempt) {
        auto tx = db_->begin();
        // Locking the own row first keeps other pairings from taking this account while it takes
        // someone else.
        const auto me = tx->lockPlayer(user);
        if (!me) {
            tx->commit();
            return {};
        }
        // Another pairing took this account while it waited for the lock.
        if (me->match != 0) {
            std::int64_t opponent = 0;
            if (auto players = tx->openMatch(me->match)) opponent = other(*players, user);
            Placement answer = placementOf(*tx, me->relay, me->match, opponent);
            tx->commit();
            return answer;
        }
        if (auto taken = tx->takeWaiting(user, only)) {
            const auto [opponent, relay] = *taken;
            const std::int64_t match = tx->createMatch(relay, opponent, user);
            Placement answer = placementOf(*tx, relay, match, opponent);
            tx->commit();
            return answer;
        }
        const bool held = tx->othersHeld(user, only);
        // Built before the commit because placementOf may still have to read the relay's address
        // through this transaction.
        Placement answer = placementOf(*tx, me->relay, 0, 0);
        tx->commit();
        // Ends the transaction before the pause, so that no row lock, mutex or pooled connection
        // is held while sleeping.
        tx.reset();
        // With pairAttempts at 3, attempts 0, 1 and 2 run and the last returns without a pause.
        // After attempt 0, account 10 sleeps 200 + 3 * 150 = 650 microseconds and account 11
        // sleeps 800; each further attempt adds 300.
        if (!held || attempt + 1 >= settings_.pairAttempts) return answer;
        // Two who ask at once can each hold their own row while passing the
        // other's over: each tries again after a pause of its own (told
        // apart by the account), so that one of them takes the other.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + (user % 7) * 150 + attempt * 300));
    }
}

// From here on cancel() has no effect on the match and beat() no longer lists it as pending.
void Matchmaking::started(std::int64_t match) {
    auto tx = db_->begin();
    tx->setStarted(match);
    tx->commit();
}

void Matchmaking::depart(std::int64_t user, std::int64_t relay) {
    auto tx = db_->begin();
    // The relay check matters when a player has since got a place elsewhere: a late departure from
    // the old relay must not remove it. If the account is in a match, the opponent's row goes too.
    if (auto p = tx->lockPlayer(user); p && p->relay == relay) {
        if (p->match != 0)
            tx->endMatch(p->match, "left");
        else
            tx->deletePlayer(user);
    }
    tx->commit();
}

void Matchmaking::endMatch(std::int64_t match, const std::string& why) {
    auto tx = db_->begin();
    tx->endMatch(match, why);
    tx->commit();
}

void Matchmaking::cancel(std::int64_t match) {
    auto tx = db_->begin();
    tx->cancelMatch(match);
    tx->commit();
}

// False means the relay has no row any more, for instance after endDeadRelays() removed it;
// `pending` is then emptied rather than left with old entries. Otherwise it holds the relay's
// matches that have not started, each with its age.
bool Matchmaking::beat(std::int64_t relay, std::vector<PendingMatch>& pending) {
    auto tx = db_->begin();
    const bool alive = tx->beat(relay);
    pending = alive ? tx->pending(relay) : std::vector<PendingMatch>{};
    tx->commit();
    return alive;
}

std::vector<std::int64_t> Matchmaking::endDeadRelays() {
    auto tx = db_->begin();
    auto ended = tx->endDeadRelays();
    tx->commit();
    return ended;
}

void Matchmaking::retire(std::int64_t relay) {
    auto tx = db_->begin();
    tx->deleteRelay(relay);
    tx->commit();
}

}  // namespace server
