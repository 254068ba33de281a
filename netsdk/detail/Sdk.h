// The kit's state behind the C interface: the loops by name, the operation
// cache and its delivery state, the statistics queue. One instance lives
// between tavi_init and tavi_destroy; the C functions reach it through
// Sdk::current(), which hands out a shared reference so a call in progress
// keeps it alive while another thread destroys the kit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "netsdk/detail/CacheStore.h"
#include "netsdk/detail/Http.h"
#include "netsdk/detail/RecvQueue.h"

namespace tavi {

enum class LoopType { Http, Cache, Socket };

class Sdk;

// A named task loop. Its thread exists between run() and quit().
class Loop {
  public:
    Loop(Sdk& sdk, std::string name, LoopType type) : sdk_(sdk), name_(std::move(name)), type_(type) {}
    virtual ~Loop() = default;

    const std::string& name() const { return name_; }
    LoopType type() const { return type_; }
    RecvQueue& received() { return received_; }

    virtual int run() = 0;
    virtual int quit() = 0;
    virtual void hold(bool held) = 0;  // tavi_pause/resumeTaskLoop
    virtual void appPaused(bool paused) = 0;
    virtual int queueSize() = 0;
    virtual void clearQueue() = 0;
    virtual bool active() const { return false; }
    // The cache state changed in a way that may let delivery go ahead (the
    // cache loop's; a threaded one sees it through the state's `wake`).
    virtual void cacheChanged() {}

  protected:
    Sdk& sdk_;
    std::string name_;
    LoopType type_;
    RecvQueue received_;
};

// What the cache loop delivers and what the server last said about it.
// Guarded by `mutex`; `wake` is notified whenever delivery may go ahead.
struct CacheState {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t kicks = 0;     // bumped on every change that may unblock delivery
    std::uint64_t retryNow = 0;  // bumped when a retry should not wait out its back-off
    std::string syncUrl;
    HeaderList headers;
    std::string accountToken;
    std::string account;
    bool sendable = false;
    bool appPaused = false;
    bool outSync = false;
    int outSyncCode = 0;
    std::atomic<int> pending{0};  // operations of the current account on disk
    unsigned retryFirstMs = 250;
    unsigned retryCapMs = 30000;
};

class Sdk {
  public:
    static std::shared_ptr<Sdk> current();
    static int start(const std::string& package, const std::string& key, const std::string& filesDir);
    static void stop();

    ~Sdk();

    std::shared_ptr<Loop> loop(const char* name);
    std::shared_ptr<Loop> loop(const char* name, LoopType type);
    int createLoop(const std::string& typeName, const std::string& name);
    int destroyLoop(const char* name);

    void pause(bool paused);

    // The cache, used from the caller's thread.
    int postCached(int type, const std::string& path, const std::string& body, const std::string* record,
                   std::size_t idCapacity, std::string& taskId);
    void switchAccount(const std::string& account);
    bool needFix(const std::string& account);
    int clearNeedFix(const std::string& account);
    // The record text kept with an account; false when there is no cache.
    bool accountRecord(const std::string& account, std::string& record);
    int setAccountRecord(const std::string& account, const std::string& record);
    void clearCurrentAccountOps();
    CacheState& cache() { return cache_; }
    CacheStore& store() { return store_; }
    // Whether the cache is open; one that could not be opened (a full or
    // failing disk) is tried again, at most once a second.
    bool storeReady();
    void kickCache();

    // Statistics.
    RecvQueue& stats() { return stats_; }
    std::atomic<bool> report{false};
    void addStat(const std::string& table, const std::string& content);

    std::string caFile();
    void setCaFile(const std::string& path);

    // A task id unique in this run.
    std::string newTaskId(const std::string& prefix);

  private:
    Sdk() = default;

    std::mutex loopsMutex_;
    std::map<std::string, std::shared_ptr<Loop>> loops_;
    bool paused_ = false;
    CacheStore store_;
    std::atomic<bool> storeOk_{false};
    // Where the cache is, and when a cache that could not be opened (a full
    // or failing disk) is tried again: at most once a second, by the calls
    // that need it.
    std::string storePath_;
    std::mutex storeOpenMutex_;
    std::chrono::steady_clock::time_point nextStoreTry_{};
    void takeOpenedStore();
    // Tells the cache loop, however it waits, that the cache state changed.
    void notifyCache();
    CacheState cache_;
    RecvQueue stats_{1000};
    std::atomic<std::uint64_t> ids_{0};
    std::mutex settingsMutex_;
    std::string caFile_;
};

// The loop kinds.
std::shared_ptr<Loop> makeHttpLoop(Sdk& sdk, const std::string& name);
std::shared_ptr<Loop> makeCacheLoop(Sdk& sdk, const std::string& name);
std::shared_ptr<Loop> makeSocketLoop(Sdk& sdk, const std::string& name);

// Loop-kind specific calls, answering TAVI_E_NO_LOOP for a loop of another kind.
int httpPost(Loop& loop, int type, const std::string& url, std::string body, bool immediate,
             std::string& taskId);
int httpAddHeader(Loop& loop, int type, const std::string& name, const std::string& value);
int httpClearHeaders(Loop& loop, int type);
int httpSetTimeout(Loop& loop, int connectMs, int totalMs);
int wsSetTimeout(Loop& loop, unsigned connectMs, unsigned idleMs);
int wsSetThreshold(Loop& loop, unsigned rise, unsigned drop, unsigned max);
int wsSetUrl(Loop& loop, const std::string& url);
int wsPost(Loop& loop, std::string data, bool binary);

}  // namespace tavi
