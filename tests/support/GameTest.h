// The fixture of every suite that plays the game scene (the game's, the
// bot's): a fresh start from support::resetGame with a writable folder of
// the test's own, the scene started as a menu starts it or emptied for the
// test to fill, and everything torn down afterwards.
#pragma once

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/PhysicsSprite.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "tests/engine/TempDir.h"
#include "tests/support/GameScene.h"

namespace game_testing {

class GameTest : public ::testing::Test {
  protected:
    static constexpr float kFrame = support::kFrame;

    void SetUp() override { support::resetGame(scratch.dir()); }
    void TearDown() override { support::endGame(); }

    engine::testing::TempDir scratch;

    static VortalinGame* startGame(int mode = eGameMode_Classic11) { return support::startGame(mode); }

    // A game past its start banner, on an empty board with no balls, at
    // turn 0: the tests place what they need.
    static VortalinGame* startEmptyGame(int mode = eGameMode_Classic11) {
        VortalinGame* game = startGame(mode);
        runUntil(game, eGameOrder_Ready, 5);
        game->removeAllBalls();
        game->clearBoard();
        game->m_nTurnCount = 0;
        return game;
    }

    static bool runUntil(VortalinGame* game, int order, float seconds) {
        return support::runUntil(game, order, seconds);
    }
    static void runFrames(int n) { support::runFrames(n); }

    static Block* place(VortalinGame* game, int col, int row, _blockKind kind, int durability) {
        placeBlocks(game, {{col, row, kind, durability}});
        return game->blockAt(col, row);
    }

    // A ball of the scene flying from `pos` with velocity `v` (m/s).
    static engine::PhysicsSprite* flyingBall(VortalinGame* game, engine::Vec2 pos, b2Vec2 v, int power = 1) {
        engine::PhysicsSprite* ball = game->addBallSpriteAtPosition(pos);
        ball->setUserData(power);
        ball->setTag(VortalinGame::kTagBallFlying + 1);
        ball->setVisible(true);
        ball->getB2Body()->SetEnabled(true);
        ball->getB2Body()->SetLinearVelocity(v);
        return ball;
    }
};

}  // namespace game_testing
