// The bot playing whole stages headless: how long a stage takes on this
// machine, and the turns-to-clear of a sample across the whole range (the
// first twenty stages, then every 150th), so the difficulty curve can be
// read off `make bench`. Under the test runner (VORTALIN_TEST set) only two
// stages are played, to keep the smoke test short.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bot/Autoplay.h"
#include "tests/support/GameScene.h"

namespace {

std::vector<int> sampledStages() {
    if (std::getenv("VORTALIN_TEST")) return {1, 150};
    std::vector<int> stages;
    for (int stage = 1; stage <= 20; ++stage) stages.push_back(stage);
    for (int stage = 150; stage <= 3000; stage += 150) stages.push_back(stage);
    return stages;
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
    // Each stage is played once: the bot and the game are deterministic, so
    // repeating a stage would only repeat its figures.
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
