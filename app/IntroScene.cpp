#include "app/IntroScene.h"

#include "engine/Director.h"
#include "engine/Sprite.h"
#include "game/VortalinGame.h"
#include "menus/MainMenuScene.h"
#include "progress/hGameControl.h"

engine::Scene* IntroScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    scene->setContentSize({720, 1280});
    if (IntroScene* layer = create()) scene->addChild(layer);
    return scene;
}

IntroScene* IntroScene::create() {
    return engine::createObject<IntroScene>();
}

bool IntroScene::init() {
    if (!Layer::init()) return false;
    const engine::Size win = engine::Director::instance().winSize();
    addChild(engine::LayerColor::create({255, 255, 255, 255}));

    engine::LayerColor* plate = engine::LayerColor::create({255, 255, 255, 255});
    plate->setAnchorPoint({0.5f, 0.5f});
    plate->setPosition(win.width / 2, win.height / 2);
    addChild(plate);
    // A layer is placed by its origin whatever its anchor, so the logo on
    // the plate's origin (centred by its own anchor) sits at the window centre.
    if (engine::Sprite* logo = engine::Sprite::create(kLogo)) plate->addChild(logo);

    m_nTickCount = 0;
    schedule([this](float dt) { timer(dt); }, kTickSeconds, "IntroScene::timer");
    return true;
}

IntroScene::~IntroScene() {
    unschedule("IntroScene::timer");
}

void IntroScene::timer(float) {
    ++m_nTickCount;
    if (m_nTickCount != 2) return;
    unschedule("IntroScene::timer");
    hGameControl* control = hGameControl::getInstance();
    engine::Director& director = engine::Director::instance();
    if (control->m_nReviewCount == -1 && static_cast<int>(control->getLoginState()) == 2) {
        control->m_nGameMode = 4;
        director.replaceScene(VortalinGame::createScene());
    } else {
        director.replaceScene(MainMenuScene::scene());
    }
}
