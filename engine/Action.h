// Actions: changes of a node over time, run by the action manager.
//
// Timing: an action's clock starts at 0 and each frame adds the frame's
// (scaled) delta before the action is applied, so a 0.2 s action applied on
// 1/60 s frames reaches its end on the 12th frame. The end is exact: the
// last application uses t = 1 and every ease maps 1 to 1, so a move leaves
// the node exactly at its target. In a sequence the time left over when one
// step ends is carried into the next one within the same frame; an instant
// step (a callback) that follows a 0.2 s move runs on the same frame as the
// move's end.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    virtual void startWithTarget(Node* target);
    // Called when the action ends or is stopped; it lets go of the target.
    virtual void stop();
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;

    Node* target() const { return target_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

  protected:
    Node* target_ = nullptr;
    int tag_ = kInvalidTag;
};

class FiniteTimeAction : public Action {
  public:
    float duration() const { return duration_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override { advance(dt); }
    bool isDone() const override { return done_; }

    // Moves the clock on by dt and applies the action; returns the part of
    // dt left over after the action ended (0 while it runs).
    virtual double advance(double dt);
    // Applies the state at fraction t of the duration, t in [0, 1].
    virtual void update(float t) = 0;

  protected:
    float duration_ = 0;
    double elapsed_ = 0;
    bool done_ = false;
};

// ---- instant actions ----

class CallFunc : public FiniteTimeAction {
  public:
    static CallFunc* create(std::function<void()> fn);
    bool init(std::function<void()> fn);
    void update(float t) override;

  private:
    std::function<void()> fn_;
};

// The callback receives the node running the action.
class CallFuncN : public FiniteTimeAction {
  public:
    static CallFuncN* create(std::function<void(Node*)> fn);
    bool init(std::function<void(Node*)> fn);
    void update(float t) override;

  private:
    std::function<void(Node*)> fn_;
};

class Show : public FiniteTimeAction {
  public:
    static Show* create();
    bool init() { return true; }
    void update(float t) override;
};

class Hide : public FiniteTimeAction {
  public:
    static Hide* create();
    bool init() { return true; }
    void update(float t) override;
};

class ToggleVisibility : public FiniteTimeAction {
  public:
    static ToggleVisibility* create();
    bool init() { return true; }
    void update(float t) override;
};

class Place : public FiniteTimeAction {
  public:
    static Place* create(Vec2 position);
    bool init(Vec2 position);
    void update(float t) override;

  private:
    Vec2 position_;
};

// Removes the node from its parent (with cleanup).
class RemoveSelf : public FiniteTimeAction {
  public:
    static RemoveSelf* create();
    bool init() { return true; }
    void update(float t) override;
};

// ---- interval actions ----

class DelayTime : public FiniteTimeAction {
  public:
    static DelayTime* create(float duration);
    bool init(float duration);
    void update(float) override {}
};

class MoveBy : public FiniteTimeAction {
  public:
    static MoveBy* create(float duration, Vec2 delta);
    bool init(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Vec2 delta_, start_;
};

class MoveTo : public MoveBy {
  public:
    static MoveTo* create(float duration, Vec2 position);
    bool init(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Vec2 end_;
};

class JumpBy : public FiniteTimeAction {
  public:
    static JumpBy* create(float duration, Vec2 delta, float height, int jumps);
    bool init(float duration, Vec2 delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Vec2 delta_, start_;
    float height_ = 0;
    int jumps_ = 1;
};

class JumpTo : public JumpBy {
  public:
    static JumpTo* create(float duration, Vec2 position, float height, int jumps);
    bool init(float duration, Vec2 position, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Vec2 end_;
};

class ScaleTo : public FiniteTimeAction {
  public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

class ScaleBy : public ScaleTo {
  public:
    static ScaleBy* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleBy* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;

  private:
    float byX_ = 1, byY_ = 1;
    friend class ScaleTo;
};

class RotateTo : public FiniteTimeAction {
  public:
    static RotateTo* create(float duration, float degrees);
    bool init(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    float start_ = 0, end_ = 0, delta_ = 0;
};

class RotateBy : public RotateTo {
  public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
};

class FadeTo : public FiniteTimeAction {
  public:
    static FadeTo* create(float duration, std::uint8_t opacity);
    bool init(float duration, std::uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    std::uint8_t start_ = 255, end_ = 255;
};

class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);
};

class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);
};

class TintTo : public FiniteTimeAction {
  public:
    static TintTo* create(float duration, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    bool init(float duration, Color3B color);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Color3B start_, end_;
};

class TintBy : public FiniteTimeAction {
  public:
    static TintBy* create(float duration, int dr, int dg, int db);
    bool init(float duration, int dr, int dg, int db);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    int dr_ = 0, dg_ = 0, db_ = 0;
    Color3B start_;
};

class Blink : public FiniteTimeAction {
  public:
    static Blink* create(float duration, int blinks);
    bool init(float duration, int blinks);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

  private:
    int blinks_ = 1;
    bool originalVisible_ = true;
};

// Nodes whose percentage a progress action can drive (bar progress images).
class PercentageTarget {
  public:
    virtual ~PercentageTarget() = default;
    virtual float percentage() const = 0;
    virtual void setPercentage(float percent) = 0;
};

class ProgressFromTo : public FiniteTimeAction {
  public:
    static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
    bool init(float duration, float fromPercent, float toPercent);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    float from_ = 0, to_ = 100;
    // The target as a percentage, found once when the action starts (a
    // gauge's fill runs for many frames).
    PercentageTarget* percentTarget_ = nullptr;
};

// From the target's current percentage.
class ProgressTo : public ProgressFromTo {
  public:
    static ProgressTo* create(float duration, float toPercent);
    void startWithTarget(Node* target) override;
};

// ---- composition ----

class Sequence : public FiniteTimeAction {
  public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    void update(float t) override;

  protected:
    ~Sequence() override;

  private:
    std::vector<FiniteTimeAction*> actions_;
    std::size_t current_ = 0;
};

class Spawn : public FiniteTimeAction {
  public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    void update(float t) override;

  protected:
    ~Spawn() override;

  private:
    std::vector<FiniteTimeAction*> actions_;
};

class Repeat : public FiniteTimeAction {
  public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    bool init(FiniteTimeAction* action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    double advance(double dt) override;
    void update(float t) override;

  protected:
    ~Repeat() override;

  private:
    FiniteTimeAction* inner_ = nullptr;
    unsigned times_ = 1, count_ = 0;
};

class RepeatForever : public Action {
  public:
    static RepeatForever* create(FiniteTimeAction* action);
    bool init(FiniteTimeAction* action);
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

  protected:
    ~RepeatForever() override;

  private:
    FiniteTimeAction* inner_ = nullptr;
};

// ---- eases: the inner action's progress through an easing curve ----

class ActionEase : public FiniteTimeAction {
  public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* inner() const { return inner_; }

  protected:
    bool initWithAction(FiniteTimeAction* action);
    ~ActionEase() override;
    virtual float ease(float t) const = 0;

    FiniteTimeAction* inner_ = nullptr;
};

#define ENGINE_DECLARE_EASE(Name)                                              \
    class Name : public ActionEase {                                           \
      public:                                                                  \
        static Name* create(FiniteTimeAction* action);                         \
        bool init(FiniteTimeAction* action) { return initWithAction(action); } \
                                                                               \
      protected:                                                               \
        float ease(float t) const override;                                    \
    };

ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseExponentialInOut)
ENGINE_DECLARE_EASE(EaseSineIn)
ENGINE_DECLARE_EASE(EaseSineOut)
ENGINE_DECLARE_EASE(EaseSineInOut)
ENGINE_DECLARE_EASE(EaseCircleIn)
ENGINE_DECLARE_EASE(EaseCircleOut)
ENGINE_DECLARE_EASE(EaseCircleInOut)
ENGINE_DECLARE_EASE(EaseBounceIn)
ENGINE_DECLARE_EASE(EaseBounceOut)
ENGINE_DECLARE_EASE(EaseBounceInOut)
ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseBackInOut)
ENGINE_DECLARE_EASE(EaseQuadraticIn)
ENGINE_DECLARE_EASE(EaseQuadraticOut)
ENGINE_DECLARE_EASE(EaseQuarticIn)
ENGINE_DECLARE_EASE(EaseQuarticOut)
ENGINE_DECLARE_EASE(EaseQuarticInOut)
#undef ENGINE_DECLARE_EASE

// t^rate, and its mirror images.
class EaseRate : public ActionEase {
  public:
    enum class Kind { In, Out, InOut };
    static EaseRate* create(FiniteTimeAction* action, float rate, Kind kind);
    bool init(FiniteTimeAction* action, float rate, Kind kind);

  protected:
    float ease(float t) const override;

  private:
    float rate_ = 2;
    Kind kind_ = Kind::In;
};
inline EaseRate* EaseIn(FiniteTimeAction* a, float rate) {
    return EaseRate::create(a, rate, EaseRate::Kind::In);
}
inline EaseRate* EaseOut(FiniteTimeAction* a, float rate) {
    return EaseRate::create(a, rate, EaseRate::Kind::Out);
}
inline EaseRate* EaseInOut(FiniteTimeAction* a, float rate) {
    return EaseRate::create(a, rate, EaseRate::Kind::InOut);
}

class EaseElastic : public ActionEase {
  public:
    enum class Kind { In, Out, InOut };
    static EaseElastic* create(FiniteTimeAction* action, Kind kind, float period = 0.3f);
    bool init(FiniteTimeAction* action, Kind kind, float period);

  protected:
    float ease(float t) const override;

  private:
    Kind kind_ = Kind::Out;
    float period_ = 0.3f;
};
inline EaseElastic* EaseElasticIn(FiniteTimeAction* a, float period = 0.3f) {
    return EaseElastic::create(a, EaseElastic::Kind::In, period);
}
inline EaseElastic* EaseElasticOut(FiniteTimeAction* a, float period = 0.3f) {
    return EaseElastic::create(a, EaseElastic::Kind::Out, period);
}
inline EaseElastic* EaseElasticInOut(FiniteTimeAction* a, float period = 0.3f) {
    return EaseElastic::create(a, EaseElastic::Kind::InOut, period);
}

// ---- the manager ----

// Steps every running action once per frame, as the scheduler's first
// update. Targets are stepped in the order they first got an action, and a
// target's actions in the order they were run. Actions run during the step
// start on the next frame. A target's actions are removed when the target
// is cleaned up or destroyed.
class ActionManager {
  public:
    ActionManager();
    ~ActionManager();

    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, Node* target) const;
    // See Node::restartActionByTag.
    bool restartActionByTag(int tag, Node* target);
    std::size_t numberOfRunningActionsInTarget(Node* target) const;
    std::size_t numberOfRunningActions() const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

  private:
    struct Element;
    Element* element(Node* target) const;
    void compact();

    std::vector<Element*> elements_;
    std::unordered_map<Node*, Element*> byTarget_;
    bool updating_ = false;
    bool dirty_ = false;
};

}  // namespace engine
