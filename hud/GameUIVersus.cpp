// The versus HUD's waiting state and the ways out of it: the waiting message
// with its spinner and time-out, and leaving before the match has started.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "hud/GameUI.h"
#include "hud/detail/HudArt.h"
#include "i18n/NationWord.h"
#include "native/MultiPlayerInfo.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

namespace {

// Key under which the waiting time-out is scheduled. Scheduling and cancelling must use the same
// key, or a time-out would outlive the wait it belongs to.
constexpr const char* kDelayTimeOver = "delayTimeOver";
constexpr float kWaitingTimeOut = 20.0f;
constexpr int kNoMatchMessage = 66;
constexpr int kLeaveMessage = 31;

// Looks the word up in the hub's current language, then in language 0, and ends with an empty
// string, since building a std::string from a null pointer is undefined.
std::string builtInText(int word) {
    const char* text = getNationWordText(word, hNetworkMessage::getInstance()->m_nLanguageCode);
    if (!text) text = getNationWordText(word, 0);
    return text ? text : "";
}

}  // namespace

// Puts the HUD into the waiting state. Old overlays are removed by tag before new ones are added,
// so a repeated waiting message rebuilds the view instead of stacking on it. The touch dims and
// the frame stay until multiGameStart(); the text and spinner share kDim and go as soon as
// multiMsg_MatchInfo() arrives.
void GameUI::multiMsg_Waiting() {
    setGameOrder(eGameOrder_VersusWait);
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    // Either player's info may be absent. Own match score and sent score are cleared together, so
    // nothing counts as unsent while waiting.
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
    // Two covers of alpha 120 lie on top of each other: each lets 135/255 of the picture through,
    // together about 28%.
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
    // Text and spinner are both placed by their centres, so half the text's width reaches its
    // right edge. A 300 wide text puts the spinner 180 right of the text's centre.
    spinner->setPosition(text->positionX() + text->contentSize().width / 2 + 30, win.height / 2);
    // A zero-length turn of 30 degrees followed by a 0.1 s pause gives a stepped spin: 12 steps,
    // about 1.2 s a round.
    spinner->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::RotateBy::create(0, -30), engine::DelayTime::create(0.1f)})));
    addChild(spinner, 101, hudtag::kDim);

    // Drops a time-out left from an earlier waiting message, so the full 20 seconds count from
    // this one.
    unschedule(kDelayTimeOver);
    scheduleOnce([this](float dt) { delayTimeOver(dt); }, kWaitingTimeOut, kDelayTimeOver);
}

// Fires once if no match information cancelled it in time. It only reports to the hub and does not
// leave the screen itself; a game already over reports nothing.
void GameUI::delayTimeOver(float) {
    if (m_nGameOrder == eGameOrder_GameOver) return;
    hNetworkMessage::getInstance()->JniMessage(kNoMatchMessage, 0);
}

void GameUI::cancelDelayTimeOver() {
    unschedule(kDelayTimeOver);
}

// The button is built on the first request to show it and afterwards only switched visible or
// hidden. Hiding it before it exists does nothing, and so does any call outside versus mode.
void GameUI::showVersusLeaveButton(bool shown) {
    if (hGameControl::getInstance()->m_nGameMode != eGameMode_Versus) return;
    if (!m_pVersusLeaveBtn && shown) {
        // Above the waiting dims, which swallow every other touch; in the top
        // bar's free upper part, clear of both flags and names.
        const float W = contentSize().width;
        m_pVersusLeaveBtn = tintedButton(hud::detail::skinned("game/game_btn_leave_%d.png"), 7);
        engine::Menu* menu = engine::Menu::createWithItem(m_pVersusLeaveBtn);
        menu->setPosition({0.08f * W, aboveHudLine(0.47f)});
        addChild(menu, 102, hudtag::kVersusLeave);
    }
    if (m_pVersusLeaveBtn) m_pVersusLeaveBtn->setVisible(shown);
}

bool GameUI::canLeaveVersus() const {
    // While the match runs the back key does nothing and the leave button
    // asks first; before it starts, and once it is over, nothing holds the
    // player on this screen.
    return !isPlayGame();
}

// Ignored once the result is up. Without a running match it leaves at once; otherwise it puts up a
// question whose answer comes back through ButtonCallback().
void GameUI::pressVersusLeave() {
    if (getChildByTag(hudtag::kResult)) return;
    if (canLeaveVersus()) {
        hSound::getInstance()->Sound_Effect("sound/01.wav");
        leaveVersus();
        return;
    }
    // Checked before the click sound, so a press while the question is open is silent and adds no
    // second notice.
    if (getChildByTag(hudtag::kVersusLeaveAsk)) return;
    hSound::getInstance()->Sound_Effect("sound/01.wav");
    if (NoticeLayer* ask = NoticeLayer::createWithNotice(2, NoticeLayer::kWordLeaveMatch))
        addChild(ask, 202, hudtag::kVersusLeaveAsk);
}

// Acts only on a node carrying the confirmed-leave value. A null sender or one that is not a node
// fails the cast and is ignored.
void GameUI::ButtonCallback(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (node && node->userData() == NoticeLayer::kLeaveMatchConfirmed) leaveVersus();
}

// The time-out and the queued messages are dropped first, so neither can act on a match the player
// has left. The hub is told before the screen changes.
void GameUI::leaveVersus() {
    cancelDelayTimeOver();
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hub->m_aMessageStack.clear();
    hub->JniMessage(kLeaveMessage, 0);
    leaveToMainMenu();
}

// ---- the match: score panels, introduction and time gauge ----

namespace {

constexpr const char* kGaugeTick = "updateMulti_TimeGauge";
constexpr int kBlinkActionTag = 123;
// Percent taken off at each one-second tick: 100 / 0.8333333 makes a match of about 120 seconds.
constexpr float kGaugeStep = 0.8333333f;
constexpr engine::Color3B kNameColor{85, 77, 66};
constexpr float kNameRoom = 128;

// The hub keeps ownership of the result, which is null while that player's info is absent, so
// callers must check it.
MultiPlayerInfo* infoOf(_whoIsKind who) {
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    return who == eWhoIs_Me ? hub->m_pMeInfo.get() : hub->m_pEnemyInfo.get();
}

std::string nameOf(_whoIsKind who) {
    const MultiPlayerInfo* info = infoOf(who);
    return info ? info->m_pName : std::string();
}

}  // namespace

void GameUI::setMultiI() {
    showVersusLeaveButton(true);
    setItemUse(true, false);
    initMulti_TimeGauge();
}

// Builds the gauge empty and lets it fill to 100 in half a second. The countdown does not begin
// here but in multiMsg_MatchInfo().
void GameUI::initMulti_TimeGauge() {
    const float W = contentSize().width;
    engine::Sprite* clock = engine::Sprite::create("game/game_img_multitimer.webp");
    clock->setPosition(0.5f * W, m_fHudY + 27);
    addChild(clock, 1);
    engine::Sprite* background = engine::Sprite::create("game/game_img_multigaugebg.webp");
    background->setPosition(0.5f * W, m_fHudY - 18);
    addChild(background, 0, hudtag::kVersusGaugeBg);
    engine::ProgressTimer* bar =
        engine::ProgressTimer::create(engine::Sprite::create("game/game_img_multigauge.webp"));
    // Without a bar multiGauge() finds nothing, and setMulti_Timer() and the tick return early.
    if (!bar) return;
    bar->setType(engine::ProgressTimer::Type::Bar);
    // The midpoint at the left edge and a change rate along x only make the bar grow and shrink
    // from the left at full height.
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    bar->setPosition(background->position());
    bar->setPercentage(0);
    addChild(bar, 0, hudtag::kVersusGauge);
    setMulti_Timer(100);
}

engine::ProgressTimer* GameUI::multiGauge() const {
    return getChildByTag<engine::ProgressTimer>(hudtag::kVersusGauge);
}

// Stops running actions first, otherwise an unfinished countdown step would pull the bar against
// the new value. This ends the red blinking too.
void GameUI::setMulti_Timer(float percent) {
    engine::ProgressTimer* bar = multiGauge();
    if (!bar) return;
    bar->stopAllActions();
    bar->runAction(engine::ProgressTo::create(0.5f, percent));
}

void GameUI::startMulti_Timer() {
    schedule([this](float dt) { updateMulti_TimeGauge(dt); }, 1.0f, kGaugeTick);
}

void GameUI::stopMulti_Timer() {
    unschedule(kGaugeTick);
}

// One tick a second. The bar itself holds the remaining time: its percentage is read, then
// animated one step lower within 0.9 s, so the move is done before the next tick reads it. From 50
// the bar glides to about 49.17.
void GameUI::updateMulti_TimeGauge(float) {
    engine::ProgressTimer* bar = multiGauge();
    if (!bar) return;
    const float p = bar->percentage();
    bar->runAction(engine::ProgressTo::create(0.9f, std::max(0.0f, p - kGaugeStep)));
    // Sent before the check for the end, so the last tick still passes on a changed score ahead of
    // versusTimeUp().
    sendMatchScore();
    // Below 10 percent, roughly the last 12 seconds, the bar blinks red. The tag lookup keeps
    // later ticks from adding another blink on top.
    if (p < 10 && !bar->getActionByTag(kBlinkActionTag)) {
        engine::Action* blink = engine::RepeatForever::create(engine::Sequence::create(
            {engine::TintTo::create(0.45f, 255, 0, 0), engine::TintTo::create(0.45f, 255, 255, 255)}));
        blink->setTag(kBlinkActionTag);
        bar->runAction(blink);
    }
    // The step is clamped at 0, so the end is noticed on a tick after the bar has run empty. The
    // tick is unscheduled before versusTimeUp(), which it therefore calls once per countdown.
    if (p <= 0) {
        bar->setPercentage(0);
        stopMulti_Timer();
        versusTimeUp();
    }
}

// Sends only a score that differs from the last one sent, then remembers it, so an unchanged score
// costs no message.
void GameUI::sendMatchScore() {
    MultiPlayerInfo* me = infoOf(eWhoIs_Me);
    if (me && me->m_nMatchScore != me->m_nSentScore) {
        hNetworkMessage::getInstance()->JniMessage(25, me->m_nMatchScore);
        me->m_nSentScore = me->m_nMatchScore;
    }
}

// Ends the wait and plays the introduction: flags and the versus picture appear for 1.3 s in the
// message frame while the score panels and the countdown are set up behind it.
void GameUI::multiMsg_MatchInfo() {
    cancelDelayTimeOver();
    removeAllChildrenByTag(this, hudtag::kDim);
    const engine::Size win = engine::Director::instance().winSize();
    engine::Node* frame = getChildByTag(hudtag::kMessageBg);
    // The waiting frame is reused when present; otherwise one is made, as the flags and the versus
    // picture need it as parent.
    if (!frame) {
        frame = engine::Sprite::create("game/game_img_messagebg.webp");
        frame->setPosition(win.width / 2, win.height / 2);
        addChild(frame, 1000, hudtag::kMessageBg);
    }
    // Lets the frame's fade reach its children as well.
    frame->setCascadeOpacityEnabled(true);
    const engine::Size F = frame->contentSize();

    engine::Sprite* vs = engine::Sprite::create("game/game_text_vsblock.webp");
    vs->setPosition(F.width / 2, F.height / 2);
    vs->setOpacity(0);
    frame->addChild(vs, 10);
    vs->runAction(engine::Sequence::create(
        {engine::FadeIn::create(0.3f), engine::DelayTime::create(0.8f), engine::FadeOut::create(0.2f)}));

    // Each flag slides in for 0.3 s, holds for 0.8 s and fades for 0.2 s. The frame's own 1.1 s
    // delay and 0.2 s fade end at the same 1.3 s; change these times together.
    for (_whoIsKind who : {eWhoIs_Me, eWhoIs_Enemy}) {
        engine::Sprite* flag = getMultiInfoImg(who);
        const float flagWidth = flag->contentSize().width;
        const float startX = who == eWhoIs_Me ? -flagWidth / 2 : win.width + flagWidth / 2;
        flag->setPosition(startX, F.height / 2);
        flag->setCascadeOpacityEnabled(true);
        engine::Label* name = engine::Label::createWithSystemFont(nameOf(who), "Arial", 24);
        name->setColor(kNameColor);
        // The name is a child of the flag, so it moves and fades with it; the negative height
        // places it below the flag's lower edge.
        name->setPosition(flag->contentSize().width / 2, -0.9f * name->contentSize().height);
        flag->addChild(name);
        frame->addChild(flag, 10);
        std::vector<engine::FiniteTimeAction*> steps{
            engine::EaseElasticOut(
                engine::MoveTo::create(0.3f, {(who == eWhoIs_Me ? 0.25f : 0.75f) * F.width, 0.5f * F.height}),
                0.3f),
            engine::DelayTime::create(0.8f), engine::FadeOut::create(0.2f)};
        // Only one of the two flags carries the call, so the game is started once.
        if (who == eWhoIs_Enemy) steps.push_back(engine::CallFunc::create([this] { multiGameStart(); }));
        flag->runAction(engine::Sequence::create(steps));
    }
    frame->runAction(
        engine::Sequence::create({engine::DelayTime::create(1.1f), engine::FadeOut::create(0.2f)}));

    // The score label's tag shows whether the panels exist, so repeated match information does not
    // build them twice.
    if (!getChildByTag(hudtag::kVersusMyPanel)) initMultiPannelInfo();
    // A sent score equal to the target differs from a fresh score of 0, so the first tick sends
    // that 0 even before anything is hit.
    if (MultiPlayerInfo* me = infoOf(eWhoIs_Me)) me->m_nSentScore = m_nTargetCount;
    // The clock starts with the introduction: its first tick, after one second, comes before
    // multiGameStart() at 1.3 s.
    startMulti_Timer();
}

// Removing the touch dims gives the touches back to the game; until then they cover the
// introduction too.
void GameUI::multiGameStart() {
    removeAllChildrenByTag(this, hudtag::kTouchDim);
    removeAllChildrenByTag(this, hudtag::kMessageBg);
    setGameOrder(eGameOrder_Ready);
}

// The opponent's side mirrors the player's: 0.08 and 0.24 of the width become 0.92 and 0.76. Only
// the score labels get tags, since setMultipannelInfo() has to find them again.
void GameUI::initMultiPannelInfo() {
    const float W = contentSize().width;
    const std::string target = "0/" + std::to_string(m_nTargetCount);

    // A new sprite rather than the introduction's flag, which belongs to the message frame and
    // goes with it.
    engine::Sprite* myFlag = getMultiInfoImg(eWhoIs_Me);
    myFlag->setPosition(0.08f * W, m_fHudY - 5);
    addChild(myFlag, 0);
    engine::Label* myName = engine::Label::createWithSystemFont(nameOf(eWhoIs_Me), "Arial", 26);
    myName->setPosition(0.24f * W, m_fHudY + 10);
    addChild(myName, 0);
    engine::Label* myScore = engine::Label::createWithSystemFont(target, "Arial", 28);
    myScore->setPosition(myName->positionX(), myName->positionY() - 30);
    addChild(myScore, 0, hudtag::kVersusMyPanel);

    engine::Sprite* enemyFlag = getMultiInfoImg(eWhoIs_Enemy);
    enemyFlag->setPosition(0.92f * W, myFlag->positionY());
    addChild(enemyFlag, 0);
    engine::Label* enemyName = engine::Label::createWithSystemFont(nameOf(eWhoIs_Enemy), "Helvetica", 26);
    enemyName->setPosition(0.76f * W, myName->positionY());
    addChild(enemyName, 0);
    // A long name is narrowed to its room between the flag and the time
    // gauge: one line, never onto the score under it or the gauge beside it.
    for (engine::Label* name : {myName, enemyName}) {
        const float width = name->contentSize().width;
        // A name 160 wide is scaled by 128 / 160 = 0.8, in height as well as width; shorter names
        // keep their size.
        if (width > kNameRoom) name->setScale(kNameRoom / width);
    }
    engine::Label* enemyScore = engine::Label::createWithSystemFont(target, "Arial", 28);
    enemyScore->setPosition(enemyName->positionX(), myScore->positionY());
    addChild(enemyScore, 0, hudtag::kVersusEnemyPanel);
}

// Rewrites the whole text, so a score of 12 with a target of 40 reads "12/40". Before the panels
// exist the call has no effect.
void GameUI::setMultipannelInfo(_whoIsKind who, int score) {
    const int tag = who == eWhoIs_Me ? hudtag::kVersusMyPanel : hudtag::kVersusEnemyPanel;
    if (auto* panel = getChildByTag<engine::Label>(tag))
        panel->setString(std::to_string(score) + "/" + std::to_string(m_nTargetCount));
}

// Gives a new flag sprite on each call. Absent info, a code that is not plain or a code without a
// picture ends at the flag "zz".
engine::Sprite* GameUI::getMultiInfoImg(_whoIsKind who) {
    const MultiPlayerInfo* info = infoOf(who);
    std::string file = "flag/" + (info ? info->m_pNation : std::string()) + ".webp";
    // The nation code comes from the other device: only a plain code names a picture.
    const std::string& nation = info ? info->m_pNation : std::string();
    // One to eight letters or digits pass; a slash or dot does not, so the code cannot lead out of
    // the flag folder. The cast to unsigned char is needed because isalnum is undefined for
    // negative values.
    const bool plain = !nation.empty() && nation.size() <= 8 &&
                       std::all_of(nation.begin(), nation.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!plain || !engine::FileUtil::instance().isFileExist(file)) file = "flag/zz.webp";
    return engine::Sprite::create(file);
}
