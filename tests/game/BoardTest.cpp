// The board: cell geometry, block creation per kind, hits, blasts, tint and
// the scoring of removed blocks.
#include "engine/Label.h"
#include "engine/ProgressTimer.h"
#include "engine/Texture.h"
#include "tests/support/GameTest.h"
#include "util/Globals.h"

namespace {

using game_testing::GameTest;

// TEST_F takes the suite name from the fixture class, so this empty subclass gives the board tests
// their own group while they still inherit startEmptyGame, place and runFrames from GameTest.
class BoardTest : public GameTest {};

// Neighbouring cells lie 64 apart both ways, counted from cell (0, 0) at (40, 177). Column 5, row
// 6 is therefore at 40 + 5 × 64 = 360 and 177 + 6 × 64 = 561. Column 10 ends at 680, as far from
// the right edge as column 0 is from the left.
TEST_F(BoardTest, CellCentresFollowThePitchFromTheFieldCorner) {
    VortalinGame* game = startEmptyGame();
    struct Case {
        int col, row;
        float x, y;
    };
    // 720-wide window: margin 0; bottom line at 140.
    for (const Case& c :
         {Case{0, 0, 40, 177}, Case{10, 0, 680, 177}, Case{5, 6, 360, 561}, Case{10, 12, 680, 945}}) {
        EXPECT_EQ(game->cellCenter(c.col, c.row), engine::Vec2(c.x, c.y)) << c.col << "," << c.row;
    }
}

// One row of the kind table: what a block of this kind must look like right after it is placed
// with a durability of 5. The double kinds start at 10, and kinds that carry no number hold -1.
struct KindCase {
    _blockKind kind;
    int durability;  // after creation, from 5
    bool numbered;
    bool breakable;
    // Separate from breakable because iron differs: it counts as a collision block although hits
    // don't wear it down.
    bool collision;
    // Compared with m_bNonMove; iron has it set as well as the bolt kinds.
    bool bolted;
    b2Shape::Type shape;
    // A Box2D sensor reports contacts but gives no bounce, so balls pass through these kinds.
    bool sensor;
};

// GameTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class BlockKinds : public GameTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(BlockKinds, CreationAndBody) {
    const KindCase& c = GetParam();
    VortalinGame* game = startEmptyGame();
    // Column and row differ on purpose, so that swapped coordinates would fail the m_nCol and
    // m_nRow checks below.
    Block* block = place(game, 3, 4, c.kind, 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_nDurability, c.durability);
    EXPECT_EQ(block->m_pNumLabel != nullptr, c.numbered);
    // Kinds without a number have a null label, so the text may be read only for numbered ones.
    if (c.numbered) {
        EXPECT_EQ(block->m_pNumLabel->string(), std::to_string(c.durability));
    }
    EXPECT_EQ(block->isBreakBlock(), c.breakable);
    EXPECT_EQ(block->isCollisionBlock(), c.collision);
    EXPECT_EQ(block->m_bNonMove, c.bolted);
    EXPECT_EQ(block->m_nCol, 3);
    EXPECT_EQ(block->m_nRow, 4);
    EXPECT_EQ(block->m_pBlockImg->tag(), VortalinGame::kTagBlockSprite);
    EXPECT_GT(block->m_pBlockImg->contentSize().width, 0) << "kind " << c.kind << " has a picture";

    b2Body* body = block->m_pBlockImg->getB2Body();
    // Fatal on failure, because the lines below go through the body pointer.
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_staticBody);
    // Box2D positions are in metres at 32 design units each: column 3 is centred at x = 232, which
    // is 7.25 m.
    EXPECT_FLOAT_EQ(body->GetPosition().x * 32, game->cellCenter(3, 4).x);
    // Checks the first fixture in the body's list; a kind built from several fixtures would need a
    // loop here.
    b2Fixture* fixture = body->GetFixtureList();
    EXPECT_EQ(fixture->GetType(), c.shape);
    EXPECT_EQ(fixture->IsSensor(), c.sensor);
    EXPECT_EQ(fixture->GetFilterData().categoryBits, 0x0008);
    // Box2D lets two fixtures touch when each one's category is in the other's mask. Mask 0x0003
    // admits categories 0x0001 and 0x0002, so blocks, whose category is 0x0008, don't collide with
    // each other.
    EXPECT_EQ(fixture->GetFilterData().maskBits, 0x0003);
    // The cast is valid for polygon shapes alone, so circles skip the corner count.
    if (c.shape == b2Shape::e_polygon) {
        EXPECT_EQ(static_cast<b2PolygonShape*>(fixture->GetShape())->m_count,
                  Block::isTriangleKind(c.kind) ? 3 : 4);
    }
}

// Short names for the two shapes keep each row of the table on one line.
constexpr auto P = b2Shape::e_polygon;
constexpr auto C = b2Shape::e_circle;
// A new block kind needs a row here. The name generator builds test names from the kind's number,
// and GoogleTest requires them to be unique, so a kind may appear once.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, BlockKinds,
    ::testing::Values(KindCase{eBlock_Normal, 5, true, true, true, false, P, false},
                      KindCase{eBlock_Double, 10, true, true, true, false, P, false},
                      KindCase{eBlock_TriangleBL, 5, true, true, true, false, P, false},
                      KindCase{eBlock_TriangleBR, 5, true, true, true, false, P, false},
                      KindCase{eBlock_TriangleTR, 5, true, true, true, false, P, false},
                      KindCase{eBlock_TriangleTL, 5, true, true, true, false, P, false},
                      KindCase{eBlock_RayH, -1, false, false, false, false, C, true},
                      KindCase{eBlock_RayV, -1, false, false, false, false, C, true},
                      KindCase{eBlock_FireBomb, 5, true, true, true, false, P, false},
                      KindCase{eBlock_BoltNormal, 5, true, true, true, true, P, false},
                      KindCase{eBlock_BoltDouble, 10, true, true, true, true, P, false},
                      KindCase{eBlock_BoltBlind, 5, true, true, true, true, P, false},
                      KindCase{eBlock_BoltBlindInv, 5, true, true, true, true, P, false},
                      KindCase{eBlock_Target, 5, true, true, true, false, P, false},
                      KindCase{eBlock_TargetDouble, 10, true, true, true, false, P, false},
                      KindCase{eBlock_Blind, 5, true, true, true, false, P, false},
                      KindCase{eBlock_BlindInv, 5, true, true, true, false, P, false},
                      KindCase{eBlock_BlindDouble, 10, true, true, true, false, P, false},
                      KindCase{eBlock_BlindInvDouble, 10, true, true, true, false, P, false},
                      KindCase{eBlock_Iron, -1, false, false, true, true, P, false},
                      KindCase{eBlock_AddBall1, -1, false, false, false, false, C, true},
                      KindCase{eBlock_AddBall2, -1, false, false, false, false, C, true},
                      KindCase{eBlock_AddBall3, -1, false, false, false, false, C, true},
                      KindCase{eBlock_Random, -1, false, false, false, false, C, true}),
    [](const ::testing::TestParamInfo<KindCase>& test) { return "Kind" + std::to_string(test.param.kind); });

// Two different refusals: a number outside the table yields no block at all, while eBlock_None
// yields a block without a picture or durability, which placeBlock then turns down by returning
// false.
TEST_F(BoardTest, KindsOutsideTheTableAreRefused) {
    startEmptyGame();
    EXPECT_EQ(Block::createwithBlockState(static_cast<_blockKind>(25), 3, 1), nullptr);
    EXPECT_EQ(Block::createwithBlockState(static_cast<_blockKind>(-1), 3, 1), nullptr);
    Block* none = Block::createwithBlockState(eBlock_None, 3, 1);
    // Unlike the two calls above, this one must return an object, and the next lines read its
    // fields.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_nDurability, -1);
    EXPECT_EQ(none->m_pBlockImg, nullptr);
    EXPECT_FALSE(VortalinGame::getInstance()->placeBlock(0, 0, none));
}

TEST_F(BoardTest, TargetKindsCarryTheMarkOnTheNormalPlate) {
    VortalinGame* game = startEmptyGame();
    Block* target = place(game, 0, 0, eBlock_Target, 2);
    Block* normal = place(game, 1, 0, eBlock_Normal, 2);
    // Compares texture pointers, so both kinds must share one loaded picture and not merely look
    // alike.
    EXPECT_EQ(target->m_pBlockImg->texture(), normal->m_pBlockImg->texture());
    bool marked = false;
    for (engine::Node* child : target->m_pBlockImg->children()) {
        // Children may be of other node types, such as labels; the cast gives null for those and
        // they are passed over.
        auto* sprite = dynamic_cast<engine::Sprite*>(child);
        if (sprite && sprite->texture() &&
            sprite->texture()->path().find("effect_img_target") != std::string::npos) {
            marked = true;
        }
    }
    EXPECT_TRUE(marked);
}

// The add-ball pickups are white glass on the dark field; on the light one
// they take a solid picture of their own, also when the skin is switched
// with pickups on the board or still in a column's stock. Other kinds keep
// their one picture.
TEST_F(BoardTest, PickupsTakeThePictureOfTheSkin) {
    auto pictureOf = [](const Block* block) { return block->m_pBlockImg->texture()->path(); };
    // Texture paths include the package folder, so only the tail is compared. The length test
    // comes first because the unsigned subtraction would wrap around for a path shorter than the
    // tail.
    auto endsWith = [](const std::string& path, const std::string& tail) {
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Chosen before the scene is built, so that the blocks made below start with the pictures of
    // skin 0.
    hGameControl::getInstance()->m_nSkin = 0;
    VortalinGame* game = startEmptyGame();
    Block* pickup = place(game, 0, 0, eBlock_AddBall2, 1);
    Block* normal = place(game, 1, 0, eBlock_Normal, 2);
    // Held by a Ptr because this block never goes on the board; the test still reads its picture
    // after the stock has been given it.
    engine::Ptr<Block> waiting(Block::createwithBlockState(eBlock_AddBall3, 1, 1));
    game->m_aBlockStock[2]->addBlock(waiting.get());
    EXPECT_TRUE(endsWith(pictureOf(pickup), "game_img_block22_0.png")) << pictureOf(pickup);
    EXPECT_TRUE(endsWith(pictureOf(waiting.get()), "game_img_block23_0.png"));
    EXPECT_TRUE(endsWith(pictureOf(normal), "game_img_block1_1.png"));

    // Must reach blocks on the board and blocks waiting in a stock: the pickups change from the _0
    // to the _1 picture, while the normal block uses its _1 picture under both skins.
    game->setDarkMode(true);
    EXPECT_TRUE(endsWith(pictureOf(pickup), "game_img_block22_1.png")) << pictureOf(pickup);
    EXPECT_TRUE(endsWith(pictureOf(waiting.get()), "game_img_block23_1.png"));
    EXPECT_TRUE(endsWith(pictureOf(normal), "game_img_block1_1.png"));
}

// Plain blind kinds are shut on odd turns and open on even ones; the Inv kinds are the other way
// round. A shut block ignores both ball hits and blasts: at turn 3 an eBlock_Blind of 4 stays at
// 4, at turn 4 it drops to 3 and then to 2.
TEST_F(BoardTest, BlindBlocksFollowTheTurnParity) {
    VortalinGame* game = startEmptyGame();
    struct Case {
        _blockKind kind;
        int turn;
        int durabilityAfterHit;
    };
    for (const Case& c :
         {Case{eBlock_Blind, 3, 4}, Case{eBlock_Blind, 4, 3}, Case{eBlock_BlindInv, 3, 3},
          Case{eBlock_BlindInv, 4, 4}, Case{eBlock_BoltBlind, 3, 4}, Case{eBlock_BoltBlindInv, 3, 3}}) {
        // Set before placing, because a new block takes its door state from the current turn.
        game->m_nTurnCount = c.turn;
        Block* block = place(game, 0, 0, c.kind, 4);
        // The expected durability doubles as the door state: a value still at 4 means the hit was
        // ignored, so the doors were shut.
        EXPECT_EQ(block->m_bBlindOpen, c.durabilityAfterHit != 4) << c.kind << " turn " << c.turn;
        block->setDurability(block->m_nDurability, 1, nullptr);
        EXPECT_EQ(block->m_nDurability, c.durabilityAfterHit) << c.kind << " turn " << c.turn;
        // A blast takes one more from an open block, 3 to 2, under the same door rule as a hit.
        block->setBoomBroken();
        EXPECT_EQ(block->m_nDurability, c.durabilityAfterHit == 4 ? 4 : 2) << "blast " << c.kind;
        // Frees the cell, since each case places its block at (0, 0).
        game->removeBlock(0, 0);
    }
}

// The flag changes at once, while the door pictures slide over the following frames. Twenty frames
// are a third of a second, enough for a slide to finish: shut doors stand at 100 percent, open
// ones at 30.
TEST_F(BoardTest, DoorsOpenAndCloseOnce) {
    VortalinGame* game = startEmptyGame();
    Block* block = place(game, 0, 0, eBlock_Blind, 4);
    // startEmptyGame leaves the turn at 0, which is even, so the block begins open.
    ASSERT_TRUE(block->m_bBlindOpen);
    // Opening an open block must leave it open, not toggle it.
    block->blindOpen();
    EXPECT_TRUE(block->m_bBlindOpen);
    block->blindClose();
    EXPECT_FALSE(block->m_bBlindOpen);
    runFrames(20);
    EXPECT_FLOAT_EQ(block->m_pDoorLeft->percentage(), 100);
    block->blindOpen();
    runFrames(20);
    EXPECT_FLOAT_EQ(block->m_pDoorLeft->percentage(), 30);
}

TEST_F(BoardTest, BallHitsLowerTheNumberAndBreakBelowOne) {
    VortalinGame* game = startEmptyGame();
    Block* block = place(game, 2, 2, eBlock_Normal, 5);
    // A first argument of 0 keeps the block's current number and the second is taken off it: 5 - 2
    // = 3. A first argument above 0 replaces the number, as the test of the strongest block does
    // with 30.
    block->setDurability(0, 2, nullptr);
    EXPECT_EQ(block->m_nDurability, 3);
    EXPECT_EQ(block->m_pNumLabel->string(), "3");
    // 3 - 3 = 0 breaks the block and takes it off the board, so the block pointer isn't used after
    // this line.
    block->setDurability(0, 3, nullptr);
    EXPECT_EQ(game->blockAt(2, 2), nullptr) << "durability 0 breaks";
    EXPECT_EQ(game->m_nProgressCount, 1);

    Block* iron = place(game, 3, 3, eBlock_Iron, 5);
    // The -1 of iron is a marker, not a count: a hit must neither lower it nor be taken for a
    // number below one that breaks the block.
    iron->setDurability(0, 3, nullptr);
    EXPECT_EQ(game->blockAt(3, 3), iron);
    EXPECT_EQ(iron->m_nDurability, -1);
}

// The blast removes blocks outright whatever their number: the 9 and the iron both go. The pickup
// in the same row stays, and so does the block in row 6, which shows that the blast keeps to its
// row.
TEST_F(BoardTest, FireBombClearsItsRowIncludingIronButNotPickups) {
    VortalinGame* game = startEmptyGame();
    place(game, 0, 5, eBlock_FireBomb, 1);
    place(game, 1, 5, eBlock_Iron, 1);
    place(game, 2, 5, eBlock_Normal, 9);
    place(game, 3, 5, eBlock_AddBall1, 1);
    place(game, 4, 6, eBlock_Normal, 9);
    // The bomb holds 1, so a single hit breaks it and sets off the row blast.
    game->blockAt(0, 5)->setDurability(0, 1, nullptr);
    for (int col : {0, 1, 2}) EXPECT_EQ(game->blockAt(col, 5), nullptr) << col;
    EXPECT_NE(game->blockAt(3, 5), nullptr);
    EXPECT_NE(game->blockAt(4, 6), nullptr);
}

TEST_F(BoardTest, LineBombFiresOnEveryContactAndSparesItsOwnCell) {
    VortalinGame* game = startEmptyGame();
    Block* bomb = place(game, 5, 3, eBlock_RayV, 1);
    Block* above = place(game, 5, 8, eBlock_Normal, 5);
    Block* beside = place(game, 6, 3, eBlock_Normal, 5);
    // Each contact fires down the whole column and takes one from the block above, 5 - 3 = 2. The
    // bomb stays in place, marked as used, and its neighbour in the same row keeps its 5.
    for (int i = 0; i < 3; ++i) bomb->setDurability(0, 1, nullptr);
    EXPECT_TRUE(bomb->m_bUsed);
    EXPECT_EQ(game->blockAt(5, 3), bomb);
    EXPECT_EQ(above->m_nDurability, 2);
    EXPECT_EQ(beside->m_nDurability, 5);
    // One beam shows however often the bomb fires; it is gone a moment later.
    auto beams = [game] {
        int n = 0;
        // Searching backwards from position 0 can match only at the start, so this counts the
        // children whose name begins with lineBlast.
        for (engine::Node* child : game->children()) n += child->name().rfind("lineBlast", 0) == 0;
        return n;
    };
    EXPECT_EQ(beams(), 1);
    runFrames(30);
    EXPECT_EQ(beams(), 0);
}

TEST_F(BoardTest, DeflectorSendsTheBallUpwardAtFullSpeed) {
    VortalinGame* game = startEmptyGame();
    Block* deflector = place(game, 5, 3, eBlock_Random, 1);
    engine::PhysicsSprite* ball = flyingBall(game, {100, 300}, b2Vec2(0, -60));
    // The new direction is random, so the hit is repeated, each time from the velocity the last
    // one left. The sum of |x| and y stays at 60, with y between 5 and 98 percent of it (3 to
    // 58.8), so the ball always leaves upward. The small margins absorb float rounding.
    for (int i = 0; i < 20; ++i) {
        deflector->setDurability(0, 1, ball);
        const b2Vec2 v = ball->getB2Body()->GetLinearVelocity();
        EXPECT_GE(v.y, 0.05f * 60 - 1e-3f);
        EXPECT_LT(v.y, 0.98f * 60 + 1e-3f);
        EXPECT_NEAR(std::fabs(v.x) + v.y, 60, 1e-3f);
    }
    EXPECT_TRUE(deflector->m_bUsed);
}

// The strongest number on the board gets the darkest grey, 100, and a 1 stays white. The 7 was the
// strongest when it was placed; its 203 shows that a stronger newcomer recolours the blocks
// already there.
TEST_F(BoardTest, TintFollowsTheStrongestBlock) {
    VortalinGame* game = startEmptyGame();
    Block* weak = place(game, 0, 0, eBlock_Normal, 7);
    Block* strong = place(game, 1, 0, eBlock_Normal, 20);
    Block* one = place(game, 2, 0, eBlock_Normal, 1);
    EXPECT_EQ(weak->m_pBlockImg->color(), (engine::Color3B{203, 203, 203}));
    EXPECT_EQ(strong->m_pBlockImg->color(), (engine::Color3B{100, 100, 100}));
    EXPECT_EQ(one->m_pBlockImg->color(), engine::Color3B::white());
    EXPECT_EQ(game->getMaxDurability(), 20);
    EXPECT_EQ(game->getBlockColor(1), engine::Color3B::white());
}

// Walks one board through the ways the maximum can change, so each step depends on the ones
// before. The numbers start at 7, 20 and 12.
TEST_F(BoardTest, TheStrongestBlockIsFollowedThroughHitsRemovalsAndPlacements) {
    VortalinGame* game = startEmptyGame();
    Block* weak = place(game, 0, 0, eBlock_Normal, 7);
    Block* strong = place(game, 1, 0, eBlock_Normal, 20);
    Block* second = place(game, 2, 0, eBlock_Normal, 12);
    ASSERT_EQ(game->getMaxDurability(), 20);
    weak->setDurability(0, 3, nullptr);  // below the strongest: it stays
    EXPECT_EQ(game->getMaxDurability(), 20);
    // The step a stored maximum gets wrong most easily: 20 drops to 10, and the new maximum is
    // another block's 12.
    strong->setDurability(0, 10, nullptr);  // the strongest weakens below the second
    EXPECT_EQ(game->getMaxDurability(), 12);
    second->setDurability(30, 0, nullptr);  // set above it
    EXPECT_EQ(game->getMaxDurability(), 30);
    // With the 30 gone, 10 and 4 are left, so the maximum falls back to 10.
    game->removeBlock(2, 0);
    EXPECT_EQ(game->getMaxDurability(), 10);
    place(game, 3, 0, eBlock_Normal, 25);
    EXPECT_EQ(game->getMaxDurability(), 25);
}

// Each removed block raises the combo by 10 and then adds the combo to the score: 10 + 20 + 30 =
// 60. The pickup in column 4, the empty column 3 and the two calls outside the row score nothing.
// Classic mode keeps both counters at 0.
TEST_F(BoardTest, RemovingBlocksScoresTheComboInStageAndHundredBallModes) {
    struct Case {
        int mode;
        int score;
        int combo;
    };
    for (const Case& c : {Case{eGameMode_Stage, 10 + 20 + 30, 30}, Case{eGameMode_100Ball, 60, 30},
                          Case{eGameMode_Classic11, 0, 0}}) {
        VortalinGame* game = startEmptyGame(c.mode);
        for (int col = 0; col < 3; ++col) place(game, col, 1, eBlock_Normal, 1);
        place(game, 4, 1, eBlock_AddBall2, 1);
        for (int col = 0; col < 5; ++col) game->removeBlock(col, 1);
        // A column off the board and an empty cell must both be accepted without effect.
        game->removeBlock(-1, 1);
        game->removeBlock(7, 7);
        EXPECT_EQ(game->m_nScore, c.score) << "mode " << c.mode;
        EXPECT_EQ(game->m_nComboPoint, c.combo) << "mode " << c.mode;
        for (int col = 0; col < 5; ++col) EXPECT_EQ(game->blockAt(col, 1), nullptr);
        // Modes need a fresh scene and fresh singletons, so the fixture is restarted by hand. The
        // SetUp after the last case leaves a valid state for the TearDown that GoogleTest runs
        // itself.
        TearDown();
        SetUp();
    }
}

TEST_F(BoardTest, BoltingAddsBoltsOnlyToKindsThatCanMove) {
    VortalinGame* game = startEmptyGame();
    Block* triangle = place(game, 0, 0, eBlock_TriangleTR, 3);
    Block* pickup = place(game, 1, 0, eBlock_AddBall1, 1);
    // Counted first because the picture already has children; only the difference of three is due
    // to the bolts.
    const std::size_t before = triangle->m_pBlockImg->childrenCount();
    triangle->setNonMoveBlock();
    EXPECT_TRUE(triangle->m_bNonMove);
    EXPECT_EQ(triangle->m_pBlockImg->childrenCount(), before + 3);
    // A second call must not stack another set of bolts on the block.
    triangle->setNonMoveBlock();
    EXPECT_EQ(triangle->m_pBlockImg->childrenCount(), before + 3);
    pickup->setNonMoveBlock();
    EXPECT_FALSE(pickup->m_bNonMove);
}

// Blocks come out first in, first out. An eBlock_None is handed out like the rest, so an empty
// place in a column keeps its turn, and a drained stock returns an empty pointer.
TEST_F(BoardTest, StocksHandOutTheirBlocksInOrder) {
    startEmptyGame();
    engine::Ptr<BlockStock> stock(BlockStock::create());
    stock->addBlock(Block::createwithBlockState(eBlock_Normal, 1, 1));
    stock->addBlock(Block::createwithBlockState(eBlock_None, 0, 1));
    runFrames(1);  // the pool drains: the stock alone keeps them
    EXPECT_EQ(stock->takeFront()->m_eKind, eBlock_Normal);
    EXPECT_EQ(stock->takeFront()->m_eKind, eBlock_None);
    EXPECT_FALSE(stock->takeFront());
}

}  // namespace
