#include "server/Postgres.h"

#include <cstdlib>

#include "server/Store.h"

namespace server {

std::int64_t PgResult::number(int row, int column) const {
    return std::strtoll(PQgetvalue(r_, row, column), nullptr, 10);
}

std::int64_t PgResult::changed() const {
    return std::strtoll(PQcmdTuples(r_), nullptr, 10);
}

PgConnection::PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // No destructor runs for a constructor that throws.
        std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
        PQfinish(conn_);
        conn_ = nullptr;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        throw StoreError("postgresql: cannot connect: " + message);
    }
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

void PgConnection::fail(const std::string& what) {
    std::string message = conn_ ? PQerrorMessage(conn_) : "no connection";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw StoreError("postgresql: " + what + ": " + message);
}

PgResult PgConnection::run(const PgStatement& statement, const std::vector<const char*>& values) {
    if (!prepared_.count(statement.name)) {
        PgResult r(PQprepare(conn_, statement.name, statement.sql, static_cast<int>(values.size()), nullptr));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(std::string("prepare ") + statement.name);
        prepared_.insert(statement.name);
    }
    PgResult r(PQexecPrepared(conn_, statement.name, static_cast<int>(values.size()), values.data(), nullptr,
                              nullptr, 0));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(statement.name);
    return r;
}

PgResult PgConnection::run(const PgStatement& statement, const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const std::string& v : values) pointers.push_back(v.c_str());
    return run(statement, pointers);
}

bool PgConnection::tryExec(const char* sql) {
    PgResult r(PQexec(conn_, sql));
    return PQresultStatus(r.get()) == PGRES_COMMAND_OK;
}

PgResult PgConnection::exec(const char* sql) {
    PgResult r(PQexec(conn_, sql));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(sql);
    return r;
}

std::string withConnectTimeout(const std::string& url, int seconds) {
    if (url.find("connect_timeout=") != std::string::npos || seconds <= 0) return url;
    return url + (url.find('?') == std::string::npos ? "?" : "&") +
           "connect_timeout=" + std::to_string(seconds);
}

PgPool::PgPool(std::string url, std::size_t size, int connectTimeoutSeconds)
    : url_(withConnectTimeout(url, connectTimeoutSeconds)), size_(size == 0 ? 1 : size) {
    // The first connection proves the URL, so that a wrong one ends the start.
    give(std::make_unique<PgConnection>(url_));
    std::lock_guard lock(mutex_);
    open_ = 1;
}

PgPool::~PgPool() = default;

PgPool::Lease::~Lease() {
    if (pool_ && c_) pool_->give(std::move(c_));
}

std::unique_ptr<PgConnection> PgPool::take() {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, waitLimit_, [&] { return !idle_.empty() || open_ < size_; }))
        throw StoreError("postgresql: every connection of the pool is busy");
    ++leased_;
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
    }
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
    std::lock_guard lock(mutex_);
    if (leased_ > 0) --leased_;
    if (c->broken()) {
        if (open_ > 0) --open_;
    } else {
        idle_.push_back(std::move(c));
    }
    freed_.notify_one();
}

PgPool::Lease PgPool::begin() {
    Lease lease(*this, take());
    // An idle connection may have been dropped by the database (a restart):
    // its BEGIN fails before anything was done on it (libpq may not even
    // have noticed the close yet), and a new connection takes its place.
    // One that cannot be opened is the request's failure.
    for (std::size_t attempt = 0;; ++attempt) {
        if (lease->tryExec("BEGIN")) return lease;
        if (attempt > 0) lease->fail("BEGIN");
        lease.c_ = std::make_unique<PgConnection>(url_);
        std::lock_guard lock(mutex_);
        ++reopened_;
    }
}

std::size_t PgPool::leased() const {
    std::lock_guard lock(mutex_);
    return leased_;
}

std::size_t PgPool::reopened() const {
    std::lock_guard lock(mutex_);
    return reopened_;
}

}  // namespace server
