/*
 * Runs the shop, a panel with a ruby tab, a ball tab and a package tab. Buttons carry integer
 * codes in their user data, and ButtonCallback turns a code into a video, a host purchase, a tab
 * change or the closing of the shop. A tap on a ball card does not redraw the card: it changes the
 * data in hGameControl or pushes an event onto its queue, which the shop's update works off.
 * Answers about purchases, prices and videos arrive as notifications, observed from initWithShop
 * until onExit. A running game is paused on opening and gets its order back in onExit.
 */
#include "menus/shopLayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analytics/ReportUtil.h"
#include "base/Economy.h"
#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/NotificationCenter.h"
#include "engine/Scale9Sprite.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Value.h"
#include "game/VortalinGame.h"
#include "i18n/CLanguageManager.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "widgets/GlobalFun.h"
#include "widgets/JuHuaLayer.h"
#include "widgets/RewardLayer.h"
#include "widgets/ScrollMenu.h"
#include "widgets/TipsLayer.h"
#include "widgets/detail/DialogParts.h"

namespace {

using shell::detail::kPressedGrey;
using shell::detail::kWhite;
constexpr engine::Color3B kBrown = shell::detail::kMessageBrown;
constexpr engine::Size kPanelSize{697, 997};
constexpr float kTabHeight = 969.57f;
constexpr int kRubyRows = 9;
// Two cards go in a row, so these rows reach ball numbers 0 to 35. The scroll offset in
// _createBallTab is worked out from this count too.
constexpr int kBallRows = 18;
// A ruby plate is 150 high and a ball card 230, so both row heights leave a gap of 20 between
// rows.
constexpr float kRubyRowHeight = 170;
constexpr float kBallRowHeight = 250;
constexpr int kNoNetwork = 4;
constexpr int kVideoWatched = 2;
constexpr int kVideoRubies = economy::kShopVideoRubies;

// Tasks are scheduled and cancelled by these names, so both calls must use the same constant.
constexpr const char* kRefreshRuby = "shopLayer::refreshRubyPannel";
constexpr const char* kCheckJuhua = "shopLayer::_checkJuhua";

using shell::detail::menuAtOrigin;
using shell::detail::playClick;

engine::Scale9Sprite* plate(const std::string& file, engine::Size size) {
    return shell::detail::createPlate(file, size);
}

const std::string& text(const std::string& key) {
    return CLanguageManager::GetInstance()->getLanguageTextByKey(key);
}

// A tab's layer on the panel, kept in `tabLayer`, holding the tab's list; the
// store fills the list and hears its touches. The list is empty until the
// caller loads it.
engine::TableView* addTabTable(shopLayer* store, engine::Node* panel, engine::Node*& tabLayer) {
    auto* layer = engine::Layer::create();
    layer->setContentSize({697, kTabHeight});
    panel->addChild(layer, 1);
    // The layer goes back through the reference because _showTab shows or hides a whole tab by it,
    // while the table is returned for reloading.
    tabLayer = layer;
    engine::TableView* table = engine::TableView::create(store, {697, kTabHeight * 0.98f});
    table->setDirection(engine::ScrollDirection::Vertical);
    table->setVerticalFillOrder(engine::TableFillOrder::TopDown);
    table->setDelegate(store);
    table->setPosition(0, 15);
    layer->addChild(table);
    return table;
}

// Both conditions must hold before VortalinGame::getInstance() is used here, since the shop can
// also be open with no game going on.
bool gameRunning() {
    return hGameControl::getInstance()->m_nGameMode != eGameMode_None && VortalinGame::isInstance();
}

// A sender that is not a node gives -1, which matches no branch in ButtonCallback, so such a call
// does nothing beyond the click sound.
int codeOf(engine::Ref* sender) {
    auto* node = dynamic_cast<engine::Node*>(sender);
    return node ? static_cast<int>(node->userData()) : -1;
}

}  // namespace

// ---- ball card ----

ballSelectLayer* ballSelectLayer::createWithBallSelect(int ball) {
    // A number outside the known balls gives null rather than an empty card; _ballCell relies on
    // this to leave a place free at the end of the list.
    if (ball < 0 || ball >= kBallKindCount) return nullptr;
    return engine::createObjectWith<ballSelectLayer>(&ballSelectLayer::initWithBallSelect, ball);
}

bool ballSelectLayer::initWithBallSelect(int ball) {
    if (!Layer::init()) return false;
    m_nBall = ball;
    setContentSize({315, 230});
    resetBallStage();
    return true;
}

// Rebuilds the whole card for the ball's present state: 0 is not owned and shows the price, 1 is
// owned but not chosen, 2 is in use. It serves both the first drawing and later changes.
void ballSelectLayer::resetBallStage() {
    hGameControl* control = hGameControl::getInstance();
    const int state = control->getHaveGotBallState(m_nBall);
    // The shop calls this for each card on screen after a ball change, and this test spares the
    // cards whose state stayed the same. It also means that m_nDrawnState must start at a value
    // that is none of the three states, or a new card would stay empty.
    if (state == m_nDrawnState) return;
    m_nDrawnState = state;
    // The old menu goes before the new one is added; otherwise both would lie on top of each other
    // and both would answer taps.
    if (m_pCard) m_pCard->removeFromParent();

    const engine::Size size{315, 230};
    const char* plateImage = state == 2   ? "global/global_9_8.png"
                             : state == 1 ? "global/global_9_7.png"
                                          : "global/global_9_4.png";
    // The normal and the pressed face each need their own picture and labels, because a node can
    // have only one parent. The loop below therefore builds the same content twice.
    engine::Node* faces[2] = {plate(plateImage, size), plate(plateImage, size)};
    // Without the cascade the grey set after the loop would tint the plate alone and leave the
    // ball, the text and the button at full brightness.
    faces[1]->setCascadeColorEnabled(true);
    for (engine::Node* face : faces) {
        engine::Sprite* ballImage =
            engine::Sprite::createWithSpriteFrameName(control->getBallName(m_nBall, 1));
        // A ball whose frame is not found still gets a card with its size and its price or state.
        if (ballImage) {
            ballImage->setPosition(size.width / 2, 0.78f * size.height);
            ballImage->setScale(2);
            face->addChild(ballImage);
        }
        engine::Label* mm = CLanguageManager::createLabel("common_30");
        mm->setString(std::to_string(control->getBallSize(m_nBall)) + "mm");
        mm->setColor(kBrown);
        mm->setAnchorPoint({0.5f, 0.5f});
        mm->setPosition(size.width / 2, size.height / 2);
        face->addChild(mm);

        engine::Scale9Sprite* lower =
            plate(state == 0 ? "global/global_btn9_1.png" : "global/global_btn9_2.png", {190, 64});
        lower->setPosition(size.width / 2, 0.22f * size.height);
        face->addChild(lower);
        if (state == 0) {
            engine::Sprite* ruby = engine::Sprite::create("shop/game_img_ruby1.png");
            ruby->setScale(0.7f);
            ruby->setPosition(30, 32);
            lower->addChild(ruby);
            engine::Label* price = CLanguageManager::createLabel("common_30");
            price->setString(std::to_string(control->getBallPrice(m_nBall)));
            price->setColor(kWhite);
            price->setAnchorPoint({0.5f, 0.5f});
            price->setPosition(190.0f * 2 / 3, 32);
            lower->addChild(price);
        } else {
            engine::Label* label = CLanguageManager::createLabel(state == 2 ? "shop_in_use" : "shop_not_use");
            label->setColor(kWhite);
            label->setAnchorPoint({0.5f, 0.5f});
            label->setPosition(95, 32);
            lower->addChild(label);
        }
    }
    faces[1]->setColor(kPressedGrey);
    auto* item = engine::MenuItemSprite::create(faces[0], faces[1],
                                                [this](engine::Ref* sender) { MenuCallback(sender); });
    item->setUserData(kUserDataBase + m_nBall);
    ScrollMenu* menu = ScrollMenu::createWithItem(item);
    menu->initTouchArea(30, 1020);
    menu->setPosition(0, 0);
    addChild(menu);
    m_pCard = menu;
}

// Decides by the state at the moment of the tap, not by what the card shows. The card is not
// rebuilt from here: the queued event makes the shop do that in update, so the menu item is not
// removed while its own callback is running.
void ballSelectLayer::MenuCallback(engine::Ref*) {
    playClick();
    hGameControl* control = hGameControl::getInstance();
    const int state = control->getHaveGotBallState(m_nBall);
    if (state == 2) return;
    if (state == 0) {
        const int price = control->getBallPrice(m_nBall);
        if (control->m_nRuby < price) {
            // Too few rubies means no question and no purchase; the event makes the shop switch to
            // its ruby tab.
            control->m_aShopEventQueue.push_back(kEventNoRuby);
            return;
        }
        // A thousand rubies are not spent on one tap: the shop asks first.
        for (engine::Node* up = parent(); up; up = up->parent()) {
            // The card sits inside a table cell, so the shop is some levels further up and is
            // looked for along the chain of parents. askBuyBall then takes over, and the purchase
            // itself happens once the question is confirmed.
            if (auto* shop = dynamic_cast<shopLayer*>(up)) {
                shop->askBuyBall(m_nBall);
                return;
            }
        }
        // Reached when no shopLayer is among the parents: with nobody to ask the question, the
        // ball is bought at once.
        buyBall(m_nBall);
        return;
    }
    // Only an owned ball that is not in use gets this far. Choosing it costs nothing, so the ruby
    // count is left alone.
    control->m_nNowBallKind = m_nBall;
    control->gameData_Save(eSaveKind_NowBallKind, m_nBall);
    control->m_aShopEventQueue.push_back(kEventBallChanged);
    control->_cacheUseBall(m_nBall);
}

// Buys the ball and puts it to use in one go. It works from the ball number alone and touches no
// card, so the shop can call it after the question without knowing which card was tapped.
void ballSelectLayer::buyBall(int ball) {
    hGameControl* control = hGameControl::getInstance();
    const int price = control->getBallPrice(ball);
    // State and rubies are tested again, because time passes between the tap and the confirmed
    // question. A second call for the same ball ends here, as its state is no longer 0, and the
    // price is not taken twice.
    if (control->getHaveGotBallState(ball) != 0 || control->m_nRuby < price) return;
    _ReportBuyBall(ball);
    control->m_aHaveBallList.push_back(ball);
    control->m_nNowBallKind = ball;
    control->gameData_Save(eSaveKind_NowBallKind, ball);
    control->m_nRuby -= price;
    // The new count is saved after the subtraction; saved before it, the stored rubies would still
    // include the price.
    control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
    control->gameData_Save(eSaveKind_GetBallList, 0);
    control->m_aShopEventQueue.push_back(kEventBallChanged);
    control->_cacheBuyBall(ball);
}

void ballSelectLayer::_ReportBuyBall(int ball) {
    const std::string prop = "Ball_" + std::to_string(ball);
    ReportUtil::ReportBuyProp(prop.c_str(), 1, hGameControl::getInstance()->getBallPrice(ball));
}

// ---- shop ----

shopLayer* shopLayer::createWithShop(int tab) {
    return engine::createObjectWith<shopLayer>(&shopLayer::initWithShop, tab);
}

// Translates a button code into the code used in shop reports: buttons 2 to 9 become 1 to 8, and
// the package buttons 10 and 11 become 101 and 102. These results are separate from the tab codes
// 101 and 102 that ButtonCallback handles. Any other code gives 0.
int shopLayer::shopCodeForButton(int code) {
    if (code >= 2 && code <= 9) return code - 1;
    if (code == 10) return 101;
    if (code == 11) return 102;
    return 0;
}

std::string shopLayer::priceText(int slot) {
    // The host lists its prices in product order: slot s holds product s - 1.
    const auto& prices = hNetworkMessage::getInstance()->m_sProductPrice;
    // Slot 2 is the first one with a price and reads entry 0; the package slots 10 and 11 read
    // entries 8 and 9.
    const int index = slot - 2;
    // Until the price list has arrived, or where it is too short or has an empty entry, the button
    // shows the general buy text. _refreshInAppPrice asks again once prices are there.
    if (index < 0 || index >= static_cast<int>(prices.size()) || prices[index].empty())
        return text("text_buy");
    return prices[index];
}

bool shopLayer::initWithShop(int tab) {
    if (!Layer::init()) return false;
    hGameControl* control = hGameControl::getInstance();
    // Remembered for two uses: _createBallTab scrolls to this ball, and destroyShop compares it
    // with the ball in use at closing.
    m_nOpenBall = control->m_nNowBallKind;
    if (gameRunning()) {
        VortalinGame* game = VortalinGame::getInstance();
        // A game already paused keeps the order its pause saved, and the
        // pause hands it back.
        if (game->m_nGameOrder != eGameOrder_Pause) {
            game->m_nSavedGameOrder = game->m_nGameOrder;
            game->m_nGameOrder = eGameOrder_Pause;
            // onExit hands the order back only if this flag is set, so a shop opened during
            // another pause does not end that pause.
            m_bPausedGame = true;
        }
    }
    scheduleUpdate();
    engine::NotificationCenter& notices = engine::NotificationCenter::instance();
    notices.addObserver(this, "videocallback", [this](engine::Ref* data) { _videocallback(data); });
    m_bObserving = true;

    const engine::Size win = engine::Director::instance().visibleSize();
    // The two veils add up: each has alpha 120 of 255 and lets about 53 percent through, so
    // together they leave about 28 percent of what lies below.
    for (int i = 0; i < 2; ++i) {
        auto* veil = engine::LayerColor::create({0, 0, 0, 120}, win.width, win.height);
        auto* item = engine::MenuItemSprite::create(veil, nullptr);
        item->setContentSize(win);
        item->setPosition(win.width / 2, win.height / 2);
        addChild(menuAtOrigin({item}));
    }

    engine::Scale9Sprite* title = plate("game/game_img_bottombg_0.png", {697, 200});
    // Title (200) and panel (997) form one block 1197 high, centred in the window. At a window
    // height of 1280 the margin is 41.5, the title's centre is at 1138.5 and the panel's at 539.5,
    // so the two meet at about 1038.
    title->setPosition(win.width / 2, win.height - (win.height - 1197) / 2 - 100);
    addChild(title);
    engine::Label* titleText = CLanguageManager::createLabel("shop_title");
    titleText->setAnchorPoint({0.5f, 0.5f});
    titleText->setPosition(697.0f / 2, 140);
    titleText->setColor({255, 218, 177});
    title->addChild(titleText);

    engine::Scale9Sprite* panel = plate("global/global_9_5.png", kPanelSize);
    panel->setPosition(win.width / 2, 498 + (win.height - 1197) / 2);
    addChild(panel, 1);
    // The three tab builders below add their layers to m_pPanel, so it must be set before they
    // run.
    m_pPanel = panel;
    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    engine::MenuItemSprite* close = shell::detail::createImageButton("global/global_btn_x.png", 100, press);
    close->setPosition(672, 1172);
    panel->addChild(menuAtOrigin({close}), 5);

    // Ruby rows 5 to 9 read entry row - 4: row 5 shows "+10%" and row 9 shows "+50%".
    m_sBonusText = {"", "+10%", "+15%", "+20%", "+25%", "+50%", "", ""};

    engine::Sprite* rubyPanel = engine::Sprite::create("mainmenu/mainmenu_img_rubybg.png");
    rubyPanel->setPosition(0.13f * win.width, 0.97f * win.height);
    addChild(rubyPanel, 2);
    m_pRubyPannel = rubyPanel;
    engine::Label* rubies =
        engine::Label::createWithSystemFont(std::to_string(control->m_nRuby), "Arial", 28);
    rubies->setPosition(0.6f * rubyPanel->contentSize().width, rubyPanel->contentSize().height / 2);
    rubyPanel->addChild(rubies, 1, kRubyLabelTag);
    // The ruby count can change in several places, such as a ball purchase or a watched video, so
    // the label is brought up to date by polling twice a second instead of by each of them.
    schedule([this](float dt) { refreshRubyPannel(dt); }, 0.5f, kRefreshRuby);

    m_pTabBtn[0] =
        static_cast<engine::MenuItemSprite*>(_createTab("shop/game_img_ruby1.png", "shop_tab_ruby", 101));
    m_pTabBtn[1] =
        static_cast<engine::MenuItemSprite*>(_createTab("shop/shop_btn_ball.png", "shop_tab_ball", 102));
    m_pTabBtn[2] = static_cast<engine::MenuItemSprite*>(
        _createTab("shop/shop_btn_packagetab_0.png", "shop_tab_pack", 103));
    const float tabX[3] = {110, 348.5f, 587};
    for (int i = 0; i < 3; ++i) m_pTabBtn[i]->setPosition(tabX[i], 1037.8f);
    panel->addChild(menuAtOrigin({m_pTabBtn[0], m_pTabBtn[1], m_pTabBtn[2]}), 2);

    _createRubyTab();
    _createBallTab();
    _createPackageTab();
    // Comes after the tab buttons and layers exist, since it tints the former and shows or hides
    // the latter. A tab argument of 1 opens the balls, and any other value opens the rubies.
    _showTab(tab == 1 ? 102 : 101);

    notices.addObserver(this, "afterPurchase", [this](engine::Ref* data) { _afterPurchase(data); });
    // The prices are asked for only if they have not arrived yet. The spinner stays until
    // _afterPullInAppInfo answers or its time runs out; up to then the buttons show the general
    // buy text.
    if (!hNetworkMessage::getInstance()->m_bInappListOk) {
        NativeUtil::pullInAppInfo();
        notices.addObserver(this, "afterPullInAppInfo",
                            [this](engine::Ref* data) { _afterPullInAppInfo(data); });
        _addJuhua();
    }
    return true;
}

engine::Node* shopLayer::_createTab(const std::string& icon, const std::string& labelKey, int code) {
    const engine::Size size{220, 82};
    engine::Node* faces[2] = {plate("global/global_9_5.png", size), plate("global/global_9_5.png", size)};
    for (engine::Node* face : faces) {
        engine::Sprite* image = engine::Sprite::create(icon);
        image->setPosition(50, size.height / 2);
        face->addChild(image);
        engine::Label* label = CLanguageManager::createLabel(labelKey);
        label->setAnchorPoint({0.5f, 0.5f});
        label->setPosition(148, size.height / 2);
        label->setColor(kBrown);
        face->addChild(label);
    }
    faces[1]->setCascadeColorEnabled(true);
    faces[1]->setColor(kPressedGrey);
    auto* item = engine::MenuItemSprite::create(faces[0], faces[1],
                                                [this](engine::Ref* sender) { ButtonCallback(sender); });
    // The code does double duty: ButtonCallback passes it on to _showTab, which finds the matching
    // layer and button at index code - 101.
    item->setUserData(code);
    return item;
}

// Expects 101, 102 or 103, for the entries 0, 1 and 2 of the layer and button arrays. The shown
// tab keeps its full colours and the others turn grey.
void shopLayer::_showTab(int code) {
    m_nShownTab = code;
    for (int i = 0; i < 3; ++i) {
        const bool shown = 101 + i == code;
        if (m_pTabLayer[i]) m_pTabLayer[i]->setVisible(shown);
        if (m_pTabBtn[i]) {
            m_pTabBtn[i]->normalImage()->setCascadeColorEnabled(true);
            m_pTabBtn[i]->normalImage()->setColor(shown ? kWhite : kPressedGrey);
        }
    }
    m_bRubyTab = code == 101;
    // The lists are rebuilt when shown, because the number of videos left or the state of a ball
    // may have changed while they were hidden. The package tab is built once and needs no reload.
    if (code == 101) {
        _reloadRubyTable();
    } else if (code == 102 && m_pBallTable) {
        m_pBallTable->reloadData();
    }
}

void shopLayer::_createRubyTab() {
    m_bRubyTab = true;
    m_pRubyTable = addTabTable(this, m_pPanel, m_pTabLayer[0]);
    // The reload has to follow the assignment: the table callbacks compare their argument with
    // m_pRubyTable, and before it is set they would answer with the sizes of the ball list.
    m_pRubyTable->reloadData();
}

void shopLayer::_createBallTab() {
    m_bRubyTab = false;
    m_pBallTable = addTabTable(this, m_pPanel, m_pTabLayer[1]);
    m_pBallTable->reloadData();
    // The row of the ball in use is shown, with a whole row at the top of
    // the view: a list that opens on a sliver of cards reads as broken, and
    // one cut at its foot shows that it goes on.
    const int d = m_nOpenBall / 2;
    const float content = kBallRows * kBallRowHeight;
    const float view = m_pBallTable->viewSize().height;
    const int wholeRows = std::max(1, static_cast<int>(view / kBallRowHeight));
    const int top = std::clamp(d + 1 - wholeRows, 0, kBallRows - 1);
    // The offset runs from view - content, which shows the top of the list, up to 0, which shows
    // its foot. The view is about 950 high, so wholeRows is 3 and the content is 4500. For ball
    // 10, d is 5, top is 3 and the offset is about -2800: rows 3 to 5 show whole with part of row
    // 6 below. For d = 17 the sum is about 200, and the clamp holds it at 0.
    const float offset =
        std::clamp(view - content + kBallRowHeight * static_cast<float>(top), view - content, 0.0f);
    m_pBallTable->setContentOffset({0, offset});
    m_bRubyTab = true;
}

void shopLayer::_createPackageTab() {
    auto* layer = engine::Layer::create();
    const engine::Size size{697, 993.51f};
    layer->setContentSize(size);
    m_pPanel->addChild(layer, 1);
    m_pTabLayer[2] = layer;
    const auto& packages = hNetworkMessage::getInstance()->m_pPackageTable;
    const char* rubyImage[2] = {"shop/game_img_ruby5.png", "shop/game_img_ruby7.png"};
    const char* itemImage[2] = {"game/game_img_item1_0.png", "game/skill/game_img_item4_0.png"};
    for (int p = 0; p < 2; ++p) {
        engine::Scale9Sprite* back = plate("global/global_9_4.png", {653, 400});
        back->setPosition(size.width / 2, (p == 0 ? 0.73f : 0.27f) * size.height);
        layer->addChild(back);
        auto amountLabel = [](int n, float y, engine::Node* parent) {
            engine::Label* label = CLanguageManager::createLabel("common_30");
            label->setString("x " + std::to_string(n));
            label->setColor(kBrown);
            label->setAnchorPoint({0.5f, 0.5f});
            label->setPosition(parent->contentSize().width / 2, y);
            parent->addChild(label);
        };
        engine::Sprite* ruby = engine::Sprite::create(rubyImage[p]);
        ruby->setPosition(150, 300);
        back->addChild(ruby);
        amountLabel(packages[p].ruby, -42, ruby);
        const int counts[2] = {packages[p].item1, packages[p].item2};
        const float xs[2] = {350, 500};
        for (int i = 0; i < 2; ++i) {
            engine::Scale9Sprite* frame = plate("global/global_9_6.png", {76, 76});
            frame->setPosition(xs[i], 300);
            back->addChild(frame);
            engine::Sprite* icon = engine::Sprite::create(itemImage[i]);
            icon->setPosition(38, 38);
            frame->addChild(icon);
            amountLabel(counts[i], -50, frame);
        }
        engine::MenuItemSprite* buy = GlobalFun::GetInstance()->createLabelBtn(
            "shop_package_buy", [this](engine::Ref* sender) { ButtonCallback(sender); });
        // Codes 10 and 11 lead through ButtonCallback to products 9 and 10, and they are also the
        // slots that priceText expects.
        buy->setUserData(10 + p);
        buy->setPosition(653.0f / 2, 0.2f * 400);
        back->addChild(menuAtOrigin({buy}));
        GlobalFun::setBtnText(buy, priceText(10 + p));
        // Kept so that _refreshInAppPrice can change the text later without building the tab
        // again.
        m_aPackageBuy[p] = buy;
    }
}

void shopLayer::_reloadRubyTable() {
    m_bRubyTab = true;
    if (m_pRubyTable) m_pRubyTable->reloadData();
}

void shopLayer::_refreshInAppPrice() {
    _reloadRubyTable();
    // The ruby buttons get their prices from the rebuilt rows, but the package buttons live as
    // long as the tab and must have their text replaced in place.
    for (int p = 0; p < 2; ++p) GlobalFun::setBtnText(m_aPackageBuy[p], priceText(10 + p));
}

// One shop serves both lists, so the three table callbacks tell them apart by the pointer; a table
// other than the ruby one is treated as the ball list.
int shopLayer::numberOfCellsInTableView(engine::TableView* table) {
    return table == m_pRubyTable ? kRubyRows : kBallRows;
}

engine::Size shopLayer::tableCellSizeForIndex(engine::TableView* table, int) {
    return table == m_pRubyTable ? engine::Size{653, kRubyRowHeight} : engine::Size{100, kBallRowHeight};
}

engine::TableViewCell* shopLayer::tableCellAtIndex(engine::TableView* table, int index) {
    // A reused cell still holds the content of the row it showed before, so it is emptied first;
    // _rubyCell and _ballCell then fill it from nothing.
    engine::TableViewCell* cell = table->dequeueCell();
    if (cell)
        cell->removeAllChildren();
    else
        cell = engine::TableViewCell::create();
    return table == m_pRubyTable ? _rubyCell(cell, index) : _ballCell(cell, index);
}

engine::TableViewCell* shopLayer::_rubyCell(engine::TableViewCell* cell, int index) {
    // Rows count from 1 here, and the number serves as picture number, index into the ruby
    // amounts, button code and price slot. Row 1 is the video offer; rows 2 to 9 are sold as
    // products 1 to 8.
    const int row = index + 1;
    hNetworkMessage* hub = hNetworkMessage::getInstance();
    hGameControl* control = hGameControl::getInstance();
    engine::Scale9Sprite* back = plate("global/global_9_4.png", {653, 150});
    back->setPosition(348.5f, 75);
    cell->addChild(back);

    engine::Sprite* ruby = engine::Sprite::create("shop/game_img_ruby" + std::to_string(row) + ".png");
    ruby->setPosition(130, 75);
    back->addChild(ruby);
    // The key's text only stands for the amount, which replaces it.
    engine::Label* goods = CLanguageManager::createLabel("shop_goods");
    goods->setString(std::to_string(hub->m_pRubyTable[row]));
    goods->setAnchorPoint({0.5f, 0.5f});
    goods->setPosition(300, 75);
    goods->setColor(kBrown);
    back->addChild(goods);

    auto press = [this](engine::Ref* sender) { ButtonCallback(sender); };
    auto addBanner = [back](const char* image, const std::string& labelKey, const std::string& shown) {
        engine::Sprite* banner = engine::Sprite::create(image);
        banner->setAnchorPoint({0, 1});
        banner->setPosition(0, 150);
        back->addChild(banner, 2);
        engine::Label* label = CLanguageManager::createLabel(labelKey);
        if (!shown.empty()) label->setString(shown);
        // Along the middle of the corner's band (which rises at 40 degrees),
        // no longer than the band is where it is cut by the plate's edges.
        label->setAnchorPoint({0.5f, 0.5f});
        label->setPosition(44, 62);
        label->setRotation(-40);
        label->setColor(kWhite);
        banner->addChild(label);
        GlobalFun::fitLabel(label, 70);
    };
    if (row == 1) {
        addBanner("shop/shop_btn_free.png", "video_text_free", "");
        // A video must be loaded and at least one must be left for the player. If either is
        // lacking, the button shows the waiting text, turns grey and takes no taps.
        const bool ready = NativeUtil::isVideoOK() && control->m_nPlayVideoNum > 0;
        engine::Node* faces[2] = {plate("global/global_btn9_1.png", {180, 100}),
                                  plate("global/global_btn9_1.png", {180, 100})};
        for (engine::Node* face : faces) {
            if (ready) {
                engine::Sprite* icon = engine::Sprite::create("mainmenu/todaybonus/todaybonus_img_ad.png");
                icon->setPosition(90, 50);
                face->addChild(icon);
            } else {
                engine::Label* label = CLanguageManager::createLabel("video_text_be_ready");
                label->setAnchorPoint({0.5f, 0.5f});
                label->setPosition(90, 50);
                face->addChild(label, 1, kBeReadyTag);
            }
            engine::Sprite* badge = engine::Sprite::create("game/game_btn_tishidian.png");
            badge->setScale(1.2f);
            badge->setPosition(180, 102);
            face->addChild(badge, 2);
            engine::Label* count =
                engine::Label::createWithSystemFont(std::to_string(control->m_nPlayVideoNum), "Arial", 20);
            count->enableBold();
            count->setColor(kWhite);
            count->setPosition(180, 102);
            face->addChild(count, 3);
        }
        faces[1]->setCascadeColorEnabled(true);
        faces[1]->setColor(kPressedGrey);
        auto* video = engine::MenuItemSprite::create(faces[0], faces[1], press);
        video->setUserData(1);
        video->setPosition(0.8f * 653, 75);
        if (!ready) {
            // A disabled button still shows its normal face, so that face is greyed as well and
            // not just the pressed one.
            faces[0]->setCascadeColorEnabled(true);
            faces[0]->setColor(kPressedGrey);
            video->setEnabled(false);
        }
        back->addChild(menuAtOrigin({video}), 1);
        return cell;
    }
    if (row >= 5) addBanner("shop/shop_btn_bq.png", "shop_banner", m_sBonusText[row - 4]);
    engine::MenuItemSprite* buy = GlobalFun::GetInstance()->createLabelBtn("shop_buy", press);
    buy->setUserData(row);
    buy->setPosition(0.8f * 653, 75);
    GlobalFun::setBtnText(buy, priceText(row));
    back->addChild(menuAtOrigin({buy}), 1);
    return cell;
}

engine::TableViewCell* shopLayer::_ballCell(engine::TableViewCell* cell, int index) {
    const float width = 697;
    for (int i = 0; i < 2; ++i) {
        // Row 3, for example, holds balls 6 and 7. The place in the row, 0 or 1, becomes the
        // card's tag, by which update finds it again.
        ballSelectLayer* card = ballSelectLayer::createWithBallSelect(2 * index + i);
        if (!card) continue;
        card->setPosition((i == 0 ? 0.27f : 0.73f) * width, kBallRowHeight / 2);
        cell->addChild(card, 1, i);
    }
    return cell;
}

void shopLayer::refreshRubyPannel(float) {
    if (!m_pRubyPannel) return;
    if (auto* label = dynamic_cast<engine::Label*>(m_pRubyPannel->getChildByTag(kRubyLabelTag)))
        label->setString(std::to_string(hGameControl::getInstance()->m_nRuby));
}

// Handles at most one queued event per frame and leaves the others for the next ones. The event is
// taken off the queue only after it has been dealt with.
void shopLayer::update(float) {
    hGameControl* control = hGameControl::getInstance();
    if (control->m_aShopEventQueue.empty()) return;
    const int event = control->m_aShopEventQueue.front();
    if (event == ballSelectLayer::kEventNoRuby) {
        _showTab(101);
    } else if (event == ballSelectLayer::kEventBallChanged && m_pBallTable) {
        for (int row = 0; row <= kBallRows; ++row) {
            engine::TableViewCell* cell = m_pBallTable->cellAtIndex(row);
            // Rows scrolled out of view have no cell and can be skipped: they are drawn with the
            // present state when tableCellAtIndex builds them.
            if (!cell) continue;
            for (int i = 0; i < 2; ++i)
                if (auto* card = dynamic_cast<ballSelectLayer*>(cell->getChildByTag(i)))
                    card->resetBallStage();
        }
    }
    if (!control->m_aShopEventQueue.empty()) control->m_aShopEventQueue.pop_front();
}

void shopLayer::ButtonCallback(engine::Ref* sender) {
    playClick();
    // Between destroyShop and the removal a moment later the buttons can still be tapped; this
    // keeps such a tap from starting a purchase or a video.
    if (m_bClosing) return;
    const int code = codeOf(sender);
    if (code == 1) {
        NativeUtil::showVideo();
        // Stops a second tap while the video is under way. _videocallback reloads the list
        // whatever the result, which replaces this button with one in the right state.
        if (auto* item = dynamic_cast<engine::MenuItem*>(sender)) item->setEnabled(false);
    } else if (code >= 2 && code <= 11) {
        // A product number is one less than its button code, so buttons 2 to 11 ask for products 1
        // to 10.
        _purchase(code, code - 1);
    } else if (code == 100) {
        destroyShop();
    } else if (code >= 101 && code <= 103) {
        _showTab(code);
    } else if (code == NoticeLayer::kBuyBallConfirmed) {
        ballSelectLayer::buyBall(m_nAskedBall);
    }
}

void shopLayer::askBuyBall(int ball) {
    // One question at a time: a second one would overwrite m_nAskedBall, and confirming the first
    // would then buy the wrong ball.
    if (getChildByTag(kAskBallTag)) return;
    NoticeLayer* notice = NoticeLayer::createWithNotice(2, NoticeLayer::kWordBuyBall);
    if (!notice) return;
    notice->setMessageValue(hGameControl::getInstance()->getBallPrice(ball));
    m_nAskedBall = ball;
    addChild(notice, kAskBallZ, kAskBallTag);
}

// Starts a purchase and returns; the outcome comes later through _afterPurchase. The code is meant
// for the report, the product for the host.
void shopLayer::_purchase(int code, int product) {
    if (m_bPriceUnavailable) {
        TipsLayer::createWithType(2);
        _ReportVanticShop(3, code);
        return;
    }
    // A single purchase may be pending, as its product number is what the answer is matched
    // against. _removeJuhua sets it back to 0 on an answer or after the wait.
    if (m_nPendingProduct != 0) {
        engine::logf("[kyx] shop: product %d asked while product %d is being bought", product,
                     m_nPendingProduct);
        return;
    }
    _ReportVanticShop(1, code);
    _addJuhua();
    // Set before the message goes out, so that an answer arriving during the call would already
    // find the product it belongs to.
    m_nPendingProduct = product;
    hNetworkMessage::getInstance()->JniMessage(kHostPurchase, product);
}

void shopLayer::_afterPurchase(engine::Ref* data) {
    // Must be read first, because _removeJuhua clears m_nPendingProduct and no answer could be
    // matched afterwards.
    const int asked = m_nPendingProduct;
    _removeJuhua();
    auto* boxed = dynamic_cast<engine::BoxedValue*>(data);
    if (!boxed || boxed->value().type() != engine::Value::Type::Map) {
        engine::logf("[kyx] shop: purchase answer without its dictionary");
        return;
    }
    const engine::ValueMap& answer = boxed->value().asValueMap();
    const auto result = answer.find("result");
    const auto kind = answer.find("kind");
    // An answer without a kind counts as product 0, which is not a product this shop sells, so it
    // does not match a pending purchase.
    const int product = kind == answer.end() ? 0 : kind->second.asInt();
    if (product != asked) {
        // The hub has granted it; this shop only reports what it asked for.
        engine::logf("[kyx] shop: answer for product %d, which this shop did not ask for", product);
        return;
    }
    const bool success = result != answer.end() && result->second.asBool();
    // The report takes a button code, hence the + 1: product 9 becomes button 10, which
    // shopCodeForButton turns into 101.
    if (success && product >= 1 && product <= 10) _ReportVanticShop(2, product + 1);
    if (success) return;
    // A purchase that did not go through must say so: the spinner alone
    // going away looks like a purchase still under way.
    const auto cancelled = answer.find("cancelled");
    if (cancelled != answer.end() && cancelled->second.asBool()) {
        hNetworkMessage::getInstance()->setToastMsg(text("text_buy_cancelled"));
    } else {
        TipsLayer::createWithType(2);
    }
}

void shopLayer::_afterPullInAppInfo(engine::Ref* data) {
    _removeJuhua();
    auto* boxed = dynamic_cast<engine::BoxedValue*>(data);
    // The number decides: above 0 there are prices to show, below 0 later purchases are refused
    // with a tip, and 0 or an absent value leaves the buttons as they are.
    const int n = boxed ? boxed->value().asInt() : 0;
    if (n > 0) {
        _refreshInAppPrice();
    } else if (n < 0) {
        m_bPriceUnavailable = true;
    }
}

// Grants the reward only for a video watched to the required result; any other result, or none,
// just reloads the list.
void shopLayer::_videocallback(engine::Ref* data) {
    auto* boxed = dynamic_cast<engine::BoxedValue*>(data);
    const int result = boxed ? boxed->value().asInt() : 0;
    if (result == kVideoWatched) {
        hGameControl* control = hGameControl::getInstance();
        control->m_nPlayVideoNum = std::max(0, control->m_nPlayVideoNum - 1);
        control->addRuby(kVideoRubies);
        // The rubies are added and saved before the reward layer is scheduled, so what the player
        // gets does not hang on that layer being shown.
        control->gameData_Save(eSaveKind_Ruby, control->m_nRuby);
        control->_cacheRuby(kVideoRubies);
        control->checkVideoNum(1);
        scheduleOnce([](float) { RewardLayer::createWithRubys(kVideoRubies); }, 0.3f, "shopLayer::reward");
    }
    _reloadRubyTable();
}

void shopLayer::_addJuhua() {
    // Without a network a tip takes the place of the spinner, but the caller goes on: _purchase
    // still sends its message. With one, the tag test keeps a second spinner from being stacked on
    // the first.
    if (NativeUtil::getNetwork() == kNoNetwork) {
        TipsLayer::createWithType(3);
    } else if (!getChildByTag(kJuhuaTag)) {
        if (JuHuaLayer* spinner = JuHuaLayer::create()) addChild(spinner, kJuhuaZ, kJuhuaTag);
    }
    // Also without a spinner: a purchase the host never answers frees its
    // button after the same wait.
    scheduleOnce([this](float) { _removeJuhua(); }, kJuhuaSeconds, kCheckJuhua);
}

void shopLayer::_removeJuhua() {
    // The timer has to go together with the spinner. Left running, it could fire during a later
    // purchase and clear that one's pending product too early.
    unschedule(kCheckJuhua);
    if (engine::Node* spinner = getChildByTag(kJuhuaTag)) removeChild(spinner, true);
    // A purchase the host never answered may be asked again.
    m_nPendingProduct = 0;
}

// Action 1 stands for a purchase asked for, 2 for one that succeeded and 3 for one refused because
// prices are unavailable. The flag makes sure that just one success is reported as the first.
void shopLayer::_ReportVanticShop(int action, int item) {
    bool first = false;
    if (action == 2 && !m_bFirstPurchaseReported) {
        first = true;
        m_bFirstPurchaseReported = true;
    }
    ReportUtil::ReportVanticShop(action, shopCodeForButton(item), first, 0,
                                 hGameControl::getInstance()->getNowPlayStage());
}

void shopLayer::destroyShop() {
    if (m_bClosing) return;
    m_bClosing = true;
    // Ball at opening and ball at closing are compared, so switching to another ball and back
    // again does not trigger a change in the game.
    if (gameRunning() && hGameControl::getInstance()->m_nNowBallKind != m_nOpenBall)
        VortalinGame::getInstance()->setBallChange();
    // The close button calls this from its own callback, and the short delay keeps the shop and
    // that button alive until the callback has returned.
    scheduleOnce([this](float) { removeFromParent(); }, 0.05f, "shopLayer::close");
}

void shopLayer::onExit() {
    if (m_bObserving) {
        engine::NotificationCenter& notices = engine::NotificationCenter::instance();
        notices.removeObserver(this, "afterPurchase");
        notices.removeObserver(this, "afterPullInAppInfo");
        notices.removeObserver(this, "videocallback");
        // Together with the test above, this makes a further onExit pass over observers that are
        // already gone.
        m_bObserving = false;
    }
    if (engine::Node* spinner = getChildByTag(kJuhuaTag)) removeChild(spinner, true);
    unschedule(kRefreshRuby);
    unscheduleUpdate();
    engine::Node* parent = this->parent();
    if (gameRunning()) {
        VortalinGame* game = VortalinGame::getInstance();
        if (m_bPausedGame) {
            // The order is restored before a result screen is told about the closing, so
            // onShopClosed already finds the game in its former order. Clearing the flag keeps a
            // further onExit from writing eGameOrder_None into the game.
            game->m_nGameOrder = game->m_nSavedGameOrder;
            game->m_nSavedGameOrder = eGameOrder_None;
            m_bPausedGame = false;
        }
        // The shop may hang under a popup or directly under the game. In the first case that popup
        // is told; in the second, an open result screen is told, unless the game also has a child
        // tagged kPanel.
        if (parent && parent != game) {
            // A result screen's own shop: the result screen resumes its countdown.
            if (auto* owner = dynamic_cast<HudPopup*>(parent)) owner->onShopClosed();
        } else if (game->getChildByTag(hudtag::kResult) && !game->getChildByTag(hudtag::kPanel)) {
            if (auto* result = dynamic_cast<HudPopup*>(game->getChildByTag(hudtag::kResult)))
                result->onShopClosed();
        }
    }
    // Comes last, after the parent has been read and the popups have been told, while the shop is
    // still in its place in the tree.
    Layer::onExit();
}
