// The bot: the volley forecast against the scene's own physics, the aiming
// loop through the touch path, and its determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bot/AimPolicy.h"
#include "bot/Autoplay.h"
#include "bot/VolleyForecast.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Random.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "tests/support/GameTest.h"

namespace {

// Sets up controlled boards and fires volleys as a player would. A test takes an emptied board,
// places blocks, asks the bot for a touch point and a forecast, then fires and compares hit points
// before and after.
class BotTest : public game_testing::GameTest {
  protected:
    // A classic game entered as a script does, waiting for its first shot,
    // with its board emptied and `balls` balls.
    VortalinGame* emptyBoard(int balls) {
        std::string error;
        // EXPECT is used because ASSERT needs a function that returns void; a failed start is
        // reported here and the code goes on.
        EXPECT_TRUE(startGameFromScript({"classic"}, error)) << error;
        VortalinGame* game = VortalinGame::getInstance();
        EXPECT_TRUE(runUntil(game, eGameOrder_Ready, 10));
        // Clearing waits for the Ready state, so the blocks of the opening board are already there
        // to be removed.
        for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
            for (int col = 0; col < VortalinGame::kMaxCols; ++col) game->removeBlock(col, row);
        }
        // Counts from the balls the game already has and adds the missing ones; a game with more
        // than asked for keeps them.
        for (int i = static_cast<int>(game->m_aBall.size()); i < balls; ++i) {
            game->addBallSpriteAtPosition(game->m_vLaunchPos);
        }
        return game;
    }

    // Hit points left in `blocks`; a broken block counts none.
    static int durabilityOf(const std::vector<engine::Ptr<Block>>& blocks) {
        // Reads the given blocks themselves, not board cells, so they are still counted after
        // moving down a row. The clamp keeps a block left at -2 from taking 2 off the sum of the
        // others.
        int sum = 0;
        for (const auto& block : blocks) sum += std::max(block->m_nDurability, 0);
        return sum;
    }

    // Sums what the board holds at the moment, rows that arrived during play included, and leaves
    // out blocks that cannot be broken.
    static int totalDurability(VortalinGame* game) {
        int sum = 0;
        for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
            for (int col = 0; col < VortalinGame::kMaxCols; ++col) {
                if (const Block* b = game->blockAt(col, row); b && b->isBreakBlock()) sum += b->m_nDurability;
            }
        }
        return sum;
    }

    // Fires through the touch path and runs frames until the volley is home.
    static void fire(VortalinGame* game, engine::Vec2 touch) {
        auto& dispatcher = engine::Director::instance().eventDispatcher();
        dispatcher.dispatchTouch(engine::TouchPhase::Began, 0, touch);
        dispatcher.dispatchTouch(engine::TouchPhase::Moved, 0, touch);
        dispatcher.dispatchTouch(engine::TouchPhase::Ended, 0, touch);
        // The shot starts inside the Ended dispatch, before a frame has run. A failed ASSERT here
        // leaves this helper, not the test that called it.
        ASSERT_EQ(game->m_nGameOrder, eGameOrder_Shoot);
        // The limit is 7200 frames, two minutes of play, so a ball that does not come home fails
        // the test instead of hanging it.
        for (int i = 0; i < 60 * 120 && game->m_nGameOrder != eGameOrder_Ready; ++i) runFrames(1);
        ASSERT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    }
};

TEST_F(BotTest, TouchPointGivesTheVelocityTheSceneFires) {
    VortalinGame* game = emptyBoard(1);
    for (float degrees : {8.0f, 35.0f, 90.0f, 120.0f, 172.0f}) {
        const engine::Vec2 touch = bot::touchPointAt(*game, degrees);
        // Predicted before the touch, from the same state the scene will fire from. The scene's
        // velocity is then read before a frame runs, so physics has not altered it.
        const b2Vec2 expected = bot::launchVelocityFor(*game, touch);
        auto& dispatcher = engine::Director::instance().eventDispatcher();
        dispatcher.dispatchTouch(engine::TouchPhase::Began, 0, touch);
        dispatcher.dispatchTouch(engine::TouchPhase::Moved, 0, touch);
        dispatcher.dispatchTouch(engine::TouchPhase::Ended, 0, touch);
        // The angles cover straight up and a flat shot to either side, 8 and 172 being mirror
        // images.
        EXPECT_NEAR(game->m_vLaunchVelocity.x, expected.x, 1e-3f) << degrees;
        EXPECT_NEAR(game->m_vLaunchVelocity.y, expected.y, 1e-3f) << degrees;
        for (int i = 0; i < 60 * 60 && game->m_nGameOrder != eGameOrder_Ready; ++i) runFrames(1);
        ASSERT_EQ(game->m_nGameOrder, eGameOrder_Ready);
    }
}

// The forecast of a one-ball volley matches the damage the physics does,
// on a board of plain blocks, triangles and iron seen from several angles.
TEST_F(BotTest, ForecastAgreesWithThePhysics) {
    int agree = 0, total = 0;
    for (float degrees : {20.0f, 40.0f, 55.0f, 70.0f, 85.0f, 100.0f, 115.0f, 130.0f, 150.0f, 165.0f}) {
        VortalinGame* game = emptyBoard(1);
        const std::vector<BoardCell> cells = {{2, 6, eBlock_Normal, 50},     {5, 8, eBlock_Normal, 50},
                                              {8, 5, eBlock_TriangleBL, 50}, {3, 10, eBlock_TriangleTR, 50},
                                              {6, 4, eBlock_Iron, 1},        {9, 9, eBlock_Normal, 50},
                                              {1, 11, eBlock_Normal, 50}};
        placeBlocks(game, cells);
        // The row advance after the volley brings new blocks: follow these.
        std::vector<engine::Ptr<Block>> placed;
        for (const BoardCell& cell : cells) {
            if (Block* block = game->blockAt(cell.col, cell.row); block && block->isBreakBlock())
                placed.emplace_back(block);
        }
        const engine::Vec2 touch = bot::touchPointAt(*game, degrees);
        // The snapshot has to be taken before firing, since the volley changes the blocks and
        // brings the next row.
        const bot::Forecast forecast =
            bot::forecastVolley(bot::BoardSnapshot::of(*game), bot::launchVelocityFor(*game, touch));
        const int before = durabilityOf(placed);
        fire(game, touch);
        const int dealt = before - durabilityOf(placed);
        ++total;
        // The forecast's damage is rounded to whole points before it is compared with the integer
        // loss.
        if (dealt == static_cast<int>(std::lround(forecast.damage))) ++agree;
        // The next angle starts from a new game, so neither damage nor launch position carries
        // over.
        VortalinGame::destroyInstance();
        engine::Director::instance().reset();
    }
    // One angle of the ten may differ, so 9 of 10 passes.
    EXPECT_GE(agree, total - 1) << agree << " of " << total;
}

TEST_F(BotTest, AutoplayStopsAtTheVolleyLimitAndReplaysExactly) {
    bot::AutoplayOptions options;
    options.start = {"classic"};
    options.seed = 7;
    options.maxVolleys = 6;
    std::string error;
    const auto first = bot::autoplay(options, error);
    ASSERT_TRUE(first) << error;
    // Board and launch position are read from the live game, so this must happen before the second
    // run replaces it.
    const int firstLeft = totalDurability(VortalinGame::getInstance());
    const float firstLaunch = VortalinGame::getInstance()->m_vLaunchPos.x;

    // Sets the shared generator to another state than the first run found; equal results then show
    // that options.seed decides the play.
    engine::Random::instance().seed(1);
    const auto second = bot::autoplay(options, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(bot::toJsonLine(*first), bot::toJsonLine(*second));
    EXPECT_EQ(totalDurability(VortalinGame::getInstance()), firstLeft);
    EXPECT_EQ(VortalinGame::getInstance()->m_vLaunchPos.x, firstLaunch);
    EXPECT_EQ(first->turns, 6);
    EXPECT_FALSE(first->ended);
    // The 35 characters stop inside the third key, which pins the order of the keys and the null
    // stage but not the values after them.
    EXPECT_EQ(bot::toJsonLine(*first).substr(0, 35), R"({"mode":"classic","stage":null,"tur)");
}

TEST_F(BotTest, DefaultPolicyOutplaysRandomAiming) {
    auto leftAfter = [&](const std::string& policy) {
        // Both policies begin from the same generator state, so the difference in what is left on
        // the board comes from the aiming.
        engine::Random::instance().seed(1);
        bot::AutoplayOptions options;
        options.policy = policy;
        options.start = {"classic"};
        options.maxVolleys = 5;
        std::string error;
        EXPECT_TRUE(bot::autoplay(options, error)) << error;
        return totalDurability(VortalinGame::getInstance());
    };
    const int aimed = leftAfter("default");
    const int random = leftAfter("random");
    EXPECT_LT(aimed, random);
}

// A handful of games on one map, each seed the same for both levels.
TEST_F(BotTest, AHardBotNeedsFewerVolleysThanAnEasyOneOnTheSameMaps) {
    auto volleys = [&](const std::string& level) {
        int sum = 0;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            engine::Random::instance().seed(seed);
            bot::AutoplayOptions options;
            options.start = {"stage", "45"};
            options.seed = seed;
            options.level = level;
            options.maxVolleys = 100;
            std::string error;
            const auto result = bot::autoplay(options, error);
            // A game that hits the 100-volley limit fails here, because its turn count would not
            // be the cost of a clear. EXPECT lets the loop go on, hence the check before result is
            // read.
            EXPECT_TRUE(result && result->cleared) << level << " " << seed << " " << error;
            if (result) sum += result->turns;
        }
        return sum;
    };
    EXPECT_LT(volleys("hard"), volleys("easy"));
}

TEST_F(BotTest, BadPolicyOrStartIsRefusedWithAMessage) {
    struct Case {
        std::string policy;
        std::vector<std::string> start;
        std::string level;
    };
    // The four rows go wrong in the policy name, a missing start, an unknown mode and an unknown
    // level.
    for (const Case& c : {Case{"nope", {"classic"}, ""}, Case{"default", {}, ""},
                          Case{"default", {"sideways"}, ""}, Case{"default", {"classic"}, "expert"}}) {
        bot::AutoplayOptions options;
        options.policy = c.policy;
        options.start = c.start;
        options.level = c.level;
        std::string error;
        EXPECT_FALSE(bot::autoplay(options, error)) << c.policy;
        EXPECT_FALSE(error.empty()) << c.policy;
    }
}

}  // namespace
