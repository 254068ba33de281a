#include "netsdk/detail/CacheDelivery.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

#include "base/Json.h"
#include "netsdk/detail/Log.h"
#include "netsdk/detail/Sdk.h"

namespace tavi {

namespace {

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

}  // namespace

CacheDelivery::CacheDelivery(Sdk& sdk)
    : sdk_(sdk), batchLimit_(kBatchLimit), random_(std::random_device{}()) {}

CacheDelivery::Next CacheDelivery::next(bool held, Job& job, Clock::time_point& until) {
    CacheState& cache = sdk_.cache();
    for (;;) {
        if (cache.retryNow != seenRetry_) {
            seenRetry_ = cache.retryNow;
            notBefore_ = Clock::now();
            batchLimit_ = kBatchLimit;
        }
        const bool ready = !held && cache.sendable && !cache.appPaused && !cache.outSync &&
                           !cache.account.empty() && !cache.syncUrl.empty() && cache.pending.load() > 0;
        if (!ready) return Next::Idle;
        if (Clock::now() < notBefore_) {
            until = notBefore_;
            return Next::Later;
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
    return Next::Send;
}

void CacheDelivery::handle(const Job& job, const HttpResult& result, long long elapsedMs) {
    const std::int64_t first = job.ops.front().seq;
    const std::int64_t last = job.ops.back().seq;
    std::string summary = "&ops=" + std::to_string(job.ops.size()) + "&first_seq=" + std::to_string(first) +
                          "&last_seq=" + std::to_string(last);

    if (!result.completed) return retry(result.resultCode(), result.error, summary, elapsedMs);
    const long status = result.status;
    if (status == 401) return outOfSync(job, kOutSyncUnknownUser, -1, status, summary, elapsedMs);
    if (status == 400 || status == 413) return unreadableBatch(job, status, summary, elapsedMs);
    if (status < 200 || status >= 300)
        return retry(static_cast<int>(status), "HTTP " + std::to_string(status), summary, elapsedMs);

    const Answer answer = readAnswer(result.body);
    if (!answer.readable) {
        logLine("cache: the sync URL answered HTTP " + std::to_string(status) + " with " +
                std::to_string(result.body.size()) + " unreadable bytes; retrying later");
        return retry(static_cast<int>(status), "unreadable answer", summary, elapsedMs);
    }
    if (answer.code == kOutSyncUnknownUser)
        return outOfSync(job, answer.code, -1, status, summary, elapsedMs);
    if (answer.code == 1 && answer.acked >= 0)
        return outOfSync(job, answer.code, answer.acked, status, summary, elapsedMs);
    if (answer.code != 0 || answer.acked < first) {
        logLine("cache: the sync URL answered code " + std::to_string(answer.code) + ", acked " +
                std::to_string(answer.acked) + " to operations " + std::to_string(first) + "…" +
                std::to_string(last) + "; retrying later");
        return retry(static_cast<int>(status), "no progress", summary, elapsedMs);
    }
    delivered(job, answer.acked, answer.needFix, status, summary, elapsedMs);
}

void CacheDelivery::delivered(const Job& job, std::int64_t acked, bool needFix, long status,
                              const std::string& summary, long long elapsedMs) {
    CacheState& cache = sdk_.cache();
    CacheStore& store = sdk_.store();
    {
        std::lock_guard lock(cache.mutex);
        store.dropUpTo(job.account, acked);
        // The server has applied numbers we never gave out (this cache
        // was lost and started again): number later operations above
        // them so the server does not skip them as already applied.
        if (acked > store.lastSeq(job.account)) {
            logLine("cache: the server acknowledged operations up to " + std::to_string(acked) +
                    ", beyond the last one sent; numbering on from there");
            store.raiseLastSeq(job.account, acked);
        }
        if (needFix != store.needFix(job.account)) store.setNeedFix(job.account, needFix);
        const bool current = job.account == cache.account;
        const int pending = current ? store.count(job.account) : cache.pending.load();
        // Every batch's record is queued before its outcome shows (the
        // queue size is read without the lock), so a caller that sees
        // the outcome finds the record.
        stat(kStatDelivered, static_cast<int>(status), needFix ? "need_fix" : "ok",
             summary + "&acked=" + std::to_string(acked) + "&pending=" + std::to_string(pending), elapsedMs);
        if (current) cache.pending = pending;
    }
    failures_ = 0;
    batchLimit_ = kBatchLimit;
}

void CacheDelivery::outOfSync(const Job& job, int code, std::int64_t acked, long status,
                              const std::string& summary, long long elapsedMs) {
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
void CacheDelivery::unreadableBatch(const Job& job, long status, const std::string& summary,
                                    long long elapsedMs) {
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

void CacheDelivery::retry(int code, const std::string& why, const std::string& summary, long long elapsedMs) {
    ++failures_;
    const double cap = retryCapMs_;
    const double step = std::min(cap, retryFirstMs_ * std::pow(2.0, std::min(failures_ - 1, 30)));
    // Half fixed, half random: devices that lost the server together do
    // not all come back in the same instant.
    const double delay = step / 2 + std::uniform_real_distribution<double>(0, step / 2)(random_);
    {
        std::lock_guard lock(sdk_.cache().mutex);
        notBefore_ = Clock::now() + std::chrono::milliseconds(static_cast<long long>(delay));
    }
    stat(kStatFailed, code, why, summary + "&retry_ms=" + std::to_string(static_cast<long long>(delay)),
         elapsedMs);
}

void CacheDelivery::stat(int reportId, int code, const std::string& message, const std::string& rest,
                         long long elapsedMs) {
    sdk_.addStat("kyx_an_cache", "report_id=" + std::to_string(reportId) +
                                     "&err_code=" + std::to_string(code) + "&err_msg=" + message + rest +
                                     "&elapsed_ms=" + std::to_string(elapsedMs));
}

}  // namespace tavi
