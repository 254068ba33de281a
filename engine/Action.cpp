/*
 * Changes nodes over time: actions move, scale, turn, colour, show or hide a node, and a manager
 * steps them on each update. A finite action turns elapsed seconds into a fraction in advance(),
 * hands it to update(), and returns the time it did not use, so a sequence or repeat can spend it
 * on the next step in the same frame. Starting an action records the node's current state, so
 * startWithTarget() must come before any stepping. stop() clears target_, which composites and the
 * manager read as a sign that the action is no longer running.
 */
#include "engine/Action.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Maths.h"
#include "engine/Node.h"

namespace engine {

namespace {
// Slack in seconds that lets an action finish when rounding leaves its summed frame times a hair
// short of the duration. The composites also use it as the smallest push that completes them.
constexpr double kEpsilon = 1e-6;
constexpr float kPi = std::numbers::pi_v<float>;

// Blends in float because the difference may be negative, then rounds to the nearest value: from
// 200 to 100 at t = 0.25 gives 175. For t from 0 to 1 the result lies between a and b and so fits
// a byte.
std::uint8_t lerpByte(std::uint8_t a, std::uint8_t b, float t) {
    return static_cast<std::uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
}

std::uint8_t clampByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}
}  // namespace

// ---- base ----

void Action::startWithTarget(Node* target) {
    target_ = target;
}

// Overrides that still need the node, such as Blink::stop(), must use it before calling this.
void Action::stop() {
    target_ = nullptr;
}

// Resets the clock as well as the target, so one object can be run again; Repeat and RepeatForever
// rely on this for each new pass.
void FiniteTimeAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
}

// Returns the part of dt left over after the end, or 0 while still running. With a duration of 1,
// 0.9 elapsed and dt = 0.3, elapsed_ becomes 1.2 and 0.2 is returned. An action that is already
// done gives dt back whole.
double FiniteTimeAction::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    // Actions of zero duration complete here on their first advance, so the division below never
    // sees a zero duration.
    if (duration_ <= 0 || elapsed_ + kEpsilon >= duration_) {
        // Set before update(), so the flag already holds if that call runs a callback. The last
        // fraction is exactly 1, which MoveTo and others test for to land on their exact end
        // value.
        done_ = true;
        update(1.0f);
        return std::max(0.0, elapsed_ - duration_);
    }
    update(static_cast<float>(elapsed_ / duration_));
    return 0;
}

// ---- instant ----

CallFunc* CallFunc::create(std::function<void()> fn) {
    return createObject<CallFunc>(std::move(fn));
}
bool CallFunc::init(std::function<void()> fn) {
    fn_ = std::move(fn);
    return true;
}
// An empty function is accepted and does nothing.
void CallFunc::update(float) {
    if (fn_) fn_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> fn) {
    return createObject<CallFuncN>(std::move(fn));
}
bool CallFuncN::init(std::function<void(Node*)> fn) {
    fn_ = std::move(fn);
    return true;
}
void CallFuncN::update(float) {
    if (fn_) fn_(target_);
}

Show* Show::create() {
    return createObject<Show>();
}
void Show::update(float) {
    target_->setVisible(true);
}

Hide* Hide::create() {
    return createObject<Hide>();
}
void Hide::update(float) {
    target_->setVisible(false);
}

ToggleVisibility* ToggleVisibility::create() {
    return createObject<ToggleVisibility>();
}
void ToggleVisibility::update(float) {
    target_->setVisible(!target_->isVisible());
}

Place* Place::create(Vec2 position) {
    return createObject<Place>(position);
}
bool Place::init(Vec2 position) {
    position_ = position;
    return true;
}
void Place::update(float) {
    target_->setPosition(position_);
}

RemoveSelf* RemoveSelf::create() {
    return createObject<RemoveSelf>();
}
void RemoveSelf::update(float) {
    // The removal stops this very action; keep the node alive until the
    // manager is done with it.
    target_->retain();
    // Balances the retain above, but only once the autorelease pool drains, so the node outlives
    // the removal below. Don't read target_ after that removal: stopping this action clears it.
    target_->autorelease();
    target_->removeFromParent(true);
}

// ---- interval ----

DelayTime* DelayTime::create(float duration) {
    return createObject<DelayTime>(duration);
}
bool DelayTime::init(float duration) {
    duration_ = duration;
    return true;
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
    return createObject<MoveBy>(duration, delta);
}
bool MoveBy::init(float duration, Vec2 delta) {
    duration_ = duration;
    delta_ = delta;
    return true;
}
// The origin is read here and not in init(), so the move begins wherever the node stands when its
// turn comes, for example after an earlier step of a sequence.
void MoveBy::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->position();
}
// Computes the position from start_ instead of adding to the current one, so rounding does not
// build up over frames. Position changes made elsewhere during the move are overwritten.
void MoveBy::update(float t) {
    target_->setPosition(start_ + delta_ * t);
}

MoveTo* MoveTo::create(float duration, Vec2 position) {
    return createObject<MoveTo>(duration, position);
}
bool MoveTo::init(float duration, Vec2 position) {
    duration_ = duration;
    end_ = position;
    return true;
}
// The base call must come first, as it fills the start_ that delta_ is worked out from.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    delta_ = end_ - start_;
}
void MoveTo::update(float t) {
    // The end is set directly because start_ + (end_ - start_) can miss it by a rounding error.
    if (t >= 1.0f)
        target_->setPosition(end_);
    else
        MoveBy::update(t);
}

JumpBy* JumpBy::create(float duration, Vec2 delta, float height, int jumps) {
    return createObject<JumpBy>(duration, delta, height, jumps);
}
bool JumpBy::init(float duration, Vec2 delta, float height, int jumps) {
    duration_ = duration;
    delta_ = delta;
    height_ = height;
    // With zero jumps the arc in update() would stay flat, so at least one is made.
    jumps_ = std::max(1, jumps);
    return true;
}
void JumpBy::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->position();
}
// Each jump is a parabola over its own share of t: 4 * frac * (1 - frac) is 0 at both ends and 1
// in the middle. With 2 jumps, t = 0.25 gives frac = 0.5 and a rise of the full height_. At t = 1
// frac is 0, so the node lands on start_ + delta_.
void JumpBy::update(float t) {
    float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
    float y = height_ * 4 * frac * (1 - frac);
    target_->setPosition(start_ + Vec2{delta_.x * t, delta_.y * t + y});
}

JumpTo* JumpTo::create(float duration, Vec2 position, float height, int jumps) {
    return createObject<JumpTo>(duration, position, height, jumps);
}
bool JumpTo::init(float duration, Vec2 position, float height, int jumps) {
    // The delta stays empty here because it depends on where the node stands; startWithTarget()
    // works it out.
    JumpBy::init(duration, {}, height, jumps);
    end_ = position;
    return true;
}
void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    delta_ = end_ - start_;
}
void JumpTo::update(float t) {
    if (t >= 1.0f)
        target_->setPosition(end_);
    else
        JumpBy::update(t);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createObject<ScaleTo>(duration, scaleX, scaleY);
}
bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    duration_ = duration;
    endX_ = scaleX;
    endY_ = scaleY;
    return true;
}
void ScaleTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}
void ScaleTo::update(float t) {
    if (t >= 1.0f)
        target_->setScale(endX_, endY_);
    else
        target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

// init() stores the factors as an end scale, which startWithTarget() overwrites, so they are also
// kept in byX_ and byY_ for later runs.
ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY) {
    ScaleBy* a = new ScaleBy();
    a->init(duration, scaleX, scaleY);
    a->byX_ = scaleX;
    a->byY_ = scaleY;
    a->autorelease();
    return a;
}
// Multiplies the scale found at the start: a node at 2 with a factor of 1.5 ends at 3, and a
// second run takes it to 4.5.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * byX_;
    endY_ = startY_ * byY_;
}

RotateTo* RotateTo::create(float duration, float degrees) {
    return createObject<RotateTo>(duration, degrees);
}
bool RotateTo::init(float duration, float degrees) {
    duration_ = duration;
    end_ = degrees;
    return true;
}
void RotateTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->rotation();
    // The short way round.
    float diff = std::fmod(end_ - start_, 360.0f);
    // fmod keeps the sign and leaves diff strictly between -360 and 360, so one correction is
    // enough. From 350 to 10, diff is -340 and becomes 20; the node ends at 370, the same heading
    // as 10.
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    delta_ = diff;
}
void RotateTo::update(float t) {
    target_->setRotation(start_ + delta_ * t);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    RotateBy* a = new RotateBy();
    a->init(duration, degrees);
    a->autorelease();
    return a;
}
// Takes end_ as the amount to turn. It bypasses RotateTo::startWithTarget(), whose wrapping would
// limit the turn to 180 degrees either way.
void RotateBy::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->rotation();
    delta_ = end_;
}

FadeTo* FadeTo::create(float duration, std::uint8_t opacity) {
    return createObject<FadeTo>(duration, opacity);
}
bool FadeTo::init(float duration, std::uint8_t opacity) {
    duration_ = duration;
    end_ = opacity;
    return true;
}
void FadeTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->opacity();
}
void FadeTo::update(float t) {
    target_->setOpacity(t >= 1.0f ? end_ : lerpByte(start_, end_, t));
}

FadeIn* FadeIn::create(float duration) {
    FadeIn* a = new FadeIn();
    a->init(duration, 255);
    a->autorelease();
    return a;
}

FadeOut* FadeOut::create(float duration) {
    FadeOut* a = new FadeOut();
    a->init(duration, 0);
    a->autorelease();
    return a;
}

TintTo* TintTo::create(float duration, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return createObject<TintTo>(duration, Color3B{r, g, b});
}
bool TintTo::init(float duration, Color3B color) {
    duration_ = duration;
    end_ = color;
    return true;
}
void TintTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->color();
}
void TintTo::update(float t) {
    target_->setColor(
        {lerpByte(start_.r, end_.r, t), lerpByte(start_.g, end_.g, t), lerpByte(start_.b, end_.b, t)});
}

TintBy* TintBy::create(float duration, int dr, int dg, int db) {
    return createObject<TintBy>(duration, dr, dg, db);
}
bool TintBy::init(float duration, int dr, int dg, int db) {
    duration_ = duration;
    dr_ = dr;
    dg_ = dg;
    db_ = db;
    return true;
}
void TintBy::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    start_ = target->color();
}
// Works in int so an offset may be negative or pass the byte range, then clamps each channel on
// its own. From red 200 with dr_ = 100, t = 0.5 gives 250, while t = 1 gives 300, stored as 255.
void TintBy::update(float t) {
    target_->setColor({clampByte(start_.r + static_cast<int>(std::lround(static_cast<float>(dr_) * t))),
                       clampByte(start_.g + static_cast<int>(std::lround(static_cast<float>(dg_) * t))),
                       clampByte(start_.b + static_cast<int>(std::lround(static_cast<float>(db_) * t)))});
}

Blink* Blink::create(float duration, int blinks) {
    return createObject<Blink>(duration, blinks);
}
bool Blink::init(float duration, int blinks) {
    duration_ = duration;
    // update() divides by this count, so it must not be zero.
    blinks_ = std::max(1, blinks);
    return true;
}
void Blink::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    originalVisible_ = target->isVisible();
}
// Restores the visibility when the action is cut short, so a node stopped in a hidden phase does
// not stay hidden. The base call comes last because it clears target_.
void Blink::stop() {
    if (target_) target_->setVisible(originalVisible_);
    FiniteTimeAction::stop();
}
void Blink::update(float t) {
    if (t >= 1.0f) {
        target_->setVisible(originalVisible_);
        return;
    }
    // Each blink takes one slice of t, hidden in the first half and shown in the second. With 2
    // blinks the slice is 0.5, so t = 0.1 hides the node and t = 0.3 shows it.
    float slice = 1.0f / static_cast<float>(blinks_);
    target_->setVisible(std::fmod(t, slice) > slice / 2);
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    return createObject<ProgressFromTo>(duration, from, to);
}
bool ProgressFromTo::init(float duration, float from, float to) {
    duration_ = duration;
    from_ = from;
    to_ = to;
    return true;
}
void ProgressFromTo::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // Null for a node that has no percentage; the action then runs its full time without effect.
    percentTarget_ = dynamic_cast<PercentageTarget*>(target);
}
void ProgressFromTo::update(float t) {
    // A stopped action has no target.
    if (target_ && percentTarget_) percentTarget_->setPercentage(t >= 1.0f ? to_ : from_ + (to_ - from_) * t);
}

ProgressTo* ProgressTo::create(float duration, float to) {
    ProgressTo* a = new ProgressTo();
    a->init(duration, 0, to);
    a->autorelease();
    return a;
}
// The 0 that create() passes as the start value is replaced by the percentage the node has now.
void ProgressTo::startWithTarget(Node* target) {
    ProgressFromTo::startWithTarget(target);
    if (percentTarget_) from_ = percentTarget_->percentage();
}

// ---- composition ----

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createObject<Sequence>(actions);
}
// Null entries are skipped, so a caller may pass nullptr for a step to leave out. Kept steps are
// retained until the destructor, and duration_ grows to their sum.
bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    actions_.reserve(actions.size());
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        actions_.push_back(a);
        duration_ += a->duration();
    }
    return true;
}
Sequence::~Sequence() {
    for (auto* a : actions_) a->release();
}
// Starts only the first step. advance() starts the others when their turn comes, so each reads the
// node's state as its predecessor left it.
void Sequence::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    current_ = 0;
    if (!actions_.empty()) actions_[0]->startWithTarget(target);
}
// Only the current step can be running: earlier ones were stopped as they finished and later ones
// have not been started.
void Sequence::stop() {
    if (current_ < actions_.size() && actions_[current_]->target()) actions_[current_]->stop();
    FiniteTimeAction::stop();
}
// Runs as many steps as dt covers, passing on what each leaves over. A delay of 0.1 given dt =
// 0.25 leaves 0.15 for the next step. Steps of zero duration pass the time through whole, so a
// callback runs in the same frame in which the move before it ends. An empty sequence is done at
// once and returns dt.
double Sequence::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    // A step may stop the whole sequence (a callback that stops the node's
    // actions); hold on to ourselves and check the target after each step.
    retain();
    Node* target = target_;
    while (current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_];
        double left = a->advance(dt);
        if (!a->isDone() || target_ != target) {
            release();
            return 0;
        }
        a->stop();
        ++current_;
        if (current_ < actions_.size()) actions_[current_]->startWithTarget(target);
        dt = left;
    }
    done_ = true;
    release();
    return dt;
}
// Used when a wrapper such as ActionEase drives the sequence by fraction. The fraction becomes the
// seconds still to go: with a duration of 2 and 0.5 elapsed, t = 0.5 advances by 0.5. Time does
// not run backwards, so a t below the point already reached is ignored. At t = 1 at least kEpsilon
// is passed, so remaining steps of zero duration still run when elapsed_ has already met the goal.
void Sequence::update(float t) {
    double goal = static_cast<double>(t) * duration_;
    if (goal > elapsed_ || t >= 1.0f)
        advance(t >= 1.0f ? std::max(goal - elapsed_, kEpsilon) : goal - elapsed_);
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return createObject<Spawn>(actions);
}
bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    actions_.reserve(actions.size());
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        actions_.push_back(a);
        // The children run side by side, so the longest one sets the length.
        duration_ = std::max(duration_, a->duration());
    }
    return true;
}
Spawn::~Spawn() {
    for (auto* a : actions_) a->release();
}
void Spawn::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    for (auto* a : actions_) a->startWithTarget(target);
}
// Children that finished earlier were already stopped by advance() and have no target, hence the
// check.
void Spawn::stop() {
    for (auto* a : actions_)
        if (a->target()) a->stop();
    FiniteTimeAction::stop();
}
// Gives each unfinished child the whole dt and ignores what it returns; the leftover is measured
// against the longest child instead. With durations 1 and 2, 1.9 elapsed and dt = 0.3, the result
// is 0.2.
double Spawn::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    retain();
    Node* target = target_;
    bool all = true;
    for (auto* a : actions_) {
        if (a->isDone()) continue;
        a->advance(dt);
        // A child's callback has stopped this spawn, and with it the other children, so the loop
        // must not touch them again.
        if (target_ != target) {
            release();
            return 0;
        }
        if (a->isDone())
            a->stop();
        else
            all = false;
    }
    release();
    if (!all) return 0;
    done_ = true;
    return std::max(0.0, elapsed_ - duration_);
}
// Turns the fraction into seconds in the same way as Sequence::update().
void Spawn::update(float t) {
    double goal = static_cast<double>(t) * duration_;
    if (goal > elapsed_ || t >= 1.0f)
        advance(t >= 1.0f ? std::max(goal - elapsed_, kEpsilon) : goal - elapsed_);
}

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    return createObject<Repeat>(action, times);
}
bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (!action) return false;
    inner_ = action;
    inner_->retain();
    // advance() counts a pass after running it, so at least one takes place; raising 0 to 1 keeps
    // duration_ in step with that.
    times_ = std::max(1u, times);
    duration_ = action->duration() * static_cast<float>(times_);
    return true;
}
Repeat::~Repeat() {
    // inner_ is null if init() turned down a null action.
    if (inner_) inner_->release();
}
void Repeat::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    count_ = 0;
    inner_->startWithTarget(target);
}
void Repeat::stop() {
    if (inner_->target()) inner_->stop();
    FiniteTimeAction::stop();
}
// Carries the time left by one pass into the next, so no time is lost between passes. With an
// inner duration of 0.5 and dt = 0.75, the second pass begins 0.25 in.
double Repeat::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    retain();
    Node* target = target_;
    while (true) {
        double left = inner_->advance(dt);
        if (!inner_->isDone() || target_ != target) {
            release();
            return 0;
        }
        inner_->stop();
        // Checked before the restart, so inner_ stays stopped after its last pass.
        if (++count_ >= times_) break;
        inner_->startWithTarget(target);
        dt = left;
    }
    done_ = true;
    release();
    return std::max(0.0, elapsed_ - duration_);
}
void Repeat::update(float t) {
    double goal = static_cast<double>(t) * duration_;
    if (goal > elapsed_ || t >= 1.0f)
        advance(t >= 1.0f ? std::max(goal - elapsed_, kEpsilon) : goal - elapsed_);
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    return createObject<RepeatForever>(action);
}
bool RepeatForever::init(FiniteTimeAction* action) {
    if (!action) return false;
    inner_ = action;
    inner_->retain();
    return true;
}
RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}
void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}
void RepeatForever::stop() {
    if (inner_->target()) inner_->stop();
    Action::stop();
}
// Has no end of its own and overrides the per-frame step. An inner duration of 0.25 with dt =
// 0.625 finishes two passes and leaves the third 0.125 in. The guard caps the passes in one frame
// at 1000 and drops the time beyond that.
void RepeatForever::step(float frameDt) {
    double dt = frameDt;
    retain();
    Node* target = target_;
    // An instant inner action runs once per frame, not forever within one.
    for (int guard = 0; guard < 1000; ++guard) {
        double left = inner_->advance(dt);
        if (!inner_->isDone() || target_ != target) break;
        inner_->stop();
        // Restarted before the exit tests below, so inner_ is ready to run when the next frame
        // comes.
        inner_->startWithTarget(target);
        if (inner_->duration() <= 0 || left <= 0) break;
        dt = left;
    }
    release();
}

// ---- eases ----

bool ActionEase::initWithAction(FiniteTimeAction* action) {
    if (!action) return false;
    inner_ = action;
    inner_->retain();
    duration_ = action->duration();
    return true;
}
ActionEase::~ActionEase() {
    if (inner_) inner_->release();
}
// Both need starting: this object keeps the time, while inner_ needs its target and start values.
void ActionEase::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    inner_->startWithTarget(target);
}
void ActionEase::stop() {
    if (inner_->target()) inner_->stop();
    FiniteTimeAction::stop();
}
// The inner action is driven by update() alone. The ends bypass ease() because some curves miss
// them: exponential-out gives about 0.999 at t = 1. An exact 1 is also what makes an inner
// Sequence, Spawn or Repeat run to its end.
void ActionEase::update(float t) {
    if (t <= 0.0f)
        inner_->update(0.0f);
    else if (t >= 1.0f)
        inner_->update(1.0f);
    else
        inner_->update(ease(t));
}

namespace {
// Four parabolas joined where each reaches 1. As 7.5625 is 2.75 squared, the first arrives at 1
// when t = 1 / 2.75; the others dip to 0.75, 0.9375 and 0.984375, and the last is back at 1 when t
// = 1.
float bounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
// Sets how far the back curves overshoot. EaseBackIn stays below 0 until t is about 0.63, reading
// about -0.09 at t = 0.5.
constexpr float kBack = 1.70158f;
}  // namespace

// The expression is pasted into ease() and so reads its parameter t. ActionEase::update() calls
// ease() only for t strictly between 0 and 1, which keeps the square roots of the circle curves
// real.
#define ENGINE_DEFINE_EASE(Name, expr)             \
    Name* Name::create(FiniteTimeAction* action) { \
        return createObject<Name>(action);         \
    }                                              \
    float Name::ease(float t) const {              \
        return expr;                               \
    }

// 2 to the power -10 is about 0.001, so the subtraction brings the start of the curve close to 0.
ENGINE_DEFINE_EASE(EaseExponentialIn, base::pow(2.0f, 10 * (t - 1)) - 0.001f)
ENGINE_DEFINE_EASE(EaseExponentialOut, 1 - base::pow(2.0f, -10 * t))
ENGINE_DEFINE_EASE(EaseExponentialInOut, t < 0.5f ? 0.5f * base::pow(2.0f, 10 * (2 * t - 1))
                                                  : 0.5f * (2 - base::pow(2.0f, -10 * (2 * t - 1))))
ENGINE_DEFINE_EASE(EaseSineIn, 1 - base::cos(t * kPi / 2))
ENGINE_DEFINE_EASE(EaseSineOut, base::sin(t* kPi / 2))
ENGINE_DEFINE_EASE(EaseSineInOut, -0.5f * (base::cos(kPi * t) - 1))
ENGINE_DEFINE_EASE(EaseCircleIn, 1 - std::sqrt(1 - t * t))
ENGINE_DEFINE_EASE(EaseCircleOut, std::sqrt(1 - (t - 1) * (t - 1)))
ENGINE_DEFINE_EASE(EaseCircleInOut, t < 0.5f ? 0.5f * (1 - std::sqrt(1 - 4 * t * t))
                                             : 0.5f * (std::sqrt(1 - (2 * t - 2) * (2 * t - 2)) + 1))
ENGINE_DEFINE_EASE(EaseBounceIn, 1 - bounceOut(1 - t))
ENGINE_DEFINE_EASE(EaseBounceOut, bounceOut(t))
ENGINE_DEFINE_EASE(EaseBounceInOut,
                   t < 0.5f ? 0.5f * (1 - bounceOut(1 - 2 * t)) : 0.5f * bounceOut(2 * t - 1) + 0.5f)
ENGINE_DEFINE_EASE(EaseBackIn, t* t*((kBack + 1) * t - kBack))
ENGINE_DEFINE_EASE(EaseBackOut, (t - 1) * (t - 1) * ((kBack + 1) * (t - 1) + kBack) + 1)
ENGINE_DEFINE_EASE(
    EaseBackInOut,
    t < 0.5f ? 2 * t * t * ((kBack * 1.525f + 1) * 2 * t - kBack * 1.525f)
             : 0.5f * ((2 * t - 2) * (2 * t - 2) * ((kBack * 1.525f + 1) * (2 * t - 2) + kBack * 1.525f) + 2))
ENGINE_DEFINE_EASE(EaseQuadraticIn, t* t)
ENGINE_DEFINE_EASE(EaseQuadraticOut, -t*(t - 2))
ENGINE_DEFINE_EASE(EaseQuarticIn, t* t* t* t)
ENGINE_DEFINE_EASE(EaseQuarticOut, 1 - (t - 1) * (t - 1) * (t - 1) * (t - 1))
ENGINE_DEFINE_EASE(EaseQuarticInOut,
                   t < 0.5f ? 8 * t * t * t * t : 1 - 8 * (t - 1) * (t - 1) * (t - 1) * (t - 1))
#undef ENGINE_DEFINE_EASE

EaseRate* EaseRate::create(FiniteTimeAction* action, float rate, Kind kind) {
    return createObject<EaseRate>(action, rate, kind);
}
bool EaseRate::init(FiniteTimeAction* action, float rate, Kind kind) {
    rate_ = rate;
    kind_ = kind;
    return initWithAction(action);
}
// With a rate of 2, t = 0.5 gives 0.25 for In and about 0.71 for Out. InOut doubles t and joins
// two halves at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875. Out divides by rate_, so it
// needs a rate other than 0.
float EaseRate::ease(float t) const {
    switch (kind_) {
        case Kind::In:
            return base::pow(t, rate_);
        case Kind::Out:
            return base::pow(t, 1 / rate_);
        case Kind::InOut:
            t *= 2;
            return t < 1 ? 0.5f * base::pow(t, rate_) : 1 - 0.5f * base::pow(2 - t, rate_);
    }
    return t;
}

EaseElastic* EaseElastic::create(FiniteTimeAction* action, Kind kind, float period) {
    return createObject<EaseElastic>(action, kind, period);
}
bool EaseElastic::init(FiniteTimeAction* action, Kind kind, float period) {
    kind_ = kind;
    // ease() divides by the period, so zero or a negative value falls back to 0.3.
    period_ = period > 0 ? period : 0.3f;
    return initWithAction(action);
}
float EaseElastic::ease(float t) const {
    // A quarter-period shift puts the sine at -1 where its argument t or u is 0. That makes Out
    // start at 0 and In end at 1.
    float s = period_ / 4;
    switch (kind_) {
        case Kind::In: {
            float u = t - 1;
            return -base::pow(2.0f, 10 * u) * base::sin((u - s) * 2 * kPi / period_);
        }
        case Kind::Out:
            return base::pow(2.0f, -10 * t) * base::sin((t - s) * 2 * kPi / period_) + 1;
        case Kind::InOut: {
            // InOut uses a period 1.5 times as long and maps t to u from -1 to 1. Both halves give
            // 0.5 at u = 0, so they meet without a jump.
            float p = period_ * 1.5f;
            float q = p / 4;
            float u = 2 * t - 1;
            if (u < 0) return -0.5f * base::pow(2.0f, 10 * u) * base::sin((u - q) * 2 * kPi / p);
            return base::pow(2.0f, -10 * u) * base::sin((u - q) * 2 * kPi / p) * 0.5f + 1;
        }
    }
    return t;
}

// ---- manager ----

struct ActionManager::Element {
    // A plain pointer that is not retained, so the manager does not keep the node alive.
    Node* target = nullptr;
    // Each entry is retained. Removal leaves a null in its slot until compact(), so indexes stay
    // valid during an update.
    std::vector<Action*> actions;
    bool paused = false;
    // Set once the element has left byTarget_; it stays in elements_ until compact() deletes it.
    bool removed = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
    compact();
}

// Removed elements are no longer in the map, so adding to a node whose actions were just cleared
// creates a new element.
ActionManager::Element* ActionManager::element(Node* target) const {
    auto it = byTarget_.find(target);
    return it == byTarget_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* e = element(target);
    if (!e) {
        e = new Element;
        e->target = target;
        // The flag counts only for a new element; a node that already has one keeps its current
        // paused state.
        e->paused = paused;
        elements_.push_back(e);
        byTarget_[target] = e;
    }
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (Element* e : elements_) {
        if (e->removed) continue;
        auto it = std::find(e->actions.begin(), e->actions.end(), action);
        if (it == e->actions.end()) continue;
        *it = nullptr;
        // The slot was emptied before stop() runs, so a lookup made from inside stop() no longer
        // finds this action.
        dirty_ = true;
        if (action->target()) action->stop();
        action->release();
        break;
    }
    if (!updating_) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    while (Action* a = getActionByTag(tag, target)) removeAction(a);
}

// The element is unlinked and its list moved to a local before stop() is called, so actions added
// from inside stop() go into a new element and do not disturb this loop. With 10 live targets the
// sweep at the end waits until elements_ holds more than 84.
void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = element(target);
    if (!e) return;
    byTarget_.erase(target);
    e->removed = true;
    std::vector<Action*> actions;
    actions.swap(e->actions);
    dirty_ = true;
    for (Action* a : actions) {
        if (!a) continue;
        if (a->target()) a->stop();
        a->release();
    }
    // The removed element is dropped by the next update's compaction, so a
    // frame that removes many nodes does not sweep every element each time;
    // only a long pause lets them pile up, and then they are swept here.
    if (!updating_ && elements_.size() > 2 * byTarget_.size() + 64) compact();
}

void ActionManager::removeAllActions() {
    while (!byTarget_.empty()) removeAllActionsFromTarget(byTarget_.begin()->first);
}

Action* ActionManager::getActionByTag(int tag, Node* target) const {
    Element* e = element(target);
    if (!e) return nullptr;
    for (Action* a : e->actions)
        if (a && a->tag() == tag) return a;
    return nullptr;
}

// Rewinds the action without calling stop(), so its start values are read again from the node as
// it is now. Returns false during an update, for a paused node, or when no action has the tag.
bool ActionManager::restartActionByTag(int tag, Node* target) {
    if (updating_) return false;
    Element* e = element(target);
    if (!e || e->paused) return false;
    Action* a = getActionByTag(tag, target);
    if (!a) return false;
    a->startWithTarget(target);
    return true;
}

// Null slots are left out, but actions of a paused node still count.
std::size_t ActionManager::numberOfRunningActionsInTarget(Node* target) const {
    Element* e = element(target);
    if (!e) return 0;
    return static_cast<std::size_t>(
        std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a; }));
}

std::size_t ActionManager::numberOfRunningActions() const {
    std::size_t n = 0;
    for (auto& [target, e] : byTarget_) n += numberOfRunningActionsInTarget(target);
    return n;
}

// Has no effect on a node without an element, and the pause is not remembered for actions added
// later; pass paused to addAction() for that.
void ActionManager::pauseTarget(Node* target) {
    if (Element* e = element(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = element(target)) e->paused = false;
}

// Must not run inside the update loop, which holds element pointers and indexes.
void ActionManager::compact() {
    if (!dirty_) return;
    dirty_ = false;
    for (Element* e : elements_) std::erase(e->actions, nullptr);
    std::erase_if(elements_, [this](Element* e) {
        if (!e->removed && !e->actions.empty()) return false;
        // A removed element is already out of the map, and the key may by now belong to a newer
        // element for the same node, so erasing it would lose that one.
        if (!e->removed) byTarget_.erase(e->target);
        delete e;
        return true;
    });
}

void ActionManager::update(float dt) {
    updating_ = true;
    // Both counts are fixed up front, so actions added during this pass wait for the next update.
    // Indexes are used because either vector may grow and move its storage.
    const std::size_t count = elements_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Element* e = elements_[i];
        if (e->removed || e->paused) continue;
        const std::size_t n = e->actions.size();
        for (std::size_t j = 0; j < n && !e->removed; ++j) {
            Action* a = e->actions[j];
            if (!a) continue;
            // The step may remove this action and drop the manager's reference, so an extra one is
            // held until the end of the turn.
            a->retain();
            a->step(dt);
            // The slot is checked again because the step may have removed this action or cleared
            // the whole node, in which case it was already stopped and released.
            if (!e->removed && j < e->actions.size() && e->actions[j] == a && a->isDone()) {
                e->actions[j] = nullptr;
                dirty_ = true;
                if (a->target()) a->stop();
                a->release();
            }
            a->release();
        }
        if (!e->removed && e->actions.empty()) dirty_ = true;
    }
    // Cleared only after the loop, so removals made during it leave the sweep to the compact()
    // call below.
    updating_ = false;
    // Elements emptied this frame are dropped; empty ones keep no target alive.
    for (Element* e : elements_)
        if (!e->removed && std::all_of(e->actions.begin(), e->actions.end(), [](Action* a) { return !a; }))
            dirty_ = true;
    compact();
}

}  // namespace engine
