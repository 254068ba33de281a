// The designers' stage rule edit panel on a stage game: what is typed acts at
// the next restart, "Save Data" writes the rule file of the editor's folder,
// and a restart shows the rule the file then holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/EditBox.h"
#include "engine/FileUtil.h"
#include "engine/Menu.h"
#include "game/LevelSource.h"
#include "game/MapReader.h"
#include "game/VortalinGame.h"
#include "game/mapRuleInfo.h"
#include "progress/hGameControl.h"
#include "tests/engine/TempDir.h"
#include "tests/support/GameTest.h"

namespace {

// One temporary folder stands in for the editor's folder. It is both a search path for loading and
// the place rule saves go, so a rule saved in a test is the one the next load finds. Edit mode and
// the stage number are set before a test starts its game, because the scene decides at its start
// whether the panel exists.
class RuleEditTest : public game_testing::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::FileUtil::instance().addSearchPath(editor.dir(), true);
        LevelSource::setStageRuleFolder(editor.dir());
        hGameControl::getInstance()->m_bEditMode = true;
        hGameControl::getInstance()->m_nNowStage = 1;
    }
    void TearDown() override {
        // The rule folder is static state that would outlast this fixture, whose temporary folder
        // is a member and goes with it.
        LevelSource::setStageRuleFolder("");
        GameTest::TearDown();
    }
    // k runs from 0 to 3: starting balls, starting durability, durability step, rows per turn. The
    // result is null when the scene has no such box, which is how the test without edit mode
    // detects the missing panel.
    static engine::EditBox* box(VortalinGame* game, int k) {
        return game->getChildByTag<engine::EditBox>(VortalinGame::kRuleBoxFirstId + k);
    }
    // Joins the four placeholders with commas and puts "-" for a missing box, so a rule of 5, 10,
    // 2 and 1 reads "5,10,2,1".
    static std::string placeholders(VortalinGame* game) {
        std::string out;
        for (int k = 0; k < 4; ++k)
            out += (k ? "," : "") + (box(game, k) ? box(game, k)->placeholder() : "-");
        return out;
    }
    // Binary mode keeps the "\r\n" line ends that the test compares. A file that does not exist
    // reads as an empty string.
    std::string saved() const {
        std::ifstream in(editor.dir() + "map/gamedata_savelv.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    engine::testing::TempDir editor;
};

TEST_F(RuleEditTest, TypedNumbersActAtTheRestartAndSaveDataWritesThem) {
    const mapRuleInfo* found = LevelSource::loadStageLv(1);
    ASSERT_NE(found, nullptr);
    // Its numbers: the rule is autoreleased at the next frame.
    const StageRule packaged{found->m_nInitBall, found->m_nInitDurability, found->m_nDurabilityStep,
                             found->m_nRowsPerTurn};
    const std::string shown =
        std::to_string(packaged.initBall) + "," + std::to_string(packaged.initDurability) + "," +
        std::to_string(packaged.durabilityStep) + "," + std::to_string(packaged.rowsPerTurn);
    VortalinGame* game = startGame(eGameMode_Stage);
    EXPECT_EQ(placeholders(game), shown);
    ASSERT_NE(box(game, 0), nullptr);
    EXPECT_EQ(box(game, 0)->maxLength(), 3);

    box(game, 0)->insertText("12x9");  // at most three characters; the leading digits count
    EXPECT_EQ(box(game, 0)->text(), "12x");
    EXPECT_EQ(game->m_pMapRule->m_nInitBall, 12);
    box(game, 1)->insertText("40");
    // Typing has already changed the rule object; the balls on the board follow only with this
    // restart.
    game->resetBlock(false);
    EXPECT_EQ(game->m_aBall.size(), 12u) << "the typed rule acts at the restart";
    EXPECT_EQ(game->m_pMapRule->m_nInitDurability, 40);
    EXPECT_EQ(placeholders(game), shown) << "the file still holds the packaged rule";
    EXPECT_TRUE(saved().empty());

    ASSERT_TRUE(runUntil(game, eGameOrder_Ready, 10)) << "past the stage preview";
    ASSERT_TRUE(engine::pressMenuItem(VortalinGame::kRuleSaveData));
    const std::string file = saved();
    // Searching backwards from position 0 can match only at the very start, so 0 means the file
    // begins with this line. The two typed values come first, then the two packaged ones that were
    // left alone.
    EXPECT_EQ(file.rfind("stageinfo1=12,40," + std::to_string(packaged.durabilityStep) + "," +
                             std::to_string(packaged.rowsPerTurn) + ",\r\n",
                         0),
              0u)
        << file.substr(0, 80);
    EXPECT_NE(file.find("\r\nstageinfo2="), std::string::npos) << "the other stages are kept";
    const mapRuleInfo* reread = LevelSource::loadStageLv(1);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->m_nInitBall, 12);

    // With the boxes emptied, the 12 balls after the next restart have to come from the saved file
    // and not from typed text.
    box(game, 0)->setText("");
    box(game, 1)->setText("");
    game->resetBlock(false);
    EXPECT_EQ(placeholders(game).substr(0, 6), "12,40,");
    EXPECT_EQ(game->m_aBall.size(), 12u) << "the saved rule is the one played";
}

TEST_F(RuleEditTest, NoPanelOutsideTheEditMode) {
    hGameControl::getInstance()->m_bEditMode = false;
    VortalinGame* game = startGame(eGameMode_Stage);
    EXPECT_EQ(box(game, 0), nullptr);
    EXPECT_FALSE(engine::pressMenuItem(VortalinGame::kRuleSaveData));
}

TEST_F(RuleEditTest, ASaveThatCannotBeWrittenSaysSo) {
    VortalinGame* game = startGame(eGameMode_Stage);
    // A plain file takes the folder's place, so no rule file can be created beneath it. The
    // unnamed stream closes at the end of the statement, before the save is tried.
    std::ofstream(editor.dir() + "plain") << "a file, not a folder";
    LevelSource::setStageRuleFolder(editor.dir() + "plain");
    EXPECT_FALSE(game->saveRuleEdits());
    LevelSource::setStageRuleFolder("");
    EXPECT_FALSE(game->saveRuleEdits());
}

}  // namespace
