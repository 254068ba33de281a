/*
 * Lays out the game screen around the board, then turns button presses and the back key into
 * actions. init() works out the layout values first, because the buttons and labels are placed
 * from them, and then adds the parts of the current mode. Presses arrive at dispatchButton() as a
 * number stored in the button, and m_nGameOrder decides whether they count. Popups and labels are
 * not held in fields but found again by tag, so a missing one simply means that the mode lacks it
 * or that it is closed. A start runs through one of the gameStartAction functions to
 * startCallback(), which makes the game playable.
 */
#include "hud/GameUI.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/ItemInfoLayer.h"
#include "hud/PauseLayer.h"
#include "hud/StarGauge.h"
#include "hud/detail/DigitLabel.h"
#include "hud/detail/HudArt.h"
#include "i18n/CLanguageManager.h"
#include "progress/RecordStore.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

namespace {

using hud::detail::digitLabel;
using hud::detail::kBannerTextColor;
using hud::detail::kPressedGrey;
using hud::detail::plate;
using hud::detail::skinned;

constexpr const char* kClickSound = "sound/01.wav";
// The stage number's text height on the HUD, and its colour on both skins'
// top bars (the white of the digits beside it).
constexpr float kStageNumberHeight = 28;
constexpr engine::Color3B kHudTextColor{255, 252, 246};
constexpr const char* kStartSound = "sound/10.wav";
// Set once the player has opened the item information; the red dot on its
// button never comes back after that.
constexpr const char* kInfoSeenKey = "WenhaoHongdian";

// Horizontal offsets (in sixteenths of a tile's width, minus 4) that stagger
// the filler tiles of a tall screen's margins.
constexpr int kFillerStagger[] = {0, 2, 3, 1, 0, 3, 1, 2, 0};

// Board size per game mode: the 7-column classic board, else the full one.
struct BoardSize {
    int cols, rows;
};
// The second test is a range, so it depends on the order of the mode enumerators: a mode inserted
// between Classic11 and Versus gets the 11 by 13 board. A mode outside both tests yields 0 by 0.
BoardSize boardSizeForMode(int mode) {
    if (mode == eGameMode_Classic7) return {7, 8};
    if (mode >= eGameMode_Classic11 && mode <= eGameMode_Versus) return {11, 13};
    return {0, 0};
}

}  // namespace

// Looks the tag up afresh after each removal, because several children may share one tag: the
// start banner is a panel and a text, and the touch dim is two menus.
void GameUI::removeAllChildrenByTag(engine::Node* parent, int tag) {
    while (engine::Node* child = parent->getChildByTag(tag)) parent->removeChild(child, true);
}

// Null is accepted because some buttons exist only in certain modes; setCommonUI() asks for the
// undo button only in Classic11 and stage games.
void GameUI::greyOut(engine::MenuItem* button) {
    if (!button) return;
    button->setEnabled(false);
    button->setColor(kPressedGrey);
}

// One set shared by all GameUI objects, created on the first call. Its functions may be empty, so
// callers here test each one before calling it.
GameUI::Screens& GameUI::screens() {
    static Screens screens;
    return screens;
}

// The mode is read from hGameControl here and again in init(), so it must be set before
// construction and stay the same until init() has run.
GameUI::GameUI() {
    BoardSize board = boardSizeForMode(hGameControl::getInstance()->m_nGameMode);
    m_nCols = board.cols;
    m_nRows = board.rows;
}

GameUI::~GameUI() {
    // The listener outlives nothing it points at: it calls back into this object.
    if (m_pKeyListener) {
        // Undoes init() in reverse: the listener is silenced, taken from the dispatcher, and then
        // the reference from retain() is given back. Releasing it first could leave the next calls
        // with a dead pointer.
        m_pKeyListener->setEnabled(false);
        engine::Director::instance().eventDispatcher().removeEventListener(m_pKeyListener);
        m_pKeyListener->release();
        m_pKeyListener = nullptr;
    }
}

bool GameUI::init() {
    if (!Layer::init()) return false;
    // With DeltaFrameRateY at 1 the control row lies 16 + 55 = 71 units below CollisionBottom.
    m_fControlY = CollisionBottom - 16 * DeltaFrameRateY - 55;
    m_nGameOrder = eGameOrder_None;

    m_pKeyListener = engine::EventListenerKeyboard::create();
    // This object's own reference keeps the listener valid until the destructor has unregistered
    // it. The lambda below captures a bare this, so the listener must not stay registered longer
    // than the object lives.
    m_pKeyListener->retain();
    m_pKeyListener->onKeyReleased = [this](engine::KeyCode code, engine::Event* event) {
        onKeyReleased(code, event);
    };
    engine::Director::instance().eventDispatcher().addEventListenerWithFixedPriority(m_pKeyListener, 1);

    const engine::Size win = engine::Director::instance().winSize();
    const float W = win.width, H = win.height;
    hGameControl* control = hGameControl::getInstance();

    engine::Scale9Sprite* background = plate(skinned("global/global_img_bg_%d.png"), {W, H});
    background->setPosition(W / 2, H / 2);
    addChild(background, 0, hudtag::kBackground);

    // Half of the width beyond the design width: a window 100 units wider gets 50 on each side.
    // The anchors put each wall's inner edge exactly on the margin and its top at CollisionTop,
    // with the right wall mirrored. A window no wider than the design gets no walls.
    const float margin = (W - globals::kDesignWidth) / 2;
    if (margin > 0) {
        engine::Sprite* left = engine::Sprite::create(skinned("game/game_img_qiangbg_%d.png"));
        left->setAnchorPoint({1, 1});
        left->setPosition(margin, CollisionTop);
        addChild(left, 0, hudtag::kLeftWall);
        engine::Sprite* right = engine::Sprite::create(skinned("game/game_img_qiangbg_%d.png"));
        right->setFlippedX(true);
        right->setAnchorPoint({0, 1});
        right->setPosition(W - margin, CollisionTop);
        addChild(right, 0, hudtag::kRightWall);
    }

    engine::Scale9Sprite* topBar = plate(skinned("game/game_img_topbg_%d.png"), {W, 222 * DeltaFrameRateY});
    // The height is read back from the finished plate, and the bar's position, the HUD line and
    // aboveHudLine() all follow from it. The bar's lower edge rests on CollisionTop; at a height
    // of 222 the HUD line is 55.5 units above that edge.
    const float topBarHeight = topBar->contentSize().height;
    m_fTopBarHeight = topBarHeight;
    topBar->setPosition(W / 2, CollisionTop + topBarHeight / 2);
    addChild(topBar, 0, hudtag::kTopBar);
    m_fHudY = CollisionTop + topBarHeight / 4;

    engine::Scale9Sprite* bottomBar =
        plate(skinned("game/game_img_bottombg_%d.png"), {W, 140 * DeltaFrameRateY});
    m_szBottomBar = bottomBar->contentSize();
    m_fBottomBarY = m_szBottomBar.height / 2;
    bottomBar->setPosition(W / 2, m_fBottomBarY);
    addChild(bottomBar, 0, hudtag::kBottomBar);

    if (H > globals::kDesignHeight) addWallFillers(H);

    if (control->m_nGameMode != eGameMode_Versus) {
        m_pPauseBtn = addHudButton(skinned("game/game_btn_pause_%d.png"), 7, {0.92f * W, m_fHudY});
        // The code names the skin to switch to, not the current one: skin 0 gives the button 22,
        // which calls setDarkMode(true), and any other skin gives it 21, which calls
        // setDarkMode(false).
        m_pDarkModeBtn = addHudButton(skinned("game/game_btn_darkmode_%d.png"),
                                      control->m_nSkin == 0 ? 22 : 21, {0.8f * W, m_fHudY});
    }

    setCommonUI();
    switch (control->m_nGameMode) {
        case eGameMode_Classic7:
        case eGameMode_Classic11:
            setClassicUI();
            break;
        case eGameMode_100Ball:
            set100BallUI();
            break;
        case eGameMode_Stage:
            setStageUI();
            break;
        case eGameMode_Versus:
            // Both calls are virtual and reach the scene's overrides, since init() runs on the
            // fully constructed object. The scene's own init() has not finished by then, so the
            // overrides cannot count on what it sets up later.
            setMultiI();
            multiMsg_Waiting();
            break;
        default:
            break;
    }
    return true;
}

void GameUI::addWallFillers(float H) {
    const std::string upperTile = skinned("game/game_img_qiangbg1_%d.png");
    const std::string lowerTile = skinned("game/game_img_qiangbg2_%d.png");
    const engine::Size tile = engine::Sprite::create(upperTile)->contentSize();
    // A tile that cannot be loaded has no size; there is nothing to lay out.
    if (tile.height <= 0) return;
    // A step is a seventeenth of the tile's width. The table holds 0 to 3, so the offsets run from
    // -4 to -1 steps and each tile starts left of the screen's edge: for a width of 170, an entry
    // of 3 gives -10. Tiles beyond the ninth use the first entry instead of reading past the
    // table.
    const float step = tile.width / 17;
    auto stagger = [step](int i) {
        const int p = i < static_cast<int>(std::size(kFillerStagger)) ? kFillerStagger[i] : kFillerStagger[0];
        return step * static_cast<float>(p - 4);
    };
    // Whole tiles only: with CollisionBottom at 480 and tiles 100 high, 340 / 100 gives 3 tiles,
    // at heights 0, 100 and 200. A negative result means no pass of the loop. Their tags count up
    // from 607, and the upper tiles' tags begin at 617.
    const int lower = static_cast<int>(std::floor((CollisionBottom - 140) / tile.height));
    for (int i = 0; i < lower; ++i) {
        engine::Sprite* sprite = engine::Sprite::create(lowerTile);
        sprite->setAnchorPoint({0, 0});
        sprite->setPosition(stagger(i), static_cast<float>(i) * tile.height);
        addChild(sprite, 0, hudtag::kLowerFiller + i);
    }
    const int upper = static_cast<int>(std::floor((H - CollisionTop - 222) / tile.height));
    for (int i = 0; i < upper; ++i) {
        engine::Sprite* sprite = engine::Sprite::create(upperTile);
        sprite->setAnchorPoint({0, 0});
        sprite->setPosition(stagger(i), H - static_cast<float>(i) * tile.height);
        addChild(sprite, 0, hudtag::kUpperFiller + i);
    }
}

engine::MenuItem* GameUI::addHudButton(const std::string& image, int userData, engine::Vec2 position) {
    return placeInMenu(tintedButton(image, userData), userData, position);
}

// Both states use the same picture, the pressed one tinted, so a button needs a single image file.
// The code stored in the user data is how MenuCallback() tells the buttons apart.
engine::MenuItemSprite* GameUI::tintedButton(const std::string& image, int userData) {
    engine::Sprite* pressed = engine::Sprite::create(image);
    pressed->setColor(kPressedGrey);
    engine::MenuItemSprite* button = engine::MenuItemSprite::create(
        engine::Sprite::create(image), pressed, [this](engine::Ref* sender) { MenuCallback(sender); });
    button->setUserData(userData);
    return button;
}

// Each button gets a menu of its own, and the position is given to that menu. The returned item
// therefore sits at its menu's origin, and moving it on the screen means moving its parent. The
// code is set here as well because the recall button arrives without one.
engine::MenuItem* GameUI::placeInMenu(engine::MenuItem* button, int userData, engine::Vec2 position) {
    button->setUserData(userData);
    engine::Menu* menu = engine::Menu::createWithItem(button);
    menu->setPosition(position);
    addChild(menu, 4);
    return button;
}

void GameUI::setCommonUI() {
    hGameControl* control = hGameControl::getInstance();
    const float W = contentSize().width;
    if (control->m_nGameMode != eGameMode_Versus) {
        // The undo button is built only for these two modes; elsewhere this function leaves
        // m_pUndoBtn as it was.
        if (control->m_nGameMode == eGameMode_Classic11 || control->m_nGameMode == eGameMode_Stage)
            refreshItemUndo();
        m_pBallChangeBtn = addHudButton(skinned("game/game_btn_ballchange_%d.png"), 20, {0.1f * W, m_fHudY});
        // The standard kit always plays the default ball: the button says so
        // rather than opening a shop whose choice would not count.
        if (m_bStandardKit) greyOut(m_pBallChangeBtn);
        m_pInfoBtn = addHudButton(skinned("game/game_btn_jieshao_%d.png"), 18, {0.22f * W, m_fHudY});
        if (!engine::UserDefault::instance().getBool(kInfoSeenKey, false)) {
            engine::Sprite* dot = engine::Sprite::create("game/game_btn_tishidian.png");
            const engine::Size button = m_pInfoBtn->contentSize();
            // The dot's centre lies 5 units inside the button's top right corner. As a child of
            // the button it follows it, and openItemInfo() removes it there by tag.
            dot->setPosition(button.width - 5, button.height - 5);
            m_pInfoBtn->addChild(dot, 1, hudtag::kNewDot);
        }
    }

    // Below the screen until a volley is fired.
    const engine::Size recallSize{215, 81};
    engine::Node* plain = plate(skinned("game/game_btn_itembg_%d.png"), recallSize);
    engine::Node* pressed = plate(skinned("game/game_btn_itembg_%d.png"), recallSize);
    pressed->setColor(kPressedGrey);
    engine::MenuItemSprite* recall =
        engine::MenuItemSprite::create(plain, pressed, [this](engine::Ref* sender) { MenuCallback(sender); });
    // Lets a tint set on the button reach the picture added to it below, so that greyOut() greys
    // the picture too.
    recall->setCascadeColorEnabled(true);
    engine::Sprite* picture = engine::Sprite::create("game/game_btn_multiballreturn_0.png");
    picture->setPosition(recallSize.width / 2, recallSize.height / 2);
    recall->addChild(picture, 1);
    m_pRecallBtn = placeInMenu(recall, 5, {0.5f * W, -256});

    if (control->m_nGameMode != eGameMode_Versus && !control->m_bEditMode) makeSkillButton();
}

void GameUI::setClassicUI() {
    // The turns survived are this game's score: the large number on the HUD
    // line. The best stands small above it, beside the trophy.
    const float W = contentSize().width;
    // Below the top bar's upper part, which the speed-up banner uses.
    const float bestY = aboveHudLine(0.225f);
    engine::Sprite* trophy = engine::Sprite::create("game/game_img_classictrophy.png");
    trophy->setScale(0.8f);
    trophy->setPosition(0.5f * W - 26, bestY);
    addChild(trophy, 4);

    engine::Label* best = digitLabel("game/game_text_blocknum_0.webp");
    // Anchored at its left edge, so a longer number grows away from the trophy instead of over it.
    best->setAnchorPoint({0, 0.5f});
    best->setScale(1.1f);
    best->setPosition(0.5f * W - 2, bestY);
    best->setString(std::to_string(classicBestScore()));
    addChild(best, 4, hudtag::kClassicBestScore);

    engine::Label* current = digitLabel("game/game_text_blocknum_0.webp");
    current->setScale(2.0f);
    current->setPosition(0.5f * W, m_fHudY - 4);
    current->setString("0");
    addChild(current, 4, hudtag::kClassicScore);
}

void GameUI::set100BallUI() {
    addStageScoreLabel(0.65f);
}

void GameUI::setStageUI() {
    const float W = contentSize().width;
    // Only the empty gauge is made here; startCallback() gives it the target score. Code that uses
    // the gauge looks it up through starGauge() and copes with null.
    if (StageTimePannelLayer* gauge = StageTimePannelLayer::create()) {
        gauge->setPosition(0.5f * W, m_fHudY + 17);
        addChild(gauge, 0, hudtag::kStarGauge);
    }
    addStageScoreLabel(0.6f);

    // Which stage this is, above the star gauge.
    engine::Label* stage = CLanguageManager::createLabel("result_stage");
    stage->setString(stage->string() + " " + std::to_string(hGameControl::getInstance()->m_nNowStage));
    // Measured after the number is appended, and only ever scaled down: a text 56 high gets 28 /
    // 56 = 0.5, one 20 high keeps its size. The test for a positive height avoids dividing by zero
    // when the label has no size.
    const float height = stage->contentSize().height;
    if (height > 0) stage->setScale(std::min(1.0f, kStageNumberHeight / height));
    stage->setColor(kHudTextColor);
    stage->setPosition(0.5f * W, m_fHudY + 17 + 46);
    addChild(stage, 4, hudtag::kStageNumber);
}

void GameUI::addStageScoreLabel(float scale) {
    engine::Label* score = digitLabel("game/game_text_bestnumber.webp");
    score->setScale(scale);
    score->setPosition(stageScorePosition());
    score->setString(std::to_string(m_nScore));
    addChild(score, 4, hudtag::kStageScore);
}

// The score label's resting place, 35 units under the HUD line when DeltaFrameRateY is 1. Creation
// and resetStageScore() share it, so the bounce always starts from where the label was first put.
engine::Vec2 GameUI::stageScorePosition() const {
    return {0.5f * contentSize().width, m_fHudY - 35 * DeltaFrameRateY};
}

int GameUI::classicBestScore() const {
    hGameControl* control = hGameControl::getInstance();
    // A daily challenge's own best takes precedence over the classic ones. Without a date, any
    // mode other than Classic7 gets the 11-column best.
    if (const std::string date = dailyDate(); !date.empty()) return control->getDailyBest(date);
    return control->m_nGameMode == eGameMode_Classic7 ? control->m_nClassicBestScore7
                                                      : control->m_nClassicBestScore11;
}

// --- game order ---

void GameUI::setGameOrder(_gameOrder order) {
    m_nGameOrder = order;
}

void GameUI::setGameOrder(engine::Node*, _gameOrder order) {
    setGameOrder(order);
}

void GameUI::setGameOrder_Callback(engine::Node*, _gameOrder order) {
    // Orders other than Ready are stored directly, with no change to the control row.
    if (order != eGameOrder_Ready) {
        m_nGameOrder = order;
        return;
    }
    engine::Node* result = getChildByTag(hudtag::kResult);
    if (m_nGameOrder == eGameOrder_Pause && result && result->getChildByTag(hudtag::kResultShop)) {
        // The turn is handed back when the result screen's shop closes.
        m_nSavedGameOrder = eGameOrder_Ready;
        return;
    }
    setItemUse(true, true);
    m_nGameOrder = eGameOrder_Ready;
}

bool GameUI::isPlayGame() const {
    switch (m_nGameOrder) {
        case eGameOrder_Ready:
        case eGameOrder_Shoot:
        case eGameOrder_FirstLanded:
        case eGameOrder_Collect:
        case eGameOrder_BonusWait:
        case eGameOrder_RowAdvance:
        case eGameOrder_Reserved:
            return true;
        default:
            return false;
    }
}

// --- HUD refresh ---

void GameUI::resetClassicScore() {
    if (auto* best = getChildByTag<engine::Label>(hudtag::kClassicBestScore))
        best->setString(std::to_string(classicBestScore()));
    // The count includes the turn now being played, so turn 1 shows 0 and turn 5 shows 4. The
    // lower bound covers a count of 0, which resetGameUI() sets before calling this.
    if (auto* current = getChildByTag<engine::Label>(hudtag::kClassicScore))
        current->setString(std::to_string(std::max(m_nTurnCount - 1, 0)));
}

void GameUI::resetStageScore() {
    auto* score = getChildByTag<engine::Label>(hudtag::kStageScore);
    if (!score) return;
    // A new score can come while the last bounce still runs. Stopping it and restoring the resting
    // place keeps the label from drifting: cut off 3 units up, it would otherwise end each later
    // bounce 3 units too high.
    score->stopAllActions();
    score->setPosition(stageScorePosition());
    score->setString(std::to_string(m_nScore));
    score->runAction(engine::Sequence::create(
        {engine::MoveBy::create(0.05f, {0, 5}), engine::MoveBy::create(0.05f, {0, -5})}));
}

StageTimePannelLayer* GameUI::starGauge() const {
    return getChildByTag<StageTimePannelLayer>(hudtag::kStarGauge);
}

void GameUI::setBreakBlockScore(int score) {
    if (StageTimePannelLayer* gauge = starGauge()) gauge->setCount(score);
}

int GameUI::getNowStarNum() {
    StageTimePannelLayer* gauge = starGauge();
    return gauge ? gauge->getEnableStar() : 0;
}

void GameUI::destroyImg(engine::Node* child) {
    if (child) child->removeFromParent(true);
}

// --- start of a game ---

void GameUI::gameStartAction() {
    hSound::getInstance()->Sound_Effect(kStartSound);
    m_nProgressCount = 0;
    const engine::Size win = contentSize();
    const engine::Vec2 centre{win.width / 2, win.height / 2};

    // Covers left from an earlier call are reused, so the dimming does not build up.
    if (!getChildByTag(hudtag::kTouchDim)) {
        const engine::Vec2 uiScale = hGameControl::getInstance()->m_vUiScale;
        // Two covers lie over each other: one at opacity 120 of 255 hides about 47 percent of the
        // screen, both together about 72. They share a tag, and startCallback() removes both.
        for (int i = 0; i < 2; ++i) {
            // A full-window item with no action takes, and so swallows, every touch.
            engine::LayerColor* shade = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
            engine::MenuItemSprite* cover = engine::MenuItemSprite::create(shade, nullptr);
            cover->setScale(1 / uiScale.x, 1 / uiScale.y);
            engine::Menu* menu = engine::Menu::createWithItem(cover);
            menu->setPosition(centre);
            addChild(menu, 100, hudtag::kTouchDim);
        }
    }

    engine::Scale9Sprite* panel = plate("global/global_9_4.png", {720, 196});
    panel->setPosition(centre);
    // Makes the strip fade in with the panel. The panel has no fade-out; it stays until
    // startCallback() removes it by tag.
    panel->setCascadeOpacityEnabled(true);
    engine::Scale9Sprite* strip = plate("global/global_9_3.png", {720, 10});
    strip->setPosition(360, 196);
    strip->setOpacity(180);
    panel->addChild(strip);
    panel->setOpacity(0);
    panel->runAction(engine::FadeIn::create(0.2f));
    addChild(panel, 101, hudtag::kStartBanner);

    engine::Label* text = CLanguageManager::createLabel("game_start");
    text->setColor(kBannerTextColor);
    text->setPosition(centre);
    text->setOpacity(0);
    addChild(text, 101, hudtag::kStartBanner);
    // The start of the game hangs on this sequence: after 0.2 + 0.4 + 0.2 = 0.8 seconds its last
    // step calls startCallback(). If the text were removed or its actions stopped earlier, the
    // touch covers would stay and the order would not become Ready.
    text->runAction(engine::Sequence::create({engine::FadeIn::create(0.2f), engine::DelayTime::create(0.4f),
                                              engine::FadeOut::create(0.2f),
                                              engine::CallFunc::create([this] { startCallback(); })}));
}

void GameUI::gameStartAction_Stage() {
    hSound::getInstance()->Sound_Effect(kStartSound);
    removeAllChildrenByTag(this, hudtag::kStagePreview);
    m_nProgressCount = 0;
    // Run as an action rather than called directly, so the caller finishes its own work before the
    // game becomes playable.
    runAction(engine::CallFunc::create([this] { startCallback(); }));
}

void GameUI::startCallback() {
    // Both removals do nothing when the tags are absent, which lets the bannerless stage start
    // share this function.
    removeAllChildrenByTag(this, hudtag::kStartBanner);
    removeAllChildrenByTag(this, hudtag::kTouchDim);
    setItemUse(true, false);
    m_nGameOrder = eGameOrder_Ready;
    if (StageTimePannelLayer* gauge = starGauge()) gauge->initData(getTargetScore());
    if (hGameControl::getInstance()->m_nGameMode == eGameMode_Stage) viewTutorial();
}

// --- buttons and popups ---

void GameUI::MenuCallback(engine::Ref* sender) {
    auto* button = dynamic_cast<engine::Node*>(sender);
    // A sender that is null or not a node gives code 0, which matches no button.
    dispatchButton(button ? static_cast<int>(button->userData()) : 0);
}

void GameUI::dispatchButton(int code) {
    // The hints go before any check, so even a press that is then refused dismisses them. The
    // second hand is removed only while it is visible.
    removeAllChildrenByTag(this, hudtag::kTutorialHand);
    if (engine::Node* hand = getChildByTag(hudtag::kTutorialHand2); hand && hand->isVisible())
        removeChild(hand, true);
    // Must come before the game-over check below, otherwise the player could not leave a versus
    // match that has ended.
    if (code == 7 && hGameControl::getInstance()->m_nGameMode == eGameMode_Versus) {
        pressVersusLeave();
        return;
    }
    // While a game is paused or over its popups are in charge, so presses on the HUD beneath them
    // are dropped without a sound.
    if (m_nGameOrder == eGameOrder_Pause || m_nGameOrder == eGameOrder_GameOver) return;

    hSound::getInstance()->Sound_Effect(kClickSound);
    const bool ready = m_nGameOrder == eGameOrder_Ready;
    switch (code) {
        case 5:
            setBallCollect();
            // No second recall, and no undo, for the rest of this volley.
            greyOut(m_pRecallBtn);
            greyOut(m_pUndoBtn);
            break;
        case 7:
            // Under a result screen no pause panel is opened; a panel that is already there
            // receives the back key instead.
            if (!getChildByTag(hudtag::kResult)) {
                openPausePanel();
            } else if (HudPopup* panel = popupByTag(hudtag::kPanel)) {
                panel->onBackKey();
            }
            break;
        case 18:
            if (ready) openItemInfo();
            break;
        case 20:
            // Opening the shop, like the item information and the skin switch, needs the Ready
            // order, so it cannot interrupt a volley. Recall and pause have no such condition.
            if (ready && !m_bStandardKit && screens().openShop) screens().openShop(*this, 1);
            break;
        case 21:
            if (ready) setDarkMode(false);
            break;
        case 22:
            if (ready) setDarkMode(true);
            break;
        default:
            if (code >= eItem_Joystick && code <= eItem_JoystickBack) pressItemBar(code);
            break;
    }
}

void GameUI::openPausePanel() {
    // The pause and item-information panels share this tag, so only one of them is open at a time.
    // The factory returns null in a versus match, and then nothing is added.
    if (getChildByTag(hudtag::kPanel)) return;
    if (engine::Node* panel = createPausePanel()) addChild(panel, 200, hudtag::kPanel);
}

void GameUI::openItemInfo() {
    if (!getChildByTag(hudtag::kPanel)) {
        if (engine::Node* panel = createItemInfoPanel()) addChild(panel, 200, hudtag::kPanel);
    }
    engine::UserDefault& store = engine::UserDefault::instance();
    // The flag is written and flushed only the first time, so later openings cost no write to
    // storage.
    if (!store.getBool(kInfoSeenKey, false)) {
        store.setBool(kInfoSeenKey, true);
        store.flush();
    }
    if (m_pInfoBtn) m_pInfoBtn->removeChildByTag(hudtag::kNewDot);
}

engine::Node* GameUI::createPausePanel() {
    if (hGameControl::getInstance()->m_nGameMode == eGameMode_Versus) return nullptr;
    return PauseLayer::create();
}

engine::Node* GameUI::createItemInfoPanel() {
    if (hGameControl::getInstance()->m_nGameMode == eGameMode_Versus) return nullptr;
    return SkillLayer::create();
}

void GameUI::setGamePause() {
    openPausePanel();
}

void GameUI::resetGameUI(bool abandoned) {
    removeAllChildrenByTag(this, hudtag::kTutorialHand);
    removeAllChildrenByTag(this, hudtag::kTutorialHand2);
    const int mode = hGameControl::getInstance()->m_nGameMode;
    if (mode == eGameMode_Classic7 || mode == eGameMode_Classic11) {
        // Zeroed before the refresh so that the score shows 0. The refresh also reads the best
        // score again, which brings in a record set by the game just played.
        m_nTurnCount = 0;
        resetClassicScore();
    }
    if (StageTimePannelLayer* gauge = starGauge()) gauge->resetStar_Zero();
    resetBlock(abandoned);
}

void GameUI::resetShopRuby() {
    // Only one popup is refreshed: an open shop comes before the result screen. With neither open
    // nothing happens.
    if (HudPopup* shop = popupByTag(hudtag::kShop)) {
        shop->refreshRubyPannel(0);
    } else if (HudPopup* result = popupByTag(hudtag::kResult)) {
        result->refreshRubyPannel(0);
    }
}

HudPopup* GameUI::popupByTag(int tag) const {
    // HudPopup is not a node class, hence the cast across. The result is null both when no child
    // has the tag and when the child is not a HudPopup.
    return dynamic_cast<HudPopup*>(getChildByTag(tag));
}

// Works down from what lies on top, and the first match uses up the key, so one press closes at
// most one thing. Moving a check changes which of two open screens reacts. During the stage
// preview the key is ignored.
void GameUI::onKeyReleased(engine::KeyCode code, engine::Event*) {
    if (code != engine::KeyCode::Back) return;
    if (getChildByTag(hudtag::kStagePreview)) return;

    // The invitation hangs on the running scene, not on this layer, so it has to be looked up
    // there.
    if (engine::Scene* scene = engine::Director::instance().runningScene()) {
        if (engine::Node* invitation = scene->getChildByTag(hudtag::kInvitation)) {
            scene->removeChild(invitation, true);
            return;
        }
    }
    if (getChildByTag(hudtag::kShop)) {
        if (screens().closeShop) screens().closeShop();
        return;
    }
    if (engine::Node* review = getChildByTag(hudtag::kReviewPrompt)) {
        removeChild(review, true);
        return;
    }
    const bool versus = hGameControl::getInstance()->m_nGameMode == eGameMode_Versus;
    if (engine::Node* notice = getChildByTag(hudtag::kVersusNotice)) {
        // In a versus match, going back from the notice means leaving for the main menu; in other
        // modes the notice just closes.
        if (versus) {
            leaveToMainMenu();
        } else {
            removeChild(notice, true);
        }
        return;
    }
    // The result screen is asked before the panel. A child found under either tag uses up the key
    // even if it is not a HudPopup.
    for (int tag : {hudtag::kResult, hudtag::kPanel}) {
        if (getChildByTag(tag)) {
            if (HudPopup* popup = popupByTag(tag)) popup->onBackKey();
            return;
        }
    }
    if (versus) {
        // Back closes an open leave question, which counts as staying. Without one it leaves only
        // when no question is needed; while the match runs the key does nothing.
        if (engine::Node* ask = getChildByTag(hudtag::kVersusLeaveAsk)) {
            removeChild(ask, true);
        } else if (canLeaveVersus()) {
            leaveVersus();
        }
        return;
    }
    // Takes the same path as the pause button, so the same checks on the game order apply.
    dispatchButton(7);
}

void GameUI::leaveToMainMenu() {
    // The menu scene is created first and kept in a local variable, so the last line needs no
    // member after this object may be gone.
    engine::Scene* menu = screens().mainMenuScene ? screens().mainMenuScene() : nullptr;
    // May release this object: nothing of it is touched afterwards.
    destroySceneInstance();
    if (menu) engine::Director::instance().replaceScene(menu);
}
