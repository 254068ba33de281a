// The versus relay: a WebSocket endpoint (ws://, or wss:// with the server's
// certificate) where a signed-in player asks for a
// quick match. It pairs two waiting players, carries each one's match
// messages to the other, and tells each when the other leaves or drops (a
// closed socket, or no message for the silence time). Every message is
// checked: only after the account proved itself, only the kinds a match
// uses, only in the name of that account, only to its own opponent in the
// match under way, and at a bounded rate, so one client's flood neither
// reaches nor slows the other. The wire format is in docs/protocol.md.
//
// Who plays whom is decided in the database every server process shares
// (Matchmaking): POST /versus places the player there and names the relay
// that owns the match, so that both players of a match reach the same relay
// process. The relay registers itself there with a heartbeat, ends the
// matches of relays that stopped beating, and gives a match back to the
// queue when its second player never arrives.
//
// Owned by the server's main(); it runs on one thread of its own, where the
// sessions live, so that state needs no lock; the database work runs on a
// small pool beside it, in order for each connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace server {

class AccessLog;
class Matchmaking;
class Router;
class Store;
struct RelayAddress;

struct RelaySettings {
    // No message for this long counts as a dropped player (the game sends a
    // heartbeat every two seconds).
    std::chrono::milliseconds silence{10000};
    // Messages a second a client may send, and the burst it may save up;
    // beyond that its messages are dropped.
    double ratePerSecond = 20;
    double burst = 40;
    std::size_t maxMessageBytes = 2048;
    // The heartbeat in the shared store, and how long a match waits for its
    // second player before the first one waits for someone else.
    std::chrono::milliseconds beat{1000};
    std::chrono::milliseconds arrival{10000};
};

// The fill-in bot: when a player has waited alone this long, the relay
// starts the game's own program headless as a client of this server, whose
// autoplay bot asks for a match like any player and so pairs with them.
struct FillInBot {
    std::chrono::milliseconds after{10000};  // zero: never
    std::string program;                     // the game's program
    std::string serverUrl;                   // where the bot signs in (this process)
    std::string caFile;                      // a certificate the bot trusts (the server's own)
    std::string level = "normal";
    std::size_t most = 8;                // bots at once
    std::chrono::seconds lifetime{600};  // a bot still running after this is ended
};

class Relay {
  public:
    Relay(Store& store, Matchmaking& matchmaking, AccessLog& log, RelaySettings settings = {});
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Binds the listening socket (port 0 picks a free one); the port, or -1.
    int bind(const std::string& host, int port);
    // Serves wss:// with this certificate (PEM chain) and key; before
    // start(). false and `error` when they cannot be used.
    bool useTls(const std::string& certFile, const std::string& keyFile, std::string& error);
    bool tls() const;
    // Before start(): the fill-in bot (none by default).
    void setFillInBot(FillInBot bot);
    // Before start(): the address other processes give players for this
    // relay (by default ws:// or wss:// on the bound host and port).
    void setAddress(const RelayAddress& address);
    // The relay's id in the shared store (0 until it could register).
    std::int64_t id() const;
    Matchmaking& matchmaking() const;
    // Serves on its own thread until stop() (also run by the destructor),
    // which also ends the bots it started.
    void start();
    void stop();
    int port() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The relay's pairing and message checks without sockets or a thread of
// their own (for the fuzz target): clients that each hand the relay their
// messages in turn and collect what it sends them. A client the relay
// closes is dropped before its next message, as a closed socket would be.
class RelayRehearsal {
  public:
    RelayRehearsal(Store& store, Matchmaking& matchmaking, std::size_t clients, RelaySettings settings = {});
    ~RelayRehearsal();
    RelayRehearsal(const RelayRehearsal&) = delete;
    RelayRehearsal& operator=(const RelayRehearsal&) = delete;

    // The relay receives `text` from client `index` (ignored once it closed).
    void say(std::size_t index, const std::string& text);
    // What the relay sent client `index` since the last call.
    std::vector<std::string> heard(std::size_t index);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// A relay's full URL as players are told it: its public URL when the
// operator gave one (a proxy or load balancer in front), else ws:// or
// wss:// with its host (for this process's own relay, and for one that
// listens on every address: the host the player reached this process by,
// `hostHeader`, the request's Host) and its port.
std::string relayUrlFor(const RelayAddress& relay, const std::string* hostHeader, bool own);

// POST /versus: places the signed-in player in the shared queue and answers
// the relay of their match ({"code":0,"port":N,"url":"ws://host:port/versus"}).
void registerRelayEndpoints(Router& router, Store& store, Relay& relay);

}  // namespace server
