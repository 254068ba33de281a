// RecordingHost: the host when no real one is installed (tests, tools). It
// answers every question with the missing-method default or the answer a
// test set (but the package name and, while none is set, the writable
// directory as the files directory, which the network kit needs to start),
// and keeps every message it is sent, oldest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "native/NativeHost.h"

class RecordingHost : public NativeHost {
  public:
    struct Message {
        int code, a, b;
        bool operator==(const Message&) const = default;
    };
    struct StringMessage {
        int code;
        std::string text;
        bool operator==(const StringMessage&) const = default;
    };
    struct Reminder {
        int id;
        std::string title, text;
        std::int64_t delayMillis;
        int flag;
        bool operator==(const Reminder&) const = default;
    };
    struct SlotCall {
        int kind;
        std::string name, path;
        bool operator==(const SlotCall&) const = default;
    };
    struct Report {
        std::string table, content;
        bool operator==(const Report&) const = default;
    };

    std::string getAndroidID() override { return androidId; }
    std::string getVersionName() override { return versionName; }
    int getVersionCode() override { return versionCode; }
    std::string getPackageName() override { return packageName; }
    std::string getFilesDir() override;
    bool getWrite() override { return writable; }
    std::string getLanguage() override { return language; }
    void setNotify(int id, const std::string& title, const std::string& text, std::int64_t delayMillis,
                   int flag) override {
        reminders.push_back({id, title, text, delayMillis, flag});
    }
    void cancelNotification(int id) override { cancelled.push_back(id); }
    void doJniMessage(int code, int a, int b) override { messages.push_back({code, a, b}); }
    void doStringMessage(int code, const std::string& text) override { strings.push_back({code, text}); }
    void doMsgToast(const std::string& text) override { toasts.push_back(text); }
    void doSaveGame_SaveInfo(int kind, const std::string& name, const std::string& path) override {
        slotSaves.push_back({kind, name, path});
    }
    void doSaveGame_LoadInfo(int kind, const std::string& name, const std::string& path) override {
        slotLoads.push_back({kind, name, path});
    }
    void doEmail() override { ++emails; }
    void getProduceInfos() override { ++priceRequests; }
    bool isVideoAvailable() override { return videoAvailable; }
    void showVideo() override { ++videosShown; }
    int getNetworkState() override { return networkState; }
    void reportData(const std::string& table, const std::string& content) override {
        reports.push_back({table, content});
    }

    // Forgets what was sent; the answers stay.
    void clear() {
        messages.clear();
        strings.clear();
        toasts.clear();
        reminders.clear();
        cancelled.clear();
        slotSaves.clear();
        slotLoads.clear();
        reports.clear();
        emails = priceRequests = videosShown = 0;
    }

    // Answers.
    std::string androidId, versionName, filesDir, language;
    std::string packageName = "com.quenlo.marrowpin";
    int versionCode = 0;
    bool writable = false;
    bool videoAvailable = false;
    int networkState = 0;

    // What was sent.
    std::vector<Message> messages;
    std::vector<StringMessage> strings;
    std::vector<std::string> toasts;
    std::vector<Reminder> reminders;
    std::vector<int> cancelled;
    std::vector<SlotCall> slotSaves, slotLoads;
    std::vector<Report> reports;
    int emails = 0;
    int priceRequests = 0;
    int videosShown = 0;
};
