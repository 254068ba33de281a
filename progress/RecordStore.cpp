// The record files of hGameControl: naming, the keys of each file, the save
// kinds, loading, full saves and deletes.
#include "progress/RecordStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <string_view>

#include "base/Dates.h"
#include "base/Numbers.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "progress/detail/RecordText.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"

using engine::FileUtil;
using engine::Value;
using engine::ValueMap;

using progress::detail::kAccountBase;
using progress::detail::shownInLog;
using progress::detail::soundOn;
using progress::detail::utcDate;

namespace progress::detail {

// The result is compared as text with m_sLastTodayBonusDate, which etcGameData_Save also fills
// through this function. A different format here would make the dates already stored in records
// stop matching.
std::string utcDate(std::int64_t seconds) {
    return base::checkInDate(base::utcDay(seconds));
}

// Without a sound object the answer is false, and that is then what a save writes and _cacheSound
// sends.
bool soundOn() {
    hSound* sound = hSound::getInstance();
    return sound && sound->m_bSoundOn;
}

// limit counts bytes of the input, and the dots come on top of it: "ab", a line feed and "cd" with
// limit 3 give "ab?...". The loop variable is unsigned so that bytes from 0x80 up compare as large
// numbers; a UTF-8 character becomes one '?' for each of its bytes.
std::string shownInLog(std::string_view text, std::size_t limit) {
    std::string shown;
    for (unsigned char c : text.substr(0, limit))
        shown += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    if (text.size() > limit) shown += "...";
    return shown;
}

}  // namespace progress::detail

namespace {

// A refused id goes to the log short.
constexpr std::size_t kShownId = 32;

// These names and the key texts below are the format on disk. A changed spelling no longer finds
// the records players already have.
constexpr const char* kStageBase = "mapcleardata";
constexpr const char* kGameBase = "savedGameData";
constexpr const char* kSettingsBase = "etcGameData";
// The flag file carries no user id, so all accounts on the device share it.
constexpr const char* kSavedGameFlagFile = "issavedGameData.txt";

constexpr const char* kNowStagePlayedKey = "NowStagePlayed";
constexpr const char* kSavedGameFlagKey = "bSavedGame";
// Loading looks only for the presence of an owned-ball key, never at this text, so writing another
// value for a ball would not take it away.
constexpr const char* kOwnedBallMark = "get";
// The stage maps are numbered from 1 and the package always carries at least
// this many, so counting starts just after.
constexpr int kGuaranteedStageMaps = 2999;

// The index counts from 0 while stages count from 1: stage 1 is stored under
// "m_aStageResultInfo[0]". _saveAllStages takes this form apart again, so the two must change
// together.
std::string stageKey(int index) {
    return "m_aStageResultInfo[" + std::to_string(index) + "]";
}

// Items run from 1 to 5, the same numbers that index m_aItemNum.
std::string itemKey(int item) {
    return "eSaveKind_ItemNum" + std::to_string(item);
}

std::string ownedBallKey(int ballKind) {
    return "eSaveKind_GetBallList" + std::to_string(ballKind);
}

Value decimal(int value) {
    return Value(std::to_string(value));
}

// An empty text passes, which lets _getRecordFilename build the name of a record that belongs to
// no account.
bool isDecimalDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// The dictionary of a record file; nullopt when it is missing, unreadable or
// does not parse. A file that is there but does not parse is logged once
// here, so that a damaged record is told apart from a new player's.
std::optional<ValueMap> readRecord(const std::string& path) {
    // An empty path is what _getRecordFilename gives for a refused id, so such a load ends here as
    // if the file were missing.
    if (path.empty()) return std::nullopt;
    auto& files = FileUtil::instance();
    auto text = files.readText(path, FileUtil::kMaxDocumentBytes);
    if (!text) return std::nullopt;
    auto keys = FileUtil::valueMapFromXml(*text, path);
    if (!keys) engine::logError("[kyx] record file %s does not parse; treated as missing", path.c_str());
    return keys;
}

// A null answer tells a missing key from a stored 0, and the loaders use that to leave a field
// alone. The pointer leads into keys and is good only while that map lives unchanged.
const Value* lookup(const ValueMap& keys, const std::string& key) {
    auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

void setSoundOn(bool on) {
    if (hSound* sound = hSound::getInstance()) sound->m_bSoundOn = on;
}

bool isGameFileKind(int kind) {
    // savedGameData_Save treats a kind without a case of its own as an item count. A kind added
    // here therefore needs a case there too, or its value lands under an item key.
    switch (kind) {
        case eSaveKind_Ruby:
        case eSaveKind_MultiWinCount:
        case eSaveKind_ItemNum1:
        case eSaveKind_ItemNum2:
        case eSaveKind_ItemNum3:
        case eSaveKind_ItemNum4:
        case eSaveKind_ItemNum5:
        case eSaveKind_ClassicBestScore11:
        case eSaveKind_GetBallList:
        case eSaveKind_ItemAll:
            return true;
        default:
            return false;
    }
}

// Kinds that carry their key name and value without further work.
const char* plainSettingsKey(int kind) {
    // Serves two purposes: the key text for the default case of etcGameData_Save, and, by being
    // null or not, the test in isSettingsFileKind for whether a kind belongs to the settings file.
    switch (kind) {
        case eSaveKind_ReviewCount:
            return "eSaveKind_ReviewCount";
        case eSaveKind_BonusPoint:
            return "eSaveKind_BonusPoint";
        case eSaveKind_Skin:
            return "eSaveKind_Skin";
        case eSaveKind_NowBallKind:
            return "eSaveKind_NowBallKind";
        case eSaveKind_TodayBonusCount:
            return "eSaveKind_TodayBonusCount";
        case eSaveKind_BonusOrder:
            return "eSaveKind_BonusOrder";
        case eSaveKind_ColorBlind:
            return "eSaveKind_ColorBlind";
        default:
            return nullptr;
    }
}

bool isSettingsFileKind(int kind) {
    // The kinds listed here have their own cases in etcGameData_Save. One added here without a
    // case there would reach the default branch, where plainSettingsKey gives null and no key can
    // be made from it.
    switch (kind) {
        case eSaveKind_SoundOption:
        case eSaveKind_Agree:
        case eSaveKind_SaveDay:
        case eSaveKind_LastTodayBonusDate:
        case eSaveKind_UUID:
            return true;
        default:
            return plainSettingsKey(kind) != nullptr;
    }
}

}  // namespace

// ---- saved-game slots ----

const char* savedGameSlotName(int kind) {
    switch (kind) {
        case eSavedGame_StageInfo:
            return "SavedGame_StageInfo";
        case eSavedGame_GameInfo:
            return "SavedGame_GameInfo";
        default:
            return "";
    }
}

void hGameControl::setSavedGameHost(SavedGameHost* host) {
    // The pointer is kept but not owned, so the host must stay alive until another one or null is
    // set. With null, notifySavedGame does nothing.
    savedGameHost_ = host;
}

void hGameControl::notifySavedGame(int kind, const std::string& path) {
    if (savedGameHost_) savedGameHost_->savedGame_SaveInfo(kind, savedGameSlotName(kind), path);
}

bool hGameControl::writeRecordFile(const ValueMap& keys, const std::string& path) {
    // All record writes pass through here, so each failure reaches the player by the same
    // announcement. The false answer lets callers hold back the notice to the saved-game host.
    if (FileUtil::instance().writeValueMap(keys, path)) return true;
    announceSaveFailure();
    return false;
}

void hGameControl::announceSaveFailure() {
    if (saveFailureReported_) return;
    // Set before the notice is posted, so that an observer whose own save fails while it handles
    // the notice does not set off another one.
    saveFailureReported_ = true;
    engine::NotificationCenter::instance().postNotification(kRecordSaveFailed);
}

// ---- naming ----

int hGameControl::getMaxStage() {
    // 0 means not counted yet; the result is kept, so the files are probed once. The count ends at
    // the first gap: with maps up to 3005 the loop stops at 3006 and answers 3005, and without map
    // 3000 the answer is 2999.
    if (m_nMaxStage == 0) {
        int stage = kGuaranteedStageMaps + 1;
        while (FileUtil::instance().isFileExist("map/mapdata" + std::to_string(stage) + ".txt")) ++stage;
        m_nMaxStage = stage - 1;
    }
    return m_nMaxStage;
}

std::string hGameControl::_getRecordFilename(const std::string& base, const std::string& uid) const {
    // The id comes from the server; only digits may become part of a path.
    if (!isDecimalDigits(uid)) {
        engine::logError("[kyx] user id \"%s\" is not decimal digits; no record file for it",
                         shownInLog(uid, kShownId).c_str());
        return {};
    }
    // User id 42 and the base savedGameData give savedGameData_42.txt; an empty id gives
    // savedGameData.txt, without the underscore.
    return recordFolder() + base + (uid.empty() ? "" : "_" + uid) + ".txt";
}

std::string hGameControl::recordFolder() const {
    // Before init() has taken the writable directory, records still go there
    // rather than into whatever folder the process happens to run in.
    return m_sWritablePath.empty() ? engine::FileUtil::instance().writableDir() : m_sWritablePath;
}

// ---- writing ----

void hGameControl::putAllRecordKeys(RecordFile file, ValueMap& keys) const {
    // Writes from memory every key that belongs to the file, for a file that has to be built from
    // nothing. A new field needs its key here as well as in its own save, or it is lost when a
    // damaged file is rebuilt.
    switch (file) {
        case RecordFile::Stage:
            for (std::size_t i = 0; i < m_aStageResultInfo.size(); ++i)
                keys[stageKey(static_cast<int>(i))] = decimal(m_aStageResultInfo[i]);
            keys[kNowStagePlayedKey] = decimal(m_bNowStagePlayed ? 1 : 0);
            break;
        case RecordFile::Game:
            keys["eSaveKind_Ruby"] = decimal(m_nRuby);
            keys["eSaveKind_MultiWinCount"] = decimal(m_nMultiWinCount);
            keys["eSaveKind_ClassicBestScore11"] = decimal(m_nClassicBestScore11);
            for (int item = 1; item <= 5; ++item) keys[itemKey(item)] = decimal(m_aItemNum[item]);
            for (int ballKind : m_aHaveBallList) keys[ownedBallKey(ballKind)] = kOwnedBallMark;
            break;
        case RecordFile::Settings:
            keys["eSaveKind_SoundOption"] = decimal(soundOn() ? 1 : 0);
            keys["eSaveKind_Agree"] = decimal(m_bAgree ? 1 : 0);
            // An unset day, like the unset UUID below, writes no key, so that the next load leaves
            // the field unset instead of reading an empty text.
            if (m_pSaveDay) keys["eSaveKind_SaveDay"] = *m_pSaveDay;
            keys["eSaveKind_LastTodayBonusDate"] = m_sLastTodayBonusDate;
            if (m_pUUID) keys["eSaveKind_UUID"] = *m_pUUID;
            keys["eSaveKind_ReviewCount"] = decimal(m_nReviewCount);
            keys["eSaveKind_BonusPoint"] = decimal(m_nBonusPoint);
            keys["eSaveKind_Skin"] = decimal(m_nSkin);
            keys["eSaveKind_ColorBlind"] = decimal(m_bColorBlind ? 1 : 0);
            keys["eSaveKind_ColorBlind"] = decimal(m_bColorBlind ? 1 : 0);
            keys["eSaveKind_NowBallKind"] = decimal(m_nNowBallKind);
            keys["eSaveKind_TodayBonusCount"] = decimal(m_nTodayBonusCount);
            keys["eSaveKind_BonusOrder"] = decimal(m_nBonusOrder);
            break;
    }
}

const char* hGameControl::recordBaseName(RecordFile file) {
    return file == RecordFile::Stage ? kStageBase : file == RecordFile::Game ? kGameBase : kSettingsBase;
}

bool hGameControl::rewriteRecord(RecordFile file, const std::function<void(ValueMap&)>& apply,
                                 std::string* writtenPath) {
    // The file is read, changed and written whole, so keys that apply does not touch keep their
    // stored values, including those this code does not know. The file belongs to m_sUserId, the
    // current account.
    const std::string path = _getRecordFilename(recordBaseName(file), m_sUserId);
    if (path.empty()) return false;
    // A file that is missing or damaged starts again from memory, which is
    // the master copy, rather than from a few keys: a file holding only the
    // one key just saved would lose every other field at the next launch.
    ValueMap keys;
    if (auto loaded = readRecord(path))
        keys = std::move(*loaded);
    else
        putAllRecordKeys(file, keys);
    // Runs after the keys are loaded or rebuilt, so what the caller sets here wins over both.
    apply(keys);
    if (!writeRecordFile(keys, path)) return false;
    // Set only after a successful write; callers pass the path on to the saved-game host only
    // then.
    if (writtenPath) *writtenPath = path;
    return true;
}

bool hGameControl::writeWholeRecord(RecordFile file) {
    const std::string path = _getRecordFilename(recordBaseName(file), m_sUserId);
    if (path.empty()) return false;
    // Starts from an empty map, unlike rewriteRecord: whatever the old file held beyond the keys
    // in memory, such as a ball no longer in the list, is gone afterwards. The settings file is
    // not offered to the saved-game host.
    ValueMap keys;
    putAllRecordKeys(file, keys);
    if (!writeRecordFile(keys, path)) return false;
    if (file != RecordFile::Settings)
        notifySavedGame(file == RecordFile::Stage ? eSavedGame_StageInfo : eSavedGame_GameInfo, path);
    return true;
}

void hGameControl::gameData_Save(int kind, int value, float unused) {
    // Each kind lives in one of the two files; a kind that neither test knows is dropped without a
    // write.
    if (isGameFileKind(kind))
        savedGameData_Save(kind, value, unused);
    else if (isSettingsFileKind(kind))
        etcGameData_Save(kind, value, unused);
}

void hGameControl::savedGameData_Save(int kind, int value, float /*unused*/) {
    if (!isGameFileKind(kind)) return;
    // The only kind whose field is set here. For the others the caller has changed memory already,
    // and value must match it, since a missing file is rebuilt from memory first.
    if (kind == eSaveKind_MultiWinCount) m_nMultiWinCount = value;
    std::string path;
    const bool written = rewriteRecord(
        RecordFile::Game,
        [&](ValueMap& keys) {
            switch (kind) {
                case eSaveKind_Ruby:
                    keys["eSaveKind_Ruby"] = decimal(value);
                    break;
                case eSaveKind_MultiWinCount:
                    keys["eSaveKind_MultiWinCount"] = decimal(value);
                    break;
                case eSaveKind_ClassicBestScore11:
                    keys["eSaveKind_ClassicBestScore11"] = decimal(value);
                    break;
                case eSaveKind_GetBallList:
                    // Only ever added: a ball once written as owned stays owned.
                    for (int ballKind : m_aHaveBallList) keys[ownedBallKey(ballKind)] = kOwnedBallMark;
                    break;
                case eSaveKind_ItemAll:
                    // value is ignored for this kind: all five counts and the rubies are taken
                    // from memory and go out in one write, so the file cannot hold the new counts
                    // beside the old rubies.
                    for (int item = 1; item <= 5; ++item) keys[itemKey(item)] = decimal(m_aItemNum[item]);
                    keys["eSaveKind_Ruby"] = decimal(m_nRuby);
                    break;
                default:  // the five item counts
                    // Relies on eSaveKind_ItemNum1 to eSaveKind_ItemNum5 having the values 11 to
                    // 15: kind 13 gives the key of item 3, the same key that savedGameData_Load
                    // reads.
                    keys[itemKey(kind - 10)] = decimal(value);
                    break;
            }
        },
        &path);
    if (written) notifySavedGame(eSavedGame_GameInfo, path);
}

void hGameControl::etcGameData_Save(int kind, int value, float /*unused*/) {
    if (!isSettingsFileKind(kind)) return;
    // These kinds change the field here; for the others the caller already has.
    switch (kind) {
        case eSaveKind_SoundOption:
            setSoundOn(value != 0);
            break;
        case eSaveKind_Agree:
            m_bAgree = value != 0;
            break;
        case eSaveKind_ColorBlind:
            m_bColorBlind = value != 0;
            break;
        case eSaveKind_SaveDay:
            m_pSaveDay = std::to_string(value);
            break;
        case eSaveKind_LastTodayBonusDate:
            // value is ignored: the date comes from m_llNowTime, the server's milliseconds taken
            // over in _afterCheckTodayBonus, and not from the device's clock. The field is set
            // before the file step because that step writes the field.
            m_sLastTodayBonusDate = utcDate(m_llNowTime / 1000);
            break;
        default:
            break;
    }
    // Comes after the fields are set, because a missing or damaged file is rebuilt from them. The
    // result is not used: memory keeps the new setting even when the write fails.
    rewriteRecord(RecordFile::Settings, [&](ValueMap& keys) {
        switch (kind) {
            case eSaveKind_SoundOption:
                keys["eSaveKind_SoundOption"] = decimal(value);
                break;
            case eSaveKind_Agree:
                keys["eSaveKind_Agree"] = decimal(value);
                break;
            case eSaveKind_SaveDay:
                keys["eSaveKind_SaveDay"] = decimal(value);
                break;
            case eSaveKind_LastTodayBonusDate:
                keys["eSaveKind_LastTodayBonusDate"] = m_sLastTodayBonusDate;
                break;
            case eSaveKind_UUID:
                // Without an identifier in memory the key in the file is left as it is.
                if (m_pUUID) keys["eSaveKind_UUID"] = *m_pUUID;
                break;
            default:
                // plainSettingsKey cannot be null here: the test at the top let only settings
                // kinds in, and those without a plain key have their own cases above.
                keys[plainSettingsKey(kind)] = decimal(value);
                break;
        }
    });
    // The two settings the server's copy carries go up with every save.
    if (kind == eSaveKind_SoundOption) _cacheSound();
    if (kind == eSaveKind_ReviewCount) _cacheReview();
}

void hGameControl::saveStageClearInfo(int stage, int stars) {
    if (stage < 1) {
        engine::logError("[kyx] saveStageClearInfo: stage %d is not a stage", stage);
        return;
    }
    // Memory first, so that a file that cannot be written still leaves the
    // result in this run; the keys that change are remembered for the file.
    std::vector<std::pair<std::string, int>> changed;
    // Taken before anything is appended, since the tests below ask how long the list was when the
    // stage was cleared. With results 3, 1 and two stars on stage 2, count is 2: index 1 rises to
    // 2, then a 0 is appended for stage 3 if a map exists, giving 3, 2, 0.
    const int count = static_cast<int>(m_aStageResultInfo.size());
    bool reopenedPlayedFlag = false;
    if (count < stage) {
        m_aStageResultInfo.push_back(stars);
        changed.emplace_back(stageKey(count), stars);
    } else if (m_aStageResultInfo[stage - 1] < stars) {
        // Only a better result is stored, so playing a stage again with fewer stars loses nothing.
        m_aStageResultInfo[stage - 1] = stars;
        changed.emplace_back(stageKey(stage - 1), stars);
    }
    // Index stage is the following stage, as the list counts from 0. Only the locked value -1 is
    // opened to 0; a result already earned there is kept.
    if (stage < count && m_aStageResultInfo[stage] == -1) {
        m_aStageResultInfo[stage] = 0;
        changed.emplace_back(stageKey(stage), 0);
    } else if (stage == count && getMaxStage() > count) {
        // The list grows only while another map exists, so clearing the last stage opens nothing.
        // The new stage has not been played, which is why the played flag goes back to false in
        // memory and in the file.
        m_aStageResultInfo.push_back(0);
        changed.emplace_back(stageKey(count), 0);
        m_bNowStagePlayed = false;
        reopenedPlayedFlag = true;
    }

    std::string path;
    const bool written = rewriteRecord(
        RecordFile::Stage,
        [&](ValueMap& keys) {
            // Only the changed keys are set. When nothing improved the list is empty, yet the file
            // is still written and the host still told.
            for (const auto& [key, result] : changed) keys[key] = decimal(result);
            if (reopenedPlayedFlag) keys[kNowStagePlayedKey] = decimal(0);
        },
        &path);
    if (written) notifySavedGame(eSavedGame_StageInfo, path);
}

void hGameControl::saveStageClearInfo_Now(int stars) {
    saveStageClearInfo(m_nNowStage, stars);
}

void hGameControl::saveNowStagePlayed(bool played) {
    std::string path;
    // Only the key in the file is set; m_bNowStagePlayed stays as the caller left it.
    const bool written = rewriteRecord(
        RecordFile::Stage, [&](ValueMap& keys) { keys[kNowStagePlayedKey] = decimal(played ? 1 : 0); },
        &path);
    if (written) notifySavedGame(eSavedGame_StageInfo, path);
}

// ---- full saves ----

// The account token is not written into the record files: nothing reads it
// back from them, and the stage and game files are copied to the host's
// saved-game service.
void hGameControl::_saveAllStages() {
    std::string path;
    const bool written = rewriteRecord(
        RecordFile::Stage,
        [&](ValueMap& keys) {
            // Results past the ones in memory are gone from the file too: the
            // load stops before them (at a locked stage), and kept they would
            // come back once the stage before them is written as open.
            for (auto it = keys.begin(); it != keys.end();) {
                // With 10 results in memory, "m_aStageResultInfo[12]" yields index 12 and is
                // removed, while [9] stays. The size test demands at least one character between
                // the brackets, and keys of another shape, such as NowStagePlayed, are left alone.
                const std::string& key = it->first;
                const std::string_view prefix = "m_aStageResultInfo[";
                std::size_t index = 0;
                const bool isStage =
                    key.size() > prefix.size() + 1 && key.compare(0, prefix.size(), prefix) == 0 &&
                    key.back() == ']' &&
                    std::from_chars(key.data() + prefix.size(), key.data() + key.size() - 1, index).ec ==
                        std::errc();
                // erase answers the next entry, which is why the loop header does not step forward
                // itself; stepping from an erased entry is not allowed.
                it = isStage && index >= m_aStageResultInfo.size() ? keys.erase(it) : std::next(it);
            }
            for (std::size_t i = 0; i < m_aStageResultInfo.size(); ++i)
                keys[stageKey(static_cast<int>(i))] = decimal(m_aStageResultInfo[i]);
        },
        &path);
    if (written) engine::logDebug("[kyx] aaaaaaaaaaaaaaa plist path = %s", path.c_str());
}

void hGameControl::_saveAllSavedGameData() {
    // The win count is not among these keys, so an existing file keeps the one it holds. Owned
    // balls are only added, as in savedGameData_Save, and the saved-game host is not told.
    rewriteRecord(RecordFile::Game, [&](ValueMap& keys) {
        keys["eSaveKind_Ruby"] = decimal(m_nRuby);
        keys["eSaveKind_ClassicBestScore11"] = decimal(m_nClassicBestScore11);
        for (int item = 1; item <= 5; ++item) keys[itemKey(item)] = decimal(m_aItemNum[item]);
        for (int ballKind : m_aHaveBallList) keys[ownedBallKey(ballKind)] = kOwnedBallMark;
    });
}

void hGameControl::_saveAllEtcGameData() {
    // The agreement, the colour setting and the UUID are left to their own saves; an existing file
    // keeps what it has for them.
    rewriteRecord(RecordFile::Settings, [&](ValueMap& keys) {
        keys["eSaveKind_SoundOption"] = decimal(soundOn() ? 1 : 0);
        if (m_pSaveDay) keys["eSaveKind_SaveDay"] = *m_pSaveDay;
        keys["eSaveKind_ReviewCount"] = decimal(m_nReviewCount);
        keys["eSaveKind_BonusPoint"] = decimal(m_nBonusPoint);
        keys["eSaveKind_Skin"] = decimal(m_nSkin);
        keys["eSaveKind_TodayBonusCount"] = decimal(m_nTodayBonusCount);
        keys["eSaveKind_LastTodayBonusDate"] = m_sLastTodayBonusDate;
        keys["eSaveKind_BonusOrder"] = decimal(m_nBonusOrder);
        keys["eSaveKind_NowBallKind"] = decimal(m_nNowBallKind);
    });
}

// ---- loading ----

void hGameControl::loadStageClearInfo(const std::string& uid) {
    auto keys = readRecord(_getRecordFilename(kStageBase, uid));
    // Without a readable file the results, the star total and the played flag all stay as they are
    // in memory.
    if (!keys) return;
    m_nTotalStar = 0;
    const int maxStage = getMaxStage();
    for (int i = 0; i < maxStage; ++i) {
        const Value* stored = lookup(*keys, stageKey(i));
        // The results are stored without gaps, so the first missing or empty key ends the list.
        if (!stored || stored->asString().empty()) break;
        // A result outside locked..three stars is damage, not progress; it is
        // held to the nearest result the screens can show.
        const int result = std::clamp(stored->asInt(), -1, 3);
        if (result != stored->asInt())
            engine::logError("[kyx] stage %d result %s in the record is out of range; read as %d", i + 1,
                             shownInLog(stored->asString(), kShownId).c_str(), result);
        // A stored 3, 2, -1 read into an empty list gives 3, 2 and then an added 0, with a star
        // total of 5. A stored 3, 0, -1 stays at 3, 0, because stage 2 is not cleared yet.
        if (result == -1) {
            // A cleared last stage opens the one after it.
            if (i > 0 && !m_aStageResultInfo.empty() && m_aStageResultInfo.back() != 0)
                m_aStageResultInfo.push_back(0);
            break;
        }
        if (i < static_cast<int>(m_aStageResultInfo.size()))
            m_aStageResultInfo[i] = result;
        else
            m_aStageResultInfo.push_back(result);
        // The locked value has left the loop above, so only 0 to 3 is ever added.
        m_nTotalStar += result;
    }
    const Value* played = lookup(*keys, kNowStagePlayedKey);
    // A missing key reads as not played.
    m_bNowStagePlayed = played && played->asBool();
}

void hGameControl::savedGameData_Load(const std::string& uid) {
    const std::string path = _getRecordFilename(kGameBase, uid);
    if (path.empty()) return;
    // Missing and damaged are kept apart: only a missing file makes reSavedGameData look in the
    // settings file. One that exists but cannot be read leaves memory untouched.
    if (!FileUtil::instance().isFileExist(path)) {
        reSavedGameData();
        return;
    }
    auto keys = readRecord(path);
    if (!keys) return;
    // Cleared only once the file has been read, so a failed load does not cost the balls in
    // memory. The list is rebuilt in rising order of kind, whatever order it had before.
    m_aHaveBallList.clear();
    for (int ballKind = 0; ballKind < kBallKindCount; ++ballKind)
        if (lookup(*keys, ownedBallKey(ballKind))) m_aHaveBallList.push_back(ballKind);
    auto readInt = [&](const char* key, int& field) {
        // A missing key leaves the field at its current value instead of setting it to 0.
        if (const Value* stored = lookup(*keys, key)) field = stored->asInt();
    };
    readInt("eSaveKind_Ruby", m_nRuby);
    readInt("eSaveKind_MultiWinCount", m_nMultiWinCount);
    readInt("eSaveKind_ClassicBestScore11", m_nClassicBestScore11);
    for (int item = 1; item <= 5; ++item) readInt(itemKey(item).c_str(), m_aItemNum[item]);
}

void hGameControl::reSavedGameData() {
    // Looks in the settings file for the values that normally live in the game file, and writes
    // them back to that same file. It creates no game file, so this path is taken again on each
    // load until a game save has made one.
    const std::string path = _getRecordFilename(kSettingsBase, m_sUserId);
    auto keys = readRecord(path);
    if (!keys) return;
    auto readInt = [&](const std::string& key, int& field) {
        if (const Value* stored = lookup(*keys, key)) field = stored->asInt();
    };
    // From here to the write, the stored values are taken into memory first, and then the keys are
    // filled from memory. A key that was missing is thereby added with the value the field already
    // had.
    readInt("eSaveKind_Ruby", m_nRuby);
    if (const Value* saveDay = lookup(*keys, "eSaveKind_SaveDay"))
        m_pSaveDay = std::to_string(saveDay->asInt());
    if (const Value* date = lookup(*keys, "eSaveKind_LastTodayBonusDate"))
        m_sLastTodayBonusDate = date->asString();
    readInt("eSaveKind_MultiWinCount", m_nMultiWinCount);
    readInt("eSaveKind_ClassicBestScore11", m_nClassicBestScore11);
    for (int item = 1; item <= 5; ++item) readInt(itemKey(item), m_aItemNum[item]);

    (*keys)["eSaveKind_Ruby"] = decimal(m_nRuby);
    // Passing through an integer gives the key the same plain decimal form that etcGameData_Save
    // writes.
    if (m_pSaveDay) (*keys)["eSaveKind_SaveDay"] = decimal(Value(*m_pSaveDay).asInt());
    (*keys)["eSaveKind_LastTodayBonusDate"] = m_sLastTodayBonusDate;
    (*keys)["eSaveKind_MultiWinCount"] = decimal(m_nMultiWinCount);
    for (int item = 1; item <= 5; ++item) (*keys)[itemKey(item)] = decimal(m_aItemNum[item]);
    (*keys)["eSaveKind_ClassicBestScore11"] = decimal(m_nClassicBestScore11);
    writeRecordFile(*keys, path);
}

void hGameControl::etcGameData_Load(const std::string& uid) {
    auto keys = readRecord(_getRecordFilename(kSettingsBase, uid));
    if (!keys) return;
    auto stored = [&](const char* key) { return lookup(*keys, key); };
    auto readInt = [&](const char* key, int& field) {
        if (const Value* value = stored(key)) field = value->asInt();
    };
    // Sets the sound object directly and not through etcGameData_Save, so loading a record neither
    // rewrites the file nor queues a sound operation.
    if (const Value* sound = stored("eSaveKind_SoundOption")) setSoundOn(sound->asBool());
    if (const Value* agree = stored("eSaveKind_Agree")) m_bAgree = agree->asBool();
    if (const Value* colours = stored("eSaveKind_ColorBlind")) m_bColorBlind = colours->asBool();
    if (const Value* uuid = stored("eSaveKind_UUID")) m_pUUID = uuid->asString();
    readInt("eSaveKind_ReviewCount", m_nReviewCount);
    readInt("eSaveKind_ClassicBestScore7", m_nClassicBestScore7);
    readInt("eSaveKind_BonusPoint", m_nBonusPoint);
    readInt("eSaveKind_NowBallKind", m_nNowBallKind);
    readInt("eSaveKind_Skin", m_nSkin);
    readInt("eSaveKind_TodayBonusCount", m_nTodayBonusCount);
    readInt("eSaveKind_BonusOrder", m_nBonusOrder);
    if (const Value* saveDay = stored("eSaveKind_SaveDay")) m_pSaveDay = std::to_string(saveDay->asInt());
    if (const Value* date = stored("eSaveKind_LastTodayBonusDate")) m_sLastTodayBonusDate = date->asString();
}

void hGameControl::gameData_Load(const std::string& uid) {
    // Comes first because it may run reSavedGameData, which rewrites the settings file that the
    // next call reads.
    savedGameData_Load(uid);
    etcGameData_Load(uid);
}

void hGameControl::_loadAllGameData(const std::string& uid) {
    // Nothing resets the fields beforehand: where a file is missing, the values of the record
    // loaded earlier can remain in memory.
    loadStageClearInfo(uid);
    gameData_Load(uid);
}

// ---- deletes and the saved-game flag ----

void hGameControl::_delRecord(const std::string& uid) {
    for (const char* base : {kStageBase, kGameBase, kSettingsBase}) {
        const std::string path = _getRecordFilename(base, uid);
        // A refused id gives an empty path, which must not reach removeFile. Memory is not
        // touched, so a later save would write the record again.
        if (!path.empty()) FileUtil::instance().removeFile(path);
    }
}

bool hGameControl::_hasLocalRecord() const {
    // The stage file alone stands for the whole record; a game or settings file without it does
    // not count.
    return FileUtil::instance().isFileExist(_getRecordFilename(kStageBase, ""));
}

void hGameControl::_delAccount() {
    FileUtil::instance().removeFile(_getRecordFilename(kAccountBase, ""));
}

void hGameControl::savedGame_Save(bool saved) {
    // Memory is set before the write and keeps the new flag even when the write fails. The file
    // holds this one key, so it is written fresh without being read first.
    m_bSavedGame = saved;
    writeRecordFile(ValueMap{{kSavedGameFlagKey, decimal(saved ? 1 : 0)}},
                    recordFolder() + kSavedGameFlagFile);
}

void hGameControl::savedGame_Load() {
    const std::string path = recordFolder() + kSavedGameFlagFile;
    if (!FileUtil::instance().isFileExist(path)) {
        // Only a missing file means that there is no saved game. A file that is there but cannot
        // be read leaves the flag as it was.
        m_bSavedGame = false;
        return;
    }
    auto keys = readRecord(path);
    if (!keys) return;
    if (const Value* flag = lookup(*keys, kSavedGameFlagKey)) m_bSavedGame = flag->asBool();
}

// ---- list encodings ----

std::string hGameControl::_stageInfos2String() const {
    // The position carries the meaning: the first number belongs to stage 1. Operations therefore
    // send the whole list, locked and open stages included.
    return base::joinInts(m_aStageResultInfo);
}

std::string hGameControl::_ballList2String() const {
    // Here the numbers are the kinds themselves, in the order of the list, which may differ from
    // the rising order after a load.
    return base::joinInts(m_aHaveBallList);
}

std::string hGameControl::_itemNums2String() const {
    // Takes the whole array, index 0 included, although the record files store only items 1 to 5.
    // A reader of this text finds item 1 in second place.
    return base::joinInts({m_aItemNum.begin(), m_aItemNum.end()});
}
