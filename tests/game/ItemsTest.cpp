// The items' effects on small boards, and the visible side of the blasts.
#include <algorithm>
#include <set>
#include <utility>

#include "engine/Director.h"
#include "engine/Label.h"
#include "tests/support/GameTest.h"
#include "util/Globals.h"

namespace {

using game_testing::GameTest;

// Adds two ways to look at the whole scene, since an item may change many cells or children at
// once and some choose their cells at random.
class ItemsTest : public GameTest {
  protected:
    // Every cell (col, row) holding a block of `kind`.
    static std::set<std::pair<int, int>> cellsOf(VortalinGame* game, _blockKind kind) {
        // A set compares by content, so tests can match whole layouts whatever the scan order.
        std::set<std::pair<int, int>> cells;
        for (int r = 0; r < game->m_nRows; ++r)
            for (int c = 0; c < game->m_nCols; ++c)
                if (Block* b = game->blockAt(c, r); b && b->m_eKind == kind) cells.insert({c, r});
        return cells;
    }
    static int childrenOfType(VortalinGame* game, const std::string& type) {
        // Looks at the scene's direct children only, so marks and bolts attached to a block's
        // picture aren't counted.
        const auto& all = game->children();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](engine::Node* n) { return n->typeName() == type; }));
    }
};

// The expected numbers fit a loss of 35 percent, rounded down, plus one: 100 loses 35 + 1 and
// keeps 64, 3 loses 1 + 1 and keeps 1, and 1 loses 0 + 1 and breaks.
TEST_F(ItemsTest, ShakeTakesAThirdAndOneFromEveryOpenBlock) {
    VortalinGame* game = startEmptyGame();
    const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 1}, {100, 64}, {1000, 649}};
    for (int i = 0; i < 5; ++i) place(game, i, 4, eBlock_Normal, cases[i].first);
    // Starts above zero so that the reset by the item shows.
    game->m_nComboPoint = 50;
    game->useItemByType(eItem_Shake);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].first);
        Block* block = game->blockAt(i, 4);
        if (cases[i].second == 0) {
            EXPECT_EQ(block, nullptr);
        } else {
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(block->m_nDurability, cases[i].second);
        }
    }
    EXPECT_EQ(game->m_nComboPoint, 0);
    // Aiming waits for the effect to finish.
    EXPECT_NE(game->getChildByTag(VortalinGame::kTagShakeEffect), nullptr);
    EXPECT_FALSE(game->onTouchBegan({360, 700}));
    // 66 frames are 1.1 seconds, by which time the effect must have removed itself.
    runFrames(66);
    EXPECT_EQ(game->getChildByTag(VortalinGame::kTagShakeEffect), nullptr);
}

TEST_F(ItemsTest, ShakeLeavesBlindBlocksWithShutDoorsAlone) {
    VortalinGame* game = startEmptyGame();
    // On an odd turn the plain blind kinds are shut and the Inv kinds open. It has to be set
    // before the blocks are placed.
    game->m_nTurnCount = 3;
    const _blockKind shut[] = {eBlock_Blind, eBlock_BlindDouble, eBlock_BoltBlind};
    const _blockKind open[] = {eBlock_BlindInv, eBlock_BlindInvDouble, eBlock_BoltBlindInv};
    int before[2][3];
    for (int i = 0; i < 3; ++i) {
        // Read back after placing, because the double kinds turn the 10 into 20.
        before[0][i] = place(game, i, 5, shut[i], 10)->m_nDurability;
        before[1][i] = place(game, i, 6, open[i], 10)->m_nDurability;
    }
    game->useItemByType(eItem_Shake);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(game->blockAt(i, 5)->m_nDurability, before[0][i]) << shut[i];
        // 10 → 6, and a doubled 20 → 12.
        EXPECT_EQ(game->blockAt(i, 6)->m_nDurability, before[1][i] == 20 ? 12 : 6) << open[i];
    }
}

TEST_F(ItemsTest, ExtraBallsFlyWithTheNextVolleyOnly) {
    VortalinGame* game = startEmptyGame();
    // The emptied game has no balls, so these 20 are the permanent ones; the item adds 15
    // temporary ones for 35 in all.
    for (int i = 0; i < 20; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->useItemByType(eItem_AddBall);
    EXPECT_EQ(game->m_aBall.size(), 35u);
    EXPECT_EQ(game->m_nTempBallCount, 15);
    auto* label = game->getChildByTag<engine::Label>(VortalinGame::kTagBallCount);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "x35");

    game->onTouchBegan({360, 700});
    // Lifting the finger fires the volley. The board is empty, so the balls fly home unhindered
    // and the game is ready again well within the 30 seconds.
    game->onTouchEnded({360, 700});
    ASSERT_EQ(game->m_nGameOrder, eGameOrder_Shoot);
    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 30));
    EXPECT_EQ(game->m_aBall.size(), 20u);
    EXPECT_EQ(game->m_nTempBallCount, 0);
    // The count label is rebuilt when the volley comes home.
    label = game->getChildByTag<engine::Label>(VortalinGame::kTagBallCount);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "x20");
}

// The wall goes on the side away from the launch point. From x = 200 it fills columns 6 to 10 of
// eleven, or 2 to 6 of seven; from x = 500 it fills columns 0 to 4.
TEST_F(ItemsTest, IronWallTakesTheFiveColumnsAwayFromTheLaunchPointForOneTurn) {
    struct Case {
        int mode;
        float launchX;
        int first;
    };
    for (const Case& c : {Case{eGameMode_Classic11, 200, 6}, Case{eGameMode_Classic11, 500, 0},
                          Case{eGameMode_Classic7, 200, 2}}) {
        SCOPED_TRACE(c.mode * 1000 + static_cast<int>(c.launchX));
        VortalinGame* game = startEmptyGame(c.mode);
        game->m_vLaunchPos.x = c.launchX;
        game->useItemByType(eItem_Iron);
        std::set<std::pair<int, int>> expected;
        for (int col = c.first; col < c.first + 5; ++col) expected.insert({col, 0});
        EXPECT_EQ(cellsOf(game, eBlock_Iron), expected);
        EXPECT_EQ(game->m_nIronCol, c.first);
        EXPECT_EQ(game->blockAt(c.first, 0)->tag(), 1001);

        // One wall per turn.
        game->m_vLaunchPos.x = 720 - c.launchX;
        // The mirrored launch point would put a wall on the other side, so an unchanged layout
        // proves that the second use did nothing.
        game->useItemByType(eItem_Iron);
        EXPECT_EQ(cellsOf(game, eBlock_Iron), expected);

        game->setGameOrder(eGameOrder_Shoot);
        // Advancing the blocks ends the turn: the wall goes, m_nIronCol returns to -1 and no node
        // tagged 1001 is left in the scene.
        game->nextBlock1();
        EXPECT_TRUE(cellsOf(game, eBlock_Iron).empty());
        EXPECT_EQ(game->m_nIronCol, -1);
        EXPECT_EQ(game->getChildByTag(1001), nullptr);
        // The next case needs a scene built for its own mode, so the old game and director state
        // are dropped first.
        VortalinGame::destroyInstance();
        engine::Director::instance().reset();
    }
}

TEST_F(ItemsTest, ClearEmptiesTheLowestRowAboveTheBottomThatHoldsACollisionBlock) {
    VortalinGame* game = startEmptyGame();
    place(game, 1, 0, eBlock_Normal, 5);
    place(game, 2, 2, eBlock_AddBall1, 1);  // not a collision block: row 2 does not count alone
    place(game, 3, 3, eBlock_Normal, 5);
    place(game, 4, 3, eBlock_RayV, 1);
    place(game, 5, 3, eBlock_BoltNormal, 9);
    place(game, 6, 6, eBlock_Normal, 5);
    // Row 3 is the lowest candidate: row 0 is exempt and row 2 holds just a pickup. Bolted blocks
    // go too, whatever their number.
    game->useItemByType(eItem_Clear);
    EXPECT_EQ(game->blockAt(3, 3), nullptr);
    EXPECT_EQ(game->blockAt(5, 3), nullptr);
    EXPECT_NE(game->blockAt(4, 3), nullptr);  // bombs stay
    EXPECT_NE(game->blockAt(2, 2), nullptr);
    EXPECT_NE(game->blockAt(1, 0), nullptr);
    EXPECT_NE(game->blockAt(6, 6), nullptr);

    // Row 6 next; then only the bottom row holds a block, which stays.
    game->useItemByType(eItem_Clear);
    EXPECT_EQ(game->blockAt(6, 6), nullptr);
    game->useItemByType(eItem_Clear);
    EXPECT_NE(game->blockAt(1, 0), nullptr);
}

TEST_F(ItemsTest, RayPlacesTwoLineBombsInTheBlocksRowsAndTwoInTheirColumns) {
    VortalinGame* game = startEmptyGame();
    place(game, 5, 8, eBlock_Normal, 5);
    // One block at (5, 8) gives a single row and a single column to choose from, which fixes where
    // the bombs go although their exact cells may vary.
    game->useItemByType(eItem_Ray);
    const auto horizontal = cellsOf(game, eBlock_RayH);
    const auto vertical = cellsOf(game, eBlock_RayV);
    EXPECT_EQ(horizontal.size(), 2u);
    EXPECT_EQ(vertical.size(), 2u);
    for (auto [col, row] : horizontal) EXPECT_EQ(row, 8);
    for (auto [col, row] : vertical) {
        EXPECT_EQ(col, 5);
        EXPECT_EQ(game->blockAt(col, row)->tag(), 1002);
    }
    EXPECT_EQ(game->m_vItemBlockPos.size(), 4u);
}

// With column 4 as the only gap in row 8, no horizontal bomb is placed. The gap is still recorded
// first in m_vItemBlockPos, so that list has four entries for three bombs: an entry doesn't prove
// that its cell holds a block.
TEST_F(ItemsTest, RayWithOneFreeCellInTheBlocksRowsPlacesOnlyVerticalBombs) {
    VortalinGame* game = startEmptyGame();
    for (int col = 0; col < 11; ++col)
        if (col != 4) place(game, col, 8, eBlock_Normal, 5);
    game->useItemByType(eItem_Ray);
    EXPECT_TRUE(cellsOf(game, eBlock_RayH).empty());
    EXPECT_EQ(game->blockAt(4, 8), nullptr);
    EXPECT_EQ(cellsOf(game, eBlock_RayV).size(), 3u);
    ASSERT_EQ(game->m_vItemBlockPos.size(), 4u);
    EXPECT_EQ(game->m_vItemBlockPos[0].x, 4);
    EXPECT_EQ(game->m_vItemBlockPos[0].y, 8);
}

TEST_F(ItemsTest, RayWithoutBlocksUsesTheMiddleCellsButNeverCoversABlock) {
    VortalinGame* game = startEmptyGame();
    // A pickup doesn't count as a block to aim at, so the item falls back to rows 6 and 7, yet its
    // cell is still taken.
    Block* pickup = place(game, 6, 6, eBlock_AddBall1, 1);
    game->useItemByType(eItem_Ray);
    EXPECT_EQ(game->blockAt(6, 6), pickup);
    for (auto [col, row] : cellsOf(game, eBlock_RayH)) EXPECT_EQ(row, 6);
    for (auto [col, row] : cellsOf(game, eBlock_RayV)) EXPECT_EQ(row, 7);
    // The pickup may cost a bomb its place, so the test asks for at least one of each kind, not
    // two.
    EXPECT_FALSE(cellsOf(game, eBlock_RayH).empty());
    EXPECT_FALSE(cellsOf(game, eBlock_RayV).empty());
}

TEST_F(ItemsTest, BlastsShowTheirEffectsBrieflyAndDamageAsBefore) {
    VortalinGame* game = startEmptyGame();
    place(game, 2, 5, eBlock_Normal, 3);
    place(game, 7, 5, eBlock_RayH, 1);
    // Taken after placing, so that later differences count effect sprites alone.
    const int beams = childrenOfType(game, "Sprite");
    game->boomBlock(7, 5, 0);
    EXPECT_EQ(childrenOfType(game, "Sprite"), beams + 1);
    EXPECT_EQ(game->blockAt(2, 5)->m_nDurability, 2);
    runFrames(20);
    EXPECT_EQ(childrenOfType(game, "Sprite"), beams);

    const int sprites = childrenOfType(game, "Sprite");
    // The stronger blast adds three sprites and removes the block outright although it still holds
    // 2; the bomb at the centre stays.
    game->boomBlock_LineAll(7, 5);
    EXPECT_EQ(childrenOfType(game, "Sprite"), sprites + 3);
    EXPECT_EQ(game->blockAt(2, 5), nullptr);
    EXPECT_NE(game->blockAt(7, 5), nullptr);
    runFrames(30);
    EXPECT_EQ(childrenOfType(game, "Sprite"), sprites);
}

}  // namespace
