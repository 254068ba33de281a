/*
 * Builds the paid offer to continue a lost game into the result layer's panel and handles its
 * purchase. The constructor adds the pictures, the buttons, the price and a bar that runs down;
 * when it is empty the layer moves on to its next result. buy() takes the rubies and stops the
 * bar, while pauseCountdown() and resumeCountdown() hold and release it. The price shown and the
 * price charged both come from m_nContinueCount, so the two stay equal as long as nothing changes
 * that count in between.
 */
#include "hud/ContinueOffer.h"

#include <algorithm>
#include <string>

#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/ProgressTimer.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "hud/ResultLayer.h"
#include "hud/detail/ResultArt.h"
#include "i18n/CLanguageManager.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"

namespace {

constexpr engine::Color3B kHelpColor{46, 41, 34};
// The bar falls from 100 to 0 in this time, about 6.7 percent a second.
constexpr float kContinueSeconds = 15;

}  // namespace

ContinueOffer::ContinueOffer(ResultLayer& layer) {
    ResultLayer* owner = &layer;
    engine::Node* panelNode = layer.m_pPanel;
    const engine::Size panel = panelNode->contentSize();
    layer.addTitle("result_result", {0.5f, 0.93f}, resulttag::kContinueTitle);
    engine::Sprite* help = engine::Sprite::create("game/result/result_img_help.png");
    help->setPosition(0.5f * panel.width, 0.65f * panel.height);
    panelNode->addChild(help, 1);
    engine::Label* text = CLanguageManager::createLabel("result_delete_three");
    text->setAnchorPoint({0.5f, 0.5f});
    text->setColor(kHelpColor);
    text->setPosition(0.5f * panel.width, 0.4f * panel.height);
    panelNode->addChild(text, 1);

    m_pCountdown = hud::detail::resultBar({0.8f * panel.width, 10});
    m_pCountdown->setPosition(0.5f * panel.width, 0.3f * panel.height);
    m_pCountdown->setPercentage(100);
    panelNode->addChild(m_pCountdown, 2);
    // The layer keeps the same pointer to the bar, which is a child of its panel.
    layer.m_pGauge = m_pCountdown;
    // The layer, not the bar, rebuilds the panel: the bar is among what goes.
    m_pCountdown->runAction(engine::Sequence::create(
        {engine::ProgressFromTo::create(kContinueSeconds, 100, 0), engine::CallFunc::create([owner] {
             // Holds only the layer's pointer and nothing of this offer, so the step does not
             // depend on the offer still being there.
             owner->runAction(engine::CallFunc::create([owner] { owner->nextResultLayer(); }));
         })}));

    layer.m_pExitBtn =
        layer.addToPanel(layer.makeImageButton("game/result/result_btn_exit.png"), 3, {0.95f, 0.955f});
    layer.addToPanel(layer.makeRetryBTN("game/result/result_btn_continue.png"), 4, {0.5f, 0.12f});

    // The price tag sits on the button's upper left corner.
    const engine::Size button = layer.m_pMainBtn->contentSize();
    const float tagY = 0.98f * button.height;
    engine::Scale9Sprite* tag = hud::detail::resultPlate("global/global_9_1.png", {120, 43}, 10, 10, 10, 10);
    tag->setPosition(0.22f * button.width, tagY);
    panelNode->addChild(tag, 3);
    engine::Sprite* ruby = engine::Sprite::create("shop/game_img_ruby1.png");
    ruby->setScale(1.1f);
    ruby->setPosition(0.1f * button.width, tagY);
    panelNode->addChild(ruby, 3);
    hGameControl& c = *hGameControl::getInstance();
    // Capped at 9 before the price is looked up, so the price stops changing from there on: a
    // count of 10 is priced as 9.
    c.m_nContinueCount = std::min(c.m_nContinueCount, 9);
    engine::Label* price = engine::Label::createWithSystemFont(
        std::to_string(ResultLayer::continuePrice(c.m_nContinueCount)), "Arial", 28);
    price->setAnchorPoint({0.5f, 0.5f});
    price->setPosition(0.26f * button.width, tagY);
    panelNode->addChild(price, 3);
}

// Returns false when the rubies fall short, with nothing spent and the countdown still running.
// Having exactly the price is enough: 30 rubies at a price of 30 leave 0.
bool ContinueOffer::buy(GameUI* scene) {
    hGameControl& c = *hGameControl::getInstance();
    c.m_nContinueCount = std::min(c.m_nContinueCount, 9);
    const int price = ResultLayer::continuePrice(c.m_nContinueCount);
    if (c.m_nRuby < price) return false;
    // Paid for: the offer must not run out while the game is handed back.
    m_pCountdown->stopAllActions();
    c.m_nRuby -= price;
    c.gameData_Save(eSaveKind_Ruby, c.m_nRuby);
    // Passed as a negative amount, because rubies are leaving the account.
    c._cacheRuby(-price);
    // Raised only after the price was worked out, so the next offer is priced by the new count. It
    // may reach 10 here, which the cap brings back to 9.
    ++c.m_nContinueCount;
    // The purchase is complete without a scene; only the usage reports need one.
    if (scene) {
        scene->_ReportProp(eItem_Relive);
        scene->_ReportVanticUseProp(eItem_Relive, price);
    }
    return true;
}

void ContinueOffer::pauseCountdown() {
    // Pausing the bar's node holds its whole action sequence, so the step that ends the offer
    // waits too, and resuming goes on from the same point.
    m_pCountdown->pause();
}

void ContinueOffer::resumeCountdown() {
    m_pCountdown->resume();
}
