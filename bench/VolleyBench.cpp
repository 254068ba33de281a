// The frame of a volley with a hundred balls in flight, twice: the bare Box2D
// step of the reference scene (the floor no game code can beat) and the same
// scene through the game scene's whole frame (step, hits, actions, timers,
// autorelease). Each run replays the same half second from the same start,
// so both figures measure the same flight; the time reported is per frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/Director.h"
#include "engine/PhysicsSprite.h"
#include "game/VortalinGame.h"
#include "tests/support/GameScene.h"
#include "tests/support/ReferenceBoard.h"

namespace {

constexpr int kFramesPerRun = 30;
// Building the scene costs thirty times a frame; a fixed count keeps the run short.
constexpr int kRuns = 80;

using Clock = std::chrono::steady_clock;

VortalinGame* startReferenceVolley() {
    support::resetGame();
    return reference::startVolleyGame();
}

void BM_PhysicsFloor(benchmark::State& state) {
    reference::SpeedKeepingListener listener;
    for (auto _ : state) {
        VortalinGame* game = startReferenceVolley();
        b2World& world = *game->world();
        world.SetContactListener(&listener);
        const auto start = Clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) reference::stepWorld(world);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count() / kFramesPerRun);
        world.SetContactListener(game);
    }
    support::endGame();
}
BENCHMARK(BM_PhysicsFloor)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void BM_GameFrame(benchmark::State& state) {
    engine::Director& director = engine::Director::instance();
    int flying = 0, blocks = 0;
    for (auto _ : state) {
        VortalinGame* game = startReferenceVolley();
        const auto start = Clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) director.drawFrame(support::kFrame);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        state.SetIterationTime(elapsed.count() / kFramesPerRun);
        flying = game->flyingBallCount();
        blocks = support::blockCount(game);
    }
    // How much of the volley is still there at the end of a run.
    state.counters["blocks_at_start"] = static_cast<double>(reference::volleyBoard().size());
    state.counters["flying_at_end"] = flying;
    state.counters["blocks_at_end"] = blocks;
    support::endGame();
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
