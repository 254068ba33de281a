// Storage of the accounts behind one small interface, with a SQLite backend
// (embedded, one machine) and a PostgreSQL backend (many server processes on
// one database). Every statement binds its values as parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace server {

// One account as stored. The token is never stored, only its SHA-256.
struct Account {
    std::int64_t id = 0;
    std::string tokenHash;  // hex
    bool revoked = false;
    bool outOfSync = false;
    std::int64_t lastSeq = 0;           // highest cached-operation seq handled
    std::optional<std::string> record;  // the record JSON, none before the first push
    std::string videoDay;               // UTC date the video counts below belong to
    std::int64_t signVideosUsed = 0;
    std::int64_t playVideosUsed = 0;
    std::int64_t applied = 0;  // cached operations applied
    std::int64_t refused = 0;  // refused: a mismatch, or sent while out of sync
    std::int64_t noted = 0;    // acknowledged without a record to apply them to
    // Reward videos the cached operations were paid on one UTC day.
    std::string rewardDay;
    std::int64_t shopVideoRewards = 0;
    std::int64_t checkInVideoRewards = 0;
};

struct Totals {
    std::int64_t accounts = 0, revoked = 0, outOfSync = 0, applied = 0, refused = 0, noted = 0;
};

// A failure of the database itself (not of the request): answered with 5xx.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every connection to the database stayed in use for as long as a request
// may wait for one: answered 503 with a Retry-After, as a full queue is.
struct StoreBusy : StoreError {
    using StoreError::StoreError;
};

// One transaction. Nothing is kept unless commit() is called; the account read
// through lockAccount stays locked against other transactions, in this process
// or another, until the transaction ends.
class Transaction {
  public:
    virtual ~Transaction() = default;
    virtual std::optional<Account> lockAccount(std::int64_t id) = 0;
    virtual void updateAccount(const Account& account) = 0;
    virtual std::int64_t createAccount(const std::string& tokenHash, std::int64_t nowMs) = 0;
    // Takes a store receipt's order for the account: false when any account
    // took it before. Kept only with the transaction.
    virtual bool claimReceipt(const std::string& order, std::int64_t user, std::int64_t nowMs) = 0;
    virtual Totals totals() = 0;
    // Adds `rubies` to the dashboard's count `name` of the server's `day`
    // (what the applied operations earned and spent: server/EventStats.h).
    virtual void countRubies(const std::string& day, const std::string& name, std::int64_t rubies) = 0;
    virtual void commit() = 0;
};

class Store {
  public:
    virtual ~Store() = default;
    virtual std::unique_ptr<Transaction> begin() = 0;
    // Whether the database answers (for /health).
    virtual bool ping() = 0;
};

class Database;
class PgPool;

// The accounts kept in `db` (whose schema Database::migrate made).
std::unique_ptr<Store> openStore(Database& db);

std::unique_ptr<Store> openSqliteStore(const std::string& path);
std::unique_ptr<Store> openPostgresStore(PgPool& pool);

}  // namespace server
