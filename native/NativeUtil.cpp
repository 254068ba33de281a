#include "native/NativeUtil.h"

#include <chrono>
#include <utility>

#include "engine/FileUtil.h"

namespace {

NativeUtil::MillisecondClock& replacementClock() {
    static NativeUtil::MillisecondClock clock;
    return clock;
}

}  // namespace

std::int64_t NativeUtil::getCurrentTimestamp() {
    if (const MillisecondClock& clock = replacementClock()) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t NativeUtil::getCurrentTimestamp2() {
    // Floor division, so an instant before the epoch still falls in its second.
    const std::int64_t millis = getCurrentTimestamp();
    return millis >= 0 ? millis / 1000 : -((-millis + 999) / 1000);
}

std::string NativeUtil::getVersionName() {
    return {};
}

std::string NativeUtil::getDeviceId() {
    return {};
}

int NativeUtil::getVersionCode() {
    return 0;
}

std::string NativeUtil::getPackageName() {
    return "com.quenlo.marrowpin";
}

std::string NativeUtil::getFilesDir() {
    return engine::FileUtil::instance().writableDir();
}

bool NativeUtil::isWritable() {
    return false;
}

int NativeUtil::getNetwork() {
    return 0;
}

void NativeUtil::setClock(MillisecondClock clock) {
    replacementClock() = std::move(clock);
}
