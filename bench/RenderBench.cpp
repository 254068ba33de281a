// What drawing costs through the software renderer at 720 × 1280, the
// window's renderer and the screenshots' alike:
//
// - BM_RenderFullFrame: one still frame of the game scene with its HUD, all
//   143 cells filled with numbered blocks and 100 visible balls, drawn from
//   warm caches (the best case, kept to follow it from run to run);
// - BM_RenderVolley: the frames of a real volley. A game starts on fresh
//   caches, as after a launch; its start banner runs for a second, the
//   reference board appears, and a hundred balls fly for two seconds,
//   breaking blocks. Every frame is drawn and timed on its own (the game's
//   update is not in the figure). The cold figures are the volley's frames
//   of that first pass; the same game is then played again on the warm
//   caches for the median, p99 and max of a volley a player sees;
// - BM_RenderVolleyFirstLaunch: the same game as the first thing the
//   process draws (make bench runs it alone, in new processes): the slowest
//   frame of its start and its volley, pictures, fonts and decoders loaded
//   as after a launch. The cold figures of BM_RenderVolley come after other
//   games in the same process, whose decoders and fonts are loaded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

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

using Clock = std::chrono::steady_clock;

void emptyCaches() {
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAll();
}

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
    support::runFrames(60);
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
    emptyCaches();
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMillisecond);

constexpr int kBannerFrames = 60;
constexpr int kVolleyFrames = 120;

struct Pass {
    std::vector<double> volley;  // ms per drawn frame of the volley
    double startMax = 0;         // the slowest frame before the balls fly
};

void drawPicture(engine::OffscreenTarget& target) {
    target.clear({0, 0, 0, 255});
    target.drawDirectorScene();
    benchmark::DoNotOptimize(target.pixel(360, 640));
}

// The volley's pictures, apart for a callgrind run
// (--toggle-collect='*drawVolleyPicture*').
[[gnu::noinline]] void drawVolleyPicture(engine::OffscreenTarget& target) {
    drawPicture(target);
}

// One frame of the game, then its picture, timed apart.
double frameDrawn(engine::OffscreenTarget& target, bool volley = false) {
    support::runFrames(1);
    const auto start = Clock::now();
    if (volley)
        drawVolleyPicture(target);
    else
        drawPicture(target);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Pass playVolley(engine::OffscreenTarget& target) {
    Pass pass;
    support::resetGame();
    VortalinGame* game = support::startGame(eGameMode_Classic11, reference::kVolleyBallKind);
    for (int i = 0; i < kBannerFrames; ++i) pass.startMax = std::max(pass.startMax, frameDrawn(target));
    reference::placeVolleyBoard(game);
    for (int i = 0; i < reference::kAppearFrames; ++i)
        pass.startMax = std::max(pass.startMax, frameDrawn(target));
    reference::launchVolley(game);
    for (int i = 0; i < kVolleyFrames; ++i) pass.volley.push_back(frameDrawn(target, true));
    support::endGame();
    return pass;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t at =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    return v[at];
}

// Each frame's figure is its median over several plays of the same
// (deterministic) volley, so that a preemption by another process, which
// lands on one play's frame and not on the others', is not taken for a
// costly frame; the p99 and max are then taken over those per-frame medians.
constexpr int kColdPlays = 3;
constexpr int kWarmPlays = 5;

// VORTALIN_BENCH_RUNS lowers the plays for a run under callgrind.
int plays(int usual) {
    if (const char* runs = std::getenv("VORTALIN_BENCH_RUNS")) return std::clamp(std::atoi(runs), 1, usual);
    return usual;
}

std::vector<double> frameMedians(const std::vector<Pass>& plays) {
    std::vector<double> frames(plays.front().volley.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::vector<double> samples;
        for (const Pass& play : plays) samples.push_back(play.volley[i]);
        frames[i] = percentile(samples, 0.5);
    }
    return frames;
}

void BM_RenderVolleyFirstLaunch(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        emptyCaches();
        engine::OffscreenTarget target(720, 1280);
        if (!target.ok()) {
            state.SkipWithError(target.error().c_str());
            return;
        }
        const Pass pass = playVolley(target);
        slowest = std::max(pass.startMax, *std::max_element(pass.volley.begin(), pass.volley.end()));
        state.SetIterationTime(slowest / 1000);
    }
    state.counters["max_ms"] = slowest;
    emptyCaches();
}
// Meaningful only as the process's first drawing (--benchmark_filter).
BENCHMARK(BM_RenderVolleyFirstLaunch)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

void BM_RenderVolley(benchmark::State& state) {
    std::vector<Pass> cold, warm;
    for (auto _ : state) {
        cold.clear();
        warm.clear();
        const int coldPlays = plays(kColdPlays), warmPlays = plays(kWarmPlays);
        for (int play = 0; play < coldPlays; ++play) {
            emptyCaches();
            engine::OffscreenTarget target(720, 1280);
            if (!target.ok()) {
                state.SkipWithError(target.error().c_str());
                return;
            }
            cold.push_back(playVolley(target));
            if (play + 1 < coldPlays) continue;
            for (int again = 0; again < warmPlays; ++again) warm.push_back(playVolley(target));
        }
        state.SetIterationTime(percentile(frameMedians(warm), 0.5) / 1000);
    }
    const std::vector<double> coldFrames = frameMedians(cold), warmFrames = frameMedians(warm);
    std::vector<double> coldStarts;
    for (const Pass& play : cold) coldStarts.push_back(play.startMax);
    state.counters["cold_max_ms"] = *std::max_element(coldFrames.begin(), coldFrames.end());
    state.counters["cold_start_max_ms"] = percentile(coldStarts, 0.5);
    state.counters["median_ms"] = percentile(warmFrames, 0.5);
    state.counters["p99_ms"] = percentile(warmFrames, 0.99);
    state.counters["max_ms"] = *std::max_element(warmFrames.begin(), warmFrames.end());
    emptyCaches();
}
BENCHMARK(BM_RenderVolley)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
