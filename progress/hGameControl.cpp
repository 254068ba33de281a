#include "progress/hGameControl.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <numeric>

#include "base/Numbers.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/UserDefault.h"
#include "progress/RecordStore.h"

namespace {

hGameControl* s_instance = nullptr;

constexpr const char* kExitTimeKey = "exit_time";
constexpr const char* kBufferTimeKey = "buffer_time";
constexpr int kReturningBonusBalls = 5;
// A launch at least two days after the previous one starts the bonus, and the
// bonus runs for one day.
constexpr std::int64_t kAbsenceForBonus = 172800;
constexpr std::int64_t kBonusDuration = 86400;

constexpr int kBallPrice = 1000;
constexpr int kFirstBreakPointStage = 50;

std::int64_t systemSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Seconds stored as decimal text; anything else reads as 0, which turns the
// bonus logic off for that value, and is logged.
std::int64_t readStoredSeconds(const char* key) {
    const std::string text = engine::UserDefault::instance().getString(key, "0");
    std::int64_t seconds = 0;
    if (!base::parseNumber(text, seconds)) {
        engine::logError("[kyx] hGameControl: unreadable %s \"%s\", taken as 0", key, text.c_str());
        return 0;
    }
    return seconds;
}

void storeSeconds(const char* key, std::int64_t seconds) {
    engine::UserDefault::instance().setString(key, std::to_string(seconds));
}

bool isBallKind(int ballKind) {
    return ballKind >= 0 && ballKind < kBallKindCount;
}

}  // namespace

// ---- life ----

hGameControl* hGameControl::getInstance() {
    if (!s_instance) s_instance = new hGameControl();
    return s_instance;
}

void hGameControl::destroyInstance() {
    if (s_instance) s_instance->release();
}

hGameControl::~hGameControl() {
    if (s_instance == this) s_instance = nullptr;
}

bool hGameControl::init() {
    if (initialised_) {
        engine::logError("[kyx] hGameControl: init called again, ignored");
        return true;
    }
    if (!Node::init()) return false;
    onEnter();
    m_sWritablePath = engine::FileUtil::instance().writableDir();
    _clear();
    // Whether a saved-game restore was offered already, in an earlier launch.
    savedGame_Load();
    initialised_ = true;
    _initAccount();
    return true;
}

void hGameControl::_clear() {
    m_nRuby = 300;
    m_nContinueCount = 0;
    m_bAgree = false;
    m_bColorBlind = false;
    m_nReviewCount = -1;
    m_aStageResultInfo = {0};
    m_aAchievement.assign(5, false);
    m_aShopEventQueue.clear();
    m_aMapData.clear();
    m_nGameMode = eGameMode_Stage;
    m_nBonusOrder = 0;
    m_sUserId.clear();
    m_sToken.clear();
    m_sLoginScene.clear();
    m_sAccountType.clear();
    m_sNewUserId.clear();
    m_sNewToken.clear();
    m_sNewAccountType.clear();
    m_bMerged = false;
    m_eLoginState = eLoginState_None;
    m_eTodayBonusState = eTodayBonus_Unknown;
    m_llNowTime = 0;
    m_sLastTodayBonusDate.clear();
    m_nVideoNumChecked = 0;
    m_bAfterLogin = false;
}

void hGameControl::setClock(Clock clock) {
    clock_ = std::move(clock);
}

std::int64_t hGameControl::nowSeconds() const {
    return clock_ ? clock_() : systemSeconds();
}

// ---- stage progress ----

int hGameControl::getStageState(int stage) const {
    if (stage < 1 || stage > static_cast<int>(m_aStageResultInfo.size())) return -1;
    return m_aStageResultInfo[stage - 1];
}

int hGameControl::getNowStageStar() const {
    if (m_nNowStage < 1 || m_nNowStage > static_cast<int>(m_aStageResultInfo.size())) return 0;
    return m_aStageResultInfo[m_nNowStage - 1];
}

int hGameControl::getTotalStar() const {
    // Each stage counts at most three stars, so the sum cannot overflow
    // whatever a damaged record put into the list.
    return std::accumulate(m_aStageResultInfo.begin(), m_aStageResultInfo.end(), 0,
                           [](int sum, int result) { return sum + std::clamp(result, 0, 3); });
}

int hGameControl::getNowPlayStage() const {
    auto open = std::find(m_aStageResultInfo.begin(), m_aStageResultInfo.end(), 0);
    if (open != m_aStageResultInfo.end()) return static_cast<int>(open - m_aStageResultInfo.begin()) + 1;
    // An empty list still has stage 1 to play.
    return std::max(1, static_cast<int>(m_aStageResultInfo.size()));
}

// ---- balls ----

int hGameControl::getHaveGotBallState(int ballKind) const {
    if (ballKind == m_nNowBallKind) return 2;
    return std::find(m_aHaveBallList.begin(), m_aHaveBallList.end(), ballKind) != m_aHaveBallList.end() ? 1
                                                                                                        : 0;
}

int hGameControl::getNowBallSize() const {
    return getBallSize(m_nNowBallKind);
}

int hGameControl::getBallSize(int ballKind) const {
    return isBallKind(ballKind) ? g_nBallSize[ballKind] : 0;
}

// One entry "DATE SCORE": only the newest day's best matters.
constexpr const char* kDailyBestKey = "daily_best";

int hGameControl::getDailyBest(const std::string& date) const {
    const std::string entry = engine::UserDefault::instance().getString(kDailyBestKey);
    if (entry.size() <= date.size() + 1 || entry.compare(0, date.size(), date) != 0 ||
        entry[date.size()] != ' ')
        return 0;
    const std::optional<int> score = base::parseNumber<int>(std::string_view(entry).substr(date.size() + 1));
    return score && *score > 0 ? *score : 0;
}

void hGameControl::setDailyBest(const std::string& date, int score) {
    if (score <= getDailyBest(date)) return;
    engine::UserDefault& store = engine::UserDefault::instance();
    store.setString(kDailyBestKey, date + " " + std::to_string(score));
    store.flush();
}

int hGameControl::getBallPrice(int /*ballKind*/) const {
    return kBallPrice;
}

std::string hGameControl::getBallName(int ballKind, int frame) const {
    if (!isBallKind(ballKind)) return {};
    // "…_1.webp" → "…_<frame>.webp": the frame digit sits just before the dot.
    const std::string first = ballKind_Name1[ballKind];
    const std::size_t dot = first.find('.');
    return first.substr(0, dot - 1) + std::to_string(frame) + ".webp";
}

// ---- review counter ----

bool hGameControl::isReviewLayer() const {
    return m_nReviewCount == 9 || m_nReviewCount == 15;
}

bool hGameControl::isFullAd() const {
    switch (m_nGameMode) {
        case eGameMode_Classic7:
        case eGameMode_Classic11:
        case eGameMode_100Ball:
        case eGameMode_Versus:
            return m_nReviewCount >= 16 && m_nReviewCount <= 18;
        case eGameMode_Stage:
            return m_nNowStage >= kFirstBreakPointStage || m_nReviewCount == 18;
        default:
            return false;
    }
}

void hGameControl::viewFullAd() {
    if (m_nGameMode != eGameMode_Stage) return;
    m_nReviewCount = 16;
    gameData_Save(eSaveKind_ReviewCount, m_nReviewCount);
}

void hGameControl::checkFullAdCount_Add() {
    int next = m_nReviewCount + 1;
    // The counter waits at the two review prompts until a prompt moves it on.
    if (m_nReviewCount == 9 || m_nReviewCount == 15) next = m_nReviewCount;
    if (m_nReviewCount >= 18) next = 18;
    if (next == m_nReviewCount) return;
    m_nReviewCount = next;
    gameData_Save(eSaveKind_ReviewCount, m_nReviewCount);
}

void hGameControl::addRuby(int rubies) {
    const std::int64_t sum = static_cast<std::int64_t>(m_nRuby) + rubies;
    m_nRuby = static_cast<int>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// ---- returning-player bonus ----

void hGameControl::checkAddBallBuff() {
    m_nExitTime = readStoredSeconds(kExitTimeKey);
    m_nBufferTime = readStoredSeconds(kBufferTimeKey);
    const std::int64_t now = nowSeconds();

    bool bonusRunning = false;
    if (m_nBufferTime > 0) {
        // A clock set back before the start ends the bonus rather than
        // stretching it.
        const std::int64_t sinceStart = now - m_nBufferTime;
        if (sinceStart >= 0 && sinceStart < kBonusDuration) {
            m_nAddBallBuff = kReturningBonusBalls;
            bonusRunning = true;
        } else {
            m_nBufferTime = 0;
            m_nAddBallBuff = 0;
            storeSeconds(kBufferTimeKey, 0);
        }
    }
    if (!bonusRunning && m_nExitTime > 0 && now - m_nExitTime >= kAbsenceForBonus) {
        m_nBufferTime = now;
        m_nAddBallBuff = kReturningBonusBalls;
        storeSeconds(kBufferTimeKey, now);
    }
    // A launch under a clock set back keeps the later launch time, so putting
    // the clock right again does not look like a long absence.
    storeSeconds(kExitTimeKey, std::max(now, m_nExitTime));
}
