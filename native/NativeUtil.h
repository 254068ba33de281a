// NativeUtil: the static calls the game makes into the platform. For now the
// clocks, which need no host: wall time in milliseconds and in whole seconds
// since the epoch. Both read one clock, which tests and replays may replace.
// Questions only a host can answer get their empty default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class NativeUtil {
  public:
    // Milliseconds since the epoch.
    static std::int64_t getCurrentTimestamp();
    // Whole seconds since the epoch.
    static std::int64_t getCurrentTimestamp2();

    // The application's version name as the host reports it; "" while no
    // host answers, which on the desktop is always.
    static std::string getVersionName();

    // Device facts the network front sends or starts the network kit with.
    // The desktop host answers what it can: the package name, the writable
    // directory as the files directory, and the empty defaults (no device
    // id, version code 0, network state 0, not writable) for the rest.
    static std::string getDeviceId();
    static int getVersionCode();
    static std::string getPackageName();
    static std::string getFilesDir();
    static bool isWritable();
    static int getNetwork();

    // Milliseconds since the epoch, for tests; an empty clock restores the
    // system clock.
    using MillisecondClock = std::function<std::int64_t()>;
    static void setClock(MillisecondClock clock);
};
