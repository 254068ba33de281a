#include <cmath>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "hud/StarGauge.h"
#include "tests/engine/EngineTest.h"

namespace {

// Frames that outlast a 0.2 s bar move and the 0.5 s star change after it.
constexpr int kSettleFrames = 45;

class StarGaugeTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        previousPaths = engine::FileUtil::instance().searchPaths();
        engine::FileUtil::instance().setSearchPaths({VORTALIN_PACKAGE_DIR});
        engine::Scene* scene = engine::Scene::create();
        gauge = StageTimePannelLayer::create();
        ASSERT_NE(gauge, nullptr);
        scene->addChild(gauge);
        director().runWithScene(scene);
        runFrames(1);
    }
    void TearDown() override {
        gauge = nullptr;
        EngineTest::TearDown();
        // The cache outlives every test; what it holds would read as leaked.
        engine::TextureCache::instance().removeAll();
        engine::FileUtil::instance().setSearchPaths(previousPaths);
    }

    engine::Node* star(int tag) const { return gauge->getChildByTag(tag); }
    // What the player sees: a star fully shown at its full size.
    bool looksLit(int tag) const { return star(tag)->opacity() == 255 && star(tag)->scale() == 1.0f; }
    bool looksOut(int tag) const { return star(tag)->opacity() == 0 && star(tag)->scale() == 5.0f; }
    int starsOnScreen() const {
        int lit = 0;
        for (int tag : {startag::kFirstStar, startag::kSecondStar, startag::kThirdStar}) lit += looksLit(tag);
        return lit;
    }
    void scoreAndSettle(int score) {
        gauge->setCount(score);
        runFrames(kSettleFrames);
    }

    StageTimePannelLayer* gauge = nullptr;
    std::vector<std::string> previousPaths;
};

struct ThresholdCase {
    int score, target, stars;
};

TEST(StarThresholds, SecondStarAtSeventyPercentThirdAtTheTarget) {
    const ThresholdCase cases[] = {
        {0, 1000, 1},
        {699, 1000, 1},
        {700, 1000, 2},
        {999, 1000, 2},
        {1000, 1000, 3},
        {5000, 1000, 3},
        {6, 10, 1},
        {7, 10, 2},
        {2, 3, 1},
        {3, 3, 3},
        // 70 % of 1110 is 777: floating point would put it a hair either side.
        {776, 1110, 1},
        {777, 1110, 2},
        {-10, 1000, 1},
        {2000000000, 2100000000, 2},
        // A board with nothing to break has no thresholds to reach.
        {0, 0, 1},
        {500, 0, 1},
        {10, -5, 1},
    };
    for (const ThresholdCase& c : cases)
        EXPECT_EQ(StageTimePannelLayer::starsForScore(c.score, c.target), c.stars)
            << c.score << " of " << c.target;
}

TEST_F(StarGaugeTest, NewGameBuildsThreeSlotsAndLightsOnlyTheFirstStar) {
    gauge->initData(1000);
    gauge->initData(1000);  // a second game on the same gauge builds nothing twice
    runFrames(kSettleFrames);
    int slots = 0;
    for (engine::Node* child : gauge->children()) slots += child->tag() == startag::kSlot;
    EXPECT_EQ(slots, 3);
    EXPECT_TRUE(looksLit(startag::kFirstStar));
    EXPECT_TRUE(looksOut(startag::kSecondStar));
    EXPECT_TRUE(looksOut(startag::kThirdStar));
    EXPECT_EQ(gauge->getEnableStar(), 1);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 0);

    // The stars sit at the bar's left end, at 70 % and at its right end, and
    // the end stars stay inside the gauge's frame.
    const float left = star(startag::kFirstStar)->positionX();
    const float right = star(startag::kThirdStar)->positionX();
    EXPECT_GT(right, left);
    EXPECT_FLOAT_EQ(left, -right);
    EXPECT_NEAR(star(startag::kSecondStar)->positionX(), left + 0.7f * (right - left), 1e-3);
    const float bar = engine::Sprite::create("game/game_img_stagegauge.webp")->contentSize().width;
    const float frame = engine::Sprite::create("game/game_img_stagegaugebg.webp")->contentSize().width;
    EXPECT_FLOAT_EQ(right - left, bar);
    star(startag::kThirdStar)->setScale(1);
    EXPECT_LE(right + star(startag::kThirdStar)->contentSize().width / 2, frame / 2);
}

TEST_F(StarGaugeTest, GaugeFillsWithTheScoreAndStarsLightAtTheirThresholds) {
    gauge->initData(1000);
    gauge->setCount(350);
    runFrames(6);  // halfway through the 0.2 s move
    EXPECT_GT(gauge->gaugePercentage(), 10);
    EXPECT_LT(gauge->gaugePercentage(), 25);
    runFrames(kSettleFrames);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 35);
    EXPECT_EQ(starsOnScreen(), 1);

    scoreAndSettle(700);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 70);
    EXPECT_TRUE(looksLit(startag::kSecondStar));
    EXPECT_EQ(gauge->getEnableStar(), 2);

    scoreAndSettle(1000);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 100);
    EXPECT_EQ(starsOnScreen(), 3);
    EXPECT_EQ(gauge->getEnableStar(), 3);

    scoreAndSettle(2500);  // past the target nothing changes
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 100);
    EXPECT_EQ(starsOnScreen(), 3);
    EXPECT_EQ(gauge->getEnableStar(), 3);
}

// The bar reaches a threshold only on the last frame of its move; the star
// must light all the same, on screen and in the count.
TEST_F(StarGaugeTest, AScoreOfExactlyAThresholdLightsItsStarOnePointLessDoesNot) {
    gauge->initData(1000);
    scoreAndSettle(699);
    EXPECT_EQ(starsOnScreen(), 1);
    EXPECT_EQ(gauge->getEnableStar(), 1);
    scoreAndSettle(700);
    EXPECT_EQ(starsOnScreen(), 2);
    scoreAndSettle(999);
    EXPECT_EQ(starsOnScreen(), 2);
    scoreAndSettle(1000);
    EXPECT_EQ(starsOnScreen(), 3);
}

// The count is what the stars show: a star counts from the frame it is more
// than half visible, going up and going down alike.
TEST_F(StarGaugeTest, AStarCountsOnceItIsMoreThanHalfVisible) {
    gauge->initData(1000);
    runFrames(kSettleFrames);
    const engine::Node* second = star(startag::kSecondStar);
    struct Case {
        int score, before, after;
    };
    for (const Case& c : {Case{720, 1, 2}, Case{300, 2, 1}}) {
        gauge->setCount(c.score);
        EXPECT_EQ(gauge->getEnableStar(), c.before) << c.score << ": not on the frame the score arrives";
        int frames = 0;
        while (gauge->getEnableStar() == c.before && frames < 2 * kSettleFrames) {
            EXPECT_TRUE(c.after > c.before ? second->opacity() <= 125 : second->opacity() > 125) << c.score;
            runFrames(1);
            ++frames;
        }
        EXPECT_EQ(gauge->getEnableStar(), c.after) << c.score;
        EXPECT_TRUE(c.after > c.before ? second->opacity() > 125 : second->opacity() <= 125) << c.score;
        EXPECT_GT(second->opacity(), 0) << c.score << ": counted while still changing";
        EXPECT_LT(second->opacity(), 255) << c.score << ": counted while still changing";
        // Past the bar's 0.2 s move and into the star's 0.5 s change.
        EXPECT_GT(frames, 15) << c.score;
        runFrames(kSettleFrames);
    }
}

TEST_F(StarGaugeTest, AnUndoBelowSeventyPercentPutsTheSecondStarOut) {
    gauge->initData(1000);
    scoreAndSettle(800);
    ASSERT_EQ(gauge->getEnableStar(), 2);

    gauge->setCount(600);
    EXPECT_EQ(gauge->getEnableStar(), 2);  // still lit on screen
    runFrames(20);                         // the bar is down; the star is in its 0.5 s change
    const engine::Node* second = star(startag::kSecondStar);
    EXPECT_GT(second->opacity(), 0);
    EXPECT_LT(second->opacity(), 255);
    EXPECT_GT(second->scale(), 1);
    EXPECT_LT(second->scale(), 5);
    runFrames(kSettleFrames);
    EXPECT_TRUE(looksOut(startag::kSecondStar));
    EXPECT_EQ(starsOnScreen(), 1);
}

// A score that goes back up while its star is still going out: the star
// must end lit, not stay out because it was busy when the bar passed it.
TEST_F(StarGaugeTest, AStarGoingOutLightsAgainWhenTheScoreReturns) {
    gauge->initData(1000);
    scoreAndSettle(800);
    gauge->setCount(650);
    runFrames(15);
    gauge->setCount(850);
    runFrames(kSettleFrames);
    EXPECT_TRUE(looksLit(startag::kSecondStar));
    EXPECT_EQ(gauge->getEnableStar(), 2);
}

// An undo right after the score reached a star, while that star is still
// lighting: the star must end out, as the score no longer earns it.
TEST_F(StarGaugeTest, AStarStillLightingGoesOutWhenAnUndoDropsTheScore) {
    gauge->initData(1000);
    scoreAndSettle(0);
    gauge->setCount(800);
    runFrames(16);  // the bar has arrived; the second star is half lit
    const engine::Node* second = star(startag::kSecondStar);
    ASSERT_GT(second->opacity(), 0);
    ASSERT_LT(second->opacity(), 255);
    gauge->setCount(300);
    runFrames(2 * kSettleFrames);
    EXPECT_TRUE(looksOut(startag::kSecondStar));
    EXPECT_EQ(starsOnScreen(), 1);
    EXPECT_EQ(gauge->getEnableStar(), 1);
}

TEST_F(StarGaugeTest, AMissingStarIsSkipped) {
    gauge->initData(1000);
    gauge->removeChildByTag(startag::kSecondStar);
    scoreAndSettle(1000);
    EXPECT_TRUE(looksLit(startag::kThirdStar));
    scoreAndSettle(100);
    EXPECT_TRUE(looksOut(startag::kThirdStar));
}

TEST_F(StarGaugeTest, ASecondUpdateMidMoveStartsFromTheWholePercentageReached) {
    gauge->initData(1000);
    gauge->setCount(500);
    runFrames(5);  // 5/12 of the way: 20.83 %
    ASSERT_NEAR(gauge->gaugePercentage(), 20.83f, 0.01f);
    gauge->setCount(800);
    runFrames(1);  // from 20, one twelfth of the way to 80
    EXPECT_NEAR(gauge->gaugePercentage(), 25.0f, 0.01f);
    runFrames(kSettleFrames);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 80);
    EXPECT_EQ(starsOnScreen(), 2);
}

TEST_F(StarGaugeTest, RestartClearsTheStarsAndTheNextGameUsesItsOwnTarget) {
    gauge->initData(1000);
    scoreAndSettle(1200);
    ASSERT_EQ(starsOnScreen(), 3);

    gauge->resetStar_Zero();
    EXPECT_EQ(gauge->getEnableStar(), 1);
    EXPECT_TRUE(looksOut(startag::kSecondStar));
    EXPECT_TRUE(looksOut(startag::kThirdStar));
    runFrames(30);  // the bar drains over a whole second
    EXPECT_GT(gauge->gaugePercentage(), 40);
    EXPECT_LT(gauge->gaugePercentage(), 60);
    runFrames(35);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 0);
    EXPECT_EQ(starsOnScreen(), 1);

    gauge->initData(500);
    scoreAndSettle(350);
    EXPECT_EQ(gauge->getEnableStar(), 2);
    EXPECT_EQ(starsOnScreen(), 2);
}

TEST_F(StarGaugeTest, ATargetOfZeroLeavesTheBarEmptyAndOneStar) {
    engine::LogCapture log;
    gauge->initData(0);
    EXPECT_EQ(log.count("[kyx] star gauge: target score 0"), 1);
    scoreAndSettle(0);
    scoreAndSettle(40);
    EXPECT_FLOAT_EQ(gauge->gaugePercentage(), 0);
    EXPECT_FALSE(std::isnan(gauge->gaugePercentage()));
    EXPECT_EQ(gauge->getEnableStar(), 1);
    EXPECT_EQ(starsOnScreen(), 1);
}

}  // namespace
