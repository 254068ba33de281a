// The turn cycle: landing, arrival, the row advance and the bottom rows, the
// game-over and stage-clear hand-offs, continue and restart.
#include <set>

#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/UserDefault.h"
#include "hud/ResultLayer.h"
#include "native/NativeUtil.h"
#include "tests/support/GameTest.h"
#include "util/Globals.h"

namespace {

using game_testing::GameTest;

// Drives the scene through its turn orders and checks what each hand-off leaves behind. Many tests
// start from an empty board, place a few blocks and balls, then either fire with a touch or set
// the order and counters by hand. Frames are stepped until m_nGameOrder reaches the expected
// state, because landings, the row advance and the result take game time. Tests that loop over a
// table of cases call TearDown and SetUp themselves, so that each case gets a fresh game.
class TurnTest : public GameTest {
  protected:
    // A volley in flight: the order and counters the launch leaves behind.
    static void beginVolley(VortalinGame* game) {
        game->setGameOrder(eGameOrder_Shoot);
        game->m_nArrivedCount = 0;
        // With the flag down, the next ball to land is the one that sets the launch point.
        game->m_bFirstLanded = false;
    }

    // One row advance from the end of a volley through its second half.
    static void advanceRows(VortalinGame* game) {
        game->setGameOrder(eGameOrder_Shoot);
        // This runs the first half of the advance at once; the second half follows while frames
        // are stepped.
        game->nextBlock1();
        // At 60 frames a second, 20 frames are 0.33 s, just past the 0.3 s at which the second
        // half runs.
        runFrames(20);
    }

    static const ResultLayer* result(VortalinGame* game) {
        // The cast gives null both when there is no result and when the node is of another type,
        // so a single null check covers both.
        return dynamic_cast<const ResultLayer*>(game->resultLayer());
    }
};

TEST_F(TurnTest, TheFirstBallToLandFixesTheLaunchPointForTheRestAndTheNextVolley) {
    VortalinGame* game = startEmptyGame();
    // Read before any landing, because a landing is expected to move only the x of the launch
    // point.
    const float launchY = game->m_vLaunchPos.y;
    beginVolley(game);
    // Both balls fall at the same speed, one from 40 above the floor and the other from 400, which
    // settles who lands first.
    engine::PhysicsSprite* first = flyingBall(game, {100, CollisionBottom + 40}, b2Vec2(0, -60));
    engine::PhysicsSprite* later = flyingBall(game, {500, CollisionBottom + 400}, b2Vec2(0, -60));
    runFrames(10);
    EXPECT_FLOAT_EQ(game->m_vLaunchPos.x, 100);
    // The second ball is still in the air, so the order rests here instead of going on to the row
    // advance.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_FirstLanded);
    ASSERT_TRUE(runUntil(game, eGameOrder_RowAdvance, 5));
    EXPECT_EQ(first->position(), (engine::Vec2{100, launchY}));
    // This ball came down around x 500 and still has to be at 100 before the rows move.
    EXPECT_EQ(later->position(), (engine::Vec2{100, launchY}));

    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 2));
    game->onTouchBegan({300, 700});
    game->onTouchEnded({300, 700});
    // The shot's origin has to be the landing point of the previous volley, not the place where
    // the scene first put the balls.
    EXPECT_EQ(game->m_vShotOrigin, (engine::Vec2{100, launchY}));
}

TEST_F(TurnTest, AOneBallVolleyGoesFromShootToTheRowAdvanceWithoutFirstLanded) {
    VortalinGame* game = startEmptyGame();
    game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->onTouchBegan({360, 700});
    game->onTouchEnded({360, 700});
    ASSERT_EQ(game->m_nGameOrder, eGameOrder_Shoot);
    std::set<int> seen;
    // Stepping one frame at a time records even an order that lasts a single frame. The limit of
    // 600 frames, 10 s, stops the loop if the volley does not end.
    for (int i = 0; i < 600 && game->m_nGameOrder != eGameOrder_Ready; ++i) {
        runFrames(1);
        seen.insert(game->m_nGameOrder);
    }
    EXPECT_EQ(seen.count(eGameOrder_FirstLanded), 0u);
    EXPECT_EQ(seen.count(eGameOrder_RowAdvance), 1u);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    EXPECT_EQ(game->m_nTurnCount, 1);
}

TEST_F(TurnTest, ABoltedBlockHoldsItsColumnWhileBlocksAboveAGapFall) {
    VortalinGame* game = startEmptyGame();
    // Column 2: bolted at row 4, a block right above it and one above a gap.
    place(game, 2, 4, eBlock_BoltNormal, 5);
    // Row 5 touches the bolted block, so this one has nowhere to fall.
    Block* above = place(game, 2, 5, eBlock_Normal, 5);
    // Rows 6 and 7 below it are free, so it can drop two rows and no more.
    Block* overGap = place(game, 2, 8, eBlock_Normal, 5);
    // Column 3 moves freely.
    Block* free = place(game, 3, 6, eBlock_Normal, 5);
    // Turn 1 takes overGap from row 8 to 7 and free from 6 to 5; turn 2 takes them to 6 and 4.
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE(turn);
        advanceRows(game);
        EXPECT_NE(game->blockAt(2, 4), nullptr);
        EXPECT_EQ(game->blockAt(2, 5), above);
        EXPECT_EQ(game->blockAt(2, 8 - turn), overGap);
        EXPECT_EQ(game->blockAt(3, 6 - turn), free);
        EXPECT_EQ(free->m_nRow, 6 - turn);
    }
    advanceRows(game);
    // Row 5 is still taken by the block above the bolt, so the third advance leaves this one at
    // row 6.
    EXPECT_EQ(game->blockAt(2, 6), overGap) << "it comes to rest on the held block";
    advanceRows(game);
    EXPECT_EQ(game->blockAt(2, 6), overGap);
    // Four advances have brought the free block from row 6 to row 2, and its sprite has to stand
    // at the centre of that cell.
    EXPECT_EQ(free->m_pBlockImg->position(), game->cellCenter(3, 2)) << "the sprite follows its cell";
}

TEST_F(TurnTest, WhatReachesTheBottomRow) {
    struct Case {
        _blockKind kind;
        bool onBoard;  // still in row 0 after the advance
        int balls;
        // The order expected after all 109 frames of the case, not right after the advance.
        _gameOrder order;
    };
    // Items leave the board at the bottom and cost nothing, and the add-ball kind also hands over
    // its ball. A normal block or a triangle stays in row 0 and ends the game.
    const Case cases[] = {
        {eBlock_RayH, false, 1, eGameOrder_Ready},     {eBlock_RayV, false, 1, eGameOrder_Ready},
        {eBlock_Random, false, 1, eGameOrder_Ready},   {eBlock_AddBall2, false, 2, eGameOrder_Ready},
        {eBlock_Normal, true, 1, eGameOrder_GameOver}, {eBlock_TriangleTL, true, 1, eGameOrder_GameOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VortalinGame* game = startEmptyGame();
        game->addBallSpriteAtPosition(game->m_vLaunchPos);
        // Row 1 is one advance away from row 0, so a single nextBlock1 decides the case.
        place(game, 4, 1, c.kind, 3);
        game->setGameOrder(eGameOrder_Shoot);
        game->nextBlock1();
        runFrames(19);  // the second half, 0.3 s on
        if (c.kind == eBlock_AddBall2) {
            EXPECT_EQ(game->m_nGameOrder, eGameOrder_BonusWait) << "the turn waits for the pickup's ball";
            // The pickup's ball joins m_aBall only when it arrives, so the count is still 1 here
            // and becomes 2 within the next 90 frames.
            EXPECT_EQ(game->m_aBall.size(), 1u);
        }
        runFrames(90);
        EXPECT_EQ(game->blockAt(4, 0) != nullptr, c.onBoard);
        EXPECT_EQ(static_cast<int>(game->m_aBall.size()), c.balls);
        EXPECT_EQ(game->m_nGameOrder, c.order);
        if (c.balls == 2) {
            // The ball added last is the pickup's, and it has to come to rest with the others at
            // the launch point.
            EXPECT_EQ(game->m_aBall.back()->position(), game->m_vLaunchPos);
        }
        // The framework runs these hooks once per test, not per case. Ending on SetUp leaves a
        // live fixture for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(TurnTest, ABlockOnRowOneShowsTheWarningUntilTheNextShot) {
    VortalinGame* game = startEmptyGame();
    game->addBallSpriteAtPosition(game->m_vLaunchPos);
    // One advance takes the block from row 2 to row 1, the last row before the game is lost.
    place(game, 4, 2, eBlock_Normal, 3);
    advanceRows(game);
    int flashes = 0;
    for (engine::Node* child : game->children()) flashes += child->tag() == VortalinGame::kTagWarning ? 1 : 0;
    EXPECT_EQ(flashes, 12) << "11 cells and the band";
    runUntil(game, eGameOrder_Ready, 1);
    game->onTouchBegan({360, 700});
    game->onTouchEnded({360, 700});
    // All the flashes share one tag, so a single null lookup shows that none of the 12 is left.
    EXPECT_EQ(game->getChildByTag(VortalinGame::kTagWarning), nullptr);
}

TEST_F(TurnTest, AClassicGameLostAtTurnTenOffersTheContinueWithScoreNineHalfASecondLater) {
    VortalinGame* game = startEmptyGame();
    game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->m_nTurnCount = 9;
    place(game, 5, 1, eBlock_Normal, 9);
    game->setGameOrder(eGameOrder_Shoot);
    game->nextBlock1();
    // The count goes up in the first half of the advance, before any frame has run.
    EXPECT_EQ(game->m_nTurnCount, 10);
    runFrames(19);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_GameOver);
    // Game over came at about 0.3 s, so these 25 frames reach only some 0.43 s after it. The 8
    // further on make it 0.55 s, past the half second.
    runFrames(25);
    EXPECT_EQ(game->resultLayer(), nullptr) << "not before 0.5 s";
    runFrames(8);
    ASSERT_NE(result(game), nullptr);
    // The kind carries the game mode for which a continue is offered; a result without an offer
    // has 0.
    EXPECT_EQ(result(game)->m_nContinueKind, eGameMode_Classic11) << "the continue offer";
    // The score is the turn count less one, since the turn that lost the game does not count: 10
    // gives 9.
    EXPECT_EQ(result(game)->m_nFinalScore, 9);
    EXPECT_EQ(game->resultLayer()->localZOrder(), 201);
}

TEST_F(TurnTest, AStageIsClearedOnlyAfterTheVolleyEndedAndTheRowsMoved) {
    VortalinGame* game = startEmptyGame(eGameMode_Stage);
    Block* last = place(game, 5, 6, eBlock_Normal, 1);
    game->m_nProgressCount = 0;
    // The board is one block short of its target, so breaking that block meets it.
    game->m_nTargetCount = 1;
    beginVolley(game);
    // One ball breaks the last block on its way up, a second is still out.
    flyingBall(game, game->cellCenter(5, 6) - engine::Vec2{0, 100}, b2Vec2(0, 60));
    // This ball starts close to the ceiling and has the whole way down ahead of it, which keeps
    // the volley going after the block has broken.
    flyingBall(game, {200, CollisionTop - 40}, b2Vec2(1, 59));
    ASSERT_TRUE(last);
    for (int i = 0; i < 10; ++i) runFrames(1);
    // The board is asked instead of the pointer, because the block itself may be gone once it has
    // broken.
    ASSERT_EQ(game->blockAt(5, 6), nullptr);
    EXPECT_EQ(game->m_nProgressCount, 1);
    EXPECT_NE(game->m_nGameOrder, eGameOrder_GameOver) << "the volley is still on";
    const int turn = game->m_nTurnCount;
    ASSERT_TRUE(runUntil(game, eGameOrder_GameOver, 10));
    // Meeting the target does not end the stage on the spot: exactly one row advance comes between
    // the break and the game over.
    EXPECT_EQ(game->m_nTurnCount, turn + 1) << "the rows moved first";
    EXPECT_EQ(game->resultLayer(), nullptr);
    runFrames(20);
    ASSERT_NE(result(game), nullptr);
    EXPECT_EQ(result(game)->m_nContinueKind, 0);
    EXPECT_EQ(result(game)->m_nGameResult, eGameResult_Clear);
    // The end state is 0 while the game is undecided, 1 once it is cleared and 2 once the continue
    // is declined.
    EXPECT_EQ(game->m_nGameEndState, 1);
}

TEST_F(TurnTest, ContinuingClearsTheBottomThreeRowsIronIncluded) {
    struct Case {
        int mode;
        bool clearsStage;
    };
    for (const Case& c : {Case{eGameMode_Classic11, false}, Case{eGameMode_Stage, true}}) {
        SCOPED_TRACE(c.mode);
        VortalinGame* game = startEmptyGame(c.mode);
        game->addBallSpriteAtPosition(game->m_vLaunchPos);
        // The blocks go to (0,0), (1,1) and (2,2), so each of the three rows has something to
        // clear.
        for (int row = 0; row < 3; ++row) place(game, row, row, eBlock_Normal, 4);
        place(game, 7, 2, eBlock_Iron, 1);
        // It stands right above the iron block in the first row that must survive, so clearing one
        // row too many would show.
        Block* kept = place(game, 7, 3, eBlock_Normal, 4);
        game->m_nProgressCount = 0;
        // The three normal blocks are enough to reach this target, so in stage mode the continue
        // itself wins the stage. In classic mode the game just goes on.
        game->m_nTargetCount = 3;
        game->setGameOrder(eGameOrder_GameOver);
        game->setContinueGame();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < VortalinGame::kMaxCols; ++col)
                EXPECT_EQ(game->blockAt(col, row), nullptr);
        }
        EXPECT_EQ(game->blockAt(7, 3), kept);
        if (c.clearsStage) {
            EXPECT_EQ(game->m_nGameOrder, eGameOrder_GameOver);
            runFrames(20);
            ASSERT_NE(result(game), nullptr);
            EXPECT_EQ(result(game)->m_nGameResult, eGameResult_Clear);
        } else {
            EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(TurnTest, RestartResetsTheContinueCounterAndRebuildsTheGame) {
    VortalinGame* game = startGame(eGameMode_Classic11);
    // This and the lines below leave traces of a long game: used continues, a late turn, a block
    // in row 0 and extra balls. The restart has to drop them all.
    hGameControl::getInstance()->m_nContinueCount = 2;
    game->m_nTurnCount = 12;
    place(game, 3, 0, eBlock_Normal, 5);
    for (int i = 0; i < 4; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->setGameOrder(eGameOrder_GameOver);
    game->resetBlock(false);
    EXPECT_EQ(hGameControl::getInstance()->m_nContinueCount, 0);
    EXPECT_EQ(game->m_nTurnCount, 1);
    EXPECT_EQ(game->m_aBall.size(), 1u);
    EXPECT_EQ(game->blockAt(3, 0), nullptr);
    EXPECT_TRUE(runUntil(game, eGameOrder_Ready, 2));
}

TEST_F(TurnTest, ARestartDuringAVolleyFiresNoMoreBalls) {
    // Hundred-ball mode restarts with a full ball set for stale launches to find.
    VortalinGame* game = startEmptyGame(eGameMode_100Ball);
    for (int i = 0; i < 10; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->onTouchBegan({300, 700});
    game->onTouchEnded({300, 700});
    // The restart should come while launches may still be pending, so the volley gets only a few
    // frames and the next line makes sure it has begun.
    runFrames(7);
    ASSERT_GT(game->flyingBallCount(), 0);
    game->resetBlock(true);
    // Half a second gives a launch left over from the old volley time to fire; with 100 new balls
    // waiting, it would show up in the flying count.
    runFrames(30);
    EXPECT_EQ(game->flyingBallCount(), 0);
    EXPECT_EQ(game->m_aBall.size(), 100u);
}

TEST_F(TurnTest, RestartInHundredBallModeDrawsANewLaunchPoint) {
    VortalinGame* game = startGame(eGameMode_100Ball);
    EXPECT_EQ(game->m_aBall.size(), 100u);
    // The set keeps distinct values of four draws, the first game's and three restarts'. Two draws
    // may coincide, so the test asks only that not all four are equal.
    std::set<float> launches{game->m_vLaunchPos.x};
    for (int i = 0; i < 3; ++i) {
        game->resetBlock(true);
        launches.insert(game->m_vLaunchPos.x);
        EXPECT_EQ(game->m_aBall.size(), 100u);
    }
    EXPECT_GT(launches.size(), 1u);
}

TEST_F(TurnTest, TheHundredBallVolleyEndsInItsResult) {
    VortalinGame* game = startEmptyGame(eGameMode_100Ball);
    for (int i = 0; i < 3; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    place(game, 5, 6, eBlock_Normal, 1);
    // The shot is aimed at the block's own x because the launch point is drawn at random in this
    // mode.
    game->onTouchBegan({game->cellCenter(5, 6).x, 700});
    game->onTouchEnded({game->cellCenter(5, 6).x, 700});
    ASSERT_TRUE(runUntil(game, eGameOrder_GameOver, 30));
    // No frames are run in between: here the result has to be up as soon as the order says game
    // over, while classic and stage games wait half or a third of a second.
    ASSERT_NE(result(game), nullptr);
    EXPECT_EQ(result(game)->m_nFinalScore, game->m_nScore);
    EXPECT_GT(game->m_nScore, 0);
    EXPECT_EQ(game->m_nGameEndState, 1);
}

TEST_F(TurnTest, LeavingReportsABreakOffOnlyWhileTheGameIsUndecided) {
    struct Case {
        const char* what;
        int endState;
        int breakOffs;
    };
    for (const Case& c : {Case{"running", 0, 1}, Case{"cleared", 1, 0}, Case{"declined", 2, 0}}) {
        SCOPED_TRACE(c.what);
        VortalinGame* game = startEmptyGame(eGameMode_Stage);
        game->m_nGameEndState = c.endState;
        // The capture begins just before the scene is destroyed, so lines logged while the game
        // was starting are not counted.
        engine::LogCapture log;
        VortalinGame::destroyInstance();
        int breakOffs = 0;
        for (const std::string& line : log.lines())
            breakOffs += line.find("kyx_stage") != std::string::npos &&
                         line.find("&state=3&sort=1&") != std::string::npos;
        EXPECT_EQ(breakOffs, c.breakOffs);
        TearDown();
        SetUp();
    }
}

TEST_F(TurnTest, DecliningTheContinueEndsTheGameAsFailed) {
    VortalinGame* game = startEmptyGame(eGameMode_Classic11);
    game->m_nTurnCount = 7;
    engine::LogCapture log;
    // The scene handles the notification during this call, so the checks need no frames.
    engine::NotificationCenter::instance().postNotification("afterContinueEnd");
    EXPECT_EQ(game->m_nGameEndState, 2);
    EXPECT_EQ(log.count("&state=2&sort=2&level_name=0&star=0"), 1);
    // Turn 7 gives score 6, again the turn count less one.
    EXPECT_EQ(log.count("&score=6"), 1);
}

TEST_F(TurnTest, TheReturningPlayerBonusFliesWithOneVolleyAndEndsAfterADay) {
    VortalinGame* game = startEmptyGame();
    hGameControl* control = hGameControl::getInstance();
    control->m_nAddBallBuff = 3;
    game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->onTouchBegan({360, 700});
    game->onTouchEnded({360, 700});
    // One owned ball and three bonus balls make 4 as soon as the shot is fired.
    EXPECT_EQ(game->m_aBall.size(), 4u);
    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 20));
    EXPECT_EQ(game->m_aBall.size(), 1u) << "the bonus balls leave with the volley";

    const std::int64_t now = 2'000'000'000;
    // The clock answers in milliseconds while m_nBufferTime is in seconds, hence the factor of
    // 1000.
    NativeUtil::setClock([&] { return now * 1000; });
    control->m_nBufferTime = now - 86399;
    game->checkAddBalls();
    EXPECT_EQ(control->m_nAddBallBuff, 3) << "one second short of a day";
    // A day is 86400 s and the limit is inclusive: an age of 86399 keeps the bonus, 86400 ends it.
    control->m_nBufferTime = now - 86400;
    game->checkAddBalls();
    EXPECT_EQ(control->m_nAddBallBuff, 0);
    EXPECT_EQ(control->m_nBufferTime, 0);
    EXPECT_EQ(engine::UserDefault::instance().getString("buffer_time"), "0");
    // An empty function takes the fixed time out again, so it does not stay in place after this
    // test.
    NativeUtil::setClock({});
}

TEST_F(TurnTest, TheCollectButtonCostsRubiesAndBringsEveryBallHome) {
    VortalinGame* game = startEmptyGame();
    hGameControl* control = hGameControl::getInstance();
    control->m_nRuby = 250;
    for (int i = 0; i < 5; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->onTouchBegan({300, 700});
    game->onTouchEnded({300, 700});
    runFrames(6);
    game->setBallCollect();
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Collect);
    // The button costs 200, which leaves 50, too little for the second press below.
    EXPECT_EQ(control->m_nRuby, 50);
    EXPECT_TRUE(runUntil(game, eGameOrder_RowAdvance, 2));
    // Balls brought home by the button count as arrived just like those that land, and that lets
    // the turn go on.
    EXPECT_EQ(game->m_nArrivedCount, 5);
    EXPECT_EQ(game->flyingBallCount(), 0);

    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 2));
    game->onTouchBegan({300, 700});
    game->onTouchEnded({300, 700});
    runFrames(6);
    game->setBallCollect();
    EXPECT_NE(game->m_nGameOrder, eGameOrder_Collect) << "50 rubies are not enough";
    EXPECT_EQ(control->m_nRuby, 50);
}

}  // namespace
