/*
 * Opens the database file, prepares statements on first use and turns a failed open, prepare, step
 * or exec into a StoreError carrying SQLite's own message. statement() lends a cached handle
 * wrapped in a SqliteStatement, whose destructor resets it, so the same SQL text must not be in
 * use twice at once.
 */
#include "server/Sqlite.h"

#include "server/Store.h"

namespace server {

bool SqliteStatement::step(const char* what) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) c_.fail(what);
    return false;
}

SqliteConnection::SqliteConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed; the text is copied before that.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw StoreError("sqlite: cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode = WAL");
    // An acknowledged operation must survive a power cut: every commit is synced.
    exec("PRAGMA synchronous = FULL");
    exec("PRAGMA foreign_keys = ON");
}

SqliteConnection::~SqliteConnection() {
    // Statements go first: close_v2 keeps the connection alive while any remain unfinalized.
    for (auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

void SqliteConnection::fail(const std::string& what) const {
    throw StoreError("sqlite: " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database"));
}

void SqliteConnection::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        throw StoreError("sqlite: " + text);
    }
}

SqliteStatement SqliteConnection::statement(const char* sql) {
    auto it = kept_.find(sql);
    if (it == kept_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        // A failed prepare has thrown by now, so no null handle is ever cached.
        it = kept_.emplace(sql, stmt).first;
    }
    return SqliteStatement(*this, it->second);
}

}  // namespace server
