/*
 * Takes batches of event records and crash reports over HTTP, checks them and keeps them in SQLite
 * or PostgreSQL. EventService::caller settles who is sending, event and crash turn the JSON body
 * into rows, and the EventStore chosen by openEventStore writes them. insertEvents links devices,
 * inserts the rows and counts the new ones in a single transaction, so that the records and the
 * dashboard's sums agree. The admin methods read rows back as one JSON object per line.
 */
#include "server/Events.h"

#include <openssl/crypto.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <mutex>

#include "server/Database.h"
#include "server/EventStats.h"
#include "server/Postgres.h"
#include "server/Service.h"
#include "server/Sql.h"
#include "server/Sqlite.h"

namespace server {
namespace {

// Bodies of text that the stores can keep: a string that is not UTF-8 is a
// parse error of its own.
const base::json::Limits kTextOnly{kMaxBody, base::json::Limits{}.maxDepth, true};

// The wall clock, since the value is compared with the game's own times and turned into a date.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The statements of both databases; SQLite reads $N as the Nth value.
const char* const kInsertEventSql =
    "INSERT INTO events (user_id, tbl, content, client_ms, received_ms, rid, day, version, counted)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 1) ON CONFLICT DO NOTHING";
// A conflict changes no row, and insertCrash reports that as "not new".
const char* const kInsertCrashSql =
    "INSERT INTO crashes (user_id, name, device, version, report, received_ms)"
    " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING";
const char* const kCrashesSql =
    "SELECT id, user_id, name, device, version, report, received_ms FROM crashes ORDER BY id";

// Older records counted in one transaction.
constexpr std::size_t kOlderRecordsAtOnce = 2000;

// One connection behind one mutex: the methods run one at a time, because a transaction and the
// count of changed rows belong to the connection and would mix between threads.
class SqliteEventStore : public EventStore {
  public:
    explicit SqliteEventStore(const std::string& path) : c_(path) {}

    std::size_t insertEvents(const std::vector<EventRow>& rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes SQLite's write lock at the start, so the transaction cannot fail halfway when it
        // turns from reading to writing.
        c_.exec("BEGIN IMMEDIATE");
        std::size_t fresh = 0;
        try {
            auto sql = sqlOn(c_);
            // The first row speaks for the whole batch: event() gives every row the same user.
            // Linking comes before counting, so that the sums a device gathered earlier are
            // already the account's.
            if (!rows.empty()) linkDevices(*sql, rows.front().user, rows);
            for (const EventRow& row : rows) {
                // The row is stored with counted = 1 because countRecord follows in this
                // transaction; countOlderRecords will pass it over.
                c_.statement(kInsertEventSql)
                    .bind(1, row.user)
                    .bind(2, row.table)
                    .bind(3, row.content)
                    .bind(4, row.clientMs)
                    .bind(5, row.receivedMs)
                    .bind(6, row.rid)
                    .bind(7, row.day)
                    .bind(8, row.version)
                    .run("insert event");
                // A record stored before changes nothing and must not be counted twice. The number
                // has to be read straight after the insert, since countRecord runs statements on
                // the same connection.
                if (c_.changes() == 0) continue;
                ++fresh;
                countRecord(*sql, row);
            }
            c_.exec("COMMIT");
        } catch (...) {
            // The result is ignored, so that the error rethrown is the one that broke the
            // transaction.
            sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return fresh;
    }
    std::size_t countOlderRecords() override {
        std::lock_guard<std::mutex> lock(mutex_);
        c_.exec("BEGIN IMMEDIATE");
        try {
            // The qualifier is needed: inside the class the plain name means this method, not the
            // free function of EventStats.
            const std::size_t n = server::countOlderRecords(*sqlOn(c_), kOlderRecordsAtOnce);
            c_.exec("COMMIT");
            return n;
        } catch (...) {
            sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // An empty table name selects every table and a negative user every user; user 0 selects the
    // anonymous records.
    std::vector<EventRow> events(const std::string& table, std::int64_t user) override {
        std::lock_guard<std::mutex> lock(mutex_);
        SqliteStatement s = c_.statement(
            "SELECT id, user_id, rid, tbl, content, client_ms, received_ms FROM events"
            " WHERE (?1 = '' OR tbl = ?1) AND (?2 < 0 OR user_id = ?2) ORDER BY id");
        s.bind(1, table).bind(2, user);
        std::vector<EventRow> out;
        // The last two fields, day and version, stay empty because the query does not read them.
        while (s.step("events"))
            out.push_back({s.number(0),
                           s.number(1),
                           s.text(2),
                           s.text(3),
                           s.text(4),
                           s.number(5),
                           s.number(6),
                           {},
                           {}});
        return out;
    }
    // A single statement is a transaction of its own in SQLite, so there is no BEGIN here.
    bool insertCrash(const CrashRow& row) override {
        std::lock_guard<std::mutex> lock(mutex_);
        c_.statement(kInsertCrashSql)
            .bind(1, row.user)
            .bind(2, row.name)
            .bind(3, row.device)
            .bind(4, row.version)
            .bind(5, row.report)
            .bind(6, row.receivedMs)
            .run("insert crash");
        // The lock is still held, so the count is that of this insert; false means that the report
        // was there already.
        return c_.changes() == 1;
    }
    std::vector<CrashRow> crashes() override {
        std::lock_guard<std::mutex> lock(mutex_);
        SqliteStatement s = c_.statement(kCrashesSql);
        std::vector<CrashRow> out;
        while (s.step("crashes"))
            out.push_back(
                {s.number(0), s.number(1), s.text(2), s.text(3), s.text(4), s.text(5), s.number(6)});
        return out;
    }

  private:
    SqliteConnection c_;
    std::mutex mutex_;
};

const PgStatement kPgInsertEvent = {"events_insert", kInsertEventSql};
const PgStatement kPgInsertCrash = {"crashes_insert", kInsertCrashSql};
const PgStatement kPgCrashes = {"crashes_list", kCrashesSql};
// Values are sent as text, so the casts make $2 compare as a number.
const PgStatement kPgEvents = {
    "events_list",
    "SELECT id, user_id, rid, tbl, content, client_ms, received_ms FROM events"
    " WHERE ($1 = '' OR tbl = $1) AND ($2::BIGINT < 0 OR user_id = $2::BIGINT) ORDER BY id"};

// On the pool every store shares; each call is a transaction of its own.
class PostgresEventStore : public EventStore {
  public:
    explicit PostgresEventStore(PgPool& pool) : pool_(pool) {}

    // The same steps as in the SQLite store. sqlOn works on the connection that inserts, so rows
    // and sums are committed together; a statement that throws leaves before COMMIT.
    std::size_t insertEvents(const std::vector<EventRow>& rows) override {
        auto c = pool_.begin();
        auto sql = sqlOn(*c);
        if (!rows.empty()) linkDevices(*sql, rows.front().user, rows);
        std::size_t fresh = 0;
        for (const EventRow& row : rows) {
            // When the same record arrives twice at once, PostgreSQL makes the second insert wait
            // for the first transaction, and then it changes no row.
            if (c->run(kPgInsertEvent,
                       std::vector<std::string>{std::to_string(row.user), row.table, row.content,
                                                std::to_string(row.clientMs), std::to_string(row.receivedMs),
                                                row.rid, row.day, row.version})
                    .changed() == 0)
                continue;
            ++fresh;
            countRecord(*sql, row);
        }
        c->exec("COMMIT");
        return fresh;
    }
    std::size_t countOlderRecords() override {
        auto c = pool_.begin();
        // One process counts them; the others find them counted.
        c->exec("SELECT pg_advisory_xact_lock(1264088)");
        // The rows are read only once the lock is held; otherwise two processes could pick the
        // same uncounted rows and add them twice. The lock ends with the transaction.
        const std::size_t n = server::countOlderRecords(*sqlOn(*c), kOlderRecordsAtOnce);
        c->exec("COMMIT");
        return n;
    }
    std::vector<EventRow> events(const std::string& table, std::int64_t user) override {
        auto c = pool_.begin();
        PgResult r = c->run(kPgEvents, std::vector<std::string>{table, std::to_string(user)});
        // r already holds the rows, so the transaction can end before they are copied out.
        c->exec("COMMIT");
        std::vector<EventRow> out;
        for (int i = 0; i < r.rows(); ++i)
            out.push_back({r.number(i, 0),
                           r.number(i, 1),
                           r.text(i, 2),
                           r.text(i, 3),
                           r.text(i, 4),
                           r.number(i, 5),
                           r.number(i, 6),
                           {},
                           {}});
        return out;
    }
    bool insertCrash(const CrashRow& row) override {
        auto c = pool_.begin();
        // One changed row means a new report, 0 a report already stored.
        const bool fresh =
            c->run(kPgInsertCrash,
                   std::vector<std::string>{std::to_string(row.user), row.name, row.device, row.version,
                                            row.report, std::to_string(row.receivedMs)})
                .changed() == 1;
        c->exec("COMMIT");
        return fresh;
    }
    std::vector<CrashRow> crashes() override {
        auto c = pool_.begin();
        PgResult r = c->run(kPgCrashes, std::vector<std::string>{});
        c->exec("COMMIT");
        std::vector<CrashRow> out;
        for (int i = 0; i < r.rows(); ++i)
            out.push_back({r.number(i, 0), r.number(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4),
                           r.text(i, 5), r.number(i, 6)});
        return out;
    }

  private:
    PgPool& pool_;
};

// Takes no sign, space or empty text, so that what passes can go to std::stoll.
bool isDigits(const std::string& text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Lower case only: a token written with A-F is refused.
bool isHex32(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The limit is in bytes, not characters, and an empty string passes. A missing member or one of
// another type answers false.
bool isShortText(const rapidjson::Value& object, const char* member, std::size_t max) {
    auto it = object.FindMember(member);
    return it != object.MemberEnd() && it->value.IsString() && it->value.GetStringLength() <= max;
}

// The member has to exist and be a string, which callers check first. Copying by length keeps a
// NUL inside the text, so that event() can find it.
std::string memberText(const rapidjson::Value& object, const char* member) {
    const rapidjson::Value& v = object[member];
    return {v.GetString(), v.GetStringLength()};
}

// Passes the length along, so a NUL inside the value does not cut it short.
template <class Writer>
void writeText(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

}  // namespace

// 1 to 64 ASCII characters, compared by range so that the locale plays no part.
bool isEventTable(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// The SQLite store opens a connection of its own on the file; the PostgreSQL store keeps a
// reference to the pool, so `db` has to outlive it.
std::unique_ptr<EventStore> openEventStore(Database& db) {
    if (db.kind() == Database::Kind::Sqlite) return std::make_unique<SqliteEventStore>(db.sqlitePath());
    return std::make_unique<PostgresEventStore>(db.pool());
}

// Answers 0 for an anonymous sender, the account's number once the token is proven, or nothing
// with `refusal` filled in, which the endpoint then returns as it is.
std::optional<std::int64_t> EventService::caller(Call& call, Answer& refusal) {
    const std::string* userText = call.header("userId");
    const std::string* token = call.header("token");
    // Records made before the player had an account go to the anonymous bucket.
    if (!userText && !token) return 0;
    // One header without the other is refused rather than taken as anonymous. 18 digits at most,
    // 999999999999999999, fit a signed 64-bit number, so the conversion below cannot overflow.
    if (!userText || !token || !isDigits(*userText, 18) || !isHex32(*token)) {
        refusal = codeAnswer(call, 401, -999, "no valid userId and token");
        return std::nullopt;
    }
    const std::int64_t user = std::stoll(*userText);
    const std::string hash = sha256Hex(*token);
    // Used only to look the account up. It ends when this method returns, before the event store
    // begins a transaction of its own.
    auto tx = accounts_.begin();
    std::optional<Account> account = tx->lockAccount(user);
    // The sizes are compared first because CRYPTO_memcmp reads hash.size() bytes from both sides.
    // Its running time does not depend on where they differ, so it tells nothing about the stored
    // hash.
    if (!account || account->revoked || account->tokenHash.size() != hash.size() ||
        CRYPTO_memcmp(account->tokenHash.data(), hash.data(), hash.size()) != 0) {
        refusal = codeAnswer(call, 401, -999, "unknown user, revoked user or wrong token");
        return std::nullopt;
    }
    // Set only after the token matched; an anonymous call never gets here.
    call.user = user;
    return user;
}

// Every record is checked before anything is stored, so one bad record refuses the whole batch and
// leaves the database as it was.
Answer EventService::event(Call& call) {
    Answer refusal;
    const std::optional<std::int64_t> user = caller(call, refusal);
    if (!user) return refusal;
    rapidjson::Document body;
    // Both stores keep text; PostgreSQL refuses bytes that are not UTF-8.
    const base::json::Error bad = base::json::read(call.body, body, kTextOnly);
    if (bad == base::json::Error::NotUtf8) return codeAnswer(call, 400, -2, "the body is not UTF-8 text");
    if (bad != base::json::Error::None || !body.IsObject() || !body.HasMember("records") ||
        !body["records"].IsArray())
        return codeAnswer(call, 400, -2, "the body is not {records: [...]}");
    const auto& records = body["records"].GetArray();
    // Checked before any record is copied into a row.
    if (records.Size() > limits_.maxRecords)
        return codeAnswer(call, 413, -2, "too many records in one batch");
    // One version for the whole batch; it stays empty when the body names none.
    std::string version;
    if (body.HasMember("version")) {
        if (!isShortText(body, "version", 64))
            return codeAnswer(call, 400, -2, "the version is not a short text");
        version = memberText(body, "version");
    }
    std::vector<EventRow> rows;
    // Taken once, so that all records of a batch share one arrival time.
    const std::int64_t now = nowMs();
    for (const rapidjson::Value& record : records) {
        // The id may be absent, but one that is there has to be a text within its limit.
        if (!record.IsObject() || !isShortText(record, "table", 64) ||
            (record.HasMember("id") && !isShortText(record, "id", 160)) ||
            !isShortText(record, "content", limits_.maxContent))
            return codeAnswer(call, 400, -2, "a record is not {table, content} within the limits");
        EventRow row;
        row.user = *user;
        // Without an id the record names no device or session, so an anonymous one is counted for
        // no player.
        if (record.HasMember("id")) row.rid = memberText(record, "id");
        row.table = memberText(record, "table");
        row.content = memberText(record, "content");
        if (!isEventTable(row.table)) return codeAnswer(call, 400, -2, "a table name is not [A-Za-z0-9_]");
        // NUL is valid UTF-8 and so passes the check on the body, but PostgreSQL's text cannot
        // hold it.
        if (row.content.find('\0') != std::string::npos)
            return codeAnswer(call, 400, -2, "a content holds a NUL byte");
        auto time = record.FindMember("time");
        // A missing time, or one that is not a 64-bit integer, does not refuse the record;
        // clientMs keeps its default.
        if (time != record.MemberEnd() && time->value.IsInt64()) row.clientMs = time->value.GetInt64();
        row.receivedMs = now;
        row.version = version;
        // Needs both times set above; countRecord later parses this day again.
        row.day = recordDay(row.clientMs, row.receivedMs);
        rows.push_back(std::move(row));
    }
    // Only new rows are reported: a batch of 10 of which 4 were stored before answers 6. An empty
    // batch succeeds with 0 and opens no transaction.
    const std::size_t fresh = rows.empty() ? 0 : events_.insertEvents(rows);
    call.code = 0;
    call.hasCode = true;
    return {200, "{\"code\":0,\"stored\":" + std::to_string(fresh) + "}"};
}

// One report per call, from an account or anonymous. Unlike in event(), the version is required
// here.
Answer EventService::crash(Call& call) {
    Answer refusal;
    const std::optional<std::int64_t> user = caller(call, refusal);
    if (!user) return refusal;
    rapidjson::Document body;
    const base::json::Error bad = base::json::read(call.body, body, kTextOnly);
    if (bad == base::json::Error::NotUtf8) return codeAnswer(call, 400, -2, "the body is not UTF-8 text");
    if (bad != base::json::Error::None || !body.IsObject() || !isShortText(body, "name", 128) ||
        !isShortText(body, "device", 128) || !isShortText(body, "version", 64) || !body.HasMember("report") ||
        !body["report"].IsString())
        return codeAnswer(call, 400, -2, "the body is not {name, device, version, report}");
    // A report that is well formed but too long gets 413 rather than 400, so the sender can tell
    // the two apart.
    if (body["report"].GetStringLength() > limits_.maxReport)
        return codeAnswer(call, 413, -2, "the report is too long");
    CrashRow row;
    row.user = *user;
    row.name = memberText(body, "name");
    row.device = memberText(body, "device");
    row.version = memberText(body, "version");
    row.report = memberText(body, "report");
    row.receivedMs = nowMs();
    // isShortText lets an empty name through, so it is refused here.
    if (row.name.empty()) return codeAnswer(call, 400, -2, "a report has a name");
    // A report sent again is no error: it answers code 0 with stored 0.
    const bool fresh = events_.insertCrash(row);
    call.code = 0;
    call.hasCode = true;
    return {200, std::string("{\"code\":0,\"stored\":") + (fresh ? "1" : "0") + "}"};
}

// The table and user filters are those of EventStore::events. The writer escapes line breaks
// inside a content, so each record stays on one line.
std::string EventService::adminEvents(const std::string& table, std::int64_t user) {
    std::string out;
    for (const EventRow& row : events_.events(table, user)) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("id");
        w.Int64(row.id);
        w.Key("time");
        w.Int64(row.clientMs);
        w.Key("received");
        w.Int64(row.receivedMs);
        w.Key("user");
        w.Int64(row.user);
        writeText(w, "table", row.table);
        writeText(w, "content", row.content);
        w.EndObject();
        // The writer turns control characters into escapes, NUL included, so reading the buffer as
        // a C string gives the whole object.
        out += buffer.GetString();
        out += "\n";
    }
    return out;
}

// The same one-object-per-line form as adminEvents, without a filter.
std::string EventService::adminCrashes() {
    std::string out;
    for (const CrashRow& row : events_.crashes()) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
        w.StartObject();
        w.Key("id");
        w.Int64(row.id);
        w.Key("received");
        w.Int64(row.receivedMs);
        w.Key("user");
        w.Int64(row.user);
        writeText(w, "name", row.name);
        writeText(w, "device", row.device);
        writeText(w, "version", row.version);
        writeText(w, "report", row.report);
        w.EndObject();
        out += buffer.GetString();
        out += "\n";
    }
    return out;
}

// The handlers keep a reference to the service, so it has to live as long as the router serves
// calls.
void registerEventEndpoints(Router& router, EventService& service) {
    router.post("/event", [&service](Call& call) { return service.event(call); });
    router.post("/crash", [&service](Call& call) { return service.crash(call); });
}

}  // namespace server
