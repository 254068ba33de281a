/*
 * Builds the panel shown when a game ends, either as a final result or as an offer to continue,
 * and carries out what its buttons ask for. A static creator passes the game's numbers to one init
 * method, which fills a shared panel; a declined offer is emptied and refilled in place as a final
 * result. Score count-ups and star animations feed the bonus gauge, and the final buttons stay
 * grey until buttonCreateFun finds no count, star or bonus point outstanding. Buttons carry a
 * number that buttonCallback switches on, and most ways out pass through leaveWith, which waits
 * before delayEventAction changes the scene. The scene must therefore be told what to do before
 * the layer removes itself.
 */
#include "hud/ResultLayer.h"

#include <algorithm>
#include <string>

#include "analytics/ReportUtil.h"
#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/NotificationCenter.h"
#include "engine/ParticleSystem.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/Scale9Sprite.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "hud/BonusGauge.h"
#include "hud/ContinueOffer.h"
#include "hud/detail/DigitLabel.h"
#include "hud/detail/ResultArt.h"
#include "i18n/CLanguageManager.h"
#include "native/MultiPlayerInfo.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"

namespace {

using hud::detail::digitLabel;

constexpr const char* kClickSound = "sound/01.wav";
constexpr const char* kContinueSound = "sound/09.wav";
constexpr const char* kResultSound = "sound/11.wav";
constexpr const char* kFailSound = "sound/12.wav";
// The host shares the game (a link and a picture on a phone).
constexpr int kHostShare = 92;
constexpr const char* kStarOn = "game/result/result_img_gaugeenstar.png";

constexpr engine::Color3B kGrey = hud::detail::kResultGrey;
constexpr engine::Color3B kWhite = hud::detail::kResultWhite;
constexpr engine::Color3B kTitleColor{255, 218, 177};
constexpr engine::Color3B kTextColor{117, 78, 61};

// Upper bound of the random draw that picks the next map when a 100-ball game is retried.
constexpr int kHundredBallMaps = 10;

// Leaving actions, run a frame after their button.
constexpr int kLeaveToMenu = 13;
// These codes go through leaveWith to delayEventAction; they are separate from the numbers that
// buttons carry as user data.
constexpr int kLeaveRetry = 14;
constexpr int kLeaveNextStage = 15;

using hud::detail::resultPlate;

// The panels' and buttons' nine-slice plates.
engine::Scale9Sprite* panelPlate(const std::string& file, engine::Size size) {
    return resultPlate(file, size, 10, 5, 5, 10);
}

// The colour changes at once, so a button built and disabled in the same call is never drawn white
// first. Null is accepted because a variant need not have all the buttons.
void disableGrey(engine::MenuItem* button) {
    if (!button) return;
    button->setEnabled(false);
    button->setColor(kGrey);
}

// The button takes touches at once; the fade from grey to white lasts 0.3 seconds and is only
// visual.
void enableWhite(engine::MenuItem* button) {
    if (!button) return;
    button->setEnabled(true);
    button->runAction(engine::TintTo::create(0.3f, kWhite.r, kWhite.g, kWhite.b));
}

hGameControl& control() {
    return *hGameControl::getInstance();
}

// Lowers the label's font size until its text is at most `width` wide
// (unscaled); a text that fits keeps the size of its style.
void fitFontToWidth(engine::Label* label, float width) {
    // Each pass scales the size by the ratio of wanted to measured width: at size 40, a text 200
    // wide with a limit of 100 goes to size 20. Text width need not follow font size exactly, so
    // the result is measured again, at most four times. The size never drops below 1, so a very
    // long text can still end up wider than the limit.
    for (int i = 0; i < 4 && label->contentSize().width > width && label->fontSize() > 1; ++i)
        label->setFontSize(std::max(1.0f, label->fontSize() * width / label->contentSize().width));
}

// The rubies the player holds, in the ruby display's font.
engine::Label* rubyCountLabel(int rubies) {
    return engine::Label::createWithSystemFont(std::to_string(rubies), "Arial", 28);
}

// The label styles a result shows in its own fonts and sizes: the titles,
// the verdicts, the continue offer's text and the bonus gauge's name.
constexpr const char* kResultLabelKeys[] = {
    "result_result", "result_100ball", "result_stage",        "daily_result_title", "result_win",
    "result_fail",   "result_clear",   "result_delete_three", "result_gauge",
};

}  // namespace

namespace {
// The function-local static is built on first use, so the hook can be set from other start-up code
// whatever the order of initialisation. It is shared by all result layers.
std::function<void()>& shareHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

// Replaces the previous hook; passing an empty function turns it off, since the share button tests
// the hook before calling it.
void ResultLayer::setShareHook(std::function<void()> hook) {
    shareHook() = std::move(hook);
}

// Once the player has bought more continues than the table has entries, the last price goes on
// applying, and a negative count gets the first price. With three prices, counts 0, 1, 2, 3 and 4
// read entries 0, 1, 2, 2 and 2. The table must hold at least one price, because the clamp needs
// an upper bound that is not below zero.
int ResultLayer::continuePrice(int continuesBought) {
    const int index = std::clamp(continuesBought, 0, static_cast<int>(nContinuePay.size()) - 1);
    return nContinuePay[static_cast<std::size_t>(index)];
}

void ResultLayer::prepareText() {
    // Reading the size lays the text out; the labels are then let go.
    for (const char* key : kResultLabelKeys) CLanguageManager::createLabel(key)->contentSize();
    // Goes through the same helper as the real ruby display, so the font and size prepared here
    // are the ones used later.
    rubyCountLabel(0)->contentSize();
}

// The build step runs only if init succeeded, and either failure releases the half-built layer and
// gives null. On success the layer is autoreleased, so the caller has to add it to a parent or
// retain it to keep it.
template <class Build>
ResultLayer* ResultLayer::createWith(Build build) {
    auto* layer = new ResultLayer();
    if (!layer->init() || !build(*layer)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

ResultLayer* ResultLayer::createWithClassic_continue(int score) {
    return createWith([score](ResultLayer& layer) {
        // The score is not shown by the offer's own set-up here; it is stored so that
        // nextResultLayer can build the final classic result from it if the offer is declined.
        layer.m_nFinalScore = score;
        return layer.initWithContinue();
    });
}

ResultLayer* ResultLayer::createWithStage_continue(int stars, _gameResult result) {
    return createWith([stars, result](ResultLayer& layer) {
        // Stars and result are kept for the same later step, where initWithStageMode takes them as
        // its arguments.
        layer.m_nStars = stars;
        layer.m_nGameResult = result;
        return layer.initWithContinue();
    });
}

ResultLayer* ResultLayer::createWith100BallMode(int score) {
    return createWith([score](ResultLayer& layer) { return layer.initWith100BallMode(score); });
}

ResultLayer* ResultLayer::createWithStageMode(int stars, _gameResult result) {
    return createWith([stars, result](ResultLayer& layer) { return layer.initWithStageMode(stars, result); });
}

ResultLayer* ResultLayer::createWithMultiMode(int myScore, int enemyScore, bool opponentLeft) {
    return createWith(
        [=](ResultLayer& layer) { return layer.initWithMultiMode(myScore, enemyScore, opponentLeft); });
}

bool ResultLayer::initWithMultiMode(int my, int enemy, bool opponentLeft) {
    // A tie is a win for both sides.
    const bool won = my >= enemy || opponentLeft;
    // Unlike the single-player results, this variant has no count-up or gauge, so everything is
    // placed at its final value straight away.
    hSound::getInstance()->Sound_Effect(kResultSound);
    setCommonUI();
    m_pPanel->setTag(resulttag::kMultiPanel);
    const engine::Size panel = m_pPanel->contentSize();
    m_pExitBtn = addToPanel(makeImageButton("game/result/result_btn_exit.png"), 2, {0.95f, 0.955f});
    addTitle(won ? "result_win" : "result_fail", {0.5f, 0.93f});

    hNetworkMessage* hub = hNetworkMessage::getInstance();
    MultiPlayerInfo* me = hub->m_pMeInfo.get();
    // The win is added and saved before the count label is built below, so the label already
    // includes this game. Without own player data nothing is saved and the label shows 0.
    if (won && me) {
        ++me->m_nWinCount;
        control().gameData_Save(eSaveKind_MultiWinCount, me->m_nWinCount, 0);
        hub->setLeaderBoardRecode(2, me->m_nWinCount);
    }
    engine::Scale9Sprite* band = panelPlate("global/global_9_5.png", {264, 48});
    band->setPosition(0.5f * panel.width, 0.84f * panel.height);
    m_pPanel->addChild(band, 1);
    // The word is centred only 50 units left of where the count begins, so
    // its font shrinks until its right half ends short of the count.
    constexpr float kWinsScale = 0.85f, kCountOffset = 50, kCountGap = 8;
    engine::Label* wins = CLanguageManager::createLabel("result_win");
    // The limit is 2 * (50 - 8) / 0.85, about 98.8 unscaled units. Drawn at 0.85 that is 84 wide,
    // so the right half reaches 42 units from the centre and leaves 8 before the count at 50.
    fitFontToWidth(wins, 2 * (kCountOffset - kCountGap) / kWinsScale);
    wins->setScale(kWinsScale);
    wins->setColor(kTextColor);
    wins->setPosition(0.4f * panel.width, 0.84f * panel.height);
    m_pPanel->addChild(wins, 2, resulttag::kMultiWinWord);
    engine::Label* winCount =
        engine::Label::createWithCharMap("game/result/result_text_num.webp", 60, 80, '0');
    // Anchored at its left edge, so a count with more digits grows to the right, away from the
    // word.
    winCount->setAnchorPoint({0, 0.5f});
    winCount->setScale(0.45f);
    winCount->setPosition(wins->positionX() + kCountOffset, wins->positionY());
    winCount->setString(std::to_string(me ? me->m_nWinCount : 0));
    m_pPanel->addChild(winCount, 2, resulttag::kMultiWinCount);

    GameUI* scene = game();
    const int target = scene ? scene->m_nTargetCount : 0;
    struct Side {
        _whoIsKind who;
        float x;
        int score;
        bool winner;
    };
    // Both halves use the same layout, mirrored about the middle at 0.27 and 0.73 of the panel's
    // width. The enemy's verdict is derived as the opposite of the player's, not from the scores
    // again, so it also holds when the opponent left while ahead.
    for (const Side& side : {Side{eWhoIs_Me, 0.27f, my, won}, Side{eWhoIs_Enemy, 0.73f, enemy, !won}}) {
        engine::Label* verdict = CLanguageManager::createLabel(side.winner ? "result_win" : "result_fail");
        verdict->setColor(kTextColor);
        verdict->setPosition(side.x * panel.width, 0.68f * panel.height);
        m_pPanel->addChild(verdict, 2);
        engine::Sprite* flag = GameUI::getMultiInfoImg(side.who);
        flag->setScale(1.5f);
        flag->setPosition(side.x * panel.width, 0.51f * panel.height);
        m_pPanel->addChild(flag, 2);
        // Either side's player data may be absent; the name is then left empty and the rest of the
        // column is still drawn.
        const MultiPlayerInfo* info = side.who == eWhoIs_Me ? me : hub->m_pEnemyInfo.get();
        engine::Label* name = engine::Label::createWithSystemFont(info ? info->m_pName : "", "Arial", 26);
        name->setScale(1.4f);
        name->setColor({85, 77, 66});
        name->setPosition(side.x * panel.width, 0.36f * panel.height);
        m_pPanel->addChild(name, 2);
        engine::Label* score = engine::Label::createWithSystemFont(
            std::to_string(side.score) + "/" + std::to_string(target), "Arial", 28);
        score->setColor({85, 77, 66});
        score->setPosition(side.x * panel.width, 0.3f * panel.height);
        m_pPanel->addChild(score, 2,
                           side.who == eWhoIs_Me ? resulttag::kMultiMyScore : resulttag::kMultiEnemyScore);
    }
    engine::MenuItem* rematch = addToPanel(makeRetryBTN(), 10, {0.5f, 0.12f});
    // Nobody is left to play against, so the rematch button is shown but cannot be pressed.
    if (opponentLeft) {
        rematch->setEnabled(false);
        rematch->setColor(kGrey);
    }
    // Marks the buttons as already dealt with: buttonCreateFun then returns at once and cannot
    // re-enable a rematch that was greyed because the opponent left.
    m_bButtonsReady = true;
    return true;
}

// Changes the enemy's score text alone; the verdicts and the saved win count stay as decided when
// the layer was built. On a variant without the tagged label, or with no game found, nothing
// happens.
void ResultLayer::refreshMultiEnemyScore(int enemyScore) {
    if (!m_pPanel) return;
    auto* label = m_pPanel->getChildByTag<engine::Label>(resulttag::kMultiEnemyScore);
    GameUI* scene = game();
    if (label && scene)
        label->setString(std::to_string(enemyScore) + "/" + std::to_string(scene->m_nTargetCount));
}

bool ResultLayer::init() {
    if (!Layer::init()) return false;
    // Rubies can change outside this layer, for instance in the shop, so the display is polled
    // twice a second instead of being told of each change.
    schedule([this](float dt) { refreshRubyPannel(dt); }, 0.5f, "refreshRubyPannel");
    return true;
}

ResultLayer::~ResultLayer() {
    // Both repeating callbacks capture a raw pointer to this layer, so they are dropped by key
    // before it is gone. Either count-up runs under the second key.
    unschedule("refreshRubyPannel");
    unschedule("updateScore");
}

// May return null, and callers test for it. The parent is tried first because that is the game
// this layer was added to; the fallback looks at the running scene's direct children, not deeper.
GameUI* ResultLayer::game() const {
    if (auto* ui = dynamic_cast<GameUI*>(parent())) return ui;
    // While it is being built the layer has no parent yet: the game it
    // reports on is the running scene's.
    if (engine::Scene* scene = engine::Director::instance().runningScene()) {
        for (engine::Node* child : scene->children())
            if (auto* ui = dynamic_cast<GameUI*>(child)) return ui;
    }
    return nullptr;
}

// --- the frame every variant shares ---

void ResultLayer::setCommonUI(engine::Size size) {
    const engine::Size win = contentSize();
    // After a declined offer the emptied panel is still there and is resized instead of created
    // again, so it keeps its place in the layer.
    if (!m_pPanel) {
        m_pPanel = panelPlate("global/global_9_4.png", size);
        m_pPanel->setPosition(0.5f * win.width, 0.45f * win.height);
        addChild(m_pPanel, 1);
    } else {
        m_pPanel->setPreferredSize(size);
    }
    engine::Scale9Sprite* header =
        resultPlate("game/game_img_bottombg_0.png", {size.width, 86}, 10, 10, 10, 10);
    // The header is 86 high and placed by its centre, so 43 below the top edge makes it end flush
    // with the panel.
    header->setPosition(size.width / 2, size.height - 43);
    m_pPanel->addChild(header, 0);
    engine::Scale9Sprite* footer = resultPlate("game/game_img_bottombg_0.png", {530, 6}, 10, 10, 10, 10);
    footer->setPosition(265, -3);
    m_pPanel->addChild(footer, 0);

    // A full-window item with no action takes, and so swallows, every touch
    // that no button of the panel takes first.
    const engine::Vec2 uiScale = control().m_vUiScale;
    const engine::Size panel = m_pPanel->contentSize();
    // The two shades lie on top of each other behind the panel's content. At 120 of 255 each,
    // about 47 percent of the light is taken twice, which leaves roughly 28 percent of the game's
    // brightness.
    for (int i = 0; i < 2; ++i) {
        engine::LayerColor* shade = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
        engine::MenuItemSprite* cover = engine::MenuItemSprite::create(shade, nullptr);
        cover->setScale(1 / uiScale.x, 1.1f / uiScale.y);
        engine::Menu* menu = engine::Menu::createWithItem(cover);
        menu->setPosition(0.5f * panel.width, 0.58f * panel.height);
        m_pPanel->addChild(menu, -1);
    }
}

void ResultLayer::initRubyPannel() {
    // The display belongs to the layer, not to the panel, so it survives the emptying of the panel
    // when an offer turns into a result. Without this test the result's own call would add a
    // second one.
    if (getChildByTag(resulttag::kRubyDisplay)) return;
    const engine::Size win = contentSize();
    engine::Sprite* background = engine::Sprite::create("mainmenu/mainmenu_img_rubybg.png");
    background->setPosition(0.24f * win.width, 0.76f * win.height);
    addChild(background, 2, resulttag::kRubyDisplay);
    const engine::Size size = background->contentSize();

    engine::MenuItem* plus = makeImageButton("mainmenu/mainmenu_btn_rubyplus.png");
    // The number buttonCallback reads to open the shop.
    plus->setUserData(12);
    plus->setPosition(0.9f * size.width, 0.5f * size.height);
    engine::Menu* menu = engine::Menu::createWithItem(plus);
    // At the background's origin, so that the item is placed in its space.
    menu->setPosition(0, 0);
    background->addChild(menu, 1);

    engine::Label* count = rubyCountLabel(control().m_nRuby);
    // Anchored at its right edge, so a longer number grows to the left and keeps its 18 units of
    // distance from the plus button.
    count->setAnchorPoint({1, 0.5f});
    count->setPosition(plus->positionX() - plus->contentSize().width / 2 - 18, 0.5f * size.height);
    background->addChild(count, 1, resulttag::kRubyCount);
}

// Does nothing for a variant without a ruby display. An open shop is refreshed in the same tick,
// so both show the same amount.
void ResultLayer::refreshRubyPannel(float) {
    if (engine::Node* display = getChildByTag(resulttag::kRubyDisplay))
        if (auto* count = display->getChildByTag<engine::Label>(resulttag::kRubyCount))
            count->setString(std::to_string(control().m_nRuby));
    if (auto* shop = dynamic_cast<HudPopup*>(getChildByTag(resulttag::kShop))) shop->refreshRubyPannel(0);
}

void ResultLayer::refreshRubyPannel(int) {
    // The float literal selects the other overload; passing a plain 0 would call this one again
    // without end.
    refreshRubyPannel(0.0f);
}

// The pressed picture is the same image tinted grey. The button has no number yet: until the
// caller sets its user data, pressing it reaches the default case of buttonCallback and only makes
// the click sound.
engine::MenuItem* ResultLayer::makeImageButton(const std::string& image) {
    engine::Sprite* pressed = engine::Sprite::create(image);
    pressed->setColor(kGrey);
    return engine::MenuItemSprite::create(engine::Sprite::create(image), pressed,
                                          [this](engine::Ref* sender) { buttonCallback(sender); });
}

engine::MenuItem* ResultLayer::makeRetryBTN(const std::string& picture) {
    const engine::Size size{474, 114};
    // Called twice because the normal and pressed states need separate nodes: a node can have one
    // parent only. The colour cascades, so tinting the plate also tints the picture on it.
    auto face = [&](bool pressed) {
        engine::Scale9Sprite* back = panelPlate("global/global_btn9_1.png", size);
        back->setCascadeColorEnabled(true);
        engine::Sprite* front = engine::Sprite::create(picture);
        front->setPosition(size.width / 2, size.height / 2);
        back->addChild(front);
        if (pressed) back->setColor(kGrey);
        return back;
    };
    engine::MenuItemSprite* button = engine::MenuItemSprite::create(
        face(false), face(true), [this](engine::Ref* sender) { buttonCallback(sender); });
    button->setCascadeColorEnabled(true);
    // Also records the button as the main one, which is how addFinalButtons and gaugeAniEndAction
    // reach it. A second call on the same panel would take over that role.
    m_pMainBtn = button;
    return button;
}

// The position is a fraction of the panel's size, so {0.5, 0.12} is centred near the bottom
// whatever the panel measures. It is given to a menu made for this one button, and the button
// itself is returned so that calls can be nested. The panel must exist already.
engine::MenuItem* ResultLayer::addToPanel(engine::MenuItem* button, int userData, engine::Vec2 position,
                                          int menuTag) {
    button->setUserData(userData);
    engine::Menu* menu = engine::Menu::createWithItem(button);
    const engine::Size panel = m_pPanel->contentSize();
    menu->setPosition(position.x * panel.width, position.y * panel.height);
    m_pPanel->addChild(menu, 2, menuTag);
    return button;
}

engine::Node* ResultLayer::addTitle(const std::string& textKey, engine::Vec2 position, int tag) {
    engine::Label* title = CLanguageManager::createLabel(textKey);
    title->setAnchorPoint({0.5f, 0.5f});
    title->setColor(kTitleColor);
    const engine::Size panel = m_pPanel->contentSize();
    title->setPosition(position.x * panel.width, position.y * panel.height);
    m_pPanel->addChild(title, 2, tag);
    return title;
}

// --- continue offer ---

bool ResultLayer::initWithContinue() {
    hSound::getInstance()->Sound_Effect(kContinueSound);
    const int mode = control().m_nGameMode;
    // A stage game is stored as 3 and other modes keep their own value; nextResultLayer tests for
    // exactly these to choose the final result.
    m_nContinueKind = mode == eGameMode_Stage ? 3 : mode;
    setCommonUI();
    initRubyPannel();

    // Created last, since it receives this layer and the panel and ruby display should be in place
    // by then.
    m_continueOffer = std::make_unique<ContinueOffer>(*this);
    return true;
}

// Without a successful purchase the shop opens and the countdown stops until onShopClosed. If no
// shop can be opened, the countdown is left running, so the offer cannot stay on hold for ever.
void ResultLayer::buyContinue() {
    if (!m_continueOffer) return;
    if (!m_continueOffer->buy(game())) {
        if (openShop()) m_continueOffer->pauseCountdown();
        return;
    }
    // Locks the buttons for the 0.2 seconds before the game goes on, so a second tap cannot pay
    // again.
    m_bLocked = true;
    scheduleOnce([this](float) { delayContinueGame(); }, 0.2f, "delayContinueGame");
}

void ResultLayer::delayContinueGame() {
    // Removing the layer from its parent may drop the last reference to it, so one is held until
    // the method has returned.
    engine::Ptr<ResultLayer> keepAlive(this);
    if (GameUI* scene = game()) scene->setContinueGame();
    removeFromParent(true);
}

bool ResultLayer::openShop() {
    // An open shop counts as success, so repeated taps do not stack a second one on top.
    if (getChildByTag(resulttag::kShop)) return true;
    const auto& createShop = GameUI::screens().createShop;
    // The factory is supplied from outside and may be unset, or may return nothing; both give
    // false.
    engine::Node* shop = createShop ? createShop(0) : nullptr;
    if (!shop) return false;
    addChild(shop, 5, resulttag::kShop);
    return true;
}

void ResultLayer::onShopClosed() {
    if (m_continueOffer) m_continueOffer->resumeCountdown();
}

void ResultLayer::nextResultLayer() {
    // The offer is recognised by its title on the panel, so a second call after the switch finds
    // none and does nothing. That matters because building a result also reports and saves the
    // score.
    if (!m_pPanel || !m_pPanel->getChildByTag(resulttag::kContinueTitle)) return;
    m_pPanel->removeAllChildren(true);
    // The offer and the button and gauge pointers refer to what was just removed from the panel,
    // so they are cleared before the new result sets its own.
    m_continueOffer.reset();
    m_pGauge = nullptr;
    m_pExitBtn = m_pMainBtn = m_pShareBtn = nullptr;
    if (m_nContinueKind == eGameMode_Classic7 || m_nContinueKind == eGameMode_Classic11) {
        initWithClassicMode(m_nFinalScore);
    } else if (m_nContinueKind == 3) {
        initWithStageMode(m_nStars, static_cast<_gameResult>(m_nGameResult));
    } else {
        return;
    }
    // Sent after the new result is complete, so an observer finds the finished panel.
    engine::NotificationCenter::instance().postNotification("afterContinueEnd");
}

// --- final results ---

void ResultLayer::addFinalButtons(int mainUserData, const std::string& mainPicture) {
    m_pShareBtn = addToPanel(makeImageButton("mainmenu/option_btn_share.png"), 5, {0.92f, 0.81f},
                             resulttag::kShareMenu);
    m_pExitBtn = addToPanel(makeImageButton("game/result/result_btn_exit.png"), 1, {0.95f, 0.955f});
    addToPanel(makeRetryBTN(mainPicture), mainUserData, {0.5f, 0.12f});
    // By now makeRetryBTN has set the main button, so all three can be greyed together. They come
    // back in gaugeAniEndAction, after the counts and animations have ended.
    for (engine::MenuItem* button : {m_pShareBtn, m_pExitBtn, m_pMainBtn}) disableGrey(button);
}

// The previous best is remembered before a new one is saved, so the panel can show the old value
// being overtaken. With a best of 300 and a score of 420, 420 is stored at once, while the label
// stays at 300 until the count reaches it and then climbs along to 420.
bool ResultLayer::initWithClassicMode(int score) {
    ReportUtil::ReportComputeEvent("ClassicScore", {{"Score", std::to_string(score)}});
    hSound::getInstance()->Sound_Effect(kResultSound);
    hGameControl& c = control();
    m_nFinalScore = score;
    m_nShownScore = 0;
    const std::string dailyDate = game() ? game()->dailyDate() : std::string();
    if (!dailyDate.empty()) {
        // A daily is no classic game: its score is the day's best at most.
        m_nOldBest = c.getDailyBest(dailyDate);
        // The first half of this condition runs for every non-daily game and records the old best;
        // the block is entered for a new record, so an equal score saves and sends nothing.
        c.setDailyBest(dailyDate, score);
    } else if (m_nOldBest = c.m_nClassicBestScore11; score > c.m_nClassicBestScore11) {
        c.m_nClassicBestScore11 = score;
        c.gameData_Save(eSaveKind_ClassicBestScore11, score);
        c._cacheClassicBestScore11();
        hNetworkMessage::getInstance()->setLeaderBoardRecode(1, score);
    }

    initRubyPannel();
    // A daily game has its score and best recorded and its rubies shown by now; the rest of its
    // panel is built elsewhere, without the classic labels below.
    if (!dailyDate.empty()) return initWithDailyMode(dailyDate);
    setCommonUI();
    m_pPanel->setTag(resulttag::kFinalPanel);
    const engine::Size panel = m_pPanel->contentSize();
    addTitle("result_result", {0.5f, 0.93f});

    engine::Label* shown = digitLabel("game/game_text_nownumber.webp");
    shown->setAnchorPoint({0.5f, 0.5f});
    shown->setScale(1.6f);
    shown->setColor(kTextColor);
    shown->setPosition(0.48f * panel.width, 0.74f * panel.height);
    shown->setString(std::to_string(m_nShownScore));
    m_pPanel->addChild(shown, 2, resulttag::kScore);

    engine::Label* best = digitLabel("game/game_text_bestnumber.webp");
    best->setAnchorPoint({0, 0.5f});
    best->setScale(1.3f);
    best->setColor(kTextColor);
    best->setPosition(0.5f * panel.width, 0.58f * panel.height);
    best->setString(std::to_string(m_nOldBest));
    m_pPanel->addChild(best, 2, resulttag::kBestScore);
    engine::Sprite* trophy = engine::Sprite::create("game/game_img_classictrophy.png");
    // The distance comes from the label's scaled width, so its text has to be set first; a longer
    // best score pushes the trophy further left.
    trophy->setPosition(best->positionX() - best->boundingBox().size.width - 30, best->positionY());
    m_pPanel->addChild(trophy, 2, resulttag::kTrophy);

    addFinalButtons(8, "game/result/result_btn_retry.png");
    addBonusGauge(0.28f);
    setGetItem();
    // The count starts after 0.3 seconds and then runs without pause until finishCount removes it
    // by this key.
    schedule([this](float dt) { updateScore(dt); }, 0, engine::Scheduler::kRepeatForever, 0.3f,
             "updateScore");
    return true;
}

bool ResultLayer::initWith100BallMode(int score) {
    ReportUtil::ReportComputeEvent("100BallScore", {{"Score", std::to_string(score)}});
    hSound::getInstance()->Sound_Effect(kResultSound);
    setCommonUI();
    initRubyPannel();
    m_nShownScore = 0;
    m_nFinalScore = score;
    m_pPanel->setTag(resulttag::kFinalPanel);
    const engine::Size panel = m_pPanel->contentSize();
    addTitle("result_100ball", {0.5f, 0.93f});

    engine::Label* shown = digitLabel("game/game_text_nownumber.webp");
    shown->setAnchorPoint({0.5f, 0.5f});
    shown->setScale(1.8f);
    shown->setColor(kTextColor);
    shown->setPosition(0.5f * panel.width, 0.59f * panel.height);
    shown->setString(std::to_string(m_nShownScore));
    m_pPanel->addChild(shown, 2, resulttag::kScore);

    addFinalButtons(9, "game/result/result_btn_retry.png");
    addBonusGauge(0.28f);
    setGetItem();
    // Registered under the same key as the classic count, so finishCount and the destructor stop
    // either one.
    schedule([this](float dt) { updateScore_100Ball(dt); }, 0, "updateScore");
    return true;
}

bool ResultLayer::initWithStageMode(int stars, _gameResult result) {
    hGameControl& c = control();
    ReportUtil::ReportComputeEvent(
        "StageStarCount", {{"StageId", std::to_string(c.m_nNowStage)}, {"StarCount", std::to_string(stars)}});
    m_nStars = stars;
    m_nGameResult = result;
    initRubyPannel();
    setCommonUI();
    m_pPanel->setTag(resulttag::kFinalPanel);
    const engine::Size panel = m_pPanel->contentSize();

    engine::Node* title = addTitle("result_stage", {0.43f, 0.93f});
    // A stage number of four digits needs more room, so the title moves 50 units left, and the
    // number follows because it is placed from the title's position.
    if (c.m_nNowStage >= 1000) title->setPositionX(title->positionX() - 50);
    engine::Label* number = digitLabel("game/game_text_bestnumber.webp");
    number->setAnchorPoint({0, 0.5f});
    number->setScale(0.95f);
    number->setColor(kTitleColor);
    number->setString(std::to_string(c.m_nNowStage));
    number->setPosition(title->positionX() + 50 + title->boundingBox().size.width / 2, title->positionY());
    m_pPanel->addChild(number, 2);

    engine::Scale9Sprite* band = resultPlate("global/global_9_5.png", {528, 96}, 10, 10, 10, 10);
    band->setPosition(0.5f * panel.width, 0.52f * panel.height);
    m_pPanel->addChild(band, 1);
    const bool failed = result == eGameResult_Fail;
    hSound::getInstance()->Sound_Effect(failed ? kFailSound : kResultSound);
    engine::Label* verdict = CLanguageManager::createLabel(failed ? "result_fail" : "result_clear");
    verdict->setAnchorPoint({0.5f, 0.5f});
    verdict->setColor(kTextColor);
    verdict->setPosition(264, 48);
    band->addChild(verdict);

    if (failed) {
        addFinalButtons(7, "game/result/result_btn_retry.png");
    } else {
        addFinalButtons(6, "game/result/resutl_btn_nextstage.png");
    }
    addBonusGauge(0.26f);
    setGetItem();

    // The stars held before this game, read before the new result is saved further down. A
    // negative value counts as none, so it can be used as a slot number.
    const int held = std::max(c.getNowStageStar(), 0);
    for (int slot = 0; slot < 3; ++slot) {
        engine::Sprite* off = engine::Sprite::create("game/result/result_img_gaugedisstar.png");
        off->setPosition((0.25f + 0.25f * static_cast<float>(slot)) * panel.width, 0.72f * panel.height);
        // The tags run on from the first slot, so animateNewStars can find the place of a given
        // star again. The slots sit at 0.25, 0.5 and 0.75 of the width.
        m_pPanel->addChild(off, 1, resulttag::kFirstStarSlot + slot);
        if (slot < held) {
            engine::Sprite* on = engine::Sprite::create(kStarOn);
            on->setPosition(off->contentSize().width / 2, off->contentSize().height / 2);
            off->addChild(on);
        }
    }

    // There is no score to count here, so the buttons wait for stars and bonus points alone, and
    // the back key does not try to run a count.
    m_bCountDone = true;
    // A failed stage, or one with no more stars than before, saves nothing and plays no animation.
    // Replaying with 2 stars when 2 are held ends here.
    if (failed || m_nStars <= held) {
        // The scene adds this layer after it is built; the review prompt and
        // the buttons wait for that.
        runAction(engine::CallFunc::create([this] { buttonCreateFun(); }));
        return true;
    }
    c.saveStageClearInfo_Now(m_nStars);
    c._cacheClearStage(m_nStars);
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    // The totals are asked for after the save above, so that they can include the stars just won.
    hub->setAchievementRecode(0, c.getTotalStar());
    hub->setLeaderBoardRecode(0, c.getTotalStar());
    animateNewStars(held);
    return true;
}

void ResultLayer::animateNewStars(int held) {
    // Stars already held are skipped and the total is capped at the three slots. Holding 1 and
    // winning 3 animates 2 stars, in the second and third slots, starting after 0.3 and 0.7
    // seconds.
    const int newStars = std::min(m_nStars, 3) - held;
    if (newStars <= 0) {
        runAction(engine::CallFunc::create([this] { buttonCreateFun(); }));
        return;
    }
    // A flag, not a count: it is set once and cleared by the last star's sequence.
    m_nPendingStars = 1;
    for (int j = 0; j < newStars; ++j) {
        const engine::Vec2 slot = m_pPanel->getChildByTag(resulttag::kFirstStarSlot + held + j)->position();
        const float wait = 0.3f + 0.4f * static_cast<float>(j);

        engine::Sprite* star = engine::Sprite::create(kStarOn);
        star->setPosition(slot);
        star->setOpacity(0);
        star->setScale(4);
        m_pPanel->addChild(star, 1);
        // The star lands half a second after its wait ends, and then sets off the burst and gives
        // one bonus point.
        std::vector<engine::FiniteTimeAction*> steps = {
            engine::DelayTime::create(wait),
            engine::Spawn::create({engine::FadeIn::create(0.5f), engine::RotateBy::create(0.5f, 360),
                                   engine::ScaleTo::create(0.5f, 1)}),
            engine::CallFuncN::create([this](engine::Node* sender) { viewStarBustEffect(sender); }),
            engine::CallFuncN::create([this](engine::Node* sender) { addBounsPoint(sender, 1); })};
        // The last star holds the buttons back a further 0.4 seconds, longer than the 0.05 a bonus
        // point takes. The flag must be cleared before buttonCreateFun is called, or that call
        // would return without effect.
        if (j == newStars - 1) {
            steps.push_back(engine::DelayTime::create(0.4f));
            steps.push_back(engine::CallFunc::create([this] {
                m_nPendingStars = 0;
                buttonCreateFun();
            }));
        }
        star->runAction(engine::Sequence::create(steps));

        // A second copy stays invisible until the star lands, then appears at once, swells to 2.5
        // times its size while fading, and removes itself.
        engine::Sprite* glow = engine::Sprite::create(kStarOn);
        glow->setPosition(slot);
        glow->setOpacity(0);
        m_pPanel->addChild(glow, 1);
        glow->runAction(engine::Sequence::create(
            {engine::DelayTime::create(wait + 0.5f), engine::FadeTo::create(0, 255),
             engine::Spawn::create({engine::FadeOut::create(0.8f), engine::ScaleTo::create(0.8f, 2.5f)}),
             engine::CallFuncN::create([this](engine::Node* sender) { destroyImg(sender); })}));
    }
}

void ResultLayer::viewStarBustEffect(engine::Node* sender) {
    if (!sender || !m_pPanel) return;
    engine::ParticleSystem* burst = engine::ParticleSystem::create("effect/effect_plist_starbust.plist");
    burst->setPosition(sender->position());
    // The burst takes itself off the panel when it has played, so nothing else needs to keep track
    // of it.
    burst->setAutoRemoveOnFinish(true);
    m_pPanel->addChild(burst, 3);
}

void ResultLayer::destroyImg(engine::Node* sender) {
    if (sender) sender->removeFromParent(true);
}

// --- bonus gauge ---

void ResultLayer::addBonusGauge(float heightFraction) {
    const engine::Size panel = m_pPanel->contentSize();
    m_bonusGauge = std::make_unique<BonusGauge>(
        m_pPanel, engine::Vec2{0.5f * panel.width, heightFraction * panel.height});
    // The scene is looked up at the time of each payment, not now, since the layer may have no
    // parent while it is being built.
    m_bonusGauge->onItemPaid = [this](int itemType) {
        if (GameUI* scene = game()) scene->refreshItemByType(itemType);
    };
    m_pGaugeBg = m_bonusGauge->background();
    m_pGauge = m_bonusGauge->bar();
}

void ResultLayer::setGetItem() {
    if (m_bonusGauge) m_bonusGauge->setGetItem();
}

// Gives n points one at a time, 0.05 seconds apart, by scheduling itself with n - 1; the call with
// 0 saves the total and tries to release the buttons. For n = 1 there is one point and one delayed
// call that saves.
void ResultLayer::addBounsPoint(engine::Node* sender, int n) {
    hGameControl& c = control();
    if (n <= 0) {
        c.gameData_Save(eSaveKind_BonusPoint, c.m_nBonusPoint);
        c._cacheBonusCount();
        buttonCreateFun();
        return;
    }
    if (!m_bonusGauge) return;
    m_bonusGauge->addPoint();
    ++m_nPendingBonus;
    // Holds a reference to the sender until the delayed call has run, as an animated node might be
    // removed meanwhile. The score counts pass null.
    engine::Ptr<engine::Node> keptSender(sender);
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.05f), engine::CallFunc::create([this, keptSender, n] {
             // Lowered before the next call, because the call with 0 goes on to buttonCreateFun,
             // which refuses while any point is outstanding.
             --m_nPendingBonus;
             addBounsPoint(keptSender.get(), n - 1);
         })}));
}

void ResultLayer::itemGetEffect(_itemGaugeEffect effect) {
    if (m_bonusGauge) m_bonusGauge->itemGetEffect(effect);
}

// --- count-up ---

void ResultLayer::updateScore(float) {
    if (m_nShownScore < m_nFinalScore) {
        // Scores above 200 run in tens while at least 10 remain, then in ones: 425 goes up to 420
        // in 42 steps and takes 5 more. Smaller scores run in ones throughout.
        const int step = m_nFinalScore - m_nShownScore > 9 && m_nFinalScore > 200 ? 10 : 1;
        m_nShownScore = std::min(m_nShownScore + step, m_nFinalScore);
        if (auto* shown = m_pPanel->getChildByTag<engine::Label>(resulttag::kScore))
            shown->setString(std::to_string(m_nShownScore));
        // The best label stands still until the count reaches the old best, then moves with it.
        if (m_nShownScore >= m_nOldBest)
            if (auto* best = m_pPanel->getChildByTag<engine::Label>(resulttag::kBestScore))
                best->setString(std::to_string(m_nShownScore));
        // The count meets every multiple of ten with either step, so the bonus is one point per
        // full ten: 425 gives 42.
        if (m_nShownScore % 10 == 0) addBounsPoint(nullptr, 1);
    }
    // Outside the block above, so a score of 0 ends on the first tick.
    if (m_nShownScore >= m_nFinalScore) finishCount();
}

void ResultLayer::updateScore_100Ball(float) {
    if (m_nShownScore < m_nFinalScore) {
        // Steps are 200 while at least that much remains, then 10, and the last is cut to fit: 530
        // shows 200 and 400, then 410, 420 and so on.
        const int step = m_nFinalScore - m_nShownScore > 199 ? 200 : 10;
        m_nShownScore = std::min(m_nShownScore + step, m_nFinalScore);
        if (auto* shown = m_pPanel->getChildByTag<engine::Label>(resulttag::kScore))
            shown->setString(std::to_string(m_nShownScore));
        // The test sees just the totals the count stops at, so changing the step sizes also
        // changes the points given.
        if (m_nShownScore % 1500 == 0) addBounsPoint(nullptr, 1);
    }
    if (m_nShownScore >= m_nFinalScore) finishCount();
}

// The last bonus point may still be on its delay here. buttonCreateFun then returns without
// effect, and the delayed call of addBounsPoint repeats the attempt.
void ResultLayer::finishCount() {
    unschedule("updateScore");
    control().gameData_Save(eSaveKind_BonusPoint, control().m_nBonusPoint);
    control()._cacheBonusCount();
    m_bCountDone = true;
    buttonCreateFun();
}

void ResultLayer::buttonCreateFun() {
    // Score count, bonus points and stars end in no fixed order, so each of them calls this when
    // done and the last one gets through. The ready flag makes the part below run once.
    if (m_bButtonsReady || !m_bCountDone || m_nPendingBonus > 0 || m_nPendingStars > 0) return;
    m_bButtonsReady = true;
    if (control().isReviewLayer() && m_nGameResult != eGameResult_Fail) setRiviewLayer();
    gaugeAniEndAction();
}

void ResultLayer::setRiviewLayer() {
    if (GameUI* scene = game()) scene->setReviewLayer();
}

void ResultLayer::gaugeAniEndAction() {
    enableWhite(m_pExitBtn);
    enableWhite(m_pShareBtn);
    hGameControl& c = control();
    const bool nextStage = c.m_nGameMode == eGameMode_Stage && m_nGameResult == eGameResult_Clear;
    // After a cleared stage the main button means the next stage, so it stays grey on the last
    // one: at stage 50 of 50 there is nowhere to go. A retry is enabled in every case.
    if (!nextStage || c.m_nNowStage < c.getMaxStage()) enableWhite(m_pMainBtn);
}

// --- buttons ---

void ResultLayer::buttonCallback(engine::Ref* sender) {
    // Set once a way out has been chosen, so further taps in the short wait before the layer goes
    // cannot start a second one.
    if (m_bLocked) return;
    auto* button = dynamic_cast<engine::Node*>(sender);
    // A sender that is no node reads as 0, which matches no case.
    const int code = button ? static_cast<int>(button->userData()) : 0;
    hSound::getInstance()->Sound_Effect(kClickSound);
    hGameControl& c = control();
    switch (code) {
        case 1:
            m_bLocked = true;
            leaveWith(kLeaveToMenu, false);
            break;
        case 2:
            m_bLocked = true;
            hNetworkMessage::getInstance()->JniMessage(31, 0);
            leaveWith(kLeaveToMenu, false);
            break;
        case 10:
            // The lock is taken only if a game is found; otherwise the button remains usable.
            if (GameUI* scene = game()) {
                m_bLocked = true;
                engine::Ptr<ResultLayer> keepAlive(this);
                scene->resetMultiGame();
                removeFromParent(true);
            }
            break;
        case 3:
            // Declining the offer ends the run, so the number of continues goes back to zero
            // before the final result is built.
            c.m_nContinueCount = 0;
            nextResultLayer();
            break;
        case 4:
            buyContinue();
            break;
        case 5:
            // Sharing is the host's; on the desktop the program's hook also
            // keeps the replay and a picture.
            hNetworkMessage::getInstance()->JniMessage(kHostShare, 0);
            if (shareHook()) shareHook()();
            break;
        case 6:
            m_bLocked = true;
            leaveWith(kLeaveNextStage, true);
            break;
        case 7:
        case 8:
            m_bLocked = true;
            leaveWith(kLeaveRetry, true);
            break;
        case 9: {
            // Draws again until the map differs from the one just played, so a retry never repeats
            // it at once. The bound must leave at least two possible values, or the loop would not
            // end.
            const int current = c.m_nNowStage;
            do {
                c.m_nNowStage = engine::randomInt(0, kHundredBallMaps);
            } while (c.m_nNowStage == current);
            m_bLocked = true;
            leaveWith(kLeaveRetry, false);
            break;
        }
        case 12:
            openShop();
            break;
        default:
            break;
    }
}

void ResultLayer::leaveWith(int code, bool breakPointFirst) {
    hGameControl& c = control();
    float delay = 0;
    if (breakPointFirst && c.isFullAd()) {
        c.viewFullAd();
        delay = 0.4f;
    }
    scheduleOnce([this, code](float) { delayEventAction(this, code); }, delay, "delayEventAction");
}

void ResultLayer::delayEventAction(engine::Node*, int code) {
    GameUI* scene = game();
    if (!scene) return;
    engine::Ptr<ResultLayer> keepAlive(this);
    switch (code) {
        case kLeaveToMenu:
            // The layer is not removed here, in contrast to the other two cases, because the whole
            // game scene is being left.
            scene->leaveToMainMenu();
            return;
        case kLeaveRetry:
            scene->resetGameUI(false);
            break;
        case kLeaveNextStage:
            // Raised before the reset, so that the reset runs with the new stage number.
            ++control().m_nNowStage;
            scene->resetBlock(false);
            break;
        default:
            return;
    }
    removeFromParent(true);
}

// Acts on the topmost thing first: an open shop, then the continue offer, then a final result. The
// multiplayer panel has a different tag, so the key does nothing there.
void ResultLayer::backKeyCallback() {
    if (engine::Node* shop = getChildByTag(resulttag::kShop)) {
        // As its close button: the shop hands a game a newly chosen ball and
        // tells this screen when it has gone.
        if (auto* popup = dynamic_cast<HudPopup*>(shop)) {
            popup->onBackKey();
        } else {
            removeChild(shop, true);
            // A plain node cannot report that it closed, so the paused countdown is resumed from
            // here.
            onShopClosed();
        }
        hSound::getInstance()->Sound_Effect(kClickSound);
        return;
    }
    if (!m_pPanel || !m_pExitBtn) return;
    // The exit button of the continue offer (3).
    if (m_pPanel->getChildByTag(resulttag::kContinueTitle)) {
        // The key respects a disabled exit on the offer, as a tap would.
        if (m_pExitBtn->isEnabled()) buttonCallback(m_pExitBtn);
        return;
    }
    // The exit of a final result (1), also while its count still runs and its
    // buttons are grey: the count first gives at once what it would have given.
    if (m_pPanel->tag() != resulttag::kFinalPanel) return;
    if (!m_bCountDone) countToTheEnd();
    // Called directly, so it works even while the button is still grey; the lock in buttonCallback
    // still stops a second press.
    buttonCallback(m_pExitBtn);
}

// Runs the normal tick in a loop, so the bonus points come out as they would on screen: they are
// added within the tick, and just the follow-up is delayed. It ends because a tick either raises
// the shown score or reaches finishCount, which sets the flag tested here.
void ResultLayer::countToTheEnd() {
    const bool hundredBalls = control().m_nGameMode == eGameMode_100Ball;
    while (!m_bCountDone) {
        if (hundredBalls)
            updateScore_100Ball(0);
        else
            updateScore(0);
    }
}
