// A whole classic game headless, as the runner plays it: the fixed aim
// script of bench/scripts run in-process on 1/60 s frames, polling the state
// for its `until` lines exactly as `vortalin --headless --script` does. The
// figure is how many simulated seconds pass per wall second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "desktop/Automation.h"
#include "engine/Director.h"
#include "game/GameAutomation.h"
#include "tests/support/GameScene.h"

namespace {

std::string readScript(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

desktop::GameHooks classicHooks() {
    desktop::GameHooks hooks;
    hooks.start = startGameFromScript;
    hooks.addToDump = [](rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
        addGameToDump(dump, alloc);
    };
    return hooks;
}

void BM_HeadlessClassic(benchmark::State& state) {
    const std::string path = std::string(VORTALIN_BENCH_DIR) + "/scripts/classic-volleys.txt";
    const std::string script = readScript(path);
    if (script.empty()) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    std::uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        support::resetGame();
        engine::Director::instance().runWithScene(engine::Scene::create());
        std::ostringstream out, err;
        desktop::Automation automation({classicHooks(), {}, {}}, out);
        state.ResumeTiming();
        if (automation.run(script, path, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
        frames = engine::Director::instance().frameCount();
    }
    state.counters["frames"] = static_cast<double>(frames);
    support::endGame();
}
BENCHMARK(BM_HeadlessClassic)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
