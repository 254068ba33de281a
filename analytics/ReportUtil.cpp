#include "analytics/ReportUtil.h"

#include "engine/Log.h"

namespace {
bool logEnabled = true;
bool timing = false;
}  // namespace

void ReportUtil::ReportLogEnable(bool enable) {
    logEnabled = enable;
    engine::log(engine::LogLevel::Debug, std::string("[report] log enable ") + (enable ? "1" : "0"));
}

void ReportUtil::ReportCounterEvent(const char* eventId, const char* label) {
    engine::log(engine::LogLevel::Debug, std::string("[MobclickAgent], Counter, eventId = ") +
                                             (eventId ? eventId : "") + ", label = " + (label ? label : ""));
}

void ReportUtil::ReportStartGameTimestamp() {
    timing = true;
    engine::log(engine::LogLevel::Debug, "[report] page start Game");
}

void ReportUtil::ReportEndGameTimestamp() {
    timing = false;
    engine::log(engine::LogLevel::Debug, "[report] page end End");
}

void ReportUtil::ReportStartLevel(const char* level) {
    engine::log(engine::LogLevel::Debug, std::string("[MobclickAgent], StartLevel, level = ") + level);
}

void ReportUtil::ReportFinishLevel(const char* level) {
    engine::log(engine::LogLevel::Debug, std::string("[MobclickAgent], FinishLevel, level = ") + level);
}

void ReportUtil::ReportFailLevel(const char* level) {
    engine::log(engine::LogLevel::Debug, std::string("[MobclickAgent], FailLevel, level = ") + level);
}

void ReportUtil::ReportComputeEvent(const char* eventId,
                                    const std::map<std::string, std::string>& attributes) {
    std::string line = std::string("[MobclickAgent], Compute, eventId = ") + eventId;
    for (const auto& [key, value] : attributes) line += ", " + key + " = " + value;
    engine::log(engine::LogLevel::Debug, line);
}

void ReportUtil::ReportVanticStage(int state, int sort, int level, int star, int firstTime, int passed,
                                   int duration, int score) {
    const std::string content = "&state=" + std::to_string(state) + "&sort=" + std::to_string(sort) +
                                "&level_name=" + std::to_string(level) + "&star=" + std::to_string(star) +
                                "&first_time=" + std::to_string(firstTime) +
                                "&passed=" + std::to_string(passed) +
                                "&duration=" + std::to_string(duration) + "&score=" + std::to_string(score);
    engine::log(engine::LogLevel::Debug, "[Vantic] table: kyx_stage, content: " + content);
}

void ReportUtil::ReportUseProp(const char* prop, int amount, int price) {
    engine::log(engine::LogLevel::Debug, std::string("[MobclickAgent], UseProp, prop = ") +
                                             (prop ? prop : "") + ", amount = " + std::to_string(amount) +
                                             ", price = " + std::to_string(price));
}

void ReportUtil::ReportVanticUseProp(int state, int sort, int level, int item, int num, int ruby) {
    const std::string content = "&state=" + std::to_string(state) + "&sort=" + std::to_string(sort) +
                                "&level_name=" + std::to_string(level) +
                                "&item_name=" + std::to_string(item) + "&num=" + std::to_string(num) +
                                "&ruby=" + std::to_string(ruby);
    engine::log(engine::LogLevel::Debug, "[Vantic] table: kyx_item, content: " + content);
}

void ReportUtil::ReportVantic(const std::string& table, const std::string& content) {
    engine::log(engine::LogLevel::Debug, "[Vantic] table: " + table + ", content: " + content);
}

void ReportUtil::ReportCache(int id, int code, const std::string& message) {
    // The clock and the network state come from the host, which this
    // folder does not reach; the record carries the fields that say what
    // happened.
    ReportVantic("kyx_an_cache", "report_id=" + std::to_string(id) + "&err_code=" + std::to_string(code) +
                                     "&err_msg=" + message + "&writable=0");
}

bool ReportUtil::kitLogEnabled() {
    return logEnabled;
}
bool ReportUtil::pageTimingRunning() {
    return timing;
}
