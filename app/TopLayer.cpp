#include "app/TopLayer.h"

#include "engine/Director.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"
#include "widgets/OutOfSyncPopups.h"

TopLayer* TopLayer::create() {
    return engine::createObject<TopLayer>();
}

bool TopLayer::init() {
    if (!Layer::init()) return false;
    NetHandler::getSingleton()->Start();
    NetHandler::getSingleton()->connectHttp();
    m_fFullCheckTimer = kFullCheckInitial;
    m_fVideoCheckTimer = 0;
    m_fCheckInPollTimer = 0;
    return true;
}

void TopLayer::onEnter() {
    Layer::onEnter();
    engine::Director::instance().addFrameListener(this, [this](float dt) { tick(dt); });
}

void TopLayer::onExit() {
    engine::Director::instance().removeFrameListener(this);
    Layer::onExit();
}

void TopLayer::requestTodayBonus() {
    hGameControl::getInstance()->checkTodayBonus();
}
void TopLayer::requestVideoNum(int kind) {
    hGameControl::getInstance()->checkVideoNum(kind);
}

bool TopLayer::handleOutOfSync() {
    NetHandler* net = NetHandler::getSingleton();
    if (!net->isHttpCacheOutSync()) return false;
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return true;
    // The flag stays set for many frames: one popup per kind on a scene.
    if (net->getOutSyncCode() == NetHandler::kOutSyncUserIdInvalid) {
        if (!scene->getChildByTag(UserIdInvalidLayer::kTag))
            scene->addChild(UserIdInvalidLayer::create(), kUserIdInvalidZ);
    } else if (!scene->getChildByTag(DataInvalidLayer::kTag)) {
        DataInvalidLayer* popup = DataInvalidLayer::create();
        popup->setName("TIPS");
        scene->addChild(popup, kDataInvalidZ);
    }
    return true;
}

void TopLayer::tick(float dt) {
    hGameControl* control = hGameControl::getInstance();
    // The check-in countdown reads this clock, which runs even while a
    // popup has paused the game.
    control->m_fTodayElapsed += dt;
    NetHandler::getSingleton()->Update();
    // No checks go out while the server refuses our data.
    if (handleOutOfSync()) return;

    if (control->getLoginState() == eLoginState_Success) {
        m_fFullCheckTimer += dt;
        m_fVideoCheckTimer += dt;
        m_fCheckInPollTimer += dt;
        // A failed or missing answer leaves its flag at 0, so it is asked
        // for again every 30 s of logged-in time.
        if (m_fVideoCheckTimer > kRetrySeconds && control->m_nVideoNumChecked == 0) {
            requestVideoNum(0);
            m_fVideoCheckTimer = 0;
        }
        if (m_fCheckInPollTimer > kRetrySeconds) {
            if (control->getTodayBonusState() == eTodayBonus_Unknown) requestTodayBonus();
            m_fCheckInPollTimer = 0;
        }
    }
    if (m_fFullCheckTimer > kFullCheckSeconds) {
        requestTodayBonus();
        requestVideoNum(0);
        m_fFullCheckTimer = 0;
    }
}
