/*
 * Repeats a game operation reported by a device on the server's copy of the record, and accepts it
 * only when both reach the same values. applyOperation finds the function for the path, runs it on
 * a scratch copy and compares the members in the body's Result with that copy. Reward counts and a
 * receipt's order wait in a Step meanwhile, so a refusal leaves the caller's copy and counts
 * untouched. The receipt is claimed last, just before the scratch copy replaces the real one.
 * Apart from that, rubyCount labels a ruby change, and checkPush compares a whole pushed record
 * with the copy.
 */
#include "server/Operations.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "base/Dates.h"
#include "base/Economy.h"
#include "server/StoreReceipt.h"

namespace server {
namespace {

using rapidjson::Value;
using record::Member;
using record::Record;

// What the game charges.
constexpr std::int64_t kItemPrice = 100;
constexpr std::int64_t kBallPrice = 1000;

// One operation being applied: the context, and what it changes besides the
// copy, kept aside until the operation is known to fit.
struct Step {
    const OperationContext& context;
    // A working copy of the caller's counts; applyOperation writes it back only when the operation
    // succeeds.
    RewardCounts rewards;
    std::string receiptOrder;  // the store receipt to take once everything fits
};

// A field of the operation: an integer in [min, max].
bool readInt(const Value& body, const char* name, std::int64_t min, std::int64_t max, std::int64_t& out,
             std::string& error) {
    auto it = body.FindMember(name);
    if (it == body.MemberEnd()) {
        error = std::string("missing ") + name;
        return false;
    }
    // IsInt64 turns down 5.0 as well as numbers beyond 64 bits, so no value is rounded or cut to
    // fit.
    if (!it->value.IsInt64()) {
        error = std::string(name) + " is not an integer";
        return false;
    }
    // Written before the range is checked, so a caller must not use it after a false return.
    out = it->value.GetInt64();
    if (out < min || out > max) {
        error = std::string(name) + " is out of range";
        return false;
    }
    return true;
}

// The item stock an operation names: an item type 11..15 or its stock index 1..5.
bool readItem(const Value& body, const char* name, int& index, std::string& error) {
    std::int64_t id = 0;
    if (!readInt(body, name, 1, 15, id, error)) return false;
    // Both ways of naming an item end up as 1 to 5: type 13 becomes 3, and index 3 stays 3. The
    // numbers 6 to 10 pass the range above but belong to neither, and the next test refuses them.
    if (id >= 11) id -= 10;
    if (id < 1 || id > 5) {
        error = std::string(name) + " names no item";
        return false;
    }
    index = static_cast<int>(id);
    return true;
}

// Adds to an integer member; the result must stay a valid count.
bool add(Record& copy, int member, std::int64_t delta, std::string& error) {
    record::Value& value = copy[member];
    // The lower limit is also what refuses a purchase the player cannot pay: 900 rubies and a
    // delta of -1000 give -100, and the member stays as it was.
    std::int64_t sum = value.number + delta;
    if (sum < 0 || sum > record::kIntMax) {
        error = std::string(record::members()[member].name) + " would leave its range";
        return false;
    }
    value.present = true;
    value.number = sum;
    return true;
}

bool addItem(Record& copy, int index, std::int64_t delta, std::string& error) {
    record::Value& props = copy[Member::Props];
    // The list needs six entries so that the indexes 1 to 5 can be used directly. One that is
    // absent or of another size is replaced by six zeros before anything is added.
    if (!props.present || props.list.size() != 6) {
        props.present = true;
        props.list.assign(6, 0);
    }
    // Summed in 64 bits, so that a result too large for the list's int is caught by the test and
    // not wrapped.
    std::int64_t sum = std::int64_t(props.list[index]) + delta;
    if (sum < 0 || sum > record::kIntMax) {
        error = "an item count would leave its range";
        return false;
    }
    props.list[index] = static_cast<int>(sum);
    return true;
}

// Sets the members the operation's "Result" carries without any other field
// (settings and counters that only the device computes).
bool adopt(Record& copy, const Value& result, std::initializer_list<int> names, const record::Limits& limits,
           std::string& error) {
    // Members are written one at a time, so a failure on the second leaves the first changed. That
    // does no harm because applyOperation passes a scratch copy and drops it on failure.
    for (int member : names) {
        auto it = result.FindMember(record::members()[member].name);
        if (it == result.MemberEnd()) {
            error = std::string("Result lacks ") + record::members()[member].name;
            return false;
        }
        record::Value value;
        if (auto why = record::readMember(member, it->value, limits, value)) {
            error = *why;
            return false;
        }
        copy[member] = std::move(value);
    }
    return true;
}

// The stage rule of the game: a result is never lowered, and clearing the
// last open stage opens the next one while there are maps left.
void recordStage(Record& copy, int stage, int stars, const record::Limits& limits) {
    record::Value& value = copy[Member::StageInfos];
    value.present = true;
    std::vector<int>& results = value.list;
    // The length before anything is appended; the tests below depend on that. With results 3, 2, 0
    // and stage 3 cleared with 2 stars, the list becomes 3, 2, 2 and then gains a 0 for stage 4,
    // provided maxStages is above 3.
    const int count = static_cast<int>(results.size());
    if (count < stage)
        results.push_back(stars);
    else if (results[stage - 1] < stars)
        results[stage - 1] = stars;
    // Stages count from 1 and the list from 0, so results[stage] is the entry of the stage after
    // the cleared one. Only a -1 there is raised to 0; a result already earned stays.
    if (stage < count && results[stage] == -1)
        results[stage] = 0;
    else if (stage == count && static_cast<int>(limits.maxStages) > count)
        results.push_back(0);
}

// The server's UTC date of a time in milliseconds, as the video counts keep it.
std::string serverDay(std::int64_t ms) {
    return base::isoDate(base::utcDay(ms / 1000));
}

// Pays one reward video of a kind: at most `perDay` a server day.
bool payVideo(Step& step, bool shop, std::string& error) {
    const std::string today = serverDay(step.context.nowMs);
    // A context without reward counts has nowhere to keep the daily limit, so it pays no video at
    // all.
    if (!step.context.rewards) {
        error = "no reward video is paid here";
        return false;
    }
    // Counts of another day are dropped, for both kinds at once. If yesterday ended with 3 shop
    // videos and 1 check-in video, the first shop video today starts from 0 and 0 and leaves 1 and
    // 0.
    if (step.rewards.day != today) step.rewards = RewardCounts{today, 0, 0};
    std::int64_t& paid = shop ? step.rewards.shopVideos : step.rewards.checkInVideos;
    const int perDay = shop ? step.context.shopVideosPerDay : step.context.checkInVideosPerDay;
    if (paid >= perDay) {
        error = std::string(shop ? "the shop's" : "the check-in's") + " reward videos of the day are paid";
        return false;
    }
    ++paid;
    return true;
}

// A store purchase: the operation's "receipt", signed by the store, for
// `product`. The order is taken once everything else fits.
bool readReceipt(const Value& body, Step& step, int product, std::string& error) {
    auto it = body.FindMember("receipt");
    if (it == body.MemberEnd() || !it->value.IsString()) {
        error = "a store purchase without a receipt";
        return false;
    }
    if (!step.context.storeKey) {
        error = "this server takes no store purchases (no --store-key)";
        return false;
    }
    receipt::Purchase receipt;
    // The purchase is filled in from the signed text, so the product compared below comes from the
    // store and not from the other fields of the body.
    if (auto why = step.context.storeKey->verify(
            std::string_view(it->value.GetString(), it->value.GetStringLength()), receipt)) {
        error = "receipt: " + *why;
        return false;
    }
    if (receipt.product != product) {
        error = "the receipt is for product " + std::to_string(receipt.product) + ", not " +
                std::to_string(product);
        return false;
    }
    // Only noted here. applyOperation claims the order after all other checks, so that an
    // operation refused later does not use up the receipt.
    step.receiptOrder = receipt.order;
    return true;
}

// Whether the check-in's reward video pays `rubies`: the bonus of the day
// the check-in shows, which is the counter's day before the claim and the day
// just claimed after it.
bool isCheckInVideo(const Record& c, std::int64_t rubies) {
    const std::int64_t counter = c[Member::TodayBonusId].number;
    const int next = economy::checkInDay(counter);
    // Undoes the step checkIn makes on the counter. A counter of 4 means day 3 was claimed last; a
    // counter of 1 means the last day was, because the counter starts over after it. Values
    // outside the cycle are treated like 1.
    const int claimed = counter <= 1 || counter > economy::kCheckInDays + 1 ? economy::kCheckInDays
                                                                            : static_cast<int>(counter) - 1;
    return rubies == economy::checkInVideoRubies(next) || rubies == economy::checkInVideoRubies(claimed);
}

// The rubies /ruby adds: a purchase with its receipt, a reward video, or
// nothing (a change the device charges, never below zero).
bool rubyChange(Record& c, const Value& b, Step& step, std::string& e) {
    std::int64_t delta = 0;
    if (!readInt(b, "deltaRuby", -record::kIntMax, record::kIntMax, delta, e)) return false;
    if (delta > 0) {
        int product = 0;
        // Products below kFirstPackageProduct are the ruby packs. The product stays 0 when no pack
        // has exactly this amount, which the receipt branch then refuses.
        for (int p = 1; p < economy::kFirstPackageProduct; ++p)
            if (economy::rubyPackRubies(p) == delta) product = p;
        // A receipt decides first, so a pack that pays as much as a video still counts as a
        // purchase and leaves the day's videos alone. Without one, the shop's amount is tested
        // before the check-in's: an amount that fits both is charged to the shop's daily limit.
        // rubyCount tells them apart in the same order.
        if (b.HasMember("receipt")) {
            if (!product) {
                e = std::to_string(delta) + " rubies are no store product";
                return false;
            }
            if (!readReceipt(b, step, product, e)) return false;
        } else if (delta == economy::kShopVideoRubies) {
            if (!payVideo(step, true, e)) return false;
        } else if (isCheckInVideo(c, delta)) {
            if (!payVideo(step, false, e)) return false;
        } else {
            e = std::to_string(delta) + " rubies are neither a reward video nor a purchase with a receipt";
            return false;
        }
    }
    // Positive amounts get here only after a branch above has accepted them. Zero and negative
    // ones come straight here, and add refuses a charge larger than the balance.
    return add(c, Member::Ruby, delta, e);
}

// The check-in: the reward of the copy's day counter, at most once a server
// day, at a server time the device was given (not in the future, not older
// than an operation may wait offline).
bool checkIn(Record& c, const Value& b, Step& step, std::string& e) {
    std::int64_t checked = 0, day = 0;
    // Milliseconds from 2000 to 2200: a server time, not a device guess.
    if (!readInt(b, "CheckedTs", 946684800000LL, 7258118400000LL, checked, e) ||
        !readInt(b, "TodayBonusId", 0, record::kIntMax, day, e))
        return false;
    const std::int64_t now = step.context.nowMs;
    // The device's time is accepted within a window around the server's, which lets a check-in
    // made offline arrive late. The date below is taken from this time, so a late one counts for
    // the day it was made.
    if (checked > now + kCheckInEarlyMs || checked < now - kCheckInLateMs) {
        e = "the check-in's time is not the server's";
        return false;
    }
    const std::string date = base::checkInDate(base::utcDay(checked / 1000));
    const std::string& last = c[Member::LastTodayBonusDate].text;
    // Dates are compared as text, so their format has to sort in date order. Equal dates are
    // refused too, which is what limits the reward to one a day; an empty text means no check-in
    // has been made yet.
    if (!last.empty() && date <= last) {
        e = "the check-in of " + date + " follows the one of " + last;
        return false;
    }
    // The device must name the same counter as the copy. An operation built on an outdated counter
    // is refused here, before any reward is added.
    if (day != c[Member::TodayBonusId].number) {
        e = "the check-in names day " + std::to_string(day) + " while the server's counter is " +
            std::to_string(c[Member::TodayBonusId].number);
        return false;
    }
    const int shown = economy::checkInDay(day);
    const economy::CheckInReward& reward = economy::checkInReward(shown);
    // Rubies and items are added one after the other, and any of them may fail at its upper limit.
    // The earlier ones then remain in this record, which the caller throws away.
    if (reward.rubies && !add(c, Member::Ruby, reward.rubies, e)) return false;
    for (int item : reward.items)
        if (item && !addItem(c, item, 1, e)) return false;
    c[Member::TodayBonusId].present = true;
    // The counter moves on from the day shown, not from the raw number, so an odd value returns to
    // the cycle. After the last day it becomes 1 again.
    c[Member::TodayBonusId].number = shown == economy::kCheckInDays ? 1 : shown + 1;
    c[Member::LastTodayBonusDate].present = true;
    c[Member::LastTodayBonusDate].text = date;
    return true;
}

using Apply = std::function<bool(Record&, const Value& body, const Value& result, Step&, std::string& error)>;

}  // namespace

// Sorts a ruby change by where it came from, using the path and sign. The answer is empty when
// nothing changed, for paths not listed, and for a /ruby that takes rubies away.
std::string rubyCount(std::string_view path, std::string_view body, std::int64_t delta) {
    if (delta == 0) return "";
    if (path == "/buyPackage") return delta > 0 ? "earned:store" : "";
    if (path == "/getRubyBonus") return "earned:rewards";
    if (path == "/todayBonus") return "earned:check-in";
    if (path == "/buyBall") return "spent:balls";
    if (path != "/ruby" || delta < 0) return "";
    // A plain search for the quoted name, without parsing the body. It mirrors the choice in
    // rubyChange, where the presence of this field makes the change a purchase.
    if (body.find("\"receipt\"") != std::string_view::npos) return "earned:store";
    // Without a receipt only a reward video is paid: the shop's, or the check-in's.
    return delta == economy::kShopVideoRubies ? "earned:rewards" : "earned:check-in";
}

namespace {

// Built once, on the first call, and only read afterwards, so threads can share it without a lock.
// The keys are views of string literals, which last as long as the program. Each function gets the
// scratch record, the body, its Result and the Step, and returns false with the reason in the
// error.
const std::map<std::string_view, Apply>& operations() {
    static const std::map<std::string_view, Apply> table = {
        {"/ruby", [](Record& c, const Value& b, const Value&, Step& s,
                     std::string& e) { return rubyChange(c, b, s, e); }},
        {"/getRubyBonus",
         [](Record& c, const Value& b, const Value&, Step&, std::string& e) {
             std::int64_t rubies = 0;
             if (!readInt(b, "Ruby", 0, record::kIntMax, rubies, e)) return false;
             if (!economy::isGaugeRubies(rubies)) {
                 e = "the bonus gauge pays no " + std::to_string(rubies) + " rubies";
                 return false;
             }
             return add(c, Member::Ruby, rubies, e);
         }},
        {"/bonusCount",
         [](Record& c, const Value&, const Value& r, Step& s, std::string& e) {
             // The server has no rule of its own for these two members: it takes the device's
             // values if readMember accepts them, so the later comparison with Result agrees.
             return adopt(c, r, {Member::BonusCount, Member::BonusOrder}, s.context.limits, e);
         }},
        {"/classicBestScore11",
         [](Record& c, const Value&, const Value& r, Step& s, std::string& e) {
             // A best score never goes down: a lower one disagrees with the copy.
             std::int64_t best = c[Member::ClassicBestScore11].number;
             // The device's score is adopted first and the old best put back if it was higher.
             // With 500 in the copy and 300 in Result, the record keeps 500, and the comparison in
             // applyOperation then answers Mismatch instead of Invalid.
             if (!adopt(c, r, {Member::ClassicBestScore11}, s.context.limits, e)) return false;
             if (c[Member::ClassicBestScore11].number < best) c[Member::ClassicBestScore11].number = best;
             return true;
         }},
        {"/review", [](Record& c, const Value&, const Value& r, Step& s,
                       std::string& e) { return adopt(c, r, {Member::Review}, s.context.limits, e); }},
        {"/skin", [](Record& c, const Value&, const Value& r, Step& s,
                     std::string& e) { return adopt(c, r, {Member::SkinId}, s.context.limits, e); }},
        {"/sound", [](Record& c, const Value&, const Value& r, Step& s,
                      std::string& e) { return adopt(c, r, {Member::Sound}, s.context.limits, e); }},
        {"/clearStage",
         [](Record& c, const Value& b, const Value&, Step& s, std::string& e) {
             const record::Limits& l = s.context.limits;
             std::int64_t stage = 0, stars = 0;
             if (!readInt(b, "Stage", 1, static_cast<std::int64_t>(l.maxStages), stage, e) ||
                 !readInt(b, "Star", 0, 3, stars, e))
                 return false;
             recordStage(c, static_cast<int>(stage), static_cast<int>(stars), l);
             return true;
         }},
        {"/buyBall",
         [](Record& c, const Value& b, const Value&, Step&, std::string& e) {
             std::int64_t ball = 0;
             // The price is taken before the ball is handed over: 1200 rubies become 200, while
             // 900 end the operation with no ball added.
             if (!readInt(b, "BallId", 0, 35, ball, e) || !add(c, Member::Ruby, -kBallPrice, e)) return false;
             record::Value& owned = c[Member::OwnedBall];
             owned.present = true;
             // The list names a ball once, however often it is bought. The bought ball also
             // becomes the one in use.
             if (std::find(owned.list.begin(), owned.list.end(), ball) == owned.list.end())
                 owned.list.push_back(static_cast<int>(ball));
             c[Member::UsingBall].present = true;
             c[Member::UsingBall].number = ball;
             return true;
         }},
        {"/useBall",
         [](Record& c, const Value& b, const Value&, Step&, std::string& e) {
             std::int64_t ball = 0;
             if (!readInt(b, "BallId", 0, 35, ball, e)) return false;
             const std::vector<int>& owned = c[Member::OwnedBall].list;
             if (std::find(owned.begin(), owned.end(), ball) == owned.end()) {
                 e = "ball " + std::to_string(ball) + " is not owned";
                 return false;
             }
             c[Member::UsingBall].present = true;
             c[Member::UsingBall].number = ball;
             return true;
         }},
        {"/useProp",
         [](Record& c, const Value& b, const Value&, Step&, std::string& e) {
             int index = 0;
             if (!readItem(b, "UsedPropId", index, e)) return false;
             // One owned item is spent, or its price when none is left.
             const record::Value& props = c[Member::Props];
             // A list that does not have six entries counts as no stock, so the price is charged:
             // 250 rubies become 150. The size test must come first, since it guards the indexing.
             if (props.list.size() == 6 && props.list[index] > 0) return addItem(c, index, -1, e);
             return add(c, Member::Ruby, -kItemPrice, e);
         }},
        {"/getItemBonus",
         [](Record& c, const Value& b, const Value&, Step&, std::string& e) {
             int index = 0;
             std::int64_t count = 0;
             if (!readItem(b, "ItemId", index, e) || !readInt(b, "DeltaCount", 1, record::kIntMax, count, e))
                 return false;
             // The range above lets larger counts through so that they are refused here, with a
             // message that names the count and the item.
             if (!economy::isGaugeItem(index) || count != 1) {
                 e = "the bonus gauge pays no " + std::to_string(count) + " of item " + std::to_string(index);
                 return false;
             }
             return addItem(c, index, count, e);
         }},
        {"/buyPackage",
         [](Record& c, const Value& b, const Value&, Step& s, std::string& e) {
             std::int64_t gift = 0;
             // Gift 1 is product kFirstPackageProduct and gift 2 the one after it, while the
             // package table counts from 0. The receipt has to match that product before anything
             // is added.
             if (!readInt(b, "giftId", 1, 2, gift, e) ||
                 !readReceipt(b, s, economy::kFirstPackageProduct + static_cast<int>(gift) - 1, e))
                 return false;
             const economy::Package& package = economy::kPackages[static_cast<std::size_t>(gift - 1)];
             return add(c, Member::Ruby, package.rubies, e) && addItem(c, 1, package.item1, e) &&
                    addItem(c, 2, package.item2, e);
         }},
        {"/todayBonus", [](Record& c, const Value& b, const Value&, Step& s,
                           std::string& e) { return checkIn(c, b, s, e); }},
    };
    return table;
}

// Shows a value in the text of a mismatch, reading the one field that the member's type uses.
// Texts and lists are quoted, so an empty one can still be seen.
std::string describe(const record::Value& value, record::Type type) {
    switch (type) {
        case record::Type::Int:
            return std::to_string(value.number);
        case record::Type::Bool:
            return value.flag ? "true" : "false";
        case record::Type::Text:
            return "\"" + value.text + "\"";
        case record::Type::IntList:
            return "\"" + base::joinInts(value.list) + "\"";
    }
    return {};
}

}  // namespace

OperationOutcome applyOperation(Record& copy, std::string_view path, std::string_view body,
                                const OperationContext& context) {
    const record::Limits& limits = context.limits;
    auto op = operations().find(path);
    if (op == operations().end()) return {OperationOutcome::Invalid, "unknown operation"};
    rapidjson::Document doc;
    if (base::json::read(body, doc) != base::json::Error::None || !doc.IsObject())
        return {OperationOutcome::Invalid, "the body is not a JSON object"};
    auto resultIt = doc.FindMember("Result");
    if (resultIt == doc.MemberEnd() || !resultIt->value.IsObject())
        return {OperationOutcome::Invalid, "the body has no Result object"};
    const Value& result = resultIt->value;

    // All work is done on this copy and on the Step's own counts. The functions may therefore stop
    // halfway, as they do when a later addition fails, without any need to undo.
    Record after = copy;
    Step step{context, context.rewards ? *context.rewards : RewardCounts{}, {}};
    std::string error;
    if (!op->second(after, doc, result, step, error)) return {OperationOutcome::Invalid, error};
    // Only the members named in Result are compared, so a member that the operation changed but
    // Result leaves out is not reported. An unknown name or an unreadable value makes the
    // operation Invalid; a readable value that differs makes it a Mismatch, with both sides in the
    // message.
    for (auto it = result.MemberBegin(); it != result.MemberEnd(); ++it) {
        std::string_view name(it->name.GetString(), it->name.GetStringLength());
        int member = record::memberIndex(name);
        if (member < 0) return {OperationOutcome::Invalid, "Result names no record member"};
        record::Value claimed;
        if (auto why = record::readMember(member, it->value, limits, claimed))
            return {OperationOutcome::Invalid, "Result: " + *why};
        if (!(claimed == after[member])) {
            record::Type type = record::members()[member].type;
            return {OperationOutcome::Mismatch, std::string(name) + " is " + describe(claimed, type) +
                                                    " on the device and " + describe(after[member], type) +
                                                    " on the server"};
        }
    }
    // The one step with an effect outside this function, hence its place after every check that
    // can refuse. An operation with a receipt is also refused when the context has no claimReceipt
    // to record the order.
    if (!step.receiptOrder.empty() && !(context.claimReceipt && context.claimReceipt(step.receiptOrder)))
        return {OperationOutcome::Invalid, "the receipt of order " + step.receiptOrder + " was used before"};
    // From here on nothing can refuse the operation, so the record and the reward counts change
    // together.
    copy = std::move(after);
    if (context.rewards) *context.rewards = std::move(step.rewards);
    return {};
}

// Looks for gains in a pushed record that the copy does not have, and answers the first one found,
// or nothing if there is none. Lower rubies and fewer items pass, since spending is not a gain.
std::optional<std::string> checkPush(const Record& copy, const Record& pushed) {
    if (pushed[Member::Ruby].number > copy[Member::Ruby].number)
        return "the push raises the rubies from " + std::to_string(copy[Member::Ruby].number) + " to " +
               std::to_string(pushed[Member::Ruby].number);
    const std::vector<int>& had = copy[Member::Props].list;
    const std::vector<int>& items = pushed[Member::Props].list;
    // An entry beyond the end of the copy's list is compared with 0. If the copy has no list, a
    // push with zeros passes, and the first count above zero is refused.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] > (i < had.size() ? had[i] : 0))
            return "the push raises item count " + std::to_string(i);
    const std::vector<int>& owned = copy[Member::OwnedBall].list;
    for (int ball : pushed[Member::OwnedBall].list)
        if (std::find(owned.begin(), owned.end(), ball) == owned.end())
            return "the push adds ball " + std::to_string(ball);
    // Compared as text, like in checkIn. An empty date sorts before any other, so a push that
    // lacks the date is refused once the copy has one.
    if (pushed[Member::LastTodayBonusDate].text < copy[Member::LastTodayBonusDate].text)
        return "the push moves the last check-in back to \"" + pushed[Member::LastTodayBonusDate].text + "\"";
    return std::nullopt;
}

}  // namespace server
