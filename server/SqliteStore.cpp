// SQLite backend: one database file in WAL mode, every commit synced to the
// disk, one connection shared by all requests with a group commit (below).
// Its transactions begin IMMEDIATE, so that an operator's command in another
// process waits for the write lock instead of failing half-way.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "server/Database.h"
#include "server/EventStats.h"
#include "server/Sql.h"
#include "server/Sqlite.h"
#include "server/Store.h"

namespace server {
namespace {

const char* const kSelect =
    "SELECT id, token_hash, revoked, out_of_sync, last_seq, record, video_day, sign_videos_used,"
    " play_videos_used, ops_applied, ops_refused, ops_noted, reward_day, shop_video_rewards,"
    " check_in_video_rewards FROM accounts WHERE id = ?1";
const char* const kUpdate =
    "UPDATE accounts SET revoked = ?2, out_of_sync = ?3, last_seq = ?4, record = ?5, video_day = ?6,"
    " sign_videos_used = ?7, play_videos_used = ?8, ops_applied = ?9, ops_refused = ?10, ops_noted = ?11,"
    " reward_day = ?12, shop_video_rewards = ?13, check_in_video_rewards = ?14,"
    " updated_ms = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER) WHERE id = ?1";
const char* const kClaim =
    "INSERT INTO receipts (order_id, user_id, claimed_ms) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING";
const char* const kInsert = "INSERT INTO accounts (token_hash, created_ms, updated_ms) VALUES (?1, ?2, ?2)";
const char* const kTotals =
    "SELECT COUNT(*), COALESCE(SUM(revoked), 0), COALESCE(SUM(out_of_sync), 0), COALESCE(SUM(ops_applied), "
    "0),"
    " COALESCE(SUM(ops_refused), 0), COALESCE(SUM(ops_noted), 0) FROM accounts";

// The group commit's connection: the shared adapter, and the statements of
// every request kept as handles of their own.
struct Connection {
    explicit Connection(const std::string& path) : base(path), db(base.db()) {}
    SqliteConnection base;
    sqlite3* db;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* claim = nullptr;
    sqlite3_stmt* totals = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* savepoint = nullptr;
    sqlite3_stmt* release = nullptr;
    sqlite3_stmt* rollbackTo = nullptr;

    ~Connection() {
        for (sqlite3_stmt* s :
             {select, update, insert, claim, totals, begin, commit, rollback, savepoint, release, rollbackTo})
            sqlite3_finalize(s);
    }

    [[noreturn]] void fail(const char* what) const { base.fail(what); }

    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        return stmt;
    }

    // Runs a statement that returns no rows.
    void step(sqlite3_stmt* stmt, const char* what) {
        int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) fail(what);
    }
};

void prepareStatements(Connection& c) {
    c.select = c.prepare(kSelect);
    c.update = c.prepare(kUpdate);
    c.insert = c.prepare(kInsert);
    c.claim = c.prepare(kClaim);
    c.totals = c.prepare(kTotals);
    c.begin = c.prepare("BEGIN IMMEDIATE");
    c.commit = c.prepare("COMMIT");
    c.rollback = c.prepare("ROLLBACK");
    c.savepoint = c.prepare("SAVEPOINT request");
    c.release = c.prepare("RELEASE request");
    c.rollbackTo = c.prepare("ROLLBACK TO request");
}

// Group commit. All requests share one connection and, while requests keep
// coming, one open transaction: each request's work is a savepoint inside
// it, done under the write lock. A request that has released its savepoint
// waits until a COMMIT that includes it has reached the disk; the first
// waiter commits for everyone whose work is in by then, so one sync of the
// disk serves every request that arrived during the previous one.
//
// Each shared transaction has an outcome of its own that every request in it
// reads: when its COMMIT fails (a full disk), every request in it is told so,
// however late it wakes, and none is acknowledged. When a request's own
// statement fails and SQLite rolls the whole transaction back with it, the
// requests already in that transaction have lost their work: their outcome
// is failed at once, and the next request starts a transaction of its own.
class SqliteStore final : public Store {
  public:
    explicit SqliteStore(const std::string& path) : c_(std::make_unique<Connection>(path)) {
        prepareStatements(*c_);
    }

    std::unique_ptr<Transaction> begin() override;

    bool ping() override {
        try {
            begin();
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    // What became of one shared transaction.
    struct Outcome {
        bool done = false;
        std::string failure;  // empty when its COMMIT reached the disk
    };

    // With the write lock held: opens the shared transaction when none is
    // open, then the request's savepoint.
    void startRequest() {
        if (open_ && sqlite3_get_autocommit(c_->db)) dropTransaction("the transaction was rolled back");
        if (!open_) {
            c_->step(c_->begin, "begin");
            open_ = true;
            outcome_ = std::make_shared<Outcome>();
        }
        try {
            c_->step(c_->savepoint, "savepoint");
        } catch (const StoreError&) {
            if (sqlite3_get_autocommit(c_->db)) dropTransaction("the transaction was rolled back");
            throw;
        }
    }

    // With the write lock held: forgets the request's work.
    void abandonRequest() {
        if (!open_) return;
        if (sqlite3_get_autocommit(c_->db)) {
            // A failed statement took the whole transaction with it, and the
            // work of the requests that finished in it.
            dropTransaction("the transaction was rolled back with a failed request");
            return;
        }
        sqlite3_step(c_->rollbackTo);
        sqlite3_reset(c_->rollbackTo);
        sqlite3_step(c_->release);
        sqlite3_reset(c_->release);
        if (sqlite3_get_autocommit(c_->db)) {
            dropTransaction("the transaction was rolled back with a failed request");
            return;
        }
        // Nobody waits for this transaction: end it rather than keep the
        // database locked for the next request.
        if (pending_ == 0) {
            sqlite3_step(c_->rollback);
            sqlite3_reset(c_->rollback);
            open_ = false;
            outcome_.reset();
        }
    }

    // Releases the request's savepoint (the write lock is held) and answers
    // the outcome of the COMMIT that makes it durable.
    std::shared_ptr<Outcome> finishRequest() {
        try {
            c_->step(c_->release, "release");
        } catch (const StoreError&) {
            if (sqlite3_get_autocommit(c_->db)) dropTransaction("the transaction was rolled back");
            throw;
        }
        ++pending_;
        return outcome_;
    }

    // Waits until `outcome` is known, leading the COMMIT when no one else
    // does. Throws when that COMMIT failed.
    void awaitCommit(const std::shared_ptr<Outcome>& outcome) {
        std::unique_lock lock(commitMutex_);
        while (!outcome->done) {
            if (committing_) {
                committedChanged_.wait(lock);
                continue;
            }
            committing_ = true;
            lock.unlock();
            std::shared_ptr<Outcome> finished;
            std::string error;
            {
                std::lock_guard write(writeMutex_);
                if (open_) {
                    finished = outcome_;
                    int rc = sqlite3_step(c_->commit);
                    sqlite3_reset(c_->commit);
                    if (rc != SQLITE_DONE) {
                        error = sqlite3_errmsg(c_->db);
                        if (error.empty()) error = "commit failed";
                        if (!sqlite3_get_autocommit(c_->db)) {
                            sqlite3_step(c_->rollback);
                            sqlite3_reset(c_->rollback);
                        }
                        if ((rc & 0xff) == SQLITE_FULL) reclaimLog();
                    }
                    open_ = false;
                    outcome_.reset();
                    pending_ = 0;
                }
            }
            lock.lock();
            committing_ = false;
            if (finished) {
                finished->failure = error;
                finished->done = true;
            }
            committedChanged_.notify_all();
        }
        if (!outcome->failure.empty()) throw StoreError("sqlite: commit: " + outcome->failure);
    }

    std::mutex writeMutex_;
    std::unique_ptr<Connection> c_;

  private:
    // With the write lock held and no transaction open. The write-ahead log
    // only starts over after a checkpoint, which the automatic one leaves
    // for later while the log is small; on a nearly full disk the log can
    // grow into the last free space and keep every later commit out. A
    // checkpoint that copies its pages into the database and truncates it
    // gives that space back once there is room for the copy.
    void reclaimLog() {
        sqlite3_wal_checkpoint_v2(c_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    // With the write lock held: the open transaction is gone; whoever waits
    // for it learns that it failed.
    void dropTransaction(const char* why) {
        if (outcome_) {
            std::lock_guard lock(commitMutex_);
            outcome_->failure = why;
            outcome_->done = true;
            committedChanged_.notify_all();
        }
        if (!sqlite3_get_autocommit(c_->db)) {
            sqlite3_step(c_->rollback);
            sqlite3_reset(c_->rollback);
        }
        open_ = false;
        outcome_.reset();
        pending_ = 0;
        if (sqlite3_errcode(c_->db) == SQLITE_FULL) reclaimLog();
    }

    bool open_ = false;                 // the shared transaction (write lock)
    std::shared_ptr<Outcome> outcome_;  // its outcome (write lock; read under commitMutex_)
    int pending_ = 0;                   // finished requests waiting for its COMMIT (write lock)

    std::mutex commitMutex_;
    std::condition_variable committedChanged_;
    bool committing_ = false;
};

class SqliteTransaction final : public Transaction {
  public:
    explicit SqliteTransaction(SqliteStore& store)
        : store_(store), lock_(store.writeMutex_), c_(store.c_.get()) {
        store_.startRequest();
    }

    ~SqliteTransaction() override {
        if (lock_.owns_lock()) store_.abandonRequest();
    }

    std::optional<Account> lockAccount(std::int64_t id) override {
        sqlite3_stmt* s = c_->select;
        sqlite3_bind_int64(s, 1, id);
        std::optional<Account> account;
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            Account a;
            a.id = sqlite3_column_int64(s, 0);
            a.tokenHash = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
            a.revoked = sqlite3_column_int(s, 2) != 0;
            a.outOfSync = sqlite3_column_int(s, 3) != 0;
            a.lastSeq = sqlite3_column_int64(s, 4);
            if (sqlite3_column_type(s, 5) != SQLITE_NULL)
                a.record = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 5)),
                                       static_cast<std::size_t>(sqlite3_column_bytes(s, 5)));
            a.videoDay = reinterpret_cast<const char*>(sqlite3_column_text(s, 6));
            a.signVideosUsed = sqlite3_column_int64(s, 7);
            a.playVideosUsed = sqlite3_column_int64(s, 8);
            a.applied = sqlite3_column_int64(s, 9);
            a.refused = sqlite3_column_int64(s, 10);
            a.noted = sqlite3_column_int64(s, 11);
            a.rewardDay = reinterpret_cast<const char*>(sqlite3_column_text(s, 12));
            a.shopVideoRewards = sqlite3_column_int64(s, 13);
            a.checkInVideoRewards = sqlite3_column_int64(s, 14);
            account = std::move(a);
            rc = sqlite3_step(s);
        }
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE) c_->fail("select account");
        return account;
    }

    void updateAccount(const Account& a) override {
        sqlite3_stmt* s = c_->update;
        sqlite3_bind_int64(s, 1, a.id);
        sqlite3_bind_int(s, 2, a.revoked);
        sqlite3_bind_int(s, 3, a.outOfSync);
        sqlite3_bind_int64(s, 4, a.lastSeq);
        if (a.record)
            sqlite3_bind_text(s, 5, a.record->data(), static_cast<int>(a.record->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(s, 5);
        sqlite3_bind_text(s, 6, a.videoDay.data(), static_cast<int>(a.videoDay.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 7, a.signVideosUsed);
        sqlite3_bind_int64(s, 8, a.playVideosUsed);
        sqlite3_bind_int64(s, 9, a.applied);
        sqlite3_bind_int64(s, 10, a.refused);
        sqlite3_bind_int64(s, 11, a.noted);
        sqlite3_bind_text(s, 12, a.rewardDay.data(), static_cast<int>(a.rewardDay.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 13, a.shopVideoRewards);
        sqlite3_bind_int64(s, 14, a.checkInVideoRewards);
        c_->step(s, "update account");
    }

    void countRubies(const std::string& day, const std::string& name, std::int64_t rubies) override {
        server::countRubies(*sqlOn(c_->base), day, name, rubies);
    }

    bool claimReceipt(const std::string& order, std::int64_t user, std::int64_t nowMs) override {
        sqlite3_stmt* s = c_->claim;
        sqlite3_bind_text(s, 1, order.data(), static_cast<int>(order.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, user);
        sqlite3_bind_int64(s, 3, nowMs);
        c_->step(s, "claim receipt");
        return sqlite3_changes(c_->db) == 1;
    }

    std::int64_t createAccount(const std::string& tokenHash, std::int64_t nowMs) override {
        sqlite3_stmt* s = c_->insert;
        sqlite3_bind_text(s, 1, tokenHash.data(), static_cast<int>(tokenHash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 2, nowMs);
        c_->step(s, "insert account");
        return sqlite3_last_insert_rowid(c_->db);
    }

    Totals totals() override {
        sqlite3_stmt* s = c_->totals;
        Totals t;
        if (sqlite3_step(s) == SQLITE_ROW) {
            t.accounts = sqlite3_column_int64(s, 0);
            t.revoked = sqlite3_column_int64(s, 1);
            t.outOfSync = sqlite3_column_int64(s, 2);
            t.applied = sqlite3_column_int64(s, 3);
            t.refused = sqlite3_column_int64(s, 4);
            t.noted = sqlite3_column_int64(s, 5);
        }
        sqlite3_reset(s);
        return t;
    }

    // Returns once the work is on the disk.
    void commit() override {
        std::shared_ptr<SqliteStore::Outcome> outcome = store_.finishRequest();
        lock_.unlock();
        store_.awaitCommit(outcome);
    }

  private:
    SqliteStore& store_;
    std::unique_lock<std::mutex> lock_;
    Connection* c_;
};

std::unique_ptr<Transaction> SqliteStore::begin() {
    return std::make_unique<SqliteTransaction>(*this);
}

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path) {
    return std::make_unique<SqliteStore>(path);
}

std::unique_ptr<Store> openStore(Database& db) {
    return db.kind() == Database::Kind::Sqlite ? openSqliteStore(db.sqlitePath())
                                               : openPostgresStore(db.pool());
}

}  // namespace server
