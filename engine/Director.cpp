/*
 * Drives the frame loop and holds the scenes it shows. A scene request made while another runs is
 * only queued, and drawFrame applies it before anything else in the frame. The running scene, the
 * queued scene and the top layer each hold one reference taken here, given back by a switch or by
 * reset. Actions have no loop of their own: they are one entry in the scheduler, so whatever halts
 * the scheduler halts them too.
 */
#include "engine/Director.h"

#include <algorithm>

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/PhysicsSprite.h"
#include "engine/Ref.h"

namespace engine {

Director& Director::instance() {
    // Never destroyed: nodes released during static destruction still reach
    // the scheduler through it.
    static Director* director = new Director();
    return *director;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      dispatcher_(std::make_unique<EventDispatcher>()) {
    scheduleActions();
}

Director::~Director() = default;

void Director::scheduleActions() {
    // Actions step first in every frame, before any node's update.
    ActionManager* actions = actionManager_.get();
    scheduler_->scheduleUpdate(actions, Scheduler::kPrioritySystem,
                               [actions](float dt) { actions->update(dt); });
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (running_) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    running_ = scene;
    running_->onEnter();
}

void Director::replaceScene(Scene* scene) {
    // A scene already queued is ignored, so it is not retained twice for the single slot.
    if (!scene || scene == next_) return;
    if (!running_) {
        runWithScene(scene);
        return;
    }
    // The new scene is retained before the earlier request is dropped. That earlier scene never
    // entered, so it needs a release but no onExit.
    scene->retain();
    if (next_) next_->release();
    next_ = scene;
}

void Director::applyPendingScene() {
    if (!next_) return;
    // Both pointers are updated before any callback runs, so a replaceScene called from onExit or
    // onEnter fills the empty slot and waits for the next frame.
    Scene* old = running_;
    running_ = next_;
    next_ = nullptr;
    if (old && old != running_) {
        // A scene switch abandons any finger on the old scene.
        dispatcher_->cancelAllTouches();
        old->onExit();
        old->cleanup();
    }
    if (old != running_) running_->onEnter();
    // Comes last so the old scene lives through its callbacks. If the running scene was queued to
    // replace itself, this gives back the extra reference and it neither exits nor enters again.
    if (old) old->release();
}

bool Director::setTopLayer(Node* layer) {
    if (!layer || topLayer_) return false;
    layer->retain();
    topLayer_ = layer;
    topLayer_->onEnter();
    return true;
}

void Director::addFrameListener(const void* key, std::function<void(float)> fn) {
    for (auto& listener : frameListeners_) {
        // Marked entries are passed over, so a key removed and added again within one frame gets a
        // fresh entry.
        if (listener->key == key && !listener->removed) {
            listener->fn = std::move(fn);
            return;
        }
    }
    frameListeners_.push_back(std::make_shared<FrameListener>(FrameListener{key, std::move(fn)}));
}

void Director::removeFrameListener(const void* key) {
    for (auto& listener : frameListeners_) {
        // Only marks the entry, because drawFrame may be walking the list; it erases marked
        // entries after the walk.
        if (listener->key == key) listener->removed = true;
    }
}

void Director::pause() {
    paused_ = true;
}
void Director::resume() {
    paused_ = false;
}
void Director::stopAnimation() {
    animating_ = false;
}
void Director::startAnimation() {
    animating_ = true;
}
void Director::end() {
    ended_ = true;
}

void Director::drawFrame(float dt) {
    if (!animating_) {
        AutoreleasePool::instance().drain();
        return;
    }
    applyPendingScene();
    ++frames_;

    // A snapshot, so listeners added now start next frame and removed ones
    // (marked, not erased) are skipped at once.
    auto listeners = frameListeners_;
    for (auto& listener : listeners) {
        if (!listener->removed) listener->fn(dt);
    }
    std::erase_if(frameListeners_, [](const auto& l) { return l->removed; });

    if (!paused_) {
        scheduler_->update(dt);
        // Adds scaled time: a dt of 0.016 at time scale 0.5 adds 0.008.
        sceneTime_ += static_cast<double>(dt) * scheduler_->timeScale();
    }

    // With no canvas set nothing would be drawn, and the walk changes no
    // state but the physics sprites' reading of their bodies (children sort
    // lazily), so headless frames do only that.
    if (canvas_ != &nullCanvas_) {
        AffineTransform identity;
        if (running_) running_->visit(*canvas_, identity);
        if (topLayer_) topLayer_->visit(*canvas_, identity);
    } else {
        PhysicsSprite::followBodiesOfReachable(running_, topLayer_);
    }
    AutoreleasePool::instance().drain();
}

void Director::setFrameSize(Size size) {
    frameSize_ = size;
    recomputeWinSize();
}

void Director::setDesignResolution(Size design, ResolutionPolicy policy) {
    design_ = design;
    policy_ = policy;
    recomputeWinSize();
}

void Director::recomputeWinSize() {
    // Without a usable frame or design size there is no ratio to take, so the design size is used
    // and no division by zero occurs.
    if (frameSize_.width <= 0 || frameSize_.height <= 0 || design_.width <= 0 || design_.height <= 0) {
        winSize_ = design_;
        return;
    }
    switch (policy_) {
        case ResolutionPolicy::FixedHeight:
            // A 1080 × 2400 frame with a 720 × 1280 design gives 1080 * 1280 / 2400 = 576, so the
            // visible area is 576 × 1280. FixedWidth would give 720 × 1600.
            winSize_ = {frameSize_.width * design_.height / frameSize_.height, design_.height};
            break;
        case ResolutionPolicy::FixedWidth:
            winSize_ = {design_.width, frameSize_.height * design_.width / frameSize_.width};
            break;
        case ResolutionPolicy::ExactFit:
            winSize_ = design_;
            break;
    }
}

float Director::contentScale() const {
    if (winSize_.height <= 0) return 1.0f;
    // Taken from the height alone; under ExactFit the horizontal scale can differ.
    return frameSize_.height / winSize_.height;
}

Vec2 Director::frameToDesign(Vec2 pixel) const {
    float sx = winSize_.width > 0 ? frameSize_.width / winSize_.width : 1.0f;
    float sy = winSize_.height > 0 ? frameSize_.height / winSize_.height : 1.0f;
    if (sx <= 0) sx = 1;
    if (sy <= 0) sy = 1;
    // Flips y as it scales. With a 1080 × 2400 frame showing 576 × 1280, both scales are 1.875, so
    // pixel (540, 600) becomes (288, 960).
    return {pixel.x / sx, (frameSize_.height - pixel.y) / sy};
}

void Director::reset() {
    if (next_) {
        next_->release();
        next_ = nullptr;
    }
    if (running_) {
        running_->onExit();
        running_->cleanup();
        running_->release();
        running_ = nullptr;
    }
    if (topLayer_) {
        topLayer_->onExit();
        topLayer_->cleanup();
        topLayer_->release();
        topLayer_ = nullptr;
    }
    frameListeners_.clear();
    // Drains while the dispatcher, action manager and scheduler still exist, since nodes freed
    // here may reach them.
    AutoreleasePool::instance().drain();
    dispatcher_->removeAllEventListeners();
    actionManager_->removeAllActions();
    scheduler_->unscheduleAll();
    scheduler_ = std::make_unique<Scheduler>();
    // The new scheduler starts without the action step, so it has to be registered again or
    // actions would stand still.
    scheduleActions();
    paused_ = false;
    animating_ = true;
    ended_ = false;
    frames_ = 0;
    sceneTime_ = 0;
    canvas_ = &nullCanvas_;
}

}  // namespace engine
