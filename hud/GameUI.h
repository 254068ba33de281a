// GameUI: the HUD layer the game scene derives from. It owns everything on
// the game screen that is not the board: background, side walls and their
// filler tiles, the top bar with the HUD line (buttons and score), the bottom
// bar and the control row, the start banner, the dispatch of every HUD
// button and of the device back key. It also holds the scene's phase, the
// game order, and the counters and layout values the derived scene reads and
// writes directly.
//
// The derived scene (VortalinGame) builds the object, calls GameUI::init()
// from its own init() and drives the game order. GameUI never includes the
// scene's headers: where the HUD must reach the scene it calls the virtual
// hooks of the "Scene hooks" section, which the scene overrides. Screens that
// sit above the game in the library order (the shop, the main menu) are
// reached through GameUI::screens(), filled in by the application.
//
// The class spans three files: GameUI.cpp (the screen, the buttons, the game
// order), GameUIItems.cpp (the item bar, its cool-downs and the item-use
// counters) and GameUIHints.cpp (hints, stage preview, skin switch).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Geometry.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "widgets/NoticeLayer.h"

// The game scene's phase. Every gameplay and HUD operation consults it.
enum _gameOrder {
    eGameOrder_None = 0,
    eGameOrder_VersusWait = 1,
    eGameOrder_VersusMatched = 2,
    eGameOrder_Ready = 3,
    eGameOrder_Shoot = 4,
    eGameOrder_AimCancel = 5,
    eGameOrder_FirstLanded = 6,
    eGameOrder_Collect = 7,
    eGameOrder_BonusWait = 8,
    eGameOrder_RowAdvance = 9,
    // Never entered; counted as playing by isPlayGame().
    eGameOrder_Reserved = 10,
    eGameOrder_Pause = 11,
    eGameOrder_GameOver = 12,
};

// The item codes: the user data of the item bar's buttons, the item types
// VortalinGame::useItemByType performs (eItem_Shake..eItem_Iron) and the
// types of the item-use reports (eItem_Shake..eItem_Relive).
enum _itemType {
    eItem_Joystick = 10,  // switches the control row to joystick aiming
    eItem_Shake = 11,
    eItem_AddBall = 12,
    eItem_Clear = 13,
    eItem_Ray = 14,
    eItem_Iron = 15,
    eItem_Undo = 16,
    eItem_JoystickBack = 17,  // leaves joystick aiming
};

// The continue bought on the result screen, as the item-use reports count
// it: the report type after eItem_Undo. No button has this meaning (the
// leave-joystick button's code is the same number), so it is not one of
// the codes above.
inline constexpr int eItem_Relive = 17;

// One of the five items of the bar.
constexpr bool isItemType(int type) {
    return type >= eItem_Shake && type <= eItem_Iron;
}
// An item's index in hGameControl::m_aItemNum (its code minus 10); the
// counts' save kinds are the item codes themselves.
constexpr std::size_t itemNumIndex(int type) {
    return static_cast<std::size_t>(type - 10);
}

// The two sides of a versus match.
enum _whoIsKind { eWhoIs_Me = 0, eWhoIs_Enemy = 1 };

// Tags of the scene's children that several screens look up.
namespace hudtag {
constexpr int kNewDot = 100;  // a child of the item-information button
constexpr int kPanel = 104;   // pause or item-information panel
constexpr int kResult = 105;
constexpr int kVersusNotice = 106;
constexpr int kReviewPrompt = 107;
constexpr int kStageNumber = 108;  // "Stage N" above the star gauge
constexpr int kClassicBestScore = 109;
constexpr int kClassicScore = 110;
constexpr int kStageScore = 111;
constexpr int kStartBanner = 112;
constexpr int kBallCount = 113;  // the scene's ball-count label
constexpr int kCooldown = 114;   // a child of an item button
constexpr int kShop = 116;
constexpr int kStarGauge = 117;
constexpr int kStagePreview = 118;
constexpr int kDim = 120;
constexpr int kTouchDim = 121;
constexpr int kVersusGauge = 122;
constexpr int kVersusGaugeBg = 123;
constexpr int kVersusMyPanel = 124;
constexpr int kVersusEnemyPanel = 125;
constexpr int kMessageBg = 126;
// 127 to 130 are the game scene's own (warning, pickups, speed-up, shake).
// The versus screen's way out, above the local flag, and the question it asks
// while the match runs.
constexpr int kVersusLeave = 135;
constexpr int kVersusLeaveAsk = 136;
constexpr int kJoystickBar = 131;
constexpr int kJoystickBase = 132;
constexpr int kTutorialHand = 133;
constexpr int kTutorialHand2 = 134;
constexpr int kTopBar = 600;
constexpr int kBottomBar = 601;
constexpr int kBackground = 602;
constexpr int kLeftWall = 605;
constexpr int kRightWall = 606;
constexpr int kLowerFiller = 607;  // + tile index
constexpr int kUpperFiller = 617;  // + tile index
constexpr int kInvitation = 1212;  // on the running scene
// The shop a result screen opens inside itself.
constexpr int kResultShop = 20;
}  // namespace hudtag

// A popup the HUD finds by tag (panel 104, result 105, shop 116) and talks to
// without knowing its class.
class HudPopup {
  public:
    virtual ~HudPopup() = default;
    // The device back key reached this popup.
    virtual void onBackKey() {}
    // Rubies changed behind the popup's back (a purchase in the host).
    virtual void refreshRubyPannel(int /*kind*/) {}
    // A shop the popup opened inside itself has closed; the shop calls this on
    // its parent as it goes.
    virtual void onShopClosed() {}
};

class StageTimePannelLayer;
namespace engine {
class ProgressTimer;
class Sprite;
}  // namespace engine

class GameUI : public engine::Layer, public NoticeParent {
  public:
    // The screens above the game (the in-game shop, the main menu). The
    // application fills them in at start-up; an empty one does nothing.
    struct Screens {
        // Opens the in-game shop on `tab` over `game` (tag 116).
        std::function<void(GameUI& game, int tab)> openShop;
        std::function<void()> closeShop;
        std::function<engine::Scene*()> mainMenuScene;
        // A new shop popup on `tab` for a popup that hangs it inside itself
        // (the result screen's own shop, tag 20); nullptr, or empty, while
        // there is no shop.
        std::function<engine::Node*(int tab)> createShop;
    };
    static Screens& screens();

    GameUI();

    // Builds the whole HUD for the game mode of hGameControl. False only when
    // the base layer cannot be initialised.
    bool init() override;

    // --- game order ---
    void setGameOrder(_gameOrder order);
    // The form bound into timed actions; `sender` is ignored.
    void setGameOrder(engine::Node* sender, _gameOrder order);
    // Scheduled 0.2 s after a volley or an undo settled. Asking for Ready
    // re-enables the items, unless the result screen's own shop is open over
    // a paused game, in which case Ready only becomes the order to restore.
    void setGameOrder_Callback(engine::Node* sender, _gameOrder order);
    // True in the orders of a game in play: 3, 4, 6, 7, 8, 9 and 10.
    bool isPlayGame() const;

    // --- HUD refresh ---
    void resetClassicScore();
    // Shows m_nScore with a short bounce of 5 units.
    void resetStageScore();
    // Moves the stage star gauge to `score`; nothing outside stage mode.
    void setBreakBlockScore(int score);
    // The stars the stage score has earned, 1..3; 0 without a star gauge.
    int getNowStarNum();
    // Removes `child` from the scene; the last step of short effects.
    void destroyImg(engine::Node* child);

    // --- start of a game ---
    // Start banner over a dimmed, touch-proof screen, then startCallback().
    void gameStartAction();
    // Start without banner after the stage preview; playable on the next frame.
    void gameStartAction_Stage();
    // Makes the game playable: removes banner and dim, order Ready.
    void startCallback();

    // --- buttons and popups ---
    // The one handler of every HUD button; dispatches on the user data.
    void MenuCallback(engine::Ref* sender);
    // Opens the pause panel unless a panel (tag 104) is already open.
    void setGamePause();
    // Restarts the current game in place; `abandoned` when a running game is
    // given up (retry from the pause panel).
    void resetGameUI(bool abandoned);
    void resetShopRuby();
    // Replaces the running scene by the main menu and drops the scene
    // instance; nothing of this object may be used afterwards.
    void leaveToMainMenu();

    // --- versus: the match's HUD ---
    // Versus set-up of the HUD: the item row off, the time gauge filled.
    virtual void setMultiI();
    void initMulti_TimeGauge();
    // Moves the time gauge to `percent` in 0.5 s.
    void setMulti_Timer(float percent);
    // One tick a second of the match's clock: the gauge, the score sent (25),
    // the red blink under 10 %, and the end when it is empty.
    void startMulti_Timer();
    void stopMulti_Timer();
    void updateMulti_TimeGauge(float dt);
    // The match introduction; 1.3 s later multiGameStart() makes it playable.
    void multiMsg_MatchInfo();
    void multiGameStart();
    void initMultiPannelInfo();
    // "score/target" in the side's panel; nothing while there is none.
    void setMultipannelInfo(_whoIsKind who, int score);
    // The daily challenge's date while one is played, else "": a daily keeps
    // its own best, apart from the classic one.
    virtual std::string dailyDate() const { return {}; }
    // The score the day's scored attempt has reached while it is played,
    // or -1 (no daily, a practice attempt, or an attempt already ended).
    virtual int dailyScoreReached() const { return -1; }
    // The player ends the scored attempt where it stands (the pause panel's
    // leave, confirmed): the score reached is its result, as at a game over.
    virtual void endDailyByLeaving() {}
    // A new sprite of the side's flag, "flag/zz.webp" when its nation has none.
    static engine::Sprite* getMultiInfoImg(_whoIsKind who);
    engine::ProgressTimer* multiGauge() const;
    // The match is over (time up, opponent finished or left): the scene
    // recalls the balls and shows the versus result.
    virtual void endVersusMatch(bool /*opponentLeft*/) {}
    // The time gauge has run out on this side.
    virtual void versusTimeUp() { endVersusMatch(false); }
    // Sends this side's count (host message 25) when it changed since the
    // last one sent, so that the other side's result has it.
    void sendMatchScore();

    // --- versus: waiting and leaving ---
    // Enters the waiting order and shows the waiting message; 20 s later,
    // unless the match has begun or ended, message 66 goes to the host.
    virtual void multiMsg_Waiting();
    // The waiting time-out: tells the host (66) that nobody was matched.
    void delayTimeOver(float dt);
    void cancelDelayTimeOver();
    // The leave button of the versus screen, in the top bar above the local
    // flag. Before the match starts and once it is over it leaves at once;
    // while the match runs it asks first (notice 23, tag 136).
    void showVersusLeaveButton(bool shown);
    // Whether the player may leave the versus screen without being asked:
    // before the match starts and once it is over, not while it runs.
    bool canLeaveVersus() const;
    // Leaves the versus match for the main menu, telling the host (31);
    // nothing of this object may be used afterwards.
    void leaveVersus();
    // The leave button was pressed: leave, or ask while the match runs.
    void pressVersusLeave();
    // The answer of a notice this screen asked (a confirmed leave of the match).
    void ButtonCallback(engine::Ref* sender) override;

    // --- Scene hooks the result screens call; the derived scene overrides ---
    // A continue was paid for: clear the bottom lines and hand the turn back.
    virtual void setContinueGame() {}
    // Adds the review prompt (tag 107) over the result screen.
    virtual void setReviewLayer() {}
    // Versus: start the rematch.
    virtual void resetMultiGame() {}
    // Rebuild the board and the scene's counters for a retry or the next
    // stage; `abandoned` reports a given-up attempt.
    virtual void resetBlock(bool /*abandoned*/) {}
    // The play-time clock stops while the pause panel is open and runs again
    // when the player continues.
    virtual void onPause() {}
    virtual void onResume() {}

    // --- item use bookkeeping ---
    // Counts one use of item type eItem_Shake..eItem_Relive in this game.
    void _ReportProp(int type);
    // Adds the rubies an item use cost to this game's total.
    void _ReportVanticUseProp(int type, int rubies);
    // Zeroes the per-game use counters of the item types.
    void _ClearPropCounter();
    // Stage mode: the event-service record of a finished attempt's item use.
    void _ReportVanticUsePropSumCount(int outcome);
    // The stage's computed events: the sum of the uses, and each item's uses.
    void _ReportUsePropSumCount(bool finished);
    void _ReportUseEachPropInEachStage(bool finished);

    // --- the item bar and control row ---
    // The items face: joystick button and five item buttons in one menu, and
    // the hidden leave-joystick button.
    void makeSkillButton();
    // (Re)builds the undo button below the screen; grey when it is unaffordable.
    void refreshItemUndo();
    // Slides the control row to the items face (true, a turn begins) or the
    // recall/undo face (false, a volley was fired). The second argument is
    // kept for the callers' sake and has no effect.
    void setItemUse(bool itemsFace, bool animated);
    // End of a slide of `menu` towards `itemsFace`; nothing when the row has
    // been switched again since.
    void btnMoveCallback(engine::Node* menu, bool itemsFace);
    // Starts the after-use lock of item `type`: a one-second overlay for the
    // shake and the clear, grey for the rest of the turn for the others.
    void setItems_CooltimeByType(int type);
    // End of a cooldown: the button is live again and `child` goes.
    void destroyNodeImg(engine::Node* child, engine::Node* button);
    // Versus: redraws the free-recall label of the recall button on a change.
    void refreshReturnBtn();
    // The skin switch: light (false) or dark (true) for the whole game screen,
    // saved at once. Ignored while the switch's one-second lock runs.
    void setDarkMode(bool dark);
    // The animated hints of stages 1 (aiming) and 2 (joystick); nothing on
    // any other stage or outside stage mode. They stay until a HUD button,
    // a touch on the field or a restart removes them.
    void viewTutorial();
    // The stage map in miniature over a dimmed, touch-proof screen; 1.8 s
    // later gameStartAction_Stage() removes it and starts the game. Call it
    // while every block of the map is still in the column stocks.
    void showMiniMap();
    // Redraws the count or price of one item button.
    void refreshItemByType(int type);

    // The height `fraction` of the top bar above the HUD line. The bar's part
    // above the HUD line's buttons (about 0.2 to 0.75) holds the versus leave
    // button, the speed-up banner and the daily's practice note.
    float aboveHudLine(float fraction) const { return m_fHudY + fraction * m_fTopBarHeight; }

    std::string typeName() const override { return "GameUI"; }

    // --- fields, read and written directly by the derived scene ---
    engine::MenuItem* m_pPauseBtn = nullptr;
    engine::MenuItem* m_pVersusLeaveBtn = nullptr;
    float m_fTopBarHeight = 222;
    engine::MenuItem* m_pDarkModeBtn = nullptr;
    int m_nCols = 0;
    int m_nRows = 0;
    int m_nProgressCount = 0;
    int m_nTargetCount = 0;
    // What the next block broken in this volley adds to the score, after the
    // scene adds 10 to it.
    int m_nComboPoint = 0;
    int m_nScore = 0;
    // 0 no aiming touch, 1 direct aiming, 2 joystick aiming.
    int m_nTouchMode = 0;
    float m_fHudY = 0;
    float m_fBottomBarY = 0;
    int m_nTurnCount = 0;
    // Volleys fired in this game (undone ones too): the stage records carry it.
    int m_nVolleysFired = 0;
    int m_nFreeRecall = 1;
    engine::MenuItem* m_pRecallBtn = nullptr;
    engine::MenuItem* m_pUndoBtn = nullptr;
    // The daily challenge's standard kit: the player's items, rubies, ball
    // and ball bonus take no part, so every player starts the same game.
    // Set by the scene before init().
    bool m_bStandardKit = false;
    engine::MenuItem* m_pBallChangeBtn = nullptr;
    engine::MenuItem* m_pJoystickBackBtn = nullptr;
    engine::MenuItem* m_pInfoBtn = nullptr;
    engine::MenuItem* m_pJoystickBtn = nullptr;
    std::array<engine::MenuItem*, 5> m_pItemBtn{};
    bool m_bItemUse = false;
    engine::EventListenerKeyboard* m_pKeyListener = nullptr;
    _gameOrder m_nSavedGameOrder = eGameOrder_None;
    _gameOrder m_nGameOrder = eGameOrder_None;
    engine::Size m_szItemBtn;
    engine::Size m_szBottomBar;
    float m_fControlY = 0;
    // Uses of item types eItem_Shake..eItem_Relive in this game, index
    // type - eItem_Shake.
    std::array<int, 7> m_nPropCount{};
    int m_nPropRuby = 0;

  protected:
    ~GameUI() override;

    // Removes every child of `parent` that carries `tag`.
    static void removeAllChildrenByTag(engine::Node* parent, int tag);
    // A button that can no longer be pressed, shown grey.
    static void greyOut(engine::MenuItem* button);

    // --- Scene hooks: the derived scene overrides these ---
    // Recall the balls of the volley (recall button).
    virtual void setBallCollect() {}
    // Buy and perform an undo.
    virtual void setUndo() {}
    // Whether setUndo would undo now (a volley in flight, rubies enough); the
    // HUD reports and counts only an undo that happens.
    virtual bool canUndo() const { return true; }
    // Perform item `type` (isItemType) after the HUD charged it.
    virtual void useItemByType(int /*type*/) {}
    virtual int getTargetScore() { return 0; }
    // Versus: build the versus HUD, then enter the waiting state. Called from
    // GameUI::init(), so before the rest of the derived scene's init().

    // Drop the one live scene instance before leaving for the main menu.
    virtual void destroySceneInstance() {}
    // The stage map as the preview draws it: one entry per column, bottom row
    // first, the sprite of each block in the column's stock and nullptr for
    // an empty cell. The sprites are only read during showMiniMap().
    virtual std::vector<std::vector<engine::Sprite*>> stageMapSprites() { return {}; }
    // The skin changed: the scene re-skins what it draws itself.
    virtual void onSkinChanged() {}

    // --- Panels of the HUD (tag 104); nullptr in the versus match, which has neither ---
    virtual engine::Node* createPausePanel();
    virtual engine::Node* createItemInfoPanel();

  private:
    void setCommonUI();
    void setClassicUI();
    void set100BallUI();
    void setStageUI();

    void addWallFillers(float windowHeight);
    engine::MenuItem* addHudButton(const std::string& image, int userData, engine::Vec2 position);
    engine::MenuItem* placeInMenu(engine::MenuItem* button, int userData, engine::Vec2 position);
    engine::MenuItemSprite* tintedButton(const std::string& image, int userData);
    void addStageScoreLabel(float scale);
    engine::Vec2 stageScorePosition() const;
    int classicBestScore() const;
    StageTimePannelLayer* starGauge() const;

    // Steps of MenuCallback once the button's code is known.
    void dispatchButton(int code);
    void openPausePanel();
    void openItemInfo();
    HudPopup* popupByTag(int tag) const;
    // Item bar presses: eItem_Joystick..eItem_JoystickBack.
    void pressItemBar(int code);
    void useItemButton(int type);
    void showJoystickFace(bool joystick);
    engine::MenuItem* itemButton(int type) const;
    engine::MenuItemSprite* itemBackground(int userData);
    // Steps of setDarkMode once the skin is stored.
    void lockSkinButton();
    void reskinScreen();
    void reskinControlRow();

    // The item row's menu and the leave-joystick menu; nullptr without items.
    engine::Node* m_pItemMenu = nullptr;
    engine::Node* m_pJoystickBackMenu = nullptr;
    void onKeyReleased(engine::KeyCode code, engine::Event* event);
};
