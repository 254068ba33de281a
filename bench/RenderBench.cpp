// One full frame through the software renderer at 720 × 1280: a background,
// the top and bottom bars, 143 numbered blocks and 100 balls, drawn from the
// package's own pictures. This is the cost a desktop frame pays for drawing.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Random.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/backend/sdl/SdlBackend.h"

namespace {

using namespace engine;

void buildBoard(Scene* scene) {
    Random random(5);
    Sprite* background = Sprite::create("global/global_img_bg_0.png");
    background->setPosition(360, 640);
    scene->addChild(background);
    for (const char* bar : {"game/game_img_topbg_0.png", "game/game_img_bottombg_0.png"}) {
        Sprite* piece = Sprite::create(bar);
        piece->setScale(6.0f, 1.0f);
        piece->setPosition(360, bar[9] == 't' ? 1220 : 70);
        scene->addChild(piece);
    }
    for (int row = 0; row < 13; ++row) {
        for (int col = 0; col < 11; ++col) {
            Sprite* block = Sprite::create("game/game_img_block" + std::to_string(1 + (row + col) % 6) + "_1.png");
            block->setPosition(40.0f + col * 64, 177.0f + row * 64);
            block->setColor({static_cast<std::uint8_t>(120 + random.range(0, 135)), 200, 220});
            scene->addChild(block);
            Label* number = Label::createWithCharMap("game/game_text_blocknum_0.webp", 18, 28, '0');
            number->setString(std::to_string(random.range(1, 999)));
            number->setPosition(31, 31);
            number->setAnchorPoint({0.5f, 0.5f});
            block->addChild(number);
        }
    }
    for (int i = 0; i < 100; ++i) {
        Sprite* ball = Sprite::create("game/ball/ball_img_circle14_0_1.webp");
        ball->setPosition(random.range(20.0f, 700.0f), random.range(150.0f, 1050.0f));
        scene->addChild(ball, 2);
    }
}

void BM_RenderFullFrame(benchmark::State& state) {
    FileUtil::instance().setSearchPaths({VORTALIN_PACKAGE_DIR});
    Director& director = Director::instance();
    director.reset();
    Scene* scene = Scene::create();
    director.runWithScene(scene);
    buildBoard(scene);
    director.drawFrame(1.0f / 60);
    OffscreenTarget target(720, 1280);
    if (!target.ok()) {
        state.SkipWithError(target.error().c_str());
        return;
    }
    target.drawDirectorScene();  // loads every texture once
    target.pixel(0, 0);
    for (auto _ : state) {
        target.clear({0, 0, 0, 255});
        target.drawDirectorScene();
        benchmark::DoNotOptimize(target.pixel(360, 640));  // flushes the frame
    }
    director.reset();
    SpriteFrameCache::instance().removeAll();
    TextureCache::instance().removeAll();
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
