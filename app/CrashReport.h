// The crash-reporting kit. The desktop has none; start-up initialises it and
// relies on nothing it returns.
#pragma once

#include <string>

class CrashReport {
  public:
    // `appId` is the crash service's application id, a build setting
    // (VORTALIN_CRASH_APP_ID).
    static void initCrashReport(const std::string& appId, bool debug);
    static bool isInitialised();
    static std::string defaultAppId();
};
