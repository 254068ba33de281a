// The one SQLite adapter of the server: a connection to the database file in
// WAL mode with every commit synced, its statements prepared once and kept,
// and the errors every store reports the same way.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

namespace server {

class SqliteConnection;

// A kept statement in use: bound, stepped, and reset when it goes out of scope.
class SqliteStatement {
  public:
    SqliteStatement(SqliteConnection& c, sqlite3_stmt* stmt) : c_(c), stmt_(stmt) {}
    ~SqliteStatement() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    SqliteStatement& bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    SqliteStatement& bindNull(int index) {
        sqlite3_bind_null(stmt_, index);
        return *this;
    }
    // True while there is a row; throws StoreError on failure.
    bool step(const char* what);
    // Runs a statement that returns no rows.
    void run(const char* what) {
        while (step(what)) {
        }
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    sqlite3_stmt* handle() const { return stmt_; }
    std::string text(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }

  private:
    SqliteConnection& c_;
    sqlite3_stmt* stmt_;
};

class SqliteConnection {
  public:
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db() const { return db_; }
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const char* sql);
    // The statement of that text, prepared on first use and kept.
    SqliteStatement statement(const char* sql);
    // Changes of the last INSERT, UPDATE or DELETE.
    int changes() const { return sqlite3_changes(db_); }

  private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> kept_;
};

}  // namespace server
