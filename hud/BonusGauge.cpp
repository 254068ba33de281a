/*
 * Shows the bonus gauge on a panel and pays what it earns. The bar's percentage is the point
 * count: addPoint() raises it by one, copies it to hGameControl, and calls itemGetEffect() at 50
 * and at 100. The reward icons are children of the panel found by tag, and the half reward's icon
 * also records by its colour whether it was paid. setGetItem() therefore has to run before the
 * gauge reaches 50, or the half reward is not paid. After a full gauge the points restart at 0,
 * the reward order moves on and the icons are built anew.
 */
#include "hud/BonusGauge.h"

#include "analytics/ReportUtil.h"
#include "base/Economy.h"
#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/ProgressTimer.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "hud/GameUI.h"
#include "hud/detail/HudArt.h"
#include "hud/detail/ResultArt.h"
#include "i18n/CLanguageManager.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"

namespace {

using hud::detail::kResultGrey;
// Half the width of the half reward's ruby that stands over the gauge's middle.
constexpr float kHalfRewardHalfWidth = 32;
using hud::detail::kResultWhite;

// Takes 0.25 seconds in all. It ends in kResultWhite, the colour that itemGetEffect() reads as a
// half reward already paid.
engine::FiniteTimeAction* tintWhiteAndJump() {
    return engine::Sequence::create(
        {engine::TintTo::create(0.05f, kResultWhite.r, kResultWhite.g, kResultWhite.b),
         engine::JumpBy::create(0.2f, {0, 0}, 30, 1)});
}

}  // namespace

BonusGauge::BonusGauge(engine::Node* panel, engine::Vec2 center) : m_pPanel(panel) {
    m_pGaugeBg = hud::detail::resultPlate("global/global_9_3.png", {312, 20}, 10, 10, 10, 10);
    m_pGaugeBg->setPosition(center);
    m_pPanel->addChild(m_pGaugeBg, 1);
    m_pGauge = hud::detail::resultBar({312, 20});
    m_pGauge->setPosition(center);
    // The stored points serve directly as a percentage, so 100 points fill the bar.
    m_pGauge->setPercentage(static_cast<float>(hGameControl::getInstance()->m_nBonusPoint));
    m_pPanel->addChild(m_pGauge, 2, bonustag::kBar);

    // What the bar is: its name over the left end, in the room the half
    // reward (over the middle) leaves, narrowed for a long language.
    engine::Label* label = CLanguageManager::createLabel("result_gauge");
    label->setColor(hud::detail::kBannerTextColor);
    label->setAnchorPoint({0, 0.5f});
    const float gaugeWidth = m_pGaugeBg->contentSize().width;
    // With a plate 312 wide the room is 312 / 2 - 32 - 8 = 116, so a label 145 wide is scaled to
    // 0.8. A label that fits keeps its size.
    const float room = gaugeWidth / 2 - kHalfRewardHalfWidth - 8;
    const float width = label->contentSize().width;
    if (width > room) label->setScale(room / width);
    label->setPosition(center.x - gaugeWidth / 2 + 4, center.y + 30);
    m_pPanel->addChild(label, 3, bonustag::kLabel);
}

// Removes the icons by tag before adding new ones, so it can be called again, as it is after each
// full reward.
void BonusGauge::setGetItem() {
    m_pPanel->removeChildByTag(bonustag::kHalfReward);
    m_pPanel->removeChildByTag(bonustag::kFullReward);
    const engine::Vec2 gauge = m_pGaugeBg->position();

    // The half reward sits over the gauge's middle, the full one over its end.
    engine::Sprite* half = engine::Sprite::create("game/result/result_img_ruby5.webp");
    half->setPosition(gauge.x, gauge.y + 0.8f * half->contentSize().height);
    // Grey marks a reward still to be earned. Above 50 points the half reward lies behind the
    // bar's end, so its icon keeps its own colour.
    if (hGameControl::getInstance()->m_nBonusPoint <= 50) half->setColor(kResultGrey);
    engine::Sprite* full = engine::Sprite::create("game/result/result_img_ruby10.webp");
    full->setPosition(gauge.x + m_pGaugeBg->contentSize().width / 2,
                      gauge.y + 0.8f * full->contentSize().height);
    full->setColor(kResultGrey);
    for (engine::Sprite* icon : {half, full}) {
        icon->setOpacity(0);
        icon->runAction(engine::FadeIn::create(0.2f));
    }
    m_pPanel->addChild(half, 3, bonustag::kHalfReward);
    m_pPanel->addChild(full, 3, bonustag::kFullReward);
}

void BonusGauge::addPoint() {
    hGameControl& c = *hGameControl::getInstance();
    // The 0.1 makes up for a float just under a whole number: 41.99 gives 42 and then 43, where a
    // plain cast would give 41 and stay at 42.
    const int points = static_cast<int>(m_pGauge->percentage() + 0.1f) + 1;
    m_pGauge->setPercentage(static_cast<float>(points));
    c.m_nBonusPoint = points;
    if (points >= 100) {
        c.m_nBonusPoint = 0;
        // The reward is paid before the order moves on, because itemGetEffect() picks it by the
        // current m_nBonusOrder. The order then runs 0, 1, 2, 3 and back to 0.
        itemGetEffect(eItemGauge_Full);
        m_pGauge->setPercentage(0);
        c.m_nBonusOrder = (c.m_nBonusOrder + 1) % 4;
        c.gameData_Save(eSaveKind_BonusOrder, c.m_nBonusOrder);
        c.gameData_Save(eSaveKind_BonusPoint, c.m_nBonusPoint);
        c._cacheBonusCount();
    } else if (points == 50) {
        itemGetEffect(eItemGauge_Half);
    }
}

void BonusGauge::itemGetEffect(_itemGaugeEffect effect) {
    hGameControl& c = *hGameControl::getInstance();
    if (effect == eItemGauge_Half) {
        auto* icon = m_pPanel->getChildByTag<engine::Sprite>(bonustag::kHalfReward);
        // No icon or a white one means no payment, which keeps the half reward to one per filling
        // of the gauge.
        if (!icon || icon->color() == kResultWhite) return;
        icon->setColor({170, 170, 170});
        c.addRuby(economy::kHalfGaugeRubies);
        c.gameData_Save(eSaveKind_Ruby, c.m_nRuby);
        c._cacheGetRubyBonus(economy::kHalfGaugeRubies);
        icon->runAction(tintWhiteAndJump());
        ReportUtil::ReportBonusRuby(economy::kHalfGaugeRubies, 1);
        return;
    }

    // An order outside the cycle pays as the cycle's first.
    const bool inCycle = c.m_nBonusOrder >= 0 && c.m_nBonusOrder < economy::kGaugeOrders;
    const economy::GaugeReward& reward =
        economy::kFullGaugeRewards[inCycle ? static_cast<std::size_t>(c.m_nBonusOrder) : 0];
    // A non-zero `item` counts from 1, so 1 gives eItem_Shake and the save slot
    // eSaveKind_ItemNum1, and 2 the next of each. Zero means the reward is rubies.
    if (reward.item) {
        const int type = eItem_Shake + reward.item - 1;
        c.m_aItemNum[itemNumIndex(type)] += 1;
        c.gameData_Save(eSaveKind_ItemNum1 + reward.item - 1, c.m_aItemNum[itemNumIndex(type)]);
        c._cacheGetItemBonus(type, 1);
        // The callback is optional and runs after the count has been raised and saved.
        if (onItemPaid) onItemPaid(type);
    } else {
        c.addRuby(reward.rubies);
        c.gameData_Save(eSaveKind_Ruby, c.m_nRuby);
        ReportUtil::ReportBonusRuby(reward.rubies, 1);
        c._cacheGetRubyBonus(reward.rubies);
    }
    if (engine::Node* icon = m_pPanel->getChildByTag(bonustag::kFullReward)) {
        // The icons are rebuilt only after the jump has been seen. The callback uses this object,
        // so the gauge must still exist when the jump ends.
        icon->runAction(engine::Sequence::create(
            {tintWhiteAndJump(), engine::CallFunc::create([this] { setGetItem(); })}));
    }
    // A burst still playing from an earlier reward is replaced, so the tag names one at most.
    m_pPanel->removeChildByTag(bonustag::kBurst);
    engine::ParticleSystem* burst = engine::ParticleSystem::create("effect/effect_plist_gaugeblow.plist");
    burst->setPosition(m_pGaugeBg->position());
    burst->setAutoRemoveOnFinish(true);
    m_pPanel->addChild(burst, 1, bonustag::kBurst);
}
