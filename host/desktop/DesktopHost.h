// DesktopHost: the host of the desktop program, in-process, behind the same
// calls as the Java host. It answers the device questions from the machine
// and the build, runs a test store (every purchase completes after a second,
// no money), plays reward videos as a three-second countdown over the
// window, shows toasts the way the game's own toast looks, keeps reminders,
// leaderboard and achievement submissions and the saved-game slots as files
// under the writable directory's "host/" folder, and logs the rest. A
// versus match is played against another player through the game server's
// relay, or against the game's own program as the bot (VersusRelay).
//
// Its answers come back through the hub on later frames, as a real host's
// would, never from inside the call that asked. Owned by the program, which
// installs it with NativeUtil::setHost; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/desktop/StoreSigner.h"
#include "host/desktop/VersusRelay.h"
#include "native/NativeHost.h"

class DesktopHost : public NativeHost {
  public:
    enum class Store { Test, Fail, None };
    struct Settings {
        // Test: every purchase succeeds; Fail: every purchase fails; None:
        // the price list is "-1".
        Store store = Store::Test;
        bool videos = true;
        // The device language; "" asks CLanguageManager's process default.
        std::string language;
        // The player's nation, as a phone's game services tell it: two
        // lower-case letters; "" takes the country of the process locale.
        std::string nation;
        // Signs the test store's receipts; without it a purchase comes with
        // none, and a game server that checks receipts refuses it.
        std::shared_ptr<const StoreSigner> signer;
    };

    explicit DesktopHost(Settings settings);
    ~DesktopHost() override;

    std::string getAndroidID() override;
    std::string getVersionName() override;
    int getVersionCode() override;
    std::string getPackageName() override;
    std::string getFilesDir() override;
    bool getWrite() override { return true; }
    std::string getLanguage() override;
    void setNotify(int id, const std::string& title, const std::string& text, std::int64_t delayMillis,
                   int flag) override;
    void cancelNotification(int id) override;
    void beginNotifications() override;
    void endNotifications() override;
    void doJniMessage(int code, int a, int b) override;
    void doStringMessage(int code, const std::string& text) override;
    void doMsgToast(const std::string& text) override;
    void doSaveGame_SaveInfo(int kind, const std::string& name, const std::string& path) override;
    void doSaveGame_LoadInfo(int kind, const std::string& name, const std::string& path) override;
    void doEmail() override;
    void getProduceInfos() override;
    bool isVideoAvailable() override { return settings_.videos; }
    void showVideo() override;
    int getNetworkState() override { return kNetworkConnected; }
    void reportData(const std::string& table, const std::string& content) override;
    // Where the event service's records go on from the host (the program's
    // queue to the game server); without one they are only logged.
    using ReportSink = std::function<void(const std::string& table, const std::string& content)>;
    void setReportSink(ReportSink sink) { reportSink_ = std::move(sink); }

    // The toasts shown since the last take, oldest first; `take` empties the
    // list (a dump does, the checks of `until` do not).
    std::vector<std::string> toasts(bool take);

    // The country of a locale name such as "de_DE.UTF-8", lower-case; "zz"
    // (no flag of its own) for "C", "POSIX" or a name without one.
    static std::string nationOfLocale(const std::string& locale);

    // The folder the host keeps its files in (writable directory + "host/").
    static std::string folder();

    // The versus match: a quick match against another player, or against
    // the computer.
    VersusRelay& versusRelay() { return versusRelay_; }
    // A phone's game services tell the player's nation once signed in; the
    // desktop tells it once, with the game's first host message or before a
    // match asked for from the command line or a script, whichever is first.
    void tellNation();

    static constexpr int kNetworkConnected = 1;
    static constexpr float kPurchaseSeconds = 1.0f;
    static constexpr int kVideoSeconds = 3;
    static constexpr float kToastSeconds = 2.0f;
    // The toast's lower edge above the window's, in design units, and its
    // tag on the director's top layer (else the running scene).
    static constexpr float kToastBottom = 36.0f;
    static constexpr int kToastTag = 7770;
    // The product prices in the store's order.
    static const char* const kPrices;

  private:
    bool nationSent_ = false;
    struct Reminder {
        std::string title, text;
        std::int64_t dueMillis;
    };
    void writeReminders();
    void appendGameService(const std::string& line) const;
    // Runs `fn` after `delay` seconds on the director's scheduler.
    void later(float delay, std::function<void()> fn);
    VersusRelay versusRelay_{[this](float delay, std::function<void()> fn) { later(delay, std::move(fn)); }};
    void finishVideo(int result);

    Settings settings_;
    std::string deviceId_;
    std::map<int, Reminder> reminders_;
    // What the reminders' file holds, as last read or written (nullopt:
    // missing or unreadable), so that an unchanged list is not written again.
    struct RemindersFile {
        std::string path;
        std::optional<std::string> text;
    } remindersFile_;
    // Inside beginNotifications … endNotifications the file waits for the end.
    int notificationBatch_ = 0;
    bool remindersPending_ = false;
    std::vector<std::string> toasts_;
    int laterCount_ = 0;
    bool videoRunning_ = false;
    ReportSink reportSink_;
};
