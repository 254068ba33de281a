// The result screen drawn offscreen over a game: the panel stands out, bright,
// in the middle of a dimmed screen.
#include <string>

#include "engine/FileUtil.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "game/VortalinGame.h"
#include "hud/ResultLayer.h"
#include "i18n/CLanguageManager.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/scenarios/RunVortalin.h"

namespace {

// The file utility, user defaults, game control, sound and texture caches are process-wide, so the
// fixture points them at the package's assets and an empty writable folder for one test, then puts
// back what it found.
class ResultPictureTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtil& files = engine::FileUtil::instance();
        previousPaths = files.searchPaths();
        previousWritable = files.writableDir();
        files.setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
        files.setWritableDir(writable.dir());
        // Read again once the writable folder has moved; otherwise the defaults in memory would
        // still be those of the previous folder.
        engine::UserDefault::instance().reloadFromDisk();
        CLanguageManager::GetInstance()->loadData();
        hGameControl::destroyInstance();
        ASSERT_TRUE(hGameControl::getInstance()->init());
    }
    void TearDown() override {
        VortalinGame::destroyInstance();
        EngineTest::TearDown();
        hSound::destroyInstance();
        hGameControl::destroyInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAll();
        // The paths go back before the defaults are reloaded, so that the reload reads the
        // previous folder and not this test's.
        engine::FileUtil::instance().setSearchPaths(previousPaths);
        engine::FileUtil::instance().setWritableDir(previousWritable);
        engine::UserDefault::instance().reloadFromDisk();
    }

    // As a member it outlives TearDown, so the folder is still there while the singletons are
    // taken down.
    engine::testing::TempDir writable;
    std::vector<std::string> previousPaths;
    std::string previousWritable;
};

TEST_F(ResultPictureTest, ThePanelIsBrightOnADimmedGame) {
    hGameControl::getInstance()->m_nGameMode = eGameMode_Classic11;
    engine::Scene* scene = VortalinGame::createScene();
    VortalinGame* game = VortalinGame::getInstance();
    // The tag is how the layer is found again below, when it is moved on to its next panel.
    game->addChild(ResultLayer::createWithClassic_continue(45), 201, hudtag::kResult);
    engine::Director::instance().runWithScene(scene);
    runFrames(2);

    engine::OffscreenTarget target(720, 1280);
    ASSERT_TRUE(target.ok()) << target.error();
    // Each shot starts from opaque black and leaves its pixels in the target, where the brightness
    // checks read them; so shoot comes before the checks.
    auto shoot = [&](const std::string& name) {
        target.clear({0, 0, 0, 255});
        target.drawDirectorScene();
        std::string error;
        EXPECT_TRUE(target.savePng((scenarios::scratchDir() / name).string(), error)) << error;
    };
    // The sum of three channels, 0 to 765: above 600 means over 200 a channel on average, below
    // 200 means under 67.
    auto brightness = [&](int x, int y) {
        const engine::Color4B c = target.pixel(x, y);
        return c.r + c.g + c.b;
    };
    // Points of the panel's body beside its pictures and labels, and of the
    // game around the panel (y down from the top of the picture).
    auto expectPanelOverDimmedGame = [&] {
        for (auto [x, y] : {std::pair{130, 470}, {590, 700}, {130, 880}})
            EXPECT_GT(brightness(x, y), 600) << x << "," << y;
        for (auto [x, y] : {std::pair{40, 700}, {680, 700}, {360, 1200}, {600, 160}})
            EXPECT_LT(brightness(x, y), 200) << x << "," << y;
    };
    shoot("result-continue.png");
    expectPanelOverDimmedGame();
    game->getChildByTag<ResultLayer>(hudtag::kResult)->nextResultLayer();
    // The second panel gets 120 frames to settle before it is held to the same points as the
    // first.
    runFrames(120);
    shoot("result-classic.png");
    expectPanelOverDimmedGame();
}

}  // namespace
