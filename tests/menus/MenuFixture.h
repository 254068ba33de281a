// Fixture of the store and check-in popups' tests: a fresh record on the
// package's pictures, the English tables, the recording host and a plain
// scene running; helpers to press a popup's button by its code and to post
// the host's notifications.
#pragma once

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/NotificationCenter.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "engine/Value.h"
#include "i18n/CLanguageManager.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"

namespace menutest {

class MenuFixture : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::FileUtil& files = engine::FileUtil::instance();
        savedSearchPaths_ = files.searchPaths();
        savedWritable_ = files.writableDir();
        files.setSearchPaths({VORTALIN_PACKAGE_DIR});
        ASSERT_TRUE(files.setWritableDir(temp.dir()));
        engine::UserDefault::instance().reloadFromDisk();
        hGameControl::resetInstanceForTests();
        control = hGameControl::getInstance();
        ASSERT_TRUE(control->init());
        CLanguageManager::setDeviceLanguage("en");
        CLanguageManager::GetInstance()->loadData();
        hNetworkMessage::destroyInstance();
        NativeUtil::recordingHost().clear();
        engine::Director::instance().runWithScene(engine::Scene::create());
        runFrames(1);
    }
    void TearDown() override {
        EngineTest::TearDown();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAll();
        hNetworkMessage::destroyInstance();
        hGameControl::resetInstanceForTests();
        hSound::destroyInstance();
        engine::FileUtil::instance().setSearchPaths(savedSearchPaths_);
        engine::FileUtil::instance().setWritableDir(savedWritable_);
        engine::UserDefault::instance().reloadFromDisk();
    }

    static engine::Scene* scene() { return engine::Director::instance().runningScene(); }

    // A stand-in sender carrying a button code.
    static engine::MenuItem* button(int code) {
        engine::MenuItem* item = engine::MenuItem::create();
        item->setUserData(code);
        return item;
    }

    static int messagesWithCode(int code) {
        int n = 0;
        for (const auto& m : NativeUtil::recordingHost().messages) n += m.code == code;
        return n;
    }

    static void post(const std::string& name, engine::Value value) {
        engine::NotificationCenter::instance().postNotification(name,
                                                                engine::BoxedValue::create(std::move(value)));
    }

    // Texts of the visible labels under a node, in drawing order.
    static std::vector<std::string> texts(const engine::Node* node) {
        std::vector<std::string> out;
        collect(node, out);
        return out;
    }
    static bool shows(const engine::Node* node, const std::string& text) {
        for (const std::string& t : texts(node))
            if (t == text) return true;
        return false;
    }

    engine::testing::TempDir temp;
    hGameControl* control = nullptr;

  private:
    static void collect(const engine::Node* node, std::vector<std::string>& out) {
        if (!node->isVisible()) return;
        if (auto* label = dynamic_cast<const engine::Label*>(node)) out.push_back(label->string());
        for (const engine::Node* child : node->children()) collect(child, out);
    }

    std::vector<std::string> savedSearchPaths_;
    std::string savedWritable_;
};

}  // namespace menutest
