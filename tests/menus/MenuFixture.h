// Fixture of the store and check-in popups' tests: a fresh record, the
// English tables and a plain scene running; helpers to press a popup's
// button by its code, to read what the recording host was sent and to post
// the host's notifications.
#pragma once

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/MenuItem.h"
#include "engine/NotificationCenter.h"
#include "engine/Value.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "tests/engine/NodeTexts.h"
#include "tests/native/RecordFixture.h"

namespace menutest {

class MenuFixture : public nativetest::RecordFixture {
  protected:
    void SetUp() override {
        RecordFixture::SetUp();
        loadEnglish();
        engine::Director::instance().runWithScene(engine::Scene::create());
        runFrames(1);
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

    static bool shows(const engine::Node* node, const std::string& text) {
        for (const std::string& t : engine::testing::visibleTexts(node))
            if (t == text) return true;
        return false;
    }
};

}  // namespace menutest
