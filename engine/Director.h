// The director owns the frame loop: the running scene, the top layer drawn
// above every scene, the scheduler, the action manager and the event
// dispatcher. There is one per process (`Director::instance()`).
//
// One frame (`drawFrame(dt)`), in order:
//   1. a pending scene replacement takes effect (the old scene exits and is
//      released, the new one enters);
//   2. per-frame listeners run, also while the director is paused;
//   3. the scheduler runs (timers and actions), unless paused;
//   4. the running scene, then the top layer, are drawn on the canvas;
//   5. the autorelease pool drains.
// While the animation is stopped, frames do nothing but drain the pool.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Event.h"
#include "engine/Geometry.h"
#include "engine/Scheduler.h"
#include "engine/backend/headless/NullCanvas.h"

namespace engine {

class ActionManager;
class Node;
class Scene;

enum class ResolutionPolicy {
    // The design height fills the frame; the visible width follows the aspect.
    FixedHeight,
    // The design width fills the frame; the visible height follows the aspect.
    FixedWidth,
    // The design size is stretched to the frame.
    ExactFit,
};

class Director {
  public:
    static Director& instance();

    // --- scenes ---
    void runWithScene(Scene* scene);
    // Takes effect at the start of the next frame, so a scene may replace
    // itself from its own button handler.
    void replaceScene(Scene* scene);
    Scene* runningScene() const { return running_; }
    // The scene that will run after the next frame starts, or the running one.
    Scene* nextScene() const { return next_ ? next_ : running_; }

    // The one layer drawn above every scene. The first installation wins;
    // later calls return false and change nothing. It is retained, enters
    // at once and survives scene changes.
    bool setTopLayer(Node* layer);
    Node* topLayer() const { return topLayer_; }

    // Called once per frame before drawing, even while paused. One entry per
    // key; adding an existing key replaces its function.
    void addFrameListener(const void* key, std::function<void(float dt)> fn);
    void removeFrameListener(const void* key);

    // --- loop control ---
    // Pausing stops the scheduler (timers and actions); input and the
    // per-frame listeners go on.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const { return animating_; }
    // Ends the main loop: the desktop loop and the runner stop after this frame.
    void end();
    bool hasEnded() const { return ended_; }

    void drawFrame(float dt);
    std::uint64_t frameCount() const { return frames_; }
    // Scene time elapsed since start-up (sum of scaled frame deltas while
    // the scheduler ran).
    double sceneTime() const { return sceneTime_; }
    float animationInterval() const { return 1.0f / 60.0f; }

    Scheduler& scheduler() { return *scheduler_; }
    ActionManager& actionManager() { return *actionManager_; }
    EventDispatcher& eventDispatcher() { return *dispatcher_; }

    // --- screen ---
    // The device's frame in pixels (the window or the phone's screen).
    void setFrameSize(Size size);
    Size frameSize() const { return frameSize_; }
    void setDesignResolution(Size design, ResolutionPolicy policy);
    Size designResolution() const { return design_; }
    ResolutionPolicy resolutionPolicy() const { return policy_; }
    // The design-space size the frame shows (the "window size" of the game).
    Size winSize() const { return winSize_; }
    Size visibleSize() const { return winSize_; }
    Vec2 visibleOrigin() const { return {}; }
    // Frame pixels per design unit.
    float contentScale() const;
    // Frame pixel (origin top-left) to design space (origin bottom-left).
    Vec2 frameToDesign(Vec2 pixel) const;

    // nullptr brings back the canvas that draws nothing.
    void setCanvas(Canvas* canvas) { canvas_ = canvas ? canvas : &nullCanvas_; }
    Canvas* canvas() const { return canvas_; }

    // Tears everything down: scenes, top layer, listeners, timers, actions,
    // pending releases. For tests and the end of the process.
    void reset();

  private:
    Director();
    ~Director();
    void applyPendingScene();
    void scheduleActions();
    void recomputeWinSize();

    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actionManager_;
    std::unique_ptr<EventDispatcher> dispatcher_;
    Scene* running_ = nullptr;
    Scene* next_ = nullptr;
    Node* topLayer_ = nullptr;
    struct FrameListener {
        const void* key;
        std::function<void(float)> fn;
        bool removed = false;
    };
    std::vector<std::shared_ptr<FrameListener>> frameListeners_;
    bool paused_ = false;
    bool animating_ = true;
    bool ended_ = false;
    std::uint64_t frames_ = 0;
    double sceneTime_ = 0;
    Size frameSize_{720, 1280};
    Size design_{720, 1280};
    ResolutionPolicy policy_ = ResolutionPolicy::FixedHeight;
    Size winSize_{720, 1280};
    NullCanvas nullCanvas_;
    Canvas* canvas_ = &nullCanvas_;
};

}  // namespace engine
