// The game scene's life as the player's record sees it: every game played,
// whether a new scene, a restart or the next stage, moves the review counter.
#include "engine/FileUtil.h"
#include "progress/hGameControl.h"
#include "tests/support/GameTest.h"

namespace {

using game_testing::GameTest;

class SceneLifeTest : public GameTest {
  protected:
    static std::string savedReviewCount() {
        const engine::ValueMap keys = engine::FileUtil::instance().readValueMap(
            hGameControl::getInstance()->recordFolder() + "etcGameData.txt");
        auto found = keys.find("eSaveKind_ReviewCount");
        return found == keys.end() ? "(none)" : found->second.asString();
    }
};

TEST_F(SceneLifeTest, EveryGamePlayedMovesTheReviewCounterAndSavesIt) {
    hGameControl* control = hGameControl::getInstance();
    control->m_nReviewCount = -1;
    VortalinGame* game = startGame(eGameMode_Stage);
    EXPECT_EQ(control->m_nReviewCount, 0) << "a new scene";
    EXPECT_EQ(savedReviewCount(), "0");

    game->resetBlock(true);  // a restart, and the next stage from the result screen
    EXPECT_EQ(control->m_nReviewCount, 1);
    EXPECT_EQ(savedReviewCount(), "1");

    // The counter waits at a review prompt until the prompt moves it on.
    control->m_nReviewCount = 9;
    game->resetBlock(false);
    EXPECT_EQ(control->m_nReviewCount, 9);
}

}  // namespace
