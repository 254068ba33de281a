#include "menus/MainMenuScene.h"

#include "engine/Director.h"

engine::Scene* MainMenuScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    scene->setContentSize({720, 1280});
    scene->addChild(create());
    return scene;
}

MainMenuScene* MainMenuScene::create() { return engine::createObject<MainMenuScene>(); }

bool MainMenuScene::init() { return Layer::init(); }
