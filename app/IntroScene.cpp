#include "app/IntroScene.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "game/VortalinGame.h"
#include "menus/MainMenuScene.h"
#include "native/hNetworkMessage.h"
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
    if (engine::Sprite* logo = engine::Sprite::create(kLogo)) {
        plate->addChild(logo);
        // The logo pops in, rests, and fades to white before the scene is
        // replaced at 2.4 s, so the next screen follows a white page rather
        // than cutting in on the logo.
        logo->setScale(0.6f);
        logo->setOpacity(0);
        logo->runAction(engine::Sequence::create(
            {engine::Spawn::create({engine::EaseBackOut::create(engine::ScaleTo::create(0.45f, 1.0f)),
                                    engine::FadeIn::create(0.25f)}),
             engine::DelayTime::create(1.5f), engine::FadeOut::create(0.35f)}));
    }

    m_nTickCount = 0;
    schedule([this](float dt) { timer(dt); }, kTickSeconds, "IntroScene::timer");
    return true;
}

namespace {
bool versusAsked = false;
}  // namespace

void IntroScene::setVersusAsked(bool asked) {
    versusAsked = asked;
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
    const bool versus = versusAsked || hNetworkMessage::getInstance()->m_bMultiReady;
    if (!versus && control->m_nReviewCount == -1 && static_cast<int>(control->getLoginState()) == 2) {
        control->m_nGameMode = 4;
        director.replaceScene(VortalinGame::createScene());
    } else {
        director.replaceScene(MainMenuScene::scene());
    }
}
