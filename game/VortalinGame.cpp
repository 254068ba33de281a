#include "game/VortalinGame.h"

namespace {
VortalinGame* instance = nullptr;
}

engine::Scene* VortalinGame::createScene() {
    engine::Scene* scene = engine::Scene::create();
    scene->setContentSize({720, 1280});
    scene->addChild(create());
    return scene;
}

VortalinGame* VortalinGame::create() { return engine::createObject<VortalinGame>(); }

bool VortalinGame::isInstance() { return instance != nullptr; }

bool VortalinGame::init() {
    if (!Layer::init()) return false;
    instance = this;
    return true;
}

VortalinGame::~VortalinGame() {
    if (instance == this) instance = nullptr;
}
