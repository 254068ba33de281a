/*
 * Checks what the director does within a frame and between frames: when a new scene takes over,
 * who is still called while it is paused or stopped, when unowned objects are freed, and how the
 * window size follows from the frame size. Tests change the director's state, draw a few frames
 * and compare call counts or a journal of scene events. The resolution cases put the default size
 * back themselves, because the settings belong to the shared director.
 */
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Node.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using testing::EngineTest;

// A scene that writes its life events into a shared journal.
class JournalScene : public Scene {
  public:
    static JournalScene* create(std::string name, std::vector<std::string>* journal) {
        return createObject<JournalScene>(std::move(name), journal);
    }
    bool init(std::string name, std::vector<std::string>* journal) {
        name_ = std::move(name);
        journal_ = journal;
        return Scene::init();
    }
    // Enter is noted after the base class has entered and exit before it leaves, so each entry is
    // written while the scene is active.
    void onEnter() override {
        Scene::onEnter();
        journal_->push_back(name_ + " enter");
    }
    void onExit() override {
        journal_->push_back(name_ + " exit");
        Scene::onExit();
    }

  private:
    std::string name_;
    // Not owned: the vector has to live until the scene's last onExit.
    std::vector<std::string>* journal_ = nullptr;
};

class DirectorTest : public EngineTest {
  protected:
    // Outlives the test body: the fixture's tear-down exits the last scene.
    std::vector<std::string> journal;
};

TEST_F(DirectorTest, ReplacementTakesEffectAtTheStartOfTheNextFrame) {
    auto* a = JournalScene::create("a", &journal);
    director().runWithScene(a);
    runFrames(1);
    auto* b = JournalScene::create("b", &journal);
    director().replaceScene(b);
    // replaceScene only records the successor; until the next frame the old scene is still the
    // running one.
    EXPECT_EQ(director().runningScene(), a);
    EXPECT_EQ(director().nextScene(), b);
    runFrames(1);
    EXPECT_EQ(director().runningScene(), b);
    // The old scene leaves before the new one enters, so the two are not active at the same time.
    EXPECT_EQ(journal, (std::vector<std::string>{"a enter", "a exit", "b enter"}));
}

TEST_F(DirectorTest, TheOldScenesTimersStopWithIt) {
    auto* a = Scene::create();
    director().runWithScene(a);
    int ticks = 0;
    a->schedule([&](float) { ++ticks; }, 0, "tick");
    runFrames(2);
    director().replaceScene(Scene::create());
    runFrames(5);
    // An interval of 0 fires on every frame, giving two ticks. The change happens at the start of
    // the third frame, before timers run, so that frame adds none.
    EXPECT_EQ(ticks, 2);
}

TEST_F(DirectorTest, TopLayerSurvivesSceneChangesAndTheFirstInstallationWins) {
    director().runWithScene(Scene::create());
    Node* first = Layer::create();
    Ptr<Node> second = Layer::create();  // refused, so only this keeps it
    EXPECT_TRUE(director().setTopLayer(first));
    EXPECT_FALSE(director().setTopLayer(second.get()));
    int ticks = 0;
    first->schedule([&](float) { ++ticks; }, 0, "tick");
    director().replaceScene(Scene::create());
    runFrames(3);
    EXPECT_EQ(director().topLayer(), first);
    EXPECT_TRUE(first->isRunning());
    EXPECT_FALSE(second->isRunning());
    // All three frames count, including the one in which the scene is exchanged.
    EXPECT_EQ(ticks, 3);
}

TEST_F(DirectorTest, FrameListenersRunWhilePausedAndNeverTwice) {
    director().runWithScene(Scene::create());
    int listenerCalls = 0, timerCalls = 0;
    // Only the address matters, as the listener's identity; the value is not read. Adding again
    // with the same address replaces the callback, so four frames give four calls and not eight.
    int key;
    director().addFrameListener(&key, [&](float) { ++listenerCalls; });
    director().addFrameListener(&key, [&](float) { ++listenerCalls; });  // replaces, not doubles
    director().runningScene()->schedule([&](float) { ++timerCalls; }, 0, "tick");
    director().pause();
    runFrames(4);
    EXPECT_EQ(listenerCalls, 4);
    EXPECT_EQ(timerCalls, 0);
    director().resume();
    runFrames(1);
    EXPECT_EQ(listenerCalls, 5);
    // The timer ticks once for the one frame after resuming and does not catch up on the four
    // paused ones.
    EXPECT_EQ(timerCalls, 1);
}

TEST_F(DirectorTest, AListenerMayRemoveItselfAndOthersDuringTheFrame) {
    int a, b;
    int aCalls = 0, bCalls = 0;
    // Removes itself and a listener that is still to come in the same frame. The frame must cope
    // with its list changing underneath it, and b must not be called even this once. No scene is
    // running here, so listeners do not depend on one.
    director().addFrameListener(&a, [&](float) {
        ++aCalls;
        director().removeFrameListener(&a);
        director().removeFrameListener(&b);
    });
    director().addFrameListener(&b, [&](float) { ++bCalls; });
    runFrames(3);
    EXPECT_EQ(aCalls, 1);
    EXPECT_EQ(bCalls, 0);
}

TEST_F(DirectorTest, StoppedAnimationStopsFramesAndTimersUntilStarted) {
    director().runWithScene(Scene::create());
    int ticks = 0, listenerCalls = 0;
    int key;
    director().addFrameListener(&key, [&](float) { ++listenerCalls; });
    director().runningScene()->schedule([&](float) { ++ticks; }, 0, "tick");
    director().stopAnimation();
    runFrames(10);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(listenerCalls, 0);
    // Stopping goes further than pausing: frame listeners are silent as well and the frame count
    // stands still, so after the restart it reads 2 and not 12.
    EXPECT_EQ(director().frameCount(), 0u);
    director().startAnimation();
    runFrames(2);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(director().frameCount(), 2u);
}

TEST_F(DirectorTest, EndingTheMainLoopIsVisibleToTheLoop) {
    EXPECT_FALSE(director().hasEnded());
    director().end();
    EXPECT_TRUE(director().hasEnded());
}

TEST_F(DirectorTest, AutoreleasePoolDrainsOncePerFrame) {
    // Other objects may already be alive, so the test compares against a starting count instead of
    // zero.
    const std::size_t before = Ref::liveObjects();
    // Nothing keeps the two nodes but the autorelease pool, so they live until the pool drains
    // with the next frame.
    Node::create();
    Node::create();
    EXPECT_EQ(Ref::liveObjects(), before + 2);
    runFrames(1);
    EXPECT_EQ(Ref::liveObjects(), before);
}

struct ResolutionCase {
    Size frame;
    ResolutionPolicy policy;
    Size expectedWin;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside ResolutionCase.
// It makes failures name the case instead of showing raw bytes.
void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << c.frame.width << "x" << c.frame.height << " policy " << static_cast<int>(c.policy);
}

class ResolutionTest : public EngineTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionTest, WinSizeFollowsThePolicy) {
    const ResolutionCase c = GetParam();
    director().setFrameSize(c.frame);
    director().setDesignResolution({720, 1280}, c.policy);
    EXPECT_NEAR(director().winSize().width, c.expectedWin.width, 0.01);
    EXPECT_NEAR(director().winSize().height, c.expectedWin.height, 0.01);
    // Restores the usual size for tests that follow. The checks above are EXPECT, which do not
    // leave the function, so this also runs after a failed case.
    director().setFrameSize({720, 1280});
    director().setDesignResolution({720, 1280}, ResolutionPolicy::FixedHeight);
}

// FixedHeight keeps 1280 and derives the width: 1280 * 1536 / 2048 = 960. FixedWidth keeps 720 and
// derives the height: 720 * 2340 / 1080 = 1560. ExactFit keeps both design values whatever the
// frame's shape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolutionTest,
    ::testing::Values(ResolutionCase{{1080, 1920}, ResolutionPolicy::FixedHeight, {720, 1280}},
                      ResolutionCase{{1080, 2340}, ResolutionPolicy::FixedWidth, {720, 1560}},
                      ResolutionCase{{1536, 2048}, ResolutionPolicy::FixedHeight, {960, 1280}},
                      ResolutionCase{{1080, 2340}, ResolutionPolicy::ExactFit, {720, 1280}}));

}  // namespace
}  // namespace engine
