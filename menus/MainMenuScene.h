// MainMenuScene: the hub between games. A title, the ruby balance, the star
// total, the countdown of the returning-player bonus, the stage map as a
// snaking path of cards in a scrolling table, and the buttons that start the
// classic and 100-ball modes or open the shop, the check-in, the options and
// the quit dialog. While an account login runs it shows the waiting dialog,
// and it switches to a versus match when the host announces one.
//
// scene() hangs one layer on a new scene at z 0 with tag kSceneTag, where
// other screens find it. The layer is the stage table's data source; the
// table never outlives it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/Event.h"
#include "engine/Node.h"
#include "engine/TableView.h"

class OptionSidebarLayer;

class MainMenuScene : public engine::Layer,
                      public engine::TableViewDataSource,
                      public engine::TableViewDelegate {
  public:
    static engine::Scene* scene();
    static MainMenuScene* create();
    MainMenuScene();
    bool init() override;

    // Layout steps of init().
    void MainMenu_UISet();
    void initTableView();
    void initRubyPannel();
    void initTotalStar();

    // The one handler of the layer's buttons, told apart by their user data
    // (the button codes below). Does nothing once the layer is leaving.
    void MenuCallback(engine::Ref* sender);
    void onKeyReleased(engine::KeyCode code, engine::Event* event);

    // Timers.
    void refreshCash(float dt);
    void refreshAddBall(float dt);
    void bonusCheck(float dt);
    void JniMegCheckFun(float dt);
    void update(float dt) override;

    // The login dialog, driven by the login notifications.
    void showLoginDialog(engine::Ref* sender);
    void afterLoginSuc(engine::Ref* sender);
    void afterLoginFail(engine::Ref* sender);
    void _afterLoginSuc(float dt);

    // The stage table: one row of five cards per 5 stages, row 0 at the bottom.
    int numberOfCellsInTableView(engine::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, int index) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, int index) override;

    // The bonus label for R seconds left (R >= 0): whole hours while at least
    // one is left, then minutes while more than a minute is, then seconds.
    static std::string addBallCountdownText(std::int64_t remainingSeconds);

    // How the Daily button starts the day's challenge: the program installs
    // its own start (which records the day's start for the replay the
    // server verifies); without one the game starts it directly.
    using DailyStarter = std::function<bool(std::string& error)>;
    static void setDailyStarter(DailyStarter starter);

    engine::TableView* stageTable() const { return m_pStageTable; }
    OptionSidebarLayer* optionSidebar() const { return m_pOptionSidebar; }
    bool isBusy() const { return m_bBusy; }
    std::string typeName() const override { return "MainMenuScene"; }

    // Button codes (the buttons' user data).
    enum eMainMenuButton {
        eMainMenuBtn_Classic = 1,
        eMainMenuBtn_100Ball = 2,
        eMainMenuBtn_Shop = 4,
        eMainMenuBtn_Ball = 5,
        eMainMenuBtn_Share = 9,
        eMainMenuBtn_Option = 13,
        eMainMenuBtn_Exit = 14,
        eMainMenuBtn_DailyBonus = 24,
        // The day's challenge and a quick versus match, beside the check-in.
        eMainMenuBtn_DailyChallenge = 25,
        eMainMenuBtn_Versus = 26,
    };

    static constexpr int kSceneTag = 1512;
    // Children of the layer found again by tag or name.
    static constexpr int kTagRubyPanel = 11;
    static constexpr int kTagRubyLabel = 10;  // inside the ruby panel
    static constexpr int kTagStarLabel = 12;
    static constexpr int kTagPopup = 14;       // shop or quit dialog
    static constexpr int kTagDailyBonus = 15;  // daily check-in
    static constexpr const char* kAddBallName = "addball";
    static constexpr const char* kDailyBonusName = "DailyBouns";
    static constexpr float kRowHeight = 155;
    static constexpr int kStagesPerRow = 5;

  protected:
    ~MainMenuScene() override;

  private:
    void openDailyBonus();
    void openExitDialog();
    // The shop on tab (1 balls, else rubies) at z 7, tag kTagPopup.
    void openShop(int tab);
    void startGame(int gameMode);
    void observeLogin();
    void removeLoginSpinner();
    void removeRetryTip();

    bool m_bBusy = false;
    int m_nShowRuby = 0;
    engine::TableView* m_pStageTable = nullptr;
    OptionSidebarLayer* m_pOptionSidebar = nullptr;  // a child of this layer
    float m_fTableBottom = 0;
    float m_fTableTop = 0;
    engine::Node* m_pTitle = nullptr;
    float m_fBarCenterY = 0;
    engine::Ptr<engine::EventListenerKeyboard> m_pKeyListener;
    // Milliseconds; 0 when this menu did not wait for a login.
    std::int64_t m_nLoginStartTime = 0;
    bool m_bLoginDialogPending = false;
    bool m_bRetryTipPending = false;
    bool m_bObservingLogin = false;
    // Kept while on screen; their parents own them.
    engine::Ptr<engine::Node> m_pLoginSpinner;
    engine::Ptr<engine::Node> m_pRetryTip;
};
