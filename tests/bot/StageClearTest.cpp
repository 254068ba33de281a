// The bot against the package's stages: the first ones and a few across the
// range are cleared with the stage's own balls, no continue, within a
// bounded number of turns. The whole sample is played by `make bench`.
#include <gtest/gtest.h>

#include "bot/Autoplay.h"
#include "tests/support/GameTest.h"

namespace {

// A stage moves down a row a turn and starts eleven rows deep, so a clear
// takes a few dozen turns at most; more means the bot is wandering.
constexpr int kMaxTurns = 60;

class StageClearTest : public game_testing::GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(StageClearTest, BotClearsTheStage) {
    bot::AutoplayOptions options;
    options.start = {"stage", std::to_string(GetParam())};
    options.maxVolleys = kMaxTurns;
    std::string error;
    const auto result = bot::autoplay(options, error);
    ASSERT_TRUE(result) << error;
    EXPECT_TRUE(result->ended) << bot::toJsonLine(*result);
    EXPECT_TRUE(result->cleared) << bot::toJsonLine(*result);
    EXPECT_EQ(result->stage, GetParam());
    EXPECT_LE(result->turns, kMaxTurns);
}

INSTANTIATE_TEST_SUITE_P(FirstAndSampled, StageClearTest,
                         ::testing::Values(1, 2, 3, 4, 5, 12, 450, 1500, 3000));

}  // namespace
