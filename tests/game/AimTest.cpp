// Aiming: the guide-line angle, the aim target, the ghost ball, the touch
// cycle and the launch of a volley.
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "tests/support/GameTest.h"
#include "util/Globals.h"

namespace {

using game_testing::GameTest;

// Angles are measured from straight up, positive to the right. From (360, 149) to (460, 249) both
// differences are 100, giving 45. Anything flatter than 7° above the horizontal, or below it,
// becomes 90 - 7 = 83 with the sign of its side.
TEST(AimGeometry, GetAngleStaysSevenDegreesOffTheHorizontal) {
    const engine::Vec2 from{360, 149};
    struct Case {
        engine::Vec2 to;
        float angle;
    };
    for (const Case& c : {Case{{360, 500}, 0},                   // straight up
                          Case{{460, 249}, 45},                  // up-right
                          Case{{260, 249}, -45},                 // up-left
                          Case{{700, 149 + 340 * 0.0349f}, 83},  // 2° above the right horizontal
                          Case{{20, 149 + 340 * 0.0349f}, -83},  // 2° above the left horizontal
                          Case{{700, 100}, 83},                  // below, to the right
                          Case{{20, 100}, -83}}) {               // below, to the left
        EXPECT_NEAR(getAngle(from, c.to), c.angle, 1e-3f) << c.to.x << "," << c.to.y;
    }
}

// The target is where the line from the launch point through the aim meets the top line. That line
// is 1058 - 149 = 909 higher, so a 45° aim also moves 909 sideways, to x = 1269.
TEST(AimGeometry, AimTargetOnTheTopLine) {
    const engine::Vec2 launch{360, 149};
    const float top = 1058;
    struct Case {
        engine::Vec2 aim;
        bool clamp;
        engine::Vec2 target;
    };
    for (const Case& c : {
             // A vertical aim is its own case: it ends at 1280 instead of on the top line, with or
             // without the clamp.
             Case{{360, 700}, false, {360, 1280}}, Case{{360, 700}, true, {360, 1280}},
             Case{{460, 249}, false, {360 + 909, top}}, Case{{460, 249}, true, {360 + 909, top}},
             // Flatter than 7°: kept at tan 7° from the launch point.
             Case{{700, 160}, true, {360 + 909 / 0.12278456f, top}},
             Case{{20, 160}, true, {360 - 909 / 0.12278456f, top}},
             Case{{700, 149}, true, {360 - 909 / 0.12278456f, top}},  // level: leans left
         }) {
        // For the aim (700, 160) the slope is 11 / 340, about 0.032 and below tan 7°, so the clamp
        // replaces it and the target lies about 7403 to the side.
        const engine::Vec2 t = aimTargetOnTop(launch, c.aim, top, c.clamp);
        EXPECT_NEAR(t.x, c.target.x, 0.5f) << c.aim.x << "," << c.aim.y << " clamp " << c.clamp;
        EXPECT_FLOAT_EQ(t.y, c.target.y);
    }
}

class AimTest : public GameTest {
  protected:
    // Puts the balls at the launch point one after another, then opens the turn for aiming. Their
    // order in m_aBall matters, because a volley leaves from the back.
    VortalinGame* readyGame(int balls) {
        VortalinGame* game = startEmptyGame();
        for (int i = 0; i < balls; ++i) game->addBallSpriteAtPosition(game->m_vLaunchPos);
        game->setGameOrder(eGameOrder_Ready);
        return game;
    }
    // Goes through the dispatcher as a real touch would. The identifier is the same in each call,
    // so a began, its moves and its end form one touch.
    static void touch(engine::TouchPhase phase, engine::Vec2 p) {
        engine::Director::instance().eventDispatcher().dispatchTouch(phase, 1, p);
    }
};

TEST_F(AimTest, StraightUpAimsAtTheTopAndFiresStraightUp) {
    VortalinGame* game = readyGame(3);
    const engine::Vec2 launch = game->m_vLaunchPos;
    touch(engine::TouchPhase::Began, {launch.x, 700});
    EXPECT_TRUE(game->m_pGuideLine->isVisible());
    EXPECT_FLOAT_EQ(game->m_pGuideLine->rotation(), 0);
    // Set by the vertical case, so x is exactly the launch x and the comparison can be exact.
    EXPECT_EQ(game->m_vAimTarget, (engine::Vec2{launch.x, 1283}));
    auto* ghost = game->getChildByTag(VortalinGame::kTagGhostBall);
    ASSERT_NE(ghost, nullptr);
    EXPECT_NEAR(ghost->positionX(), launch.x, 1e-3f);
    // The ghost's centre stays a fifth of the ball size below the top limit, so its edge touches
    // the limit instead of crossing it.
    EXPECT_NEAR(ghost->positionY(), CollisionTop + 2.5f - game->m_fBallSize / 5, 0.01f);

    touch(engine::TouchPhase::Ended, {launch.x, 700});
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Shoot);
    // Compared exactly: a straight shot must have no sideways part at all.
    EXPECT_EQ(game->m_vLaunchVelocity, (engine::Vec2{0, 60}));
    EXPECT_FALSE(game->m_pGuideLine->isVisible());
    EXPECT_EQ(game->getChildByTag(VortalinGame::kTagGhostBall), nullptr);
}

TEST_F(AimTest, TheGhostBallSitsAtTheFirstWallTheLineReaches) {
    VortalinGame* game = readyGame(1);
    const engine::Vec2 launch = game->m_vLaunchPos;
    const float s = game->m_fBallSize / 5;
    // 45° to the right reaches the right wall (inner face 719.5) first.
    touch(engine::TouchPhase::Began, {launch.x + 100, launch.y + 100});
    auto* ghost = game->getChildByTag(VortalinGame::kTagGhostBall);
    ASSERT_NE(ghost, nullptr);
    // The same fifth of the ball size is kept from the side walls, whose inner faces are at 0.5
    // and 719.5.
    EXPECT_NEAR(ghost->positionX(), 719.5f - s, 0.05f);
    const engine::Vec2 target = game->m_vAimTarget;
    // The height follows from similar triangles: the sideways run to the ghost times the slope of
    // the aim line. At 45° the rise equals the run.
    EXPECT_NEAR(ghost->positionY(),
                launch.y + (719.5f - s - launch.x) * (target.y - launch.y) / (target.x - launch.x), 0.1f);
    // The small guide line takes the mirrored angle of the aim: -45 for an aim 45° to the right.
    EXPECT_NEAR(game->m_pSmallGuideLine->rotation(), -45, 1e-3f);
    // Blocks in the way do not stop the guide line.
    place(game, 7, 5, eBlock_Normal, 3);
    touch(engine::TouchPhase::Moved, {launch.x - 100, launch.y + 100});
    // Reads the pointer taken at the first touch, so a move must shift the existing ghost node and
    // not replace it.
    EXPECT_NEAR(ghost->positionX(), 0.5f + s, 0.05f);
    EXPECT_NEAR(game->m_pSmallGuideLine->rotation(), 45, 1e-3f);
    // This aim goes 10 sideways for 700 up, so the line reaches the top long before a wall, and
    // the height is what gets limited.
    touch(engine::TouchPhase::Moved, {launch.x + 10, launch.y + 700});
    EXPECT_NEAR(ghost->positionY(), CollisionTop + 2.5f - s, 0.05f);
}

TEST_F(AimTest, NearlyFlatAimShowsTheLimitAndFiresAtLeastSevenDegreesUp) {
    for (float side : {1.0f, -1.0f}) {
        VortalinGame* game = readyGame(1);
        const engine::Vec2 launch = game->m_vLaunchPos;
        // Far to the side and just above the lower edge of the aim zone, so the aim is nearly flat
        // without being cancelled.
        const engine::Vec2 aim{launch.x + side * 300, CollisionBottom + game->m_fBallSize + 1};
        touch(engine::TouchPhase::Began, {launch.x, 600});
        touch(engine::TouchPhase::Moved, aim);
        EXPECT_FLOAT_EQ(game->m_pGuideLine->rotation(), side * 83);
        touch(engine::TouchPhase::Ended, aim);
        const engine::Vec2 v = game->m_vLaunchVelocity;
        // The launch must be at least as steep as tan 7°, less a little float slack; the next
        // check makes sure the limit did not flip the shot to the other side.
        EXPECT_GE(v.y / std::fabs(v.x), 0.12278456f - 1e-5f) << "side " << side;
        EXPECT_GT(v.x * side, 0);
        // Each side needs a fresh game. The fixture is left set up after the last pass, because
        // the framework tears it down once more.
        TearDown();
        SetUp();
    }
}

// The window cancels touches when it is minimised: a cancelled aim must
// fire nothing and leave the turn ready for the next aim.
TEST_F(AimTest, ACancelledTouchDropsTheAimAndFiresNothing) {
    VortalinGame* game = readyGame(3);
    touch(engine::TouchPhase::Began, {300, 600});
    ASSERT_TRUE(game->m_pGuideLine->isVisible());
    engine::Director::instance().eventDispatcher().cancelAllTouches();
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    EXPECT_FALSE(game->m_pGuideLine->isVisible());
    EXPECT_FALSE(game->m_pSmallGuideLine->isVisible());
    EXPECT_EQ(game->getChildByTag(VortalinGame::kTagGhostBall), nullptr);
    // A volley releases a ball every three frames, so ten frames would show one that had started
    // by mistake.
    runFrames(10);
    EXPECT_EQ(game->flyingBallCount(), 0);

    touch(engine::TouchPhase::Began, {360, 700});
    touch(engine::TouchPhase::Ended, {360, 700});
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Shoot) << "the next aim fires as usual";
}

TEST_F(AimTest, LeavingTheFieldCancelsAndTheReleaseFiresNothing) {
    VortalinGame* game = readyGame(3);
    touch(engine::TouchPhase::Began, {300, 600});
    // Dragging below the field cancels the aim while the touch is still down. The cancelled state
    // lasts until the release, which returns the turn to ready without firing.
    touch(engine::TouchPhase::Moved, {300, CollisionBottom - 11});
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_AimCancel);
    EXPECT_FALSE(game->m_pGuideLine->isVisible());
    touch(engine::TouchPhase::Moved, {300, 600});
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_AimCancel) << "moves are ignored once cancelled";
    touch(engine::TouchPhase::Ended, {300, 600});
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    runFrames(10);
    EXPECT_EQ(game->flyingBallCount(), 0);
}

TEST_F(AimTest, TouchesOutsideTheAimZoneOrOutOfTurnAreRefused) {
    VortalinGame* game = readyGame(1);
    touch(engine::TouchPhase::Began, {300, CollisionTop + 1});
    EXPECT_FALSE(game->m_pGuideLine->isVisible());
    // Even a refused touch is ended, because the next began uses the same identifier.
    touch(engine::TouchPhase::Ended, {300, CollisionTop + 1});
    touch(engine::TouchPhase::Began, {300, CollisionBottom + game->m_fBallSize - 1});
    EXPECT_FALSE(game->m_pGuideLine->isVisible());
    touch(engine::TouchPhase::Ended, {300, CollisionBottom});
    // The next touch is inside the aim zone, so it is the turn state alone that must refuse it.
    game->setGameOrder(eGameOrder_Shoot);
    touch(engine::TouchPhase::Began, {300, 600});
    EXPECT_FALSE(game->m_pGuideLine->isVisible());
}

TEST_F(AimTest, OneBallLeavesEveryThreeFrames) {
    VortalinGame* game = readyGame(5);
    touch(engine::TouchPhase::Began, {300, 900});
    touch(engine::TouchPhase::Ended, {300, 900});
    // The first ball leaves with the release itself, before any frame has run. After n frames 1 +
    // n / 3 balls have left, rounded down: 1 after 2 frames, 2 after 3, 3 after 6 and all 5 after
    // 12.
    EXPECT_EQ(game->flyingBallCount(), 1);
    // The last ball in the list goes first. Flying tags are the base plus the ball's position
    // counted from 1, so the back of five has 5 and the front has 1.
    EXPECT_EQ(game->m_aBall.back()->tag(), VortalinGame::kTagBallFlying + 5);
    runFrames(2);
    EXPECT_EQ(game->flyingBallCount(), 1);
    runFrames(1);
    EXPECT_EQ(game->flyingBallCount(), 2);
    runFrames(3);
    EXPECT_EQ(game->flyingBallCount(), 3);
    runFrames(6);
    EXPECT_EQ(game->flyingBallCount(), 5);
    EXPECT_EQ(game->m_aBall.front()->tag(), VortalinGame::kTagBallFlying + 1);
}

TEST_F(AimTest, TwoHundredFiftyBallsLeaveInFiveSeconds) {
    VortalinGame* game = readyGame(250);
    touch(engine::TouchPhase::Began, {300, 900});
    touch(engine::TouchPhase::Ended, {300, 900});
    // Counts by tag: a ball that is neither waiting nor resting has left.
    auto launched = [&] {
        return std::count_if(game->m_aBall.begin(), game->m_aBall.end(), [](const auto& ball) {
            return ball->tag() != VortalinGame::kTagBallWaiting &&
                   ball->tag() != VortalinGame::kTagBallResting;
        });
    };
    // 1 + 98 balls are out after 294 frames. Three more frames release the hundredth at frame 297,
    // just under five seconds at 60 frames per second.
    runFrames(3 * 98);
    EXPECT_EQ(launched(), 99);
    runFrames(3);
    EXPECT_EQ(launched(), 100);
    runFrames(30);
    EXPECT_EQ(launched(), 100) << "never more than 100";
    int power = 0;
    // Balls leave from the back, so entries 150 to 249 are the hundred that fly. Their user data
    // adds up to 250, so the power of the 150 balls that stay behind is carried by the ones that
    // fly.
    for (std::size_t i = 150; i < 250; ++i) power += static_cast<int>(game->m_aBall[i]->userData());
    EXPECT_EQ(power, 250);
}

TEST_F(AimTest, BallCountLabelShowsTheCountAboveTheLaunchPoint) {
    VortalinGame* game = readyGame(7);
    game->setBallCount(7, false);
    auto* label = game->getChildByTag<engine::Label>(VortalinGame::kTagBallCount);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "x7");
    EXPECT_EQ(label->position(), game->m_vLaunchPos + engine::Vec2(0, 30));
    // The bonus is read from the shared game control when the count is set, so the label changes
    // at the next setBallCount call.
    hGameControl::getInstance()->m_nAddBallBuff = 5;
    game->setBallCount(7, false);
    EXPECT_EQ(label->string(), "x7 +5");
    // With true the count is split between the two numbers, 2 + 2 = 4, while with false the bonus
    // stood beside the full count.
    game->setBallCount(4, true);
    EXPECT_EQ(label->string(), "x2 +2");
}

TEST_F(AimTest, JoystickAimsAlongTheBar) {
    VortalinGame* game = readyGame(1);
    auto* background = game->getChildByTag(VortalinGame::kTagJoystickBg);
    auto* bar = game->getChildByTag(VortalinGame::kTagJoystickBar);
    ASSERT_NE(background, nullptr);
    // The joystick face: the item row gives way to the joystick.
    ASSERT_TRUE(engine::pressMenuItem(10));
    EXPECT_TRUE(background->isVisible());
    EXPECT_TRUE(bar->isVisible());
    // The bar's travel ends half the background's width from the centre at 360.
    const float right = 360 + background->contentSize().width / 2;
    touch(engine::TouchPhase::Began, {360, game->m_fControlY});
    EXPECT_EQ(game->m_nTouchMode, 2);
    // The finger goes 50 past the end, but the bar stops there, and full travel gives the steepest
    // allowed lean of 83.
    touch(engine::TouchPhase::Moved, {right + 50, game->m_fControlY});
    EXPECT_FLOAT_EQ(bar->positionX(), right);
    EXPECT_FLOAT_EQ(game->m_pGuideLine->rotation(), 83);
    touch(engine::TouchPhase::Ended, {right + 50, game->m_fControlY});
    // The release puts the bar back in the centre and fires with the angle it had before.
    EXPECT_FLOAT_EQ(bar->positionX(), 360);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_Shoot);
    EXPECT_GT(game->m_vLaunchVelocity.x, 0);
}

}  // namespace
