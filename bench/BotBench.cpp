// The bot playing whole games headless, as `vortalin --headless --autoplay`
// does:
//
// - BM_BotGame: how fast the machine plays a whole game in simulated
//   seconds per wall second, several samples each: a stage and a
//   hundred-ball game;
// - BM_BotClassicWhole: classic games played to their game over, one per
//   seed (the bot survives classic for hundreds of volleys, and the board
//   fills up as a game goes on, so a cut game would leave out its costliest
//   part);
// - BM_BotStage: the turns-to-clear of a sample across the stages (the first
//   twenty, then every 150th), so the difficulty curve can be read off
//   `make bench`. Each is played once: the bot and the game are
//   deterministic, so repeating a stage would only repeat its figures.
//
// Under the test runner (VORTALIN_TEST set) only two stages are sampled and
// the classic game is cut at a few volleys, to keep the smoke test short.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bot/Autoplay.h"
#include "engine/Director.h"
#include "engine/Random.h"
#include "tests/support/GameScene.h"

namespace {

std::vector<int> sampledStages() {
    if (std::getenv("VORTALIN_TEST")) return {1, 150};
    std::vector<int> stages;
    for (int stage = 1; stage <= 20; ++stage) stages.push_back(stage);
    for (int stage = 150; stage <= 3000; stage += 150) stages.push_back(stage);
    return stages;
}

// The seeds of the whole classic games.
constexpr std::uint64_t kClassicSeeds[] = {1, 2, 3};

// Plays the bot's game once per iteration, the scene's reset outside the
// timing, and keeps the last result and the frames it took; a seed, when
// given, seeds the game first as `vortalin --headless --seed N` does.
struct BotRun {
    bot::AutoplayResult result;
    std::uint64_t frames = 0;
};

BotRun timeBot(benchmark::State& state, const bot::AutoplayOptions& options, bool seedTheGame) {
    BotRun run;
    for (auto _ : state) {
        state.PauseTiming();
        support::resetGame();
        if (seedTheGame) engine::Random::instance().seed(options.seed);
        state.ResumeTiming();
        std::string error;
        const auto played = bot::autoplay(options, error);
        if (!played) {
            state.SkipWithError(error.c_str());
            break;
        }
        run.result = *played;
        run.frames = engine::Director::instance().frameCount();
    }
    support::endGame();
    state.counters["frames"] = static_cast<double>(run.frames);
    state.counters["turns"] = run.result.turns;
    return run;
}

void BM_BotGame(benchmark::State& state, std::vector<std::string> start) {
    bot::AutoplayOptions options;
    options.start = std::move(start);
    const BotRun run = timeBot(state, options, false);
    state.counters["cleared"] = run.result.cleared ? 1 : 0;
}

void BM_BotClassicWhole(benchmark::State& state, std::uint64_t seed) {
    bot::AutoplayOptions options;
    options.start = {"classic"};
    options.seed = seed;
    options.maxVolleys = std::getenv("VORTALIN_TEST") ? 5 : 100000;
    const BotRun run = timeBot(state, options, true);
    state.counters["ended"] = run.result.ended ? 1 : 0;
}

void BM_BotStage(benchmark::State& state, int stage) {
    bot::AutoplayResult result;
    for (auto _ : state) {
        support::resetGame();
        bot::AutoplayOptions options;
        options.start = {"stage", std::to_string(stage)};
        std::string error;
        const auto played = bot::autoplay(options, error);
        if (!played) {
            state.SkipWithError(error.c_str());
            break;
        }
        result = *played;
    }
    support::endGame();
    state.counters["turns"] = result.turns;
    state.counters["cleared"] = result.cleared ? 1 : 0;
    state.counters["score"] = result.score;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> games = {{"stage", {"stage", "450"}},
                                                                                 {"hundred", {"hundred"}}};
    for (const auto& [name, start] : games) {
        benchmark::RegisterBenchmark(("BM_BotGame/" + name).c_str(), BM_BotGame, start)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (std::uint64_t seed : kClassicSeeds) {
        if (std::getenv("VORTALIN_TEST") && seed != kClassicSeeds[0]) continue;
        // One game each: the game and the bot are deterministic for a seed.
        benchmark::RegisterBenchmark(("BM_BotClassicWhole/" + std::to_string(seed)).c_str(),
                                     BM_BotClassicWhole, seed)
            ->Iterations(1)
            ->Repetitions(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int stage : sampledStages()) {
        benchmark::RegisterBenchmark(("BM_BotStage/" + std::to_string(stage)).c_str(), BM_BotStage, stage)
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
