// The versus HUD's waiting state and the ways out of it: the waiting message
// with its spinner and time-out, and leaving before the match has started.
#include <string>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "hud/GameUI.h"
#include "hud/detail/HudArt.h"
#include "i18n/NationWord.h"
#include "native/MultiPlayerInfo.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "util/Globals.h"

namespace {

constexpr const char* kDelayTimeOver = "delayTimeOver";
constexpr float kWaitingTimeOut = 20.0f;
constexpr int kNoMatchMessage = 66;
constexpr int kLeaveMessage = 31;

std::string builtInText(int word) {
    const char* text = getNationWordText(word, hNetworkMessage::getInstance()->m_nLanguageCode);
    if (!text) text = getNationWordText(word, 0);
    return text ? text : "";
}

}  // namespace

void GameUI::multiMsg_Waiting() {
    setGameOrder(eGameOrder_VersusWait);
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    if (hub->m_pMeInfo) {
        hub->m_pMeInfo->m_nMatchScore = 0;
        hub->m_pMeInfo->m_nSentScore = 0;
    }
    if (hub->m_pEnemyInfo) hub->m_pEnemyInfo->m_nMatchScore = 0;

    const engine::Size win = engine::Director::instance().winSize();
    const engine::Vec2 centre{win.width / 2, win.height / 2};
    removeAllChildrenByTag(this, hudtag::kTouchDim);
    removeAllChildrenByTag(this, hudtag::kDim);
    removeAllChildrenByTag(this, hudtag::kMessageBg);
    const engine::Vec2 uiScale = hGameControl::getInstance()->m_vUiScale;
    for (int i = 0; i < 2; ++i) {
        // A full-window item with no action takes, and so swallows, every touch.
        engine::LayerColor* shade = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
        engine::MenuItemSprite* cover = engine::MenuItemSprite::create(shade, nullptr);
        cover->setScale(1 / uiScale.x, 1 / uiScale.y);
        engine::Menu* menu = engine::Menu::createWithItem(cover);
        menu->setPosition(centre);
        addChild(menu, 100, hudtag::kTouchDim);
    }

    engine::Sprite* frame = engine::Sprite::create("game/game_img_messagebg.webp");
    frame->setPosition(centre);
    addChild(frame, 101, hudtag::kMessageBg);

    engine::Label* text =
        engine::Label::createWithSystemFont(builtInText(nationWord_enemyWaiting), "Arial", 32);
    text->setColor({0, 0, 0});
    text->setPosition(centre);
    addChild(text, 101, hudtag::kDim);

    engine::Sprite* spinner = engine::Sprite::create("game/game_img_loading.webp");
    spinner->setColor(engine::Color3B{128, 128, 128});
    spinner->setPosition(text->positionX() + text->contentSize().width / 2 + 30, win.height / 2);
    spinner->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::RotateBy::create(0, -30), engine::DelayTime::create(0.1f)})));
    addChild(spinner, 101, hudtag::kDim);

    showVersusLeaveButton(true);
    unschedule(kDelayTimeOver);
    scheduleOnce([this](float dt) { delayTimeOver(dt); }, kWaitingTimeOut, kDelayTimeOver);
}

void GameUI::delayTimeOver(float) {
    if (m_nGameOrder == eGameOrder_GameOver) return;
    hNetworkMessage::getInstance()->JniMessage(kNoMatchMessage, 0);
}

void GameUI::cancelDelayTimeOver() {
    unschedule(kDelayTimeOver);
}

void GameUI::showVersusLeaveButton(bool shown) {
    if (hGameControl::getInstance()->m_nGameMode != eGameMode_Versus) return;
    if (!m_pVersusLeaveBtn && shown) {
        // Above the waiting dims, which swallow every other touch.
        const float W = contentSize().width;
        m_pVersusLeaveBtn = tintedButton(hud::detail::skinned("game/game_btn_pause_%d.png"), 7);
        engine::Menu* menu = engine::Menu::createWithItem(m_pVersusLeaveBtn);
        menu->setPosition({0.92f * W, m_fHudY});
        addChild(menu, 102, hudtag::kVersusLeave);
    }
    if (m_pVersusLeaveBtn) m_pVersusLeaveBtn->setVisible(shown);
}

bool GameUI::canLeaveVersus() const {
    // While the match runs the back key does nothing; before it starts, and
    // once it is over, nothing holds the player on this screen.
    return !isPlayGame();
}

void GameUI::leaveVersus() {
    cancelDelayTimeOver();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hub->m_aMessageStack.clear();
    hub->JniMessage(kLeaveMessage, 0);
    leaveToMainMenu();
}
