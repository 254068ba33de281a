// One statement text for both databases, run on a connection of either, for
// the code whose SQL is the same on SQLite and PostgreSQL (the event
// statistics and the dashboard's views). The text numbers its values $1, $2…
// (SQLite is given ?1, ?2…, which it reads by number whatever their order),
// every value is bound, and every answer comes back as text, as libpq gives
// it (NULL as "").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/Postgres.h"

namespace server {

class SqliteConnection;

struct SqlValue {
    SqlValue(std::int64_t n) : isNumber(true), number(n) {}  // NOLINT: values read as they are written
    SqlValue(int n) : isNumber(true), number(n) {}           // NOLINT
    SqlValue(std::string t) : text(std::move(t)) {}          // NOLINT
    SqlValue(const char* t) : text(t) {}                     // NOLINT
    bool isNumber = false;
    std::int64_t number = 0;
    std::string text;
};
using SqlRow = std::vector<std::string>;

class SqlSession {
  public:
    virtual ~SqlSession() = default;
    virtual std::vector<SqlRow> query(const PgStatement& statement, const std::vector<SqlValue>& values) = 0;
    // A statement without rows; answers the rows it changed.
    virtual std::int64_t run(const PgStatement& statement, const std::vector<SqlValue>& values) = 0;
};

// On a connection whose transaction the caller holds.
std::unique_ptr<SqlSession> sqlOn(SqliteConnection& c);
std::unique_ptr<SqlSession> sqlOn(PgConnection& c);

// The integer of an answer's cell ("" and anything else not a number: 0).
std::int64_t sqlNumber(const std::string& cell);

}  // namespace server
