// The reference volley the benchmarks measure: the board it stands on, the
// bare world that keeps the balls at speed, and the game frame replaying it
// exactly from a seed.
#include <cmath>
#include <set>

#include "engine/Director.h"
#include "tests/support/GameTest.h"
#include "tests/support/ReferenceBoard.h"
#include "util/Globals.h"

namespace {

using game_testing::GameTest;

// Checks the reference volley on three levels: the block layout as plain data, the physics world
// stepped on its own, and whole game frames. The fixture passes its vector of balls to the
// reference helper, which gives the tests the bodies to inspect. Speeds and positions come
// straight from Box2D, so they are in world units until multiplied by kPtmRatio. The replay test
// starts two games in a row and tears each one down by hand.
class ReferenceBoardTest : public GameTest {
  protected:
    VortalinGame* startVolleyGame() { return reference::startVolleyGame(&balls); }

    std::vector<engine::PhysicsSprite*> balls;
};

TEST(ReferenceBoard, VolleyBoardFillsRowsTwoToTwelveAtSeventyPercent) {
    const std::vector<BoardCell> board = reference::volleyBoard();
    EXPECT_EQ(board.size(), reference::volleyBoard().size()) << "the same seed, the same board";
    std::set<std::pair<int, int>> cells;
    for (const BoardCell& cell : board) {
        EXPECT_GE(cell.row, 2);
        EXPECT_LT(cell.row, VortalinGame::kMaxRows);
        // insert reports false when the pair is already in the set, so a repeated cell fails on
        // its own iteration.
        EXPECT_TRUE(cells.insert({cell.col, cell.row}).second) << "cell filled twice";
    }
    // 121 cells at 70 %, give or take the seed's luck.
    EXPECT_GT(board.size(), 121 * 0.6);
    // The bounds come to 72.6 and 96.8, so 73 to 96 blocks pass.
    EXPECT_LT(board.size(), 121 * 0.8);
    EXPECT_EQ(reference::fullBoard().size(), 143u);
}

TEST_F(ReferenceBoardTest, AHundredBallsFlyFromFreeCellsOfTheBoard) {
    VortalinGame* game = startVolleyGame();
    EXPECT_EQ(support::blockCount(game), static_cast<int>(reference::volleyBoard().size()));
    EXPECT_EQ(game->flyingBallCount(), reference::kVolleyBalls);
    for (engine::PhysicsSprite* ball : balls) {
        const b2Vec2 v = ball->getB2Body()->GetLinearVelocity();
        // Speed is the sum of the absolute components, not the vector's length: (30, 30) and (0,
        // 60) both count as 60.
        EXPECT_NEAR(std::fabs(v.x) + std::fabs(v.y), VortalinGame::kBallSpeed, 1e-3f);
        EXPECT_GT(v.y, 0);
        EXPECT_FLOAT_EQ(ball->getB2Body()->GetFixtureList()->GetShape()->m_radius * VortalinGame::kPtmRatio,
                        7);
    }
}

TEST_F(ReferenceBoardTest, TheBareWorldKeepsEveryBallAtSpeedInsideTheWalls) {
    VortalinGame* game = startVolleyGame();
    // The count takes in the balls and every other body too, so it must be read after the board is
    // built and before the first step.
    const int blocks = game->world()->GetBodyCount();
    reference::SpeedKeepingListener listener;
    game->world()->SetContactListener(&listener);
    for (int i = 0; i < 180; ++i) reference::stepWorld(*game->world());
    // The world holds a bare pointer to a listener on this test's stack, so the game goes back in
    // before that object ends.
    game->world()->SetContactListener(game);

    EXPECT_EQ(game->world()->GetBodyCount(), blocks) << "the bare world never removes a block";
    for (engine::PhysicsSprite* ball : balls) {
        const b2Body* body = ball->getB2Body();
        const b2Vec2 v = body->GetLinearVelocity();
        EXPECT_NEAR(std::fabs(v.x) + std::fabs(v.y), VortalinGame::kBallSpeed, 0.5f);
        const b2Vec2 p = VortalinGame::kPtmRatio * body->GetPosition();
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 720);
        EXPECT_GE(p.y, CollisionBottom - 10);
        EXPECT_LE(p.y, CollisionTop + 3);
    }
}

TEST_F(ReferenceBoardTest, TheGameFrameBreaksBlocksAndReplaysFromTheSeed) {
    auto playHalfASecond = [this] {
        VortalinGame* game = startVolleyGame();
        runFrames(30);
        std::vector<int> state;
        for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
            for (int col = 0; col < VortalinGame::kMaxCols; ++col) {
                const Block* block = game->blockAt(col, row);
                // An empty cell is stored as 0, which keeps each cell at the same index in both
                // runs.
                state.push_back(block ? block->m_nDurability : 0);
            }
        }
        for (engine::PhysicsSprite* ball : balls) {
            const b2Vec2 p = ball->getB2Body()->GetPosition();
            // Rounding to a thousandth of a world unit gives integers that can be compared
            // exactly.
            state.push_back(static_cast<int>(std::lround(p.x * 1000)));
            state.push_back(static_cast<int>(std::lround(p.y * 1000)));
        }
        const int blocks = support::blockCount(game);
        // The scene and the director both go, so the second call begins from the same state as the
        // first.
        VortalinGame::destroyInstance();
        engine::Director::instance().reset();
        return std::pair(blocks, state);
    };
    const auto [blocks, first] = playHalfASecond();
    EXPECT_LT(blocks, static_cast<int>(reference::volleyBoard().size())) << "no block broke";
    EXPECT_EQ(playHalfASecond().second, first) << "the same seed replays differently";
}

}  // namespace
