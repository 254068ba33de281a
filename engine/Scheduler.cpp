/*
 * Keeps update callbacks and keyed timers for opaque targets and calls them from update().
 * targets_ owns one state per target, used for lookup and pausing, while the entry vectors own the
 * callbacks, and the two sides point at each other. Removal only marks an entry and detaches it
 * from its state; compact() later frees what is marked, and runs only when no callback loop is in
 * progress. Entries scheduled during a frame wait in the pending vectors and join the live ones
 * when it ends.
 */
#include "engine/Scheduler.h"

#include <algorithm>

namespace engine {

namespace {
// Used only in the comparison. The full interval is still subtracted after a call, so the
// tolerance never builds up into drift.
constexpr double kEpsilon = 1e-6;
}

// The update and timer pointers here are borrowed: the entry vectors own the objects and compact()
// deletes them. Whoever marks an entry removed must also clear its pointer here.
struct Scheduler::TargetState {
    void* target = nullptr;
    bool paused = false;
    UpdateEntry* update = nullptr;
    std::unordered_map<std::string, Timer*> timers;
};

struct Scheduler::UpdateEntry {
    // May dangle once removed is set, so test removed before reading through it.
    TargetState* state = nullptr;
    int priority = 0;
    std::uint64_t order = 0;
    SchedulerFunc fn;
    bool removed = false;
};

struct Scheduler::Timer {
    TargetState* state = nullptr;
    SchedulerFunc fn;
    double interval = 0;
    double delay = 0;
    double elapsed = 0;
    // Calls still owed after the next one. Starting at 2 gives three calls: the first leaves 1,
    // the second leaves 0, and the third finds 0 and is the last.
    unsigned repeatsLeft = 0;
    bool forever = false;
    bool inDelay = false;
    bool removed = false;
};

namespace {
std::uint64_t gNextOrder = 0;
}

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    for (auto* e : updates_) delete e;
    for (auto* e : pendingUpdates_) delete e;
    for (auto* t : timers_) delete t;
    for (auto* t : pendingTimers_) delete t;
}

// The paused argument counts only when the state is created here. A target that is already known
// keeps its current paused flag, whatever the caller passes.
Scheduler::TargetState* Scheduler::targetState(void* target, bool paused) {
    auto it = targets_.find(target);
    if (it != targets_.end()) return it->second.get();
    auto state = std::make_unique<TargetState>();
    state->target = target;
    state->paused = paused;
    TargetState* raw = state.get();
    targets_.emplace(target, std::move(state));
    return raw;
}

// A paused state is kept even with nothing scheduled, since it is the only record of the pause.
// The pointer may be invalid after this call.
void Scheduler::releaseTargetState(TargetState* state) {
    if (state->update == nullptr && state->timers.empty() && !state->paused) targets_.erase(state->target);
}

void Scheduler::scheduleUpdate(void* target, int priority, SchedulerFunc fn, bool paused) {
    TargetState* state = targetState(target, paused);
    if (state->update) {
        state->update->removed = true;
        needsCompact_ = true;
    }
    auto* entry = new UpdateEntry{state, priority, gNextOrder++, std::move(fn), false};
    state->update = entry;
    // update() walks updates_ by index, so inserting during a frame could shift the running entry
    // along and call it twice.
    if (updating_) {
        pendingUpdates_.push_back(entry);
    } else {
        compact();
        // upper_bound places the entry after its equals, which keeps scheduling order. Adding
        // priority 0 to 0, 0, 5 gives index 2.
        auto pos = std::upper_bound(updates_.begin(), updates_.end(), entry,
                                    [](auto* a, auto* b) { return a->priority < b->priority; });
        updates_.insert(pos, entry);
    }
}

void Scheduler::unscheduleUpdate(void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end() || !it->second->update) return;
    TargetState* state = it->second.get();
    state->update->removed = true;
    state->update = nullptr;
    needsCompact_ = true;
    // This may free the state while the marked entry still points to it, so the mark has to be set
    // first.
    releaseTargetState(state);
    if (!updating_) compact();
}

void Scheduler::schedule(SchedulerFunc fn, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    TargetState* state = targetState(target, paused);
    // Stays 0 for a new key. If a 1 s timer has run 0.4 s and is rescheduled at 0.5 s without a
    // delay, it fires after 0.1 s more.
    double carried = 0;
    auto existing = state->timers.find(key);
    if (existing != state->timers.end()) {
        // Replace rather than mutate: the old callback may be the one running.
        carried = existing->second->elapsed;
        existing->second->removed = true;
        state->timers.erase(existing);
        needsCompact_ = true;
    }
    auto* timer = new Timer;
    timer->state = state;
    timer->fn = std::move(fn);
    // A negative interval becomes 0, which means one call per frame.
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->elapsed = carried;
    timer->forever = repeat == kRepeatForever;
    timer->repeatsLeft = repeat;
    timer->inDelay = delay > 0;
    state->timers.emplace(key, timer);
    if (updating_) {
        pendingTimers_.push_back(timer);
    } else {
        compact();
        timers_.push_back(timer);
    }
}

void Scheduler::unschedule(const std::string& key, void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    TargetState* state = it->second.get();
    auto t = state->timers.find(key);
    if (t == state->timers.end()) return;
    t->second->removed = true;
    state->timers.erase(t);
    needsCompact_ = true;
    releaseTargetState(state);
    if (!updating_) compact();
}

void Scheduler::unscheduleAllForTarget(void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    TargetState* state = it->second.get();
    if (state->update) state->update->removed = true;
    for (auto& [key, timer] : state->timers) timer->removed = true;
    // Entries keep a pointer to the state until they are compacted away;
    // they are all marked removed, so nothing reads it.
    targets_.erase(it);
    needsCompact_ = true;
    if (!updating_) compact();
}

void Scheduler::unscheduleAll() {
    // Marking comes before clearing, because the states hold the pointers used to reach the
    // entries.
    for (auto& [target, state] : targets_) {
        if (state->update) state->update->removed = true;
        for (auto& [key, timer] : state->timers) timer->removed = true;
    }
    // Paused states survive so that a node paused by its owner stays paused.
    for (auto it = targets_.begin(); it != targets_.end();) {
        it->second->update = nullptr;
        it->second->timers.clear();
        if (!it->second->paused)
            it = targets_.erase(it);
        else
            ++it;
    }
    needsCompact_ = true;
    if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    auto it = targets_.find(target);
    return it != targets_.end() && it->second->timers.count(key) > 0;
}

void Scheduler::pauseTarget(void* target) {
    // Creates a state for an unknown target, so anything scheduled for it later starts out paused.
    targetState(target, true)->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    it->second->paused = false;
    releaseTargetState(it->second.get());
}

bool Scheduler::isTargetPaused(void* target) const {
    auto it = targets_.find(target);
    return it != targets_.end() && it->second->paused;
}

// Must not run while update() is looping, since a callback on the stack may belong to an entry
// freed here. The predicates can delete because erase_if tests each element exactly once.
void Scheduler::compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    auto dropUpdate = [](UpdateEntry* e) {
        if (!e->removed) return false;
        delete e;
        return true;
    };
    auto dropTimer = [](Timer* t) {
        if (!t->removed) return false;
        delete t;
        return true;
    };
    std::erase_if(updates_, dropUpdate);
    std::erase_if(timers_, dropTimer);
    std::erase_if(pendingUpdates_, dropUpdate);
    std::erase_if(pendingTimers_, dropTimer);
}

void Scheduler::update(float frameDelta) {
    const double dt = static_cast<double>(frameDelta) * timeScale_;
    const float dtf = static_cast<float>(dt);
    updating_ = true;

    // A callback may remove or replace its own entry: the object and its function stay alive until
    // compact() runs after both loops.
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        UpdateEntry* e = updates_[i];
        if (e->removed || e->state->paused) continue;
        e->fn(dtf);
    }

    for (std::size_t i = 0; i < timers_.size(); ++i) {
        Timer* t = timers_[i];
        if (t->removed || t->state->paused) continue;
        t->elapsed += dt;
        // Repeats while whole intervals remain. With interval 0.1 and a frame of 0.25 it calls
        // twice and carries 0.05 into the next frame.
        while (!t->removed) {
            const double need = t->inDelay ? t->delay : t->interval;
            if (t->elapsed + kEpsilon < need) break;
            const bool everyFrame = need <= 0;
            t->elapsed = everyFrame ? 0 : t->elapsed - need;
            t->inDelay = false;
            bool last = !t->forever && t->repeatsLeft == 0;
            if (!t->forever && t->repeatsLeft > 0) --t->repeatsLeft;
            if (last) {
                // Forget the key before calling, so the callback may schedule
                // the same key again (a chain of one-shot timers).
                t->removed = true;
                needsCompact_ = true;
                TargetState* state = t->state;
                // A timer does not store its key, so its map entry is found by comparing pointers.
                for (auto it = state->timers.begin(); it != state->timers.end(); ++it)
                    if (it->second == t) {
                        state->timers.erase(it);
                        break;
                    }
                SchedulerFunc fn = std::move(t->fn);
                fn(everyFrame ? dtf : static_cast<float>(need));
                break;
            }
            t->fn(everyFrame ? dtf : static_cast<float>(need));
            // With an interval of 0 the test above would keep passing, and a forever timer would
            // never leave the loop.
            if (everyFrame) break;
        }
    }

    updating_ = false;
    // Runs before the merge, so an entry both scheduled and removed during this frame is freed
    // without joining the live lists.
    compact();
    if (!pendingUpdates_.empty()) {
        for (auto* e : pendingUpdates_) {
            auto pos = std::upper_bound(updates_.begin(), updates_.end(), e,
                                        [](auto* a, auto* b) { return a->priority < b->priority; });
            updates_.insert(pos, e);
        }
        pendingUpdates_.clear();
    }
    timers_.insert(timers_.end(), pendingTimers_.begin(), pendingTimers_.end());
    pendingTimers_.clear();
}

}  // namespace engine
