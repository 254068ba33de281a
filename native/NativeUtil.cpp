/*
 * Forwards the game's static host calls to one current NativeHost and supplies its clocks. Its
 * state is three function-local statics, so each exists from its first use: the installed host
 * pointer, the answers kept from that host, and the replacement clock. Host calls go through
 * host(), which falls back to the built-in RecordingHost while nothing is installed. The "current
 * time" functions build on getCurrentTimestamp(), so replacing the clock moves them all together.
 */
#include "native/NativeUtil.h"

#include <chrono>
#include <optional>
#include <utility>

#include "engine/FileUtil.h"
#include "native/RecordingHost.h"

namespace {

NativeUtil::MillisecondClock& replacementClock() {
    static NativeUtil::MillisecondClock clock;
    return clock;
}

NativeHost*& installedHost() {
    static NativeHost* host = nullptr;
    return host;
}

// The answers that are asked once and then kept for the run.
struct KeptAnswers {
    std::string deviceId, versionName, packageName;
    // Optional because 0 is a valid answer here; the strings use emptiness to mean "not answered
    // yet".
    std::optional<int> versionCode;
};
KeptAnswers& kept() {
    static KeptAnswers answers;
    return answers;
}

// The member pointer is called virtually, so the installed host's override answers. An empty reply
// leaves the slot empty and the next call asks again.
std::string keepFirstNonEmpty(std::string& slot, std::string (NativeHost::*ask)()) {
    if (slot.empty()) slot = (NativeUtil::host().*ask)();
    return slot;
}

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

std::string RecordingHost::getFilesDir() {
    // The fallback is looked up on each call and not stored in filesDir.
    return filesDir.empty() ? engine::FileUtil::instance().writableDir() : filesDir;
}

void NativeUtil::setHost(NativeHost* host) {
    installedHost() = host;
    // The kept answers belong to the previous host; left in place, they would hide the new host's
    // device id, version and package name.
    kept() = {};
}

NativeHost& NativeUtil::host() {
    if (NativeHost* host = installedHost()) return *host;
    return recordingHost();
}

RecordingHost& NativeUtil::recordingHost() {
    static RecordingHost host;
    return host;
}

std::string NativeUtil::getDeviceId() {
    return keepFirstNonEmpty(kept().deviceId, &NativeHost::getAndroidID);
}
std::string NativeUtil::getVersionName() {
    return keepFirstNonEmpty(kept().versionName, &NativeHost::getVersionName);
}
std::string NativeUtil::getPackageName() {
    return keepFirstNonEmpty(kept().packageName, &NativeHost::getPackageName);
}
int NativeUtil::getVersionCode() {
    if (!kept().versionCode) kept().versionCode = host().getVersionCode();
    return *kept().versionCode;
}
std::string NativeUtil::getFilesDir() {
    return host().getFilesDir();
}
std::string NativeUtil::getDeviceLanguage() {
    return host().getLanguage();
}
bool NativeUtil::isWritable() {
    return host().getWrite();
}
int NativeUtil::getNetwork() {
    return host().getNetworkState();
}

void NativeUtil::setNotify(int id, const std::string& title, const std::string& text,
                           std::int64_t delayMillis, int flag) {
    host().setNotify(id, title, text, delayMillis, flag);
}
void NativeUtil::cancelNotification(int id) {
    host().cancelNotification(id);
}
void NativeUtil::pullInAppInfo() {
    host().getProduceInfos();
}
bool NativeUtil::isVideoOK() {
    return host().isVideoAvailable();
}
void NativeUtil::showVideo() {
    host().showVideo();
}
void NativeUtil::reportVantic(const std::string& table, const std::string& content) {
    host().reportData(table, content);
}

std::int64_t NativeUtil::getCurrentTimestamp() {
    // An empty std::function tests false, which selects the system clock.
    if (const MillisecondClock& clock = replacementClock()) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t NativeUtil::getCurrentTimestamp2() {
    // Floor division, so an instant before the epoch still falls in its second.
    const std::int64_t millis = getCurrentTimestamp();
    // Adding 999 before dividing rounds the magnitude up: -1 gives -1, -1000 gives -1 and -1001
    // gives -2.
    return millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
}

std::string NativeUtil::formatUtcTime(const std::string& format, std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r returns null when the year does not fit the tm structure.
    if (!gmtime_r(&time, &parts)) return {};
    return formatUtcTime(format, parts);
}

std::string NativeUtil::formatUtcTime(const std::string& format, const std::tm& parts) {
    char text[128];
    // strftime returns 0 when text and terminator exceed the buffer, whose contents are then
    // unspecified; building the string from the length turns that into "".
    const std::size_t length = std::strftime(text, sizeof text, format.c_str(), &parts);
    return std::string(text, length);
}

std::string NativeUtil::getUtcTime(const std::string& format) {
    return formatUtcTime(format, getCurrentTimestamp2());
}

std::int64_t NativeUtil::getUtcTime(std::int64_t seconds) {
    std::int64_t day = seconds / kSecondsPerDay;
    // Division truncates toward zero, so a negative remainder needs one day less: -1 gives day 0,
    // corrected to -1, and the result -86400. An exact -86400 has remainder 0 and stays.
    if (seconds % kSecondsPerDay < 0) --day;
    return day * kSecondsPerDay;
}

void NativeUtil::setClock(MillisecondClock clock) {
    replacementClock() = std::move(clock);
}
