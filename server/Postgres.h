// The one PostgreSQL adapter of the server: a bounded pool of libpq
// connections that every store (accounts, daily scores, events) leases from.
// Statements are named and prepared once per connection, on first use. A
// connection the database dropped (it restarted) is noticed when its
// transaction begins, before anything was done on it, and opened again, so
// that no request fails for it once the database is back.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace server {

// A statement of a store: its name is unique across the server.
struct PgStatement {
    const char* name;
    const char* sql;
};

// A result that frees itself.
class PgResult {
  public:
    explicit PgResult(PGresult* r) : r_(r) {}
    PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult() { PQclear(r_); }
    int rows() const { return PQntuples(r_); }
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    std::string text(int row, int column) const {
        return {PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column))};
    }
    std::int64_t number(int row, int column) const;
    bool boolean(int row, int column) const { return PQgetvalue(r_, row, column)[0] == 't'; }
    // Rows an INSERT, UPDATE or DELETE touched.
    std::int64_t changed() const;
    PGresult* get() const { return r_; }

  private:
    PGresult* r_;
};

class PgConnection {
  public:
    explicit PgConnection(const std::string& url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs a prepared statement (preparing it on this connection first) with
    // its values bound (nullptr for NULL). Throws StoreError on failure.
    PgResult run(const PgStatement& statement, const std::vector<const char*>& values);
    PgResult run(const PgStatement& statement, const std::vector<std::string>& values);
    // Runs plain SQL without values (transaction control, migrations).
    PgResult exec(const char* sql);
    // The same, answering whether it worked instead of throwing.
    bool tryExec(const char* sql);
    bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }
    [[noreturn]] void fail(const std::string& what);

  private:
    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
};

class PgPool {
  public:
    // `url` as libpq takes it; a connect_timeout of `connectTimeoutSeconds`
    // is added unless the URL names one.
    PgPool(std::string url, std::size_t size, int connectTimeoutSeconds);
    ~PgPool();

    // A connection leased for one transaction: it goes back to the pool when
    // the lease ends, unless it broke.
    class Lease {
      public:
        Lease(PgPool& pool, std::unique_ptr<PgConnection> c) : pool_(&pool), c_(std::move(c)) {}
        Lease(Lease&& o) noexcept = default;
        ~Lease();
        PgConnection& operator*() const { return *c_; }
        PgConnection* operator->() const { return c_.get(); }

      private:
        friend class PgPool;
        PgPool* pool_;
        std::unique_ptr<PgConnection> c_;
    };

    // A connection with a transaction begun on it. Waits while every
    // connection is leased (a StoreError after the wait limit).
    Lease begin();

    const std::string& url() const { return url_; }
    std::size_t size() const { return size_; }
    std::size_t leased() const;
    std::size_t reopened() const;  // connections opened again after they broke

  private:
    std::unique_ptr<PgConnection> take();
    void give(std::unique_ptr<PgConnection> c);

    std::string url_;
    std::size_t size_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::size_t open_ = 0;  // idle and leased
    std::size_t leased_ = 0;
    std::size_t reopened_ = 0;
    std::chrono::seconds waitLimit_{10};
};

// The URL with connect_timeout added when it names none.
std::string withConnectTimeout(const std::string& url, int seconds);

}  // namespace server
