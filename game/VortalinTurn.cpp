// The turn cycle: landing and arrival of the balls, pickups, the row advance
// with its warning and game-over rule, the stage-clear test and the recalls.
#include <algorithm>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "engine/UserDefault.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "hud/ResultLayer.h"
#include "native/NativeUtil.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

using game_detail::format;

namespace {

constexpr int kTagIronWall = 1001;
constexpr int kIronWallWidth = 5;
constexpr int kCollectPrice = 200;
// The span is 24 hours of 60 * 60 seconds, and checkAddBalls adds it to the stored time to find
// when the ball bonus ends.
constexpr std::int64_t kBonusSeconds = 86400;

// The callback is the last step of the sequence, so an arrival is counted only once the move has
// ended. Stopping the ball's actions before that drops the move and the arrival together, which
// the recalls rely on.
void moveHome(engine::Node* ball, engine::Vec2 home, float seconds, bool ease, std::function<void()> then) {
    engine::FiniteTimeAction* move = engine::MoveTo::create(seconds, home);
    if (ease) move = engine::EaseCircleOut::create(move);
    ball->runAction(engine::Sequence::create({move, engine::CallFunc::create(std::move(then))}));
}

// A disabled body no longer takes part in the simulation, so actions alone drive the ball from
// here. The recalls read IsEnabled to tell a flying ball from one already stopped. Box2D forbids
// SetEnabled while the world is stepping, so this must not be reached from inside a contact
// callback.
void stopBody(engine::PhysicsSprite* ball) {
    if (b2Body* body = ball->getB2Body()) {
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetEnabled(false);
    }
}

// The arrived tag set here makes setBallCollect skip the ball, so a recall does not send it home
// and count it twice.
void setResting(engine::PhysicsSprite* ball, engine::Vec2 home) {
    ball->setPosition(home);
    ball->setRotation(0);
    ball->setTag(VortalinGame::kTagBallArrived);
    if (b2Body* body = ball->getB2Body()) {
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetAngularVelocity(0);
    }
}

bool opensOnEvenTurns(int kind) {
    return kind == eBlock_BoltBlind || kind == eBlock_Blind || kind == eBlock_BlindDouble;
}
bool opensOnOddTurns(int kind) {
    return kind == eBlock_BoltBlindInv || kind == eBlock_BlindInv || kind == eBlock_BlindInvDouble;
}
bool isPickupKind(int kind) {
    return kind >= eBlock_AddBall1 && kind <= eBlock_AddBall3;
}

}  // namespace

// ---- landing and arrival ----

void VortalinGame::landBall(engine::PhysicsSprite* ball) {
    engine::Ptr<engine::PhysicsSprite> keep(ball);
    // The first ball down in Shoot order decides where the next volley starts. m_bFirstLanded
    // makes this happen once per volley, and the order then changes to FirstLanded so that later
    // balls take the path below. With a single ball there is no later one, and the order stays
    // Shoot until checkBallAllArrive closes the turn.
    if (m_nGameOrder == eGameOrder_Shoot) {
        if (m_bFirstLanded) return;
        m_bFirstLanded = true;
        // The sprite must take the body's position before its x is read. Only x is copied, so the
        // height of the launch point stays the same.
        ball->syncFromBody();
        m_vLaunchPos.x = ball->positionX();
        stopBody(ball);
        moveHome(ball, m_vLaunchPos, 0.1f, false, [this, ball] { checkBallAllArrive(ball); });
        if (m_aBall.size() > 1) setGameOrder(eGameOrder_FirstLanded);
        return;
    }
    if (ball->tag() < kTagBallFlying) return;
    stopBody(ball);
    // Balls that follow the first glide home in 0.5 seconds. In any other order, such as Collect,
    // the move takes no time.
    const bool firstLanded = m_nGameOrder == eGameOrder_FirstLanded;
    moveHome(ball, m_vLaunchPos, firstLanded ? 0.5f : 0.0f, firstLanded,
             [this, ball] { checkBallAllArrive(ball); });
}

void VortalinGame::checkBallAllArrive(engine::PhysicsSprite* ball) {
    if (m_nGameOrder == eGameOrder_GameOver) return;
    // The surplus branch below takes the ball off the scene and out of m_aBall, so a reference is
    // held until the function returns.
    engine::Ptr<engine::PhysicsSprite> keep(ball);
    // The test comes before the count is raised. With balls that count one each, the first sees 0
    // and the second sees 1, so both stay visible, and the third sees 2 and is hidden.
    if (m_nArrivedCount > 1) ball->setVisible(false);
    // A pickup ball counts as one whatever its user data says, while the others count by their
    // user data. The tag has to be read before setResting replaces it.
    m_nArrivedCount += ball->tag() == kTagBallPickup ? 1 : static_cast<int>(ball->userData());
    setResting(ball, m_vLaunchPos);
    setBallCount(m_nArrivedCount, true);

    const int count = static_cast<int>(m_aBall.size());
    // The turn closes when the arrivals match the number of balls and no pickup is waiting. In a
    // volley of one ball the first arrival already gives 1 == 1, and without the flag the turn
    // would end before the waiting pickup became a ball. That ball calls this function again when
    // it gets home.
    if (m_nArrivedCount == count && !m_bPickupWaiting) {
        greyOut(m_pRecallBtn);
        greyOut(m_pUndoBtn);
        m_nComboPoint = 0;
        resetSpeed();
        for (; m_nTempBallCount > 0; --m_nTempBallCount) subtractionBall();
        // The balls are stacked on the launch point, so showing the last one is enough to stand
        // for them all.
        for (std::size_t i = 0; i < m_aBall.size(); ++i) {
            m_aBall[i]->setVisible(i + 1 == m_aBall.size());
            if (i + 1 == m_aBall.size()) m_aBall[i]->setPosition(m_vLaunchPos);
        }
        if (m_nGameMode == eGameMode_100Ball) {
            m_nGameEndState = 1;
            addResultLayer(ResultLayer::createWith100BallMode(m_nScore));
            setGameOrder(eGameOrder_GameOver);
            _endStageTimer();
            _ReportVanticStageOver(true);
        } else if (m_nGameOrder == eGameOrder_BonusWait) {
            setItemUse(true, true);
            setGameOrder(eGameOrder_Ready);
        } else {
            nextBlock1();
        }
        // The size is read again because count was taken before subtractionBall ran for the
        // temporary balls.
        setBallCount(static_cast<int>(m_aBall.size()), false);
    } else if (m_nArrivedCount > count) {
        // A surplus arrival (a ball counted twice) must not stay on the board.
        auto it = std::find(m_aBall.begin(), m_aBall.end(), ball);
        destroyBallBody(ball);
        ball->removeFromParent();
        if (it != m_aBall.end()) m_aBall.erase(it);
    }
}

// ---- pickups ----

void VortalinGame::addBall(int col, int row, int kind) {
    Block* pickup = blockAt(col, row);
    if (!pickup || !pickup->m_pBlockImg) return;
    // The frame, position and size are taken while the pickup is still on the board, because
    // removeBlock takes it off below.
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(pickup->m_pBlockImg->spriteFrame());
    const engine::Vec2 pos = m_aCellPos[row][col];
    sprite->setPosition(pos);
    sprite->setUserData(kind);
    // setUndo finds pickups that are still falling by this tag and removes them.
    addChild(sprite, 3, kTagPickupSprite);
    removeBlock(col, row);
    const engine::Vec2 ground{pos.x, CollisionBottom + sprite->contentSize().height / 2};
    sprite->runAction(
        engine::Sequence::create({engine::JumpTo::create(0.3f, ground, 20, 1),
                                  engine::CallFunc::create([this, sprite] { addBall_BallArrive(sprite); })}));
}

void VortalinGame::placeNewBall(engine::PhysicsSprite* ball, float delay, float seconds,
                                std::function<void(engine::PhysicsSprite*)> then) {
    ball->setTag(kTagBallPickup);
    // Integer division sets the weight: 250 balls, 30 of them temporary, give 220 / 100 + 1 = 3.
    // The pickup tag still makes this first arrival count as one.
    if (m_nTempBallCount > 0) {
        ball->setUserData((static_cast<int>(m_aBall.size()) - m_nTempBallCount) / 100 + 1);
    }
    ball->setVisible(true);
    ball->runAction(engine::Sequence::create(
        {engine::DelayTime::create(delay),
         engine::EaseCircleOut::create(engine::MoveTo::create(seconds, m_vLaunchPos)),
         engine::CallFunc::create([ball, then = std::move(then)] { then(ball); })}));
}

void VortalinGame::addBall_BallArrive(engine::Node* sprite) {
    // The launch point is known only once a ball of the volley is home.
    if (m_nArrivedCount < 1) {
        m_bPickupWaiting = true;
        // The sprite tries again every 0.05 seconds until the first arrival has been counted, and
        // m_bPickupWaiting holds the turn open meanwhile.
        sprite->runAction(engine::Sequence::create(
            {engine::DelayTime::create(0.05f),
             engine::CallFunc::create([this, sprite] { addBall_BallArrive(sprite); })}));
        return;
    }
    m_bPickupWaiting = false;
    engine::PhysicsSprite* ball = addBallSpriteAtPosition(sprite->position());
    placeNewBall(ball, 0.05f, 0.05f, [this](engine::PhysicsSprite* b) { checkBallAllArrive(b); });
    sprite->removeFromParent();
}

// Serves pickups that reach the bottom row between volleys. Its ball goes to
// bottomInput_checkBallAllArrive, not to checkBallAllArrive, because there is no volley whose
// arrivals it could join.
void VortalinGame::addBall_BottomInput(int col, int row) {
    Block* pickup = blockAt(col, row);
    if (!pickup || !pickup->m_pBlockImg) return;
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(pickup->m_pBlockImg->spriteFrame());
    const engine::Vec2 pos = m_aCellPos[row][col];
    sprite->setPosition(pos);
    sprite->setOpacity(0);
    sprite->setUserData(pickup->m_eKind);
    addChild(sprite, 3, kTagPickupSprite);
    removeBlock(col, row);
    const engine::Vec2 ground{pos.x, CollisionBottom + sprite->contentSize().height / 2};
    sprite->runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.1f), engine::FadeTo::create(0, 255),
         engine::JumpTo::create(0.3f, ground, 20, 1),
         engine::CallFunc::create([this, sprite] { addBall_BallArrive_BottomInput(sprite); })}));
}

void VortalinGame::addBall_BallArrive_BottomInput(engine::Node* sprite) {
    engine::PhysicsSprite* ball = addBallSpriteAtPosition(sprite->position());
    placeNewBall(ball, 0.3f, 0.3f, [this](engine::PhysicsSprite* b) { bottomInput_checkBallAllArrive(b); });
    sprite->removeFromParent();
}

void VortalinGame::bottomInput_checkBallAllArrive(engine::PhysicsSprite* ball) {
    ball->setVisible(false);
    setResting(ball, m_vLaunchPos);
    setBallCount(static_cast<int>(m_aBall.size()), false);
    // nextBlock2 took the snapshot before this pickup became a ball. Without the new count, an
    // undo of the next volley would rebuild one ball too few.
    if (m_pUndoInfo && m_pUndoBtn) m_pUndoInfo->m_nBallCount = static_cast<int>(m_aBall.size());
    if (m_nGameOrder != eGameOrder_GameOver) {
        // nextBlock2 left the order at BonusWait without scheduling Ready, so the turn is handed
        // back to the player from here.
        scheduleOnce([this](float) { setGameOrder_Callback(nullptr, eGameOrder_Ready); }, 0.2f, "bonusReady");
    }
}

void VortalinGame::addBallsForBack() {
    const int bonus = ballBonus();
    if (bonus <= 0) return;
    for (int i = 0; i < bonus; ++i) addBallSpriteAtPosition(m_vLaunchPos);
    // The bonus balls are also counted as temporary, so checkBallAllArrive calls subtractionBall
    // once for each of them at the end of the volley.
    m_nTempBallCount += bonus;
}

// A stored time of 0 means that no bonus is running. With a stored time of 1000 the bonus still
// holds at 87399 and is cleared at 87400. The zero is flushed to the user defaults so that it
// outlasts a restart.
void VortalinGame::checkAddBalls() {
    hGameControl* control = hGameControl::getInstance();
    if (control->m_nBufferTime == 0) return;
    if (NativeUtil::getCurrentTimestamp2() < control->m_nBufferTime + kBonusSeconds) return;
    control->m_nBufferTime = 0;
    control->m_nAddBallBuff = 0;
    engine::UserDefault::instance().setString("buffer_time", "0");
    engine::UserDefault::instance().flush();
}

// ---- row advance ----

void VortalinGame::nextBlock1() {
    // A turn that is already advancing, or is ready for the next shot, must not move the rows a
    // second time.
    if (m_nGameOrder == eGameOrder_RowAdvance || m_nGameOrder == eGameOrder_Ready) return;
    setGameOrder(eGameOrder_RowAdvance);
    m_nTurnCount += 1;
    removeChildByTag(kTagSpeedUp);

    // The wall spans five cells of the bottom row, cut off at the board's edge: from column 4 on a
    // board of 7 it clears 4, 5 and 6. It has to go before the rows move, since an occupied cell
    // below holds a block in place, and nextBlock2 treats a block left in row 0 as the end of the
    // game.
    if (m_nIronCol >= 0) {
        for (int c = m_nIronCol; c < std::min(m_nIronCol + kIronWallWidth, m_nCols); ++c) removeBlock(c, 0);
        m_nIronCol = -1;
    }
    removeAllChildrenByTag(this, kTagIronWall);

    std::array<bool, kMaxCols> blocked{};
    // Rows are walked from the bottom up, so a cell has been vacated before the block above it is
    // looked at. Above a fixed block, only gaps close: with a fixed block in row 3 and others in
    // rows 4 and 6, the one in row 4 stays and the one in row 6 drops to row 5.
    for (int r = 1; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            Block* block = m_aBlock[r][c];
            if (!block) continue;
            if (block->m_bUsed) {
                removeBlock(c, r);
                continue;
            }
            if (blocked[c] && m_aBlock[r - 1][c]) continue;
            if (block->m_bNonMove) {
                blocked[c] = true;
                continue;
            }
            // Never onto a block that stayed (one left on the bottom row).
            if (m_aBlock[r - 1][c]) continue;
            m_aBlock[r - 1][c] = block;
            m_aBlock[r][c] = nullptr;
            forgetMaxDurability();
            block->m_nRow = r - 1;
            if (block->m_pBlockImg) {
                // The board array has changed already and the image follows in 0.2 seconds.
                // nextBlock2 is scheduled after 0.3 seconds, when the images have settled.
                block->m_pBlockImg->runAction(
                    engine::EaseExponentialIn::create(engine::MoveTo::create(0.2f, m_aCellPos[r - 1][c])));
            }
        }
    }

    if (m_nGameMode == eGameMode_Classic7 || m_nGameMode == eGameMode_Classic11) getClassicInfo();

    const int top = m_nRows - 1;
    for (int c = 0; c < m_nCols && c < static_cast<int>(m_aBlockStock.size()); ++c) {
        BlockStock* stock = m_aBlockStock[c].get();
        // A column whose top cell is held keeps its stock waiting.
        if (stock->size() == 0 || m_aBlock[top][c]) continue;
        // The front entry is used up even when it is empty or eBlock_None, which leaves the top
        // cell free for this turn.
        engine::Ptr<Block> block = stock->takeFront();
        if (block && block->m_eKind != eBlock_None) placeBlock(c, top, block.get());
    }

    if (m_pUndoInfo) m_pUndoInfo->resetUndoInfo_Block(*this);
    if (!isEndingCheck()) scheduleOnce([this](float dt) { nextBlock2(dt); }, 0.3f, "nextBlock2");
}

void VortalinGame::nextBlock2(float) {
    if (m_nSavedGameOrder == eGameOrder_GameOver) return;
    if (m_nGameMode == eGameMode_Classic7 || m_nGameMode == eGameMode_Classic11) resetClassicScore();
    bool bottomPickup = false;
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            Block* block = m_aBlock[r][c];
            if (!block) continue;
            const int kind = block->m_eKind;
            // A block in row 1 is one advance away from ending the game. The tag test keeps later
            // blocks and later turns from adding a second set of flashing images.
            if (r == 1 && block->isCollisionBlock()) {
                if (m_nGameMode == eGameMode_Versus) {
                    block->setNonMoveBlock();
                } else if (m_nGameOrder != eGameOrder_GameOver && !getChildByTag(kTagWarning)) {
                    viewWarningScreen();
                }
            }
            // In the bottom row rays and random blocks vanish, pickups turn into balls and any
            // other block ends the game. The first two cases must skip the rest of the loop body,
            // because the block has left the board.
            if (r == 0) {
                if (kind == eBlock_RayH || kind == eBlock_RayV || kind == eBlock_Random) {
                    removeBlock(c, 0);
                    continue;
                }
                if (isPickupKind(kind)) {
                    addBall_BottomInput(c, 0);
                    bottomPickup = true;
                    continue;
                }
                if (m_nGameOrder != eGameOrder_GameOver) {
                    if (m_nGameMode == eGameMode_Classic7 || m_nGameMode == eGameMode_Classic11 ||
                        m_nGameMode == eGameMode_Stage) {
                        scheduleOnce([this](float) { gameEndresultCallback(); }, 0.5f, "gameEndresult");
                    }
                    setGameOrder(eGameOrder_GameOver);
                }
            }
            // nextBlock1 has already raised the turn count. On turn 4 the even kinds open and the
            // odd kinds close, and on turn 5 it is the other way round.
            const bool even = m_nTurnCount % 2 == 0;
            if (opensOnEvenTurns(kind)) {
                even ? block->blindOpen() : block->blindClose();
            } else if (opensOnOddTurns(kind)) {
                even ? block->blindClose() : block->blindOpen();
            }
        }
    }
    resetAllblockColor();
    if (m_nSavedGameOrder == eGameOrder_GameOver || m_nGameOrder == eGameOrder_GameOver) return;
    // Taken after the bottom row is cleared and the blinds are set, so an undo returns to the
    // board the player shoots at.
    takeUndoSnapshot();
    if (bottomPickup) {
        setGameOrder(eGameOrder_BonusWait);
    } else {
        scheduleOnce([this](float) { setGameOrder_Callback(nullptr, eGameOrder_Ready); }, 0.2f, "turnReady");
    }
}

void VortalinGame::viewWarningScreen() {
    hSound::getInstance()->Sound_Effect("sound/06.wav");
    // This is a range over the enum's order, so a mode inserted between these two would get the
    // framed image as well.
    const bool framed = m_nGameMode >= eGameMode_Classic11 && m_nGameMode <= eGameMode_Versus;
    auto flash = [this](engine::Sprite* image, engine::Vec2 pos) {
        image->setPosition(pos);
        image->runAction(engine::RepeatForever::create(
            engine::Sequence::create({engine::FadeTo::create(1, 0), engine::FadeTo::create(1, 150)})));
        addChild(image, 1, kTagWarning);
    };
    for (int c = 0; c < m_nCols; ++c) {
        flash(engine::Sprite::create(format("game/game_img_warning_%d.png", framed ? 1 : 0)),
              m_aCellPos[0][c]);
    }
    engine::Sprite* band = engine::Sprite::create("game/game_img_waringbg.png");
    flash(band, {engine::Director::instance().winSize().width / 2,
                 CollisionBottom + band->contentSize().height / 2});
}

// Also returns true when the game is already over, so nextBlock1 does not schedule nextBlock2, but
// the result is scheduled only by the call that ends the game.
bool VortalinGame::isEndingCheck() {
    if (m_nGameMode != eGameMode_Stage && m_nGameMode != eGameMode_Versus) return false;
    if (m_nProgressCount < m_nTargetCount) return false;
    if (m_nGameOrder != eGameOrder_GameOver) {
        scheduleOnce([this](float dt) { resultCallback(dt); }, 0.3f, "resultCallback");
        setGameOrder(eGameOrder_GameOver);
    }
    return true;
}

// ---- recalls ----

void VortalinGame::setBallCollect() {
    if (m_nGameOrder != eGameOrder_Shoot && m_nGameOrder != eGameOrder_FirstLanded) return;
    hGameControl* control = hGameControl::getInstance();
    // A free recall is spent first in Versus. Otherwise a balance of exactly 200 is enough and 199
    // is refused, before the order or any ball is touched.
    if (m_nGameMode == eGameMode_Versus && m_nFreeRecall > 0) {
        m_nFreeRecall -= 1;
    } else {
        if (m_bStandardKit || control->m_nRuby < kCollectPrice) return;
        control->m_nRuby -= kCollectPrice;
        control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
        control->_cacheRuby(-kCollectPrice);
    }
    setGameOrder(eGameOrder_Collect);
    for (std::size_t i = 0; i < m_aBall.size(); ++i) {
        engine::PhysicsSprite* ball = m_aBall[i].get();
        if (ball->tag() == kTagBallArrived || ball->tag() == kTagBallResting) continue;
        // Dropping a move home that is under way also drops its arrival callback, so the ball is
        // counted once, by the sequence started below.
        ball->stopAllActions();
        b2Body* body = ball->getB2Body();
        auto arrive = engine::CallFunc::create([this, ball] { checkBallAllArrive(ball); });
        if (!body || !body->IsEnabled()) {
            ball->runAction(engine::Sequence::create(
                {engine::EaseCircleOut::create(engine::MoveTo::create(0.5f, m_vLaunchPos)),
                 engine::DelayTime::create(0.1f), arrive}));
        } else {
            ball->syncFromBody();
            stopBody(ball);
            ball->runAction(engine::Sequence::create(
                {engine::DelayTime::create(engine::Random::instance().range(0.0f, 0.2f)),
                 engine::EaseCircleIn::create(engine::JumpTo::create(0.2f, m_vLaunchPos, 80, 1)), arrive}));
        }
    }
}

void VortalinGame::stopLaunching() {
    for (int n = 0; n < kMaxFlyingBalls; ++n) unschedule(format("startBall%d", n));
}

// Unlike setBallCollect, no arrival is reported here, so bringing the balls home cannot start
// another row advance after the game has ended.
void VortalinGame::setGameEndBallCollect() {
    stopAllActions();
    stopLaunching();
    for (auto& ball : m_aBall) {
        b2Body* body = ball->getB2Body();
        if (!body || !body->IsEnabled()) continue;
        ball->syncFromBody();
        stopBody(ball.get());
        ball->setTag(kTagBallResting);
        ball->runAction(engine::MoveTo::create(0.5f, m_vLaunchPos));
    }
}
