// Shared fixture of the game scene's tests: a fresh director and game
// control, the package's pictures, and a running game scene in the chosen
// mode, as a menu starts it or emptied for the test to fill.
#pragma once

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/TempDir.h"
#include "util/Globals.h"

namespace game_testing {

class GameTest : public ::testing::Test {
  protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override {
        engine::Director::instance().reset();
        globals::resetToInitial();
        engine::FileUtil::instance().setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
        engine::Random::instance().seed(1);
        hGameControl::resetInstanceForTests();
        // Records and the key-value store are written to a folder of the test's own.
        engine::FileUtil::instance().setWritableDir(scratch.dir());
        hGameControl::getInstance()->m_sWritablePath = scratch.dir();
    }

    void TearDown() override {
        VortalinGame::destroyInstance();
        engine::Director::instance().reset();
        hGameControl::resetInstanceForTests();
        hSound::destroyInstance();
    }

    engine::testing::TempDir scratch;

    VortalinGame* startGame(int mode = eGameMode_Classic11) {
        hGameControl::getInstance()->m_nGameMode = mode;
        engine::Director::instance().runWithScene(VortalinGame::createScene());
        VortalinGame* game = VortalinGame::getInstance();
        runFrames(1);
        return game;
    }

    // A game past its start banner, on an empty board with no balls, at
    // turn 0: the tests place what they need.
    VortalinGame* startEmptyGame(int mode = eGameMode_Classic11) {
        VortalinGame* game = startGame(mode);
        runUntil(game, eGameOrder_Ready, 5);
        game->removeAllBalls();
        game->clearBoard();
        game->m_nTurnCount = 0;
        return game;
    }

    // Runs frames until the game order is `order`, at most `seconds`.
    static bool runUntil(VortalinGame* game, int order, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && game->m_nGameOrder != order; ++i) runFrames(1);
        return game->m_nGameOrder == order;
    }

    static void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::instance().drawFrame(kFrame);
    }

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
