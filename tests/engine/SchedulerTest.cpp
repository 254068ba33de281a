/*
 * Drives a Scheduler by hand with fixed frame lengths and counts how often its callbacks run and
 * with what delta. A target is just an address that, together with a string key, identifies a
 * timer; per-frame updates are registered by target and priority instead. Within one update() call
 * the per-frame updates run before the timers, which several expected counts depend on.
 */
#include <vector>

#include "engine/Scheduler.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

TEST(SchedulerTest, IntervalTimerFiresOncePerInterval) {
    Scheduler s;
    // Never read or written: only its address is used, as the timer's owner.
    int target;
    std::vector<float> deltas;
    s.schedule([&](float dt) { deltas.push_back(dt); }, &target, 0.05f, false, "t");
    for (int i = 0; i < 9; ++i) s.update(kFrame);
    // Three 1/60 s frames make 0.05 s, so it fires on frames 3, 6 and 9.
    ASSERT_EQ(deltas.size(), 3u);
    for (float dt : deltas) EXPECT_NEAR(dt, 0.05f, 1e-5);
}

TEST(SchedulerTest, OneShotFiresOnceAfterItsDelayAndForgetsItsKey) {
    Scheduler s;
    int target;
    int calls = 0;
    s.scheduleOnce([&](float) { ++calls; }, &target, 0.1f, "once");
    // Five frames make about 0.083 s, short of the delay of 0.1 s; the sixth reaches it.
    for (int i = 0; i < 5; ++i) s.update(kFrame);
    EXPECT_EQ(calls, 0);
    s.update(kFrame);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(s.isScheduled("once", &target));
    for (int i = 0; i < 30; ++i) s.update(kFrame);
    EXPECT_EQ(calls, 1);
}

TEST(SchedulerTest, AOneShotMayRescheduleItsOwnKey) {
    // Chains of short delays are built this way: each link schedules the next.
    Scheduler s;
    int target;
    int links = 0;
    // A std::function, because a lambda cannot name itself. It captures itself by reference, so it
    // has to stay in scope while the scheduler can still call it.
    std::function<void(float)> link = [&](float) {
        if (++links < 4) s.scheduleOnce(link, &target, 0.05f, "chain");
    };
    s.scheduleOnce(link, &target, 0.05f, "chain");
    // If the finished entry were removed by key after its callback, the newly scheduled link would
    // go with it and the count would stay at 1.
    for (int i = 0; i < 60; ++i) s.update(kFrame);
    EXPECT_EQ(links, 4);
}

TEST(SchedulerTest, TimerUnscheduledFromInsideItsCallbackNeverRunsAgain) {
    Scheduler s;
    int target;
    int calls = 0;
    // Interval 0 means once per frame. The callback drops its own entry while it is still running,
    // so the scheduler must cope with that during its walk.
    s.schedule(
        [&](float) {
            ++calls;
            s.unschedule("self", &target);
        },
        &target, 0, false, "self");
    for (int i = 0; i < 10; ++i) s.update(kFrame);
    EXPECT_EQ(calls, 1);
}

TEST(SchedulerTest, UnscheduleAllForTargetFromAnotherCallbackStopsItAtOnce) {
    Scheduler s;
    int a, b;
    int bCalls = 0;
    // Scheduled before the victim, so it runs first and must stop the victim within the same
    // frame; otherwise the count below would be 2.
    s.schedule([&](float) { s.unscheduleAllForTarget(&b); }, &a, 0, false, "killer");
    s.schedule([&](float) { ++bCalls; }, &b, 0, false, "victim");
    s.scheduleUpdate(&b, 5, [&](float) { ++bCalls; });
    for (int i = 0; i < 3; ++i) s.update(kFrame);
    // The update of b runs before timers on the first frame; after that nothing.
    EXPECT_EQ(bCalls, 1);
}

// The field repeat counts firings after the first, while expectedCalls is the total.
struct SpanCase {
    float interval;
    unsigned repeat;
    float frame;
    int frames;
    int expectedCalls;
};

// GoogleTest finds this by its name and prints the parameter with it when a case fails.
void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << "interval " << c.interval << " repeat " << c.repeat << " frame " << c.frame << " x" << c.frames;
}

class LongFrameTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(LongFrameTest, AFrameSpanningSeveralIntervalsFiresOncePerInterval) {
    const SpanCase c = GetParam();
    Scheduler s;
    int target;
    int calls = 0;
    s.schedule(
        [&](float dt) {
            ++calls;
            // The delta is the interval, not the frame length: a frame of 0.35 s gives three calls
            // of 0.1 s each.
            EXPECT_NEAR(dt, c.interval, 1e-5);
        },
        &target, c.interval, c.repeat, 0, false, "t");
    for (int i = 0; i < c.frames; ++i) s.update(c.frame);
    EXPECT_EQ(calls, c.expectedCalls);
}

// Time left over is carried on: 0.35 s fires 3 times and leaves 0.05 s, then 0.40 s fires 4 more,
// 7 in all. The last case is 30 / 60 = 0.5 s, or 10 × 0.05 s.
INSTANTIATE_TEST_SUITE_P(Cases, LongFrameTest,
                         ::testing::Values(SpanCase{0.1f, Scheduler::kRepeatForever, 0.35f, 1, 3},
                                           SpanCase{0.1f, Scheduler::kRepeatForever, 0.35f, 2, 7},
                                           SpanCase{0.1f, 1, 1.0f, 1, 2},  // first firing + one repeat
                                           SpanCase{0.05f, Scheduler::kRepeatForever, kFrame, 30, 10}));

// Lower numbers run first, so −1 goes before the two entries with priority 1.
TEST(SchedulerTest, UpdatesRunByPriorityThenInArrival) {
    Scheduler s;
    int a, b, c;
    std::vector<char> order;
    s.scheduleUpdate(&a, 1, [&](float) { order.push_back('a'); });
    s.scheduleUpdate(&b, -1, [&](float) { order.push_back('b'); });
    s.scheduleUpdate(&c, 1, [&](float) { order.push_back('c'); });
    s.update(kFrame);
    EXPECT_EQ(order, (std::vector<char>{'b', 'a', 'c'}));
}

TEST(SchedulerTest, EntriesAddedDuringAnUpdateStartNextFrame) {
    Scheduler s;
    int a, b;
    int late = 0;
    // The new timer is added before this frame's timers have run, so the scheduler has to hold it
    // back by itself. The check keeps later frames from adding it again.
    s.scheduleUpdate(&a, 0, [&](float) {
        if (!s.isScheduled("late", &b)) s.schedule([&](float) { ++late; }, &b, 0, false, "late");
    });
    s.update(kFrame);
    EXPECT_EQ(late, 0);
    s.update(kFrame);
    EXPECT_EQ(late, 1);
}

TEST(SchedulerTest, PausedTargetKeepsItsTimersWithoutAdvancing) {
    Scheduler s;
    int target;
    int calls = 0;
    s.schedule([&](float) { ++calls; }, &target, 0.1f, false, "t");
    s.pauseTarget(&target);
    for (int i = 0; i < 60; ++i) s.update(kFrame);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(s.isScheduled("t", &target));
    s.resumeTarget(&target);
    // Six frames are exactly one interval. More than one call would mean that the paused second
    // had been saved up.
    for (int i = 0; i < 6; ++i) s.update(kFrame);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
