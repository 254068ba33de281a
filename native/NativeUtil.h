// NativeUtil: the static calls the game makes into its host (device
// information, reminders, the store's price list and videos, the event
// reports) and the clocks, which need no host.
//
// Every host call goes to the installed NativeHost: the JNI host inside a
// JVM, the desktop host in the desktop program, a RecordingHost otherwise.
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class NativeHost;
class RecordingHost;

class NativeUtil {
  public:
    // --- the host behind the calls ---
    // Installs the host (not owned; it must outlive its use); nullptr brings
    // back the built-in RecordingHost. Forgets the kept device answers.
    static void setHost(NativeHost* host);
    static NativeHost& host();
    // The built-in host, which tests read.
    static RecordingHost& recordingHost();

    // --- device information ---
    // Kept after the first non-empty answer; an empty one is asked again.
    static std::string getDeviceId();
    static std::string getVersionName();
    static std::string getPackageName();
    // Kept after the first answer.
    static int getVersionCode();
    // Asked anew on every call.
    static std::string getFilesDir();
    static std::string getDeviceLanguage();
    static bool isWritable();
    // The host's network state number; 4 means no connection.
    static int getNetwork();

    // --- reminders, store, videos, reports ---
    // A local reminder `delayMillis` from now.
    static void setNotify(int id, const std::string& title, const std::string& text, std::int64_t delayMillis,
                          int flag);
    static void cancelNotification(int id);
    static void pullInAppInfo();
    static bool isVideoOK();
    static void showVideo();
    static void reportVantic(const std::string& table, const std::string& content);

    // --- clocks ---
    // Milliseconds since the epoch.
    static std::int64_t getCurrentTimestamp();
    // Whole seconds since the epoch.
    static std::int64_t getCurrentTimestamp2();
    // The UTC date and time of `seconds` in the strftime format, at most 127
    // characters; "" when it does not fit or the instant cannot be split.
    static std::string formatUtcTime(const std::string& format, std::int64_t seconds);
    static std::string formatUtcTime(const std::string& format, const std::tm& parts);
    // The current time, formatted the same way.
    static std::string getUtcTime(const std::string& format);
    // 00:00:00 UTC of the day that holds `seconds`.
    static std::int64_t getUtcTime(std::int64_t seconds);

    // Milliseconds since the epoch, for tests; an empty clock restores the
    // system clock.
    using MillisecondClock = std::function<std::int64_t()>;
    static void setClock(MillisecondClock clock);
};
