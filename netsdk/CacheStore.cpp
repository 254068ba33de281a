#include "netsdk/detail/CacheStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "netsdk/detail/Log.h"

namespace tavi {

namespace {

// Resets a statement when the scope ends, so it never holds a read lock.
struct Reset {
    sqlite3_stmt* stmt;
    // sqlite3_reset ends the statement but keeps its bindings; clearing them as well releases the
    // copied texts, and the next caller starts with blank parameters.
    ~Reset() {
        if (stmt) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the call. The
// explicit length keeps embedded zero bytes.
void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const unsigned char* text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS accounts(account TEXT PRIMARY KEY, last_seq INTEGER NOT NULL DEFAULT 0,"
    " need_fix INTEGER NOT NULL DEFAULT 0, record TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS ops(account TEXT NOT NULL, seq INTEGER NOT NULL, type INTEGER NOT NULL,"
    " path TEXT NOT NULL, body TEXT NOT NULL, PRIMARY KEY(account, seq)) WITHOUT ROWID;";

// Version 2 keeps a record text with each account.
constexpr int kSchemaVersion = 2;

}  // namespace

CacheStore::~CacheStore() {
    close();
}

bool CacheStore::isOpen() const {
    return db_ != nullptr;
}

namespace {

// The first of PATH.corrupt, PATH.corrupt.1, … that names no file yet, so
// that a file set aside is never overwritten; "" when a thousand are taken.
std::string freeAsideName(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        const std::string name = path + ".corrupt" + (n == 0 ? "" : "." + std::to_string(n));
        std::error_code ec;
        if (!std::filesystem::exists(name, ec) && !std::filesystem::exists(name + "-wal", ec) && !ec)
            return name;
    }
    return {};
}

}  // namespace

bool CacheStore::open(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    if (db_) return true;
    int code = SQLITE_OK;
    if (openFile(path, error, code)) return true;
    // A full or failing disk is no damage: the operations in the file are
    // kept for a later try, once there is room again.
    if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB) {
        logLine("cache: " + path + " cannot be opened now (" + error + "); kept as it is, to be tried again");
        return false;
    }
    // Not a database we can read: keep it for inspection, start afresh.
    const std::string aside = freeAsideName(path);
    if (aside.empty()) {
        logLine("cache: " + path + " cannot be used (" + error + ") and no name is free to set it aside");
        return false;
    }
    logLine("cache: " + path + " cannot be used (" + error + "); moved aside to " + aside +
            ", starting a new cache");
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        logLine("cache: " + path + " cannot be moved aside (" + ec.message() + ")");
        return false;
    }
    for (const char* part : {"-wal", "-shm"})
        if (std::filesystem::exists(path + part, ec)) std::filesystem::rename(path + part, aside + part, ec);
    return openFile(path, error, code);
}

bool CacheStore::openFile(const std::string& path, std::string& error, int& code) {
    if (sqlite3_open_v2(
            path.c_str(), &db_,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
            nullptr) != SQLITE_OK) {
        code = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    sqlite3_commit_hook(
        db_,
        [](void*) {
            cacheFileCommitted();
            return 0;
        },
        nullptr);
    // FULL: a commit is on the disk, not only in the WAL's page cache, when
    // it returns; a power cut loses nothing that was acknowledged.
    // The tables and the version go in one transaction, so that a new cache
    // costs one commit (one sync) rather than one per statement; an open
    // that fails is rolled back by the close below.
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA synchronous=FULL;") || !exec("BEGIN") ||
        !exec(kSchema) || !migrate() || !exec("COMMIT")) {
        code = sqlite3_errcode(db_);
        error = sqlite3_errmsg(db_);
        finalizeAll();
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

void CacheStore::close() {
    std::lock_guard lock(mutex_);
    // Statements go first: sqlite3_close refuses to close a connection that still has prepared
    // ones.
    finalizeAll();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void CacheStore::finalizeAll() {
    for (sqlite3_stmt** slot :
         {&getMeta_, &setMeta_, &ensureAccount_, &bumpSeq_, &lastSeq_, &raiseSeq_, &insertOp_, &oldest_,
          &dropUpTo_, &dropAll_, &count_, &getFix_, &setFix_, &getRecord_, &setRecord_}) {
        sqlite3_finalize(*slot);
        *slot = nullptr;
    }
}

// A cache written by an older kit has its accounts without the record column.
bool CacheStore::migrate() {
    sqlite3_stmt* stmt = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (version >= kSchemaVersion) return true;
    stmt = nullptr;
    const bool hasRecord =
        sqlite3_prepare_v2(db_, "SELECT record FROM accounts LIMIT 0", -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    if (!hasRecord && !exec("ALTER TABLE accounts ADD COLUMN record TEXT NOT NULL DEFAULT ''")) return false;
    return exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

bool CacheStore::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        logLine(std::string("cache: ") + (message ? message : "error"));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Compiles the SQL on first use and returns the cached statement afterwards, so a slot must stay
// tied to one SQL text: once it is filled, sql is ignored. A failed attempt leaves the slot null
// and the next call tries again.
sqlite3_stmt* CacheStore::prepare(sqlite3_stmt*& slot, const char* sql) {
    if (!slot && sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr) != SQLITE_OK) {
        logLine(std::string("cache: ") + sqlite3_errmsg(db_));
        slot = nullptr;
    }
    return slot;
}

std::string CacheStore::currentAccount() {
    std::lock_guard lock(mutex_);
    if (!db_) return {};
    sqlite3_stmt* stmt = prepare(getMeta_, "SELECT value FROM meta WHERE key = 'account'");
    if (!stmt) return {};
    Reset reset{stmt};
    return sqlite3_step(stmt) == SQLITE_ROW ? columnText(stmt, 0) : std::string();
}

// The upsert keeps a single row under the key 'account', so a new account replaces the previous
// one.
bool CacheStore::setCurrentAccount(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    sqlite3_stmt* stmt = prepare(setMeta_,
                                 "INSERT INTO meta(key, value) VALUES('account', ?1) "
                                 "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

// Takes no lock itself, because its callers already hold mutex_. An existing row is left as it is,
// with its last_seq and need_fix.
bool CacheStore::ensureAccount(const std::string& account) {
    sqlite3_stmt* stmt = prepare(ensureAccount_, "INSERT OR IGNORE INTO accounts(account) VALUES(?1)");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

std::int64_t CacheStore::append(const std::string& account, int type, const std::string& path,
                                const std::string& body, const std::string* record) {
    std::lock_guard lock(mutex_);
    if (!db_) return -1;
    if (!exec("BEGIN IMMEDIATE")) return -1;
    std::int64_t seq = -1;
    sqlite3_stmt* bump = prepare(bumpSeq_,
                                 "UPDATE accounts SET last_seq = last_seq + 1 WHERE account = ?1 "
                                 "RETURNING last_seq");
    sqlite3_stmt* insert =
        prepare(insertOp_, "INSERT INTO ops(account, seq, type, path, body) VALUES(?1, ?2, ?3, ?4, ?5)");
    if (bump && insert && ensureAccount(account)) {
        {
            Reset reset{bump};
            bindText(bump, 1, account);
            if (sqlite3_step(bump) == SQLITE_ROW) seq = sqlite3_column_int64(bump, 0);
        }
        if (seq > 0) {
            Reset reset{insert};
            bindText(insert, 1, account);
            sqlite3_bind_int64(insert, 2, seq);
            sqlite3_bind_int(insert, 3, type);
            bindText(insert, 4, path);
            bindText(insert, 5, body);
            if (sqlite3_step(insert) != SQLITE_DONE) seq = -1;
        }
        if (seq > 0 && record && !storeRecord(account, *record)) seq = -1;
    }
    if (seq > 0 && exec("COMMIT")) return seq;
    logLine(std::string("cache: an operation could not be stored: ") + sqlite3_errmsg(db_));
    exec("ROLLBACK");
    return -1;
}

// Returns at most limit operations in ascending order. A failing step ends the loop just as the
// last row does, so a short or empty list does not prove that the queue is; nextJob therefore
// checks count when it gets nothing.
std::vector<CachedOp> CacheStore::oldest(const std::string& account, int limit) {
    std::vector<CachedOp> ops;
    std::lock_guard lock(mutex_);
    if (!db_) return ops;
    sqlite3_stmt* stmt =
        prepare(oldest_, "SELECT seq, type, path, body FROM ops WHERE account = ?1 ORDER BY seq LIMIT ?2");
    if (!stmt) return ops;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    sqlite3_bind_int(stmt, 2, limit);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        CachedOp op;
        op.seq = sqlite3_column_int64(stmt, 0);
        op.type = sqlite3_column_int(stmt, 1);
        op.path = columnText(stmt, 2);
        op.body = columnText(stmt, 3);
        ops.push_back(std::move(op));
    }
    return ops;
}

bool CacheStore::dropUpTo(const std::string& account, std::int64_t seq) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    sqlite3_stmt* stmt = prepare(dropUpTo_, "DELETE FROM ops WHERE account = ?1 AND seq <= ?2");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    sqlite3_bind_int64(stmt, 2, seq);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

// Removes only the operations. The accounts row stays, so numbering goes on from the old last_seq.
bool CacheStore::dropAll(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    sqlite3_stmt* stmt = prepare(dropAll_, "DELETE FROM ops WHERE account = ?1");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

int CacheStore::count(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    sqlite3_stmt* stmt = prepare(count_, "SELECT COUNT(*) FROM ops WHERE account = ?1");
    if (!stmt) return 0;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
}

std::int64_t CacheStore::lastSeq(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    sqlite3_stmt* stmt = prepare(lastSeq_, "SELECT last_seq FROM accounts WHERE account = ?1");
    if (!stmt) return 0;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
}

// MAX means the number can only rise: from 7, a call with 12 gives 12 and the next append gets 13,
// while a call with 5 leaves 7.
bool CacheStore::raiseLastSeq(const std::string& account, std::int64_t seq) {
    std::lock_guard lock(mutex_);
    if (!db_ || !ensureAccount(account)) return false;
    sqlite3_stmt* stmt =
        prepare(raiseSeq_, "UPDATE accounts SET last_seq = MAX(last_seq, ?2) WHERE account = ?1");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    sqlite3_bind_int64(stmt, 2, seq);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

// An account without a row reads as false, the same as a failed query.
bool CacheStore::needFix(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    sqlite3_stmt* stmt = prepare(getFix_, "SELECT need_fix FROM accounts WHERE account = ?1");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) != 0;
}

bool CacheStore::setNeedFix(const std::string& account, bool needFix) {
    std::lock_guard lock(mutex_);
    // Without the account row the update would change nothing and still report SQLITE_DONE.
    if (!db_ || !ensureAccount(account)) return false;
    sqlite3_stmt* stmt = prepare(setFix_, "UPDATE accounts SET need_fix = ?2 WHERE account = ?1");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    sqlite3_bind_int(stmt, 2, needFix ? 1 : 0);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

std::string CacheStore::record(const std::string& account) {
    std::lock_guard lock(mutex_);
    if (!db_) return {};
    sqlite3_stmt* stmt = prepare(getRecord_, "SELECT record FROM accounts WHERE account = ?1");
    if (!stmt) return {};
    Reset reset{stmt};
    bindText(stmt, 1, account);
    return sqlite3_step(stmt) == SQLITE_ROW ? columnText(stmt, 0) : std::string();
}

bool CacheStore::setRecord(const std::string& account, const std::string& record) {
    std::lock_guard lock(mutex_);
    return db_ && ensureAccount(account) && storeRecord(account, record);
}

bool CacheStore::storeRecord(const std::string& account, const std::string& record) {
    sqlite3_stmt* stmt = prepare(setRecord_, "UPDATE accounts SET record = ?2 WHERE account = ?1");
    if (!stmt) return false;
    Reset reset{stmt};
    bindText(stmt, 1, account);
    bindText(stmt, 2, record);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

}  // namespace tavi
