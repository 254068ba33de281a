/*
 * Checks how the event dispatcher shares touches, and one key, among listeners. The touch tests
 * attach listeners to nodes or fixed priorities, feed phases straight to the dispatcher and
 * compare the whole journal, so a missing, extra or misplaced call fails the test. Nodes made by
 * child() join the scene that SetUp runs, and their z order decides who is asked first. The
 * journal is never cleared, so each test reads everything since its start.
 */
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Node.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using testing::EngineTest;

class TouchTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
    }

    // A listener that records "<name> began/moved/ended" and takes the touch
    // when `takes` says so.
    EventListenerTouchOneByOne* recorder(const std::string& name, bool takes, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        // Swallowing counts only for a touch the listener takes: a refused began goes on to the
        // next listener even when this flag is set.
        l->setSwallowTouches(swallow);
        // The name is captured by value because the parameter may refer to a temporary string that
        // is gone before a touch arrives.
        l->onTouchBegan = [this, name, takes](Touch*, Event*) {
            journal.push_back(name + " began");
            return takes;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { journal.push_back(name + " moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { journal.push_back(name + " ended"); };
        return l;
    }

    Node* child(int z) {
        Node* n = Node::create();
        scene->addChild(n, z);
        return n;
    }

    void tap() {
        auto& d = director().eventDispatcher();
        // All three phases carry touch id 0, which ties the move and the end to whoever took the
        // began.
        d.dispatchTouch(TouchPhase::Began, 0, {10, 10});
        d.dispatchTouch(TouchPhase::Moved, 0, {12, 10});
        d.dispatchTouch(TouchPhase::Ended, 0, {12, 10});
    }

    Scene* scene = nullptr;
    std::vector<std::string> journal;
};

TEST_F(TouchTest, TheNodeDrawnOnTopIsAskedFirstAndSwallows) {
    auto& d = director().eventDispatcher();
    // The lower node registers first, so an answer in registration order would put "below" first
    // and fail.
    d.addEventListenerWithSceneGraphPriority(recorder("below", true, true), child(1));
    d.addEventListenerWithSceneGraphPriority(recorder("above", true, true), child(5));
    tap();
    EXPECT_EQ(journal, (std::vector<std::string>{"above began", "above moved", "above ended"}));
}

TEST_F(TouchTest, FixedPrioritiesSurroundTheSceneGraph) {
    auto& d = director().eventDispatcher();
    // Registered as 3, node, -2 but expected as -2, node, 3: negative priorities run before the
    // scene graph and positive ones after it. Nobody swallows, so all three are heard.
    d.addEventListenerWithFixedPriority(recorder("late", true, false), 3);
    d.addEventListenerWithSceneGraphPriority(recorder("node", true, false), child(0));
    d.addEventListenerWithFixedPriority(recorder("early", true, false), -2);
    director().eventDispatcher().dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_EQ(journal, (std::vector<std::string>{"early began", "node began", "late began"}));
}

TEST_F(TouchTest, AListenerThatRefusesTheBeganGetsNoMoveOrEnd) {
    auto& d = director().eventDispatcher();
    d.addEventListenerWithSceneGraphPriority(recorder("refuses", false, true), child(5));
    d.addEventListenerWithSceneGraphPriority(recorder("takes", true, true), child(1));
    tap();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"refuses began", "takes began", "takes moved", "takes ended"}));
}

TEST_F(TouchTest, TopLayerListenersComeBeforeTheScene) {
    Node* top = Layer::create();
    director().setTopLayer(top);
    Node* overlay = Node::create();
    top->addChild(overlay);
    auto& d = director().eventDispatcher();
    // A z of 100 inside the scene still loses to the top layer, and the overlay's swallow then
    // keeps "scene" out of the journal.
    d.addEventListenerWithSceneGraphPriority(recorder("scene", true, true), child(100));
    d.addEventListenerWithSceneGraphPriority(recorder("overlay", true, true), overlay);
    d.dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_EQ(journal, (std::vector<std::string>{"overlay began"}));
}

TEST_F(TouchTest, RemovingAListenerOrItsNodeDuringDispatchIsSafe) {
    auto& d = director().eventDispatcher();
    Node* victim = child(1);
    auto* killer = recorder("killer", false, false);
    // Replaces the recorder's own began callback. The victim sits lower (1 against 5), so it is
    // removed after the dispatch has started but before its turn, and must not be asked. The fixed
    // listener at priority 1 comes later still and must get its full touch.
    killer->onTouchBegan = [&](Touch*, Event*) {
        journal.push_back("killer began");
        victim->removeFromParent();
        return false;
    };
    d.addEventListenerWithSceneGraphPriority(killer, child(5));
    d.addEventListenerWithSceneGraphPriority(recorder("victim", true, true), victim);
    d.addEventListenerWithFixedPriority(recorder("fixed", true, false), 1);
    tap();
    runFrames(1);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"killer began", "fixed began", "fixed moved", "fixed ended"}));
}

TEST_F(TouchTest, ATakenTouchEndsAtItsListenerEvenIfItRemovesItself) {
    auto& d = director().eventDispatcher();
    auto* l = recorder("self", true, true);
    // The listener is captured by value and the journal line is written before the removal. The
    // touch was already taken, yet the end that follows must find no callback, so "self ended" is
    // missing.
    l->onTouchMoved = [&, l](Touch*, Event*) {
        journal.push_back("self moved");
        d.removeEventListener(l);
    };
    d.addEventListenerWithSceneGraphPriority(l, child(1));
    tap();
    EXPECT_EQ(journal, (std::vector<std::string>{"self began", "self moved"}));
}

TEST_F(TouchTest, PausedOrHiddenFromTheTreeNodesGetNoTouches) {
    auto& d = director().eventDispatcher();
    // Paused and detached listeners would both take and swallow the touch if asked, and the paused
    // node lies above the live one, so "live began" alone proves that both were passed over.
    Node* paused = child(5);
    paused->pause();
    d.addEventListenerWithSceneGraphPriority(recorder("paused", true, true), paused);
    Node* detached = Node::create();  // never added to the running scene
    d.addEventListenerWithSceneGraphPriority(recorder("detached", true, true), detached);
    d.addEventListenerWithSceneGraphPriority(recorder("live", true, true), child(1));
    d.dispatchTouch(TouchPhase::Began, 0, {1, 1});
    EXPECT_EQ(journal, (std::vector<std::string>{"live began"}));
}

TEST_F(TouchTest, TheBackKeyReachesKeyboardListenersOnRelease) {
    auto* keys = EventListenerKeyboard::create();
    std::vector<int> released;
    keys->onKeyReleased = [&](KeyCode code, Event*) { released.push_back(static_cast<int>(code)); };
    director().eventDispatcher().addEventListenerWithFixedPriority(keys, 1);
    // The press must leave the list empty; only the release adds an entry. The expected 6 also
    // pins the number behind KeyCode::Back.
    director().eventDispatcher().dispatchKey(KeyCode::Back, true);
    EXPECT_TRUE(released.empty());
    director().eventDispatcher().dispatchKey(KeyCode::Back, false);
    EXPECT_EQ(released, (std::vector<int>{6}));
}

}  // namespace
}  // namespace engine
