/*
 * Starts a day's game from a seed computed from its date, and carries a run's score to the server
 * and the answer back to the result screen. startDaily marks the attempt, seeds the random
 * generator and hands over the date before the scene is created. Every outcome of submitScore goes
 * through answerOnResult, which stores the answer and then shows it if a result layer is up. One
 * stored answer serves the whole program, so a later one replaces it.
 */
#include "game/Daily.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "base/Dates.h"
#include "base/Fnv.h"
#include "engine/Director.h"
#include "engine/Random.h"
#include "engine/UserDefault.h"
#include "game/VortalinGame.h"
#include "hud/ResultLayer.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"

namespace daily {
namespace {

// The last date whose attempt was the scored one.
constexpr const char* kScoredDateKey = "DailyScoredDate";

}  // namespace

bool isDate(const std::string& text) {
    return base::isDailyDate(text);
}

// An unreadable date gives 0, the same as the first day of the count, so startDaily checks isDate
// before comparing days.
std::int64_t dayNumber(const std::string& date) {
    const auto day = base::parseIsoDate(date);
    return day ? base::dayNumber(*day) : 0;
}

std::string utcDate(std::int64_t seconds) {
    return base::isoDate(base::utcDay(seconds));
}

// Prefix and date text together fix the seed; changing either the prefix or the hash would change
// the game of every day.
std::uint64_t seedOf(const std::string& date) {
    return base::fnv1a64("vortalin-daily-" + date);
}

std::string today() {
    return utcDate(hGameControl::getInstance()->nowSeconds());
}

namespace {

// Does nothing when the game has gone or its result layer is of another type, as can happen when a
// reply comes late; the answer is still kept in lastAnswer.
void showOnResult(const BoardAnswer& board) {
    if (!VortalinGame::isInstance()) return;
    if (auto* result = dynamic_cast<ResultLayer*>(VortalinGame::getInstance()->resultLayer()))
        result->showDailyBoard(board);
}

BoardAnswer& lastAnswer() {
    static BoardAnswer answer;
    return answer;
}

void answerOnResult(BoardAnswer answer) {
    lastAnswer() = std::move(answer);
    showOnResult(lastAnswer());
}

}  // namespace

const BoardAnswer& lastBoardAnswer() {
    return lastAnswer();
}

BoardAnswer readBoardAnswer(long status, const std::string& body, const std::string& me) {
    // A refusal (a score already in, a replay that does not verify) comes as
    // a client error; anything else that is not a board is no answer.
    if (status >= 400 && status < 500) return {"refused", 0, {}, me};
    rapidjson::Document json;
    // The body is parsed only for a 2xx status, and IsObject must hold before the member lookups
    // below.
    if (status < 200 || status >= 300 || json.Parse(body.c_str()).HasParseError() || !json.IsObject())
        return {"offline", 0, {}, me};
    // Each HasMember comes before its operator[], because rapidjson asserts on a missing member. A
    // readable reply with a code other than 0 counts as refused, not offline.
    if (!json.HasMember("code") || !json["code"].IsInt() || json["code"].GetInt() != 0 ||
        !json.HasMember("top") || !json["top"].IsArray())
        return {"refused", 0, {}, me};
    BoardAnswer answer{"ranked", 0, {}, me};
    // A missing rank stays 0 and a negative one becomes 0.
    if (json.HasMember("rank") && json["rank"].IsInt64())
        answer.rank = std::max<std::int64_t>(json["rank"].GetInt64(), 0);
    for (const auto& entry : json["top"].GetArray()) {
        // Counts accepted entries, so a malformed one that is skipped does not use up a place. The
        // server's order is kept.
        if (answer.top.size() == DailyBoard::kTop) break;
        if (!entry.IsObject() || !entry.HasMember("user") || !entry["user"].IsInt64() ||
            !entry.HasMember("score") || !entry["score"].IsInt64())
            continue;
        answer.top.push_back({entry["user"].GetInt64(), entry["score"].GetInt64()});
    }
    return answer;
}

void submitScore(const std::string& date, int score, const std::string& replay) {
    hGameControl* control = hGameControl::getInstance();
    // The server is checked before the account, so a signed-out player with no server set gets
    // "offline", not "signin".
    if (NetHandler::getServerUrl().empty()) {
        answerOnResult({"offline", 0, {}, {}});
        return;
    }
    if (control->getUserId().empty() || control->getToken().empty()) {
        answerOnResult({"signin", 0, {}, {}});
        return;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("date");
    w.String(date.c_str());
    w.Key("score");
    w.Int(score);
    w.Key("replay");
    w.String(replay.c_str(), static_cast<rapidjson::SizeType>(replay.size()));
    w.EndObject();
    // Copied into the callback, so the reply marks the account that submitted even if another has
    // signed in since.
    const std::string me = control->getUserId();
    // Set before the request is posted; afterwards it could overwrite an answer that had already
    // arrived.
    answerOnResult({"waiting", 0, {}, me});
    NetHandler::getSingleton()->postHttpTask(
        NetHandler::kHttpLoop, tavibridge::eHttpReqType_Game, NetHandler::getServerUrl() + "/daily/submit",
        buffer.GetString(), static_cast<int>(buffer.GetSize()),
        [me](tavibridge::HttpResponse* response) {
            // The HTTP status; 0 when no server answered (a negative code is the transfer's).
            long status = 0;
            if (response && response->m_bSuccess) status = 200;
            // A failed reply with code 403 passes on 403 and reads as refused; a code of -1
            // becomes 0 and reads as offline, as does a null response.
            if (response && !response->m_bSuccess) status = std::max<long>(response->m_llResultCode, 0);
            answerOnResult(readBoardAnswer(status, response ? response->m_sContent : "", me));
        },
        false);
}

bool startDaily(const std::string& date, std::string& error) {
    if (!isDate(date)) {
        error = "start daily takes a date YYYY-MM-DD, not \"" + date.substr(0, 20) + "\"";
        return false;
    }
    // Past days may be played and today's too; only later ones are refused.
    if (dayNumber(date) > dayNumber(today())) {
        error = "the daily of " + date + " is not open yet (today is " + today() + ")";
        return false;
    }
    engine::UserDefault& store = engine::UserDefault::instance();
    const bool scored = store.getString(kScoredDateKey) != date;
    if (scored) {
        // Stored before the game is built, so abandoning the run does not make the next try at
        // this date a scored one.
        store.setString(kScoredDateKey, date);
        store.flush();
    }
    hGameControl* control = hGameControl::getInstance();
    control->m_nGameMode = eGameMode_Classic11;
    // Everything drawn from here on, the rows included, starts from the date.
    engine::Random::instance().seed(seedOf(date));
    // Must come before createScene, which is given no date of its own.
    VortalinGame::setNextDaily(date, scored);
    VortalinGame::destroyInstance();
    engine::Scene* scene = VortalinGame::createScene();
    if (!VortalinGame::isInstance()) {
        // Takes back the pending date, so that the next game started is not taken for a daily.
        VortalinGame::setNextDaily({}, false);
        control->m_nGameMode = eGameMode_None;
        error = "start daily " + date + ": the game could not start";
        return false;
    }
    engine::Director& director = engine::Director::instance();
    if (director.runningScene()) {
        director.replaceScene(scene);
    } else {
        director.runWithScene(scene);
    }
    return true;
}

}  // namespace daily
