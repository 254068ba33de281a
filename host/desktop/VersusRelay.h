// VersusRelay: the desktop host's game services for a quick versus match
// against another player, through the game server's relay. It asks the
// server where the relay listens, connects on a socket loop of the network
// kit, signs in with the account, waits to be paired, and then turns the
// system's host messages (21 to 28, 31, 66) into relay messages and the
// relay's into the hub's incoming calls, in the order the match expects:
// 'y' when paired, the opponent's name once the versus screen waits and its
// nation when the system asks (21), integer messages 67, 68 and 70, and the
// letters 'e' (both sides ready), 'g', 'i', and 'j', 'k' or 'u' when the
// opponent leaves, drops, or the relay itself is lost. A heartbeat goes out
// every two seconds while connected. A match against the computer speaks the
// same messages straight with the bot's program instead (VersusBot).
//
// Owned by DesktopHost; main thread only. Relay messages reach it from the
// network front's per-frame poll; its answers reach the hub on later frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/desktop/VersusPeer.h"
#include "net/NetSdkBridge.h"

class VersusRelay : public tavibridge::SocketListener {
  public:
    using Later = std::function<void(float delay, std::function<void()> fn)>;
    enum class State { Idle, Finding, Connecting, Greeting, Waiting, Playing };

    explicit VersusRelay(Later later);
    ~VersusRelay() override;

    // Asks for a quick match; ignored (and logged) while one is asked for
    // or under way.
    void ask();
    // A match against the computer: the game's own program as the bot
    // (VersusBot) at `level`, straight over a socket pair, no server.
    void playBot(const std::string& level);
    // The bot's side of such a match: the player's program is on the
    // standard streams and names the match.
    void awaitPeer();
    // The name the other side sees (by default "Player" and the end of the
    // user id); a bot's says it is one.
    void setOwnName(std::string name) { ownName_ = std::move(name); }
    // One of the system's host messages; true when it was the match's.
    bool onMessage(int code, int a, int b);
    // Ends the match or the wait, telling the relay.
    void leave();

    State state() const { return state_; }
    // Whether a match is asked for or under way (a headless run keeps to the
    // clock's pace meanwhile, as the other side does).
    bool active() const { return state_ != State::Idle; }
    // Why the last request for a match ended before any match began ("" when
    // a match began, or none was asked for).
    const std::string& lostBeforeMatch() const { return lostBeforeMatch_; }
    // Whether the other side runs on its own clock (through the relay), so
    // that a headless run must keep to the clock's pace; a match with a
    // peer runs frame by frame with it instead.
    bool paced() const { return active() && !peer_; }
    std::int64_t match() const { return match_; }

    static constexpr const char* kLoop = "Kyx_Versus";
    static constexpr float kHeartbeatSeconds = 2.0f;

    // SocketListener.
    void onSocketOpend(const std::string& loop) override;
    void onSocketClosedBySelf(const std::string& loop) override;
    void onSocketClosedByPause(const std::string& loop) override;
    void onSocketClosedByTimeout(const std::string& loop) override;
    void onSocketClosedByElse(const std::string& loop, const std::string& reason) override;
    void onSocketConnectError(const std::string& loop) override;
    void onSocketOverstockRise(const std::string&) override {}
    void onSocketOverstockDrop(const std::string&) override {}
    bool preSocketTryReconnect(const std::string&, const std::string&, int) override { return false; }
    void onSocketRecieveData(const std::string& loop, const char* data, int length) override;

  private:
    std::string lostBeforeMatch_;
    void findRelay(int tries);
    void connect(const std::string& url);
    void received(const std::string& text);
    void matched(std::int64_t match, const std::string& name, const std::string& nation);
    void relayed(const std::string& kind, int a, int b);
    // The match or the wait is over without this side leaving: the letter
    // tells the system why ('j' left, 'k' dropped, 'u' nobody or no relay).
    void lost(char letter, const std::string& why);
    void send(const std::string& kind, int a = 0, int b = 0, int integers = 0);
    void post(const std::string& text);
    void heartbeat(int generation);
    void giveNameWhenWaiting(int generation, int tries);
    void startWhenBothReady();
    void close();
    void reset();
    void usePeer(std::unique_ptr<VersusPeer> peer);
    std::string ownName() const;

    Later later_;
    State state_ = State::Idle;
    // Raised by every reset, so that a timer of an earlier match stops itself.
    int generation_ = 0;
    std::int64_t match_ = 0;
    std::string enemyName_, enemyNation_;
    bool readyHere_ = false, readyThere_ = false;
    bool loopMade_ = false;
    // The other side's program when the match is played straight with it.
    std::unique_ptr<VersusPeer> peer_;
    std::string ownName_;
    // Whether the request went to the game server (a quick match) rather
    // than straight to a peer.
    bool viaServer_ = false;
};
