// The cache loop's rules, whatever carries its batches: which batch of the
// current account's operations goes out next and when, and what the
// server's answer does to the cache, as docs/protocol.md lays it down. An
// operation leaves the disk only when the server has acknowledged it;
// anything else is retried after a capped, jittered exponential back-off.
// The native loop waits for these on a thread, the web one on the page's
// timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "netsdk/detail/CacheStore.h"
#include "netsdk/detail/Http.h"

namespace tavi {

class Sdk;

class CacheDelivery {
  public:
    using Clock = std::chrono::steady_clock;

    struct Job {
        std::string account;
        HttpRequest request;
        std::vector<CachedOp> ops;
    };

    enum class Next {
        Send,   // `job` holds the next batch, its body encoded
        Idle,   // nothing may go out until the cache state changes
        Later,  // not before `until` (or a change of the cache state)
    };

    explicit CacheDelivery(Sdk& sdk);

    // With the cache state's mutex held. `held`: the loop is paused.
    Next next(bool held, Job& job, Clock::time_point& until);
    // What became of the batch; without the mutex.
    void handle(const Job& job, const HttpResult& result, long long elapsedMs);

  private:
    void delivered(const Job& job, std::int64_t acked, bool needFix, long status, const std::string& summary,
                   long long elapsedMs);
    void outOfSync(const Job& job, int code, std::int64_t acked, long status, const std::string& summary,
                   long long elapsedMs);
    void unreadableBatch(const Job& job, long status, const std::string& summary, long long elapsedMs);
    void retry(int code, const std::string& why, const std::string& summary, long long elapsedMs);
    void stat(int reportId, int code, const std::string& message, const std::string& rest,
              long long elapsedMs);

    Sdk& sdk_;
    // Guarded by the cache state's mutex.
    Clock::time_point notBefore_{};
    std::uint64_t seenRetry_ = 0;
    // The delivering side's own.
    int failures_ = 0;
    int batchLimit_;
    unsigned retryFirstMs_ = 250;
    unsigned retryCapMs_ = 30000;
    std::mt19937 random_;
};

}  // namespace tavi
