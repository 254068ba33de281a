// The modal store, opened over the main menu, over a running game or inside a
// result screen. Three tabs: rubies (bought through the host's store, or ten
// for a reward video), the 36 ball skins (bought with rubies and chosen for
// play) and two packages. Real-money purchases are sent to the host as
// product indices; the host hub grants them and posts "afterPurchase", so
// the shop only shows a spinner and reports. The caller adds the shop at its
// own z-order and tag and the shop removes itself when closed.
//
// ballSelectLayer is one ball card of the ball tab; its menu item carries the
// user data 1000 + the ball index.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/TableView.h"
#include "hud/GameUI.h"
#include "widgets/NoticeLayer.h"

class ballSelectLayer : public engine::Layer {
  public:
    // Nullptr for a ball outside 0..35.
    static ballSelectLayer* createWithBallSelect(int ball);
    bool initWithBallSelect(int ball);
    // Redraws the card when the ball's state changed since it was last drawn.
    void resetBallStage();
    // An owned ball is put in use at once; an unowned one the player can pay
    // for is asked about first (the shop's question), then bought by buyBall.
    void MenuCallback(engine::Ref* sender);
    // Spends the ball's price and puts it in use; nothing when it is owned
    // or the rubies do not reach.
    static void buyBall(int ball);
    static void _ReportBuyBall(int ball);

    int ball() const { return m_nBall; }
    std::string typeName() const override { return "ballSelectLayer"; }

    static constexpr int kUserDataBase = 1000;
    static constexpr int kEventNoRuby = 1517;
    static constexpr int kEventBallChanged = 1518;

  private:
    int m_nBall = 0;
    int m_nDrawnState = -1;
    engine::Node* m_pCard = nullptr;
};

class shopLayer : public engine::Layer,
                  public HudPopup,
                  public engine::TableViewDataSource,
                  public engine::TableViewDelegate,
                  public NoticeParent {
  public:
    // tab 1 opens on the balls, anything else on the rubies.
    static shopLayer* createWithShop(int tab);
    bool initWithShop(int tab);
    // As if the close button was pressed.
    void destroyShop();
    void refreshRubyPannel(float dt);
    void refreshRubyPannel(int) override { refreshRubyPannel(0.0f); }
    void onBackKey() override { destroyShop(); }
    void ButtonCallback(engine::Ref* sender) override;
    // Opens the question whether to buy `ball`; its "yes" buys it.
    void askBuyBall(int ball);
    void update(float dt) override;
    void onExit() override;

    int numberOfCellsInTableView(engine::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, int index) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, int index) override;

    std::string typeName() const override { return "shopLayer"; }

    // The tab now shown: 101 rubies, 102 balls, 103 packages.
    int shownTab() const { return m_nShownTab; }
    engine::TableView* ballTable() const { return m_pBallTable; }
    bool m_bRubyTab = true;
    bool m_bPriceUnavailable = false;
    bool m_bClosing = false;
    int m_nOpenBall = 0;

    static constexpr int kJuhuaTag = 619;
    static constexpr int kJuhuaZ = 205;
    // The question before a ball is bought, above the whole shop.
    static constexpr int kAskBallTag = 620;
    static constexpr int kAskBallZ = 206;
    static constexpr int kRubyLabelTag = 10;
    static constexpr int kBeReadyTag = 200;
    static constexpr float kJuhuaSeconds = 5.0f;
    // Host message that starts a purchase of a product index.
    static constexpr int kHostPurchase = 51;

    // The shop code of the reports for a button code.
    static int shopCodeForButton(int code);
    // The price text of a slot, or the localized "text_buy" when the host
    // gave none.
    static std::string priceText(int slot);

  private:
    void _showTab(int code);
    engine::Node* _createTab(const std::string& icon, const std::string& labelKey, int code);
    void _createRubyTab();
    void _createBallTab();
    void _createPackageTab();
    void _refreshInAppPrice();
    void _reloadRubyTable();
    void _purchase(int code, int product);
    void _addJuhua();
    void _removeJuhua();
    void _ReportVanticShop(int action, int item);
    void _afterPurchase(engine::Ref* data);
    void _afterPullInAppInfo(engine::Ref* data);
    void _videocallback(engine::Ref* data);
    engine::TableViewCell* _rubyCell(engine::TableViewCell* cell, int index);
    engine::TableViewCell* _ballCell(engine::TableViewCell* cell, int index);

    engine::Node* m_pPanel = nullptr;
    std::array<engine::MenuItemSprite*, 3> m_pTabBtn{};
    std::array<engine::Node*, 3> m_pTabLayer{};
    engine::TableView* m_pRubyTable = nullptr;
    engine::TableView* m_pBallTable = nullptr;
    engine::Node* m_pRubyPannel = nullptr;
    std::array<std::string, 8> m_sBonusText;
    // The packages' buy buttons, whose labels show the prices.
    engine::MenuItemSprite* m_aPackageBuy[2] = {nullptr, nullptr};
    int m_nShownTab = 101;
    bool m_bPausedGame = false;
    bool m_bFirstPurchaseReported = false;
    // The product a purchase was sent for and not yet answered (0 none); a
    // second tap meanwhile sends nothing.
    int m_nPendingProduct = 0;
    int m_nAskedBall = -1;
    bool m_bObserving = false;
};
