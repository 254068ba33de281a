// Fixture of the shell's widget and popup tests: the built package on the
// search path, the English tables loaded, a fresh game control, a stand-in
// network kit, the shell's routes installed and an empty scene running.
#pragma once

#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "i18n/CLanguageManager.h"
#include "net/NetHandler.h"
#include "progress/hGameControl.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/NodeTexts.h"
#include "tests/engine/TempDir.h"
#include "tests/net/FakeNetSdk.h"

namespace shelltest {

class ShellTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto& files = engine::FileUtil::instance();
        previousPaths_ = files.searchPaths();
        files.setSearchPaths({VORTALIN_PACKAGE_DIR});
        files.setWritableDir(dir_.dir());
        static const bool loaded = [] {
            CLanguageManager::setDeviceLanguage("en");
            CLanguageManager::GetInstance()->loadData();
            return true;
        }();
        (void)loaded;
        hGameControl::destroyInstance();
        NetHandler::getSingleton()->clearHttpCacheOutSync();
        AppDelegate::installShellRoutes();
        scene_ = engine::Scene::create();
        director().runWithScene(scene_);
        runFrames(1);
        engine::AudioEngine::instance().clearPlayed();
    }
    void TearDown() override {
        EngineTest::TearDown();
        NetHandler::getSingleton()->clearHttpCacheOutSync();
        hGameControl::destroyInstance();
        engine::FileUtil::instance().setSearchPaths(previousPaths_);
    }

    static void tap(engine::Vec2 at) { drag(at, at); }
    // Down at `from`, one move half way, up at `to`.
    static void drag(engine::Vec2 from, engine::Vec2 to) {
        auto& input = engine::Director::instance().eventDispatcher();
        input.dispatchTouch(engine::TouchPhase::Began, 1, from);
        input.dispatchTouch(engine::TouchPhase::Moved, 1, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        input.dispatchTouch(engine::TouchPhase::Moved, 1, to);
        input.dispatchTouch(engine::TouchPhase::Ended, 1, to);
    }

    static std::vector<std::string> texts(const engine::Node* node) {
        return engine::testing::visibleTexts(node);
    }
    static bool shows(const engine::Node* node, const std::string& text) {
        for (const std::string& t : texts(node))
            if (t.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string mainLayerName() {
        engine::Scene* scene = engine::Director::instance().runningScene();
        if (!scene || scene->children().empty()) return "";
        return scene->children().front()->typeName();
    }

    // A window-sized button under everything, counting its presses.
    engine::MenuItem* addButtonUnderneath() {
        auto* plate = engine::LayerColor::create({0, 0, 0, 0}, 720, 1280);
        auto* item =
            engine::MenuItemSprite::create(plate, nullptr, [this](engine::Ref*) { ++underneathPresses_; });
        scene_->addChild(engine::Menu::createWithItem(item), -1);
        return item;
    }

    // The network front talks to this instead of libtavinetsdk.
    tavibridge::testing::FakeNetSdk netSdk_;
    engine::Scene* scene_ = nullptr;
    int underneathPresses_ = 0;

  private:
    engine::testing::TempDir dir_;
    std::vector<std::string> previousPaths_;
};

}  // namespace shelltest
