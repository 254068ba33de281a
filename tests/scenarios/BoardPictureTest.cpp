// A board holding every block kind, drawn offscreen: each block, its number
// and the balls show up where the scene graph puts them.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "game/Block.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"

namespace {

using engine::Color4B;

class BoardPictureTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtil::instance().setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
        std::string missing;
        ASSERT_TRUE(AppDelegate::preloadSpriteFrames(missing)) << missing;
    }
    void TearDown() override {
        VortalinGame::destroyInstance();
        EngineTest::TearDown();
        hSound::destroyInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAll();
    }
    static int distance(Color4B a, Color4B b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
};

TEST_F(BoardPictureTest, EveryKindItsNumberAndTheBallsAreWhereTheSceneGraphSaysTheyAre) {
    hGameControl::getInstance()->m_nGameMode = eGameMode_Classic11;
    engine::Scene* scene = VortalinGame::createScene();
    VortalinGame* game = VortalinGame::getInstance();
    ASSERT_NE(game, nullptr);
    // Skip the start banner and its dimming; draw only the chosen blocks.
    game->startCallback();
    game->removeAllBalls();
    game->clearBoard();
    std::vector<BoardCell> cells;
    for (int kind = 1; kind <= 24; ++kind) {
        int index = kind - 1;
        cells.push_back({index % 11, 2 + 3 * (index / 11), static_cast<_blockKind>(kind), 7 + kind});
    }
    ASSERT_EQ(placeBlocks(game, cells), 24);
    game->addBallSpriteAtPosition(game->m_vLaunchPos);
    engine::Director::instance().runWithScene(scene);
    runFrames(2);

    engine::OffscreenTarget target(720, 1280);
    ASSERT_TRUE(target.ok()) << target.error();
    target.clear({0, 0, 0, 255});
    target.drawDirectorScene();
    auto pixelAt = [&](engine::Vec2 design) {
        return target.pixel(static_cast<int>(design.x), 1280 - static_cast<int>(design.y));
    };

    // The empty field a row above each block's row shows what "nothing" looks like.
    for (const BoardCell& cell : cells) {
        SCOPED_TRACE("kind " + std::to_string(cell.kind));
        Block* block = game->m_aBlock[cell.row][cell.col];
        ASSERT_NE(block, nullptr);
        const engine::Vec2 centre = game->cellCenter(cell.col, cell.row);
        const Color4B empty = pixelAt(game->cellCenter(cell.col, cell.row + 1));
        // A block covers most of its cell: some pixel near its centre differs
        // from the empty field (triangles leave one half open).
        int differing = 0;
        for (int dy = -20; dy <= 20; dy += 4) {
            for (int dx = -20; dx <= 20; dx += 4) {
                if (distance(pixelAt({centre.x + static_cast<float>(dx), centre.y + static_cast<float>(dy)}),
                             empty) > 60)
                    ++differing;
            }
        }
        EXPECT_GT(differing, 20);
        // A numbered block shows light digit pixels where its label is (the
        // digits take the block's tint, so "light" is brighter than any body).
        if (block->m_pNumLabel && block->m_pNumLabel->isVisible() && !block->m_pNumLabel->string().empty()) {
            const engine::Vec2 label = block->m_pNumLabel->convertToWorldSpaceAR({0, 0});
            int light = 0;
            for (int dy = -10; dy <= 10; dy += 2) {
                for (int dx = -14; dx <= 14; dx += 2) {
                    Color4B c = pixelAt({label.x + static_cast<float>(dx), label.y + static_cast<float>(dy)});
                    if (c.r + c.g + c.b > 450) ++light;
                }
            }
            EXPECT_GT(light, 3) << "number " << block->m_pNumLabel->string();
        }
    }
    // The ball sits on the launch point.
    const Color4B ball = pixelAt(game->m_vLaunchPos);
    const Color4B beside = pixelAt({game->m_vLaunchPos.x + 40, game->m_vLaunchPos.y});
    EXPECT_GT(distance(ball, beside), 60);
}

}  // namespace
