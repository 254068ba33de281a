/*
 * Runs the stores' statements through libpq, reports failures as StoreError and shares a bounded
 * set of connections between threads. A lease starts with its BEGIN pending; run() and exec() both
 * end in send(), which executes a lone statement directly or hands BEGIN, waiting statements and
 * the last one to pipeline(). When the lease ends, give() rolls back what is still open and keeps
 * or drops the connection. The pool's mutex guards its list and counts, not the connections, so a
 * connection must have one user at a time.
 */
#include "server/Postgres.h"

#include <cstdlib>

#include "server/Store.h"

namespace server {

// Results arrive as text. libpq gives an empty string for NULL, which reads as 0 here, so ask
// isNull() where the difference matters.
std::int64_t PgResult::number(int row, int column) const {
    return std::strtoll(PQgetvalue(r_, row, column), nullptr, 10);
}

std::int64_t PgResult::changed() const {
    return std::strtoll(PQcmdTuples(r_), nullptr, 10);
}

namespace {

PGconn* connect(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string message = conn ? PQerrorMessage(conn) : "out of memory";
        // libpq returns an object even for a failed connection, and it must be freed; the message
        // is copied first because its text belongs to that object.
        PQfinish(conn);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        throw StoreError("postgresql: cannot connect: " + message);
    }
    // Replaces libpq's default processor, which prints server notices to stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

bool succeeded(const PGresult* r) {
    const ExecStatusType status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string trimmed(std::string message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
}

}  // namespace

PgConnection::PgConnection(const std::string& url) : url_(url), conn_(connect(url)) {}

PgConnection::~PgConnection() {
    // conn_ is null after a failed reopening; PQfinish accepts that.
    PQfinish(conn_);
}

void PgConnection::fail(const std::string& what) {
    throw StoreError("postgresql: " + what + ": " + trimmed(conn_ ? PQerrorMessage(conn_) : "no connection"));
}

void PgConnection::prepare(const PgStatement& statement, int values) {
    // The name alone is the key, so two statements sharing one would both run the SQL prepared
    // first. It is recorded only after success, which lets a failed preparation be tried again.
    if (prepared_.count(statement.name)) return;
    PgResult r(PQprepare(conn_, statement.name, statement.sql, values, nullptr));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(std::string("prepare ") + statement.name);
    prepared_.insert(statement.name);
}

PgResult PgConnection::run(const PgStatement& statement, const std::vector<const char*>& values) {
    return send({&statement, nullptr, values});
}

PgResult PgConnection::run(const PgStatement& statement, const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    // The pointers borrow from `values`, which is enough because the run finishes before this
    // returns.
    for (const std::string& v : values) pointers.push_back(v.c_str());
    return run(statement, pointers);
}

void PgConnection::runWithNext(const PgStatement& statement, std::vector<std::optional<std::string>> values) {
    // The values are owned here until they are sent, but the statement is kept by address and must
    // live that long too.
    waiting_.push_back({&statement, std::move(values)});
}

PgResult PgConnection::exec(const char* sql) {
    return send({nullptr, sql, {}});
}

bool PgConnection::tryExec(const char* sql) {
    try {
        exec(sql);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

void PgConnection::rollback() {
    // Cleared first, or send() would put the pending BEGIN and the waiting statements in front of
    // the ROLLBACK.
    beginPending_ = false;
    waiting_.clear();
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) tryExec("ROLLBACK");
}

// What waits and `last`, in one round trip when anything waits. The first
// round trip of a transaction is where a connection the database dropped
// shows: nothing was done on it yet, so it is opened again and the round
// trip made once more.
PgResult PgConnection::send(const Step& last) {
    for (int attempt = 0;; ++attempt) {
        const bool first = beginPending_;
        try {
            // Nothing to combine: the statement runs by itself, without pipeline mode.
            if (!first && waiting_.empty()) {
                if (last.statement) {
                    prepare(*last.statement, static_cast<int>(last.values.size()));
                    PgResult r(PQexecPrepared(conn_, last.statement->name,
                                              static_cast<int>(last.values.size()), last.values.data(),
                                              nullptr, nullptr, 0));
                    if (!succeeded(r.get())) fail(last.statement->name);
                    return r;
                }
                PgResult r(PQexec(conn_, last.sql));
                if (!succeeded(r.get())) fail(last.sql);
                return r;
            }
            std::vector<Step> steps;
            if (first) steps.push_back({nullptr, "BEGIN", {}});
            for (const Waiting& w : waiting_) {
                std::vector<const char*> pointers;
                // These pointers borrow from waiting_, so it is cleared only after the pipeline
                // has finished.
                for (const auto& v : w.values) pointers.push_back(v ? v->c_str() : nullptr);
                steps.push_back({w.statement, nullptr, std::move(pointers)});
            }
            steps.push_back(last);
            // PQprepare is synchronous and not allowed in pipeline mode, so preparing comes before
            // it, at the cost of a round trip on first use.
            for (const Step& step : steps)
                if (step.statement) prepare(*step.statement, static_cast<int>(step.values.size()));
            PgResult r = pipeline(steps);
            beginPending_ = false;
            waiting_.clear();
            return r;
        } catch (const StoreError&) {
            // Later in a transaction a retry would lose the statements already run, so the error
            // goes to the caller. On a first failure beginPending_ and waiting_ stay as they are,
            // and the next turn builds the same steps again.
            if (!first || attempt > 0) {
                beginPending_ = false;
                waiting_.clear();
                throw;
            }
            PQfinish(conn_);
            // connect() may throw; the null keeps the destructor from freeing the old connection
            // twice.
            conn_ = nullptr;
            // Prepared statements belong to the database session, and the new one has none.
            prepared_.clear();
            conn_ = connect(url_);
            ++reopened_;
        }
    }
}

// The steps in pipeline mode with one sync at the end; the last step's
// result, or a StoreError naming the first step that failed.
PgResult PgConnection::pipeline(const std::vector<Step>& steps) {
    if (PQenterPipelineMode(conn_) != 1) fail("pipeline");
    for (const Step& step : steps) {
        const int sent =
            step.statement
                ? PQsendQueryPrepared(conn_, step.statement->name, static_cast<int>(step.values.size()),
                                      step.values.data(), nullptr, nullptr, 0)
                : PQsendQueryParams(conn_, step.sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        if (sent != 1) {
            PQexitPipelineMode(conn_);
            fail(step.statement ? step.statement->name : step.sql);
        }
    }
    // After a failed step the server skips the rest up to this sync. If update_account fails
    // before COMMIT, the error names update_account and the COMMIT is not run.
    if (PQpipelineSync(conn_) != 1) fail("pipeline");
    std::string failure;
    PgResult last(nullptr);
    for (const Step& step : steps) {
        PgResult r(PQgetResult(conn_));
        if (!r.get()) {
            if (failure.empty())
                failure = std::string(step.statement ? step.statement->name : step.sql) + ": " +
                          trimmed(PQerrorMessage(conn_));
            break;
        }
        if (!succeeded(r.get()) && failure.empty())
            failure =
                std::string(step.statement ? step.statement->name : step.sql) + ": " +
                trimmed(PQresultStatus(r.get()) == PGRES_PIPELINE_ABORTED ? "not run"
                                                                          : PQresultErrorMessage(r.get()));
        // Each step's results end with a null one.
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
        if (&step == &steps.back()) last = std::move(r);
    }
    // Up to the sync, unless the connection is gone.
    while (!broken()) {
        PgResult r(PQgetResult(conn_));
        if (!r.get() || PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) break;
    }
    // Leaving pipeline mode works only once the queued results are read. The failure is thrown
    // afterwards, so that a ROLLBACK can still be sent.
    PQexitPipelineMode(conn_);
    if (!failure.empty()) throw StoreError("postgresql: " + failure);
    return last;
}

// With 5 seconds, a URL ending in "/db" gains "?connect_timeout=5", and one that already has a "?"
// gains "&connect_timeout=5". Zero or less adds nothing.
std::string withConnectTimeout(const std::string& url, int seconds) {
    if (url.find("connect_timeout=") != std::string::npos || seconds <= 0) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") +
           "connect_timeout=" + std::to_string(seconds);
}

PgPool::PgPool(std::string url, std::size_t size, int connectTimeoutSeconds, std::chrono::seconds waitLimit)
    : url_(withConnectTimeout(url, connectTimeoutSeconds)),
      size_(size == 0 ? 1 : size),
      waitLimit_(waitLimit) {
    // The first connection proves the URL, so that a wrong one ends the start.
    give(std::make_unique<PgConnection>(url_));
    // give() put the connection into idle_ without counting it as open; leased_ was 0 and stayed
    // so.
    std::lock_guard lock(mutex_);
    open_ = 1;
}

PgPool::~PgPool() = default;

PgPool::Lease::~Lease() {
    // A moved-from lease holds no connection and gives nothing back.
    if (pool_ && c_) pool_->give(std::move(c_));
}

std::unique_ptr<PgConnection> PgPool::take() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, waitLimit_, [&] { return !idle_.empty() || open_ < size_; }))
        throw StoreBusy("postgresql: every connection of the pool is busy");
    ++leased_;
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
    }
    // The place is reserved before unlocking, so others can use the pool during a slow connect
    // without exceeding size_. If connecting fails, both counts are taken back and a waiter is
    // woken for the free place.
    ++open_;
    lock.unlock();
    try {
        return std::make_unique<PgConnection>(url_);
    } catch (...) {
        lock.lock();
        --open_;
        --leased_;
        freed_.notify_one();
        throw;
    }
}

void PgPool::give(std::unique_ptr<PgConnection> c) {
    // A transaction its user left open (a failed statement) ends here, so
    // that the next user starts clean.
    if (!c->broken()) c->rollback();
    std::lock_guard lock(mutex_);
    reopened_ += c->takeReopened();
    if (leased_ > 0) --leased_;
    if (c->broken()) {
        // A broken connection leaves the count, which lets take() open a replacement.
        if (open_ > 0) --open_;
    } else {
        idle_.push_back(std::move(c));
    }
    freed_.notify_one();
}

PgPool::Lease PgPool::begin() {
    Lease lease(*this, take());
    // Only sets a flag; the database hears of the transaction with the first statement.
    lease->beginWithNext();
    return lease;
}

std::size_t PgPool::leased() const {
    std::lock_guard lock(mutex_);
    return leased_;
}

std::size_t PgPool::reopened() const {
    std::lock_guard lock(mutex_);
    // Reopenings are added when a connection is given back, so those of a current lease are not
    // counted yet.
    return reopened_;
}

}  // namespace server
