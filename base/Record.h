// The player's record: the members of the record JSON, their types and
// ranges, and reading and writing the JSON text. The server checks what it
// stores by these rules and the game checks what it pulls by the same ones.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonReader.h"
#include "base/Numbers.h"

namespace record {

enum class Type { Int, Bool, Text, IntList };

// One member of the record JSON, in the order the record lists them.
struct MemberRule {
    const char* name;
    Type type;
    std::int64_t min = 0;  // range of an Int, or of every entry of an IntList
    std::int64_t max = 0;
    std::size_t minCount = 0;  // IntList entries
    std::size_t maxCount = 0;  // IntList entries (0: the stage limit), Text length
};

constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

enum Member {
    StageInfos,
    Props,
    Ruby,
    BonusCount,
    Review,
    Sound,
    ClassicBestScore11,
    OwnedBall,
    UsingBall,
    SkinId,
    TodayBonusId,
    BonusOrder,
    LastTodayBonusDate,
    SaveDay,
    kMemberCount
};

inline const std::array<MemberRule, kMemberCount>& members() {
    static const std::array<MemberRule, kMemberCount> rules = {{
        {"StageInfos", Type::IntList, -1, 3, 0, 0},
        {"Props", Type::IntList, 0, kIntMax, 6, 6},
        {"Ruby", Type::Int, 0, kIntMax},
        {"BonusCount", Type::Int, 0, kIntMax},
        {"Review", Type::Int, -1, kIntMax},
        {"Sound", Type::Bool},
        {"ClassicBestScore11", Type::Int, 0, kIntMax},
        {"OwnedBall", Type::IntList, 0, 35, 0, 64},
        {"UsingBall", Type::Int, 0, 35},
        {"SkinId", Type::Int, 0, 1},
        {"TodayBonusId", Type::Int, 0, kIntMax},
        {"BonusOrder", Type::Int, 0, 3},
        {"LastTodayBonusDate", Type::Text, 0, 0, 0, 32},
        {"SaveDay", Type::Text, 0, 0, 0, 32},
    }};
    return rules;
}

inline int memberIndex(std::string_view name) {
    for (int i = 0; i < kMemberCount; ++i)
        if (name == members()[i].name) return i;
    return -1;
}

// The value of one member; absent members read as zero, false, "" or the empty
// list, as the game reads them.
struct Value {
    bool present = false;
    std::int64_t number = 0;
    bool flag = false;
    std::string text;
    std::vector<int> list;

    bool operator==(const Value& other) const {
        return number == other.number && flag == other.flag && text == other.text && list == other.list;
    }
};

struct Limits {
    std::size_t maxStages = 3000;  // the stage maps of the package
    // How the game reads a record it pulls, which a newer server may have
    // written: members it does not know are skipped and lists are not held
    // to their counts. Every member it knows still has its type and range.
    bool lenient = false;
};

// Checks one JSON value against a member's type and range and converts it.
// Answers the reason when it does not fit.
inline std::optional<std::string> readMember(int index, const rapidjson::Value& json, const Limits& limits,
                                             Value& out) {
    const MemberRule& rule = members()[index];
    out = Value{};
    out.present = true;
    switch (rule.type) {
        case Type::Int:
            if (!json.IsInt64()) return std::string(rule.name) + " is not an integer";
            out.number = json.GetInt64();
            if (out.number < rule.min || out.number > rule.max)
                return std::string(rule.name) + " is out of range";
            return std::nullopt;
        case Type::Bool:
            if (!json.IsBool()) return std::string(rule.name) + " is not a boolean";
            out.flag = json.GetBool();
            return std::nullopt;
        case Type::Text:
            if (!json.IsString()) return std::string(rule.name) + " is not a string";
            if (json.GetStringLength() > rule.maxCount) return std::string(rule.name) + " is too long";
            out.text.assign(json.GetString(), json.GetStringLength());
            for (char c : out.text)
                if (!(c == ' ' || c == '-' || (c >= '0' && c <= '9')))
                    return std::string(rule.name) + " holds a character other than digits, '-' and spaces";
            return std::nullopt;
        case Type::IntList: {
            if (!json.IsString()) return std::string(rule.name) + " is not a string";
            std::size_t maxCount = limits.lenient  ? std::numeric_limits<std::size_t>::max()
                                   : rule.maxCount ? rule.maxCount
                                                   : limits.maxStages;
            auto list = base::splitInts(std::string_view(json.GetString(), json.GetStringLength()), maxCount);
            if (!list)
                return std::string(rule.name) + " is not a list of at most " + std::to_string(maxCount) +
                       " integers";
            if (!limits.lenient && list->size() < rule.minCount)
                return std::string(rule.name) + " has too few entries";
            for (int v : *list)
                if (v < rule.min || v > rule.max)
                    return std::string(rule.name) + " has an entry out of range";
            out.list = std::move(*list);
            return std::nullopt;
        }
    }
    return std::string("unknown member type");
}

template <typename Writer>
void writeMember(Writer& writer, int index, const Value& value) {
    const MemberRule& rule = members()[index];
    writer.Key(rule.name);
    switch (rule.type) {
        case Type::Int:
            writer.Int64(value.number);
            break;
        case Type::Bool:
            writer.Bool(value.flag);
            break;
        case Type::Text:
            writer.String(value.text.c_str(), static_cast<rapidjson::SizeType>(value.text.size()));
            break;
        case Type::IntList: {
            std::string text = base::joinInts(value.list);
            writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
            break;
        }
    }
}

// The stored record: every member that the game sent, checked.
struct Record {
    std::array<Value, kMemberCount> values;

    Value& operator[](int index) { return values[index]; }
    const Value& operator[](int index) const { return values[index]; }

    // Reads a record JSON object. The "Token" member is accepted and dropped;
    // any member that is not part of the record is refused.
    static std::optional<Record> parse(std::string_view text, const Limits& limits, std::string& error) {
        rapidjson::Document doc;
        if (const base::json::Error bad = base::json::read(text, doc); bad != base::json::Error::None) {
            error = std::string("the record is ") + base::json::describe(bad);
            return std::nullopt;
        }
        return fromJson(doc, limits, error);
    }

    static std::optional<Record> fromJson(const rapidjson::Value& json, const Limits& limits,
                                          std::string& error) {
        if (!json.IsObject()) {
            error = "the record is not a JSON object";
            return std::nullopt;
        }
        Record record;
        for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
            std::string_view name(it->name.GetString(), it->name.GetStringLength());
            if (name == "Token") {
                if (!it->value.IsString() || it->value.GetStringLength() > 128) {
                    error = "Token is not a short string";
                    return std::nullopt;
                }
                continue;
            }
            int index = memberIndex(name);
            if (index < 0 && limits.lenient) continue;
            if (index < 0) {
                error = "unknown member " + std::string(name.substr(0, 64));
                return std::nullopt;
            }
            if (record[index].present) {
                error = "member " + std::string(name) + " given twice";
                return std::nullopt;
            }
            if (auto why = readMember(index, it->value, limits, record[index])) {
                error = *why;
                return std::nullopt;
            }
        }
        return record;
    }

    // Compact JSON, the present members in the record's order, no "Token".
    std::string toJson() const {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < kMemberCount; ++i)
            if (values[i].present) writeMember(writer, i, values[i]);
        writer.EndObject();
        return std::string(buffer.GetString(), buffer.GetSize());
    }
};

}  // namespace record
