// The database the server keeps everything in, as one handle that every
// store (accounts, daily scores, events and crashes) is opened on: a SQLite
// file, or a PostgreSQL database whose connection pool the stores share.
// The schema of every table is one versioned list of steps per database
// (Schema.cpp), run in one transaction under a lock, so that several
// processes that start at once on a fresh database do it once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace server {

class PgPool;

struct DatabaseOptions {
    std::size_t poolSize = 8;       // PostgreSQL connections of this process
    int connectTimeoutSeconds = 5;  // unless the URL names a connect_timeout
    int poolWaitSeconds = 10;       // a request's wait for a connection when every one is in use
};

class Database {
  public:
    enum class Kind { Sqlite, Postgres };

    // "sqlite:PATH" or "postgresql://…" (also "postgres://…"). Connects,
    // and touches no table. Throws StoreError.
    static std::unique_ptr<Database> open(const std::string& url, const DatabaseOptions& options = {});
    ~Database();

    Kind kind() const { return kind_; }
    const std::string& sqlitePath() const { return sqlitePath_; }  // Kind::Sqlite
    PgPool& pool() const { return *pool_; }                        // Kind::Postgres

    // The schema's version in the database (0: no table yet), and the one
    // this server is built for.
    int schemaVersion();
    static int schemaTarget();
    // Brings the schema up to this server's version; refuses a database
    // that a newer server has migrated. Answers the version found.
    int migrate();
    // Throws a StoreError that says what to do when the schema is not this
    // server's version.
    void requireCurrentSchema();

  private:
    Database() = default;
    Kind kind_ = Kind::Sqlite;
    std::string sqlitePath_;
    std::unique_ptr<PgPool> pool_;
};

}  // namespace server
