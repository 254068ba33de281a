// The scene's life: set-up per mode, the hand-offs to the result screens,
// continue and its refusal, restart, the play-time clock, leaving, and the
// scene's reports.
#include <algorithm>
#include <map>

#include "analytics/ReportUtil.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "game/LevelSource.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "game/mapRuleInfo.h"
#include "hud/ResultLayer.h"
#include "native/NativeUtil.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"
#include "widgets/RewardLayer.h"

using game_detail::format;

namespace {

constexpr const char* kAfterContinueEnd = "afterContinueEnd";
constexpr int kZResult = 201;
// A classic game opens with this many rows, and the map modes (stage and hundred-ball) with
// kStartRowsMap. setUpGame and resetBlock must pass the same number, or a restart would open
// differently from a first start.
constexpr int kStartRowsClassic = 1;
constexpr int kStartRowsMap = 11;
constexpr int kHundredBalls = 100;

// The delayed steps of a game, which a restart or leaving cancels.
constexpr const char* kPendingSteps[] = {
    "nextBlock2",     "turnReady",     "bonusReady", "gameEndresult",
    "resultCallback", "undoNextEvent", "undoReady",  VortalinGame::kVersusLastCountStep};

bool isClassic(int mode) {
    return mode == eGameMode_Classic7 || mode == eGameMode_Classic11;
}

// A window wider than the design width leaves a margin on both sides, and the launch point keeps
// 50 units inside the design area. With a design width of 720 and a window of 800, the margin is
// 40 and x falls between 90 and 710.
float randomHundredBallLaunchX() {
    const float width = engine::Director::instance().winSize().width;
    const float margin = (width - globals::kDesignWidth) / 2;
    return engine::Random::instance().range(margin + 50, width - margin - 50);
}

}  // namespace

// ---- set-up ----

bool VortalinGame::setUpGame() {
    hGameControl* control = hGameControl::getInstance();
    // Sets m_bFirstPlay and m_bStagePassed, which the later stage reports send.
    if (m_nGameMode == eGameMode_Stage) markStagePlayed();
    _ClearPropCounter();
    _ReportStageCounter();
    _ReportReEnter();
    if (m_nGameMode == eGameMode_Stage) _ReportLevel(control->m_nNowStage, 0);
    _ReportUseBall();
    _startStageTimer();
    m_nGameEndState = 0;

    // The rule has to be in place before the board and the balls, since addInitialBalls below
    // takes its count from it.
    loadRule();
    bool started = true;
    if (isClassic(m_nGameMode)) {
        started = initStageSet(kStartRowsClassic);
    } else if (m_nGameMode == eGameMode_100Ball) {
        // The map is drawn at random and kept in the control's stage number. resetBlock draws no
        // new number, only a new launch point.
        control->m_nNowStage = engine::Random::instance().range(0, 10);
        started = initStageSet(kStartRowsMap);
        // Must come before addInitialBalls, which creates the balls at m_vLaunchPos.
        m_vLaunchPos.x = randomHundredBallLaunchX();
    } else if (m_nGameMode == eGameMode_Stage) {
        started = initStageSet(kStartRowsMap);
    }
    // Modes with no branch above, such as versus, keep `started` true and pass without a board
    // being placed here. A refused map leaves before any ball, snapshot or observer exists.
    if (!started) {
        engine::log(engine::LogLevel::Error,
                    format("[kyx] stage %d cannot be played: its map was refused", control->m_nNowStage));
        return false;
    }
    if (m_nGameMode != eGameMode_Versus && m_nGameMode != eGameMode_None)
        addInitialBalls(m_pMapRule->m_nInitBall);
    // The tick takes at most one queue entry, so at 0.05 s a versus game handles no more than
    // about 20 entries a second.
    if (m_nGameMode == eGameMode_Versus)
        schedule([this](float dt) { networkUpdate(dt); }, 0.05f, "networkUpdate");
    // Taken once the blocks and the balls are both there, so that an undo of the first volley
    // returns to the full opening position.
    takeUndoSnapshot();

    engine::NotificationCenter::instance().addObserver(
        this, kAfterContinueEnd, [this](engine::Ref* sender) { afterContinueEnd(sender); });
    return true;
}

// Starts from a fresh default rule and overwrites it for hundred-ball and stage games; the other
// modes keep the defaults. It reads m_nNowStage, so the stage must be chosen before the call.
void VortalinGame::loadRule() {
    m_pMapRule = mapRuleInfo::create();
    if (m_nGameMode == eGameMode_100Ball) {
        m_pMapRule->setMapInfo(mapRuleInfo::createwithMapRuleInfo(kHundredBalls, 10, 1, 0));
    } else if (m_nGameMode == eGameMode_Stage) {
        // A stage without a rule of its own plays with the defaults.
        m_pMapRule->setMapInfo(LevelSource::loadStageLv(hGameControl::getInstance()->m_nNowStage));
    }
}

// All the balls start stacked on the launch point. The label shows the size of m_aBall rather than
// `count`, so balls left from before would be counted too; resetBlock therefore removes them
// first.
void VortalinGame::addInitialBalls(int count) {
    for (int i = 0; i < count; ++i) addBallSpriteAtPosition(m_vLaunchPos);
    setBallCount(static_cast<int>(m_aBall.size()), false);
}

// Sorts the attempt by the player's progress. If getNowPlayStage() is 12, stage 12 not yet played
// gives m_bFirstPlay true, stage 12 played before gives false, and stage 5 gives false with
// m_bStagePassed true.
void VortalinGame::markStagePlayed() {
    hGameControl* control = hGameControl::getInstance();
    if (control->m_nNowStage >= control->getNowPlayStage()) {
        // The flag has to be read before saveNowStagePlayed(true) below records this attempt, or
        // no attempt would count as a first play.
        m_bFirstPlay = !control->m_bNowStagePlayed;
        m_bStagePassed = false;
    } else {
        m_bFirstPlay = false;
        m_bStagePassed = true;
    }
    control->saveNowStagePlayed(true);
}

// The loop ends only because subtractionBall takes a ball out of m_aBall on each call; keep that
// true when changing it.
void VortalinGame::removeAllBalls() {
    while (!m_aBall.empty()) subtractionBall();
    removeChildByTag(kTagBallCount);
}

// Empties the stocks but keeps the stock objects, then sweeps the whole 13 by 11 grid whatever the
// mode, so takeOffBoard has to accept empty cells. Nothing is scored.
void VortalinGame::clearBoard() {
    for (auto& stock : m_aBlockStock) stock->clear();
    for (int r = 0; r < kMaxRows; ++r) {
        for (int c = 0; c < kMaxCols; ++c) takeOffBoard(c, r);
    }
}

// ---- hand-offs ----

engine::Node* VortalinGame::resultLayer() const {
    return getChildByTag(hudtag::kResult);
}

// A null layer is ignored, so callers can pass the result of a create function straight in.
void VortalinGame::addResultLayer(engine::Layer* layer) {
    if (layer) addChild(layer, kZResult, hudtag::kResult);
}

void VortalinGame::gameEndresultCallback() {
    // The clock is only paused, as setContinueGame may start it again. m_nGameEndState also stays
    // 0 until the offer is declined, so _beforeDestroy still reports a break-off if the game is
    // destroyed with the offer open.
    _pauseStageTimer();
    if (isClassic(m_nGameMode)) {
        ResultLayer* result = ResultLayer::createWithClassic_continue(m_nTurnCount - 1);
        // The daily offers no continue: rubies do not buy a longer run.
        if (result && isDaily()) result->nextResultLayer();
        // Only the day's scored attempt goes to the day's board.
        if (result && isDaily() && !m_bDailyScored) result->showDailyBoard({"practice", 0, {}, {}});
        addResultLayer(result);
    } else if (m_nGameMode == eGameMode_Stage) {
        addResultLayer(ResultLayer::createWithStage_continue(0, eGameResult_Fail));
    }
}

void VortalinGame::resultCallback(float) {
    setGameEndBallCollect();
    // The clock has to stop before the reports below: m_nPlayTime grows only when the clock is
    // paused, and _ReportVanticStageOver sends it.
    _endStageTimer();
    if (m_nGameMode == eGameMode_Versus) {
        versusTargetReached();
        return;
    }
    if (m_nGameMode != eGameMode_Stage) return;
    // A finished game is no longer 0, which keeps _beforeDestroy from reporting a break-off as
    // well.
    m_nGameEndState = 1;
    addResultLayer(ResultLayer::createWithStageMode(getNowStarNum(), eGameResult_Clear));
    _ReportLevel(hGameControl::getInstance()->m_nNowStage, 1);
    _ReportUsePropSumCount(true);
    _ReportUseEachPropInEachStage(true);
    _ReportFirstTimeFinish();
    _ReportVanticStageOver(true);
    _ReportVanticUsePropSumCount(1);
}

void VortalinGame::setContinueGame() {
    // A stage cleared after a continue does not count as a first-time finish:
    // _ReportFirstTimeFinish sends nothing once this is false.
    m_bFirstPlay = false;
    _resumeStageTimer();
    const int col = m_nGameMode == eGameMode_Classic7 ? 3 : 6;
    for (int row = 0; row < 3; ++row) boomBlock_LineAll(col, row);
    // The volley that lost the game left broken marks on cells that have
    // moved since; the next undo must start from the board shown now.
    takeUndoSnapshot();
    setGameOrder(eGameOrder_Ready);
    // Clearing the rows may have broken the last breakable block of a stage. The result is then
    // already scheduled, so items and the ball count are restored only when play goes on.
    if (!isEndingCheck()) {
        setItemUse(true, false);
        setBallCount(static_cast<int>(m_aBall.size()), false);
    }
}

// Closes a lost game in the classic 11 and stage modes. The other modes return early, with
// m_nGameEndState unchanged.
void VortalinGame::afterContinueEnd(engine::Ref*) {
    if (m_nGameMode == eGameMode_Classic11) {
        _ReportVanticStageOver(false);
    } else if (m_nGameMode == eGameMode_Stage) {
        _ReportLevel(hGameControl::getInstance()->m_nNowStage, 2);
        _ReportUsePropSumCount(false);
        _ReportUseEachPropInEachStage(false);
        _ReportVanticStageOver(false);
        _ReportVanticUsePropSumCount(2);
    } else {
        return;
    }
    m_nGameEndState = 2;
}

// Gives -1 when there is no scored daily run still in progress, which differs from a run that has
// reached 0. A turn count of 8 gives 7, and a count of 0 is held at 0.
int VortalinGame::dailyScoreReached() const {
    if (!isDaily() || !m_bDailyScored || m_bDailyLeft || getChildByTag(hudtag::kResult)) return -1;
    // While the game is paused, the order saved before the pause tells whether the run was already
    // over.
    const int order = m_nGameOrder == eGameOrder_Pause ? m_nSavedGameOrder : m_nGameOrder;
    if (order == eGameOrder_GameOver) return -1;
    return std::max(m_nTurnCount - 1, 0);
}

void VortalinGame::endDailyByLeaving() {
    if (dailyScoreReached() < 0) return;
    // Where it stands: a volley in flight is stopped and counts for nothing,
    // and nothing the turn had still to do happens.
    m_bDailyLeft = true;
    // A pending nextBlock2 or turnReady would otherwise go on with the turn behind the result
    // screen.
    for (const char* step : kPendingSteps) unschedule(step);
    setGameEndBallCollect();
    setGameOrder(eGameOrder_GameOver);
    gameEndresultCallback();
}

// ---- restart ----

void VortalinGame::resetBlock(bool reportBreakOff) {
    hGameControl* control = hGameControl::getInstance();
    // The day's one scored attempt is the one that began: a daily restarted
    // or retried is practice, or a bad run could be wiped until a good one.
    m_bDailyScored = false;
    m_bDailyLeft = false;
    showDailyPractice();
    control->checkFullAdCount_Add();
    if (reportBreakOff) {
        // Reported before markStagePlayed below replaces the first-play and passed flags, so the
        // report describes the attempt being abandoned.
        _ReportVanticStageBreakOff();
        _ReportVanticUsePropSumCount(3);
    }
    m_nPropRuby = 0;
    checkAddBalls();

    if (m_nGameMode == eGameMode_Stage) markStagePlayed();
    _ClearPropCounter();
    _ReportStageCounter();
    if (m_nGameMode == eGameMode_Stage) _ReportLevel(control->m_nNowStage, 0);
    _startStageTimer();
    m_nGameEndState = 0;

    // Actions, waiting launches and delayed steps of the old game are stopped before anything is
    // rebuilt; a leftover step would act on the new board.
    stopAllActions();
    stopLaunching();
    for (const char* step : kPendingSteps) unschedule(step);
    control->m_nContinueCount = 0;
    m_nBombCounter = 0;
    m_nDoubleCounter = 0;
    m_nComboPoint = 0;
    m_nScore = 0;
    m_nVolleysFired = 0;
    m_nIronCol = -1;
    m_vItemBlockPos.clear();
    m_nTempBallCount = 0;
    m_bPickupWaiting = false;
    resetSpeed();
    removeAllChildrenByTag(this, kTagWarning);
    removeAllChildrenByTag(this, kTagPickupSprite);
    m_nTurnCount = 0;

    if (m_nGameMode == eGameMode_Stage) {
        // Only a stage reloads its rule; other modes go on with the one from setUpGame. In edit
        // mode the typed numbers are then applied over it, before the balls and the map are made
        // from it.
        loadRule();
        if (control->m_bEditMode) refreshRuleEditPanel();
        _ReportReEnter();
    }

    removeAllBalls();
    const engine::Size win = engine::Director::instance().winSize();
    // Back to the middle, with the ball resting on the bottom line: a size of 18 puts its centre 9
    // above CollisionBottom. A hundred-ball game replaces x only.
    m_vLaunchPos = {win.width / 2, CollisionBottom + m_fBallSize / 2};
    if (m_nGameMode == eGameMode_100Ball) m_vLaunchPos.x = randomHundredBallLaunchX();
    addInitialBalls(m_pMapRule->m_nInitBall);

    // The old blocks must go first, because placeBlock refuses an occupied cell.
    clearBoard();
    if (!initStageSet(isClassic(m_nGameMode) ? kStartRowsClassic : kStartRowsMap)) {
        engine::log(
            engine::LogLevel::Error,
            format("[kyx] stage %d cannot be played again: its map was refused", control->m_nNowStage));
        sceneChangeDelay1();
        return;
    }
    takeUndoSnapshot();
}

// ---- leaving ----

void VortalinGame::sceneChangeDelay1() {
    // The change waits for the scheduler, so that callers such as resetBlock can return before
    // this object is destroyed.
    scheduleOnce([this](float dt) { sceneChangeDelay2(dt); }, 0.01f, "sceneChangeDelay2");
}

void VortalinGame::sceneChangeDelay2(float) {
    // The menu is made first and held in a local, which stays usable after destroyInstance().
    // Without a mainMenuScene hook the game is still destroyed, but no scene replaces it.
    engine::Scene* menu = screens().mainMenuScene ? screens().mainMenuScene() : nullptr;
    // Releases this object: nothing of it is touched afterwards.
    destroyInstance();
    if (menu) engine::Director::instance().replaceScene(menu);
}

void VortalinGame::_beforeDestroy() {
    // State 0 means that no result was reached and no continue declined, so the attempt is
    // reported as broken off.
    if (m_nGameEndState == 0) {
        _ReportVanticStageBreakOff();
        _ReportVanticUsePropSumCount(3);
    }
}

void VortalinGame::onPause() {
    _pauseStageTimer();
}
void VortalinGame::onResume() {
    _resumeStageTimer();
}

// ---- play-time clock ----

void VortalinGame::_startStageTimer() {
    m_nTimerStart = NativeUtil::getCurrentTimestamp2();
    m_nPlayTime = 0;
}

void VortalinGame::_endStageTimer() {
    _pauseStageTimer();
}

// Adds the stretch since the last start or resume to the total. Started at 1000, paused at 1030,
// resumed at 1100 and paused at 1125, the clock gives 30 + 25 = 55.
void VortalinGame::_pauseStageTimer() {
    // A clock already stopped adds nothing a second time.
    if (m_nTimerStart != 0) m_nPlayTime += NativeUtil::getCurrentTimestamp2() - m_nTimerStart;
    // Zero marks a stopped clock.
    m_nTimerStart = 0;
}

void VortalinGame::_resumeStageTimer() {
    // Call this on a stopped clock: the start is overwritten, so a stretch still running would be
    // lost from the total.
    m_nTimerStart = NativeUtil::getCurrentTimestamp2();
}

// ---- reports ----

int VortalinGame::reportSort() const {
    // The mode's number in the stage reports. 0 stands for the modes that send none, and both
    // report methods return on it.
    switch (m_nGameMode) {
        case eGameMode_Stage:
            return 1;
        case eGameMode_Classic11:
            return 2;
        case eGameMode_100Ball:
            return 3;
        default:
            return 0;
    }
}

void VortalinGame::_ReportStageCounter() {
    switch (m_nGameMode) {
        case eGameMode_Classic11:
            ReportUtil::ReportCounterEvent("EnterClassic");
            break;
        case eGameMode_100Ball:
            ReportUtil::ReportCounterEvent("Enter100Ball");
            break;
        case eGameMode_Stage:
            ReportUtil::ReportCounterEvent("EnterStage",
                                           format("%d", hGameControl::getInstance()->m_nNowStage).c_str());
            break;
        default:
            break;
    }
}

void VortalinGame::_ReportReEnter() {
    if (m_nGameMode != eGameMode_Stage) return;
    hGameControl* control = hGameControl::getInstance();
    const int state = control->getStageState(control->m_nNowStage);
    if (state >= 1 && state <= 3) {
        ReportUtil::ReportComputeEvent("ReEnterStage", {{"StageId", format("%d", control->m_nNowStage)}});
    }
}

// Kind 0 is a start, 1 a finish, and any other value a failure; afterContinueEnd passes 2.
void VortalinGame::_ReportLevel(int stage, int kind) {
    const std::string level = format("Level_%d", stage);
    if (kind == 0) {
        ReportUtil::ReportStartLevel(level.c_str());
    } else if (kind == 1) {
        ReportUtil::ReportFinishLevel(level.c_str());
    } else {
        ReportUtil::ReportFailLevel(level.c_str());
    }
}

void VortalinGame::_ReportUseBall() {
    ReportUtil::ReportComputeEvent("UseBall", {{"Ball", format("%d", m_nNowBallKind)}});
}

void VortalinGame::_ReportFirstTimeFinish() {
    if (m_nGameMode != eGameMode_Stage || !m_bFirstPlay) return;
    ReportUtil::ReportComputeEvent("FirstFinish",
                                   {{"Level", format("%d", hGameControl::getInstance()->m_nNowStage)}});
}

void VortalinGame::_ReportVanticStageOver(bool cleared) {
    const int sort = reportSort();
    if (sort == 0) return;
    // 1 is cleared and 2 is lost; _ReportVanticStageBreakOff sends 3 in the same place.
    const int state = cleared ? 1 : 2;
    const int playTime = static_cast<int>(m_nPlayTime);
    if (sort == 1) {
        ReportUtil::ReportVanticStage(state, sort, hGameControl::getInstance()->m_nNowStage, getNowStarNum(),
                                      m_bFirstPlay, m_bStagePassed, playTime, m_nScore, m_nVolleysFired);
    } else {
        // Classic 11 is scored by turns, one less than the turn count, and hundred-ball by points.
        const int score = sort == 2 ? m_nTurnCount - 1 : m_nScore;
        ReportUtil::ReportVanticStage(state, sort, 0, 0, m_bFirstPlay, m_bStagePassed, playTime, score);
    }
}

void VortalinGame::_ReportVanticStageBreakOff() {
    const int sort = reportSort();
    if (sort == 0) return;
    const int level = sort == 1 ? hGameControl::getInstance()->m_nNowStage : 0;
    ReportUtil::ReportVanticStage(3, sort, level, 0, m_bFirstPlay, m_bStagePassed, 0, 0);
}

void VortalinGame::setReviewLayer() {
    // At most one prompt is shown at a time; a second call leaves the first in place.
    if (getChildByTag(hudtag::kReviewPrompt)) return;
    if (ReviewLayer* review = ReviewLayer::create())
        addChild(review, ReviewLayer::kZOrder, hudtag::kReviewPrompt);
}
