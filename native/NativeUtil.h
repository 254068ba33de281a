// NativeUtil: the static calls the game makes into the platform. For now the
// clocks, which need no host: wall time in milliseconds and in whole seconds
// since the epoch. Both read one clock, which tests and replays may replace.
#pragma once

#include <cstdint>
#include <functional>

class NativeUtil {
  public:
    // Milliseconds since the epoch.
    static std::int64_t getCurrentTimestamp();
    // Whole seconds since the epoch.
    static std::int64_t getCurrentTimestamp2();

    // Milliseconds since the epoch, for tests; an empty clock restores the
    // system clock.
    using MillisecondClock = std::function<std::int64_t()>;
    static void setClock(MillisecondClock clock);
};
