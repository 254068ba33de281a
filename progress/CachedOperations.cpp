// The cached operations of hGameControl, each one change of the record with
// the resulting values under "Result" so that the server can check its copy,
// and the two server checks: the check-in state and the video counts.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <ctime>
#include <optional>

#include "analytics/ReportUtil.h"
#include "base/Numbers.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "progress/detail/RecordText.h"
#include "progress/hGameControl.h"

namespace {

using progress::detail::utcDate;

// Server text reaches the log through this, at most 512 bytes of it, with every byte outside
// printable ASCII replaced by '?'.
std::string shown(const std::string& text) {
    return progress::detail::shownInLog(text, 512);
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// postGame sends these two as the value of the "requestKey" header; which method handles the
// answer is decided by the callback handed over with the request.
constexpr const char* kKeyTodayBonus = "1007";
constexpr const char* kKeyVideoNum = "1008";
constexpr std::int64_t kDaySeconds = 86400;
// Operations kept in memory while the kit cannot store them.
constexpr std::size_t kMaxUnstored = 1000;

// The length is passed along so that a value holding a zero byte is written whole instead of
// ending there.
void string(Writer& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void number(Writer& w, const char* key, int value) {
    w.Key(key);
    w.Int(value);
}

// "Result" with the members the operation's fields give.
template <typename Members>
void result(Writer& w, Members members) {
    // members runs while this object is open and must write complete pairs of key and value.
    // withResult copies exactly these members, so a field left out here keeps its earlier value in
    // the synced record.
    w.Key("Result");
    w.StartObject();
    members();
    w.EndObject();
}

// The answer's integer "code", or null when the text is no object that holds
// one. Asking a parsed value that is no object for its members is not allowed.
const rapidjson::Value* answerCode(const rapidjson::Document& json) {
    // The pointer leads into json and is good only while that document lives. IsInt accepts 32-bit
    // integers alone, so {"code":"0"} and {"code":3000000000} both count as holding no code.
    if (json.HasParseError() || !json.IsObject()) return nullptr;
    auto code = json.FindMember("code");
    return code != json.MemberEnd() && code->value.IsInt() ? &code->value : nullptr;
}

// The synced record with the members of an operation's "Result" laid over
// it: the server's copy once the operation is applied.
std::string withResult(const std::string& synced, const std::string& operation) {
    // A synced text that does not parse to an object starts again as an empty one. Only "Result"
    // is laid over it: {"Ruby":5,"SkinId":2} with the operation
    // {"deltaRuby":3,"Result":{"Ruby":8}} becomes {"Ruby":8,"SkinId":2}, and deltaRuby is left
    // behind.
    rapidjson::Document record, op;
    record.Parse(synced.c_str(), synced.size());
    if (record.HasParseError() || !record.IsObject()) record.SetObject();
    op.Parse(operation.c_str(), operation.size());
    auto result = op.IsObject() ? op.FindMember("Result") : op.MemberEnd();
    if (op.IsObject() && result != op.MemberEnd() && result->value.IsObject()) {
        auto& alloc = record.GetAllocator();
        for (auto& member : result->value.GetObject()) {
            // AddMember does not look for an existing name, so without this search a second "Ruby"
            // would stand beside the first. Names and values are copied with record's allocator
            // because op and its memory are gone on return.
            auto there = record.FindMember(member.name);
            if (there != record.MemberEnd())
                there->value.CopyFrom(member.value, alloc);
            else
                record.AddMember(rapidjson::Value(member.name, alloc), rapidjson::Value(member.value, alloc),
                                 alloc);
        }
    }
    rapidjson::StringBuffer text;
    Writer w(text);
    record.Accept(w);
    return std::string(text.GetString(), text.GetSize());
}

// Rounds down to a multiple of 86400. Integer division rounds toward zero, so times before 1970
// need one day less: 100000 gives 86400, while -1 divides to day 0, is moved to day -1 and gives
// -86400.
std::int64_t startOfUtcDay(std::int64_t seconds) {
    std::int64_t day = seconds / kDaySeconds;
    if (seconds % kDaySeconds < 0) --day;
    return day * kDaySeconds;
}

}  // namespace

// build writes the members of the body while the outer object is open, and it has finished before
// this returns, so the callers' lambdas may capture by reference. The fields must already hold
// their new values, because "Result" is read from them at that moment.
template <typename Build>
void hGameControl::postCachedOperation(const char* name, int reportId, const char* path, Build build) {
    const auto report = static_cast<ReportUtil::eCacheReportId>(reportId);
    rapidjson::StringBuffer text;
    Writer w(text);
    w.StartObject();
    build(w);
    w.EndObject();
    // IsComplete is false when build left an object open, since the EndObject above then closed
    // that one instead of the outer. Such a body is dropped before it can touch syncedRecord_ or
    // the queue.
    if (!w.IsComplete()) {
        ReportUtil::ReportCache(report, 0, "the body is not a complete JSON object");
        engine::logError("[kyx] %s, create json failed!", name);
        return;
    }
    if (!accountNetwork_) {
        // No front, no cache: the next full push or pull carries the change.
        ReportUtil::ReportCache(ReportUtil::eCacheReport_NoToken, 0, path);
        return;
    }
    const std::string body(text.GetString(), text.GetSize());
    if (m_sToken.empty()) {
        // No account yet: refused and reported; the first push carries it.
        accountNetwork_->postCached(path, body, syncedRecord_);
        return;
    }
    // The copy moves on before the operation is stored, so each queued entry carries the record as
    // it stands after its own change. Setting Ruby to 8 and then to 6 queues one record with 8 and
    // one with 6.
    syncedRecord_ = withResult(syncedRecord_, body);
    if (unstored_.size() >= kMaxUnstored) {
        engine::logError("[kyx] %zu operations wait for a disk with room; the oldest (%s) is given up",
                         unstored_.size(), unstored_.front().path.c_str());
        unstored_.pop_front();
    }
    // The new entry goes behind those still waiting, even when storing works again, so the
    // operations reach the cache in the order they were made.
    unstored_.push_back({path, body, syncedRecord_});
    storeWaitingOperations();
}

void hGameControl::storeWaitingOperations() {
    // Works from the oldest entry and stops at the first refusal, so that a later operation is not
    // stored ahead of an earlier one. With A, B and C waiting and B refused, A has left the queue
    // and B and C stay.
    while (!unstored_.empty() && accountNetwork_) {
        // op refers to the front entry itself and must not be used once pop_front has run.
        const UnstoredOperation& op = unstored_.front();
        if (!accountNetwork_->postCached(op.path, op.body, op.synced)) {
            // Kept in memory and tried again with the next one; the player
            // is told that progress is not being saved.
            announceSaveFailure();
            return;
        }
        unstored_.pop_front();
    }
}

void hGameControl::_cacheRuby(int delta, const std::string& receipt) {
    // m_nRuby has to be changed before this call: delta is only the step, and "Result" takes the
    // new total from the field. A gain of 30 on top of 120 sends deltaRuby 30 and Ruby 150.
    postCachedOperation("_cacheRuby", 91, "/ruby", [&](Writer& w) {
        number(w, "deltaRuby", delta);
        if (!receipt.empty()) string(w, "receipt", receipt);
        result(w, [&] { number(w, "Ruby", m_nRuby); });
    });
}

void hGameControl::_cacheGetRubyBonus(int rubies) {
    postCachedOperation("_cacheGetRubyBonus", 85, "/getRubyBonus", [&](Writer& w) {
        // This "Ruby" is the size of the bonus, the one inside "Result" the total afterwards.
        // withResult reads the inner one alone.
        number(w, "Ruby", rubies);
        result(w, [&] { number(w, "Ruby", m_nRuby); });
    });
}

void hGameControl::_cacheBonusCount() {
    postCachedOperation("_cacheBonusCount", 87, "/bonusCount", [&](Writer& w) {
        // Both numbers travel in one operation, so the synced copy cannot hold a new count beside
        // an old order.
        result(w, [&] {
            number(w, "BonusCount", m_nBonusPoint);
            number(w, "BonusOrder", m_nBonusOrder);
        });
    });
}

void hGameControl::_cacheClassicBestScore11() {
    postCachedOperation("_cacheClassicBestScore11", 88, "/classicBestScore11", [&](Writer& w) {
        result(w, [&] { number(w, "ClassicBestScore11", m_nClassicBestScore11); });
    });
}

void hGameControl::_cacheReview() {
    // etcGameData_Save calls this for eSaveKind_ReviewCount. The number sent is the field, so the
    // field has to be up to date by then.
    postCachedOperation("_cacheReview", 92, "/review",
                        [&](Writer& w) { result(w, [&] { number(w, "Review", m_nReviewCount); }); });
}

void hGameControl::_cacheSkin() {
    postCachedOperation("_cacheSkin", 93, "/skin",
                        [&](Writer& w) { result(w, [&] { number(w, "SkinId", m_nSkin); }); });
}

void hGameControl::_cacheSound() {
    postCachedOperation("_cacheSound", 94, "/sound", [&](Writer& w) {
        result(w, [&] {
            // Read from the live sound object, so the sound has to be switched before this is
            // called, as etcGameData_Save does.
            w.Key("Sound");
            w.Bool(progress::detail::soundOn());
        });
    });
}

void hGameControl::_cacheClearStage(int stars) {
    postCachedOperation("_cacheClearStage", 89, "/clearStage", [&](Writer& w) {
        // Stage and Star describe the one stage cleared, while "Result" carries the whole list:
        // StageInfos is a single text in the record and can only be replaced as a whole.
        number(w, "Stage", m_nNowStage);
        number(w, "Star", stars);
        result(w, [&] { string(w, "StageInfos", _stageInfos2String()); });
    });
}

void hGameControl::_cacheBuyBall(int ballKind) {
    postCachedOperation("_cacheBuyBall", 83, "/buyBall", [&](Writer& w) {
        // BallId is the ball bought. UsingBall comes from m_nNowBallKind and may be a different
        // one.
        number(w, "BallId", ballKind);
        result(w, [&] {
            number(w, "Ruby", m_nRuby);
            string(w, "OwnedBall", _ballList2String());
            number(w, "UsingBall", m_nNowBallKind);
        });
    });
}

void hGameControl::_cacheUseBall(int ballKind) {
    postCachedOperation("_cacheUseBall", 84, "/useBall", [&](Writer& w) {
        number(w, "BallId", ballKind);
        result(w, [&] {
            string(w, "OwnedBall", _ballList2String());
            number(w, "UsingBall", m_nNowBallKind);
        });
    });
}

void hGameControl::_cacheUseProp(int itemType) {
    postCachedOperation("_cacheUseProp", 82, "/useProp", [&](Writer& w) {
        number(w, "UsedPropId", itemType);
        result(w, [&] {
            number(w, "Ruby", m_nRuby);
            string(w, "Props", _itemNums2String());
        });
    });
}

void hGameControl::_cacheGetItemBonus(int itemType, int count) {
    postCachedOperation("_cacheGetItemBonus", 86, "/getItemBonus", [&](Writer& w) {
        number(w, "ItemId", itemType);
        number(w, "DeltaCount", count);
        // Ruby is not part of this result, so the synced copy keeps the total it had.
        result(w, [&] { string(w, "Props", _itemNums2String()); });
    });
}

void hGameControl::_cacheBuyPackage(int package, const std::string& receipt) {
    postCachedOperation("_cacheBuyPackage", 90, "/buyPackage", [&](Writer& w) {
        number(w, "giftId", package);
        if (!receipt.empty()) string(w, "receipt", receipt);
        result(w, [&] {
            number(w, "Ruby", m_nRuby);
            string(w, "Props", _itemNums2String());
        });
    });
}

void hGameControl::_cacheTodayBonus(int day) {
    postCachedOperation("_cacheTodayBonus", 95, "/todayBonus", [&](Writer& w) {
        // m_llNowTime counts milliseconds, which do not fit the 32-bit int that number() takes.
        w.Key("CheckedTs");
        w.Int64(m_llNowTime);
        number(w, "TodayBonusId", day);
        result(w, [&] {
            number(w, "Ruby", m_nRuby);
            string(w, "Props", _itemNums2String());
            number(w, "TodayBonusId", m_nTodayBonusCount);
        });
    });
}

// ---- check-in state ----

void hGameControl::checkTodayBonus() {
    if (!accountNetwork_) return;
    // The callback holds this, so hGameControl has to outlive the request. A refused post is
    // answered right here, which means kUpdateQiaodao can go out before checkTodayBonus returns.
    AccountCallback then = [this](const AccountAnswer& answer) { _afterCheckTodayBonus(answer); };
    if (!accountNetwork_->postGame(kKeyTodayBonus, "", then)) then(AccountAnswer::refused());
}

void hGameControl::_afterCheckTodayBonus(const AccountAnswer& answer) {
    auto& notices = engine::NotificationCenter::instance();
    auto failed = [&] {
        m_eTodayBonusState = eTodayBonus_Unknown;
        notices.postNotification(kUpdateQiaodao);
    };
    if (!answer.success || answer.content.empty()) return failed();
    rapidjson::Document json;
    json.Parse(answer.content.c_str(), answer.content.size());
    const rapidjson::Value* code = answerCode(json);
    if (!code) {
        engine::logf("[kyx] parse error! _afterCheckTodayBonus, %s", shown(answer.content).c_str());
        return failed();
    }
    // The server's clock, when the answer carries a usable one.
    std::optional<std::int64_t> nowTime;
    // json may be searched because answerCode has already shown it to be an object; data needs its
    // own check for the same reason.
    auto data = json.FindMember("data");
    if (data != json.MemberEnd() && data->value.IsObject()) {
        auto now = data->value.FindMember("nowTime");
        if (now != data->value.MemberEnd() && now->value.IsInt64() && now->value.GetInt64() >= 0)
            nowTime = now->value.GetInt64();
    }
    // Code 0 needs the clock, since the state comes from comparing the server's UTC date with the
    // last date taken. Code 0 without a clock, or a code other than 0 and 1, leaves state and
    // countdown as they were.
    if (code->GetInt() == 0 && nowTime) {
        m_llNowTime = *nowTime;
        const std::int64_t seconds = *nowTime / 1000;
        m_eTodayBonusState =
            utcDate(seconds) == m_sLastTodayBonusDate ? eTodayBonus_Taken : eTodayBonus_Available;
        m_fTodayElapsed = 0;
        // Seconds to the next UTC midnight, from 1 to 86400. A nowTime of 1700000000000 gives
        // second 1700000000, a day that starts at 1699920000 and so 6400 seconds left.
        m_nTodayRemain = static_cast<int>(startOfUtcDay(seconds) + kDaySeconds - seconds);
    } else if (code->GetInt() == 1) {
        // Code 1 means taken, whatever the date says. Without a clock second 0 stands in, and the
        // countdown gets a full day of 86400.
        const std::int64_t seconds = nowTime ? *nowTime / 1000 : 0;
        m_fTodayElapsed = 0;
        m_nTodayRemain = static_cast<int>(startOfUtcDay(seconds) + kDaySeconds - seconds);
        m_eTodayBonusState = eTodayBonus_Taken;
    }
    engine::logf("[kyx] can get today bonus = %d", static_cast<int>(m_eTodayBonusState));
    notices.postNotification(kUpdateQiaodao);
}

// ---- video counts ----

void hGameControl::checkVideoNum(int kind) {
    if (!accountNetwork_) return;
    const char* body = nullptr;
    // Kind 0 asks for the status of both counts. Kind 1 consumes playVideo and kind 2 signVideo,
    // the reverse of the order in which kind 0 lists them.
    switch (kind) {
        case 0:
            body = R"([{"key":"signVideo","commond":"status"},{"key":"playVideo","commond":"status"}])";
            break;
        case 1:
            body = R"([{"key":"playVideo","commond":"consume"}])";
            break;
        case 2:
            body = R"([{"key":"signVideo","commond":"consume"}])";
            break;
        default:
            engine::logError("[kyx] checkVideoNum: no video request of kind %d", kind);
            return;
    }
    AccountCallback then = [this](const AccountAnswer& answer) { _afterCheckVideoNum(answer); };
    if (!accountNetwork_->postGame(kKeyVideoNum, body, then)) then(AccountAnswer::refused());
}

void hGameControl::_afterCheckVideoNum(const AccountAnswer& answer) {
    engine::logf("[kyx] ++++++++++++  _afterCheckVideoNum");
    if (!answer.success || answer.content.empty()) {
        // 0 marks the counts as unconfirmed; the numbers themselves stay as they were.
        m_nVideoNumChecked = 0;
        return;
    }
    rapidjson::Document json;
    json.Parse(answer.content.c_str(), answer.content.size());
    const rapidjson::Value* code = answerCode(json);
    if (!code) {
        engine::logf("[kyx] parse error! _afterCheckVideoNum, %s", shown(answer.content).c_str());
        m_nVideoNumChecked = 0;
        return;
    }
    if (code->GetInt() == 0) {
        auto data = json.FindMember("data");
        if (data != json.MemberEnd() && data->value.IsArray()) {
            for (const auto& entry : data->value.GetArray()) {
                // A bad entry is passed over by itself, so one damaged count does not cost the
                // other. The value must be a text such as "3"; the bare number 3 is skipped.
                if (!entry.IsObject()) continue;
                auto key = entry.FindMember("key");
                auto value = entry.FindMember("value");
                if (key == entry.MemberEnd() || value == entry.MemberEnd() || !key->value.IsString() ||
                    !value->value.IsString())
                    continue;
                const std::string text(value->value.GetString(), value->value.GetStringLength());
                int count = 0;
                if (!base::parseNumber(text, count)) {
                    engine::logError("[kyx] video count \"%s\" is not a number; skipped",
                                     shown(text).c_str());
                    continue;
                }
                const std::string name = key->value.GetString();
                if (name == "signVideo") m_nSignVideoNum = count;
                if (name == "playVideo") m_nPlayVideoNum = count;
            }
        }
        m_nVideoNumChecked = 1;
    } else if (code->GetInt() == 1) {
        // Code 1 is a valid answer as well: both counts become 0 and are marked as checked. The
        // remaining codes keep the old counts and mark them unchecked.
        m_nSignVideoNum = 0;
        m_nPlayVideoNum = 0;
        m_nVideoNumChecked = 1;
    } else {
        m_nVideoNumChecked = 0;
    }
    engine::NotificationCenter::instance().postNotification(kUpdateQiaodao);
}
