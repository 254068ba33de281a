// Shared fixture of the HUD's tests: the package's pictures on the search
// path, a fresh writable folder and record for every test, no sound or
// screens left over from another test, and the caches emptied afterwards.
#pragma once

#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "hud/GameUI.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"

namespace hud::testing {

class HudTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtil& files = engine::FileUtil::instance();
        previousPaths = files.searchPaths();
        previousWritable = files.writableDir();
        files.setSearchPaths({VORTALIN_PACKAGE_DIR});
        files.setWritableDir(writable.dir());
        engine::UserDefault::instance().reloadFromDisk();
        hGameControl::destroyInstance();
        prepareRecord();
        hSound::destroyInstance();
        GameUI::screens() = {};
    }
    void TearDown() override {
        EngineTest::TearDown();
        GameUI::screens() = {};
        hGameControl::destroyInstance();
        hSound::destroyInstance();
        // The caches outlive every test; what they hold would read as leaked.
        engine::TextureCache::instance().removeAll();
        engine::FileUtil::instance().setSearchPaths(previousPaths);
        engine::FileUtil::instance().setWritableDir(previousWritable);
        engine::UserDefault::instance().reloadFromDisk();
    }

    // Runs on the fresh game control state, before sound is reset.
    virtual void prepareRecord() {}

    engine::testing::TempDir writable;
    std::vector<std::string> previousPaths;
    std::string previousWritable;
};

}  // namespace hud::testing
