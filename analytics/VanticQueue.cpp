#include "analytics/VanticQueue.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/Log.h"

namespace {}  // namespace

VanticQueue::VanticQueue(Settings settings, Post post)
    : settings_(std::move(settings)),
      post_(std::move(post)),
      pause_(settings_.intervalSeconds),
      self_(std::make_shared<VanticQueue*>(this)) {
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
    save();
}

std::string VanticQueue::batchBody(std::size_t count) const {
    std::string body = "{\"records\":[";
    count = std::min(count, records_.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) body += ",";
        body += line(records_[i]);
    }
    body += "],\"dropped\":" + std::to_string(dropped_) + "}";
    return body;
}

std::string VanticQueue::line(const Record& r) {
    return "{\"id\":" + base::jsonString(r.id) + ",\"table\":" + base::jsonString(r.table) +
           ",\"content\":" + base::jsonString(r.content) + ",\"time\":" + std::to_string(r.timeMs) + "}";
}

void VanticQueue::tick(float dt) {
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
    const std::uint64_t lastSeq = records_[count - 1].seq;
    inFlight_ = true;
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
    while (!records_.empty() && records_.front().seq <= lastSeq) records_.pop_front();
    save();
}

// One JSON object a line; a line that cannot be read (a torn write, a
// damaged file) is skipped, so one bad record costs only itself.
void VanticQueue::load() {
    if (settings_.file.empty()) return;
    std::ifstream in(settings_.file, std::ios::binary);
    std::size_t skipped = 0;
    for (std::string text; std::getline(in, text);) {
        rapidjson::Document d;
        if (d.Parse(text.c_str(), text.size()).HasParseError() || !d.IsObject() || !d.HasMember("table") ||
            !d["table"].IsString() || !d.HasMember("content") || !d["content"].IsString() ||
            !d.HasMember("time") || !d["time"].IsInt64() || !d.HasMember("id") || !d["id"].IsString()) {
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
}

void VanticQueue::save() const {
    if (settings_.file.empty()) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(settings_.file).parent_path(), ec);
    const std::string temp = settings_.file + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const Record& r : records_) out << line(r) << "\n";
        out.flush();
        if (!out) {
            engine::log(engine::LogLevel::Warning, "[Vantic] cannot write " + temp);
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, settings_.file, ec);
    if (ec) engine::log(engine::LogLevel::Warning, "[Vantic] cannot replace " + settings_.file);
}
