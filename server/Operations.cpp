#include "server/Operations.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

#include "base/Dates.h"

namespace server {
namespace {

using rapidjson::Value;
using record::Member;
using record::Record;

// What the game charges and grants; the server must apply the same figures.
constexpr std::int64_t kItemPrice = 100;
constexpr std::int64_t kBallPrice = 1000;
struct Package {
    std::int64_t rubies, item1, item2;
};
constexpr Package kPackages[2] = {{5000, 15, 15}, {12000, 33, 33}};
// Check-in rewards of the seven days: rubies, or one of an item stock.
struct DayReward {
    std::int64_t rubies;
    int items[2];  // stock indices, 0 for none
};
constexpr DayReward kDayRewards[7] = {{0, {1, 0}},   {0, {2, 0}}, {50, {0, 0}}, {0, {4, 0}},
                                      {100, {0, 0}}, {0, {3, 5}}, {150, {0, 0}}};

// A field of the operation: an integer in [min, max].
bool readInt(const Value& body, const char* name, std::int64_t min, std::int64_t max, std::int64_t& out,
             std::string& error) {
    auto it = body.FindMember(name);
    if (it == body.MemberEnd()) {
        error = std::string("missing ") + name;
        return false;
    }
    if (!it->value.IsInt64()) {
        error = std::string(name) + " is not an integer";
        return false;
    }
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
    if (!props.present || props.list.size() != 6) {
        props.present = true;
        props.list.assign(6, 0);
    }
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
    const int count = static_cast<int>(results.size());
    if (count < stage)
        results.push_back(stars);
    else if (results[stage - 1] < stars)
        results[stage - 1] = stars;
    if (stage < count && results[stage] == -1)
        results[stage] = 0;
    else if (stage == count && static_cast<int>(limits.maxStages) > count)
        results.push_back(0);
}

using Apply = std::function<bool(Record&, const Value& body, const Value& result, const record::Limits&,
                                 std::string& error)>;

const std::map<std::string_view, Apply>& operations() {
    static const std::map<std::string_view, Apply> table = {
        {"/ruby",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             std::int64_t delta = 0;
             return readInt(b, "deltaRuby", -record::kIntMax, record::kIntMax, delta, e) &&
                    add(c, Member::Ruby, delta, e);
         }},
        {"/getRubyBonus",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             std::int64_t rubies = 0;
             return readInt(b, "Ruby", 0, record::kIntMax, rubies, e) && add(c, Member::Ruby, rubies, e);
         }},
        {"/bonusCount",
         [](Record& c, const Value&, const Value& r, const record::Limits& l, std::string& e) {
             return adopt(c, r, {Member::BonusCount, Member::BonusOrder}, l, e);
         }},
        {"/classicBestScore11",
         [](Record& c, const Value&, const Value& r, const record::Limits& l, std::string& e) {
             // A best score never goes down: a lower one disagrees with the copy.
             std::int64_t best = c[Member::ClassicBestScore11].number;
             if (!adopt(c, r, {Member::ClassicBestScore11}, l, e)) return false;
             if (c[Member::ClassicBestScore11].number < best) c[Member::ClassicBestScore11].number = best;
             return true;
         }},
        {"/review", [](Record& c, const Value&, const Value& r, const record::Limits& l,
                       std::string& e) { return adopt(c, r, {Member::Review}, l, e); }},
        {"/skin", [](Record& c, const Value&, const Value& r, const record::Limits& l,
                     std::string& e) { return adopt(c, r, {Member::SkinId}, l, e); }},
        {"/sound", [](Record& c, const Value&, const Value& r, const record::Limits& l,
                      std::string& e) { return adopt(c, r, {Member::Sound}, l, e); }},
        {"/clearStage",
         [](Record& c, const Value& b, const Value&, const record::Limits& l, std::string& e) {
             std::int64_t stage = 0, stars = 0;
             if (!readInt(b, "Stage", 1, static_cast<std::int64_t>(l.maxStages), stage, e) ||
                 !readInt(b, "Star", 0, 3, stars, e))
                 return false;
             recordStage(c, static_cast<int>(stage), static_cast<int>(stars), l);
             return true;
         }},
        {"/buyBall",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             std::int64_t ball = 0;
             if (!readInt(b, "BallId", 0, 35, ball, e) || !add(c, Member::Ruby, -kBallPrice, e)) return false;
             record::Value& owned = c[Member::OwnedBall];
             owned.present = true;
             if (std::find(owned.list.begin(), owned.list.end(), ball) == owned.list.end())
                 owned.list.push_back(static_cast<int>(ball));
             c[Member::UsingBall].present = true;
             c[Member::UsingBall].number = ball;
             return true;
         }},
        {"/useBall",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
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
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             int index = 0;
             if (!readItem(b, "UsedPropId", index, e)) return false;
             // One owned item is spent, or its price when none is left.
             const record::Value& props = c[Member::Props];
             if (props.list.size() == 6 && props.list[index] > 0) return addItem(c, index, -1, e);
             return add(c, Member::Ruby, -kItemPrice, e);
         }},
        {"/getItemBonus",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             int index = 0;
             std::int64_t count = 0;
             return readItem(b, "ItemId", index, e) &&
                    readInt(b, "DeltaCount", 1, record::kIntMax, count, e) && addItem(c, index, count, e);
         }},
        {"/buyPackage",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             std::int64_t gift = 0;
             if (!readInt(b, "giftId", 1, 2, gift, e)) return false;
             const Package& package = kPackages[gift - 1];
             return add(c, Member::Ruby, package.rubies, e) && addItem(c, 1, package.item1, e) &&
                    addItem(c, 2, package.item2, e);
         }},
        {"/todayBonus",
         [](Record& c, const Value& b, const Value&, const record::Limits&, std::string& e) {
             std::int64_t checked = 0, day = 0;
             // Milliseconds from 2000 to 2200: a server time, not a device guess.
             if (!readInt(b, "CheckedTs", 946684800000LL, 7258118400000LL, checked, e) ||
                 !readInt(b, "TodayBonusId", 0, record::kIntMax, day, e))
                 return false;
             if (day < 1 || day > 7) day = 1;  // an older counter past the cycle shows day 1
             const DayReward& reward = kDayRewards[day - 1];
             if (reward.rubies && !add(c, Member::Ruby, reward.rubies, e)) return false;
             for (int item : reward.items)
                 if (item && !addItem(c, item, 1, e)) return false;
             c[Member::TodayBonusId].present = true;
             c[Member::TodayBonusId].number = day == 7 ? 1 : day + 1;
             c[Member::LastTodayBonusDate].present = true;
             c[Member::LastTodayBonusDate].text = base::checkInDate(base::utcDay(checked / 1000));
             return true;
         }},
    };
    return table;
}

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
                                const record::Limits& limits) {
    auto op = operations().find(path);
    if (op == operations().end()) return {OperationOutcome::Invalid, "unknown operation"};
    rapidjson::Document doc;
    if (base::json::read(body, doc) != base::json::Error::None || !doc.IsObject())
        return {OperationOutcome::Invalid, "the body is not a JSON object"};
    auto resultIt = doc.FindMember("Result");
    if (resultIt == doc.MemberEnd() || !resultIt->value.IsObject())
        return {OperationOutcome::Invalid, "the body has no Result object"};
    const Value& result = resultIt->value;

    Record after = copy;
    std::string error;
    if (!op->second(after, doc, result, limits, error)) return {OperationOutcome::Invalid, error};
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
    copy = std::move(after);
    return {};
}

}  // namespace server
