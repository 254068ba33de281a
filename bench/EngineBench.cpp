// The engine's own cost per frame: scheduler, actions, autorelease and the
// tree walk, with nothing drawn.
#include <benchmark/benchmark.h>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Node.h"

namespace {

using namespace engine;

// 2,000 nodes in a three-level tree, 500 of them running a looping move,
// 100 with a per-frame update, and a few objects autoreleased per frame.
void buildTree(Scene* scene) {
    int placed = 0, leaves = 0, moving = 0;
    for (int group = 0; group < 40; ++group) {
        Node* parent = Node::create();
        scene->addChild(parent, group % 7);
        ++placed;
        for (int i = 0; i < 49 && placed < 2000; ++i, ++placed) {
            Node* leaf = Node::create();
            leaf->setPosition(static_cast<float>(i * 13 % 720), static_cast<float>(group * 31 % 1280));
            parent->addChild(leaf, i % 5);
            if (leaves++ % 3 == 0 && moving++ < 500) {
                leaf->runAction(RepeatForever::create(Sequence::create(
                    {MoveBy::create(0.5f, {40, 0}), EaseSineInOut::create(MoveBy::create(0.5f, {-40, 0}))})));
            }
            if (placed % 20 == 0)
                leaf->schedule([leaf](float dt) { leaf->setRotation(leaf->rotation() + dt); }, 0, "spin");
        }
    }
}

void BM_EngineFrame(benchmark::State& state) {
    Director& director = Director::instance();
    director.reset();
    Scene* scene = Scene::create();
    director.runWithScene(scene);
    buildTree(scene);
    director.drawFrame(1.0f / 60);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) Node::create();
        director.drawFrame(1.0f / 60);
    }
    state.counters["actions"] = static_cast<double>(director.actionManager().numberOfRunningActions());
    director.reset();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
