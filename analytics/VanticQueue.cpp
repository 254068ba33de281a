#include "analytics/VanticQueue.h"

#include <fcntl.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/AtomicFile.h"
#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/Log.h"

// Whether the program may start threads: a WebAssembly build without them
// writes the journal on the game's thread instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kJournalThread = false;
#else
constexpr bool kJournalThread = true;
#endif

// The queue's file, written on a thread of its own. It keeps its own copy
// of the lines still waiting (records, oldest first, capped as the queue
// is), so that it can replace a file whose lines are mostly spent without
// asking the game thread for anything.
class VanticQueue::Journal {
  public:
    struct Line {
        std::string id, text;
    };

    Journal(std::string path, std::size_t cap, std::deque<Line> waiting, std::size_t fileLines)
        : path_(std::move(path)), cap_(cap), waiting_(std::move(waiting)), fileLines_(fileLines) {
        if (kJournalThread) thread_ = std::thread([this] { run(); });
    }
    ~Journal() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    // What went wrong on the writing thread since the last call, for the
    // game thread to log (the log's sinks belong to the game thread).
    std::vector<std::string> takeWarnings() {
        std::lock_guard lock(mutex_);
        return std::exchange(warnings_, {});
    }

    void added(std::string id, std::string text) { push({Job::Added, std::move(id), std::move(text)}); }
    void delivered(std::string lastId) { push({Job::Delivered, std::move(lastId), {}}); }

  private:
    struct Job {
        enum Kind { Added, Delivered } kind;
        std::string id, text;
    };

    void warn(std::string line) {
        std::lock_guard lock(mutex_);
        warnings_.push_back(std::move(line));
    }

    void push(Job job) {
        if (!kJournalThread) return write({std::move(job)});
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty() && stop_) return;
            std::vector<Job> jobs;
            jobs.swap(jobs_);
            lock.unlock();
            write(jobs);
            lock.lock();
        }
    }

    // Every job of the batch as one append and one sync.
    void write(const std::vector<Job>& jobs) {
        std::string text;
        for (const Job& job : jobs) {
            if (job.kind == Job::Added) {
                waiting_.push_back({job.id, job.text});
                if (waiting_.size() > cap_) waiting_.pop_front();
                text += job.text + "\n";
            } else {
                auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                       [&](const Line& line) { return line.id == job.id; });
                if (it != waiting_.end()) waiting_.erase(waiting_.begin(), it + 1);
                text += "{\"delivered\":" + base::jsonString(job.id) + "}\n";
            }
            ++fileLines_;
        }
        // Nothing waits, or most lines are spent: the waiting records
        // replace the file (an empty one costs nothing to write).
        if ((waiting_.empty() && fileLines_ > 0) ||
            (fileLines_ > 2 * cap_ + 16 && fileLines_ > 2 * waiting_.size())) {
            replace();
            return;
        }
        if (!openForAppend()) return;
        if (!base::writeAll(fd_, text) || ::fdatasync(fd_) != 0)
            warn("[Vantic] cannot append to " + path_ + ": " + std::strerror(errno));
    }

    bool openForAppend() {
        if (fd_ >= 0) return true;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
        fd_ = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            warn("[Vantic] cannot open " + path_ + ": " + std::strerror(errno));
            return false;
        }
        // A line cut short by a crash is ended, so that it spoils only itself.
        const off_t size = ::lseek(fd_, 0, SEEK_END);
        char last = '\n';
        if (size > 0 && ::pread(fd_, &last, 1, size - 1) == 1 && last != '\n') base::writeAll(fd_, "\n");
        return true;
    }

    void replace() {
        std::string text;
        for (const Line& line : waiting_) text += line.text + "\n";
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
        if (const std::string why = base::writeFileAtomically(path_, text); !why.empty()) {
            warn("[Vantic] cannot replace " + path_ + ": " + why);
            return;
        }
        fileLines_ = waiting_.size();
    }

    const std::string path_;
    const std::size_t cap_;
    std::deque<Line> waiting_;  // the writing thread's alone
    std::size_t fileLines_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job> jobs_;
    std::vector<std::string> warnings_;
    bool stop_ = false;
    std::thread thread_;
};

VanticQueue::VanticQueue(Settings settings, Post post)
    : settings_(std::move(settings)),
      post_(std::move(post)),
      pause_(settings_.intervalSeconds),
      self_(std::make_shared<VanticQueue*>(this)) {
    // A cap of 0 would drop each record as it came, and a batch of 0 would make send() index
    // before the first record. Both are raised to 1 before load(), which already trims to the cap.
    settings_.cap = std::max<std::size_t>(settings_.cap, 1);
    settings_.batch = std::max<std::size_t>(settings_.batch, 1);
    load();
}

VanticQueue::~VanticQueue() {
    *self_ = nullptr;
}

namespace {

// What the server takes (docs/protocol.md): a record it would refuse would
// hold up every batch behind it, so it is dropped here instead.
bool acceptable(const std::string& table, const std::string& content) {
    // Sizes are in bytes: a content of 8192 passes and one of 8193 is refused, as is a table name
    // of 65.
    if (table.empty() || table.size() > 64 || content.size() > 8 * 1024) return false;
    for (char c : table) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return content.find('\0') == std::string::npos;
}

}  // namespace

void VanticQueue::add(const std::string& table, const std::string& given, std::int64_t timeMs) {
    if (!acceptable(table, given)) {
        engine::log(engine::LogLevel::Warning, "[Vantic] record of table \"" + table.substr(0, 64) +
                                                   "\" not queued: the event service takes tables of "
                                                   "[A-Za-z0-9_] and contents of at most 8 KiB");
        return;
    }
    // The service stores text: bytes that are not UTF-8 would have every
    // batch refused from this record on, so they alone are replaced.
    std::string content = given;
    if (!base::isValidUtf8(content)) {
        content = base::validUtf8(content);
        engine::log(engine::LogLevel::Warning,
                    "[Vantic] record of table \"" + table + "\": bytes that are not UTF-8 replaced");
    }
    const std::uint64_t seq = nextSeq_++;
    records_.push_back({seq, settings_.idPrefix + std::to_string(seq), table, std::move(content), timeMs});
    if (journal_) journal_->added(records_.back().id, line(records_.back()));
    std::size_t dropped = 0;
    while (records_.size() > settings_.cap) {
        records_.pop_front();
        ++dropped;
    }
    if (dropped > 0) {
        dropped_ += dropped;
        engine::log(engine::LogLevel::Warning, "[Vantic] queue full (" + std::to_string(settings_.cap) +
                                                   "), the oldest record dropped; " +
                                                   std::to_string(dropped_) + " dropped in all");
    }
}

std::string VanticQueue::batchBody(std::size_t count) const {
    std::string body = "{\"records\":[";
    count = std::min(count, records_.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) body += ",";
        body += line(records_[i]);
    }
    body += "],\"dropped\":" + std::to_string(dropped_);
    if (!settings_.version.empty()) body += ",\"version\":" + base::jsonString(settings_.version);
    body += "}";
    return body;
}

std::string VanticQueue::line(const Record& r) {
    return "{\"id\":" + base::jsonString(r.id) + ",\"table\":" + base::jsonString(r.table) +
           ",\"content\":" + base::jsonString(r.content) + ",\"time\":" + std::to_string(r.timeMs) + "}";
}

void VanticQueue::tick(float dt) {
    if (journal_)
        for (const std::string& line : journal_->takeWarnings()) engine::log(engine::LogLevel::Warning, line);
    if (inFlight_ || records_.empty() || !post_) {
        if (records_.empty()) waited_ = 0.0f;
        return;
    }
    waited_ += dt;
    if (waited_ < pause_ && records_.size() < settings_.batch) return;
    if (waited_ < pause_ && pause_ > settings_.intervalSeconds) return;  // backing off after a failure
    send();
}

bool VanticQueue::sendNow() {
    if (inFlight_ || records_.empty() || !post_) return false;
    send();
    return true;
}

void VanticQueue::send() {
    waited_ = 0.0f;
    const std::size_t count = std::min(settings_.batch, records_.size());
    // The last number is remembered rather than the count. If records 1 to 50 are out and 1 to 3
    // are dropped meanwhile, the answer removes 4 to 50; removing 50 from the front would also
    // take 51 to 53, which were not sent.
    const std::uint64_t lastSeq = records_[count - 1].seq;
    // Set before the call because `post_` may answer from inside it; set afterwards, it would
    // overwrite the reset in finished() and block later batches.
    inFlight_ = true;
    // The callback holds no strong reference, so a late answer finds the pointer expired instead
    // of calling into a destroyed queue.
    std::weak_ptr<VanticQueue*> weak = self_;
    post_(batchBody(count), [weak, lastSeq](bool stored) {
        if (auto self = weak.lock(); self && *self) (*self)->finished(lastSeq, stored);
    });
}

void VanticQueue::finished(std::uint64_t lastSeq, bool stored) {
    inFlight_ = false;
    lastFailed_ = !stored;
    if (!stored) {
        pause_ = std::min(settings_.maxRetrySeconds, pause_ * 2.0f);
        engine::log(engine::LogLevel::Debug, "[Vantic] batch not stored; " + std::to_string(records_.size()) +
                                                 " record(s) wait, next try in " +
                                                 std::to_string(static_cast<int>(pause_)) + " s");
        return;
    }
    pause_ = settings_.intervalSeconds;
    // Records dropped from the front while the batch was out are already gone.
    std::string lastId;
    while (!records_.empty() && records_.front().seq <= lastSeq) {
        lastId = records_.front().id;
        records_.pop_front();
    }
    if (journal_ && !lastId.empty()) journal_->delivered(lastId);
}

// One JSON object a line; a line that cannot be read (a torn write, a
// damaged file) is skipped, so one bad record costs only itself.
void VanticQueue::load() {
    if (settings_.file.empty()) return;
    std::ifstream in(settings_.file, std::ios::binary);
    std::size_t skipped = 0, lines = 0;
    for (std::string text; std::getline(in, text); ++lines) {
        rapidjson::Document d;
        d.Parse(text.c_str(), text.size());
        if (!d.HasParseError() && d.IsObject() && d.HasMember("delivered") && d["delivered"].IsString()) {
            const std::string last = d["delivered"].GetString();
            auto it =
                std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.id == last; });
            if (it != records_.end()) records_.erase(records_.begin(), it + 1);
            continue;
        }
        if (d.HasParseError() || !d.IsObject() || !d.HasMember("table") || !d["table"].IsString() ||
            !d.HasMember("content") || !d["content"].IsString() || !d.HasMember("time") ||
            !d["time"].IsInt64() || !d.HasMember("id") || !d["id"].IsString()) {
            ++skipped;
            continue;
        }
        records_.push_back({nextSeq_++, d["id"].GetString(), d["table"].GetString(),
                            std::string(d["content"].GetString(), d["content"].GetStringLength()),
                            d["time"].GetInt64()});
    }
    while (records_.size() > settings_.cap) {
        records_.pop_front();
        ++dropped_;
    }
    if (skipped > 0)
        engine::log(engine::LogLevel::Warning, "[Vantic] " + std::to_string(skipped) +
                                                   " unreadable line(s) of " + settings_.file + " skipped");
    std::deque<Journal::Line> waiting;
    for (const Record& r : records_) waiting.push_back({r.id, line(r)});
    journal_ = std::make_unique<Journal>(settings_.file, settings_.cap, std::move(waiting), lines);
}
