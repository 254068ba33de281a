/*
 * Checks the progress bar at three levels: the rectangle it computes, the texture calls it makes,
 * and the percentage that timed actions leave behind. All tests share one 200 by 20 picture, so 1
 * percent of the width is 2 units. Drawing is observed through a recording canvas attached to the
 * director for the whole test; tests clear it before the frame they want to inspect.
 */
#include "EngineTest.h"
#include "RecordingCanvas.h"
#include "engine/ProgressTimer.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

class ProgressTimerTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
        director().setCanvas(&canvas);
        bar = ProgressTimer::create(Sprite::createWithTexture(Texture::create("gauge.webp", 200, 20)));
        bar->setType(ProgressTimer::Type::Bar);
        scene->addChild(bar);
        runFrames(1);
    }
    void TearDown() override {
        // The canvas is a member of the fixture and dies with it, so the director must drop its
        // pointer first.
        director().setCanvas(nullptr);
        EngineTest::TearDown();
    }

    RecordingCanvas canvas;
    Scene* scene = nullptr;
    ProgressTimer* bar = nullptr;
};

TEST_F(ProgressTimerTest, BarShowsThePartGivenByMidpointAndChangeRate) {
    struct Case {
        Vec2 midpoint, rate;
        float percent;
        Rect shown;
    };
    // In an axis with rate 1 the shown length is size × percent, and the rest is split by the
    // midpoint. At midpoint 1 and 25 percent the width is 50 and the left edge is 1 × (200 - 50) =
    // 150; at midpoint 0.5 and 50 percent it is 0.5 × (200 - 100) = 50. An axis with rate 0 keeps
    // its full length.
    const Case cases[] = {
        {{0, 0.5f}, {1, 0}, 25, {0, 0, 50, 20}},       // fills from the left
        {{0, 1}, {1, 0}, 60, {0, 0, 120, 20}},         // y midpoint is irrelevant at rate 0
        {{1, 0.5f}, {1, 0}, 25, {150, 0, 50, 20}},     // fills from the right
        {{0.5f, 0.5f}, {1, 0}, 50, {50, 0, 100, 20}},  // grows both ways from the centre
        {{0, 0}, {0, 1}, 50, {0, 0, 200, 10}},         // grows upwards
        {{0, 0.5f}, {1, 0}, 0, {0, 0, 0, 20}},
        {{0, 0.5f}, {1, 0}, 150, {0, 0, 200, 20}},  // clamped to 100
    };
    for (const Case& c : cases) {
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percent);
        Rect r = bar->barRect();
        // Compared number by number with a tolerance, since float rounding could make an exact
        // comparison of rectangles fail.
        const float got[] = {r.minX(), r.minY(), r.size.width, r.size.height};
        const float want[] = {c.shown.minX(), c.shown.minY(), c.shown.size.width, c.shown.size.height};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-3)
                << c.percent << "% midpoint " << c.midpoint.x << "," << c.midpoint.y;
    }
}

TEST_F(ProgressTimerTest, BarDrawsTheMatchingPartOfThePicture) {
    bar->setMidpoint({0, 0});
    bar->setBarChangeRate({0, 1});
    bar->setPercentage(25);
    canvas.clear();
    runFrames(1);
    ASSERT_EQ(canvas.textures.size(), 1u);
    // Node coordinates start at the bottom, so a quarter of the 20 units of height is the strip
    // from 0 to 5.
    EXPECT_EQ(canvas.textures[0].dest, Rect(0, 0, 200, 5));
    // The bottom quarter of the picture: texture rows 15 … 20 (origin top-left).
    EXPECT_EQ(canvas.textures[0].source, Rect(0, 15, 200, 5));
}

TEST_F(ProgressTimerTest, ProgressActionsReachTheirTargetExactly) {
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    bar->runAction(ProgressTo::create(0.5f, 100));
    // Half of the 0.5 s action, which starts from 0 percent, so the value is halfway to 100.
    runFrames(15);
    EXPECT_NEAR(bar->percentage(), 50, 0.01);
    runFrames(15);
    // Exact equality is intended: the last step has to land on the target itself, without leftover
    // rounding from the frames before.
    EXPECT_EQ(bar->percentage(), 100);

    bar->runAction(ProgressFromTo::create(1.0f, 100, 0));
    runFrames(60);
    EXPECT_EQ(bar->percentage(), 0);
}

TEST_F(ProgressTimerTest, RadialSweepCoversTheRightSideAtHalfAndFlipsWhenReversed) {
    bar->setType(ProgressTimer::Type::Radial);
    bar->setMidpoint({0.5f, 0.5f});
    bar->setPercentage(50);
    canvas.clear();
    runFrames(1);
    ASSERT_FALSE(canvas.textures.empty());
    float area = 0;
    for (const auto& c : canvas.textures) {
        // The midpoint lies at x = 100, so at half a turn no piece may reach into the left side.
        EXPECT_GE(c.dest.minX(), 100 - 1e-3);
        area += c.dest.size.width * c.dest.size.height;
    }
    // The sweep may be drawn in several pieces, so their areas are summed: the right half is 100 ×
    // 20 = 2000.
    EXPECT_NEAR(area, 2000, 1);

    bar->setReverseDirection(true);
    canvas.clear();
    runFrames(1);
    for (const auto& c : canvas.textures) EXPECT_LE(c.dest.maxX(), 100 + 1e-3);

    // At zero no draw call may be made at all, not even one with an empty rectangle.
    bar->setPercentage(0);
    canvas.clear();
    runFrames(1);
    EXPECT_TRUE(canvas.textures.empty());
}

}  // namespace
}  // namespace engine::testing
