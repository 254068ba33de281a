// The account of hGameControl: the account file, the guest login, the record
// pull and push, the record JSON both ways, and the two recoveries from an
// operation cache the server declared out of sync.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "analytics/ReportUtil.h"
#include "base/Record.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "progress/detail/RecordText.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"

using engine::FileUtil;
using engine::Value;
using engine::ValueMap;
using progress::detail::kAccountBase;
using progress::detail::soundOn;

namespace {

// A long or binary answer is cut in the log.
std::string shown(const std::string& text) {
    return progress::detail::shownInLog(text, 512);
}

constexpr const char* kGuestType = "guest";
// Sent as the key of postGame. The push carries the whole record as its body; the pull sends an
// empty one.
constexpr const char* kKeyPush = "1001";
constexpr const char* kKeyPull = "1002";
// A token goes into request headers; anything but visible ASCII could
// change what the request says.
constexpr std::size_t kMaxTokenLength = 256;

// Both ways a token enters go through here: the account file and the login answer. Empty text
// fails, so an account without a token is refused. A space (0x20) and DEL (0x7f) lie just outside
// the accepted range; a length of exactly 256 passes.
bool isHeaderSafe(const std::string& text) {
    if (text.empty() || text.size() > kMaxTokenLength) return false;
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// What __parseJson2Record takes from a record, gathered before any field
// changes so that a bad record changes nothing.
struct PulledRecord {
    std::vector<int> stages;
    std::array<int, 6> items{};
    std::vector<int> balls;
    int ruby = 0, bonusCount = 0, review = 0, classicBest = 0, usingBall = 0, skin = 0, todayBonus = 0,
        bonusOrder = 0;
    bool sound = false;
    // Stays empty when the record has no such member, so that __parseJson2Record keeps the date it
    // has. A missing number, by contrast, overwrites its field with 0.
    std::optional<std::string> lastTodayBonusDate;
};

// The reason the record cannot be taken, or "" when it can: the record's
// rules are the server's own, read leniently (base/Record.h).
std::string readPulledRecord(const rapidjson::Value& json, PulledRecord& out) {
    std::string why;
    const std::optional<record::Record> pulled =
        record::Record::fromJson(json, record::Limits{.lenient = true}, why);
    if (!pulled) return why;
    const record::Record& r = *pulled;
    out.stages = r[record::StageInfos].list;
    // A record always has stage 1 to play.
    if (out.stages.empty()) out.stages = {0};
    out.items.fill(0);
    const std::vector<int>& items = r[record::Props].list;
    std::copy_n(items.begin(), std::min(items.size(), out.items.size()), out.items.begin());
    out.balls = r[record::OwnedBall].list;
    // Every Int member's range lies within int.
    auto number = [&](record::Member member) { return static_cast<int>(r[member].number); };
    out.ruby = number(record::Ruby);
    out.bonusCount = number(record::BonusCount);
    out.review = number(record::Review);
    out.classicBest = number(record::ClassicBestScore11);
    out.usingBall = number(record::UsingBall);
    out.skin = number(record::SkinId);
    out.todayBonus = number(record::TodayBonusId);
    out.bonusOrder = number(record::BonusOrder);
    out.sound = r[record::Sound].flag;
    if (r[record::LastTodayBonusDate].present) out.lastTodayBonusDate = r[record::LastTodayBonusDate].text;
    return {};
}

}  // namespace

// ---- start-up ----

void hGameControl::_initAccount() {
    if (!accountNetwork_) {
        // A run with no server to speak to (tests, replays) plays the
        // record on this device and never logs in.
        _accountData_load();
        _loadAllGameData(m_sUserId);
        return;
    }
    m_eLoginState = eLoginState_Logging;
    _accountData_load();
    if (m_sUserId.empty()) {
        // Until an account adopts it, the device's own record is the one
        // played: a first launch without network keeps what it plays.
        _loadAllGameData("");
        _loginGuestAccount();
        return;
    }
    if (accountNetwork_) accountNetwork_->setGameHttpHeader();
    if (m_sAccountType != kGuestType) {
        engine::logError("[kyx] account type \"%s\" is not one this game logs in; no login",
                         shown(m_sAccountType).c_str());
        return;
    }
    _loadAllGameData(m_sUserId);
    if (accountNetwork_) syncedRecord_ = accountNetwork_->syncedRecord(m_sUserId);
    followSyncedRecord();
    // An account whose first push never succeeded has no copy on the server
    // either, and pushes as one the kit asks to fix.
    if (accountNetwork_ && (accountNetwork_->needFix(m_sUserId) || !m_bMerged)) {
        engine::logf("[kyx] start fix!!!!!!");
        pushWholeRecord();
        return;
    }
    completeLogin();
}

void hGameControl::restartAccountLogin() {
    // With a request under way or a login done, a second start would post the login or the push
    // again. Other states, such as a failed login, go on.
    if (m_eLoginState == eLoginState_Logging || m_eLoginState == eLoginState_Success) return;
    // Memory is the master copy: the fields are not cleared again.
    _initAccount();
}

// ---- the account file ----

void hGameControl::_accountData_load() {
    const std::string path = _getRecordFilename(kAccountBase, "");
    auto text = FileUtil::instance().readText(path, FileUtil::kMaxDocumentBytes);
    if (!text) return;
    auto keys = FileUtil::valueMapFromXml(*text, path);
    if (!keys) {
        engine::logError("[kyx] account file %s does not parse; treated as missing", path.c_str());
        return;
    }
    auto read = [&](const char* key, std::string& field) {
        auto it = keys->find(key);
        // A key the file lacks leaves the field as it was.
        if (it != keys->end()) field = it->second.asString();
    };
    // Read into locals first, so that a file refused below changes neither the id nor the token.
    std::string userId, token;
    read("UserId", userId);
    read("Token", token);
    // The id names record files and both go into request headers: an
    // account file holding anything else is not an account.
    const bool digits =
        !userId.empty() && userId.find_first_not_of("0123456789") == std::string::npos && userId.size() < 20;
    // An empty id is let through: it means no account yet, and _initAccount then takes the guest
    // login. Otherwise the id may have up to 19 digits, as many as the largest signed 64-bit
    // integer, which is the type the login answer is read as.
    if (!userId.empty() && (!digits || !isHeaderSafe(token))) {
        engine::logError("[kyx] account file %s holds no usable account; treated as missing", path.c_str());
        return;
    }
    m_sUserId = userId;
    m_sToken = token;
    read("LoginScene", m_sLoginScene);
    read("AccountType", m_sAccountType);
    auto merged = keys->find("Merged");
    if (merged != keys->end()) m_bMerged = merged->second.asBool();
}

void hGameControl::accountData_save(const std::string& uid, const std::string& token,
                                    const std::string& scene, const std::string& type, bool merged) {
    const std::string path = _getRecordFilename(kAccountBase, "");
    ValueMap keys;
    // Starts from the keys already in the file, so that keys not set below survive the rewrite. A
    // file that is missing or does not parse gives an empty map to start from.
    if (auto text = FileUtil::instance().readText(path, FileUtil::kMaxDocumentBytes))
        if (auto loaded = FileUtil::valueMapFromXml(*text, path)) keys = std::move(*loaded);
    keys["UserId"] = uid;
    keys["Token"] = token;
    keys["LoginScene"] = scene;
    keys["AccountType"] = type;
    keys["Merged"] = std::to_string(merged ? 1 : 0);
    writeRecordFile(keys, path);
}

void hGameControl::_accountData_save(bool merged) {
    // The field changes together with the file, since _initAccount and _afterPushAccountRecord
    // decide by the field.
    m_bMerged = merged;
    accountData_save(m_sUserId, m_sToken, m_sLoginScene, m_sAccountType, merged);
}

std::string hGameControl::generateLoginScene() {
    // A source of its own: drawing from the game's would shift every later
    // draw of a seeded run.
    engine::Random random(static_cast<std::uint64_t>(nowMillis()));
    return std::to_string(random.range(0, 9999));
}

// ---- guest login, pull, push ----

void hGameControl::_loginGuestAccount() {
    // Drawn before setLoginHttpHeader, because the front reads the login headers from the account
    // texts.
    m_sLoginScene = generateLoginScene();
    if (!accountNetwork_) {
        engine::logf("[kyx] no network front; the guest login waits for the next start");
        return;
    }
    accountNetwork_->setLoginHttpHeader();
    AccountCallback then = [this](const AccountAnswer& answer) { _afterLoginGuestAccount(answer); };
    // The post takes the callback by value, so it can still be called here. A refused post thus
    // runs the same failure path as a lost connection and the login ends with code 1 instead of
    // waiting forever.
    if (!accountNetwork_->postLogin(then)) then(AccountAnswer::refused());
}

void hGameControl::_afterLoginGuestAccount(const AccountAnswer& answer) {
    // 1 is a failed request, 2 an empty answer or a status other than "ok", 3 an answer that is no
    // JSON object or has no usable id and token. A success returns from inside, so 0 is not
    // reported below.
    int code = 0;
    if (!answer.success) {
        code = 1;
    } else if (answer.content.empty()) {
        code = 2;
    } else {
        rapidjson::Document json;
        json.Parse(answer.content.c_str(), answer.content.size());
        if (json.HasParseError() || !json.IsObject()) {
            code = 3;
        } else {
            auto status = json.FindMember("status");
            if (status == json.MemberEnd() || !status->value.IsString() ||
                std::string(status->value.GetString()) != "ok") {
                code = 2;
            } else {
                auto id = json.FindMember("id");
                auto token = json.FindMember("token");
                // A positive 64-bit id prints as 1 to 19 digits, which is what _accountData_load
                // accepts at the next start.
                const bool idOk = id != json.MemberEnd() && id->value.IsInt64() && id->value.GetInt64() > 0;
                const bool tokenOk = token != json.MemberEnd() && token->value.IsString() &&
                                     isHeaderSafe(token->value.GetString());
                if (!idOk || !tokenOk) {
                    code = 3;
                } else {
                    // Kept apart from the current account until the pull is answered.
                    // _saveCurrentRecord2Account copies them over; a failure before that leaves
                    // m_sUserId and m_sToken unchanged.
                    m_sNewUserId = std::to_string(id->value.GetInt64());
                    m_sNewToken = token->value.GetString();
                    m_sNewAccountType = kGuestType;
                    _pullAccountRecord(m_sNewUserId, m_sNewToken);
                    return;
                }
            }
        }
    }
    engine::logf("[kyx] loginGuestAccount failed!");
    setLoginState(eLoginState_Fail, code);
}

void hGameControl::_pullAccountRecord(const std::string& uid, const std::string& token) {
    if (!accountNetwork_) return;
    // The account texts do not name the new account yet, so its id and token are added by hand
    // after the usual headers.
    accountNetwork_->setGameHttpHeader();
    accountNetwork_->addGameHeader("userId", uid);
    accountNetwork_->addGameHeader("token", token);
    AccountCallback then = [this](const AccountAnswer& answer) { _afterPullAccountRecord(answer); };
    if (!accountNetwork_->postGame(kKeyPull, "", then)) then(AccountAnswer::refused());
}

void hGameControl::_afterPullAccountRecord(const AccountAnswer& answer) {
    if (!answer.success) {
        engine::logf("[kyx] pullAccountRecord request failed!");
        setLoginState(eLoginState_Fail, 1);
        return;
    }
    int code = -100;
    if (!_parseJson2Record(answer.content, code)) {
        engine::logf("[kyx] parse error! _afterPullAccountRecord, %s", shown(answer.content).c_str());
        setLoginState(eLoginState_Fail, 5);
        return;
    }
    if (code == 0) {
        _saveCurrentRecord2Account(m_sNewUserId, m_sNewToken, m_sNewAccountType);
        setSyncedRecord(recordWithoutToken());
        completeLogin();
        return;
    }
    if (code == -1) {
        const bool fromBeforeAccounts = _hasLocalRecord();
        // Progress saved before accounts existed goes to the new account.
        if (fromBeforeAccounts) _loadAllGameData("");
        // The ball in use is owned before the record goes up, so that the
        // server's copy holds it as the device does.
        if (m_aHaveBallList.empty()) m_aHaveBallList.push_back(m_nNowBallKind);
        _saveCurrentRecord2Account(m_sNewUserId, m_sNewToken, m_sNewAccountType);
        if (fromBeforeAccounts) _delRecord("");
        // Merged once the server holds the pushed record.
        _accountData_save(false);
        pushWholeRecord();
        return;
    }
    engine::logf("[kyx] pullAccountRecord, code = %d", code);
    setLoginState(eLoginState_Fail, 4);
}

void hGameControl::_afterPushAccountRecord(const AccountAnswer& answer) {
    if (!answer.success) {
        engine::logf("[kyx] pushAccountRecord failed!");
        setLoginState(eLoginState_Fail, 1);
        return;
    }
    if (!m_bMerged) _accountData_save(true);
    // The server holds the whole record now: nothing is left to fix, and a
    // later launch must not push it again over what changed there since.
    if (accountNetwork_) accountNetwork_->clearNeedFix(m_sUserId);
    completeLogin();
    engine::logf("[kyx] pushAccountRecord suc!");
}

void hGameControl::pushWholeRecord() {
    if (!accountNetwork_) return;
    // The pushed record holds every change still waiting in the cache;
    // sent after it, they would be applied twice.
    accountNetwork_->switchAccount(m_sUserId);
    const int dropped = accountNetwork_->dropPendingOperations();
    if (dropped > 0) engine::logf("[kyx] %d cached operations carried by the pushed record", dropped);
    unstored_.clear();
    setSyncedRecord(recordWithoutToken());
    const std::string record = _buildRecord2Json();
    AccountCallback then = [this](const AccountAnswer& answer) { _afterPushAccountRecord(answer); };
    if (!accountNetwork_->postGame(kKeyPush, record, then)) then(AccountAnswer::refused());
}

void hGameControl::completeLogin() {
    if (accountNetwork_) {
        accountNetwork_->setGameHttpHeader();
        accountNetwork_->switchAccount(m_sUserId);
    }
    _afterLogin();
    storeWaitingOperations();
    // Connecting the cache holds its operations back; they go out from here
    // on, or an account's changes would never reach the server.
    if (accountNetwork_) accountNetwork_->setHttpCacheSendable(true);
    setLoginState(eLoginState_Success, 0);
}

void hGameControl::_saveCurrentRecord2Account(const std::string& uid, const std::string& token,
                                              const std::string& type) {
    // Set before the saves, because the id names the record files they write.
    m_sUserId = uid;
    m_sToken = token;
    m_sAccountType = type;
    _saveAllStages();
    _saveAllSavedGameData();
    _saveAllEtcGameData();
    _accountData_save(true);
}

void hGameControl::_afterLogin() {
    engine::logf("[kyx] ++++++++++++  _afterLogin");
    m_bAfterLogin = true;
    ReportUtil::ReportComputeEvent("StarSum", {{"Star", std::to_string(m_nTotalStar)}});
    // A pulled record with an empty OwnedBall passes the checks, so the list can be empty here.
    // The ball in use is then taken as owned, and saved.
    if (m_aHaveBallList.empty()) {
        m_aHaveBallList.push_back(m_nNowBallKind);
        gameData_Save(eSaveKind_GetBallList, 0);
    }
    if (accountNetwork_) accountNetwork_->connectCache();
}

void hGameControl::setLoginState(eLoginState state, int err) {
    m_eLoginState = state;
    m_nLoginErrCode = err;
    engine::logDebug("[kyx] login state, state = %d, errcode = %d", static_cast<int>(state), err);
    auto& notices = engine::NotificationCenter::instance();
    if (state == eLoginState_Success) notices.postNotification(kAfterLoginSuc);
    if (state == eLoginState_Fail) notices.postNotification(kAfterLoginFail, engine::BoxedValue::create(err));
}

// ---- the record JSON ----

namespace {

// Writes the keys readPulledRecord reads, so a new member has to be added in both places. Token
// and SaveDay go out but are not taken back from a pulled record.
void writeRecord(const hGameControl& c, bool withToken, rapidjson::Writer<rapidjson::StringBuffer>& w) {
    auto string = [&](const char* key, const std::string& value) {
        w.Key(key);
        w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    };
    auto number = [&](const char* key, int value) {
        w.Key(key);
        w.Int(value);
    };
    w.StartObject();
    if (withToken) string("Token", c.m_sToken);
    string("StageInfos", c._stageInfos2String());
    string("Props", c._itemNums2String());
    number("Ruby", c.m_nRuby);
    number("BonusCount", c.m_nBonusPoint);
    number("Review", c.m_nReviewCount);
    w.Key("Sound");
    // Taken from the sound settings, where __parseJson2Record also puts the pulled value; the
    // record has no field of its own for it.
    w.Bool(soundOn());
    number("ClassicBestScore11", c.m_nClassicBestScore11);
    string("OwnedBall", c._ballList2String());
    number("UsingBall", c.m_nNowBallKind);
    number("SkinId", c.m_nSkin);
    number("TodayBonusId", c.m_nTodayBonusCount);
    number("BonusOrder", c.m_nBonusOrder);
    string("LastTodayBonusDate", c.m_sLastTodayBonusDate);
    if (c.m_pSaveDay) string("SaveDay", *c.m_pSaveDay);
    w.EndObject();
}

}  // namespace

std::string hGameControl::recordWithoutToken() const {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writeRecord(*this, false, writer);
    return std::string(text.GetString(), text.GetSize());
}

void hGameControl::setSyncedRecord(const std::string& record) {
    syncedRecord_ = record;
    if (accountNetwork_ && !m_sUserId.empty()) accountNetwork_->setSyncedRecord(m_sUserId, record);
}

void hGameControl::followSyncedRecord() {
    if (syncedRecord_.empty()) return;
    rapidjson::Document synced, current;
    synced.Parse(syncedRecord_.c_str(), syncedRecord_.size());
    const std::string own = recordWithoutToken();
    current.Parse(own.c_str(), own.size());
    if (synced.HasParseError() || !synced.IsObject() || !current.IsObject()) {
        engine::logError("[kyx] the synced record of account %s does not read; the record files stand",
                         m_sUserId.c_str());
        return;
    }
    std::string differing;
    for (auto& member : synced.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        // Neither is a field the record takes from a copy.
        if (name == "Token" || name == "SaveDay") continue;
        auto mine = current.FindMember(member.name);
        if (mine != current.MemberEnd() && mine->value == member.value) continue;
        differing += (differing.empty() ? "" : ", ") + name;
        if (mine != current.MemberEnd())
            mine->value.CopyFrom(member.value, current.GetAllocator());
        else
            current.AddMember(rapidjson::Value(member.name, current.GetAllocator()),
                              rapidjson::Value(member.value, current.GetAllocator()), current.GetAllocator());
    }
    if (differing.empty()) return;
    rapidjson::StringBuffer merged;
    rapidjson::Writer<rapidjson::StringBuffer> writer(merged);
    current.Accept(writer);
    engine::logf(
        "[kyx] the record files differ from the operation cache in %s (a change was cut off); "
        "the record follows the cache",
        differing.c_str());
    if (!__parseJson2Record(std::string(merged.GetString(), merged.GetSize()))) return;
    m_nTotalStar = 0;
    for (int result : m_aStageResultInfo) m_nTotalStar += std::max(result, 0);
    writeWholeRecord(RecordFile::Stage);
    writeWholeRecord(RecordFile::Game);
    _saveAllEtcGameData();
}

std::string hGameControl::_buildRecord2Json() {
    // The record is written twice: the full text goes to the server, the one without the token to
    // the log.
    rapidjson::StringBuffer full, logged;
    rapidjson::Writer<rapidjson::StringBuffer> fullWriter(full), loggedWriter(logged);
    writeRecord(*this, true, fullWriter);
    writeRecord(*this, false, loggedWriter);
    if (!fullWriter.IsComplete()) {
        engine::logError("[kyx] _buildRecord2Json, create json failed!");
        return {};
    }
    engine::logf("[kyx] _buildRecord2Json, json = %s", logged.GetString());
    return std::string(full.GetString(), full.GetSize());
}

// The answer has the form {"code":0,"data":"..."}, where data is a string that holds the record as
// JSON and so is parsed a second time. True means the answer was understood, not that a record
// came: {"code":-1} gives true and changes no field. Callers must look at both the result and the
// code.
bool hGameControl::_parseJson2Record(const std::string& text, int& code) {
    rapidjson::Document json;
    json.Parse(text.c_str(), text.size());
    if (json.HasParseError() || !json.IsObject()) return false;
    auto member = json.FindMember("code");
    if (member == json.MemberEnd() || !member->value.IsInt()) return false;
    code = member->value.GetInt();
    if (code != 0) return true;
    auto data = json.FindMember("data");
    if (data == json.MemberEnd() || !data->value.IsString()) return false;
    return __parseJson2Record(std::string(data->value.GetString(), data->value.GetStringLength()));
}

bool hGameControl::__parseJson2Record(const std::string& text) {
    rapidjson::Document json;
    json.Parse(text.c_str(), text.size());
    PulledRecord record;
    // A parse error is looked at first, since the document holds no usable value then.
    // readPulledRecord refuses anything but an object, which the member calls further down rely
    // on.
    const std::string why = json.HasParseError() ? "not JSON" : readPulledRecord(json, record);
    if (!why.empty()) {
        engine::logError("[kyx] pulled record refused (%s); the local record is kept", why.c_str());
        return false;
    }
    // The record is logged without its token, which a stored copy may hold.
    if (json.HasMember("Token")) json.RemoveMember("Token");
    rapidjson::StringBuffer logged;
    rapidjson::Writer<rapidjson::StringBuffer> writer(logged);
    json.Accept(writer);
    engine::logf("!!= %s", logged.GetString());

    // Nothing below can refuse the record, so the fields change all together or not at all. Only
    // memory changes; saving to files is left to the callers.
    m_aStageResultInfo = std::move(record.stages);
    m_aItemNum = record.items;
    m_aHaveBallList = std::move(record.balls);
    m_nRuby = record.ruby;
    m_nBonusPoint = record.bonusCount;
    m_nReviewCount = record.review;
    m_nClassicBestScore11 = record.classicBest;
    m_nNowBallKind = record.usingBall;
    m_nSkin = record.skin;
    m_nTodayBonusCount = record.todayBonus;
    m_nBonusOrder = record.bonusOrder;
    if (hSound* sound = hSound::getInstance()) sound->m_bSoundOn = record.sound;
    if (record.lastTodayBonusDate) m_sLastTodayBonusDate = *record.lastTodayBonusDate;
    return true;
}

// ---- recoveries ----

void hGameControl::reInit() {
    m_eLoginState = eLoginState_Logging;
    AccountCallback then = [this](const AccountAnswer& answer) {
        _afterPullAccountRecordWhenInvalid(answer);
    };
    // Answered as a failed request, so that a listener waiting for kOnReInitOver still hears of
    // the end.
    if (!accountNetwork_) {
        engine::logf("[kyx] reInit: no network front, no pull");
        then(AccountAnswer::refused());
        return;
    }
    // Held back while the pull is under way: an operation sent now would be based on a record
    // about to be replaced. After a failure they stay held until a later login or recovery
    // succeeds.
    accountNetwork_->setHttpCacheSendable(false);
    if (!accountNetwork_->postGame(kKeyPull, "", then)) then(AccountAnswer::refused());
}

void hGameControl::_afterPullAccountRecordWhenInvalid(const AccountAnswer& answer) {
    int code = -100;
    int err = 0;
    if (!answer.success) {
        engine::logf("[kyx] pullAccountRecordWhenInvalid failed!");
        err = 1;
    } else if (!_parseJson2Record(answer.content, code)) {
        engine::logf("[kyx] parse error! _afterPullAccountRecordWhenInvalid");
        err = 7;
    } else if (code != 0) {
        engine::logf("[kyx] pullAccountRecordWhenInvalid, code = %d", code);
        err = 6;
    }
    auto& notices = engine::NotificationCenter::instance();
    if (err != 0) {
        setLoginState(eLoginState_Fail, err);
        notices.postNotification(kOnReInitOver, engine::BoxedValue::create(false));
        return;
    }
    // The server's copy replaced the record; operations still waiting were
    // built on the record it replaced and would change the copy behind the
    // device's back.
    if (accountNetwork_) {
        const int dropped = accountNetwork_->dropPendingOperations();
        if (dropped > 0)
            engine::logf("[kyx] reInit: %d cached operations of the replaced record dropped", dropped);
    }
    _delRecord(m_sUserId);
    _saveAllStages();
    _saveAllSavedGameData();
    _saveAllEtcGameData();
    unstored_.clear();
    setSyncedRecord(recordWithoutToken());
    if (accountNetwork_) accountNetwork_->setHttpCacheSendable(true);
    setLoginState(eLoginState_Success, 0);
    notices.postNotification(kOnReInitOver, engine::BoxedValue::create(true));
}

void hGameControl::reLoginAccount() {
    // The revoked account's waiting operations would be refused again and
    // again; their changes are in the record the new account pushes.
    if (accountNetwork_) {
        accountNetwork_->setHttpCacheSendable(false);
        const int dropped = accountNetwork_->dropPendingOperations();
        if (dropped > 0)
            engine::logf("[kyx] reLoginAccount: %d cached operations of the old account dropped", dropped);
    }
    _delRecord(m_sUserId);
    _delAccount();
    m_sUserId.clear();
    m_sToken.clear();
    m_sLoginScene.clear();
    m_sAccountType.clear();
    m_bMerged = false;
    m_bAfterLogin = false;
    syncedRecord_.clear();
    unstored_.clear();
    // Until the new account adopts it, the record lives in the device's own
    // files, so that a login that fails now still carries it over later.
    _delRecord("");
    _saveAllStages();
    _saveAllSavedGameData();
    _saveAllEtcGameData();
    _loginGuestAccount();
}
