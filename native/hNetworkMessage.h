// Messages from the game to the host: local reminders, leaderboards,
// achievements, the generic integer messages and the rest. On the desktop
// nothing receives them yet; the calls are accepted and remembered.
#pragma once

#include <string>
#include <utility>
#include <vector>

class hNetworkMessage {
  public:
    static hNetworkMessage* getInstance();
    // Drops the hub (the quit dialog, tests); the next getInstance() builds a
    // fresh one.
    static void destroyInstance();

    // Withdraws every local reminder scheduled by an earlier run.
    void cancelNotification();
    // Schedules the reminders anew.
    void setNotify();

    // The generic integer message (code, a, b) to the host; the short form
    // sends b = 0.
    void JniMessage(int code, int a) { JniMessage(code, a, 0); }
    void JniMessage(int code, int a, int b);

    // A text message to the host (code 53 carries the user id).
    void sendStringMessage(int code, const std::string& text);
    // Asks the host to open a mail to the makers.
    void openEmail();

    // Set when the host announces a started versus match; the main menu
    // clears it when it switches to the match.
    bool m_bMultiReady = false;

    int cancelCount() const { return cancelCount_; }
    int notifyCount() const { return notifyCount_; }
    struct SentMessage {
        int code, a, b;
        bool operator==(const SentMessage&) const = default;
    };
    // Every integer message sent since the hub was built, oldest first.
    const std::vector<SentMessage>& sentMessages() const { return sent_; }

    struct SentString {
        int code;
        std::string text;
        bool operator==(const SentString&) const = default;
    };
    const std::vector<SentString>& sentStrings() const { return sentStrings_; }
    int emailCount() const { return emailCount_; }

  private:
    hNetworkMessage() = default;
    int cancelCount_ = 0;
    int notifyCount_ = 0;
    int emailCount_ = 0;
    std::vector<SentMessage> sent_;
    std::vector<SentString> sentStrings_;
};
