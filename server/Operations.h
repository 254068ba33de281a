// The cached operations the game posts for every change of its record: each
// one changes the server's copy as its fields say, then every member of its
// "Result" must equal the copy. What an operation grants comes from the
// game's own tables (base/Economy.h), never from the amounts it names: a
// reward video is paid at most as often a day as the server allows, a
// check-in once a server day, a store purchase only with a receipt the store
// signed, each receipt once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Record.h"

namespace server {

class StoreKey;

struct OperationOutcome {
    enum Kind { Applied, Mismatch, Invalid } kind = Applied;
    std::string reason;  // for Mismatch and Invalid: what did not fit
};

// The reward videos the server has paid an account on one day.
struct RewardCounts {
    std::string day;  // the server's UTC date, "YYYY-MM-DD"
    std::int64_t shopVideos = 0;
    std::int64_t checkInVideos = 0;
};

// What the operations are judged by besides the copy.
struct OperationContext {
    record::Limits limits;
    std::int64_t nowMs = 0;  // the server's clock
    int shopVideosPerDay = 5;
    int checkInVideosPerDay = 1;
    // The account's paid videos; changed with the copy. Null: no video is paid.
    RewardCounts* rewards = nullptr;
    // The store's verifying key; null: no store purchase is taken.
    const StoreKey* storeKey = nullptr;
    // Takes a receipt's order for good: false when it was taken before. Asked
    // only once everything else about the operation fits.
    std::function<bool(const std::string& order)> claimReceipt;
};

// How far a check-in's server time may lie behind the server's clock (an
// operation waits in the device's cache while it is offline) or ahead of it.
inline constexpr std::int64_t kCheckInLateMs = 48LL * 3600 * 1000;
inline constexpr std::int64_t kCheckInEarlyMs = 5LL * 60 * 1000;

// Applies the operation at `path` with the JSON text `body` to `copy`. The copy
// (and the context's reward counts) change only when the outcome is Applied.
OperationOutcome applyOperation(record::Record& copy, std::string_view path, std::string_view body,
                                const OperationContext& context);

// What an applied operation that changed the rubies by `delta` earned them
// with or spent them on, as the dashboard counts it: "earned:store",
// "earned:rewards", "earned:check-in", "spent:balls"; "" for the rest (the
// rubies spent on items, continues and undo are counted from the game's
// item records, which tell them apart).
std::string rubyCount(std::string_view path, std::string_view body, std::int64_t delta);

// Whether a pushed record may replace the stored copy: one that raises the
// rubies, an item count or the owned balls above the copy, or moves the last
// check-in's date back, is not (only an account's first record, which is
// also the fix a needFix answer asks for, is taken whatever it holds).
// Answers why not.
std::optional<std::string> checkPush(const record::Record& copy, const record::Record& pushed);

}  // namespace server
