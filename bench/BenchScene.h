// What every game benchmark sets up first: a fresh engine, the package's
// pictures, a fixed seed, and a game scene of the chosen mode and ball kind
// running headless.
#pragma once

#include <string>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Random.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

namespace bench {

inline constexpr float kFrame = 1.0f / 60.0f;

inline void resetEngine() {
    VortalinGame::destroyInstance();
    engine::Director::instance().reset();
    globals::resetToInitial();
    engine::FileUtil::instance().setSearchPaths({VORTALIN_PACKAGE_DIR});
    engine::Random::instance().seed(1);
    hGameControl::resetInstanceForTests();
}

inline VortalinGame* startGame(int mode, int ballKind) {
    resetEngine();
    hGameControl::getInstance()->m_nGameMode = mode;
    hGameControl::getInstance()->m_nNowBallKind = ballKind;
    engine::Director::instance().runWithScene(VortalinGame::createScene());
    engine::Director::instance().drawFrame(kFrame);
    return VortalinGame::getInstance();
}

inline void endGame() {
    VortalinGame::destroyInstance();
    engine::Director::instance().reset();
    hGameControl::resetInstanceForTests();
    hSound::destroyInstance();
}

}  // namespace bench
