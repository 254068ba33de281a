// The cache loop: delivers the current account's cached operations, oldest
// first and in batches, to the sync URL, and acts on the server's answer as
// docs/protocol.md lays it down. An operation leaves the disk only when the
// server has acknowledged it; anything else is retried after a capped,
// jittered exponential back-off.
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "base/Json.h"
#include "netsdk/detail/Log.h"
#include "netsdk/detail/Sdk.h"
#include "netsdk/tavi.h"

namespace tavi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatchLimit = 50;
constexpr int kOutSyncUnknownUser = -999;

// Report ids of the statistics records, after the game's own 80…95.
constexpr int kStatDelivered = 100;
constexpr int kStatFailed = 101;
constexpr int kStatRefused = 102;

std::string encodeBatch(const std::vector<CachedOp>& ops) {
    base::JsonWriter w;
    w.StartObject();
    w.Key("ops");
    w.StartArray();
    for (const CachedOp& op : ops) {
        w.StartObject();
        w.Key("seq");
        w.Int64(op.seq);
        w.Key("path");
        w.String(op.path);
        w.Key("body");
        w.String(op.body);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.text();
}

// The server's answer to a batch, as far as it could be read.
struct Answer {
    bool readable = false;
    int code = 0;
    std::int64_t acked = -1;
    bool needFix = false;
};

Answer readAnswer(const std::string& body) {
    Answer answer;
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) return answer;
    auto code = doc.FindMember("code");
    if (code == doc.MemberEnd() || !code->value.IsInt()) return answer;
    answer.code = code->value.GetInt();
    auto acked = doc.FindMember("acked");
    if (acked != doc.MemberEnd()) {
        if (!acked->value.IsInt64() || acked->value.GetInt64() < 0) return answer;
        answer.acked = acked->value.GetInt64();
    }
    auto fix = doc.FindMember("needFix");
    if (fix != doc.MemberEnd()) {
        if (!fix->value.IsBool()) return answer;
        answer.needFix = fix->value.GetBool();
    }
    answer.readable = true;
    return answer;
}

class CacheLoop final : public Loop {
  public:
    CacheLoop(Sdk& sdk, std::string name) : Loop(sdk, std::move(name), LoopType::Cache) {}
    ~CacheLoop() override { quit(); }

    int run() override {
        {
            std::lock_guard lock(threadMutex_);
            if (!thread_.joinable()) {
                quit_ = false;
                abort_ = false;
                thread_ = std::thread([this] { work(); });
                return TAVI_OK;
            }
        }
        sdk_.kickCache();
        return TAVI_OK;
    }

    int quit() override {
        std::thread thread;
        {
            std::lock_guard lock(threadMutex_);
            if (!thread_.joinable()) return TAVI_OK;
            thread = std::move(thread_);
        }
        CacheState& cache = sdk_.cache();
        {
            std::lock_guard lock(cache.mutex);
            quit_ = true;
            abort_ = true;
        }
        cache.wake.notify_all();
        client_.wakeup();
        thread.join();
        return TAVI_OK;
    }

    void hold(bool held) override {
        CacheState& cache = sdk_.cache();
        {
            std::lock_guard lock(cache.mutex);
            held_ = held;
            ++cache.kicks;
        }
        cache.wake.notify_all();
    }

    void appPaused(bool) override {}  // the cache state carries the pause

    int queueSize() override {
        sdk_.storeReady();
        return sdk_.cache().pending.load();
    }
    void clearQueue() override { sdk_.clearCurrentAccountOps(); }

  private:
    struct Job {
        std::string account;
        HttpRequest request;
        std::vector<CachedOp> ops;
    };

    // Waits until a batch may go out; false when the loop is to stop.
    bool nextJob(Job& job) {
        CacheState& cache = sdk_.cache();
        std::unique_lock lock(cache.mutex);
        for (;;) {
            if (quit_) return false;
            if (cache.retryNow != seenRetry_) {
                seenRetry_ = cache.retryNow;
                notBefore_ = Clock::now();
                batchLimit_ = kBatchLimit;
            }
            const std::uint64_t kicks = cache.kicks;
            const bool ready = !held_ && cache.sendable && !cache.appPaused && !cache.outSync &&
                               !cache.account.empty() && !cache.syncUrl.empty() && cache.pending.load() > 0;
            const auto changed = [&] { return quit_ || cache.kicks != kicks; };
            if (!ready) {
                cache.wake.wait(lock, changed);
                continue;
            }
            if (Clock::now() < notBefore_) {
                cache.wake.wait_until(lock, notBefore_, changed);
                continue;
            }
            job.account = cache.account;
            job.request.url = cache.syncUrl;
            job.request.headers = cache.headers;
            if (!findHeader(job.request.headers, "token") && !cache.accountToken.empty())
                setHeader(job.request.headers, "token", cache.accountToken);
            if (!findHeader(job.request.headers, "Content-Type"))
                setHeader(job.request.headers, "Content-Type", "application/json");
            retryFirstMs_ = cache.retryFirstMs;
            retryCapMs_ = cache.retryCapMs;
            // Reading the disk under the state lock keeps a switch of account
            // from slipping between the account and its operations.
            job.ops = sdk_.store().oldest(job.account, batchLimit_);
            if (!job.ops.empty()) break;
            cache.pending = sdk_.store().count(job.account);
            // Counted but unreadable: the disk is failing; look again later
            // rather than spin.
            if (cache.pending.load() > 0) notBefore_ = Clock::now() + std::chrono::seconds(1);
        }
        job.request.body = encodeBatch(job.ops);
        job.request.caFile = sdk_.caFile();
        return true;
    }

    void work() {
        std::mt19937 random(std::random_device{}());
        Job job;
        while (nextJob(job)) {
            const auto started = Clock::now();
            const HttpResult result = client_.perform(job.request, abort_);
            if (abort_.load()) return;  // stopping: nothing is dropped, the batch goes again next run
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            handle(job, result, elapsed, random);
            job = Job();
        }
    }

    void handle(const Job& job, const HttpResult& result, long long elapsedMs, std::mt19937& random) {
        const std::int64_t first = job.ops.front().seq;
        const std::int64_t last = job.ops.back().seq;
        std::string summary = "&ops=" + std::to_string(job.ops.size()) +
                              "&first_seq=" + std::to_string(first) + "&last_seq=" + std::to_string(last);

        if (!result.completed)
            return retry(job, result.resultCode(), result.error, summary, elapsedMs, random);
        const long status = result.status;
        if (status == 401) return outOfSync(job, kOutSyncUnknownUser, -1, status, summary, elapsedMs);
        if (status == 400 || status == 413) return unreadableBatch(job, status, summary, elapsedMs);
        if (status < 200 || status >= 300)
            return retry(job, static_cast<int>(status), "HTTP " + std::to_string(status), summary, elapsedMs,
                         random);

        const Answer answer = readAnswer(result.body);
        if (!answer.readable) {
            logLine("cache: the sync URL answered HTTP " + std::to_string(status) + " with " +
                    std::to_string(result.body.size()) + " unreadable bytes; retrying later");
            return retry(job, static_cast<int>(status), "unreadable answer", summary, elapsedMs, random);
        }
        if (answer.code == kOutSyncUnknownUser)
            return outOfSync(job, answer.code, -1, status, summary, elapsedMs);
        if (answer.code == 1 && answer.acked >= 0)
            return outOfSync(job, answer.code, answer.acked, status, summary, elapsedMs);
        if (answer.code != 0 || answer.acked < first) {
            logLine("cache: the sync URL answered code " + std::to_string(answer.code) + ", acked " +
                    std::to_string(answer.acked) + " to operations " + std::to_string(first) + "…" +
                    std::to_string(last) + "; retrying later");
            return retry(job, static_cast<int>(status), "no progress", summary, elapsedMs, random);
        }
        delivered(job, answer, status, summary, elapsedMs);
    }

    void delivered(const Job& job, const Answer& answer, long status, const std::string& summary,
                   long long elapsedMs) {
        CacheState& cache = sdk_.cache();
        CacheStore& store = sdk_.store();
        {
            std::lock_guard lock(cache.mutex);
            store.dropUpTo(job.account, answer.acked);
            // The server has applied numbers we never gave out (this cache
            // was lost and started again): number later operations above
            // them so the server does not skip them as already applied.
            if (answer.acked > store.lastSeq(job.account)) {
                logLine("cache: the server acknowledged operations up to " + std::to_string(answer.acked) +
                        ", beyond the last one sent; numbering on from there");
                store.raiseLastSeq(job.account, answer.acked);
            }
            if (answer.needFix != store.needFix(job.account)) store.setNeedFix(job.account, answer.needFix);
            const bool current = job.account == cache.account;
            const int pending = current ? store.count(job.account) : cache.pending.load();
            // Every batch's record is queued before its outcome shows (the
            // queue size is read without the lock), so a caller that sees
            // the outcome finds the record.
            stat(kStatDelivered, static_cast<int>(status), answer.needFix ? "need_fix" : "ok",
                 summary + "&acked=" + std::to_string(answer.acked) + "&pending=" + std::to_string(pending),
                 elapsedMs);
            if (current) cache.pending = pending;
        }
        failures_ = 0;
        batchLimit_ = kBatchLimit;
    }

    void outOfSync(const Job& job, int code, std::int64_t acked, long status, const std::string& summary,
                   long long elapsedMs) {
        CacheState& cache = sdk_.cache();
        {
            std::lock_guard lock(cache.mutex);
            // Refused operations are dropped; an unknown account keeps its
            // operations, in case the account comes back.
            if (acked >= 0) sdk_.store().dropUpTo(job.account, acked);
            stat(kStatRefused, static_cast<int>(status), "out_of_sync_" + std::to_string(code),
                 summary + "&acked=" + std::to_string(acked), elapsedMs);
            if (job.account == cache.account) {
                if (acked >= 0) cache.pending = sdk_.store().count(job.account);
                cache.outSync = true;
                cache.outSyncCode = code;
            }
        }
        failures_ = 0;
    }

    // A batch the server cannot read. Halve it until the culprit stands
    // alone, then drop that one: a poisoned operation must not block the
    // queue for ever, and the good ones around it still go through.
    void unreadableBatch(const Job& job, long status, const std::string& summary, long long elapsedMs) {
        if (job.ops.size() > 1) {
            batchLimit_ = std::max(1, static_cast<int>(job.ops.size()) / 2);
            stat(kStatFailed, static_cast<int>(status), "batch_refused", summary, elapsedMs);
            return;
        }
        CacheState& cache = sdk_.cache();
        {
            std::lock_guard lock(cache.mutex);
            sdk_.store().dropUpTo(job.account, job.ops.front().seq);
            stat(kStatRefused, static_cast<int>(status), "operation_dropped", summary, elapsedMs);
            if (job.account == cache.account) cache.pending = sdk_.store().count(job.account);
        }
        logLine("cache: the server cannot read operation " + std::to_string(job.ops.front().seq) + " (" +
                job.ops.front().path + ", HTTP " + std::to_string(status) + "); dropped");
    }

    void retry(const Job&, int code, const std::string& why, const std::string& summary, long long elapsedMs,
               std::mt19937& random) {
        ++failures_;
        const double cap = retryCapMs_;
        const double step = std::min(cap, retryFirstMs_ * std::pow(2.0, std::min(failures_ - 1, 30)));
        // Half fixed, half random: devices that lost the server together do
        // not all come back in the same instant.
        const double delay = step / 2 + std::uniform_real_distribution<double>(0, step / 2)(random);
        {
            std::lock_guard lock(sdk_.cache().mutex);
            notBefore_ = Clock::now() + std::chrono::milliseconds(static_cast<long long>(delay));
        }
        stat(kStatFailed, code, why, summary + "&retry_ms=" + std::to_string(static_cast<long long>(delay)),
             elapsedMs);
    }

    void stat(int reportId, int code, const std::string& message, const std::string& rest,
              long long elapsedMs) {
        sdk_.addStat("kyx_an_cache", "report_id=" + std::to_string(reportId) +
                                         "&err_code=" + std::to_string(code) + "&err_msg=" + message + rest +
                                         "&elapsed_ms=" + std::to_string(elapsedMs));
    }

    std::mutex threadMutex_;
    std::thread thread_;
    // Guarded by the cache state's mutex.
    bool quit_ = false;
    bool held_ = false;
    Clock::time_point notBefore_{};
    std::uint64_t seenRetry_ = 0;
    // The worker's own.
    std::atomic<bool> abort_{false};
    int failures_ = 0;
    int batchLimit_ = kBatchLimit;
    unsigned retryFirstMs_ = 250;
    unsigned retryCapMs_ = 30000;
    HttpClient client_;
};

}  // namespace

std::shared_ptr<Loop> makeCacheLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<CacheLoop>(sdk, name);
}

}  // namespace tavi
