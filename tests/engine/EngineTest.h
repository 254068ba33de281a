// Shared fixture of the engine's tests: every test starts and ends with a
// torn-down director, so no scene, timer or listener leaks between tests.
#pragma once

#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/NotificationCenter.h"

namespace engine::testing {

class EngineTest : public ::testing::Test {
  protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override { Director::instance().reset(); }
    void TearDown() override {
        Director::instance().reset();
        NotificationCenter::instance().removeAllObservers();
    }

    static Director& director() { return Director::instance(); }
    static void runFrames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) Director::instance().drawFrame(dt);
    }
    // The device back key pressed and let go.
    static void backKey() {
        EventDispatcher& keys = Director::instance().eventDispatcher();
        keys.dispatchKey(KeyCode::Back, true);
        keys.dispatchKey(KeyCode::Back, false);
    }
};

}  // namespace engine::testing
