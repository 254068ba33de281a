/*
 * Starts, steps and tears down the game scene through its process-wide singletons. A caller runs
 * resetGame, then startGame, then steps frames, and finishes with endGame; the frame helpers all
 * go through the director's drawFrame with a fixed step, so runs don't depend on the wall clock.
 */
#include "tests/support/GameScene.h"

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Random.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/TempDir.h"
#include "util/Globals.h"

namespace support {

namespace {

// Function-local statics: the folder is made on first use and shared by later resets in the
// process.
const std::string& processScratch() {
    static const engine::testing::TempDir scratch;
    static const std::string dir = scratch.dir();
    return dir;
}

}  // namespace

// The old scene goes before the director and globals it ran on. The control object is recreated
// last, since its path is copied from the file utility.
void resetGame(const std::string& writableDir) {
    VortalinGame::destroyInstance();
    engine::Director::instance().reset();
    globals::resetToInitial();
    engine::FileUtil& files = engine::FileUtil::instance();
    files.setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
    files.setWritableDir(writableDir.empty() ? processScratch() : writableDir);
    engine::Random::instance().seed(1);
    hGameControl::destroyInstance();
    hGameControl::getInstance()->m_sWritablePath = files.writableDir();
}

// Mode and ball kind are set before createScene so the scene is built with them; 0 is a valid
// kind, only negatives keep the current one.
VortalinGame* startGame(int mode, int ballKind) {
    hGameControl::getInstance()->m_nGameMode = mode;
    if (ballKind >= 0) hGameControl::getInstance()->m_nNowBallKind = ballKind;
    engine::Director::instance().runWithScene(VortalinGame::createScene());
    VortalinGame* game = VortalinGame::getInstance();
    runFrames(1);
    return game;
}

void endGame() {
    VortalinGame::destroyInstance();
    engine::Director::instance().reset();
    hGameControl::destroyInstance();
    hSound::destroyInstance();
}

void runFrames(int n) {
    for (int i = 0; i < n; ++i) engine::Director::instance().drawFrame(kFrame);
}

// The limit is cut to whole frames: 5 seconds gives 300. No frame runs if the order already
// matches.
bool runUntil(VortalinGame* game, int order, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && game->m_nGameOrder != order; ++i) runFrames(1);
    return game->m_nGameOrder == order;
}

int blockCount(VortalinGame* game) {
    int blocks = 0;
    for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
        for (int col = 0; col < VortalinGame::kMaxCols; ++col) blocks += game->blockAt(col, row) != nullptr;
    }
    return blocks;
}

}  // namespace support
