// The memory of the window program: the bot plays a whole stage, then a
// hundred-ball game, with every frame drawn by the software renderer at
// 720 × 1280 through the window's own canvas (the size a phone-sized window
// would have, larger than the desktop's default window, so the figure errs
// high). The peak resident memory of the process is reported, and with it
// the high-water mark of the canvas's cache of prepared copies, so that the
// figure can be completed to the cache's whole budget.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "bot/Autoplay.h"
#include "engine/Director.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "tests/support/GameScene.h"

namespace {

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_WindowGames(benchmark::State& state) {
    std::size_t preparedPeak = 0;
    for (auto _ : state) {
        engine::OffscreenTarget target(720, 1280);
        if (!target.ok()) {
            state.SkipWithError(target.error().c_str());
            return;
        }
        for (const std::vector<std::string>& start :
             {std::vector<std::string>{"stage", "450"}, std::vector<std::string>{"hundred"}}) {
            support::resetGame();
            engine::Director::instance().setCanvas(&target.canvas());
            bot::AutoplayOptions options;
            options.start = start;
            std::string error;
            if (!bot::autoplay(options, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            preparedPeak = std::max(preparedPeak, target.canvas().preparedPeakBytes());
            engine::Director::instance().setCanvas(nullptr);
            support::endGame();
        }
    }
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAll();
    state.counters["peak_rss_mb"] = peakMegabytes();
    state.counters["prepared_peak_mb"] = static_cast<double>(preparedPeak) / (1 << 20);
    state.counters["prepared_budget_mb"] =
        static_cast<double>(engine::SdlCanvas::kPreparedBudgetBytes) / (1 << 20);
}
// One pass: the peak is the process's, and the games are deterministic.
BENCHMARK(BM_WindowGames)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
