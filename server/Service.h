// What the server does with each request, independent of HTTP details and of
// the database backend: guest login, the record push and pull, the batches of
// cached operations, the check-in state and the video counts, and the
// operator's commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Record.h"
#include "server/Http.h"
#include "server/Store.h"

namespace server {

class StoreKey;

struct Settings {
    record::Limits limits;
    int signVideosPerDay = 1;  // the check-in screen's reward video
    int playVideosPerDay = 5;  // the shop's reward video
    std::size_t maxBatch = 50;
    // Verifies the store's receipts (--store-key); null: purchases are refused.
    const StoreKey* storeKey = nullptr;
};

class Service {
  public:
    Service(Store& store, Settings settings) : store_(store), settings_(settings) {}

    Answer login(Call& call);
    Answer operation(Call& call);  // POST /kyx/operation, by its requestKey
    Answer health(Call& call);

    // Operator commands; each answers false with a reason in `error`.
    bool adminRecord(std::int64_t user, std::string& out, std::string& error);
    bool adminRevoke(std::int64_t user, std::string& error);
    bool adminSet(std::int64_t user, const std::string& member, const std::string& value, std::string& error);
    Totals adminTotals();

  private:
    Answer push(Call& call, Transaction& tx, Account& account);
    Answer pull(Call& call, Transaction& tx, Account& account);
    Answer batch(Call& call, Transaction& tx, Account& account);
    Answer checkIn(Call& call, Account& account);
    Answer videos(Call& call, Transaction& tx, Account& account);

    Store& store_;
    Settings settings_;
};

std::string sha256Hex(const std::string& text);

// The account a user id and token name: a live account whose token hashes to
// the stored hash. nullopt and why otherwise (a client should be told no more
// than that it was refused).
std::optional<std::int64_t> authenticate(Store& store, const std::string* userText, const std::string* token,
                                         std::string& why);

// One cached operation of a batch, as the SDK sends it.
struct BatchOp {
    std::int64_t seq;
    std::string path;
    std::string body;
};

// Reads the envelope of a batch (the operations' own bodies are read when
// they are applied); answers why it cannot be read.
std::optional<std::string> readBatch(const std::string& text, std::size_t maxBatch,
                                     std::vector<BatchOp>& ops);

struct VideoCommand {
    bool sign = false;     // "signVideo", else "playVideo"
    bool consume = false;  // "consume", else "status"
};

// Reads the video-count request's array of {"key","commond"} objects.
std::optional<std::string> readVideoCommands(const std::string& text, std::vector<VideoCommand>& commands);

}  // namespace server
