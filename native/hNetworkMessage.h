// Messages from the game to the host: local reminders, leaderboards,
// achievements and the rest. On the desktop nothing receives them yet; the
// calls are accepted and do nothing.
#pragma once

class hNetworkMessage {
public:
    static hNetworkMessage* getInstance();

    // Withdraws every local reminder scheduled by an earlier run.
    void cancelNotification();
    // Schedules the reminders anew.
    void setNotify();

    int cancelCount() const { return cancelCount_; }
    int notifyCount() const { return notifyCount_; }

private:
    hNetworkMessage() = default;
    int cancelCount_ = 0;
    int notifyCount_ = 0;
};
