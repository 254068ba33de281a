// The package's levels as the game itself reads them: every stage and
// hundred-ball map through the game's map reader, every stage's rule
// through the game's rule lookup.
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "game/LevelSource.h"
#include "game/MapReader.h"
#include "game/mapRuleInfo.h"
#include "progress/hGameControl.h"

namespace {

constexpr int kStages = 3000;
constexpr int kHundredBallMaps = 10;

class LevelPackageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Director::instance().reset();
        engine::FileUtil::instance().setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
        hGameControl::destroyInstance();
    }
    void TearDown() override {
        hGameControl::destroyInstance();
        engine::Director::instance().reset();
    }

    // Whole rows of 11 as the header says, at least 11 of them, and only
    // block kinds the game knows with non-negative values.
    static void expectPlayable(const std::string& name) {
        const auto map = MapReader::readMap(name);
        ASSERT_TRUE(map) << name;
        EXPECT_EQ(map->header.width, kMapColumns) << name;
        EXPECT_GE(map->header.height, kMapMinRows) << name;
        EXPECT_EQ(static_cast<int>(map->cells.size()), map->header.width * map->header.height) << name;
        for (const MapCell& cell : map->cells) {
            if (cell.m_eKind < 0 || cell.m_eKind > 24 || cell.m_nValue < 0) {
                ADD_FAILURE() << name << ": cell (" << cell.m_eKind << ", " << cell.m_nValue << ")";
                return;
            }
        }
    }
};

TEST_F(LevelPackageTest, EveryMapLoadsWholeThroughTheGamesReader) {
    for (int stage = 1; stage <= kStages; ++stage) expectPlayable(MapReader::stageMapName(stage));
    for (int map = 1; map <= kHundredBallMaps; ++map) expectPlayable(MapReader::hundredBallMapName(map));
    EXPECT_EQ(LevelSource::getMaxStage(), kStages);
}

TEST_F(LevelPackageTest, EveryStageHasARule) {
    hGameControl::getInstance()->m_nGameMode = eGameMode_Stage;
    for (int stage = 1; stage <= kStages; ++stage) {
        const mapRuleInfo* rule = LevelSource::loadStageLv(stage);
        ASSERT_NE(rule, nullptr) << "stage " << stage;
        EXPECT_GE(rule->m_nInitBall, 1) << "stage " << stage;
        EXPECT_GE(rule->m_nInitDurability, 0) << "stage " << stage;
        EXPECT_GE(rule->m_nDurabilityStep, 0) << "stage " << stage;
        if (stage % 100 == 0) engine::Director::instance().drawFrame(1.0f / 60.0f);  // drains the rules
    }
}

}  // namespace
