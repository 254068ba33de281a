// The frame of a volley, against the physics inside it. The bare Box2D step
// of the reference scene (the floor no game code can beat) is kept as it
// was; the game's frame (step, hits, actions, timers, tree walk,
// autorelease) is measured at 100, 50 and 10 balls in flight, together with
// the time its own b2World::Step took on the same frames, so the game's
// overhead is the ratio of the two and not a comparison with a different,
// heavier world (balls land and blocks break in the frame, never in the floor).
//
// The program is linked with --wrap for b2World::Step, so every step the
// game makes passes through the timer below. Each run replays the same half
// second from the same start; the time reported is per frame.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "engine/Director.h"
#include "engine/PhysicsSprite.h"
#include "game/VortalinGame.h"
#include "tests/support/GameScene.h"
#include "tests/support/ReferenceBoard.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration stepTime{};

}  // namespace

extern "C" void __real__ZN7b2World4StepEfii(b2World* world, float dt, int velocityIterations,
                                            int positionIterations);

// b2World::Step(float, int, int), timed.
extern "C" void __wrap__ZN7b2World4StepEfii(b2World* world, float dt, int velocityIterations,
                                            int positionIterations) {
    const auto start = Clock::now();
    __real__ZN7b2World4StepEfii(world, dt, velocityIterations, positionIterations);
    stepTime += Clock::now() - start;
}

namespace {

constexpr int kFramesPerRun = 30;

// Building the scene costs thirty times a frame; a fixed count keeps the run
// short. VORTALIN_BENCH_RUNS lowers it for a run under callgrind.
int runs() {
    if (const char* runs = std::getenv("VORTALIN_BENCH_RUNS")) return std::max(1, std::atoi(runs));
    return 80;
}

VortalinGame* startReferenceVolley(int balls) {
    support::resetGame();
    return reference::startVolleyGame(nullptr, reference::kVolleySeed, balls);
}

void BM_PhysicsFloor(benchmark::State& state) {
    reference::SpeedKeepingListener listener;
    for (auto _ : state) {
        VortalinGame* game = startReferenceVolley(reference::kVolleyBalls);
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
BENCHMARK(BM_PhysicsFloor)->UseManualTime()->Iterations(runs())->Unit(benchmark::kMillisecond);

// The frames a callgrind run collects (--toggle-collect=playVolleyFrames).
[[gnu::noinline]] void playVolleyFrames(int frames) {
    for (int i = 0; i < frames; ++i) engine::Director::instance().drawFrame(support::kFrame);
}

// One volley played untimed and uncollected before the measured ones: the
// first block that breaks in a process parses the break particles' file and
// the first hit decodes the flash's picture, which a player's game has done
// long before its hundredth volley.
[[gnu::noinline]] void warmUpVolley(int balls) {
    startReferenceVolley(balls);
    for (int i = 0; i < kFramesPerRun; ++i) engine::Director::instance().drawFrame(support::kFrame);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_GameFrame(benchmark::State& state) {
    const int balls = static_cast<int>(state.range(0));
    int inWorld = 0, blocks = 0;
    warmUpVolley(balls);
    // Each run times its frames and, inside them, its own steps: the two are
    // interleaved step by step, so a load on the machine weighs on both, and
    // the median of the runs' ratios leaves out the runs where a preemption
    // fell on one side only.
    std::vector<double> ratios, stepMs;
    for (auto _ : state) {
        VortalinGame* game = startReferenceVolley(balls);
        stepTime = {};
        const auto start = Clock::now();
        playVolleyFrames(kFramesPerRun);
        const auto elapsed = Clock::now() - start;
        ratios.push_back(static_cast<double>(elapsed.count()) / static_cast<double>(stepTime.count()));
        stepMs.push_back(std::chrono::duration<double, std::milli>(stepTime).count() / kFramesPerRun);
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count() / kFramesPerRun);
        inWorld = reference::ballsInWorld(game);
        blocks = support::blockCount(game);
    }
    // The frame over its own physics, on the same frames.
    state.counters["own_physics_ratio"] = median(ratios);
    state.counters["step_ms"] = median(stepMs);
    // How much of the volley is still there at the end of a run.
    state.counters["blocks_at_start"] = static_cast<double>(reference::volleyBoard().size());
    state.counters["balls_in_world_at_end"] = inWorld;
    state.counters["blocks_at_end"] = blocks;
    support::endGame();
}
BENCHMARK(BM_GameFrame)
    ->Arg(100)
    ->Arg(50)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(runs())
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
