// The undo of the volley in flight: the board, balls, launch point and stage
// score go back to the snapshot taken before the volley, and the blocks the
// volley broke come back through the reversed break effect.
#include <algorithm>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/PhysicsSprite.h"
#include "engine/SkeletonNode.h"
#include "game/UndoSaveInfo.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"

using game_detail::format;

namespace {

constexpr int kTagUndoEffect = 137;
constexpr int kZUndoEffect = 103;
// The first ball must be the last one home, at 0.65 against 0.6 seconds, because its arrival
// triggers the rebuilding of all the balls.
constexpr float kFirstBallHome = 0.65f;
constexpr float kBallHome = 0.6f;
constexpr float kReadyDelay = 0.2f;
constexpr float kFadeIn = 0.6f;
constexpr std::uint8_t kRestoredOpacity = 120;

bool undoMode(int mode) {
    return mode == eGameMode_Classic11 || mode == eGameMode_Stage;
}

}  // namespace

// ---- the snapshot ----

undoSaveGameInfo* undoSaveGameInfo::createwithUndoSaveInfo() {
    return engine::createObject<undoSaveGameInfo>();
}

bool undoSaveGameInfo::init() {
    return Node::init();
}

// Refreshes only the blocks and the score. The broken marks, ball count and launch point stay as
// they were until resetUndoInfo runs. An empty cell is stored as eBlock_None with durability -1.
void undoSaveGameInfo::resetUndoInfo_Block(const VortalinGame& game) {
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Block* block = game.blockAt(c, r);
            Cell& saved = cell(c, r);
            saved.m_eKind = block ? block->m_eKind : eBlock_None;
            saved.m_nDurability = block ? block->m_nDurability : -1;
        }
    }
    m_nScore = game.m_nScore;
}

void undoSaveGameInfo::resetUndoInfo(const VortalinGame& game) {
    resetUndoInfo_Block(game);
    // The marks start empty for each snapshot, so they name only cells broken since it was taken.
    for (auto& row : m_aCell) {
        for (Cell& saved : row) saved.m_bBroken = false;
    }
    m_nBallCount = static_cast<int>(game.m_aBall.size());
    m_vLaunchPos = game.m_vLaunchPos;
}

void undoSaveGameInfo::markBroken(int col, int row) {
    if (col < 0 || row < 0 || col >= kCols || row >= kRows) return;
    cell(col, row).m_bBroken = true;
}

// ---- the scene's side ----

void VortalinGame::takeUndoSnapshot() {
    if (m_pUndoInfo && undoMode(m_nGameMode)) m_pUndoInfo->resetUndoInfo(*this);
}

void VortalinGame::noteBlockRemoved(int col, int row) {
    if (m_pUndoInfo && undoMode(m_nGameMode) && isPlayGame()) m_pUndoInfo->markBroken(col, row);
}

// Checked in full before setUndo changes anything. A balance equal to the price is enough, and the
// order must be Shoot or FirstLanded, so a volley has to be in progress.
bool VortalinGame::canUndo() const {
    if (!m_pUndoInfo || !undoMode(m_nGameMode) || m_bStandardKit) return false;
    if (m_nGameOrder != eGameOrder_Shoot && m_nGameOrder != eGameOrder_FirstLanded) return false;
    const hGameControl* control = hGameControl::getInstance();
    return control->m_nRuby >= control->m_nUndoPrice;
}

void VortalinGame::setUndo() {
    // The HUD tests the balance too, but a refused undo must not charge or
    // touch a board that is not in a volley.
    if (!canUndo()) {
        engine::log(engine::LogLevel::Warning, format("[kyx] undo refused: mode %d, order %d", m_nGameMode,
                                                      static_cast<int>(m_nGameOrder)));
        return;
    }
    hGameControl* control = hGameControl::getInstance();
    control->m_nRuby -= control->m_nUndoPrice;
    control->gameData_Save(eSaveKind_Ruby, control->m_nRuby, 0);
    control->_cacheRuby(-control->m_nUndoPrice);

    removeAllChildrenByTag(this, kTagPickupSprite);
    // The sprite that would have cleared this flag has just been removed. Left set, it would keep
    // checkBallAllArrive from closing a later turn.
    m_bPickupWaiting = false;

    const bool light = m_nSkin == 0;
    engine::SkeletonNode* effect = engine::SkeletonNode::createWithJsonFile(
        light ? "spine/undo.json" : "spine/undo2.json", light ? "spine/undo.atlas" : "spine/undo2.atlas", 1);
    if (effect) {
        const engine::Size win = engine::Director::instance().winSize();
        effect->setPosition(win.width / 2, win.height / 2);
        effect->setRemoveOnComplete(true);
        removeChildByTag(kTagUndoEffect);
        addChild(effect, kZUndoEffect, kTagUndoEffect);
        // Removal on completion depends on an animation that plays, so an effect whose animation
        // cannot start is taken off at once.
        if (!effect->setAnimation(0, "undo", false)) effect->removeFromParent();
    }
    hSound::getInstance()->Sound_Effect("sound/13.wav");

    m_nComboPoint = 0;
    resetSpeed();
    removeChildByTag(kTagSpeedUp);

    const undoSaveGameInfo& saved = *m_pUndoInfo;
    // The snapshot grid has a fixed size of its own, so only the part it shares with the current
    // board is restored.
    const int rows = std::min(m_nRows, undoSaveGameInfo::kRows);
    const int cols = std::min(m_nCols, undoSaveGameInfo::kCols);
    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            // The cell is cleared even when the snapshot holds nothing there, so a block that was
            // not on the saved board does not remain.
            takeOffBoard(c, r);
            const undoSaveGameInfo::Cell& was = saved.cell(c, r);
            if (was.m_eKind == eBlock_None) continue;
            Block* block =
                Block::createwithBlockState(static_cast<_blockKind>(was.m_eKind), was.m_nDurability, 0);
            if (!block) {
                engine::log(
                    engine::LogLevel::Error,
                    format("[kyx] undo: cell (%d, %d) holds unknown kind %d; left empty", c, r, was.m_eKind));
                continue;
            }
            // The snapshot holds the doubled value already; creating doubled it again.
            if (Block::doublesDurability(was.m_eKind) && was.m_nDurability >= 1) {
                block->setDurability(was.m_nDurability, 0, nullptr);
            }
            placeBlock(c, r, block);
        }
    }

    // The launch point goes back first, because the moves started by setGameUndoBallCollect aim at
    // it and undoNextEvent creates the new balls there.
    m_vLaunchPos = saved.m_vLaunchPos;
    setGameUndoBallCollect();
    resetAllblockColor();

    for (int c = 0; c < cols; ++c) {
        for (int r = 0; r < rows; ++r) {
            undoSaveGameInfo::Cell& was = m_pUndoInfo->cell(c, r);
            Block* block = blockAt(c, r);
            if (!block || !was.m_bBroken) {
                was.m_bBroken = false;
                continue;
            }
            // The mark is cleared as it is used, so the same break is not reversed twice.
            was.m_bBroken = false;
            // Only breakable blocks raised the progress count when they went.
            if (block->isBreakBlock()) reversiBlockPiece(block);
            if (block->m_pBlockImg) {
                block->m_pBlockImg->setOpacity(kRestoredOpacity);
                block->m_pBlockImg->runAction(
                    engine::EaseCircleIn::create(engine::FadeTo::create(kFadeIn, 255)));
            }
        }
    }

    if (m_nGameMode == eGameMode_Stage) {
        m_nScore = saved.m_nScore;
        setBreakBlockScore(m_nScore);
        resetStageScore();
    }
    // canUndo and setBallCollect both refuse this order, so nothing more can be charged while the
    // balls travel home. undoNextEvent schedules the change to Ready.
    setGameOrder(eGameOrder_Collect);
    // The balls are rebuilt from the snapshot's count, so a leftover number here would make
    // checkBallAllArrive call subtractionBall for balls that are gone. In the same way, a leftover
    // wall column would make nextBlock1 clear restored cells of the bottom row.
    m_nTempBallCount = 0;
    m_nIronCol = -1;
}

// Stops the volley in order: pending launches first, so that no new ball starts, then each ball's
// actions, so that no old arrival callback can still end the turn.
void VortalinGame::setGameUndoBallCollect() {
    stopAllActions();
    stopLaunching();
    for (std::size_t i = 0; i < m_aBall.size(); ++i) {
        engine::PhysicsSprite* ball = m_aBall[i].get();
        ball->stopAllActions();
        removeContacts(ball);
        if (b2Body* body = ball->getB2Body()) {
            // A ball already on its way home has a disabled body and is placed by its action, so
            // only a flying ball takes its position from the body.
            if (body->IsEnabled()) ball->syncFromBody();
            body->SetLinearVelocity(b2Vec2(0, 0));
            body->SetEnabled(false);
        }
        ball->setTag(kTagBallResting);
        auto* move = engine::EaseCircleOut::create(
            engine::MoveTo::create(i == 0 ? kFirstBallHome : kBallHome, m_vLaunchPos));
        if (i == 0) {
            // The balls are rebuilt on the next frame, not from inside the
            // action of one of them.
            ball->runAction(engine::Sequence::create({move, engine::CallFunc::create([this] {
                                                          scheduleOnce([this](float) { undoNextEvent(); }, 0,
                                                                       "undoNextEvent");
                                                      })}));
        } else {
            ball->runAction(move);
        }
    }
    // With no ball to carry the callback, the same delay is scheduled on the scene, so the undo
    // still reaches undoNextEvent and the order does not stay at Collect.
    if (m_aBall.empty()) scheduleOnce([this](float) { undoNextEvent(); }, kFirstBallHome, "undoNextEvent");
}

void VortalinGame::undoNextEvent() {
    scheduleOnce([this](float) { setGameOrder_Callback(nullptr, eGameOrder_Ready); }, kReadyDelay,
                 "undoReady");
    // nextBlock2 does not run after an undo, so row 1 of the restored board is tested for the
    // warning here. Once the flashing images exist, the tag test stops further blocks from adding
    // more.
    for (int c = 0; c < m_nCols; ++c) {
        Block* block = blockAt(c, 1);
        if (!block || !block->isCollisionBlock()) continue;
        if (m_nGameOrder != eGameOrder_GameOver && !getChildByTag(kTagWarning)) viewWarningScreen();
    }
    for (auto& ball : m_aBall) ball->stopAllActions();
    removeAllBalls();
    // The number comes from the snapshot, not from the balls present: if 12 balls had grown to 15
    // through pickups, 12 are created again.
    const int count = m_pUndoInfo ? m_pUndoInfo->m_nBallCount : 0;
    for (int i = 0; i < count; ++i) addBallSpriteAtPosition(m_vLaunchPos);
    setBallCount(count, false);
}
