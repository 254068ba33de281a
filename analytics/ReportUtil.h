// The facade through which the game reports what players do. Reports are
// fire-and-forget: nothing returns a result and nothing waits for delivery.
// Each writes one line to the debug log.
#pragma once

class ReportUtil {
public:
    // Switches the analytics kit's own log output on or off.
    static void ReportLogEnable(bool enable);
    // A counter event with an optional label (null for none).
    static void ReportCounterEvent(const char* eventId, const char* label = nullptr);
    // Page timing of the "Game" page begins.
    static void ReportStartGameTimestamp();
    // Page timing ends.
    static void ReportEndGameTimestamp();

    // What the kit was last told, for tests and the runner.
    static bool kitLogEnabled();
    static bool pageTimingRunning();
};
