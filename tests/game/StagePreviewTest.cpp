// The stage preview as the real scene feeds it: every block of the map, and
// the stage starts only when the preview ends.
#include <cstddef>

#include "engine/Menu.h"
#include "hud/GameUI.h"
#include "hud/PauseLayer.h"
#include "tests/support/GameTest.h"
#include "widgets/NoticeLayer.h"

namespace {

using game_testing::GameTest;

class StagePreviewTest : public GameTest {};

TEST_F(StagePreviewTest, ShowsEveryBlockOfTheMapAndStartsTheStageWhenItEnds) {
    hGameControl::getInstance()->m_nNowStage = 3;
    VortalinGame* game = startGame(eGameMode_Stage);

    engine::Node* panel = nullptr;
    for (engine::Node* child : game->children())
        if (child->tag() == hudtag::kStagePreview && !child->children().empty() &&
            child->contentSize().width == 360)
            panel = child;
    ASSERT_NE(panel, nullptr);
    std::size_t cells = 0;
    for (engine::Node* child : panel->children()) cells += child->tag() == hudtag::kStagePreview;

    // What the map holds: the blocks already on the board and those still queued.
    std::size_t blocks = 0;
    for (int row = 0; row < VortalinGame::kMaxRows; ++row)
        for (int col = 0; col < game->m_nCols; ++col) blocks += game->blockAt(col, row) != nullptr;
    for (const auto& stock : game->m_aBlockStock)
        for (std::size_t i = 0; i < stock->size(); ++i) blocks += stock->at(i)->m_eKind != eBlock_None;
    ASSERT_GT(blocks, 0u);
    EXPECT_EQ(cells, blocks);

    EXPECT_FALSE(runUntil(game, eGameOrder_Ready, 1.6f));
    EXPECT_TRUE(runUntil(game, eGameOrder_Ready, 0.4f));
    EXPECT_EQ(game->getChildByTag(hudtag::kStagePreview), nullptr);
}

// Scripts and the bot wait for Ready before they touch the board: a restart
// from the pause panel must not report Ready while its preview still covers it.
TEST_F(StagePreviewTest, ARestartFromThePausePanelIsReadyOnlyWhenItsPreviewEnds) {
    VortalinGame* game = startGame(eGameMode_Stage);
    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 2.5f));
    game->setGamePause();
    ASSERT_TRUE(engine::pressMenuItem(PauseLayer::kRestart));
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kConfirmYes));
    runFrames(1);
    ASSERT_NE(game->getChildByTag(hudtag::kStagePreview), nullptr);
    EXPECT_NE(game->m_nGameOrder, eGameOrder_Ready);
    EXPECT_FALSE(runUntil(game, eGameOrder_Ready, 1.6f));
    EXPECT_TRUE(runUntil(game, eGameOrder_Ready, 0.5f));
    EXPECT_EQ(game->getChildByTag(hudtag::kStagePreview), nullptr);
}

}  // namespace
