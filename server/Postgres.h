// The one PostgreSQL adapter of the server: a bounded pool of libpq
// connections that every store (accounts, daily scores, events) leases from.
// Statements are named and prepared once per connection, on first use. A
// transaction's BEGIN goes to the database with its first statement, and a
// statement whose result nobody reads (an UPDATE) with the one that follows
// (the COMMIT), each pair in one round trip (libpq's pipeline mode). A
// connection the database dropped (it restarted) is noticed in that first
// round trip, before anything was done on it, and opened again, so that no
// request fails for it once the database is back.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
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
    PgResult& operator=(PgResult&& o) noexcept {
        std::swap(r_, o.r_);
        return *this;
    }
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

    // A transaction begins: its BEGIN is sent with what follows.
    void beginWithNext() { beginPending_ = true; }
    // Runs a prepared statement (preparing it on this connection first) with
    // its values bound (nullptr for NULL). Throws StoreError on failure.
    PgResult run(const PgStatement& statement, const std::vector<const char*>& values);
    PgResult run(const PgStatement& statement, const std::vector<std::string>& values);
    // A statement whose result nobody reads: sent with the next run() or
    // exec(), whose failure its own failure becomes.
    void runWithNext(const PgStatement& statement, std::vector<std::optional<std::string>> values);
    // Runs plain SQL without values (transaction control, migrations); one
    // statement when something waits to be sent with it.
    PgResult exec(const char* sql);
    // The same, answering whether it worked instead of throwing.
    bool tryExec(const char* sql);
    // Ends the transaction under way, if any, dropping what waits; no round
    // trip when nothing of it reached the database.
    void rollback();
    bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }
    [[noreturn]] void fail(const std::string& what);
    // Times this connection was opened again after the database dropped
    // it, since this was last asked.
    std::size_t takeReopened() { return std::exchange(reopened_, 0); }

  private:
    struct Step {
        const PgStatement* statement;  // or plain SQL:
        const char* sql;
        std::vector<const char*> values;
    };
    PgResult send(const Step& last);
    PgResult pipeline(const std::vector<Step>& steps);
    void prepare(const PgStatement& statement, int values);

    std::string url_;
    PGconn* conn_ = nullptr;
    std::set<std::string> prepared_;
    bool beginPending_ = false;
    struct Waiting {
        const PgStatement* statement;
        std::vector<std::optional<std::string>> values;
    };
    std::vector<Waiting> waiting_;
    std::size_t reopened_ = 0;
};

class PgPool {
  public:
    // `url` as libpq takes it; a connect_timeout of `connectTimeoutSeconds`
    // is added unless the URL names one.
    PgPool(std::string url, std::size_t size, int connectTimeoutSeconds,
           std::chrono::seconds waitLimit = std::chrono::seconds(10));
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

    // A connection with a transaction begun on it (its BEGIN goes with the
    // first statement). Waits while every connection is leased (StoreBusy
    // after the wait limit).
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
    std::chrono::seconds waitLimit_;
};

// The URL with connect_timeout added when it names none.
std::string withConnectTimeout(const std::string& url, int seconds);

}  // namespace server
