// The scheduler runs per-frame updates and timers on scene time.
//
// One frame of `update(dt)`:
//   1. dt is multiplied by the time scale (so a scale of 2 runs timers and
//      actions twice as fast);
//   2. update callbacks run in priority order (lower first, equal priorities
//      in the order they were scheduled); the action manager sits at the
//      lowest priority, so actions step before any node's update;
//   3. timers run in the order they were scheduled.
// Entries scheduled during an update start counting on the next frame;
// entries removed during an update (including the running one, from inside
// its own callback) are never called again. Targets are opaque pointers; a
// paused target keeps its timers but none of them advance.
//
// Timers and long frames: a timer accumulates scene time in double
// precision and fires when the accumulated time reaches its interval (within
// 1e-6 s, so three 1/60 s frames meet a 0.05 s interval). When one frame
// spans several intervals the timer fires once per interval spanned, each
// call receiving the interval as its delta, until its repeat count is used
// up; nothing is lost and nothing fires early. A timer with interval 0 fires
// once per frame with the frame's delta.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

using SchedulerFunc = std::function<void(float dt)>;

class Scheduler {
  public:
    static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max();
    static constexpr int kPrioritySystem = std::numeric_limits<int>::min();

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls `fn` every frame. One update per target; scheduling again
    // replaces the callback and priority.
    void scheduleUpdate(void* target, int priority, SchedulerFunc fn, bool paused = false);
    void unscheduleUpdate(void* target);

    // Fires after `delay` (or after `interval` when delay is 0), then every
    // `interval`, `repeat` more times. One timer per (target, key): scheduling
    // an existing key changes its interval and keeps its accumulated time.
    void schedule(SchedulerFunc fn, void* target, float interval, unsigned repeat, float delay, bool paused,
                  const std::string& key);
    void schedule(SchedulerFunc fn, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(fn), target, interval, kRepeatForever, 0, paused, key);
    }
    void scheduleOnce(SchedulerFunc fn, void* target, float delay, const std::string& key) {
        schedule(std::move(fn), target, 0, 0, delay, false, key);
    }

    void unschedule(const std::string& key, void* target);
    // Timers and the update of one target.
    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    bool isScheduled(const std::string& key, void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    void setTimeScale(float scale) { timeScale_ = scale; }
    float timeScale() const { return timeScale_; }

    void update(float dt);

  private:
    struct TargetState;
    struct UpdateEntry;
    struct Timer;

    TargetState* targetState(void* target, bool paused);
    void releaseTargetState(TargetState* state);
    void compact();

    std::unordered_map<void*, std::unique_ptr<TargetState>> targets_;
    std::vector<UpdateEntry*> updates_;
    std::vector<Timer*> timers_;
    std::vector<UpdateEntry*> pendingUpdates_;
    std::vector<Timer*> pendingTimers_;
    float timeScale_ = 1.0f;
    bool updating_ = false;
    bool needsCompact_ = false;
};

}  // namespace engine
