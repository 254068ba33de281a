/*
 * Builds JSON text for game events and appends it to a log file. The public methods turn their
 * arguments into ready-made "key":value pairs and hand them to the private write step with a kind.
 * That step adds the time, moves a full file aside and appends through engine::FileUtil.
 */
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "analytics/AnalyticsKit.h"
#include "base/Json.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"

namespace {

// A JSON string of any text: quotes, backslashes, control characters and
// line breaks are escaped, so a field can never end the line early.
std::string quoted(const std::string& text) {
    // The value borrows the characters instead of copying them, which is fine because it is used
    // up before text can go away. The explicit length keeps embedded null characters.
    rapidjson::Value value(rapidjson::StringRef(text.data(), text.size()));
    return base::jsonText(value);
}

std::string number(double value) {
    rapidjson::Value v(value);
    return base::jsonText(v);
}

}  // namespace

JsonLinesKit::JsonLinesKit(std::string folder, std::uintmax_t limitBytes,
                           std::function<std::int64_t()> clockMillis)
    : folder_(std::move(folder)), limit_(limitBytes), clock_(std::move(clockMillis)) {
    // Both file names are glued straight onto the folder, so it needs the slash. An empty folder
    // stays empty and gives a path relative to the working directory.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void JsonLinesKit::write(const std::string& kind, const std::string& fieldsJson) {
    namespace fs = std::filesystem;
    const std::int64_t now = clock_ ? clock_()
                                    : std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
    std::string line = "{\"t\":" + std::to_string(now) + ",\"kind\":" + quoted(kind);
    if (!fieldsJson.empty()) line += "," + fieldsJson;
    line += "}\n";

    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path(), ec);
    // With a limit of 100 and 80 bytes on disk, a 30-byte line rotates first, while a 20-byte line
    // still fits. A missing file sets ec and skips this, and an empty one is never rotated, even
    // for a line longer than the limit.
    if (!ec && size > 0 && size + line.size() > limit_) {
        fs::rename(path(), rotatedPath(), ec);
        // If the rename fails, the old events are given up so that the file cannot keep growing.
        if (ec) fs::remove(path(), ec);
    }
    if (!engine::FileUtil::instance().appendText(path(), line)) {
        if (!failed_) engine::log(engine::LogLevel::Warning, "[MobclickAgent] cannot write " + path());
        failed_ = true;
        return;
    }
    // A success rearms the warning, so each new run of failures is logged once.
    failed_ = false;
}

void JsonLinesKit::setLogEnabled(bool enabled) {
    logEnabled_ = enabled;
    write("log", std::string("\"enabled\":") + (enabled ? "true" : "false"));
}

void JsonLinesKit::counter(const std::string& eventId, const std::string* label) {
    write("counter", "\"id\":" + quoted(eventId) + (label ? ",\"label\":" + quoted(*label) : ""));
}

void JsonLinesKit::event(const std::string& eventId, const std::map<std::string, std::string>& attributes) {
    std::string attrs;
    for (const auto& [key, value] : attributes) {
        // A quoted key is never empty, so empty attrs marks the first pair; no attributes at all
        // give {}.
        if (!attrs.empty()) attrs += ",";
        attrs += quoted(key) + ":" + quoted(value);
    }
    write("event", "\"id\":" + quoted(eventId) + ",\"attributes\":{" + attrs + "}");
}

void JsonLinesKit::startLevel(const std::string& level) {
    write("level_start", "\"level\":" + quoted(level));
}
void JsonLinesKit::finishLevel(const std::string& level) {
    write("level_finish", "\"level\":" + quoted(level));
}
void JsonLinesKit::failLevel(const std::string& level) {
    write("level_fail", "\"level\":" + quoted(level));
}
void JsonLinesKit::beginPage(const std::string& page) {
    write("page_begin", "\"page\":" + quoted(page));
}
void JsonLinesKit::endPage(const std::string& page) {
    write("page_end", "\"page\":" + quoted(page));
}
void JsonLinesKit::use(const std::string& item, int amount, double price) {
    write("use", "\"item\":" + quoted(item) + ",\"amount\":" + std::to_string(amount) +
                     ",\"price\":" + number(price));
}
void JsonLinesKit::buy(const std::string& item, int amount, double price) {
    write("buy", "\"item\":" + quoted(item) + ",\"amount\":" + std::to_string(amount) +
                     ",\"price\":" + number(price));
}
void JsonLinesKit::bonus(double count, int source) {
    write("bonus", "\"count\":" + number(count) + ",\"source\":" + std::to_string(source));
}
