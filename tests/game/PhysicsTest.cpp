// The world: walls, ball bodies and the ball set, contacts turned into hits,
// the speed-up of long volleys and the watchdog for escaped balls.
#include <set>

#include "engine/Director.h"
#include "engine/Label.h"
#include "tests/support/GameTest.h"
#include "util/Globals.h"

namespace {

using game_testing::GameTest;

class PhysicsTest : public GameTest {};

TEST_F(PhysicsTest, WallsKeepBallsInTheField) {
    VortalinGame* game = startEmptyGame();
    std::vector<engine::PhysicsSprite*> balls;
    // Steep and shallow directions to both sides, each with |x| + |y| = 60, the sum that contacts
    // rescale to.
    for (b2Vec2 v : {b2Vec2(40, 20), b2Vec2(-40, 20), b2Vec2(5, 55), b2Vec2(-55, 5)}) {
        balls.push_back(flyingBall(game, {360, 400}, v));
    }
    for (int frame = 0; frame < 600; ++frame) {
        runFrames(1);
        for (engine::PhysicsSprite* ball : balls) {
            // A ball that has landed drops below the flying tag and is no longer checked; for the
            // same reason there is no check against the bottom.
            if (ball->tag() < VortalinGame::kTagBallFlying) continue;
            ball->syncFromBody();
            EXPECT_GE(ball->positionX(), 0);
            EXPECT_LE(ball->positionX(), 720);
            // Three units of slack at the top, where the side walls are given none.
            EXPECT_LE(ball->positionY(), CollisionTop + 3);
        }
    }
}

TEST_F(PhysicsTest, ABallContactLowersTheNumberOncePerContact) {
    VortalinGame* game = startEmptyGame();
    Block* block = place(game, 5, 6, eBlock_Normal, 10);
    // Straight up into the block from below, power 2.
    const engine::Vec2 below = game->cellCenter(5, 6) - engine::Vec2{0, 120};
    // One contact takes 10 to 8. If the same touch were counted again in a later step, the block
    // would stand at 6 or lower.
    flyingBall(game, below, b2Vec2(0, 60), 2);
    for (int i = 0; i < 12; ++i) runFrames(1);
    EXPECT_EQ(block->m_nDurability, 8);
    // The label is checked apart from the field, as a hit has to update both.
    EXPECT_EQ(block->m_pNumLabel->string(), "8");
}

TEST_F(PhysicsTest, ContactsKeepTheSpeedAndAMinimumComponent) {
    VortalinGame* game = startEmptyGame();
    // Skimming the top wall almost horizontally.
    engine::PhysicsSprite* ball = flyingBall(game, {300, CollisionTop - 20}, b2Vec2(58, 2));
    for (int i = 0; i < 30; ++i) runFrames(1);
    const b2Vec2 v = ball->getB2Body()->GetLinearVelocity();
    // Rescaled to 60, then the small component raised to 5.
    EXPECT_GE(std::fabs(v.x) + std::fabs(v.y), 60 - 0.01f);
    // Raising the small component comes after the rescaling, so the sum may pass 60: 58 and 2
    // become 58 and 5, which is 63. The limit of 65 is a component of 0 raised to 5.
    EXPECT_LE(std::fabs(v.x) + std::fabs(v.y), 65 + 0.01f);
    EXPECT_GE(std::fabs(v.y), 5 - 1e-3f);
    EXPECT_LT(v.y, 0) << "it bounced down";
}

TEST_F(PhysicsTest, BallsNeverCollideWithEachOther) {
    VortalinGame* game = startEmptyGame();
    engine::PhysicsSprite* a = flyingBall(game, {300, 500}, b2Vec2(30, 0));
    flyingBall(game, {400, 500}, b2Vec2(-30, 0));
    b2Fixture* fixture = a->getB2Body()->GetFixtureList();
    EXPECT_EQ(fixture->GetFilterData().categoryBits, 0x0002);
    // The mask leaves out the balls' own category, 0x0002 & 0x0009 = 0, so Box2D drops a pair of
    // balls before it makes a contact.
    EXPECT_EQ(fixture->GetFilterData().maskBits, 0x0009);
    for (int i = 0; i < 60; ++i) runFrames(1);
    EXPECT_GT(a->getB2Body()->GetLinearVelocity().x, 0) << "passed through the other ball";
}

TEST_F(PhysicsTest, ABallMovingUpAtTheBottomLineDoesNotLand) {
    VortalinGame* game = startEmptyGame();
    game->setGameOrder(eGameOrder_Shoot);
    // Just above the line but on its way up, as a ball is right after launch. Judging by height
    // alone would end its flight at once.
    engine::PhysicsSprite* rising = flyingBall(game, {200, CollisionBottom + 2}, b2Vec2(0, 60));
    runFrames(2);
    EXPECT_GE(rising->tag(), VortalinGame::kTagBallFlying);
    EXPECT_TRUE(rising->getB2Body()->IsEnabled());

    engine::PhysicsSprite* falling = flyingBall(game, {400, CollisionBottom + 20}, b2Vec2(0, -60));
    runFrames(3);
    EXPECT_FALSE(falling->getB2Body()->IsEnabled()) << "a falling ball lands";
    // The first ball to land sets the next launch point. It fell straight down from x = 400, so
    // that is the new x.
    EXPECT_FLOAT_EQ(game->m_vLaunchPos.x, 400);
}

TEST_F(PhysicsTest, BallShapesFollowTheBallKind) {
    struct Case {
        int kind;
        b2Shape::Type type;
        int points;
        float friction;
    };
    for (const Case& c : {Case{8, b2Shape::e_circle, 0, 0}, Case{14, b2Shape::e_circle, 0, 0},
                          Case{1, b2Shape::e_polygon, 3, 0.001f}, Case{17, b2Shape::e_polygon, 4, 0.001f},
                          Case{25, b2Shape::e_polygon, 8, 0.001f}, Case{33, b2Shape::e_polygon, 5, 0.001f}}) {
        // Set before the game starts and the ball is made, because the ball's shape is chosen from
        // this value.
        hGameControl::getInstance()->m_nNowBallKind = c.kind;
        VortalinGame* game = startEmptyGame();
        engine::PhysicsSprite* ball = game->addBallSpriteAtPosition(game->m_vLaunchPos);
        b2Fixture* fixture = ball->getB2Body()->GetFixtureList();
        EXPECT_EQ(fixture->GetType(), c.type) << c.kind;
        EXPECT_FLOAT_EQ(fixture->GetFriction(), c.friction) << c.kind;
        EXPECT_FLOAT_EQ(fixture->GetRestitution(), 1);
        EXPECT_TRUE(ball->getB2Body()->IsBullet());
        if (c.type == b2Shape::e_circle) {
            // Box2D holds the radius in its own units, 32 pixels each; the result is half the ball
            // size because that is a diameter.
            EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius * 32, game->m_fBallSize / 2) << c.kind;
        } else {
            // The star's inner points fall inside its hull.
            const int hull = static_cast<b2PolygonShape*>(fixture->GetShape())->m_count;
            // Box2D keeps only the convex hull of the points it is given, so the eight points of
            // the star leave its four outer tips.
            EXPECT_EQ(hull, c.points == 8 ? 4 : c.points) << c.kind;
        }
        // Replaces the game by hand so that each kind starts afresh. The SetUp after the last case
        // leaves a running game for the TearDown that the test framework calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(PhysicsTest, BeyondAHundredBallsTheNewestCarryMorePower) {
    VortalinGame* game = startEmptyGame();
    game->setGameOrder(eGameOrder_Ready);
    for (int i = 0; i < 150; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    int active = 0, power1 = 0, power2 = 0, total = 0;
    for (std::size_t i = 0; i < game->m_aBall.size(); ++i) {
        // The user data of a ball is its power stored as a plain number, not a pointer to
        // anything.
        const int power = static_cast<int>(game->m_aBall[i]->userData());
        // Of 150 balls the last 100 in the list are looked at, the ones that fly.
        if (i >= 50) {
            ++active;
            total += power;
            (power == 1 ? power1 : power2) += 1;
        }
    }
    EXPECT_EQ(active, 100);
    EXPECT_EQ(power1, 50);
    EXPECT_EQ(power2, 50);
    // 50 balls of power 1 and 50 of power 2 give 50 + 100 = 150, so capping the flying balls at a
    // hundred costs no hitting power.
    EXPECT_EQ(total, 150);

    game->subtractionBall();
    EXPECT_EQ(game->m_aBall.size(), 149u);
}

TEST_F(PhysicsTest, AVolleyOfHundredFiftyBallsFliesAsAHundredAndAllArrive) {
    VortalinGame* game = startEmptyGame();
    game->setGameOrder(eGameOrder_Ready);
    for (int i = 0; i < 150; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    dispatcher.dispatchTouch(engine::TouchPhase::Began, 1, {500, 900});
    dispatcher.dispatchTouch(engine::TouchPhase::Ended, 1, {500, 900});
    std::set<engine::PhysicsSprite*> flown;
    // The limit of 3600 frames turns a volley that never ends into a failure instead of a hang.
    // The order must already have left Ready when the touch ended, or the loop would not run and
    // no ball would be recorded.
    for (int i = 0; i < 60 * 60 && game->m_nGameOrder != eGameOrder_Ready; ++i) {
        runFrames(1);
        for (auto& ball : game->m_aBall) {
            // A ball is seen flying in many frames; the set keeps each one once.
            if (ball->tag() >= VortalinGame::kTagBallFlying) flown.insert(ball.get());
        }
    }
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    EXPECT_EQ(flown.size(), 100u);
    // The arrival count covers the 50 balls that never flew as well, so it is compared with 150
    // and not with 100.
    EXPECT_EQ(game->m_nArrivedCount, 150);
    EXPECT_EQ(game->m_aBall.size(), 150u);
}

TEST_F(PhysicsTest, TheWatchdogBringsAnEscapedBallHome) {
    VortalinGame* game = startEmptyGame();
    game->addBallSpriteAtPosition(game->m_vLaunchPos);
    game->setGameOrder(eGameOrder_FirstLanded);
    engine::PhysicsSprite* ball = game->m_aBall.back().get();
    ball->setTag(VortalinGame::kTagBallFlying + 1);
    ball->getB2Body()->SetEnabled(true);
    // Left of the field, which starts at x = 0, and moving further left, so no wall can send the
    // ball back.
    ball->setPosition({-50, 600});
    ball->getB2Body()->SetLinearVelocity(b2Vec2(-60, 0));
    runFrames(61);
    EXPECT_EQ(ball->position(), game->m_vLaunchPos);
    EXPECT_EQ(ball->tag(), VortalinGame::kTagBallArrived);
    EXPECT_EQ(game->m_nArrivedCount, 1);
    // With one ball in the set, its arrival is also the end of the volley.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready) << "the only ball is home";
}

TEST_F(PhysicsTest, LongVolleysSpeedUp) {
    VortalinGame* game = startEmptyGame();
    // The number of balls still out is 20 less the arrived count: 3 arrived leaves 17, 6 leaves 14
    // and 17 leaves 3.
    for (int i = 0; i < 20; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
    struct Step {
        int arrived;
        float speed;
    };
    // Checks 1-3 never act; 4 with 17 out does nothing; 5 with 14 out: 1.5;
    // 9 with 3 out stays; 10 with 3 out: fast.
    const Step steps[] = {{0, 1},    {0, 1},    {0, 1},    {3, 1},     {6, 1.5f},
                          {6, 1.5f}, {6, 1.5f}, {6, 1.5f}, {17, 1.5f}, {17, 2.5f}};
    // The tick counter carries over from call to call, so the steps only hold in this order. No
    // frame runs in between, so the arrived count stays as set here.
    for (const Step& step : steps) {
        game->m_nArrivedCount = step.arrived;
        game->speedChecker(1);
        EXPECT_FLOAT_EQ(game->m_fSpeed, step.speed) << "tick " << game->m_nSpeedTick;
    }
    // The speed has to reach the scheduler too, not just the game's own field.
    EXPECT_FLOAT_EQ(engine::Director::instance().scheduler().timeScale(), 2.5f);
    EXPECT_NE(game->getChildByTag(VortalinGame::kTagSpeedUp), nullptr);
}

}  // namespace
