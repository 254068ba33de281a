// Versus matchmaking shared by every server process through the database
// they share: one row per account that waits or plays (versus_players), so
// an account is in one match at a time across all processes; the matches,
// each owned by the relay process that carries its messages
// (versus_matches); and one row per relay process with its address and a
// heartbeat (versus_relays), so that any process can end the matches of a
// relay that died.
//
// Pairing takes a waiting row that no other transaction holds (SELECT … FOR
// UPDATE SKIP LOCKED on PostgreSQL; SQLite's single writer serialises it),
// so two processes never take the same player. The player who was there
// first keeps their relay: the match is owned by the relay the waiting
// player was sent to, and the newcomer is sent there too.
//
// The rules are written once here; each database gives its statements
// (MatchTx). Every call is one transaction; a database that cannot be
// reached throws StoreError.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace server {

class Database;

// Where players reach a relay: the operator's public URL, or the relay's
// scheme, host ("" when it listens on every address: the host a player
// asked on is used) and port.
struct RelayAddress {
    std::string publicUrl;
    bool tls = false;
    std::string host;
    int port = 0;
};

struct MatchSettings {
    // A relay whose heartbeat is older than this is dead.
    std::chrono::milliseconds deadAfter{5000};
    // A player who asked but never reached the relay stops being offered
    // to others after this.
    std::chrono::milliseconds askedFor{10000};
    // Attempts to pair while another transaction holds the rows offered.
    int pairAttempts = 12;
};

// Where an account's match is (or will be).
struct Placement {
    std::int64_t relay = 0;
    RelayAddress address;
    std::int64_t match = 0;     // 0: waiting for an opponent
    std::int64_t opponent = 0;  // with a match
};

// What a relay learns when a player connected to it asks for a match.
struct Arrival {
    enum class Kind { Waiting, Matched, Elsewhere } kind = Kind::Waiting;
    std::int64_t match = 0, opponent = 0;
};

// A match of this relay whose players have not both arrived.
struct PendingMatch {
    std::int64_t match = 0, a = 0, b = 0;
    std::int64_t ageMs = 0;
};

// One transaction on the matchmaking tables. Rolled back unless committed.
class MatchTx {
  public:
    struct Player {
        std::int64_t relay = 0, match = 0;
        bool arrived = false;
        bool relayAlive = false;
        std::int64_t askedAgeMs = 0;
    };
    virtual ~MatchTx() = default;
    // The account's row, locked against other transactions.
    virtual std::optional<Player> lockPlayer(std::int64_t user) = 0;
    // False when the account has a row already (another request made it).
    virtual bool insertPlayer(std::int64_t user, std::int64_t relay, bool arrived) = 0;
    virtual void setArrived(std::int64_t user) = 0;
    virtual void deletePlayer(std::int64_t user) = 0;
    // Takes (locks) the longest-waiting other player not held by another
    // transaction, on relay `only` when it is not 0: their user and relay.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> takeWaiting(std::int64_t user,
                                                                             std::int64_t only) = 0;
    // Whether waiting players were passed over because another transaction held them.
    virtual bool othersHeld(std::int64_t user, std::int64_t only) = 0;
    virtual std::int64_t createMatch(std::int64_t relay, std::int64_t a, std::int64_t b) = 0;
    // The two players of a match still open.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> openMatch(std::int64_t match) = 0;
    virtual void setStarted(std::int64_t match) = 0;
    // Ends the match (kept with the reason) and frees its players' rows.
    virtual bool endMatch(std::int64_t match, const std::string& why) = 0;
    // The match's players go back to waiting on its relay if they reached
    // it, and out of the queue if they did not; the match ends.
    virtual bool cancelMatch(std::int64_t match) = 0;
    virtual std::optional<RelayAddress> relay(std::int64_t id) = 0;
    virtual std::int64_t insertRelay(const RelayAddress& address) = 0;
    virtual bool beat(std::int64_t relay) = 0;
    virtual std::vector<PendingMatch> pending(std::int64_t relay) = 0;
    // Ends the matches of relays dead this long and forgets their rows;
    // answers the matches ended.
    virtual std::vector<std::int64_t> endDeadRelays() = 0;
    virtual void deleteRelay(std::int64_t relay) = 0;
    virtual void commit() = 0;
};

class MatchDb {
  public:
    virtual ~MatchDb() = default;
    virtual std::unique_ptr<MatchTx> begin() = 0;
};

std::unique_ptr<MatchDb> openMatchDb(Database& db, const MatchSettings& settings);

class Matchmaking {
  public:
    Matchmaking(std::unique_ptr<MatchDb> db, MatchSettings settings = {});

    // A relay process starting: its id.
    std::int64_t registerRelay(const RelayAddress& address);
    // POST /versus: the account's match or place in the queue, asked on
    // the process whose relay is `relay`. Asked again, the same answer.
    Placement ask(std::int64_t user, std::int64_t relay);
    // The account, connected to `relay`, asks for a match there.
    Arrival arrive(std::int64_t user, std::int64_t relay);
    // Both players of the match are on its relay.
    void started(std::int64_t match);
    // The account's connection to `relay` ended: its place in the queue,
    // or the match it waited for there, ends with it.
    void depart(std::int64_t user, std::int64_t relay);
    void endMatch(std::int64_t match, const std::string& why);
    // A match whose second player never came: the one who did waits again.
    void cancel(std::int64_t match);
    // The heartbeat: false when the relay was given up for dead meanwhile.
    // With it, the matches of this relay still waiting for a player.
    bool beat(std::int64_t relay, std::vector<PendingMatch>& pending);
    // Ends the matches of dead relays; the matches ended.
    std::vector<std::int64_t> endDeadRelays();
    // A relay stopping cleanly: its matches end, its rows go.
    void retire(std::int64_t relay);

    const MatchSettings& settings() const { return settings_; }

  private:
    // Pairs the account's waiting row with another's, or leaves it waiting.
    Placement pair(std::int64_t user, std::int64_t only);
    Placement placementOf(MatchTx& tx, std::int64_t relay, std::int64_t match, std::int64_t opponent);

    std::unique_ptr<MatchDb> db_;
    MatchSettings settings_;
    std::mutex addressesMutex_;
    std::map<std::int64_t, RelayAddress> addresses_;
};

}  // namespace server
