// The versus match on the scene's side: the network tick that reads the
// hub's queue, the match set-up on the larger stage value, the ends of a
// match and the rematch.
#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/PhysicsSprite.h"
#include "engine/ProgressTimer.h"
#include "engine/Scheduler.h"
#include "game/LevelSource.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "game/mapRuleInfo.h"
#include "hud/ResultLayer.h"
#include "native/MessageStack.h"
#include "native/MultiPlayerInfo.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "util/Globals.h"
#include "widgets/NoticeLayer.h"

using game_detail::format;

namespace {

// Drawing order of the notice among the scene's children. The tag it is added with is what guards
// against a second one.
constexpr int kZVersusNotice = 202;
constexpr int kReadyMessage = 24;
constexpr int kScoreMessage = 25;
constexpr int kFinishedMessage = 26;
constexpr int kRematchMessage = 28;
// Both players' stage values are held to 10 through 100 before a map is chosen.
constexpr int kStageLow = 10;
constexpr int kStageHigh = 100;

int ownScore() {
    // With no player info the score reads as 0, so the panel and the result layer still get a
    // number.
    MultiPlayerInfo* me = hNetworkMessage::getInstance()->m_pMeInfo.get();
    return me ? me->m_nMatchScore : 0;
}

int enemyScore() {
    MultiPlayerInfo* enemy = hNetworkMessage::getInstance()->m_pEnemyInfo.get();
    return enemy ? enemy->m_nMatchScore : 0;
}

}  // namespace

void VortalinGame::networkUpdate(float) {
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    auto& queue = hub->m_aMessageStack;
    if (queue.empty()) return;
    const MessageStack* head = queue.front().get();
    const int kind = head ? head->m_nMsgKind : 0;
    const int value = head ? head->m_nMsgValue : 0;
    auto consume = [&queue] { queue.erase(queue.begin()); };
    switch (kind) {
        case 203:
            if (m_nGameOrder == eGameOrder_VersusWait) {
                setGameOrder(eGameOrder_VersusMatched);
                hub->JniMessage(kReadyMessage, 0);
                consume();
            } else if (m_nGameOrder == eGameOrder_VersusMatched) {
                consume();
            }
            break;
        case 204:
            if (m_nGameOrder == eGameOrder_VersusMatched) {
                consume();
                multiMatchSetUp();
            }
            break;
        case 206: {
            // The opponent's count never goes past what this map holds.
            const int score = std::clamp(value, 0, std::max(m_nTargetCount, 0));
            if (score != value)
                engine::log(engine::LogLevel::Warning,
                            format("[kyx] versus: opponent's score %d capped to %d", value, score));
            setMultipannelInfo(eWhoIs_Enemy, score);
            if (hub->m_pEnemyInfo) hub->m_pEnemyInfo->m_nMatchScore = score;
            // Both sides broke the whole map at once: each result is already
            // a win (a tie is one), and the other's final count completes it.
            if (auto* result = dynamic_cast<ResultLayer*>(getChildByTag(hudtag::kResult));
                result && targetReached())
                result->refreshMultiEnemyScore(score);
            consume();
            break;
        }
        case 207:
            consume();
            // A side that reached the target itself in the same moment gets
            // its result from its own finish, one result and one win count.
            if (targetReached()) break;
            if (m_nGameOrder != eGameOrder_GameOver || !getChildByTag(hudtag::kResult)) {
                stopAllActions();
                endVersusMatch(false);
            }
            break;
        case 209:
            queue.clear();
            stopAllActions();
            if (m_nGameOrder != eGameOrder_GameOver || !getChildByTag(hudtag::kResult)) endVersusMatch(true);
            showEnemyLostNotice();
            break;
        case 211:
            queue.clear();
            stopAllActions();
            stopMulti_Timer();
            cancelDelayTimeOver();
            showEnemyLostNotice(value == hNetworkMessage::kNoServer     ? NoticeLayer::kWordNoServer
                                : value == hNetworkMessage::kNoOpponent ? NoticeLayer::kWordNoOpponent
                                                                        : NoticeLayer::kWordEnemyExit);
            break;
        default:
            // The opponent's block layout (205) and anything unknown would
            // hold the queue for ever: nothing here acts on them.
            consume();
            break;
    }
}

// Settles the stage first, then loads its rule, builds the board, and places balls and scores
// last. A board that fails to build ends the set-up before any ball exists.
void VortalinGame::multiMatchSetUp() {
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hGameControl* control = hGameControl::getInstance();
    // The opponent's value comes from another device: a map outside the
    // versus range would leave nothing to play.
    if (hub->m_nEnemyStageSelect < kStageLow || hub->m_nEnemyStageSelect > kStageHigh) {
        if (hub->m_nEnemyStageSelect != 0)
            engine::log(engine::LogLevel::Warning,
                        format("[kyx] versus: opponent's stage value %d clamped", hub->m_nEnemyStageSelect));
        // A value of 0 also becomes 10, but without a warning.
        hub->m_nEnemyStageSelect = std::clamp(hub->m_nEnemyStageSelect, kStageLow, kStageHigh);
    }
    hub->m_nStageSelect = std::clamp(hub->m_nStageSelect, kStageLow, kStageHigh);
    // The larger value wins: 30 here against 45 there gives map 45, and an opponent applying the
    // same rule arrives at the same map.
    if (hub->m_nStageSelect < hub->m_nEnemyStageSelect) hub->m_nStageSelect = hub->m_nEnemyStageSelect;
    control->m_nNowStage = hub->m_nStageSelect;
    // Cleared once used, so the next match does not compare against this one's value.
    hub->m_nEnemyStageSelect = 0;

    m_pMapRule = mapRuleInfo::create();
    // The level's rule is laid over the mode's defaults, so a field it leaves at -1 keeps its
    // default. This must precede the read of m_nInitBall below.
    m_pMapRule->setMapInfo(LevelSource::loadStageLv(control->m_nNowStage));
    if (!initStageSet(11)) {
        engine::log(engine::LogLevel::Error,
                    format("[kyx] versus: map %d cannot be played", control->m_nNowStage));
        cancelDelayTimeOver();
        showEnemyLostNotice();
        return;
    }
    // A buff of 2 on a rule of 10 balls launches with 12.
    const int balls = control->m_nAddBallBuff + m_pMapRule->m_nInitBall;
    for (int i = 0; i < balls; ++i) addBallSpriteAtPosition(m_vLaunchPos);
    setBallCount(balls, false);
    multiMsg_MatchInfo();
    setMultipannelInfo(eWhoIs_Me, ownScore());
    setMultipannelInfo(eWhoIs_Enemy, enemyScore());
}

void VortalinGame::endVersusMatch(bool opponentLeft) {
    setGameOrder(eGameOrder_GameOver);
    setGameEndBallCollect();
    stopMulti_Timer();
    cancelDelayTimeOver();
    unschedule(kVersusLastCountStep);
    // Stopped by the other's finish or the time: the other side's result
    // takes this side's final count, not the one of the last gauge tick.
    if (!opponentLeft) sendMatchScore();
    addResultLayer(ResultLayer::createWithMultiMode(ownScore(), enemyScore(), opponentLeft));
}

void VortalinGame::versusTimeUp() {
    setGameOrder(eGameOrder_GameOver);
    setGameEndBallCollect();
    sendMatchScore();
    // Meanwhile the opponent's scores keep coming in (a finish in its last
    // moment among them), and its leaving ends the wait with its own result.
    scheduleOnce(
        [this](float) {
            if (!getChildByTag(hudtag::kResult)) endVersusMatch(false);
        },
        kVersusLastCountWait, kVersusLastCountStep);
}

bool VortalinGame::targetReached() const {
    return m_nTargetCount > 0 && m_nProgressCount >= m_nTargetCount;
}

void VortalinGame::versusTargetReached() {
    stopMulti_Timer();
    if (!getChildByTag(hudtag::kResult))
        addResultLayer(ResultLayer::createWithMultiMode(ownScore(), enemyScore(), false));
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hub->JniMessage(kScoreMessage, ownScore());
    hub->JniMessage(kFinishedMessage, 0);
}

void VortalinGame::showEnemyLostNotice(int word) {
    if (getChildByTag(hudtag::kVersusNotice)) return;
    if (NoticeLayer* notice = NoticeLayer::createWithNotice(0, word))
        addChild(notice, kZVersusNotice, hudtag::kVersusNotice);
}

// Returns the scene to the waiting state for another match. The stage value is sent before the
// rematch message, and the board, balls and counters are then emptied.
void VortalinGame::resetMultiGame() {
    m_nFreeRecall = 1;
    refreshReturnBtn();
    multiMsg_Waiting();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hub->sendStageSelect();
    hub->JniMessage(kRematchMessage, 0);
    if (engine::ProgressTimer* bar = multiGauge()) {
        // Actions are stopped first, or one still running could change the colour and percentage
        // set here.
        bar->stopAllActions();
        bar->setColor({255, 255, 255});
        bar->setPercentage(100);
    }
    m_nComboPoint = 0;
    m_nScore = 0;
    resetSpeed();
    removeAllChildrenByTag(this, kTagWarning);
    removeAllChildrenByTag(this, kTagPickupSprite);
    m_nTurnCount = 0;
    removeAllBalls();
    clearBoard();
    // Half a ball above the bottom edge, so the ball rests on it instead of overlapping it.
    m_vLaunchPos = {360, CollisionBottom + m_fBallSize / 2};
}
