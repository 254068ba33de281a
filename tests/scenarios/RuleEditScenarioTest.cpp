// The stage rule editor as a designer reaches it: --edit-stages DIR shows the
// panel in a stage game, and "Save Data" leaves the rule file in DIR, which
// the next launch plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

TEST(RuleEditScenario, SaveDataLeavesTheRuleFileInTheEditorsFolder) {
    const std::filesystem::path editor = scenarios::scratchDir() / "rules";
    std::filesystem::remove_all(editor);
    const std::string play = "start stage 1\nuntil game.order=3 within 20\n";
    scenarios::Result plain = scenarios::runVortalin("", play + "press 6\n");
    EXPECT_EQ(plain.status, 1) << "no panel without the switch: " << plain.out;

    scenarios::Result edited =
        scenarios::runVortalin("--edit-stages " + editor.string(), play + "press 6\ndump\n");
    ASSERT_EQ(edited.status, 0) << edited.out;
    std::ifstream in(editor / "map" / "gamedata_savelv.txt", std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(file.rfind("stageinfo1=", 0), 0u) << file.substr(0, 80);
    EXPECT_NE(file.find("\r\nstageinfo2="), std::string::npos);
    EXPECT_NE(edited.out.find("[kyx] stage rule 1 saved to"), std::string::npos) << edited.out;

    scenarios::Result empty = scenarios::runVortalin("--edit-stages ''", play);
    EXPECT_EQ(empty.status, 2) << empty.out;
}

}  // namespace
