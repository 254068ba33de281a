/*
 * Runs actions on nodes of a running scene, advances the director by fixed frames and checks the
 * exact end values and the number of callbacks. Expected counts follow from a frame of 1/60 s: 0.1
 * s is six frames. Most tests use the fixture's node and add another where two runs must not
 * disturb each other. Timers are scheduled beside actions in several places to show which
 * operations affect both.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Node.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using testing::EngineTest;

class ActionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
        node = Node::create();
        scene->addChild(node);
    }
    // Plain pointers that own nothing: the director keeps the scene and the scene keeps the node.
    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionTest, SequenceCallsBackOnTheFrameTheMoveEndsAndLandsExactly) {
    // Stays -1 if the callback does not run, which no frame number can be mistaken for.
    int calledOnFrame = -1;
    int frame = 0;
    node->setPosition(10, 20);
    node->runAction(Sequence::create(
        {MoveTo::create(0.2f, {110.5f, -40.25f}), CallFunc::create([&] { calledOnFrame = frame; })}));
    // The loop counts in the variable the callback captured by reference, so the callback records
    // the number of the frame being drawn.
    for (frame = 1; frame <= 20; ++frame) director().drawFrame(kFrame);
    // 0.2 s at 1/60 s per frame is frame 12.
    EXPECT_EQ(calledOnFrame, 12);
    // Compared without tolerance: the move has to finish on its target, not on a sum of rounded
    // steps.
    EXPECT_EQ(node->position().x, 110.5f);
    EXPECT_EQ(node->position().y, -40.25f);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, EasesReachTheirEndValuesExactly) {
    using Wrap = std::function<FiniteTimeAction*(FiniteTimeAction*)>;
    // The common function type lets eases that take just an action stand in one table with those
    // that need a further parameter, such as the elastic period or the rate.
    const std::vector<std::pair<std::string, Wrap>> eases = {
        {"exponential in", [](FiniteTimeAction* a) { return EaseExponentialIn::create(a); }},
        {"exponential out", [](FiniteTimeAction* a) { return EaseExponentialOut::create(a); }},
        {"bounce out", [](FiniteTimeAction* a) { return EaseBounceOut::create(a); }},
        {"circle in", [](FiniteTimeAction* a) { return EaseCircleIn::create(a); }},
        {"circle out", [](FiniteTimeAction* a) { return EaseCircleOut::create(a); }},
        {"circle in-out", [](FiniteTimeAction* a) { return EaseCircleInOut::create(a); }},
        {"elastic out 0.3", [](FiniteTimeAction* a) { return EaseElasticOut(a, 0.3f); }},
        {"quartic out", [](FiniteTimeAction* a) { return EaseQuarticOut::create(a); }},
        {"sine in-out", [](FiniteTimeAction* a) { return EaseSineInOut::create(a); }},
        {"back out", [](FiniteTimeAction* a) { return EaseBackOut::create(a); }},
        {"rate in 2", [](FiniteTimeAction* a) { return EaseIn(a, 2); }},
    };
    for (const auto& [name, wrap] : eases) {
        SCOPED_TRACE(name);
        Node* n = Node::create();
        scene->addChild(n);
        // The ease wraps a Spawn, so one curve drives position, scale, opacity and rotation
        // together. 0.35 s is 21 frames, and the 30 run below leave room to spare. A new node for
        // each ease keeps end values of the one before from counting.
        n->runAction(wrap(Spawn::create({MoveTo::create(0.35f, {300, 400}), ScaleTo::create(0.35f, 2.5f),
                                         FadeTo::create(0.35f, 17), RotateTo::create(0.35f, 90)})));
        runFrames(30);
        EXPECT_EQ(n->position(), (Vec2{300, 400}));
        EXPECT_EQ(n->scale(), 2.5f);
        EXPECT_EQ(n->opacity(), 17);
        EXPECT_EQ(n->rotation(), 90.0f);
    }
}

TEST_F(ActionTest, RepeatAndRepeatForeverRunTheirInnerAction) {
    int repeated = 0, forever = 0;
    node->runAction(Repeat::create(
        Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++repeated; })}), 3));
    Node* other = Node::create();
    scene->addChild(other);
    other->runAction(RepeatForever::create(
        Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++forever; })})));
    runFrames(60);  // one second
    EXPECT_EQ(repeated, 3);
    // Ten rounds of 0.1 s fill the 60 frames exactly, so time left over at the end of a round must
    // not be lost. The Repeat is finished after 0.3 s and gone from its node, while the endless
    // one still runs.
    EXPECT_EQ(forever, 10);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
    EXPECT_EQ(other->numberOfRunningActions(), 1u);
}

TEST_F(ActionTest, JumpAndMoveByCarryTheRemainderIntoTheNextStep) {
    node->setPosition(0, 0);
    node->runAction(Sequence::create({JumpBy::create(0.2f, {0, 0}, 80, 1), MoveBy::create(0.1f, {30, 0})}));
    runFrames(6);  // 0.1 s: top of the jump
    // Halfway through a single jump the parabola is at its full height: 4 * 80 * 0.5 * 0.5 = 80.
    EXPECT_NEAR(node->position().y, 80, 0.5);
    runFrames(12);
    // 18 frames make up the 0.2 s jump and the 0.1 s move. The move starts from where the jump
    // landed, so y must be back at exactly 0.
    EXPECT_EQ(node->position(), (Vec2{30, 0}));
}

TEST_F(ActionTest, StopAllActionsAndRemovingTheNodeStopEverything) {
    int sequenceCalls = 0, timerCalls = 0;
    node->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++sequenceCalls; })}));
    node->schedule([&](float) { ++timerCalls; }, 0.05f, "tick");
    node->stopAllActions();
    // 0.2 s: long enough for the stopped callback to have come due at 0.1 s, and for the 0.05 s
    // timer to fire four times.
    runFrames(12);
    EXPECT_EQ(sequenceCalls, 0);
    EXPECT_EQ(timerCalls, 4);  // stopping actions leaves timers alone

    int doomedCalls = 0;
    Node* doomed = Node::create();
    scene->addChild(doomed);
    doomed->runAction(RepeatForever::create(Sequence::create({CallFunc::create([&] { ++doomedCalls; })})));
    doomed->schedule([&](float) { ++doomedCalls; }, 0, "every frame");
    // Removal comes before any frame is drawn, so neither the action nor the timer gets a first
    // step. The node is not touched afterwards, since the scene no longer keeps it.
    doomed->removeFromParent();
    runFrames(5);
    EXPECT_EQ(doomedCalls, 0);
}

TEST_F(ActionTest, RestartStartsARunningActionOverOnlyOutsideTheStepping) {
    int ended = 0;
    node->setOpacity(0);
    Action* fade = Sequence::create({FadeTo::create(0.1f, 120), CallFunc::create([&] { ++ended; })});
    fade->setTag(7);
    node->runAction(fade);
    runFrames(3);
    // Back to the starting value by hand, so the restarted fade again has the whole way from 0 to
    // 120 to go.
    node->setOpacity(0);
    ASSERT_TRUE(node->restartActionByTag(7));
    EXPECT_FALSE(node->restartActionByTag(8));
    // A full 0.1 s again from the restart: six frames, the last one exact.
    runFrames(5);
    // Without the restart the fade would have ended three frames after the first three, well
    // within these five.
    EXPECT_EQ(ended, 0);
    EXPECT_LT(node->opacity(), 120);
    runFrames(1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(node->opacity(), 120);
    EXPECT_FALSE(node->restartActionByTag(7));  // done, so no longer running

    // From inside another action's step the restart is refused.
    Node* other = Node::create();
    scene->addChild(other);
    // The first fade is finished, so the pointer takes a new action, which gets tag 7 for the
    // lookup from the callback.
    node->runAction(fade = RepeatForever::create(Sequence::create({DelayTime::create(1)})));
    fade->setTag(7);
    // Starts as true so that the false expected below can come only from the callback having run
    // and been refused.
    bool restarted = true;
    other->runAction(CallFunc::create([&] { restarted = node->restartActionByTag(7); }));
    runFrames(1);
    EXPECT_FALSE(restarted);
}

TEST_F(ActionTest, TimeScaleSpeedsActionsAndTimersAlike) {
    int ticks = 0;
    node->setPosition(0, 0);
    node->runAction(MoveTo::create(1.0f, {100, 0}));
    node->schedule([&](float) { ++ticks; }, 0.25f, "tick");
    // Set after the move and the timer were started, so it must also take hold of what is already
    // running. 30 frames at double speed are 1 s: the whole move and four ticks of 0.25 s.
    director().scheduler().setTimeScale(2.0f);
    runFrames(30);  // half a second of frames, one second of scene time
    EXPECT_EQ(node->position().x, 100.0f);
    EXPECT_EQ(ticks, 4);
}

TEST_F(ActionTest, APausedTargetRunsNothingUntilResumed) {
    int ticks = 0;
    node->setPosition(0, 0);
    node->runAction(MoveTo::create(0.5f, {50, 0}));
    node->schedule([&](float) { ++ticks; }, 0, "tick");
    node->pause();
    runFrames(60);
    EXPECT_EQ(node->position().x, 0.0f);
    EXPECT_EQ(ticks, 0);
    node->resume();
    runFrames(60);
    EXPECT_EQ(node->position().x, 50.0f);
    // Sixty, not 120: the frames spent paused are not made up for. The move likewise begins its
    // 0.5 s on resuming.
    EXPECT_EQ(ticks, 60);
}

TEST_F(ActionTest, FadeTintAndBlinkEndOnTheirTargets) {
    node->setOpacity(0);
    node->runAction(Spawn::create({FadeTo::create(0.1f, 120), TintTo::create(0.1f, 10, 20, 30)}));
    Node* blinker = Node::create();
    scene->addChild(blinker);
    blinker->runAction(Blink::create(0.5f, 3));
    runFrames(40);
    EXPECT_EQ(node->opacity(), 120);
    EXPECT_EQ(node->color(), (Color3B{10, 20, 30}));
    // The blink is over after 30 of the 40 frames and must leave the node visible, whichever phase
    // it was in last.
    EXPECT_TRUE(blinker->isVisible());
}

}  // namespace
}  // namespace engine
