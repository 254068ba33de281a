/*
 * Runs one PgStatement on either database behind the SqlSession interface. sqlOn picks the session
 * class from the connection's type; the SQLite one rewrites the placeholders and binds typed
 * values, while the PostgreSQL one sends the values as text. Both return rows of strings, which
 * sqlNumber turns back into integers.
 */
#include "server/Sql.h"

#include <charconv>
#include <map>

#include "server/Sqlite.h"

namespace server {
namespace {

// Holds the connection by reference, so the connection must outlive the session.
class SqliteSession : public SqlSession {
  public:
    explicit SqliteSession(SqliteConnection& c) : c_(c) {}

    std::vector<SqlRow> query(const PgStatement& statement, const std::vector<SqlValue>& values) override {
        SqliteStatement s = c_.statement(text(statement).c_str());
        bindAll(s, values);
        std::vector<SqlRow> rows;
        const int columns = sqlite3_column_count(s.handle());
        // The statement's name is passed along with each step, and the loop ends when no row is
        // left.
        while (s.step(statement.name)) {
            SqlRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) row.push_back(s.text(i));
            rows.push_back(std::move(row));
        }
        return rows;
    }
    std::int64_t run(const PgStatement& statement, const std::vector<SqlValue>& values) override {
        SqliteStatement s = c_.statement(text(statement).c_str());
        bindAll(s, values);
        s.run(statement.name);
        return c_.changes();
    }

  private:
    // Turns "a = $1" into "a = ?1" and caches the result by statement name. Two statements must
    // therefore not share a name, and a '$' may appear only as a placeholder, since each one is
    // replaced. The returned reference stays valid because std::map does not move its elements.
    const std::string& text(const PgStatement& statement) {
        auto it = texts_.find(statement.name);
        if (it != texts_.end()) return it->second;
        std::string out = statement.sql;
        for (char& ch : out)
            if (ch == '$') ch = '?';
        return texts_.emplace(statement.name, std::move(out)).first->second;
    }
    static void bindAll(SqliteStatement& s, const std::vector<SqlValue>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // SQLite numbers parameters from 1, so values[0] belongs to ?1.
            const int index = static_cast<int>(i + 1);
            if (values[i].isNumber)
                s.bind(index, values[i].number);
            else
                s.bind(index, values[i].text);
        }
    }

    SqliteConnection& c_;
    std::map<std::string, std::string> texts_;
};

class PostgresSession : public SqlSession {
  public:
    explicit PostgresSession(PgConnection& c) : c_(c) {}

    std::vector<SqlRow> query(const PgStatement& statement, const std::vector<SqlValue>& values) override {
        PgResult r = c_.run(statement, texts(values));
        std::vector<SqlRow> rows;
        const int columns = PQnfields(r.get());
        for (int i = 0; i < r.rows(); ++i) {
            SqlRow row;
            for (int j = 0; j < columns; ++j) row.push_back(r.text(i, j));
            rows.push_back(std::move(row));
        }
        return rows;
    }
    std::int64_t run(const PgStatement& statement, const std::vector<SqlValue>& values) override {
        return c_.run(statement, texts(values)).changed();
    }

  private:
    // Numbers become decimal text, 42 giving "42"; the order is kept, so the first value answers
    // $1.
    static std::vector<std::string> texts(const std::vector<SqlValue>& values) {
        std::vector<std::string> out;
        out.reserve(values.size());
        for (const SqlValue& v : values) out.push_back(v.isNumber ? std::to_string(v.number) : v.text);
        return out;
    }
    PgConnection& c_;
};

}  // namespace

std::unique_ptr<SqlSession> sqlOn(SqliteConnection& c) {
    return std::make_unique<SqliteSession>(c);
}
std::unique_ptr<SqlSession> sqlOn(PgConnection& c) {
    return std::make_unique<PostgresSession>(c);
}

std::int64_t sqlNumber(const std::string& cell) {
    std::int64_t n = 0;
    const char* end = cell.data() + cell.size();
    const auto [ptr, ec] = std::from_chars(cell.data(), end, n);
    // Reached when the cell is not wholly an integer. For "12.75" the first parse stops at the
    // point, the second reads 12.75, and the cast drops the fraction to give 12; an empty cell
    // fails both and gives 0.
    if (ec != std::errc() || ptr != end) {
        // A real (an average on SQLite) or NUMERIC (a SUM on PostgreSQL): its whole part.
        double d = 0;
        const auto [p2, e2] = std::from_chars(cell.data(), end, d);
        return e2 == std::errc() ? static_cast<std::int64_t>(d) : 0;
    }
    return n;
}

}  // namespace server
