// VersusBot: the opponent the desktop host plays itself when asked for a
// versus match against the computer. It answers the system's host messages
// the way a real opponent's device and the relay would (name and nation,
// win count, stage value, 'e' once this side is ready, its score every
// second, 'g' when it has broken the whole map, a new stage value on a
// rematch), always through the hub on later frames. Owned by DesktopHost;
// main thread only.
#pragma once

#include <functional>
#include <utility>

class VersusBot {
  public:
    using Later = std::function<void(float delay, std::function<void()> fn)>;
    // The number of breakable blocks of the match map (the bot's target).
    using TargetCount = std::function<int()>;

    explicit VersusBot(Later later);
    void setTargetCount(TargetCount target) { target_ = std::move(target); }

    // The host announces the match ('y'); the handshake follows.
    void announce();
    // Starts the handshake with the player's side (the scene is waiting).
    void startHandshake();
    // The bot stops playing and answers nothing more until asked again.
    void leave();
    // One of the system's host messages; true when it was the bot's.
    bool onMessage(int code, int a);

    int score() const { return score_; }
    bool playing() const { return playing_; }

  private:
    void sendStageValue();
    void tick(int generation);
    void stop();

    Later later_;
    TargetCount target_;
    int score_ = 0;
    int ticks_ = 0;
    bool playing_ = false;
    bool active_ = false;
    // Raised by every stop and start, so a tick of an old match stops itself.
    int generation_ = 0;
};
