// One full frame of the game scene through the software renderer at
// 720 × 1280: the HUD, a board of 143 numbered blocks and 100 balls, drawn
// from the package's own pictures. This is the cost a desktop frame pays for
// drawing.
#include <benchmark/benchmark.h>

#include "engine/Director.h"
#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "tests/support/GameScene.h"
#include "tests/support/ReferenceBoard.h"
#include "util/Globals.h"

namespace {

void fillBoard(VortalinGame* game) {
    placeBlocks(game, reference::fullBoard());
    engine::Random random(5);
    for (int i = 0; i < reference::kVolleyBalls; ++i) {
        const engine::Vec2 pos{random.range(20.0f, 700.0f),
                               random.range(CollisionBottom + 10, CollisionTop - 10)};
        game->addBallSpriteAtPosition(pos)->setVisible(true);
    }
    game->setBallCount(static_cast<int>(game->m_aBall.size()), false);
    // Long enough for the blocks to finish fading in.
    for (int i = 0; i < 60; ++i) engine::Director::instance().drawFrame(support::kFrame);
}

void BM_RenderFullFrame(benchmark::State& state) {
    support::resetGame();
    VortalinGame* game = support::startGame(eGameMode_Classic11, reference::kVolleyBallKind);
    fillBoard(game);
    engine::OffscreenTarget target(720, 1280);
    if (!target.ok()) {
        state.SkipWithError(target.error().c_str());
        support::endGame();
        return;
    }
    target.drawDirectorScene();  // loads every texture once
    target.pixel(0, 0);
    for (auto _ : state) {
        target.clear({0, 0, 0, 255});
        target.drawDirectorScene();
        benchmark::DoNotOptimize(target.pixel(360, 640));  // flushes the frame
    }
    support::endGame();
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAll();
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
