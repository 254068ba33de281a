#include "server/Events.h"

#include <libpq-fe.h>
#include <openssl/crypto.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sqlite3.h>

#include <chrono>
#include <mutex>

#include "server/Service.h"

namespace server {
namespace {

// Bodies of text that the stores can keep: a string that is not UTF-8 is a
// parse error of its own.
const base::json::Limits kTextOnly{kMaxBody, base::json::Limits{}.maxDepth, true};

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- SQLite ----

class SqliteEventStore : public EventStore {
  public:
    explicit SqliteEventStore(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK)
            fail("open");
        sqlite3_busy_timeout(db_, 10000);
        exec(
            "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " user_id INTEGER NOT NULL, rid TEXT NOT NULL, tbl TEXT NOT NULL, content TEXT NOT NULL,"
            " client_ms INTEGER NOT NULL, received_ms INTEGER NOT NULL)");
        exec("CREATE INDEX IF NOT EXISTS events_by_table ON events (tbl, id)");
        exec("CREATE UNIQUE INDEX IF NOT EXISTS events_by_rid ON events (rid) WHERE rid <> ''");
        exec(
            "CREATE TABLE IF NOT EXISTS crashes (id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " user_id INTEGER NOT NULL, name TEXT NOT NULL, device TEXT NOT NULL, version TEXT NOT NULL,"
            " report TEXT NOT NULL, received_ms INTEGER NOT NULL, UNIQUE (device, name))");
    }
    ~SqliteEventStore() override { sqlite3_close_v2(db_); }

    std::size_t insertEvents(const std::vector<EventRow>& rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        exec("BEGIN IMMEDIATE");
        std::size_t fresh = 0;
        try {
            Statement s(*this,
                        "INSERT INTO events (user_id, tbl, content, client_ms, received_ms, rid)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING");
            for (const EventRow& row : rows) {
                sqlite3_reset(s.stmt);
                sqlite3_bind_int64(s.stmt, 1, row.user);
                sqlite3_bind_text(s.stmt, 6, row.rid.data(), static_cast<int>(row.rid.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(s.stmt, 2, row.table.data(), static_cast<int>(row.table.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_text(s.stmt, 3, row.content.data(), static_cast<int>(row.content.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_int64(s.stmt, 4, row.clientMs);
                sqlite3_bind_int64(s.stmt, 5, row.receivedMs);
                if (sqlite3_step(s.stmt) != SQLITE_DONE) fail("insert event");
                fresh += static_cast<std::size_t>(sqlite3_changes(db_));
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        return fresh;
    }
    std::vector<EventRow> events(const std::string& table, std::int64_t user) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(*this,
                    "SELECT id, user_id, rid, tbl, content, client_ms, received_ms FROM events"
                    " WHERE (?1 = '' OR tbl = ?1) AND (?2 < 0 OR user_id = ?2) ORDER BY id");
        sqlite3_bind_text(s.stmt, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s.stmt, 2, user);
        std::vector<EventRow> out;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(s.stmt, 0), sqlite3_column_int64(s.stmt, 1), text(s.stmt, 2),
                           text(s.stmt, 3), text(s.stmt, 4), sqlite3_column_int64(s.stmt, 5),
                           sqlite3_column_int64(s.stmt, 6)});
        if (rc != SQLITE_DONE) fail("events");
        return out;
    }
    bool insertCrash(const CrashRow& row) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(*this,
                    "INSERT INTO crashes (user_id, name, device, version, report, received_ms)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING");
        sqlite3_bind_int64(s.stmt, 1, row.user);
        const std::string* texts[] = {&row.name, &row.device, &row.version, &row.report};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(s.stmt, i + 2, texts[i]->data(), static_cast<int>(texts[i]->size()),
                              SQLITE_TRANSIENT);
        sqlite3_bind_int64(s.stmt, 6, row.receivedMs);
        if (sqlite3_step(s.stmt) != SQLITE_DONE) fail("insert crash");
        return sqlite3_changes(db_) == 1;
    }
    std::vector<CrashRow> crashes() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Statement s(
            *this, "SELECT id, user_id, name, device, version, report, received_ms FROM crashes ORDER BY id");
        std::vector<CrashRow> out;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(s.stmt, 0), sqlite3_column_int64(s.stmt, 1), text(s.stmt, 2),
                           text(s.stmt, 3), text(s.stmt, 4), text(s.stmt, 5),
                           sqlite3_column_int64(s.stmt, 6)});
        if (rc != SQLITE_DONE) fail("crashes");
        return out;
    }

  private:
    struct Statement {
        Statement(SqliteEventStore& store, const char* sql) {
            if (sqlite3_prepare_v2(store.db_, sql, -1, &stmt, nullptr) != SQLITE_OK) store.fail("prepare");
        }
        ~Statement() { sqlite3_finalize(stmt); }
        sqlite3_stmt* stmt = nullptr;
    };
    static std::string text(sqlite3_stmt* stmt, int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                     : std::string();
    }
    [[noreturn]] void fail(const char* what) const {
        throw StoreError(std::string("sqlite: events ") + what + ": " +
                         (db_ ? sqlite3_errmsg(db_) : "no database"));
    }
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string error = message ? message : "?";
            sqlite3_free(message);
            throw StoreError("sqlite: events: " + error);
        }
    }
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

// ---- PostgreSQL ----

class PostgresEventStore : public EventStore {
  public:
    explicit PostgresEventStore(const std::string& url) : url_(url) {
        std::lock_guard<std::mutex> lock(mutex_);
        run("CREATE TABLE IF NOT EXISTS events (id BIGSERIAL PRIMARY KEY, user_id BIGINT NOT NULL,"
            " rid TEXT NOT NULL, tbl TEXT NOT NULL, content TEXT NOT NULL, client_ms BIGINT NOT NULL,"
            " received_ms BIGINT NOT NULL)",
            {});
        run("CREATE INDEX IF NOT EXISTS events_by_table ON events (tbl, id)", {});
        run("CREATE UNIQUE INDEX IF NOT EXISTS events_by_rid ON events (rid) WHERE rid <> ''", {});
        run("CREATE TABLE IF NOT EXISTS crashes (id BIGSERIAL PRIMARY KEY, user_id BIGINT NOT NULL,"
            " name TEXT NOT NULL, device TEXT NOT NULL, version TEXT NOT NULL, report TEXT NOT NULL,"
            " received_ms BIGINT NOT NULL, UNIQUE (device, name))",
            {});
    }
    ~PostgresEventStore() override {
        if (conn_) PQfinish(conn_);
    }

    std::size_t insertEvents(const std::vector<EventRow>& rows) override {
        std::lock_guard<std::mutex> lock(mutex_);
        run("BEGIN", {});
        std::size_t fresh = 0;
        try {
            for (const EventRow& row : rows) {
                Result r =
                    run("INSERT INTO events (user_id, tbl, content, client_ms, received_ms, rid)"
                        " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
                        {std::to_string(row.user), row.table, row.content, std::to_string(row.clientMs),
                         std::to_string(row.receivedMs), row.rid},
                        false);
                fresh += std::string(PQcmdTuples(r.get())) == "1" ? 1 : 0;
            }
            run("COMMIT", {}, false);
        } catch (...) {
            if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
            throw;
        }
        return fresh;
    }
    std::vector<EventRow> events(const std::string& table, std::int64_t user) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Result r =
            run("SELECT id, user_id, rid, tbl, content, client_ms, received_ms FROM events"
                " WHERE ($1 = '' OR tbl = $1) AND ($2::BIGINT < 0 OR user_id = $2::BIGINT) ORDER BY id",
                {table, std::to_string(user)});
        std::vector<EventRow> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back({number(r, i, 0), number(r, i, 1), PQgetvalue(r.get(), i, 2),
                           PQgetvalue(r.get(), i, 3), PQgetvalue(r.get(), i, 4), number(r, i, 5),
                           number(r, i, 6)});
        return out;
    }
    bool insertCrash(const CrashRow& row) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Result r =
            run("INSERT INTO crashes (user_id, name, device, version, report, received_ms)"
                " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
                {std::to_string(row.user), row.name, row.device, row.version, row.report,
                 std::to_string(row.receivedMs)});
        return std::string(PQcmdTuples(r.get())) == "1";
    }
    std::vector<CrashRow> crashes() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Result r = run(
            "SELECT id, user_id, name, device, version, report, received_ms FROM crashes ORDER BY id", {});
        std::vector<CrashRow> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back({number(r, i, 0), number(r, i, 1), PQgetvalue(r.get(), i, 2),
                           PQgetvalue(r.get(), i, 3), PQgetvalue(r.get(), i, 4), PQgetvalue(r.get(), i, 5),
                           number(r, i, 6)});
        return out;
    }

  private:
    using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
    static std::int64_t number(const Result& r, int row, int column) {
        return std::stoll(PQgetvalue(r.get(), row, column));
    }

    // A broken connection is opened again once, outside a transaction.
    Result run(const char* sql, const std::vector<std::string>& values, bool reconnect = true) {
        for (int attempt = 0;; ++attempt) {
            if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
                if (!reconnect && conn_) throw StoreError("postgresql: events: the connection broke");
                if (conn_) PQfinish(conn_);
                conn_ = PQconnectdb(url_.c_str());
                if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
                    throw StoreError("postgresql: events: cannot connect");
                PQsetNoticeProcessor(
                    conn_, [](void*, const char*) {}, nullptr);
            }
            std::vector<const char*> params;
            for (const std::string& v : values) params.push_back(v.c_str());
            Result r(PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr, params.data(),
                                  nullptr, nullptr, 0),
                     &PQclear);
            const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
            if (reconnect && attempt == 0 && PQstatus(conn_) != CONNECTION_OK) continue;
            throw StoreError(std::string("postgresql: events: ") + PQerrorMessage(conn_));
        }
    }

    std::string url_;
    PGconn* conn_ = nullptr;
    std::mutex mutex_;
};

bool isDigits(const std::string& text, std::size_t max) {
    if (text.empty() || text.size() > max) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool isHex32(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool isShortText(const rapidjson::Value& object, const char* member, std::size_t max) {
    auto it = object.FindMember(member);
    return it != object.MemberEnd() && it->value.IsString() && it->value.GetStringLength() <= max;
}

std::string memberText(const rapidjson::Value& object, const char* member) {
    const rapidjson::Value& v = object[member];
    return {v.GetString(), v.GetStringLength()};
}

template <class Writer>
void writeText(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

}  // namespace

bool isEventTable(const std::string& text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

std::unique_ptr<EventStore> openEventStore(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) return std::make_unique<SqliteEventStore>(url.substr(7));
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresEventStore>(url);
    throw StoreError("unknown database URL (sqlite:PATH or postgresql://...)");
}

std::optional<std::int64_t> EventService::caller(Call& call, Answer& refusal) {
    const std::string* userText = call.header("userId");
    const std::string* token = call.header("token");
    // Records made before the player had an account go to the anonymous bucket.
    if (!userText && !token) return 0;
    if (!userText || !token || !isDigits(*userText, 18) || !isHex32(*token)) {
        refusal = codeAnswer(call, 401, -999, "no valid userId and token");
        return std::nullopt;
    }
    const std::int64_t user = std::stoll(*userText);
    const std::string hash = sha256Hex(*token);
    auto tx = accounts_.begin();
    std::optional<Account> account = tx->lockAccount(user);
    if (!account || account->revoked || account->tokenHash.size() != hash.size() ||
        CRYPTO_memcmp(account->tokenHash.data(), hash.data(), hash.size()) != 0) {
        refusal = codeAnswer(call, 401, -999, "unknown user, revoked user or wrong token");
        return std::nullopt;
    }
    call.user = user;
    return user;
}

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
    if (records.Size() > limits_.maxRecords)
        return codeAnswer(call, 413, -2, "too many records in one batch");
    std::vector<EventRow> rows;
    const std::int64_t now = nowMs();
    for (const rapidjson::Value& record : records) {
        if (!record.IsObject() || !isShortText(record, "table", 64) ||
            (record.HasMember("id") && !isShortText(record, "id", 160)) ||
            !isShortText(record, "content", limits_.maxContent))
            return codeAnswer(call, 400, -2, "a record is not {table, content} within the limits");
        EventRow row;
        row.user = *user;
        if (record.HasMember("id")) row.rid = memberText(record, "id");
        row.table = memberText(record, "table");
        row.content = memberText(record, "content");
        if (!isEventTable(row.table)) return codeAnswer(call, 400, -2, "a table name is not [A-Za-z0-9_]");
        if (row.content.find('\0') != std::string::npos)
            return codeAnswer(call, 400, -2, "a content holds a NUL byte");
        auto time = record.FindMember("time");
        if (time != record.MemberEnd() && time->value.IsInt64()) row.clientMs = time->value.GetInt64();
        row.receivedMs = now;
        rows.push_back(std::move(row));
    }
    const std::size_t fresh = rows.empty() ? 0 : events_.insertEvents(rows);
    call.code = 0;
    call.hasCode = true;
    return {200, "{\"code\":0,\"stored\":" + std::to_string(fresh) + "}"};
}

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
    if (body["report"].GetStringLength() > limits_.maxReport)
        return codeAnswer(call, 413, -2, "the report is too long");
    CrashRow row;
    row.user = *user;
    row.name = memberText(body, "name");
    row.device = memberText(body, "device");
    row.version = memberText(body, "version");
    row.report = memberText(body, "report");
    row.receivedMs = nowMs();
    if (row.name.empty()) return codeAnswer(call, 400, -2, "a report has a name");
    const bool fresh = events_.insertCrash(row);
    call.code = 0;
    call.hasCode = true;
    return {200, std::string("{\"code\":0,\"stored\":") + (fresh ? "1" : "0") + "}"};
}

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
        out += buffer.GetString();
        out += "\n";
    }
    return out;
}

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

void registerEventEndpoints(Router& router, EventService& service) {
    router.post("/event", [&service](Call& call) { return service.event(call); });
    router.post("/crash", [&service](Call& call) { return service.crash(call); });
}

}  // namespace server
