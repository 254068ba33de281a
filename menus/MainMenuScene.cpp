/*
 * Builds the main menu and leads from it into the games, the shop and the dialogs. init lays out
 * the title, bars and buttons first, because the stage table and the ruby and star panels are
 * placed from the title height and bar centre that step stores. Button taps meet in MenuCallback,
 * which picks the action by the button's code. Named timers poll hGameControl and hNetworkMessage
 * for rubies, the add-ball bonus and a ready match, while login results arrive as notifications.
 * Once m_bBusy is set on the way into a game, buttons, keys and the stage table stop responding.
 */
#include "menus/MainMenuScene.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/NotificationCenter.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/UserDefault.h"
#include "game/Daily.h"
#include "game/VortalinGame.h"
#include "i18n/CLanguageManager.h"
#include "menus/OptionSidebarLayer.h"
#include "menus/StageCardLayer.h"
#include "menus/dailyEventLayer.h"
#include "menus/shopLayer.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "util/Globals.h"
#include "widgets/GameExitLayer.h"
#include "widgets/JuHuaLayer.h"
#include "widgets/TipsLayer.h"
#include "widgets/detail/DialogParts.h"

namespace {

using shell::detail::createImageButton;
using shell::detail::menuAtOrigin;
using shell::detail::playClick;

constexpr float kTopBarHeight = 106;
constexpr float kBottomBarHeight = 150;
// Measured from the centre of the top bar to the centre of the ruby and star panels. Half the bar
// is 53, so the panels are centred 32 below its lower edge, in the strip that initTableView keeps
// free above the table.
constexpr float kPanelOffsetBelowBar = 85;
constexpr float kCardColumns[MainMenuScene::kStagesPerRow] = {0.11f, 0.3f, 0.49f, 0.68f, 0.87f};
// Host messages.
constexpr int kHostBackKey = 30;
constexpr int kHostShare = 92;
constexpr const char* kArrowImage = "mainmenu/mainmenu_img_arrow.png";
// The bonus runs for a day counted from its start second, that second included.
constexpr std::int64_t kAddBallBonusLastSecond = 86399;

// Timer keys.
constexpr const char* kJniMegCheck = "MainMenuScene::JniMegCheckFun";
constexpr const char* kRefreshCash = "MainMenuScene::refreshCash";
// refreshAddBall stops its own timer through this key, so scheduling and unscheduling must keep
// using the same constant.
constexpr const char* kRefreshAddBall = "MainMenuScene::refreshAddBall";
constexpr const char* kBonusCheck = "MainMenuScene::bonusCheck";
constexpr const char* kAfterLoginSuc = "MainMenuScene::_afterLoginSuc";

// observeLogin ties its handlers to these by index, so changing the order here also changes which
// method a notification reaches.
constexpr std::array<const char*, 3> kLoginNotifications = {"showLoginDialog", "afterLoginSuc",
                                                            "afterLoginFail"};

engine::Scale9Sprite* stretchedPlate(const std::string& file, engine::Size size) {
    engine::Scale9Sprite* plate = engine::Scale9Sprite::create(file);
    // Caps of 10 on each side of the image.
    const engine::Size image = plate->originalSize();
    // The rectangle is the stretchable middle: a 64 by 40 image gives {10, 10, 44, 20}. The max
    // keeps an image smaller than 20 from producing a negative size.
    plate->setCapInsets({10, 10, std::max(0.0f, image.width - 20), std::max(0.0f, image.height - 20)});
    plate->setPreferredSize(size);
    return plate;
}

}  // namespace

// When the layer cannot be created the scene comes back empty rather than null, so callers can
// pass the result straight to replaceScene.
engine::Scene* MainMenuScene::scene() {
    engine::Scene* scene = engine::Scene::create();
    if (MainMenuScene* layer = create()) scene->addChild(layer, 0, kSceneTag);
    return scene;
}

MainMenuScene* MainMenuScene::create() {
    return engine::createObject<MainMenuScene>();
}

// Starts the next run with no continues used and registers the card images as frames under their
// own file names. That has to precede init, because tableCellAtIndex looks up the unlocked frame
// to learn the card height.
MainMenuScene::MainMenuScene() {
    hGameControl* control = hGameControl::getInstance();
    control->m_nContinueCount = 0;
    m_nShowRuby = control->m_nRuby;
    engine::SpriteFrameCache& frames = engine::SpriteFrameCache::instance();
    for (const char* frame :
         {StageCardLayer::kUnlockedFrame, StageCardLayer::kLockedFrame, StageCardLayer::kStarFrame})
        frames.addImageAsFrame(frame, frame);
}

// The observers and the key listener hold lambdas that capture this, and the notification centre
// and dispatcher live on after the layer. Without the removal here, a later notification or key
// would call into a destroyed object.
MainMenuScene::~MainMenuScene() {
    engine::NotificationCenter::instance().removeAllObservers(this);
    if (m_pKeyListener)
        engine::Director::instance().eventDispatcher().removeEventListener(m_pKeyListener.get());
    if (m_pStageTable) {
        // The table is released after this layer's own part is gone.
        m_pStageTable->setDataSource(nullptr);
        m_pStageTable->setDelegate(nullptr);
    }
}

bool MainMenuScene::init() {
    if (!Layer::init()) return false;
    // Started before the layout, this poll is the way a match that the host has ready gets noticed
    // while the menu is up.
    schedule([this](float dt) { JniMegCheckFun(dt); }, 0.1f, kJniMegCheck);

    hGameControl* control = hGameControl::getInstance();
    control->m_nGameMode = eGameMode_None;

    m_pKeyListener = engine::EventListenerKeyboard::create();
    m_pKeyListener->onKeyReleased = [this](engine::KeyCode code, engine::Event* event) {
        onKeyReleased(code, event);
    };
    engine::Director::instance().eventDispatcher().addEventListenerWithFixedPriority(m_pKeyListener.get(), 1);
    // Must be cleared before initTableView, since a busy menu reports zero rows and the table
    // would load empty.
    m_bBusy = false;

    const engine::Size win = engine::Director::instance().visibleSize();
    setContentSize(win);
    engine::Scale9Sprite* background = engine::Scale9Sprite::create("global/global_9_2.png");
    background->setPreferredSize(win);
    background->setPosition(win.width / 2, win.height / 2);
    addChild(background, -1);

    MainMenu_UISet();
    initTableView();
    initRubyPannel();
    initTotalStar();

    // The two cases only raise flags, and update shows the spinner or tip on its first call. The
    // start time does double duty: afterLoginSuc measures the wait from it, and bonusCheck takes a
    // value above 0 as a sign that this menu was opened during a login.
    switch (control->getLoginState()) {
        case eLoginState_Logging:
            m_bLoginDialogPending = true;
            m_nLoginStartTime = NativeUtil::getCurrentTimestamp();
            observeLogin();
            break;
        case eLoginState_Fail:
            m_bRetryTipPending = true;
            observeLogin();
            break;
        default:
            break;
    }
    scheduleUpdate();
    return true;
}

// Registers the handlers under this as owner, which lets the destructor drop them together with
// one removeAllObservers call.
void MainMenuScene::observeLogin() {
    engine::NotificationCenter& center = engine::NotificationCenter::instance();
    center.addObserver(this, kLoginNotifications[0], [this](engine::Ref* data) { showLoginDialog(data); });
    center.addObserver(this, kLoginNotifications[1], [this](engine::Ref* data) { afterLoginSuc(data); });
    center.addObserver(this, kLoginNotifications[2], [this](engine::Ref* data) { afterLoginFail(data); });
    m_bObservingLogin = true;
}

// ---- layout ----

void MainMenuScene::MainMenu_UISet() {
    const engine::Size win = engine::Director::instance().visibleSize();
    // One callback serves the buttons built here. MenuCallback tells them apart by the
    // eMainMenuBtn code in the node's user data, so a new button needs its own code and a case
    // there.
    auto callback = [this](engine::Ref* sender) { MenuCallback(sender); };

    engine::Sprite* title = engine::Sprite::create("mainmenu/mainmenu_img_title.png");
    const float titleHeight = title->contentSize().height;
    const float titleY = win.height - CommonTopH - titleHeight / 2;
    engine::Sprite* decoration = engine::Sprite::create("mainmenu/mainmenu_img_bt.png");
    decoration->setPosition(win.width / 2, titleY);
    addChild(decoration, 1);
    title->setPosition(win.width / 2, titleY);
    addChild(title, 2);
    // Kept because initTableView subtracts the title's height when it works out the room left for
    // the table.
    m_pTitle = title;

    engine::MenuItemSprite* exitButton =
        createImageButton("mainmenu/mainmenu_btn_power.webp", eMainMenuBtn_Exit, callback);
    exitButton->setPosition(0.9f * win.width, titleY);
    addChild(menuAtOrigin({exitButton}), 3);

    // The ruby and star panels hang from this value, so it must be set before they are built. With
    // a screen height of 1280, a CommonTopH of 50 and a title 120 high it is 1280 - 50 - 120 - 53
    // = 1057, and the panels are centred at 972.
    m_fBarCenterY = win.height - CommonTopH - titleHeight - kTopBarHeight / 2;
    engine::Scale9Sprite* topBar = stretchedPlate("global/global_9_1.png", {win.width, kTopBarHeight});
    topBar->setPosition(win.width / 2, m_fBarCenterY);
    addChild(topBar, 2);

    engine::MenuItemSprite* dailyButton =
        createImageButton("mainmenu/game_btn_qd_0.png", eMainMenuBtn_DailyBonus, callback);
    dailyButton->setPosition(0.16f * win.width, m_fBarCenterY);
    engine::MenuItemSprite* challengeButton =
        createImageButton("mainmenu/mainmenu_btn_daily.png", eMainMenuBtn_DailyChallenge, callback);
    challengeButton->setPosition(0.30f * win.width, m_fBarCenterY);
    engine::MenuItemSprite* versusButton =
        createImageButton("mainmenu/mainmenu_btn_versus.png", eMainMenuBtn_Versus, callback);
    versusButton->setPosition(0.44f * win.width, m_fBarCenterY);
    // Named, so that a new player finds both modes: the label sits on the
    // foot of the round face, outlined to read on either colour.
    for (auto [button, key] :
         {std::pair{challengeButton, "mainmenu_daily"}, std::pair{versusButton, "mainmenu_versus"}}) {
        engine::Label* label = CLanguageManager::createLabel(key);
        label->setColor({255, 255, 255});
        label->enableOutline({43, 49, 80, 230}, 2);
        label->setPosition(button->contentSize().width / 2, 6);
        button->addChild(label, 10);
    }
    addChild(menuAtOrigin({dailyButton, challengeButton, versusButton}), 3);

    engine::Menu* topRow = engine::Menu::create(
        {createImageButton("mainmenu/mainmenu_btn_share.png", eMainMenuBtn_Share, callback),
         createImageButton("game/game_btn_option_0.png", eMainMenuBtn_Option, callback)});
    topRow->alignItemsHorizontallyWithPadding(35);
    topRow->setPosition(0.77f * win.width, m_fBarCenterY);
    addChild(topRow, 3);

    const float bottomBarY = CommonBottomH + kBottomBarHeight / 2;
    engine::Scale9Sprite* bottomBar = stretchedPlate("global/global_9_3.png", {win.width, kBottomBarHeight});
    bottomBar->setPosition(win.width / 2, bottomBarY);
    addChild(bottomBar, 2);

    struct ModeButton {
        const char* image;
        const char* labelKey;
        int code;
    };
    constexpr ModeButton kModeButtons[] = {
        {"mainmenu/mainmenu_btn_shop.png", "mainmenu_shop", eMainMenuBtn_Shop},
        {"mainmenu/mainmenu_btn_ball.png", "mainmenu_ball", eMainMenuBtn_Ball},
        {"mainmenu/mainmenu_btn_11classic.png", "mainmenu_class", eMainMenuBtn_Classic},
        {"mainmenu/mainmenu_btn_100ball.png", "mainmenu_100ball", eMainMenuBtn_100Ball},
    };
    std::vector<engine::MenuItem*> modeItems;
    // Found by its code rather than its place, so the rows above may be reordered. The 100-ball
    // row itself has to stay, because the attention action further down uses this pointer without
    // a check.
    engine::MenuItem* hundredBall = nullptr;
    for (const ModeButton& mode : kModeButtons) {
        engine::MenuItemSprite* item = createImageButton(mode.image, mode.code, callback);
        engine::Label* label = CLanguageManager::createLabel(mode.labelKey);
        label->setColor({255, 255, 255});
        // White on the bright orange and teal faces needs a dark edge to read.
        label->enableOutline({72, 44, 30, 230}, 2);
        label->setPosition(item->contentSize().width / 2, 16);
        item->addChild(label, 10);
        modeItems.push_back(item);
        if (mode.code == eMainMenuBtn_100Ball) hundredBall = item;
    }
    engine::Menu* bottomRow = engine::Menu::createWithArray(modeItems);
    bottomRow->alignItemsHorizontallyWithPadding(70);
    bottomRow->setPosition(win.width / 2, bottomBarY - 10);
    addChild(bottomRow, 3);

    // The 100-ball button calls for attention now and then: a pulse and a hop.
    hundredBall->runAction(engine::RepeatForever::create(engine::Sequence::create({
        engine::DelayTime::create(3.5f),
        engine::Spawn::create({
            engine::Sequence::create(
                {engine::ScaleTo::create(0.1f, 1.04f), engine::ScaleTo::create(0.1f, 1.0f)}),
            engine::JumpBy::create(0.2f, {0, 0}, 10, 1),
        }),
    })));

    // The layers stack by z-order: table 1, bars 2, buttons 3, sidebar 5, shop and exit dialog 7,
    // login spinner 10000. The sidebar may be null, so its users test the pointer first.
    m_pOptionSidebar = OptionSidebarLayer::create();
    if (m_pOptionSidebar) addChild(m_pOptionSidebar, 5);

    // Values are polled, not pushed: a ruby change made elsewhere appears within about half a
    // second. bonusCheck runs only once, a second after the menu is built.
    schedule([this](float dt) { refreshCash(dt); }, 0.5f, kRefreshCash);
    schedule([this](float dt) { refreshAddBall(dt); }, 0.8f, kRefreshAddBall);
    scheduleOnce([this](float dt) { bonusCheck(dt); }, 1.0f, kBonusCheck);
}

void MainMenuScene::initRubyPannel() {
    const engine::Size win = engine::Director::instance().visibleSize();
    hGameControl* control = hGameControl::getInstance();

    engine::Sprite* panel = engine::Sprite::create("mainmenu/mainmenu_img_rubybg.png");
    panel->setPosition(0.13f * win.width, m_fBarCenterY - kPanelOffsetBelowBar);
    addChild(panel, 3, kTagRubyPanel);
    const engine::Size panelSize = panel->contentSize();

    // Carries the shop button's code, so it opens the shop on tab 0 just as the button in the
    // bottom bar does.
    engine::MenuItemSprite* plus = createImageButton("mainmenu/mainmenu_btn_rubyplus.png", eMainMenuBtn_Shop,
                                                     [this](engine::Ref* sender) { MenuCallback(sender); });
    plus->setPosition(0.9f * panelSize.width, panelSize.height / 2);
    panel->addChild(menuAtOrigin({plus}), 1);

    engine::Label* rubies =
        engine::Label::createWithSystemFont(std::to_string(control->m_nRuby), "Arial", 28);
    // Anchored at its right edge, so a longer number grows to the left, away from the plus button.
    rubies->setAnchorPoint({1.0f, 0.5f});
    rubies->setPosition(plus->positionX() - 18, panelSize.height / 2);
    panel->addChild(rubies, 1, kTagRubyLabel);
    // Records what the label now shows; refreshCash rewrites the label only when the balance
    // differs from this.
    m_nShowRuby = control->m_nRuby;

    // m_nBufferTime is the second at which the bonus began, with 0 meaning none. The icon is
    // created only here, while refreshAddBall updates it and takes it away.
    if (control->m_nBufferTime >= 1) {
        engine::Sprite* icon = engine::Sprite::create("mainmenu/game_img_xiaoqiu.png");
        icon->setPosition(0.5f * win.width, m_fBarCenterY - kPanelOffsetBelowBar);
        addChild(icon, 3, kAddBallName);
        // Stays blank until the first refreshAddBall tick, 0.8 s after scheduling. That method
        // finds the icon by name and this label by tag 0, so both must match.
        engine::Label* countdown = engine::Label::createWithSystemFont("", "Arial", 28);
        countdown->setAnchorPoint({1.0f, 0.5f});
        countdown->setPosition(-4, icon->contentSize().height / 2);
        icon->addChild(countdown, 1, 0);
    }
}

void MainMenuScene::initTotalStar() {
    const engine::Size win = engine::Director::instance().visibleSize();
    engine::Sprite* background = engine::Sprite::create("mainmenu/mainmenu_img_starbg.png");
    background->setPosition(0.854f * win.width, m_fBarCenterY - kPanelOffsetBelowBar);
    addChild(background, 3);
    engine::Label* stars = engine::Label::createWithSystemFont(
        std::to_string(hGameControl::getInstance()->getTotalStar()), "Arial", 28);
    const engine::Size size = background->contentSize();
    stars->setPosition(size.width / 2 + 24, size.height / 2);
    background->addChild(stars, 1, kTagStarLabel);
}

// Gives the table the room between the bottom bar and the panel strip. With a screen height of
// 1280, CommonBottomH 60, CommonTopH 50 and a title of 120, the height is 705, running from 230 up
// to 935.
void MainMenuScene::initTableView() {
    const engine::Size win = engine::Director::instance().visibleSize();
    hGameControl* control = hGameControl::getInstance();
    const float titleHeight = m_pTitle ? m_pTitle->contentSize().height : 0;
    const float height = win.height - CommonBottomH - CommonTopH - titleHeight - kTopBarHeight - 64 -
                         kBottomBarHeight - 20 - 5;
    // tableCellAtIndex hands both edges to the cards it creates, so they must be set before
    // reloadData builds the first cells.
    m_fTableBottom = CommonBottomH + kBottomBarHeight + 20;
    m_fTableTop = m_fTableBottom + height;

    const engine::Size tableSize{win.width - 20, height};
    m_pStageTable = engine::TableView::create(this, tableSize);
    m_pStageTable->setDirection(engine::ScrollDirection::Vertical);
    // Row 0 with stage 1 lies at the bottom, and progress climbs upwards.
    m_pStageTable->setVerticalFillOrder(engine::TableFillOrder::BottomUp);
    m_pStageTable->setDelegate(this);
    m_pStageTable->setPosition((win.width - tableSize.width) / 2, m_fTableBottom);
    addChild(m_pStageTable, 1);
    m_pStageTable->reloadData();

    // The row holding the first unfinished stage is the lowest one shown.
    const int row =
        std::min((control->getNowPlayStage() - 1) / kStagesPerRow, numberOfCellsInTableView(m_pStageTable));
    // A negative offset moves the content down by whole rows. With five stages to a row, stage 17
    // gives (17 - 1) / 5 = 3, so three rows lie below the visible edge.
    m_pStageTable->setContentOffset({0, -kRowHeight * static_cast<float>(row)});
}

// ---- stage table ----

int MainMenuScene::numberOfCellsInTableView(engine::TableView*) {
    if (m_bBusy) return 0;
    // Integer division counts whole rows only: with five to a row, a maximum of 103 gives 20 rows,
    // and stages 101 to 103 get none. Keep the maximum a multiple of the row length.
    return hGameControl::getInstance()->getMaxStage() / kStagesPerRow;
}

// The height is what spaces the rows; the cards are placed across by the screen width, not by this
// 100.
engine::Size MainMenuScene::tableCellSizeForIndex(engine::TableView*, int) {
    return {100, kRowHeight};
}

// Builds one row of the winding stage path. A reused cell still holds the cards and arrows of the
// row it showed before, so it is emptied and filled again from scratch.
engine::TableViewCell* MainMenuScene::tableCellAtIndex(engine::TableView* table, int index) {
    if (m_bBusy) return nullptr;
    engine::TableViewCell* cell = table->dequeueCell();
    if (cell)
        cell->removeAllChildren();
    else
        cell = engine::TableViewCell::create();

    const float width = engine::Director::instance().visibleSize().width;
    // Even rows run left to right and odd rows back again, which keeps the path unbroken. With
    // five to a row, stage 5 ends row 0 in the right column, and stage 6 opens row 1 in that same
    // column, directly above it.
    const bool leftToRight = index % 2 == 0;
    engine::SpriteFrame* plate =
        engine::SpriteFrameCache::instance().getSpriteFrameByName(StageCardLayer::kUnlockedFrame);
    // Falls back to 60 when the frame is not in the cache, so the row is still laid out.
    const float halfCard = plate ? plate->originalSize().height / 2 : 60;

    for (int i = 0; i < kStagesPerRow; ++i) {
        StageCardLayer* card =
            StageCardLayer::createWithStageInfo(kStagesPerRow * index + i + 1, m_fTableBottom, m_fTableTop);
        if (!card) continue;
        card->setPosition(width * kCardColumns[leftToRight ? i : kStagesPerRow - 1 - i], halfCard);
        cell->addChild(card, 1, i);
    }
    // Half the distance between two columns, 0.095 of the width. Taking it from the right-hand
    // card's position centres the arrow between the pair: 0.3 - 0.095 = 0.205 for the first.
    const float halfGap = width * (kCardColumns[1] - kCardColumns[0]) / 2;
    for (int j = 0; j + 1 < kStagesPerRow; ++j) {
        engine::Sprite* arrow = engine::Sprite::create(kArrowImage);
        arrow->setPosition(width * kCardColumns[j + 1] - halfGap, 0.8f * halfCard);
        if (!leftToRight) arrow->setRotation(180);
        cell->addChild(arrow, 0);
    }
    // The last row has nothing above it and gets no upward arrow. In the others it sits over the
    // row's final card, at the right end of even rows and the left end of odd ones.
    if (index + 1 < numberOfCellsInTableView(table)) {
        engine::Sprite* up = engine::Sprite::create(kArrowImage);
        up->setPosition(width * (leftToRight ? kCardColumns[kStagesPerRow - 1] : kCardColumns[0]),
                        1.9f * halfCard);
        up->setRotation(270);
        cell->addChild(up, 0);
    }
    return cell;
}

// ---- buttons ----

namespace {
// A function-local static is built on first use and shared by the whole process, so a starter can
// be set before a menu exists and holds for later menus too.
MainMenuScene::DailyStarter& dailyStarter() {
    static MainMenuScene::DailyStarter starter;
    return starter;
}
}  // namespace

// Passing an empty starter brings back daily::startDaily, because MenuCallback tests it before the
// call. A starter must return true on success and otherwise put the reason in its string argument.
void MainMenuScene::setDailyStarter(DailyStarter starter) {
    dailyStarter() = std::move(starter);
}

// The click sounds before the busy test, so a tap during a scene change is heard but does nothing.
void MainMenuScene::MenuCallback(engine::Ref* sender) {
    playClick();
    if (m_bBusy) return;
    auto* node = dynamic_cast<engine::Node*>(sender);
    if (!node) return;
    switch (node->userData()) {
        case eMainMenuBtn_Classic:
            startGame(eGameMode_Classic11);
            break;
        case eMainMenuBtn_100Ball:
            startGame(eGameMode_100Ball);
            break;
        case eMainMenuBtn_Shop:
        case eMainMenuBtn_Ball:
            // Two buttons share this case: the ball button asks for tab 1, the shop and ruby-plus
            // code for tab 0.
            openShop(node->userData() == eMainMenuBtn_Ball ? 1 : 0);
            break;
        case eMainMenuBtn_Share:
            hNetworkMessage::getInstance()->JniMessage(kHostShare, 0);
            break;
        case eMainMenuBtn_Option:
            if (m_pOptionSidebar) m_pOptionSidebar->sidebar_SlideIn();
            break;
        case eMainMenuBtn_Exit:
            openExitDialog();
            break;
        case eMainMenuBtn_DailyBonus:
            openDailyBonus();
            break;
        case eMainMenuBtn_DailyChallenge: {
            // A failed start is only logged, and the menu stays usable because m_bBusy is not set
            // on this path.
            std::string error;
            const DailyStarter& starter = dailyStarter();
            if (!(starter ? starter(error) : daily::startDaily(daily::today(), error)))
                engine::logError("[kyx] no daily challenge: %s", error.c_str());
            break;
        }
        case eMainMenuBtn_Versus:
            // The host looks for an opponent; once one is found its messages
            // bring the match here, as an accepted invitation does.
            hNetworkMessage::getInstance()->JniMessage(hNetworkMessage::kHostQuickMatch, 0);
            break;
        default:
            break;
    }
}

// The shop and the exit dialog share kTagPopup. The shop therefore does not open while either is
// up, and the Back key can close whichever it finds.
void MainMenuScene::openShop(int tab) {
    if (getChildByTag(kTagPopup)) return;
    if (shopLayer* shop = shopLayer::createWithShop(tab)) addChild(shop, 7, kTagPopup);
}

// Busy is set first, so a second tap cannot start another game before the scene is replaced. The
// mode has to be written before createScene, which takes no argument to carry it.
void MainMenuScene::startGame(int gameMode) {
    m_bBusy = true;
    hGameControl::getInstance()->m_nGameMode = gameMode;
    engine::Director::instance().replaceScene(VortalinGame::createScene());
}

// The name check stops the button and the bonusCheck timer from opening two of these. The tag is
// what the Back key uses to close it.
void MainMenuScene::openDailyBonus() {
    if (getChildByName(kDailyBonusName)) return;
    if (dailyEventLayer* daily = dailyEventLayer::create()) {
        daily->setName(kDailyBonusName);
        addChild(daily, dailyEventLayer::kZOrder, kTagDailyBonus);
    }
}

void MainMenuScene::onKeyReleased(engine::KeyCode code, engine::Event*) {
    // The listener is registered by fixed priority, not tied to the scene's nodes, so the menu
    // itself has to ignore keys while it is not running.
    if (m_bBusy || !isRunning()) return;
    playClick();
    if (code != engine::KeyCode::Back) return;
    engine::Scene* running = engine::Director::instance().runningScene();
    // An open tip keeps the Back key from the menu: nothing is closed and the host is not told.
    if (running && running->getChildByName("TIPS")) return;
    hNetworkMessage::getInstance()->JniMessage(kHostBackKey, 0);
    // One press undoes one thing, in this order: daily bonus, shop or exit dialog, sidebar. Only
    // with none of them open does Back bring up the exit dialog.
    if (getChildByTag(kTagDailyBonus)) {
        removeChildByTag(kTagDailyBonus);
    } else if (getChildByTag(kTagPopup)) {
        removeChildByTag(kTagPopup);
    } else if (m_pOptionSidebar && m_pOptionSidebar->isVisionOptionSideBar()) {
        m_pOptionSidebar->sidebar_SlideOut();
    } else {
        openExitDialog();
    }
}

void MainMenuScene::openExitDialog() {
    if (GameExitLayer* dialog = GameExitLayer::create()) addChild(dialog, 7, kTagPopup);
}

// ---- timers ----

void MainMenuScene::refreshCash(float) {
    const int ruby = hGameControl::getInstance()->m_nRuby;
    if (ruby == m_nShowRuby) return;
    engine::Node* panel = getChildByTag(kTagRubyPanel);
    auto* label = panel ? panel->getChildByTag<engine::Label>(kTagRubyLabel) : nullptr;
    // Returns before m_nShowRuby is updated, so a missing label is tried again on the next tick.
    if (!label) return;
    label->setString(std::to_string(ruby));
    m_nShowRuby = ruby;
}

// Shows the largest fitting unit, rounded down: 7200 gives "2h", 3599 gives "59m", 61 gives "1m"
// and 60 still gives "60s". From 86400 up the hours are skipped and minutes shown, but
// refreshAddBall passes at most 86399.
std::string MainMenuScene::addBallCountdownText(std::int64_t remaining) {
    const std::int64_t hours = remaining >= 86400 ? 0 : std::min<std::int64_t>(remaining / 3600, 23);
    if (hours >= 1) return std::to_string(hours) + "h";
    if (remaining > 60) return std::to_string(remaining / 60) + "m";
    return std::to_string(remaining) + "s";
}

void MainMenuScene::refreshAddBall(float) {
    hGameControl* control = hGameControl::getInstance();
    const std::int64_t start = control->m_nBufferTime;
    // No bonus is running, so the timer ends itself instead of ticking for the rest of this menu's
    // life.
    if (start < 1) {
        unschedule(kRefreshAddBall);
        removeChildByName(kAddBallName);
        return;
    }
    // This clock is used in seconds, unlike getCurrentTimestamp, whose differences afterLoginSuc
    // divides by 1000. The two must not be mixed.
    const std::int64_t now = NativeUtil::getCurrentTimestamp2();
    const std::int64_t remaining = start + kAddBallBonusLastSecond - now;
    // With a start of 1000, a clock of 1000 leaves 86399 and 87399 leaves 0, which still counts as
    // running. At 87400 the result is -1 and the bonus ends.
    if (remaining >= 0 && now >= start) {
        engine::Node* icon = getChildByName(kAddBallName);
        if (auto* label = icon ? icon->getChildByTag<engine::Label>(0) : nullptr)
            label->setString(addBallCountdownText(remaining));
        return;
    }
    // Over, or the clock stands before the start: the bonus ends for good.
    removeChildByName(kAddBallName);
    // The start, the buff and the saved "buffer_time" are cleared together, so the stored value
    // does not keep a bonus that memory has already dropped.
    control->m_nBufferTime = 0;
    control->m_nAddBallBuff = 0;
    unschedule(kRefreshAddBall);
    engine::UserDefault::instance().setString("buffer_time", "0");
}

// Opens the daily bonus unasked after a login. _afterLoginSuc raises m_bAfterLogin and usually
// replaces the menu, and the new menu gets here a second later. A menu that itself began during a
// login skips this, since it is about to be replaced.
void MainMenuScene::bonusCheck(float) {
    hGameControl* control = hGameControl::getInstance();
    if (control->getTodayBonusState() != eTodayBonus_Available ||
        control->getLoginState() != eLoginState_Success || !control->m_bAfterLogin || m_nLoginStartTime > 0)
        return;
    openDailyBonus();
    // Lowered once used, so returning to the menu later does not open the bonus again for the same
    // login.
    control->m_bAfterLogin = false;
}

void MainMenuScene::JniMegCheckFun(float) {
    hNetworkMessage* host = hNetworkMessage::getInstance();
    if (!host->m_bMultiReady) return;
    // Taken down before the scene changes, so one ready signal starts one match.
    host->m_bMultiReady = false;
    m_bBusy = true;
    hGameControl::getInstance()->m_nGameMode = eGameMode_Versus;
    // A game instance that still exists is destroyed first, before createScene builds the versus
    // game.
    if (VortalinGame::isInstance()) VortalinGame::destroyInstance();
    engine::Director::instance().replaceScene(VortalinGame::createScene());
}

// Shows what init could only note down. Each flag is cleared before it is acted on, so the spinner
// or tip is raised once and not on every frame.
void MainMenuScene::update(float) {
    if (m_bLoginDialogPending) {
        m_bLoginDialogPending = false;
        showLoginDialog(nullptr);
    }
    if (m_bRetryTipPending) {
        m_bRetryTipPending = false;
        m_pRetryTip = TipsLayer::createWithType(0);
    }
}

// ---- login dialog ----

void MainMenuScene::removeLoginSpinner() {
    // The member keeps its reference until the reset, so the spinner is still valid while it is
    // being detached. With no spinner up, the call does nothing.
    if (m_pLoginSpinner) m_pLoginSpinner->removeFromParent();
    m_pLoginSpinner.reset();
}

void MainMenuScene::removeRetryTip() {
    if (m_pRetryTip) m_pRetryTip->removeFromParent();
    m_pRetryTip.reset();
}

void MainMenuScene::showLoginDialog(engine::Ref*) {
    removeRetryTip();
    // update and the "showLoginDialog" notification can both lead here, and a spinner still
    // attached is kept rather than doubled. One that has lost its parent is replaced.
    if (m_pLoginSpinner && m_pLoginSpinner->parent()) return;
    JuHuaLayer* spinner = JuHuaLayer::create();
    if (!spinner) return;
    addChild(spinner, 10000);
    m_pLoginSpinner = spinner;
}

void MainMenuScene::afterLoginFail(engine::Ref*) {
    removeLoginSpinner();
    // A second failure replaces the tip rather than stacking another.
    removeRetryTip();
    m_pRetryTip = TipsLayer::createWithType(0);
}

void MainMenuScene::afterLoginSuc(engine::Ref*) {
    // The timestamps are in milliseconds: a login begun at 10000 and finished at 10400 has waited
    // 0.4 s, so the switch is scheduled 1.1 s later.
    const double waited = static_cast<double>(NativeUtil::getCurrentTimestamp() - m_nLoginStartTime) / 1000.0;
    // The spinner stays up at least 1.5 s, so it does not merely flash.
    if (waited >= 1.5)
        _afterLoginSuc(0);
    else
        scheduleOnce([this](float dt) { _afterLoginSuc(dt); }, static_cast<float>(1.5 - waited),
                     kAfterLoginSuc);
}

void MainMenuScene::_afterLoginSuc(float) {
    removeLoginSpinner();
    removeRetryTip();
    hGameControl* control = hGameControl::getInstance();
    // Set before either scene change, because bonusCheck in a later menu reads it. On the path
    // into a stage it stays raised until the player is back at a menu.
    control->m_bAfterLogin = true;
    if (control->m_nReviewCount == -1) {
        control->m_nGameMode = eGameMode_Stage;
        engine::Director::instance().replaceScene(VortalinGame::createScene());
    } else {
        // The star total and table position are read only while a menu is being built, so a new
        // scene is what brings them up to date after the login.
        engine::Director::instance().replaceScene(MainMenuScene::scene());
    }
}
