// The operation cache on disk: one SQLite database in WAL mode with every
// write committed (and synced) before the call returns, so an operation once
// taken survives a crash, a kill or a power cut. Operations are kept per
// account with a sequence number that only grows and is never reused, even
// after the operation is gone. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavi {

struct CachedOp {
    std::int64_t seq = 0;
    int type = 0;
    std::string path;
    std::string body;
};

class CacheStore {
  public:
    CacheStore() = default;
    ~CacheStore();
    CacheStore(const CacheStore&) = delete;
    CacheStore& operator=(const CacheStore&) = delete;

    // Opens or creates the database. A file that is not a database is moved
    // aside (".corrupt", else ".corrupt.1" and on: a file set aside is never
    // overwritten) and a fresh one started; a disk that is full or failing
    // leaves the file as it is and answers false, to be tried again later.
    bool open(const std::string& path, std::string& error);
    void close();
    bool isOpen() const;

    // The account later operations belong to, kept across starts ("" none).
    std::string currentAccount();
    bool setCurrentAccount(const std::string& account);

    // Appends an operation and answers its sequence number, or -1. With
    // `record` the account's record is replaced in the same transaction:
    // both are stored or neither.
    std::int64_t append(const std::string& account, int type, const std::string& path,
                        const std::string& body, const std::string* record = nullptr);
    // The oldest `limit` operations of the account, in order.
    std::vector<CachedOp> oldest(const std::string& account, int limit);
    // Forgets the account's operations up to and including `seq`.
    bool dropUpTo(const std::string& account, std::int64_t seq);
    bool dropAll(const std::string& account);
    int count(const std::string& account);
    // The last sequence number given to the account (0 before the first).
    std::int64_t lastSeq(const std::string& account);
    // Later operations get numbers above `seq`.
    bool raiseLastSeq(const std::string& account, std::int64_t seq);

    bool needFix(const std::string& account);
    bool setNeedFix(const std::string& account, bool needFix);

    // A text the caller keeps with the account ("" before the first).
    std::string record(const std::string& account);
    bool setRecord(const std::string& account, const std::string& record);

  private:
    bool openFile(const std::string& path, std::string& error, int& code);
    bool exec(const char* sql);
    bool migrate();
    bool storeRecord(const std::string& account, const std::string& record);
    sqlite3_stmt* prepare(sqlite3_stmt*& slot, const char* sql);
    bool ensureAccount(const std::string& account);
    void finalizeAll();

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* getMeta_ = nullptr;
    sqlite3_stmt* setMeta_ = nullptr;
    sqlite3_stmt* ensureAccount_ = nullptr;
    sqlite3_stmt* bumpSeq_ = nullptr;
    sqlite3_stmt* lastSeq_ = nullptr;
    sqlite3_stmt* raiseSeq_ = nullptr;
    sqlite3_stmt* insertOp_ = nullptr;
    sqlite3_stmt* oldest_ = nullptr;
    sqlite3_stmt* dropUpTo_ = nullptr;
    sqlite3_stmt* dropAll_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* getFix_ = nullptr;
    sqlite3_stmt* setFix_ = nullptr;
    sqlite3_stmt* getRecord_ = nullptr;
    sqlite3_stmt* setRecord_ = nullptr;
};

// Called on every commit to the cache's file, just before it completes:
// the web build then has the browser keep the file (natively, nothing).
void cacheFileCommitted();

}  // namespace tavi
