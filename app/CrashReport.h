// The crash reporter that start-up initialises. It installs handlers for the
// fatal signals and for uncaught exceptions; on a crash it writes one report
// to the writable directory's "crashes/" folder with async-signal-safe calls
// only: the signal and the faulting address, a symbolised backtrace, the last
// lines of the log (tokens masked), the build's version, the device id and
// the running scene. Everything but the signal's own facts is prepared
// before the crash. The next launch sends each report to the game server
// ("/crash") and removes its file once the server has kept it.
//
// A report is written under a ".part" name and renamed when complete, so a
// report cut short (a full disk, a second fault inside the handler) is still
// sent, under a name that says so. The handler then lets the signal take its
// default action: the process ends as it would have without the reporter.
#pragma once

#include <string>
#include <vector>

class CrashReport {
  public:
    // `appId` is the crash service's application id, a build setting
    // (VORTALIN_CRASH_APP_ID). Installs the handlers with the folder of the
    // engine's writable directory; a second call only refreshes the facts.
    static void initCrashReport(const std::string& appId, bool debug);
    static bool isInitialised();
    // Before the first install, for a process whose host handles faults
    // itself: a JVM takes SIGSEGV for the null checks of its compiled code
    // and warns when its handlers are replaced. The reporter then keeps every
    // handler the host has installed, takes only the signals nobody handles,
    // and leaves the crashes the host catches to the host's own report.
    static void keepHostSignalHandlers(bool keep);
    static std::string defaultAppId();

    // The folder reports go to (ends in "/"), the facts they carry.
    static void install(const std::string& folder, const std::string& version, const std::string& deviceId);
    static const std::string& folder();
    // Kept in a fixed buffer for the handler; the launch keeps it current
    // from a frame listener.
    static void noteScene(const std::string& name);

    // Crashes on purpose, as --crash-test does: "segv" (a write through a
    // null pointer), "abort", "exception" (an uncaught exception) or
    // "handler" (a fault, and a second one inside the handler).
    [[noreturn]] static void crashForTest(const std::string& kind);

    // The reports waiting in the folder, oldest first (complete and cut short).
    static std::vector<std::string> pendingReports();
    // Posts every pending report to the game server; each file is removed
    // once the server answers that it kept it. Answers arrive on later frames.
    static void sendPending();
    // Reports posted by sendPending whose answer has not come yet.
    static int sendsInFlight();

    // Writes a report of signal `sig` to `fd` as the handler does; false
    // when a write failed (the rest is then skipped, nothing waits).
    static bool writeReportForTest(int fd, int sig);

    // A log line as the report keeps it: a run of 32 or more hexadecimal
    // digits (an account token, the record's "Token") becomes "<masked>".
    static std::string maskSecrets(const std::string& line);
};
