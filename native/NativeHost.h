// NativeHost: what the platform around the game offers it. On a phone (and
// under any JVM) that is the Java host, reached through JNI (native/jni); the
// desktop program brings its own (host/desktop); with neither, RecordingHost
// answers with the defaults and remembers what it was told.
//
// Each method stands for one static method of the three host classes:
// "com/quenlo/marrowpin/NetworkJNI", the activity class
// "com/quenlo/marrowpin/tollagrand" and "com/quenlo/internalpush/LovPromotion".
// The defaults are what the game gets from a host that lacks the method:
// empty text, 0 or false, and nothing sent. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class NativeHost {
  public:
    virtual ~NativeHost() = default;

    // --- NetworkJNI ---
    virtual std::string getAndroidID() { return {}; }
    virtual std::string getVersionName() { return {}; }
    virtual int getVersionCode() { return 0; }
    virtual std::string getPackageName() { return {}; }
    virtual std::string getFilesDir() { return {}; }
    virtual bool getWrite() { return false; }
    virtual std::string getLanguage() { return {}; }
    // Schedules a local reminder `delayMillis` from now.
    virtual void setNotify(int id, const std::string& title, const std::string& text,
                           std::int64_t delayMillis, int flag) {
        (void)id, (void)title, (void)text, (void)delayMillis, (void)flag;
    }
    virtual void cancelNotification(int id) { (void)id; }
    // Reminders set or withdrawn between these two calls belong together:
    // a host may store them once, at the end, rather than one by one.
    virtual void beginNotifications() {}
    virtual void endNotifications() {}
    virtual void doJniMessage(int code, int a, int b) { (void)code, (void)a, (void)b; }
    virtual void doStringMessage(int code, const std::string& text) { (void)code, (void)text; }
    virtual void doMsgToast(const std::string& text) { (void)text; }
    // The host copies the file at `path` into its saved-game slot.
    virtual void doSaveGame_SaveInfo(int kind, const std::string& name, const std::string& path) {
        (void)kind, (void)name, (void)path;
    }
    // The host writes its slot's copy to `path`.
    virtual void doSaveGame_LoadInfo(int kind, const std::string& name, const std::string& path) {
        (void)kind, (void)name, (void)path;
    }
    virtual void doEmail() {}

    // --- tollagrand (the activity) ---
    // Asks for the price list; it comes back through the hub's RiceiveInappList.
    virtual void getProduceInfos() {}
    virtual bool isVideoAvailable() { return false; }
    // The outcome comes back through the hub's ReceiveVideoMsg.
    virtual void showVideo() {}

    // --- LovPromotion ---
    virtual int getNetworkState() { return 0; }
    virtual void reportData(const std::string& table, const std::string& content) {
        (void)table, (void)content;
    }
};
