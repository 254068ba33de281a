// Fixture of the tests that run over a fresh player record: the package on
// the search path, a temporary writable folder with the user defaults read
// from it, a started game control, no network hub and an empty recording
// host. Afterwards no scene, hub, control, sound or cached picture is left
// for the next test, and the folders and the device language are put back.
#pragma once

#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "i18n/CLanguageManager.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"

namespace nativetest {

class RecordFixture : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtil& files = engine::FileUtil::instance();
        savedSearchPaths_ = files.searchPaths();
        savedWritable_ = files.writableDir();
        files.setSearchPaths({VORTALIN_PACKAGE_DIR});
        ASSERT_TRUE(files.setWritableDir(temp.dir()));
        engine::UserDefault::instance().reloadFromDisk();
        startControl();
        hNetworkMessage::destroyInstance();
        NativeUtil::recordingHost().clear();
    }
    void TearDown() override {
        EngineTest::TearDown();
        releaseLeftovers();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAll();
        hNetworkMessage::destroyInstance();
        hGameControl::destroyInstance();
        hSound::destroyInstance();
        CLanguageManager::setDeviceLanguage("");
        engine::FileUtil::instance().setSearchPaths(savedSearchPaths_);
        engine::FileUtil::instance().setWritableDir(savedWritable_);
        engine::UserDefault::instance().reloadFromDisk();
    }

    // A fresh game control that reads the record from disk, as a relaunch
    // does; the set-up starts the first.
    virtual void startControl() {
        hSound::destroyInstance();
        hGameControl::destroyInstance();
        control = hGameControl::getInstance();
        ASSERT_TRUE(control->init());
    }

    // Runs once the scenes are gone and before the record is: for what a
    // test's scenes leave behind that still needs the control or the sound.
    virtual void releaseLeftovers() {}

    // The package's English tables, as on a device set to English.
    static void loadEnglish() {
        CLanguageManager::setDeviceLanguage("en");
        CLanguageManager::GetInstance()->loadData();
    }

    engine::testing::TempDir temp;
    hGameControl* control = nullptr;

  private:
    std::vector<std::string> savedSearchPaths_;
    std::string savedWritable_;
};

}  // namespace nativetest
