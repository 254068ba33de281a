#include "app/CrashReport.h"

#include "engine/Log.h"

#ifndef VORTALIN_CRASH_APP_ID
#define VORTALIN_CRASH_APP_ID ""
#endif

namespace {
bool initialised = false;
}

void CrashReport::initCrashReport(const std::string& appId, bool debug) {
    initialised = true;
    engine::log(
        engine::LogLevel::Debug,
        "[crash] init app id " + (appId.empty() ? std::string("(unset)") : appId) + (debug ? " debug" : ""));
}

bool CrashReport::isInitialised() {
    return initialised;
}
std::string CrashReport::defaultAppId() {
    return VORTALIN_CRASH_APP_ID;
}
