// The game scene: one object that owns the board (grid of blocks and the
// column stocks), the Box2D world with its walls and balls, and the aiming
// and launch of a volley. It is a singleton layer held by itself from the
// first getInstance() until destroyInstance(); createScene() hangs it on a new
// engine scene. Everything runs on the main thread: world callbacks only
// record contacts, and the per-frame update turns them into hits.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EditBox.h"
#include "engine/Node.h"
#include "engine/Random.h"
#include "game/Block.h"
#include "game/GuideLine.h"
#include "game/UndoSaveInfo.h"
#include "game/mapRuleInfo.h"
#include "hud/GameUI.h"

namespace engine {
class PhysicsSprite;
class Sprite;
class Touch;
class Event;
class EventListenerTouchOneByOne;
}  // namespace engine

// A cell (column, row), or a pair of counters.
struct _nVec2 {
    int x = 0;
    int y = 0;
};

// Guide-line rotation in degrees, clockwise from straight up, for a line from
// `from` towards `to`; never closer than 7° to the horizontal.
float getAngle(engine::Vec2 from, engine::Vec2 to);

// The point on the line y = top that the line from `launch` through `aim`
// reaches; straight up gives (launch.x, 1280). With `clampSlope` the line is
// kept at least 7° above the horizontal.
engine::Vec2 aimTargetOnTop(engine::Vec2 launch, engine::Vec2 aim, float top, bool clampSlope);

class VortalinGame : public GameUI, public b2ContactListener, public engine::EditBoxDelegate {
  public:
    static constexpr int kMaxRows = 13;
    static constexpr int kMaxCols = 11;
    static constexpr int kMaxFlyingBalls = 100;
    static constexpr float kPtmRatio = 32;
    // L1 length of every ball velocity, m/s.
    static constexpr float kBallSpeed = 60;

    // Sprite tags the physics reads.
    static constexpr int kTagTopWall = 1, kTagLeftWall = 2, kTagRightWall = 3, kTagBottomLine = 350;
    static constexpr int kTagBlockSprite = 100, kTagBallFlying = 400;
    static constexpr int kTagBallResting = 0, kTagBallWaiting = 4, kTagBallArrived = 5, kTagBallPickup = 6;
    // Scene children.
    static constexpr int kTagBallCount = 113, kTagGhostBall = 119, kTagWarning = 127, kTagPickupSprite = 128,
                         kTagSpeedUp = 129, kTagShakeEffect = 130, kTagJoystickBar = hudtag::kJoystickBar,
                         kTagJoystickBg = hudtag::kJoystickBase, kTagHint1 = hudtag::kTutorialHand,
                         kTagHint2 = hudtag::kTutorialHand2;

    // The singleton, built (for the mode in hGameControl) on first use.
    static VortalinGame* getInstance();
    static bool isInstance();
    static void destroyInstance();
    // The next scene made is the daily challenge of `date` (empty: not a
    // daily), scored or practice; taken by the scene's init.
    static void setNextDaily(const std::string& date, bool scored);
    // A new engine scene holding the singleton.
    static engine::Scene* createScene();

    bool init() override;
    std::string typeName() const override { return "VortalinGame"; }

    // --- board ---
    engine::Vec2 cellCenter(int col, int row) const { return m_aCellPos[row][col]; }
    Block* blockAt(int col, int row) const;
    // The highest durability on the board. Every hit reads it, so it is
    // kept, and found again after a block is placed, moved or removed, or
    // when a durability change may have moved it (noteDurabilityChange).
    int getMaxDurability() const;
    void noteDurabilityChange(int before, int after);
    engine::Color3B getBlockColor(int durability) const;
    void resetAllblockColor();
    void removeBlock(int col, int row);
    void makeBlockPiece(Block* block);
    void reversiBlockPiece(Block* block);
    void setDamageNum(engine::Vec2 pos, int imgSet, engine::Size size, int points);
    // Gives the block its body and puts it in the cell; false (and nothing
    // placed) for an occupied or out-of-range cell or a kind-0 block.
    bool placeBlock(int col, int row, Block* block);
    Block* makeBox(engine::Vec2 cell, Block* block);
    // Blasts that bombs and items share.
    void boomBlock(int col, int row, int direction);
    void boomBlock_LineAll(int col, int row);
    // A pickup touched by a ball: it leaves the board and one ball joins.
    void addBall(int col, int row, int kind);

    // --- items (the HUD has charged them; only between volleys) ---
    // 11 shake, 12 extra balls, 13 clear, 14 ray, 15 iron wall; other
    // values do nothing.
    void useItemByType(int type) override;
    void useItem1();
    void useItem2();
    void useItemClear();
    void useItemRay();
    void useItemIron();

    // --- physics ---
    void initWorld();
    engine::PhysicsSprite* makeBall(engine::Vec2 pos);
    engine::PhysicsSprite* addBallSpriteAtPosition(engine::Vec2 pos);
    void subtractionBall();
    engine::Sprite* getBallImg();
    int getBallSize();
    void setBallChange();
    void removeContacts(engine::PhysicsSprite* sprite);
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void update(float dt) override;
    void speedChecker(float dt);
    void ballPosCheck(float dt);

    // --- turn cycle ---
    // A ball touched the bottom line: the first of a volley fixes the next
    // launch point, the others fly home to it.
    void landBall(engine::PhysicsSprite* ball);
    // Counts a ball home; the last one ends the volley (row advance, or the
    // hundred-ball result).
    void checkBallAllArrive(engine::PhysicsSprite* ball);
    // A pickup reached the bottom row: its ball joins at the launch point.
    void addBall_BottomInput(int col, int row);
    void addBall_BallArrive_BottomInput(engine::Node* sprite);
    void bottomInput_checkBallAllArrive(engine::PhysicsSprite* ball);
    // Returning-player bonus balls: added at each launch for that volley only.
    void addBallsForBack();
    // Ends the returning-player bonus a day after it began.
    void checkAddBalls();
    // Row advance: blocks move down, the top row fills, then (0.3 s later)
    // nextBlock2 judges the bottom rows and hands back Ready.
    void nextBlock1();
    void nextBlock2(float dt);
    void viewWarningScreen();
    // Stage mode: true (and the result scheduled) once every breakable
    // block of the stage is broken.
    bool isEndingCheck();
    void isEndingCheck2(float /*dt*/) { isEndingCheck(); }
    // The collect button: every ball of the volley comes home at once.
    void setBallCollect() override;
    // At a game's end: balls in flight go home without being counted.
    void setGameEndBallCollect();

    // --- undo of the volley in flight (classic 11 and stage) ---
    // True while a volley flies in an undo mode and the rubies cover the price.
    bool canUndo() const override;
    // Charges the price and returns to the snapshot; refused (nothing
    // charged or changed) when canUndo() is false.
    void setUndo() override;
    // Every ball stops and goes home to the snapshot's launch point.
    void setGameUndoBallCollect();
    // Once the first ball is home: the balls are rebuilt and Ready follows.
    void undoNextEvent();
    // Full snapshot, in the undo modes only.
    void takeUndoSnapshot();
    // removeBlock's note that the cell lost its block during play.
    void noteBlockRemoved(int col, int row);

    // --- level sources ---
    // Fills the stocks for the mode and places the top `rows` rows.
    // False when the stage's map is refused; nothing is placed then.
    bool initStageSet(int rows);
    // One generated classic row appended to the stocks.
    void getClassicInfo();
    int getTargetScore() override;

    // --- game end, continue, restart ---
    // 0.5 s after a block reached the bottom row: the continue offer.
    void gameEndresultCallback();
    // 0.3 s after the stage was cleared: the stage result.
    void resultCallback(float dt);
    // Versus: the network tick (every 0.05 s), one queue entry at most.
    void networkUpdate(float dt);
    // Versus rematch from the result screen.
    void resetMultiGame() override;
    void endVersusMatch(bool opponentLeft) override;
    // The other side's gauge runs out a moment later than this one and sends
    // its final count then: the result waits that long for it.
    void versusTimeUp() override;
    static constexpr float kVersusLastCountWait = 1.0f;
    static constexpr const char* kVersusLastCountStep = "versusLastCount";
    // The player paid for a continue: rows 0 to 2 are cleared.
    void setContinueGame() override;
    // The review prompt over the result screen (z 204, tag 107).
    void setReviewLayer() override;
    // The player declined to continue.
    void afterContinueEnd(engine::Ref* sender);
    // Restarts the game on this scene.
    void resetBlock(bool reportBreakOff) override;
    // The stage rule edit panel, built in the designers' edit mode
    // (hGameControl::m_bEditMode): a label and a three-digit box for each of
    // the rule's four numbers, and "Save Data". A typed number goes into the
    // scene's rule at once and acts from the next restart, which keeps it;
    // "Save Data" writes the rule into the editor's rule file.
    static constexpr int kRuleBoxFirstId = 500;  // 500..503, the boxes' tags
    static constexpr int kRuleSaveData = 6;      // the "Save Data" item's user data
    void setEditBox(const std::string& label, int id, float x);
    // The box's placeholder shows `value` (the rule the file holds).
    void setReEditBoxData(int id, int value);
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override;
    // "Save Data": true when the rule was written.
    bool saveRuleEdits();
    // Leaves for the main menu on the next frames; the scene is destroyed.
    void sceneChangeDelay1();
    void sceneChangeDelay2(float dt);
    void onPause() override;
    void onResume() override;
    // The result layer (tag 105), or nullptr.
    engine::Node* resultLayer() const;
    // Every ball destroyed; every stock emptied and every block removed.
    void removeAllBalls();
    void clearBoard();

    // --- aiming and launch ---
    bool onTouchBegan(engine::Vec2 location);
    void onTouchMoved(engine::Vec2 location);
    void onTouchEnded(engine::Vec2 location);
    // A touch the window took away (minimised, another touch began): the aim
    // is dropped and nothing is fired; the turn stays ready for the next aim.
    void onTouchCancelled();
    void raycastCollision(engine::Vec2 target, int wallPos);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction);
    void initJoyStick();
    void setJoyStickMove(engine::Vec2 point);
    void resetJoyStick();
    bool ImgForTouch(engine::Vec2 point, engine::Node* sprite) const;
    void startBall(engine::Node* sender, _nVec2 pair);
    void setBallCount(int n, bool collecting);

    // Balls in flight (tag ≥ 400).
    int flyingBallCount() const;
    b2World* world() const { return m_pWorld.get(); }

    // --- board state ---
    int m_nGameMode = 0;
    int m_nSkin = 1;
    int m_nNowBallKind = 0;
    std::array<std::array<engine::Vec2, kMaxCols>, kMaxRows> m_aCellPos{};
    std::array<std::array<Block*, kMaxCols>, kMaxRows> m_aBlock{};
    std::vector<engine::Ptr<BlockStock>> m_aBlockStock;
    int m_nIronCol = -1;
    // Cells (x column, y row) the last ray item chose.
    std::vector<_nVec2> m_vItemBlockPos;

    // --- physics state ---
    std::unique_ptr<b2World> m_pWorld;
    std::vector<engine::Ptr<engine::PhysicsSprite>> m_aBall;
    float m_fBallSize = 18;
    std::vector<std::pair<engine::PhysicsSprite*, engine::PhysicsSprite*>> m_vContacts;
    float m_fSpeed = 1;
    int m_nSpeedTick = 0;
    int m_nTempBallCount = 0;
    int m_nArrivedCount = 0;
    bool m_bFirstLanded = false;
    bool m_bPickupWaiting = false;

    // --- turn and life state ---
    // 0 playing, 1 finished with a result, 2 lost and the continue declined.
    int m_nGameEndState = 0;
    std::int64_t m_nTimerStart = 0;
    std::int64_t m_nPlayTime = 0;
    bool m_bFirstPlay = false;
    bool m_bStagePassed = false;
    // The rule of this game: its starting balls and map durabilities.
    engine::Ptr<mapRuleInfo> m_pMapRule;
    int m_nBombCounter = 0;
    // The daily challenge: its date (empty outside one), whether this attempt
    // counts, and the rows' own random source, seeded by the date alone so
    // that the rows do not follow the shots.
    std::string m_sDailyDate;
    bool m_bDailyScored = false;
    engine::Random m_DailyRows;
    bool isDaily() const { return !m_sDailyDate.empty(); }
    std::string dailyDate() const override { return m_sDailyDate; }
    int dailyScoreReached() const override;
    void endDailyByLeaving() override;
    // The scored attempt was ended by the player, not by the board.
    bool m_bDailyLeft = false;
    // Marks a daily attempt that does not count as practice, on the field's
    // top edge; removes the mark from one that does.
    void showDailyPractice();
    // What the player's record brings to play, or the standard kit's share
    // in a daily: the default ball and no bonus balls.
    int playedBallKind() const;
    int ballBonus() const;
    int m_nDoubleCounter = 0;
    engine::Ptr<undoSaveGameInfo> m_pUndoInfo;

    // --- aiming state ---
    engine::Vec2 m_vLaunchPos;
    engine::Vec2 m_vAimTarget;
    engine::Vec2 m_vLaunchVelocity;
    engine::Vec2 m_vShotOrigin;
    guidelineLayer* m_pGuideLine = nullptr;
    smallGuidelineLayer* m_pSmallGuideLine = nullptr;

  protected:
    ~VortalinGame() override;
    void destroySceneInstance() override { destroyInstance(); }
    std::vector<std::vector<engine::Sprite*>> stageMapSprites() override;
    void onSkinChanged() override;

  private:
    void forgetMaxDurability() { m_bMaxDurabilityKnown = false; }
    mutable int m_nMaxDurabilityCache = 0;
    mutable bool m_bMaxDurabilityKnown = false;
    // Set-up per mode after construction; false when the game cannot start.
    bool setUpGame();
    void loadRule();
    void buildRuleEditPanel();
    // After the rule is reloaded: the boxes' placeholders show the file's
    // values, and the numbers typed in the boxes apply over them.
    void refreshRuleEditPanel();
    // The rule field a box edits.
    int* ruleFieldOf(int id);
    // The balls of the volley still waiting to be fired stay home.
    void stopLaunching();
    void addInitialBalls(int count);
    void placeNewBall(engine::PhysicsSprite* ball, float delay, float seconds,
                      std::function<void(engine::PhysicsSprite*)> then);
    // Adds the result screen at z 201, tag 105.
    void addResultLayer(engine::Layer* layer);
    void multiMatchSetUp();
    void versusTargetReached();
    // Versus: this side has broken every breakable block of the match map.
    bool targetReached() const;
    // The notice that ends the versus screen (NoticeLayer's word: by default
    // the lost opponent), unless one shows already.
    void showEnemyLostNotice(int word = NoticeLayer::kWordEnemyExit);
    void markStagePlayed();
    int reportSort() const;

    void _startStageTimer();
    void _endStageTimer();
    void _pauseStageTimer();
    void _resumeStageTimer();
    void _beforeDestroy();
    void _ReportStageCounter();
    void _ReportReEnter();
    void _ReportLevel(int stage, int kind);
    void _ReportUseBall();
    void _ReportFirstTimeFinish();
    void _ReportVanticStageOver(bool cleared);
    void _ReportVanticStageBreakOff();

    // Off the board without scoring: body, scene child and cell.
    void takeOffBoard(int col, int row);
    // The cells a ray item may take, in the order the draw indexes them.
    std::vector<_nVec2> rayCandidates(bool vertical) const;
    void placeRayBombs(const std::vector<_nVec2>& candidates, _blockKind kind, std::size_t until);
    void resetSpeed();
    void setSpeed(float speed);
    void cancelAim();
    void aimAt(engine::Vec2 point);
    void retireBall(std::size_t index);
    void destroyBallBody(engine::PhysicsSprite* ball);
    void addBall_BallArrive(engine::Node* sprite);
    engine::Vec2 aimLineAt(float x) const;

    int m_nBallSizeClass = -1;
    int m_nLastBlockPower = 0;
};
