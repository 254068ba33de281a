/*
 * Answers the operator's dashboard: it checks a bearer token, reads a date range and version, runs
 * SQL views and returns their tables as JSON or CSV. A request goes from registerAdminEndpoints to
 * AdminService::api, then to a view method, whose queries pass through transact and onDatabase as
 * one transaction on SQLite or PostgreSQL. Two helpers supply figures that are not in the
 * database. ServerSamples keeps a ring of scraped metrics, and BotCurve plays stages with the
 * game's program in the background. Each guards its state with its own mutex and joins its thread
 * on destruction.
 */
#include "server/Admin.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "base/Dates.h"
#include "base/Fnv.h"
#include "server/Daily.h"
#include "server/Database.h"
#include "server/Postgres.h"
#include "server/Service.h"
#include "server/Sql.h"
#include "server/Sqlite.h"
#include "server/Store.h"
#include "server/WebPage.h"

extern char** environ;

namespace server {
namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// --- running one statement list in a transaction on either database ---

void onDatabase(Database& db, SqliteConnection* sqlite, std::mutex* lock,
                const std::function<void(SqlSession&)>& work) {
    // With SQLite, a caller either lends a connection together with the mutex that guards it, or
    // passes null for both and gets a connection opened for this call alone. PostgreSQL ignores
    // both arguments and leases from the pool.
    if (db.kind() == Database::Kind::Sqlite) {
        std::optional<SqliteConnection> own;
        std::unique_lock<std::mutex> guard;
        if (sqlite) {
            // The guard lives until the function returns, so a shared connection stays reserved
            // through the retries and their sleeps. Two threads could otherwise mix statements
            // inside one BEGIN and COMMIT.
            guard = std::unique_lock<std::mutex>(*lock);
        } else {
            own.emplace(db.sqlitePath());
            sqlite = &*own;
        }
        // A transaction that reads and then writes while another connection
        // commits (the relay's heartbeat does every second) is refused at
        // once, without the busy wait: it is run again from its start.
        for (int attempt = 0;; ++attempt) {
            try {
                sqlite->exec("BEGIN");
                work(*sqlOn(*sqlite));
                sqlite->exec("COMMIT");
                return;
            } catch (const StoreError&) {
                // The code is read before ROLLBACK, since the next call on the connection replaces
                // it. The mask drops the extended part: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
                // 0xff is 5, which is SQLITE_BUSY.
                const bool busy = (sqlite3_errcode(sqlite->db()) & 0xff) == SQLITE_BUSY;
                // The result is ignored on purpose of the flow: if BEGIN itself failed there is
                // nothing to roll back, and an error here must not take the place of the one being
                // handled.
                sqlite3_exec(sqlite->db(), "ROLLBACK", nullptr, nullptr, nullptr);
                if (!busy || attempt >= 20) throw;
                // The pause grows by 5 ms each time: 5, 10, up to 100 ms, about 1.05 seconds in
                // total. If the 21st run is busy too, its error goes to the caller.
                std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
            } catch (...) {
                // An exception from work that is not a StoreError is not retried, but the
                // transaction still has to end, or the next BEGIN on a shared connection would
                // fail.
                sqlite3_exec(sqlite->db(), "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
    }
    auto lease = db.pool().begin();
    work(*sqlOn(*lease));
    // Reached only when work returned normally; an exception leaves the function before COMMIT is
    // sent. There is no retry on this path.
    lease->exec("COMMIT");
}

const PgStatement kReadToken = {"admin_token_read", "SELECT token_hash FROM admin_token WHERE id = 1"};
// The table holds one token at most: the id is fixed at 1, so a second write replaces the hash and
// the earlier token stops matching.
const PgStatement kWriteToken = {
    "admin_token_write",
    "INSERT INTO admin_token (id, token_hash, created_ms) VALUES (1, $1, $2)"
    " ON CONFLICT (id) DO UPDATE SET token_hash = excluded.token_hash, created_ms = excluded.created_ms"};

// --- the views' statements ---

const PgStatement kFunnel = {
    "admin_funnel",
    "SELECT stage, SUM(attempts), SUM(clears), SUM(stars), SUM(volleys), SUM(volley_games), SUM(items)"
    " FROM stat_stage_days WHERE day >= $1 AND day <= $2 AND ($3 = '' OR version = $3)"
    " GROUP BY stage ORDER BY stage"};
// Read in the table's order (stage, player): the distinct players stream.
const PgStatement kFunnelPlayers = {
    "admin_funnel_players",
    "SELECT stage, COUNT(DISTINCT player) FROM stat_stage_players"
    " WHERE day >= $1 AND day <= $2 AND ($3 = '' OR version = $3) GROUP BY stage"};
// Counts a player once per day. The same player on three days adds one to each of the three, so
// these rows cannot be summed to get the players of the range; kActiveTotal does that.
const PgStatement kActive = {
    "admin_active",
    "SELECT day, COUNT(DISTINCT player) FROM stat_activity"
    " WHERE day >= $1 AND day <= $2 AND ($3 = '' OR version = $3) GROUP BY day ORDER BY day"};
const PgStatement kSessions = {
    "admin_sessions",
    "SELECT day, COUNT(*) FROM stat_sessions"
    " WHERE day >= $1 AND day <= $2 AND ($3 = '' OR version = $3) GROUP BY day ORDER BY day"};
// The distinct players of the range as a subquery: PostgreSQL hashes them
// then, instead of sorting every row (SQLite takes the same time either way).
const PgStatement kActiveTotal = {"admin_active_total",
                                  "SELECT COUNT(*) FROM (SELECT DISTINCT player FROM stat_activity"
                                  " WHERE day >= $1 AND day <= $2 AND ($3 = '' OR version = $3)) AS players"};
// Integer division by the 86400000 ms of a day turns the creation time into a day number since
// 1970, which dayOfNumber turns back into a date. The end of the range is exclusive, so the caller
// passes the start of the day after the last one.
const PgStatement kNewAccounts = {
    "admin_new_accounts",
    "SELECT created_ms / 86400000, COUNT(*) FROM accounts WHERE created_ms >= $1 AND created_ms < $2"
    " GROUP BY created_ms / 86400000"};
// Of the players first seen on each day (in that version), those seen again
// (in any version) 1, 7 and 30 days later.
const PgStatement kRetention = {
    "admin_retention",
    "SELECT p.first_day, COUNT(*),"
    " SUM(CASE WHEN EXISTS (SELECT 1 FROM stat_activity a WHERE a.player = p.player"
    " AND a.day_number = p.first_number + 1) THEN 1 ELSE 0 END),"
    " SUM(CASE WHEN EXISTS (SELECT 1 FROM stat_activity a WHERE a.player = p.player"
    " AND a.day_number = p.first_number + 7) THEN 1 ELSE 0 END),"
    " SUM(CASE WHEN EXISTS (SELECT 1 FROM stat_activity a WHERE a.player = p.player"
    " AND a.day_number = p.first_number + 30) THEN 1 ELSE 0 END)"
    " FROM stat_players p WHERE p.first_day >= $1 AND p.first_day <= $2 AND ($3 = '' OR p.version = $3)"
    " GROUP BY p.first_day ORDER BY p.first_day"};
const PgStatement kCounts = {
    "admin_counts",
    "SELECT day, name, SUM(n) FROM stat_counts WHERE day >= $1 AND day <= $2 AND ($3 = '' OR version = $3)"
    " GROUP BY day, name ORDER BY day, name"};
// The scores carry no version, so a version filter looks for activity of the same player on the
// same day in that build. Activity names an account as 'u' and its id: user 42 is matched as
// 'u42'.
const PgStatement kDailyScores = {
    "admin_daily_scores",
    "SELECT s.day, s.user_id, s.score, s.submitted_ms FROM daily_scores s WHERE s.day >= $1 AND s.day <= $2"
    " AND ($3 = '' OR EXISTS (SELECT 1 FROM stat_activity a WHERE a.day = s.day AND a.version = $3"
    " AND a.player = 'u' || CAST(s.user_id AS TEXT)))"};
// Crashes are selected by time of receipt in milliseconds with an exclusive end, not by day text.
// The order by id decides which of two reports received in the same millisecond counts as the
// newest.
const PgStatement kCrashes = {
    "admin_crashes",
    "SELECT id, received_ms, version, device, report FROM crashes"
    " WHERE received_ms >= $1 AND received_ms < $2 AND ($3 = '' OR version = $3) ORDER BY id"};

// Order matters: $1 is the first day, $2 the last day, included, and $3 the version. An empty
// version switches the version condition off in the statements, so all builds count.
std::vector<SqlValue> rangeValues(const ViewQuery& q) {
    return {q.from, q.to, q.version};
}

// Milliseconds of the start of a day, and of the day after `to`.
std::int64_t dayStartMs(const std::string& day) {
    // The parse result is dereferenced unchecked, so the day must already be a valid date;
    // readViewQuery checks those that come from a request.
    return base::dayNumber(*base::parseIsoDate(day)) * 86400000LL;
}
std::string dayOfNumber(std::int64_t n) {
    return base::isoDate(base::utcDay(n * 86400));
}
std::string addDays(const std::string& day, std::int64_t n) {
    return dayOfNumber(base::dayNumber(*base::parseIsoDate(day)) + n);
}

double ratio(std::int64_t a, std::int64_t b) {
    // An empty denominator gives 0 rather than infinity or NaN, which JSON cannot hold. Other
    // results are rounded to four decimals: 1 of 3 gives 0.3333.
    if (b <= 0) return 0.0;
    return std::round(static_cast<double>(a) / static_cast<double>(b) * 10000.0) / 10000.0;
}

// The names of the item codes of the "kyx_item" records.
const char* itemName(std::int64_t item) {
    // Index 0 is only a filler, because the codes start at 1. A code outside 1 to 7 is shown as
    // "other" and never indexes the array.
    static const char* const names[] = {"", "shake", "add ball", "clear", "ray", "iron", "undo", "continue"};
    return item >= 1 && item <= 7 ? names[item] : "other";
}

// The signature of a crash report: its signal (or exception) line and the
// first frames of its backtrace, without the addresses that move between
// launches.
std::pair<std::string, std::string> crashSignature(const std::string& report) {
    std::istringstream in(report);
    std::string line, cause, frames, first;
    bool inTrace = false;
    int taken = 0;
    while (std::getline(in, line)) {
        // If several such lines occur, the last one wins. The text is cut to 120 bytes before it
        // is hashed, so differences beyond that do not split a group.
        if (line.rfind("signal: ", 0) == 0 || line.rfind("uncaught exception: ", 0) == 0)
            cause = line.substr(0, 120);
        if (line == "backtrace:") {
            inTrace = true;
            continue;
        }
        if (line == "last log lines:") break;
        // Only the first eight lines of the backtrace count. Later ones are skipped, but the loop
        // goes on until the log lines or the end of the report.
        if (!inTrace || taken >= 8) continue;
        // Cuts the absolute address at the end of a frame: "game(_Z4stepv+0x1c) [0x55d01c]"
        // becomes "game(_Z4stepv+0x1c)". The offset inside the function stays, so two crash sites
        // in one function remain distinct.
        const std::size_t bracket = line.find(" [0x");
        if (bracket != std::string::npos) line.erase(bracket);
        frames += line + "\n";
        // "(_Z" starts a mangled C++ name, so the label shows the first frame with a C++ symbol
        // and passes over frames without one. It affects the label only, not the hash.
        if (first.empty() && line.find("(_Z") != std::string::npos) first = line;
        ++taken;
    }
    // Sixteen hex digits of the 64-bit hash and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(base::fnv1a64(cause + "\n" + frames)));
    std::string label = cause.empty() ? "no signal line" : cause;
    if (!first.empty()) label += " at " + first.substr(0, 160);
    return {hex, label};
}

// A parameter's text as an error message repeats it: at most 40 bytes, and
// nothing but printable ASCII (the rest shows as '?').
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7f && c != '"' && c != '\\' ? static_cast<char>(c) : '?';
    }
    return out + "\"";
}

// Accepts the empty text too, which then means no version filter. The cast to unsigned char is
// needed because isalnum is undefined for negative values, which bytes above 0x7f can be.
bool isVersionText(const std::string& v) {
    if (v.size() > 64) return false;
    for (char c : v)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '+')
            return false;
    return true;
}

}  // namespace

// --- the token ---

std::optional<std::string> issueAdminToken(Database& db, bool rotate) {
    std::optional<std::string> issued;
    onDatabase(db, nullptr, nullptr, [&](SqlSession& sql) {
        // Without rotate, an existing token is left alone and the result is empty. Check and write
        // share one transaction, so they act on the same state of the table.
        if (!rotate && !sql.query(kReadToken, {}).empty()) return;
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw StoreError("no random bytes for the token");
        std::string token;
        static const char* const digits = "0123456789abcdef";
        // Each byte becomes two hex digits, high half first: 0xa7 gives "a7". The 32 random bytes
        // make a token of 64 characters.
        for (unsigned char b : bytes) {
            token += digits[b >> 4];
            token += digits[b & 15];
        }
        // Only the SHA-256 of the token is stored, so the returned text is the one chance to show
        // it; a lost token can be replaced by rotating but not read back.
        sql.run(kWriteToken, {sha256Hex(token), nowMs()});
        issued = token;
    });
    return issued;
}

bool adminTokenMatches(Database& db, const std::string& token) {
    std::string stored;
    onDatabase(db, nullptr, nullptr, [&](SqlSession& sql) {
        auto rows = sql.query(kReadToken, {});
        if (!rows.empty()) stored = rows[0][0];
    });
    // The stored value is a hash, so the given token is hashed the same way first. While no token
    // has been issued, stored stays empty and nothing matches.
    const std::string given = sha256Hex(token);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, but it reads the given
    // length from both buffers, so the sizes must be compared before it.
    return !stored.empty() && stored.size() == given.size() &&
           CRYPTO_memcmp(stored.data(), given.data(), given.size()) == 0;
}

// --- rendering ---

std::string viewJson(const View& view) {
    // The result is one object with a key per table, each holding an array of row objects keyed by
    // column name. Table names within a view, and column names within a table, therefore have to
    // be unique.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const Table& table : view) {
        w.Key(table.name.c_str());
        w.StartArray();
        for (const auto& row : table.rows) {
            w.StartObject();
            // Stops at the shorter of the two, so a row that is too short loses its last keys, and
            // surplus cells without a column name are dropped.
            for (std::size_t i = 0; i < table.columns.size() && i < row.size(); ++i) {
                w.Key(table.columns[i].c_str());
                const Cell& cell = row[i];
                if (std::holds_alternative<std::int64_t>(cell))
                    w.Int64(std::get<std::int64_t>(cell));
                else if (std::holds_alternative<double>(cell))
                    w.Double(std::get<double>(cell));
                else if (std::holds_alternative<std::string>(cell)) {
                    const std::string& s = std::get<std::string>(cell);
                    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
                } else
                    w.Null();
            }
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    return buffer.GetString();
}

std::string tableCsv(const Table& table) {
    // Spreadsheets take text that begins with one of these characters as a formula, so it gets a
    // leading apostrophe: =1+1 becomes '=1+1. Only then is it decided whether quotes are needed,
    // with inner quotes doubled: a"b becomes "a""b".
    auto field = [](std::string text) {
        if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                              text[0] == '\t' || text[0] == '\r'))
            text.insert(0, "'");
        if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
        std::string out = "\"";
        for (char c : text) {
            if (c == '"') out += '"';
            out += c;
        }
        return out + "\"";
    };
    std::string out;
    for (std::size_t i = 0; i < table.columns.size(); ++i) out += (i ? "," : "") + field(table.columns[i]);
    out += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The comma is written before the cell's type is looked at, so a cell without a value
            // leaves an empty field and the later columns stay in place. Numbers bypass field(),
            // so a negative one gets no apostrophe.
            if (i) out += ",";
            const Cell& cell = row[i];
            if (std::holds_alternative<std::int64_t>(cell)) {
                out += std::to_string(std::get<std::int64_t>(cell));
            } else if (std::holds_alternative<double>(cell)) {
                char text[32];
                std::snprintf(text, sizeof text, "%.4f", std::get<double>(cell));
                out += text;
            } else if (std::holds_alternative<std::string>(cell)) {
                out += field(std::get<std::string>(cell));
            }
        }
        out += "\r\n";
    }
    return out;
}

std::variant<ViewQuery, std::string> readViewQuery(const Request& request, const std::string& today) {
    ViewQuery q;
    q.to = today;
    // Both ends are included, so 29 days back makes a default range of 30 days. The result of this
    // function is either the query or the text of an error for the caller.
    q.from = addDays(today, -29);
    for (const auto& [name, value] : request.query) {
        if (name == "from" || name == "to") {
            // The length is checked as well because the dates are compared as text, below and in
            // the SQL; that gives the order in time only when each has the full ten characters.
            if (!base::parseIsoDate(value) || value.size() != 10)
                return name + " is not a date YYYY-MM-DD: " + quoted(value);
            (name == "from" ? q.from : q.to) = value;
        } else if (name == "version") {
            if (!isVersionText(value)) return "version is not a build's version (letters, digits, . - _ +)";
            q.version = value;
        } else if (name != "format" && name != "table") {
            return "unknown parameter " + quoted(name) + " (from, to, version, format, table)";
        }
    }
    if (q.from > q.to) return "from (" + q.from + ") is after to (" + q.to + ")";
    // A difference of 3660 days still passes and 3661 does not. The limit also bounds the work of
    // players, which makes a row for each day of the range.
    if (base::dayNumber(*base::parseIsoDate(q.to)) - base::dayNumber(*base::parseIsoDate(q.from)) > 3660)
        return "the range is longer than ten years";
    return q;
}

// --- the service ---

struct AdminService::Connection {
    explicit Connection(const std::string& path) : c(path) {}
    SqliteConnection c;
    std::mutex mutex;
};

AdminService::AdminService(Database& db, std::string assetDir, ServerSamples* samples, BotCurve* bot)
    : db_(db), assetDir_(std::move(assetDir)), samples_(samples), bot_(bot) {
    // Only SQLite gets a kept connection; otherwise sqlite_ stays null. samples and bot are plain
    // pointers that the service does not own. They may be null, but must outlive it if given.
    if (db.kind() == Database::Kind::Sqlite) sqlite_ = std::make_unique<Connection>(db.sqlitePath());
}
// Defined here, after Connection, because destroying a unique_ptr needs the complete type.
AdminService::~AdminService() = default;

void AdminService::transact(const std::function<void(SqlSession&)>& work) {
    // The connection and its mutex are passed together or not at all, as onDatabase expects: it
    // locks the mutex whenever it is given a connection.
    onDatabase(db_, sqlite_ ? &sqlite_->c : nullptr, sqlite_ ? &sqlite_->mutex : nullptr, work);
}

View AdminService::funnel(const ViewQuery& q) {
    Table stages{
        "stages", {"stage", "players", "attempts", "clears", "failRate", "stars", "volleys", "items"}, {}};
    transact([&](SqlSession& sql) {
        // The distinct players come from another table, so they are fetched first and joined by
        // stage here. A stage missing from that table shows 0 players, as operator[] creates the
        // entry.
        std::map<std::int64_t, std::int64_t> players;
        for (const SqlRow& r : sql.query(kFunnelPlayers, rangeValues(q)))
            players[sqlNumber(r[0])] = sqlNumber(r[1]);
        for (const SqlRow& r : sql.query(kFunnel, rangeValues(q))) {
            const std::int64_t stage = sqlNumber(r[0]), attempts = sqlNumber(r[1]), clears = sqlNumber(r[2]);
            if (attempts == 0) continue;  // item uses without an attempt's end
            // With 40 attempts and 30 clears the fail rate is 10 / 40 = 0.25. Stars are per clear,
            // volleys per game counted in volley_games and items per attempt. difficulty reads
            // these cells by position, so moving a column means changing it too.
            stages.rows.push_back({stage, players[stage], attempts, clears,
                                   ratio(attempts - clears, attempts), ratio(sqlNumber(r[3]), clears),
                                   ratio(sqlNumber(r[4]), sqlNumber(r[5])),
                                   ratio(sqlNumber(r[6]), attempts)});
        }
    });
    return {stages};
}

View AdminService::players(const ViewQuery& q) {
    Table days{"days", {"day", "newAccounts", "active", "sessions", "sessionsPerPlayer"}, {}};
    Table summary{"summary", {"players", "sessions", "sessionsPerPlayer"}, {}};
    Table retention{"retention", {"firstDay", "players", "day1", "day7", "day30"}, {}};
    std::map<std::string, std::array<std::int64_t, 3>> perDay;  // new, active, sessions
    // Fills in each day first, so that a day without any event still gets a row of zeros. The map
    // sorts by ISO date, which is the order in time.
    for (std::int64_t d = base::dayNumber(*base::parseIsoDate(q.from));
         d <= base::dayNumber(*base::parseIsoDate(q.to)); ++d)
        perDay[dayOfNumber(d)] = {0, 0, 0};
    transact([&](SqlSession& sql) {
        // Accounts carry no version here, so this column ignores the version filter while the
        // other columns obey it.
        for (const SqlRow& r : sql.query(kNewAccounts, {dayStartMs(q.from), dayStartMs(addDays(q.to, 1))}))
            perDay[dayOfNumber(sqlNumber(r[0]))][0] = sqlNumber(r[1]);
        for (const SqlRow& r : sql.query(kActive, rangeValues(q))) perDay[r[0]][1] = sqlNumber(r[1]);
        std::int64_t sessions = 0;
        for (const SqlRow& r : sql.query(kSessions, rangeValues(q))) {
            perDay[r[0]][2] = sqlNumber(r[1]);
            sessions += sqlNumber(r[1]);
        }
        // An aggregate without GROUP BY yields one row even when nothing matches, so taking the
        // first row is valid for an empty range.
        const std::int64_t players = sqlNumber(sql.query(kActiveTotal, rangeValues(q))[0][0]);
        summary.rows.push_back({players, sessions, ratio(sessions, players)});
        for (const SqlRow& r : sql.query(kRetention, rangeValues(q))) {
            const std::int64_t n = sqlNumber(r[1]);
            // The counts become shares of the players first seen that day: 50 new players with 10
            // back on the next day give 0.2. A later day that has not come yet counts as no
            // return.
            retention.rows.push_back(
                {r[0], n, ratio(sqlNumber(r[2]), n), ratio(sqlNumber(r[3]), n), ratio(sqlNumber(r[4]), n)});
        }
    });
    for (const auto& [day, v] : perDay) days.rows.push_back({day, v[0], v[1], v[2], ratio(v[2], v[1])});
    return {days, summary, retention};
}

View AdminService::economy(const ViewQuery& q) {
    Table days{"days",
               {"day", "earnedStore", "earnedRewards", "earnedCheckIn", "spentItems", "spentContinues",
                "spentUndo", "spentBalls", "shopOpened", "shopBought", "checkIns"},
               {}};
    Table items{"items", {"item", "name", "uses"}, {}};
    Table shop{"shop", {"opened", "bought", "conversion"}, {}};
    std::map<std::string, std::vector<std::int64_t>> perDay;
    std::map<std::int64_t, std::int64_t> uses;
    // The columns of `days` after the day, by the count's name.
    static const std::vector<std::string> names = {
        "earned:store", "earned:rewards", "earned:check-in", "spent:items", "spent:continues",
        "spent:undo",   "spent:balls",    "shop:opened",     "shop:bought", "checkin:collected"};
    transact([&](SqlSession& sql) {
        for (const SqlRow& r : sql.query(kCounts, rangeValues(q))) {
            const std::int64_t n = sqlNumber(r[2]);
            auto it = std::find(names.begin(), names.end(), r[1]);
            if (it != names.end()) {
                auto& row = perDay[r[0]];
                // The first count of a day makes the row full length with zeros, so counts that
                // never occurred show 0. Days without any of the listed names get no row.
                row.resize(names.size(), 0);
                row[static_cast<std::size_t>(it - names.begin())] += n;
            } else if (r[1].rfind("item:", 0) == 0) {
                // The code follows the five characters of "item:", so "item:3" adds to the uses of
                // item 3. Names that fit neither form are ignored.
                uses[sqlNumber(r[1].substr(5))] += n;
            }
        }
    });
    std::int64_t opened = 0, bought = 0;
    for (const auto& [day, v] : perDay) {
        std::vector<Cell> row{day};
        for (std::int64_t n : v) row.emplace_back(n);
        days.rows.push_back(std::move(row));
        opened += v[7];
        bought += v[8];
    }
    // Copied out of the map because a map cannot be sorted by value. The copy starts in order of
    // item code and the sort is stable, so equally used items stay in that order.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranked(uses.begin(), uses.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.second > b.second; });
    for (const auto& [item, n] : ranked) items.rows.push_back({item, std::string(itemName(item)), n});
    shop.rows.push_back({opened, bought, ratio(bought, opened)});
    return {days, items, shop};
}

View AdminService::daily(const ViewQuery& q) {
    Table days{"days", {"day", "players", "best", "median", "lowest"}, {}};
    Table distribution{"distribution", {"from", "to", "players"}, {}};
    Table top{"top", {"rank", "day", "user", "score"}, {}};
    std::map<std::string, std::vector<std::int64_t>> scores;
    struct Score {
        std::int64_t score, submitted;
        std::string day;
        std::int64_t user;
    };
    std::vector<Score> all;
    transact([&](SqlSession& sql) {
        for (const SqlRow& r : sql.query(kDailyScores, rangeValues(q))) {
            scores[r[0]].push_back(sqlNumber(r[2]));
            all.push_back({sqlNumber(r[2]), sqlNumber(r[3]), r[0], sqlNumber(r[1])});
        }
    });
    std::int64_t highest = 0;
    for (auto& [day, list] : scores) {
        std::sort(list.begin(), list.end());
        // The list is sorted, so its ends are the lowest and the best. For an even number of
        // players the median is the upper of the two middle scores: 10, 20, 30, 40 gives 30.
        days.rows.push_back(
            {day, static_cast<std::int64_t>(list.size()), list.back(), list[list.size() / 2], list.front()});
        highest = std::max(highest, list.back());
    }
    // Ten buckets of equal width from 0 to the best score.
    const std::int64_t width = std::max<std::int64_t>(1, (highest + 10) / 10);
    std::vector<std::int64_t> buckets(all.empty() ? 0 : 10, 0);
    // The clamp puts a negative score into the first bucket instead of indexing before the array.
    // Without any scores there are no buckets and the table stays empty.
    for (const Score& entry : all)
        ++buckets[static_cast<std::size_t>(std::clamp<std::int64_t>(entry.score / width, 0, 9))];
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const auto lo = static_cast<std::int64_t>(i) * width;
        distribution.rows.push_back({lo, lo + width - 1, buckets[i]});
    }
    // The best first; ties rank by the earlier submission, as the leaderboard does.
    const std::size_t ten = std::min<std::size_t>(10, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(ten), all.end(),
                      [](const Score& a, const Score& b) {
                          // The score is compared with the sides swapped, which puts higher scores
                          // first, while time, day and user run upward. The last two only make the
                          // order fixed when score and time are equal.
                          return std::tie(b.score, a.submitted, a.day, a.user) <
                                 std::tie(a.score, b.submitted, b.day, b.user);
                      });
    for (std::size_t i = 0; i < ten; ++i)
        top.rows.push_back({static_cast<std::int64_t>(i + 1), all[i].day, all[i].user, all[i].score});
    return {days, distribution, top};
}

View AdminService::crashes(const ViewQuery& q) {
    Table groups{"groups", {"signature", "crash", "count", "firstSeen", "lastSeen", "versions"}, {}};
    Table newest{"newest", {"signature", "received", "version", "device", "report"}, {}};
    struct Group {
        std::string label;
        std::int64_t count = 0, first = 0, last = 0;
        std::set<std::string> versions;
        SqlRow newest;
    };
    std::map<std::string, Group> bySignature;
    transact([&](SqlSession& sql) {
        for (SqlRow& r : sql.query(kCrashes, {dayStartMs(q.from), dayStartMs(addDays(q.to, 1)), q.version})) {
            // Signature, label and time are all taken before the row may be moved into the group
            // below.
            auto [signature, label] = crashSignature(r[4]);
            Group& g = bySignature[signature];
            const std::int64_t at = sqlNumber(r[1]);
            g.label = label;
            if (g.count == 0 || at < g.first) g.first = at;
            // An equal time also replaces the newest report, so among reports of the same
            // millisecond the one with the highest id is kept.
            if (at >= g.last) {
                g.last = at;
                g.newest = std::move(r);
            }
            ++g.count;
            g.versions.insert(g.newest.empty() ? "" : g.newest[2]);
        }
    });
    // Sorts pointers rather than the groups, which hold whole reports. They stay valid because map
    // elements do not move and none is added after this. Groups with equal counts stay in
    // signature order.
    std::vector<std::pair<std::string, Group*>> order;
    for (auto& [s, g] : bySignature) order.emplace_back(s, &g);
    std::stable_sort(order.begin(), order.end(),
                     [](auto& a, auto& b) { return a.second->count > b.second->count; });
    for (auto& [signature, g] : order) {
        std::string versions;
        for (const std::string& v : g->versions) versions += (versions.empty() ? "" : " ") + v;
        groups.rows.push_back({signature, g->label, g->count, base::isoTimestamp(g->first),
                               base::isoTimestamp(g->last), versions});
        newest.rows.push_back(
            {signature, base::isoTimestamp(g->last), g->newest[2], g->newest[3], g->newest[4]});
    }
    return {groups, newest};
}

View AdminService::serverView(const ViewQuery&) {
    Table samples{"samples", {"time", "requests", "errors", "latencyMs", "queue", "busy", "connections"}, {}};
    // Without a sampler the table is returned empty, which is not an error. The date range and
    // version play no part in this view.
    if (!samples_) return {samples};
    samples_->sampleNow(std::chrono::seconds(1));
    const auto list = samples_->samples();
    // Requests, errors and latency are running totals, so each row is the difference of two
    // neighbouring samples and a single sample gives no row. Queue, busy and connections are
    // momentary values, taken from the later one.
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto& a = list[i - 1];
        const auto& b = list[i];
        const double count = b.latencyCount - a.latencyCount;
        // Mean time per request within the interval, from seconds to milliseconds: a sum rising
        // from 1.0 to 1.5 over 10 requests gives 50 ms. An interval without requests gives 0.
        const double latency = count > 0 ? (b.latencySum - a.latencySum) / count * 1000.0 : 0.0;
        samples.rows.push_back({base::isoTimestamp(b.ms), static_cast<std::int64_t>(b.requests - a.requests),
                                static_cast<std::int64_t>(b.errors - a.errors),
                                std::round(latency * 100) / 100, static_cast<std::int64_t>(b.queue),
                                static_cast<std::int64_t>(b.busy), static_cast<std::int64_t>(b.connections)});
    }
    return {samples};
}

View AdminService::difficulty(const ViewQuery& q) {
    Table stages{"stages", {"stage", "players", "failRate", "volleys", "botVolleys"}, {}};
    Table summary{"summary", {"bot"}, {}};
    // Reuses the funnel, so the figures agree with that view. Its cells are read by position: 0
    // stage, 1 players, 4 fail rate, 6 volleys.
    const View played = funnel(q);
    std::int64_t last = 0;
    for (const auto& row : played[0].rows) last = std::max(last, std::get<std::int64_t>(row[0]));
    BotCurve::State bot;
    if (bot_)
        bot = bot_->state(std::min<std::int64_t>(last, 60));
    else
        bot.status = "no game program";
    std::map<std::int64_t, std::int64_t> botVolleys(bot.volleys.begin(), bot.volleys.end());
    for (const auto& row : played[0].rows) {
        const std::int64_t stage = std::get<std::int64_t>(row[0]);
        auto it = botVolleys.find(stage);
        stages.rows.push_back(
            {stage, row[1], row[4], row[6], it == botVolleys.end() ? Cell{} : Cell{it->second}});
    }
    summary.rows.push_back({bot.status});
    return {stages, summary};
}

Answer AdminService::api(Call& call, View (AdminService::*view)(const ViewQuery&)) {
    const std::string* auth = call.header("Authorization");
    const std::string prefix = "Bearer ";
    // The token comes first, so a refused request learns nothing about its parameters and runs no
    // view. The prefix must match exactly, including case and the one space.
    if (!auth || auth->rfind(prefix, 0) != 0 || !adminTokenMatches(db_, auth->substr(prefix.size()))) {
        Answer a = codeAnswer(call, 401, -999, "no valid operator token (Authorization: Bearer TOKEN)");
        return a;
    }
    auto parsed = readViewQuery(call.request, utcToday());
    if (auto* why = std::get_if<std::string>(&parsed)) return codeAnswer(call, 400, -2, *why);
    const ViewQuery& q = std::get<ViewQuery>(parsed);
    const std::string* format = call.request.param("format");
    if (format && *format != "json" && *format != "csv")
        return codeAnswer(call, 400, -2, "format is json or csv");
    // The view runs before the table name is checked, since the names of its tables are known only
    // from its result.
    const View result = (this->*view)(q);
    call.code = 0;
    if (format && *format == "csv") {
        const std::string* name = call.request.param("table");
        // CSV holds one table per answer: the named one, or the first if no table is given. The
        // registered views return at least one table, so the error below is reached only with a
        // name, and dereferencing it is valid.
        for (const Table& t : result)
            if (!name || t.name == *name) return {200, tableCsv(t), "text/csv; charset=utf-8"};
        std::string names;
        for (const Table& t : result) names += (names.empty() ? "" : ", ") + t.name;
        return codeAnswer(call, 400, -2, "this view has no table " + quoted(*name) + " (" + names + ")");
    }
    return {200, viewJson(result)};
}

Answer AdminService::asset(Call& call, const std::string& file) {
    // The name is joined to the directory without a check, so it must not be taken from a request.
    // registerAdminEndpoints passes only fixed names.
    std::ifstream in(assetDir_ + "/" + file, std::ios::binary);
    if (!in) return codeAnswer(call, 404, -1, "the dashboard's page is not installed in " + assetDir_);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    call.code = 0;
    return {200, std::move(body), WebPage::contentType(file)};
}

// --- the server's own figures ---

namespace {

// The sum of every sample of a series in an exposition text (all labels),
// or of those whose labels hold `labelPart`.
double seriesSum(const std::string& text, const std::string& name, const char* labelPart = nullptr) {
    double sum = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind(name, 0) != 0) continue;
        // The name must end here, or one that merely begins the same would be added:
        // "vortalin_worker_queue_max 5" does not count for vortalin_worker_queue.
        const char next = line.size() > name.size() ? line[name.size()] : '\0';
        if (next != ' ' && next != '{') continue;
        if (labelPart && line.find(labelPart) == std::string::npos) continue;
        // The value is taken from after the last space of the line, so spaces inside label values
        // do no harm.
        const std::size_t space = line.rfind(' ');
        sum += std::strtod(line.c_str() + space + 1, nullptr);
    }
    return sum;
}

}  // namespace

ServerSamples::ServerSamples(std::function<std::string()> scrape, std::chrono::seconds every)
    : scrape_(std::move(scrape)),
      every_(every),
      capacity_(static_cast<std::size_t>(3600 / std::max<std::int64_t>(1, every.count())) + 1) {
    // Takes the first sample before the thread starts, so the ring has a base for the first
    // difference.
    sampleNow();
    thread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for returns true once stop_ is set, which ends the loop at once instead of after a
        // full interval; a timeout returns false and takes a sample.
        while (!wake_.wait_for(lock, every_, [this] { return stop_; })) {
            // sampleNow locks the same mutex, which is not recursive, so holding it here would
            // block the thread on itself.
            lock.unlock();
            sampleNow();
            lock.lock();
        }
    });
}

ServerSamples::~ServerSamples() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the change cannot fall between the thread's check of stop_ and
        // its going to sleep, where the wake-up would be missed.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ServerSamples::sampleNow(std::chrono::seconds unlessWithin) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Skips the scrape if the newest sample is younger than the given time, so quick reloads
        // of the page do not fill the ring with tiny intervals.
        if (!ring_.empty() && nowMs() - ring_.back().ms < unlessWithin.count() * 1000) return;
    }
    // Runs without the mutex, so a slow scrape does not hold up readers of the ring.
    const std::string text = scrape_();
    Sample s;
    s.ms = nowMs();
    s.requests = seriesSum(text, "vortalin_http_requests_total");
    // Matches the start of the label value, so status="500" and status="503" are both counted.
    s.errors = seriesSum(text, "vortalin_http_requests_total", "status=\"5");
    s.latencySum = seriesSum(text, "vortalin_http_request_seconds_sum");
    s.latencyCount = seriesSum(text, "vortalin_http_request_seconds_count");
    s.queue = seriesSum(text, "vortalin_worker_queue");
    s.busy = seriesSum(text, "vortalin_workers_busy");
    s.connections = seriesSum(text, "vortalin_http_connections");
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.push_back(s);
    while (ring_.size() > capacity_) ring_.pop_front();
}

std::vector<ServerSamples::Sample> ServerSamples::samples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {ring_.begin(), ring_.end()};
}

// --- the bot's curve ---

BotCurve::BotCurve(std::string gameProgram, std::string cacheFile)
    : program_(std::move(gameProgram)), cacheFile_(std::move(cacheFile)) {
    // Without a cache file the key stays empty as well, and run then writes nothing to disk.
    if (cacheFile_.empty()) return;
    // The curve is the program's (its maps and its bot): one kept for another
    // build of it is played again.
    struct stat file {};
    // Size and modification time stand for the build. If the program cannot be examined the key
    // stays empty, and an existing cache is not read.
    if (::stat(program_.c_str(), &file) == 0)
        programKey_ = "program " + std::to_string(file.st_size) + " " + std::to_string(file.st_mtim.tv_sec) +
                      "." + std::to_string(file.st_mtim.tv_nsec);
    // The first line of the file is the key, the others are pairs of stage and volleys such as "3
    // 41". A different key leaves cacheCurrent_ false, which makes run start the file anew.
    std::ifstream in(cacheFile_);
    std::string key;
    if (!std::getline(in, key) || key != programKey_ || programKey_.empty()) return;
    cacheCurrent_ = true;
    std::int64_t stage = 0, volleys = 0;
    while (in >> stage >> volleys) volleys_[stage] = volleys;
}

BotCurve::~BotCurve() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Joined without holding the mutex, because run needs it to see stop_ and to finish. stop_ is
    // looked at between stages, so this waits for a stage in progress.
    if (thread_.joinable()) thread_.join();
}

BotCurve::State BotCurve::state(std::int64_t stages) {
    std::lock_guard<std::mutex> lock(mutex_);
    State out;
    // Known stages are filled in before any check, so the caller gets a partial curve even while
    // playing or after a failure.
    for (const auto& [stage, volleys] : volleys_)
        if (stage <= stages) out.volleys.emplace_back(stage, volleys);
    if (::access(program_.c_str(), X_OK) != 0) {
        out.status = "the game's program " + program_ + " cannot be run: no curve of the bot";
        return out;
    }
    // A failure is kept: later calls report it and start no new run, so a broken program is not
    // launched again on each page load.
    if (!failure_.empty()) {
        out.status = failure_;
        return out;
    }
    bool missing = false;
    // Looks for gaps from 1 to stages. With stages at 0 there are none, and the status is "ready".
    for (std::int64_t s = 1; s <= stages; ++s) missing = missing || !volleys_.count(s);
    if (!missing) {
        out.status = "ready";
        return out;
    }
    out.status = "playing";
    // One run at a time. A request for more stages during a run starts nothing; a later call finds
    // the gap and starts the next run.
    if (!running_) {
        // The finished thread must be joined first, as assigning to a joinable std::thread ends
        // the process. Joining under the mutex cannot deadlock: run clears running_ as its last
        // step under this mutex and needs it no more.
        if (thread_.joinable()) thread_.join();
        running_ = true;
        thread_ = std::thread([this, stages] { run(stages); });
    }
    return out;
}

void BotCurve::run(std::int64_t stages) {
    for (std::int64_t s = 1; s <= stages; ++s) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The block releases the mutex before the program is started, so state can answer
            // while a stage is being played. Stages already known, from the cache or an earlier
            // run, are skipped.
            if (stop_) break;
            if (volleys_.count(s)) continue;
        }
        // The game's own program plays the stage with the default policy.
        const std::string command = "'" + program_ + "' --headless --autoplay default --start 'stage " +
                                    std::to_string(s) + "' --turns 300 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            ::pclose(pipe);
        }
        // Takes the first number after the "turns" key without parsing the whole output: "turns":
        // 41 gives 41. A missing key or number, or a program that did not start, ends as the
        // failure below.
        std::size_t at = out.find("\"turns\"");
        if (at != std::string::npos) at = out.find_first_of("0123456789", at);
        std::lock_guard<std::mutex> lock(mutex_);
        if (at == std::string::npos) {
            failure_ = "the game's program gave no result for stage " + std::to_string(s);
            // Leaving the loop body also releases the lock taken in it, so the lock after the loop
            // can be taken.
            break;
        }
        volleys_[s] = std::strtoll(out.c_str() + at, nullptr, 10);
        if (!cacheFile_.empty() && !programKey_.empty()) {
            // Each result is written as soon as it is known, so a stopped run keeps its finished
            // stages. The first write over an outdated cache empties the file and puts the key on
            // top; later ones append.
            std::ofstream keep(cacheFile_, cacheCurrent_ ? std::ios::app : std::ios::trunc);
            if (keep && !cacheCurrent_) keep << programKey_ << "\n";
            if (keep) keep << s << " " << volleys_[s] << "\n";
            cacheCurrent_ = true;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
}

void registerAdminEndpoints(Router& router, AdminService& service) {
    // Pairs each path with a member function, so that api does the token check, parsing and output
    // format in one place for all views. A new view needs only an entry here.
    const std::pair<const char*, View (AdminService::*)(const ViewQuery&)> views[] = {
        {"/admin/api/funnel", &AdminService::funnel},
        {"/admin/api/players", &AdminService::players},
        {"/admin/api/economy", &AdminService::economy},
        {"/admin/api/daily", &AdminService::daily},
        {"/admin/api/crashes", &AdminService::crashes},
        {"/admin/api/server", &AdminService::serverView},
        {"/admin/api/difficulty", &AdminService::difficulty},
    };
    for (const auto& [path, view] : views)
        router.get(path, [&service, view = view](Call& call) { return service.api(call, view); });
    router.get("/admin/", [&service](Call& call) { return service.asset(call, "index.html"); });
    for (const char* file : {"app.js", "app.css", "uPlot.iife.min.js", "uPlot.min.css"})
        router.get(std::string("/admin/") + file,
                   [&service, name = std::string(file)](Call& call) { return service.asset(call, name); });
}

}  // namespace server
