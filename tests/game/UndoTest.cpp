// Undo of the volley in flight: the board, balls, launch point, score and
// counters return to the snapshot; refused outside a volley, in the other
// modes and without the rubies.
#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Scheduler.h"
#include "hud/StarGauge.h"
#include "tests/support/GameTest.h"

namespace {

using game_testing::GameTest;

// Checks that an undo takes a volley back to the snapshot and that a refused undo changes nothing.
// A test builds the board and adds the balls, takes the snapshot or lets a row advance write it,
// fires, and then hits blocks directly instead of waiting for a ball to reach them. The order
// matters, because the snapshot holds whatever stands at that moment, the ball count included.
// setUndo restores blocks, score and progress at once, but the balls need frames to come home, so
// checks on them wait for Ready.
class UndoTest : public GameTest {
  protected:
    static void addBalls(VortalinGame* game, int balls) {
        for (int i = 0; i < balls; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    }

    // A straight-up shot of the balls at the launch point.
    static void fire(VortalinGame* game) {
        game->onTouchBegan({game->m_vLaunchPos.x, 700});
        game->onTouchEnded({game->m_vLaunchPos.x, 700});
        // A failed ASSERT returns only from this helper; the calling test carries on.
        ASSERT_EQ(game->m_nGameOrder, eGameOrder_Shoot);
        runFrames(3);
    }

    // A ball's hit of power 1 on the block in the cell.
    static void hit(VortalinGame* game, int col, int row) {
        Block* block = game->blockAt(col, row);
        ASSERT_NE(block, nullptr);
        // The block may break during this call, so the pointer is not used afterwards.
        block->setDurability(block->m_nDurability, 1, nullptr);
    }
};

TEST_F(UndoTest, AStageVolleyIsUndoneToTheSnapshotAndTheGaugeFollowsTheScore) {
    VortalinGame* game = startEmptyGame(eGameMode_Stage);
    hGameControl* control = hGameControl::getInstance();
    control->m_nRuby = 500;
    auto* gauge = game->getChildByTag<StageTimePannelLayer>(hudtag::kStarGauge);
    ASSERT_NE(gauge, nullptr);
    gauge->initData(50);
    for (int col = 0; col < 3; ++col) place(game, col, 6, eBlock_Normal, 1);
    // Created with 5, stored (and snapshotted) as 10.
    for (_blockKind kind :
         {eBlock_Double, eBlock_BoltDouble, eBlock_TargetDouble, eBlock_BlindDouble, eBlock_BlindInvDouble}) {
        // The remainder spreads the kinds over columns 6 to 10. The loops below expect one block
        // in each of these columns, so the five kinds must have different remainders.
        place(game, 6 + (kind % 5), 8, kind, 5);
    }
    place(game, 0, 9, eBlock_AddBall1, 1);
    game->m_nTurnCount = 4;
    game->m_nProgressCount = 7;
    game->m_nScore = 0;
    addBalls(game, 3);
    // Everything set up so far is what the undo has to bring back; all that follows is the
    // volley's doing.
    game->takeUndoSnapshot();
    const engine::Vec2 launch = game->m_vLaunchPos;

    fire(game);
    for (int col = 0; col < 3; ++col) hit(game, col, 6);
    hit(game, 0, 9);  // the pickup: its ball joins the volley
    for (int col = 6; col < 11; ++col) {
        // Only a block still at its stored 10 is hit, so the check for 10 after the undo has a
        // change to reverse.
        if (Block* b = game->blockAt(col, 8); b && b->m_nDurability == 10) hit(game, col, 8);
    }
    // Progress goes from 7 to 10 for the three normal blocks alone; the pickup and the doubled
    // blocks add nothing.
    ASSERT_EQ(game->m_nProgressCount, 10);
    // Each further break in a volley is worth 10 more than the one before.
    ASSERT_EQ(game->m_nScore, 10 + 20 + 30);
    game->m_vLaunchPos = {100, launch.y};  // as a first landing would move it
    game->m_fSpeed = 2.5f;
    // The speed-up lives in two places, the game's own factor and the scheduler's scale, and the
    // undo has to reset both.
    engine::Director::instance().scheduler().setTimeScale(2.5f);

    game->setUndo();
    EXPECT_EQ(control->m_nRuby, 500 - control->m_nUndoPrice);
    EXPECT_EQ(engine::Director::instance().scheduler().timeScale(), 1.0f);
    EXPECT_EQ(game->m_fSpeed, 1.0f);
    EXPECT_EQ(game->m_nProgressCount, 7);
    EXPECT_EQ(game->m_nScore, 0);
    for (int col = 0; col < 3; ++col) {
        Block* block = game->blockAt(col, 6);
        ASSERT_NE(block, nullptr) << col;
        EXPECT_EQ(block->m_eKind, eBlock_Normal);
        EXPECT_EQ(block->m_nDurability, 1);
    }
    ASSERT_NE(game->blockAt(0, 9), nullptr);
    EXPECT_EQ(game->blockAt(0, 9)->m_eKind, eBlock_AddBall1);
    for (int col = 6; col < 11; ++col) {
        Block* block = game->blockAt(col, 8);
        ASSERT_NE(block, nullptr) << col;
        EXPECT_EQ(block->m_nDurability, 10) << "kind " << block->m_eKind;
    }
    // The undo sends the balls home in the same order as the collect button does.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Collect);
    // A second press in the same volley is refused and charges nothing.
    game->setUndo();
    EXPECT_EQ(control->m_nRuby, 500 - control->m_nUndoPrice);

    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 3));
    EXPECT_EQ(game->m_vLaunchPos, launch);
    // The pickup's ball would have made 4; the undo drops it and keeps the three of the snapshot.
    ASSERT_EQ(game->m_aBall.size(), 3u);
    for (auto& ball : game->m_aBall) EXPECT_EQ(ball->position(), launch);
    // An undone volley does not count as a turn, so the count stays at 4.
    EXPECT_EQ(game->m_nTurnCount, 4);
    EXPECT_EQ(game->getNowStarNum(), 1);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 0);
}

TEST_F(UndoTest, ItemBallsAndRayBombsBoughtBeforeTheShotAreDroppedWithoutRefund) {
    VortalinGame* game = startEmptyGame(eGameMode_Classic11);
    hGameControl* control = hGameControl::getInstance();
    control->m_nRuby = 1000;
    for (int col = 0; col < 11; ++col) place(game, col, 7, eBlock_Normal, 3);
    addBalls(game, 30);
    game->takeUndoSnapshot();
    game->useItemByType(eItem_AddBall);
    ASSERT_EQ(game->m_aBall.size(), 30u + 20u);
    game->useItemByType(eItem_Ray);
    ASSERT_FALSE(game->m_vItemBlockPos.empty());
    // This is a copy, so the cells are still known if the undo empties the game's own list.
    const auto bombs = game->m_vItemBlockPos;

    fire(game);
    game->setUndo();
    for (const _nVec2 cell : bombs) {
        Block* block = game->blockAt(cell.x, cell.y);
        // The cell may be empty or hold an ordinary block; only a ray left over from the item
        // would be wrong.
        EXPECT_TRUE(!block || (block->m_eKind != eBlock_RayH && block->m_eKind != eBlock_RayV));
    }
    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 3));
    EXPECT_EQ(game->m_aBall.size(), 30u);
    EXPECT_EQ(game->m_nTempBallCount, 0);
    // Only the undo's own price is missing: dropping the items pays nothing back.
    EXPECT_EQ(control->m_nRuby, 1000 - control->m_nUndoPrice);
}

TEST_F(UndoTest, EachRowAdvanceRewritesTheSnapshotOfTheBoardThePlayerSees) {
    VortalinGame* game = startEmptyGame(eGameMode_Classic11);
    place(game, 0, 7, eBlock_Normal, 3);
    place(game, 1, 7, eBlock_Normal, 1);
    addBalls(game, 1);
    fire(game);
    hit(game, 1, 7);
    // A break is also marked in the snapshot's cell; the row advance later has to wipe that mark.
    EXPECT_TRUE(game->m_pUndoInfo->cell(1, 7).m_bBroken);
    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 10));
    ASSERT_EQ(game->m_nTurnCount, 1);
    const undoSaveGameInfo& saved = *game->m_pUndoInfo;
    // The block moved from row 7 to row 6, so the new snapshot must have it there and show its old
    // cell empty.
    EXPECT_EQ(saved.cell(0, 6).m_eKind, eBlock_Normal);
    EXPECT_EQ(saved.cell(0, 6).m_nDurability, 3);
    EXPECT_EQ(saved.cell(0, 7).m_eKind, eBlock_None);
    EXPECT_FALSE(saved.cell(1, 7).m_bBroken);
    EXPECT_EQ(saved.m_nBallCount, 1);
}

// The undo button between volleys: the scene refuses the undo, so the HUD
// must neither report a use nor count its price as spent.
TEST_F(UndoTest, ARefusedUndoIsNeitherReportedNorCountedAsSpent) {
    VortalinGame* game = startEmptyGame(eGameMode_Classic11);
    hGameControl::getInstance()->m_nRuby = 1000;
    addBalls(game, 2);
    game->takeUndoSnapshot();
    ASSERT_NE(game->m_pUndoBtn, nullptr);
    // Enabled by hand, so that the press gets as far as the scene's refusal and does not stop at a
    // disabled button.
    game->m_pUndoBtn->setEnabled(true);
    ASSERT_TRUE(engine::pressMenuItem(eItem_Undo));
    EXPECT_EQ(hGameControl::getInstance()->m_nRuby, 1000);
    EXPECT_EQ(game->m_nPropRuby, 0);
    // The counters are indexed from eItem_Shake, so an item's slot is its type less that value.
    EXPECT_EQ(game->m_nPropCount[eItem_Undo - eItem_Shake], 0);

    fire(game);
    game->m_pUndoBtn->setEnabled(true);
    ASSERT_TRUE(engine::pressMenuItem(eItem_Undo));
    EXPECT_EQ(hGameControl::getInstance()->m_nRuby, 800) << "an undo in a volley is bought";
    EXPECT_EQ(game->m_nPropRuby, 200);
    EXPECT_EQ(game->m_nPropCount[eItem_Undo - eItem_Shake], 1);
}

TEST_F(UndoTest, UndoIsRefusedOutsideAVolleyInOtherModesAndWithoutTheRubies) {
    struct Case {
        const char* what;
        int mode;
        bool fired;
        int ruby;
    };
    // Each case breaks one condition and meets the others, so a refusal can be put down to that
    // condition alone.
    for (const Case& c : {Case{"between volleys", eGameMode_Classic11, false, 1000},
                          Case{"classic 7", eGameMode_Classic7, true, 1000},
                          Case{"hundred balls", eGameMode_100Ball, true, 1000},
                          Case{"short of rubies", eGameMode_Stage, true, 10}}) {
        VortalinGame* game = startEmptyGame(c.mode);
        hGameControl::getInstance()->m_nRuby = c.ruby;
        place(game, 1, 6, eBlock_Normal, 2);
        addBalls(game, 2);
        game->takeUndoSnapshot();
        if (c.fired) fire(game);
        // The hit takes the block from 2 to 1. A refused undo must leave it at 1, while a restore
        // from the snapshot would bring back 2.
        hit(game, 1, 6);
        const int order = game->m_nGameOrder;
        EXPECT_FALSE(game->canUndo()) << c.what;
        game->setUndo();
        EXPECT_EQ(hGameControl::getInstance()->m_nRuby, c.ruby) << c.what;
        EXPECT_EQ(game->blockAt(1, 6)->m_nDurability, 1) << c.what;
        EXPECT_EQ(game->m_nGameOrder, order) << c.what;
        TearDown();
        SetUp();
    }
}

}  // namespace
