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

bool ReportUtil::kitLogEnabled() { return logEnabled; }
bool ReportUtil::pageTimingRunning() { return timing; }
