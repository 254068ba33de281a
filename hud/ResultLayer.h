// ResultLayer: the modal panel a finished single-player game shows over the
// game scene. It starts either as the continue offer of a lost classic or
// stage game (which, declined or timed out, turns itself into that game's
// final result) or directly as a final result: classic, hundred-ball or
// stage. Final results count the score up into the bonus gauge, a 100-point
// meter kept across games that pays rubies or items when it fills, and then
// offer exactly one way on: main menu, retry, next stage or another map. The
// continue offer (hud/ContinueOffer.h) and the bonus gauge
// (hud/BonusGauge.h) are units of their own, built into the layer's panel.
//
// The game scene owns it: it adds the layer as its own child at z 201 with
// tag hudtag::kResult, e.g.
//     addChild(ResultLayer::createWithClassic_continue(m_nTurnCount - 1), 201, hudtag::kResult);
// The layer reaches the scene only through its parent's GameUI hooks
// (setContinueGame, resetBlock, resetGameUI, setReviewLayer,
// leaveToMainMenu), and the back key and ruby refreshes reach the layer
// through HudPopup.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "hud/BonusGauge.h"
#include "hud/DailyBoard.h"
#include "hud/GameUI.h"

class ContinueOffer;

namespace engine {
class MenuItem;
class ProgressTimer;
class Scale9Sprite;
class Sprite;
}  // namespace engine

enum _gameResult {
    eGameResult_Clear = 0,
    eGameResult_Fail = 1,
};

// Children of the panel (and of the layer, where noted) found again by tag.
namespace resulttag {
constexpr int kScore = 10;
constexpr int kBestScore = 11;
// 12 and 15..17 are the bonus gauge's (bonustag in hud/BonusGauge.h).
constexpr int kRubyCount = 19;              // a child of the ruby display
constexpr int kShop = hudtag::kResultShop;  // a child of the layer
constexpr int kTrophy = 21;
constexpr int kShareMenu = 22;
constexpr int kFirstStarSlot = 23;  // 23, 24, 25
constexpr int kContinueTitle = 26;  // only while the continue offer shows
constexpr int kFinalPanel = 27;     // the panel's own tag in a final result
constexpr int kRubyDisplay = 28;
constexpr int kMultiPanel = 30;  // the panel's own tag in the versus result
constexpr int kMultiWinCount = 31;
constexpr int kMultiMyScore = 32;
constexpr int kMultiEnemyScore = 33;
constexpr int kMultiWinWord = 34;  // the word before the win count
constexpr int kDailyBoard = 29;    // the daily's board, a child of the panel
constexpr int kDailyDate = 35;     // the daily's date, under the title
constexpr int kDailyTitle = 36;
constexpr int kDailyOwnLine = 37;  // the band under the player's line, in the board
}  // namespace resulttag

class ResultLayer : public engine::Layer, public HudPopup {
  public:
    // Ruby prices of the first, second, ... continue of one game.
    static constexpr std::array<int, 10> nContinuePay = {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    // The price of the next continue after `continuesBought`; from the tenth
    // on it stays at the last entry.
    static int continuePrice(int continuesBought);

    // What the share button does where no host shares (the desktop keeps the
    // game's replay and a picture of the result). Empty: nothing.
    static void setShareHook(std::function<void()> hook);

    // The day's board on a daily challenge's result panel: a line saying
    // where the submission stands (the rank once ranked), then the top 10
    // with the player's own line marked, and that line again below them
    // when the player is not among them. Replaces an earlier one.
    void showDailyBoard(const DailyBoard& board);
    // The panel's size in a final result; a daily's is taller, for its board.
    static constexpr engine::Size kPanelSize{530, 700};
    static constexpr engine::Size kDailyPanelSize{530, 860};

    // Lays out once the text results show in fonts of their own (titles,
    // verdicts, the bonus gauge's name, the ruby count), so that the frame a
    // result opens in does not also find, open and first shape those fonts.
    // The game scene calls it while it is built. Shows and changes nothing.
    static void prepareText();

    // Each answers an auto-released layer, or nullptr when it cannot be built.
    // A lost classic game: the continue offer, then the classic result for
    // `score` (the turns survived).
    static ResultLayer* createWithClassic_continue(int score);
    // A lost stage game: the continue offer, then the stage result.
    static ResultLayer* createWithStage_continue(int stars, _gameResult result);
    // The hundred-ball volley is spent; `score` is the game's points.
    static ResultLayer* createWith100BallMode(int score);
    // The stage goal was reached with `stars`.
    static ResultLayer* createWithStageMode(int stars, _gameResult result);
    // The versus result: won when myScore >= enemyScore or the opponent left
    // (then no rematch).
    static ResultLayer* createWithMultiMode(int myScore, int enemyScore, bool opponentLeft);

    ~ResultLayer() override;
    bool init() override;

    // --- the variants; each builds into the panel the layer already has ---
    bool initWithContinue();
    bool initWithClassicMode(int score);
    // The daily challenge's result (hud/ResultDaily.cpp): the date, the
    // score, the bonus gauge and the day's board, empty until an answer.
    bool initWithDailyMode(const std::string& date);
    bool initWith100BallMode(int score);
    bool initWithStageMode(int stars, _gameResult result);
    bool initWithMultiMode(int myScore, int enemyScore, bool opponentLeft);
    // The versus result's opponent count, when its final one arrives after
    // the result was built; the verdict stays.
    void refreshMultiEnemyScore(int enemyScore);

    // The one handler of every button of the layer; dispatches on the user
    // data. After a leaving button nothing acts any more.
    void buttonCallback(engine::Ref* sender);
    // The continue offer was declined or ran out: the panel becomes the final
    // result and "afterContinueEnd" is posted. Does nothing in a final result.
    void nextResultLayer();
    // Closes the layer's own shop, else acts as the exit button.
    void backKeyCallback();

    // --- bonus gauge ---
    // Adds one gauge point now and `n` - 1 more, 0.05 s apart; pays the half
    // reward at 50 and the full one at 100.
    void addBounsPoint(engine::Node* sender, int n);
    void itemGetEffect(_itemGaugeEffect effect);
    // Rebuilds the two reward icons over the gauge.
    void setGetItem();
    // The end-of-count step: offers the review prompt when due and enables the
    // buttons. Runs once, and only after the count-up, every bonus point and
    // every star animation have finished.
    void buttonCreateFun();

    // --- HudPopup ---
    void onBackKey() override { backKeyCallback(); }
    void refreshRubyPannel(int kind) override;
    // Resumes the continue timer that a shop opened for lack of rubies paused.
    void onShopClosed() override;

    std::string typeName() const override { return "ResultLayer"; }

    // --- state, in the order the screen's description gives it ---
    int m_nContinueKind = 0;
    int m_nFinalScore = -1;
    int m_nShownScore = -1;
    int m_nOldBest = -1;
    bool m_bButtonsReady = false;
    bool m_bLocked = false;
    engine::Scale9Sprite* m_pPanel = nullptr;
    engine::Scale9Sprite* m_pGaugeBg = nullptr;
    engine::ProgressTimer* m_pGauge = nullptr;
    engine::MenuItem* m_pShareBtn = nullptr;
    engine::MenuItem* m_pExitBtn = nullptr;
    engine::MenuItem* m_pMainBtn = nullptr;
    int m_nStars = 0;
    int m_nGameResult = -1;

  private:
    ResultLayer() = default;
    template <class Build>
    static ResultLayer* createWith(Build build);

    void setCommonUI(engine::Size size = kPanelSize);
    void initRubyPannel();
    void refreshRubyPannel(float dt);
    engine::MenuItem* makeRetryBTN(const std::string& picture = "game/result/result_btn_retry.png");
    engine::MenuItem* makeImageButton(const std::string& image);
    engine::MenuItem* addToPanel(engine::MenuItem* button, int userData, engine::Vec2 position,
                                 int menuTag = -1);
    void addFinalButtons(int mainUserData, const std::string& mainPicture);
    void addBonusGauge(float heightFraction);
    engine::Node* addTitle(const std::string& textKey, engine::Vec2 position, int tag = -1);

    void updateScore(float dt);
    void updateScore_100Ball(float dt);
    void finishCount();
    // Runs the rest of the count-up at once, with every bonus point it gives.
    void countToTheEnd();
    void viewStarBustEffect(engine::Node* sender);
    void destroyImg(engine::Node* sender);
    void animateNewStars(int held);
    void gaugeAniEndAction();
    void setRiviewLayer();

    void buyContinue();
    bool openShop();
    void delayContinueGame();
    // Runs a leaving action (13 main menu, 14 retry, 15 next stage) on the
    // next frame, after a due break point 0.4 s later.
    void leaveWith(int code, bool breakPointFirst);
    void delayEventAction(engine::Node* sender, int code);

    GameUI* game() const;

    friend class ContinueOffer;
    // The parts of the panel with rules of their own: the continue offer
    // while it shows, the bonus gauge of a final result.
    std::unique_ptr<ContinueOffer> m_continueOffer;
    std::unique_ptr<BonusGauge> m_bonusGauge;

    // Outstanding work that must end before the buttons are enabled.
    bool m_bCountDone = false;
    int m_nPendingBonus = 0;
    int m_nPendingStars = 0;
};
