// Every table of the server, one versioned list of steps per database. A
// database is brought up to the last step in one transaction: on SQLite
// under its write lock, on PostgreSQL under an advisory lock, so that of
// several processes starting at once one migrates and the others then find
// the schema done. Steps are only ever added at the end. The daily and event
// tables were made outside the list by older servers, hence IF NOT EXISTS.
#include <iterator>

#include "server/Database.h"
#include "server/Postgres.h"
#include "server/Sqlite.h"
#include "server/Store.h"

namespace server {
namespace {

// The dashboard's tables, the same on both databases but for the integer type.
// A player is "u" and the account's id, or "d" and the device's id for the
// records a device sent before it had an account (moved to the account once
// the device signs in), or "" when a record names neither.
#define STAT_TABLES(INT)                                                                             \
    "CREATE TABLE stat_devices (device TEXT PRIMARY KEY, user_id " INT                               \
    " NOT NULL);"                                                                                    \
    "CREATE TABLE stat_activity (day TEXT NOT NULL, version TEXT NOT NULL, player TEXT NOT NULL,"    \
    " records " INT                                                                                  \
    " NOT NULL, PRIMARY KEY (day, version, player));"                                                \
    "CREATE INDEX stat_activity_by_player ON stat_activity (player);"                                \
    "CREATE TABLE stat_sessions (session TEXT PRIMARY KEY, player TEXT NOT NULL, day TEXT NOT NULL," \
    " version TEXT NOT NULL);"                                                                       \
    "CREATE INDEX stat_sessions_by_day ON stat_sessions (day, version);"                             \
    "CREATE INDEX stat_sessions_by_player ON stat_sessions (player);"                                \
    "CREATE TABLE stat_stages (day TEXT NOT NULL, version TEXT NOT NULL, stage " INT                 \
    " NOT NULL,"                                                                                     \
    " player TEXT NOT NULL, attempts " INT " NOT NULL, clears " INT " NOT NULL, stars " INT          \
    " NOT NULL, volleys " INT " NOT NULL, volley_games " INT " NOT NULL, items " INT                 \
    " NOT NULL,"                                                                                     \
    " PRIMARY KEY (day, version, stage, player));"                                                   \
    "CREATE INDEX stat_stages_by_player ON stat_stages (player);"                                    \
    "CREATE TABLE stat_counts (day TEXT NOT NULL, version TEXT NOT NULL, name TEXT NOT NULL,"        \
    " n " INT                                                                                        \
    " NOT NULL, PRIMARY KEY (day, version, name));"                                                  \
    "CREATE TABLE admin_token (id " INT " PRIMARY KEY, token_hash TEXT NOT NULL, created_ms " INT    \
    " NOT NULL)"

// The dashboard's tables laid out for its views: each in the order a view
// reads it (on SQLite the table is that index itself), the stages' sums by
// day apart from who reached them, the activity by day number (for the
// retention's days after the first), and each player's first day. What the
// earlier tables counted is carried over.
#define STAT_TABLES_2(INT, CLUSTERED, DAY_NUMBER)                                                           \
    "CREATE TABLE stat_activity_2 (day TEXT NOT NULL, player TEXT NOT NULL, version TEXT NOT NULL,"         \
    " day_number " INT " NOT NULL, records " INT " NOT NULL, PRIMARY KEY (day, player, version))" CLUSTERED \
    ";"                                                                                                     \
    "INSERT INTO stat_activity_2 (day, player, version, day_number, records)"                               \
    " SELECT day, player, version, " DAY_NUMBER                                                             \
    ", records FROM stat_activity;"                                                                         \
    "DROP TABLE stat_activity;"                                                                             \
    "ALTER TABLE stat_activity_2 RENAME TO stat_activity;"                                                  \
    "CREATE INDEX stat_activity_by_player ON stat_activity (player, day_number);"                           \
    "CREATE TABLE stat_players (player TEXT PRIMARY KEY, first_day TEXT NOT NULL, first_number " INT        \
    " NOT NULL, version TEXT NOT NULL);"                                                                    \
    "CREATE INDEX stat_players_by_day ON stat_players (first_day, version);"                                \
    "INSERT INTO stat_players (player, first_day, first_number, version)"                                   \
    " SELECT player, day, day_number, MIN(version) FROM stat_activity a"                                    \
    " WHERE day = (SELECT MIN(day) FROM stat_activity b WHERE b.player = a.player)"                         \
    " GROUP BY player, day, day_number;"                                                                    \
    "DROP INDEX stat_sessions_by_day;"                                                                      \
    "CREATE INDEX stat_sessions_by_day ON stat_sessions (day, player, version);"                            \
    "CREATE TABLE stat_stage_days (day TEXT NOT NULL, version TEXT NOT NULL, stage " INT                    \
    " NOT NULL, attempts " INT " NOT NULL, clears " INT " NOT NULL, stars " INT " NOT NULL, volleys " INT   \
    " NOT NULL, volley_games " INT " NOT NULL, items " INT                                                  \
    " NOT NULL,"                                                                                            \
    " PRIMARY KEY (day, version, stage))" CLUSTERED                                                         \
    ";"                                                                                                     \
    "INSERT INTO stat_stage_days SELECT day, version, stage, SUM(attempts), SUM(clears), SUM(stars),"       \
    " SUM(volleys), SUM(volley_games), SUM(items) FROM stat_stages GROUP BY day, version, stage;"           \
    "CREATE TABLE stat_stage_players (stage " INT                                                           \
    " NOT NULL, player TEXT NOT NULL, day TEXT NOT NULL,"                                                   \
    " version TEXT NOT NULL, PRIMARY KEY (stage, player, day, version))" CLUSTERED                          \
    ";"                                                                                                     \
    "CREATE INDEX stat_stage_players_by_player ON stat_stage_players (player);"                             \
    "INSERT INTO stat_stage_players SELECT DISTINCT stage, player, day, version FROM stat_stages"           \
    " WHERE attempts > 0;"                                                                                  \
    "DROP TABLE stat_stages"

// One step may hold several statements separated by ";".
const char* const kSqliteSteps[] = {
    "CREATE TABLE accounts ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " token_hash TEXT NOT NULL,"
    " revoked INTEGER NOT NULL DEFAULT 0,"
    " out_of_sync INTEGER NOT NULL DEFAULT 0,"
    " last_seq INTEGER NOT NULL DEFAULT 0,"
    " record TEXT,"
    " video_day TEXT NOT NULL DEFAULT '',"
    " sign_videos_used INTEGER NOT NULL DEFAULT 0,"
    " play_videos_used INTEGER NOT NULL DEFAULT 0,"
    " ops_applied INTEGER NOT NULL DEFAULT 0,"
    " ops_refused INTEGER NOT NULL DEFAULT 0,"
    " ops_noted INTEGER NOT NULL DEFAULT 0,"
    " created_ms INTEGER NOT NULL,"
    " updated_ms INTEGER NOT NULL)",

    "CREATE TABLE IF NOT EXISTS daily_scores (day TEXT NOT NULL, user_id INTEGER NOT NULL,"
    " score INTEGER NOT NULL, submitted_ms INTEGER NOT NULL, PRIMARY KEY (day, user_id))",

    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL, rid TEXT NOT NULL, tbl TEXT NOT NULL, content TEXT NOT NULL,"
    " client_ms INTEGER NOT NULL, received_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS events_by_table ON events (tbl, id);"
    "CREATE UNIQUE INDEX IF NOT EXISTS events_by_rid ON events (rid) WHERE rid <> '';"
    "CREATE TABLE IF NOT EXISTS crashes (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL, name TEXT NOT NULL, device TEXT NOT NULL, version TEXT NOT NULL,"
    " report TEXT NOT NULL, received_ms INTEGER NOT NULL, UNIQUE (device, name))",

    // The economy: the reward videos paid, the store receipts taken (each
    // order once, by any account).
    "ALTER TABLE accounts ADD COLUMN reward_day TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN shop_video_rewards INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE accounts ADD COLUMN check_in_video_rewards INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE receipts (order_id TEXT PRIMARY KEY, user_id INTEGER NOT NULL,"
    " claimed_ms INTEGER NOT NULL)",

    // The dashboard: what each record says, parsed once as it arrives, kept
    // in small tables by day and version (the views add these up instead of
    // reading every record), and the operator's token, as its SHA-256 only.
    "ALTER TABLE events ADD COLUMN day TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN version TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE events ADD COLUMN counted INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX events_uncounted ON events (id) WHERE counted = 0;" STAT_TABLES("INTEGER"),

    STAT_TABLES_2("INTEGER", " WITHOUT ROWID", "CAST(julianday(day) - 2440587.5 AS INTEGER)"),

    // Versus matchmaking shared by the processes (server/Matchmaking.h):
    // the relays and their heartbeats, one row per account waiting or
    // playing, and the matches with the relay that owns each.
    "CREATE TABLE versus_relays (id INTEGER PRIMARY KEY AUTOINCREMENT, public_url TEXT NOT NULL,"
    " tls INTEGER NOT NULL, host TEXT NOT NULL, port INTEGER NOT NULL, beat_ms INTEGER NOT NULL,"
    " started_ms INTEGER NOT NULL);"
    "CREATE TABLE versus_players (user_id INTEGER PRIMARY KEY, relay_id INTEGER NOT NULL, match_id INTEGER,"
    " arrived INTEGER NOT NULL, asked_ms INTEGER NOT NULL);"
    "CREATE INDEX versus_players_by_relay ON versus_players (relay_id);"
    "CREATE INDEX versus_players_by_match ON versus_players (match_id);"
    "CREATE TABLE versus_matches (id INTEGER PRIMARY KEY AUTOINCREMENT, relay_id INTEGER NOT NULL,"
    " user_a INTEGER NOT NULL, user_b INTEGER NOT NULL, created_ms INTEGER NOT NULL, started_ms INTEGER,"
    " ended_ms INTEGER, ended_why TEXT);"
    "CREATE INDEX versus_matches_open ON versus_matches (relay_id) WHERE ended_ms IS NULL",
};

// The PostgreSQL form of the list above, entry for entry: the index is the version a step starts
// from, so a step must sit at the same place in both lists. The differences are in types and
// syntax. Ids are BIGINT identities, revoked and out_of_sync are real BOOLEANs where SQLite stores
// 0 or 1, and several columns are added by one ALTER TABLE. The clustered argument is empty, as
// PostgreSQL has no WITHOUT ROWID. Subtracting two dates gives whole days, so '1970-01-02' becomes
// day number 1, just as the julianday formula gives on SQLite.
const char* const kPostgresSteps[] = {
    "CREATE TABLE accounts ("
    " id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " token_hash TEXT NOT NULL,"
    " revoked BOOLEAN NOT NULL DEFAULT FALSE,"
    " out_of_sync BOOLEAN NOT NULL DEFAULT FALSE,"
    " last_seq BIGINT NOT NULL DEFAULT 0,"
    " record TEXT,"
    " video_day TEXT NOT NULL DEFAULT '',"
    " sign_videos_used BIGINT NOT NULL DEFAULT 0,"
    " play_videos_used BIGINT NOT NULL DEFAULT 0,"
    " ops_applied BIGINT NOT NULL DEFAULT 0,"
    " ops_refused BIGINT NOT NULL DEFAULT 0,"
    " ops_noted BIGINT NOT NULL DEFAULT 0,"
    " created_ms BIGINT NOT NULL,"
    " updated_ms BIGINT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS daily_scores (day TEXT NOT NULL, user_id BIGINT NOT NULL,"
    " score BIGINT NOT NULL, submitted_ms BIGINT NOT NULL, PRIMARY KEY (day, user_id))",

    "CREATE TABLE IF NOT EXISTS events (id BIGSERIAL PRIMARY KEY, user_id BIGINT NOT NULL,"
    " rid TEXT NOT NULL, tbl TEXT NOT NULL, content TEXT NOT NULL, client_ms BIGINT NOT NULL,"
    " received_ms BIGINT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS events_by_table ON events (tbl, id);"
    "CREATE UNIQUE INDEX IF NOT EXISTS events_by_rid ON events (rid) WHERE rid <> '';"
    "CREATE TABLE IF NOT EXISTS crashes (id BIGSERIAL PRIMARY KEY, user_id BIGINT NOT NULL,"
    " name TEXT NOT NULL, device TEXT NOT NULL, version TEXT NOT NULL, report TEXT NOT NULL,"
    " received_ms BIGINT NOT NULL, UNIQUE (device, name))",

    "ALTER TABLE accounts ADD COLUMN reward_day TEXT NOT NULL DEFAULT '',"
    " ADD COLUMN shop_video_rewards BIGINT NOT NULL DEFAULT 0,"
    " ADD COLUMN check_in_video_rewards BIGINT NOT NULL DEFAULT 0;"
    "CREATE TABLE receipts (order_id TEXT PRIMARY KEY, user_id BIGINT NOT NULL, claimed_ms BIGINT NOT NULL)",

    "ALTER TABLE events ADD COLUMN day TEXT NOT NULL DEFAULT '',"
    " ADD COLUMN version TEXT NOT NULL DEFAULT '', ADD COLUMN counted INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX events_uncounted ON events (id) WHERE counted = 0;" STAT_TABLES("BIGINT"),

    STAT_TABLES_2("BIGINT", "", "(day::date - DATE '1970-01-01')"),

    "CREATE TABLE versus_relays (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " public_url TEXT NOT NULL, tls INTEGER NOT NULL, host TEXT NOT NULL, port INTEGER NOT NULL,"
    " beat_ms BIGINT NOT NULL, started_ms BIGINT NOT NULL);"
    "CREATE TABLE versus_players (user_id BIGINT PRIMARY KEY, relay_id BIGINT NOT NULL, match_id BIGINT,"
    " arrived INTEGER NOT NULL, asked_ms BIGINT NOT NULL);"
    "CREATE INDEX versus_players_by_relay ON versus_players (relay_id);"
    "CREATE INDEX versus_players_by_match ON versus_players (match_id);"
    "CREATE TABLE versus_matches (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    " relay_id BIGINT NOT NULL, user_a BIGINT NOT NULL, user_b BIGINT NOT NULL, created_ms BIGINT NOT NULL,"
    " started_ms BIGINT, ended_ms BIGINT, ended_why TEXT);"
    "CREATE INDEX versus_matches_open ON versus_matches (relay_id) WHERE ended_ms IS NULL",
};

// schemaTarget() measures the SQLite list alone, and migrate() walks the PostgreSQL list up to
// that same number, so a shorter PostgreSQL list would be read past its end. This compares
// lengths, not contents: that the entries at one index build the same tables has to be kept by
// hand.
static_assert(std::size(kSqliteSteps) == std::size(kPostgresSteps), "both databases have the same versions");

// The key of the advisory lock that migrations hold on PostgreSQL.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(1264087)";
// Run on each upgrade and not just the first, so it has to accept a table that is already there.
// The table has no key; that it holds one row comes from the DELETE before the INSERT in
// migrate().
constexpr const char* kVersionTable = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
// An aggregate without GROUP BY gives exactly one row even for an empty table. MAX is then NULL
// and COALESCE turns it into 0, so the readers can take the first row without checking that there
// is one.
constexpr const char* kReadVersion = "SELECT COALESCE(MAX(version), 0) FROM schema_version";

// The part of the message both databases share. The callers put "sqlite: " or "postgresql: " in
// front of it.
std::string newerThanThis(int version) {
    return "the database's schema is version " + std::to_string(version) + ", newer than this server's " +
           std::to_string(Database::schemaTarget()) + ": run a newer vortalin-server";
}

// Gives 0 when there is no schema_version table, which is the case both for an empty file and for
// one whose tables were made outside the list; either way migrate() begins at the first step. In
// migrate() this runs inside the write transaction, so the answer stays true until the steps have
// run.
int readSqliteVersion(SqliteConnection& c) {
    // Asks the catalogue first, because SQLite refuses to prepare a SELECT on a table that does
    // not exist. COUNT(*) gives a row in either case, so one step is enough to have a value to
    // read.
    SqliteStatement has = c.statement("SELECT COUNT(*) FROM sqlite_master WHERE name = 'schema_version'");
    has.step("schema version");
    if (has.number(0) == 0) return 0;
    SqliteStatement read = c.statement(kReadVersion);
    read.step("schema version");
    return static_cast<int>(read.number(0));
}

// The same rule as for SQLite: no version table means version 0. Both callers run it inside an
// open transaction, which decides how the table may be looked for.
int readPostgresVersion(PgConnection& c) {
    // to_regclass gives NULL for an unknown name instead of raising an error. Simply trying the
    // SELECT would not do: on PostgreSQL a failed statement aborts the whole transaction, and
    // migrate() could then run no step in it.
    PgResult has = c.exec("SELECT to_regclass('schema_version') IS NOT NULL");
    if (!has.boolean(0, 0)) return 0;
    PgResult read = c.exec(kReadVersion);
    return static_cast<int>(read.number(0, 0));
}

}  // namespace

// Chooses the database by the URL's prefix and leaves the schema as it finds it: bringing it up to
// date is migrate()'s work, and refusing a wrong version is requireCurrentSchema()'s. kind_ is set
// in the PostgreSQL branch alone, so its initial value has to be Sqlite.
std::unique_ptr<Database> Database::open(const std::string& url, const DatabaseOptions& options) {
    std::unique_ptr<Database> db(new Database());
    // rfind with position 0 can match at the very start and nowhere else, which makes it a "starts
    // with" test. It is case-sensitive, so "SQLite:game.db" falls through to the error at the end.
    if (url.rfind("sqlite:", 0) == 0) {
        // 7 is the length of "sqlite:". The rest is taken as the path just as it stands:
        // "sqlite:data/game.db" gives "data/game.db", and slashes after the colon stay part of the
        // path.
        db->sqlitePath_ = url.substr(7);
        // SQLite takes an empty name as a request for a private temporary database that goes away
        // with its connection. Since the methods below open a connection of their own per call,
        // tables made by migrate() would be gone by the next one.
        if (db->sqlitePath_.empty()) throw StoreError("sqlite: no file named in " + url);
        // Opened here and closed again on return. What the object keeps is the path, not this
        // connection, so the path must name a database that outlives a single connection.
        SqliteConnection probe(db->sqlitePath_);
        return db;
    }
    // Both spellings are standard for PostgreSQL connection URLs. Unlike the SQLite path, the URL
    // goes to the pool whole, prefix included.
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        db->kind_ = Kind::Postgres;
        db->pool_ = std::make_unique<PgPool>(url, options.poolSize, options.connectTimeoutSeconds,
                                             std::chrono::seconds(options.poolWaitSeconds));
        return db;
    }
    // An empty URL and a bare file name such as "game.db" end here too: a path without its prefix
    // is not taken for SQLite.
    throw StoreError("unknown database URL (use sqlite:PATH or postgresql://…): " + url);
}

// Defined here, where Postgres.h has made PgPool a complete type, as deleting the pool through a
// unique_ptr requires.
Database::~Database() = default;

// A version is the number of steps applied, so the target is the length of the list, 7 with the
// steps above. Adding a step to both lists raises it by itself; there is no separate constant to
// change.
int Database::schemaTarget() {
    return static_cast<int>(std::size(kSqliteSteps));
}

// Reads the version without changing the schema: 0 for a database without the version table,
// otherwise the number that the last migration stored. It takes no migration lock, so another
// process may move the schema on right after the answer.
int Database::schemaVersion() {
    if (kind_ == Kind::Sqlite) {
        SqliteConnection c(sqlitePath_);
        return readSqliteVersion(c);
    }
    auto lease = pool_->begin();
    const int version = readPostgresVersion(*lease);
    // Nothing was written; this ends the transaction that the lease runs in. The version is
    // already copied into an int by then.
    lease->exec("COMMIT");
    return version;
}

// Brings the database up to the target and returns the version it had before, not the one it has
// now: 5 after an upgrade from 5 to 7, and 7 when there was nothing to do. It is all or nothing:
// if a step fails, the steps before it are undone with it and the exception goes on to the caller.
// A database newer than the target is refused before any step runs.
int Database::migrate() {
    const int target = schemaTarget();
    // Generic in the connection because the two connection classes share no more here than an
    // exec() that takes SQL text. The caller must already hold the transaction and the lock, and
    // must have read `from` under that lock.
    auto runSteps = [&](auto& c, const char* const* steps, int from) {
        // The version doubles as the index of the next step: a database at version 5 has had
        // steps[0] to steps[4], so it runs steps[5] and steps[6] and ends at 7. At the target the
        // loop does nothing.
        for (int v = from; v < target; ++v) c.exec(steps[v]);
        // A database already at the target is not written to at all. Otherwise the old row is
        // replaced by the final version; the versions in between need no record, since a failure
        // takes the database back to `from`.
        if (from < target) {
            c.exec(kVersionTable);
            c.exec("DELETE FROM schema_version");
            c.exec(("INSERT INTO schema_version (version) VALUES (" + std::to_string(target) + ")").c_str());
        }
    };
    if (kind_ == Kind::Sqlite) {
        SqliteConnection c(sqlitePath_);
        // Takes the write lock before the version is read. A plain BEGIN would wait with the lock
        // until the first write, so two processes could both read the old version and both set out
        // to run the same steps.
        c.exec("BEGIN IMMEDIATE");
        try {
            const int version = readSqliteVersion(c);
            // Thrown inside the try, so the handler below gives the write lock back before the
            // error reaches the caller.
            if (version > target) throw StoreError("sqlite: " + newerThanThis(version));
            runSteps(c, kSqliteSteps, version);
            c.exec("COMMIT");
            return version;
        } catch (...) {
            // Called on the raw handle with its result ignored, so that the exception being
            // handled remains the one reported. SQLite has already rolled back by itself after
            // some errors, a full disk for one, and then this ROLLBACK fails harmlessly.
            sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Declared outside the try because the handler needs the same connection: a ROLLBACK sent over
    // another one would not end this transaction.
    auto lease = pool_->begin();
    try {
        // Several processes may start at once: one migrates, the others wait
        // for it and then find the schema done.
        lease->exec(kMigrationLock);
        // Must come after the lock. At PostgreSQL's default isolation level each statement sees
        // what was committed before it began, so a process that waited for the lock reads the
        // version the other one has just stored, finds nothing left to run and returns the target.
        const int version = readPostgresVersion(*lease);
        if (version > target) throw StoreError("postgresql: " + newerThanThis(version));
        runSteps(*lease, kPostgresSteps, version);
        // Makes the steps and the new version visible together. The advisory lock belongs to the
        // transaction, so the commit also releases it, and the next waiting process goes on; there
        // is no unlock call to keep in step.
        lease->exec("COMMIT");
        return version;
    } catch (...) {
        // After an error PostgreSQL accepts nothing in the transaction but its end. The rollback
        // takes back tables created and dropped as well as rows, and releases the advisory lock.
        lease->tryExec("ROLLBACK");
        throw;
    }
}

// The check for a process that must not migrate by itself: it returns quietly when the version
// equals the target and throws StoreError otherwise, changing nothing. The two cases need
// different remedies, hence two messages: a newer schema needs a newer server, an older one needs
// the migrate command.
void Database::requireCurrentSchema() {
    const int version = schemaVersion();
    const int target = schemaTarget();
    const char* name = kind_ == Kind::Sqlite ? "sqlite: " : "postgresql: ";
    if (version > target) throw StoreError(name + newerThanThis(version));
    // Version 0 lands here as well, so an empty database is reported as too old, not as missing.
    if (version < target)
        throw StoreError(std::string(name) + "the database's schema is version " + std::to_string(version) +
                         ", older than this server's " + std::to_string(target) +
                         ": run vortalin-server admin --db URL migrate");
}

}  // namespace server
