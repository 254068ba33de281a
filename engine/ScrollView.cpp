/*
 * Scrolls a container node inside a fixed view by changing the container's position, which is the
 * content offset. Touches drag it directly; on release it either glides on or eases back into
 * range, and update() advances that motion frame by frame. Programmatic offsets are clamped first,
 * then applied at once or eased. After setup, position changes go through moveContainer(), so the
 * change hook and the delegate hear of them. Dragging and motion exclude each other at the start
 * of a touch, because onTouchBegan() stops whatever is running.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "base/Maths.h"
#include "engine/Canvas.h"
#include "engine/Director.h"

namespace engine {

namespace {
constexpr float kEaseSeconds = 0.15f;
// Per 1/60 s frame: how much of a glide's speed is kept, and the speed
// (units per frame) below which it stops.
constexpr float kGlideKeep = 0.95f;
constexpr float kGlideStop = 0.5f;
}  // namespace

ScrollView* ScrollView::create(Size viewSize, Node* container) {
    return createObjectWith<ScrollView>(&ScrollView::initWithViewSize, viewSize, container);
}

bool ScrollView::init() {
    return initWithViewSize({200, 200}, nullptr);
}

bool ScrollView::initWithViewSize(Size viewSize, Node* container) {
    if (!container) container = Node::create();
    // A node can have one parent, so a container already placed elsewhere is refused and create()
    // returns nullptr.
    if (container->parent()) return false;
    container_ = container;
    container_->setIgnoreAnchorPointForPosition(false);
    // With the anchor at the bottom-left corner, the container's position equals the content
    // offset, which the range calculations rely on.
    container_->setAnchorPoint({0, 0});
    container_->setPosition(0, 0);
    addChild(container_);
    Node::setContentSize(viewSize);

    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    return true;
}

void ScrollView::onEnter() {
    // The registration check keeps a listener that is still registered from being added twice.
    Node::onEnter();
    // Cleanup drops a node's listeners; entering again brings this one back.
    if (!listener_->registered_)
        Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(listener_.get(), this);
}

void ScrollView::setViewSize(Size size) {
    // The container keeps its current offset here, even when the new size changes the allowed
    // range.
    Node::setContentSize(size);
    onContentOffsetChanged();
}

Size ScrollView::containerSize() const {
    return container_->contentSize();
}

void ScrollView::setContainerSize(Size size) {
    container_->setContentSize(size);
    onContentOffsetChanged();
}

void ScrollView::setTouchEnabled(bool enabled) {
    touchEnabled_ = enabled;
    // Clearing the drag makes the handlers ignore the remaining events of the touch in progress.
    if (!enabled && dragging_) {
        dragging_ = false;
        touchMoved_ = false;
    }
}

Vec2 ScrollView::contentOffset() const {
    return container_->position();
}

Vec2 ScrollView::minContainerOffset() const {
    Size view = viewSize(), content = containerSize();
    // Content smaller than the view is pinned to the left and top. For a view 200 high, content
    // 500 high allows y from -300 to 0, while content 120 high gives 80 as both minimum and
    // maximum.
    return {std::min(0.0f, view.width - content.width), view.height - content.height};
}

Vec2 ScrollView::maxContainerOffset() const {
    Size view = viewSize(), content = containerSize();
    return {0.0f, std::max(0.0f, view.height - content.height)};
}

Vec2 ScrollView::clampOffset(Vec2 offset) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, kEaseSeconds);
        return;
    }
    // A running ease or glide would otherwise move the container away again on the next update.
    stopMotion();
    moveContainer(clampOffset(offset));
}

void ScrollView::setContentOffsetInDuration(Vec2 offset, float seconds) {
    Vec2 target = clampOffset(offset);
    // Jumping here also keeps a zero duration out of the division in update().
    if (seconds <= 0) {
        setContentOffset(target);
        return;
    }
    easeFrom_ = contentOffset();
    easeTo_ = target;
    easeDuration_ = seconds;
    easeElapsed_ = 0;
    startMotion(Motion::Easing);
}

// Applies the offset as given, since drags and bounces may go past an end; callers that need the
// range clamp first. The hook runs before the delegate, and both see the new position.
void ScrollView::moveContainer(Vec2 offset) {
    container_->setPosition(offset);
    onContentOffsetChanged();
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

Vec2 ScrollView::alongDirection(Vec2 v) const {
    switch (direction_) {
        case ScrollDirection::None:
            return {};
        case ScrollDirection::Horizontal:
            return {v.x, 0};
        case ScrollDirection::Vertical:
            return {0, v.y};
        case ScrollDirection::Both:
            break;
    }
    return v;
}

bool ScrollView::isShownOnScreen() const {
    for (const Node* n = this; n; n = n->parent())
        if (!n->isVisible()) return false;
    return true;
}

// ---- touches ----

bool ScrollView::onTouchBegan(Touch* touch, Event*) {
    // A second finger is refused while one is dragging. Hidden ancestors count too, so an unseen
    // view does not claim and swallow touches.
    if (!touchEnabled_ || dragging_ || !isRunning() || !isShownOnScreen()) return false;
    Vec2 local = convertToNodeSpace(touch->location());
    if (!Rect{0, 0, viewSize().width, viewSize().height}.containsPoint(local)) return false;
    // Touching catches moving content where it is. If that is past an end, it stays there until
    // release, when onTouchEnded() settles it.
    stopMotion();
    dragging_ = true;
    touchMoved_ = false;
    touchId_ = touch->id();
    velocity_ = {};
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event*) {
    if (!dragging_ || touch->id() != touchId_) return;
    // The threshold affects this flag alone; the content follows the finger from the first move.
    if (!touchMoved_ &&
        alongDirection(touch->location() - touch->startLocation()).length() > kTouchMoveThreshold)
        touchMoved_ = true;
    Vec2 delta = alongDirection(touch->delta());
    Vec2 offset = contentOffset();
    Vec2 next = offset + delta;
    // The limit test uses the full step. At offset -4 with maximum 0, a move of 10 would reach 6,
    // so a bouncing view moves by 5 to 1, while a rigid one stops at 0.
    if (!bounceable_) {
        next = clampOffset(next);
    } else if (clampOffset(next) != next) {
        // Past an end the content lags behind the finger, as if stretched.
        next = offset + delta * 0.5f;
    }
    // Taken after clamping or damping, so pushing a rigid view against its end leaves no speed to
    // glide with. update() treats this last step as units per 1/60 s.
    velocity_ = next - offset;
    moveContainer(next);
}

void ScrollView::onTouchEnded(Touch* touch, Event*) {
    if (!dragging_ || touch->id() != touchId_) return;
    dragging_ = false;
    // Being out of range takes precedence over speed: a fast release past an end eases back
    // instead of gliding further.
    if (clampOffset(contentOffset()) != contentOffset())
        settle();
    else if (velocity_.length() > kGlideStop)
        startMotion(Motion::Gliding);
}

void ScrollView::onTouchCancelled(Touch* touch, Event*) {
    if (!dragging_ || touch->id() != touchId_) return;
    dragging_ = false;
    settle();
}

// ---- motion ----

void ScrollView::startMotion(Motion motion) {
    motion_ = motion;
    scheduleUpdate();
}

void ScrollView::stopMotion() {
    if (motion_ == Motion::None) return;
    motion_ = Motion::None;
    unscheduleUpdate();
}

// Eases back inside the offset range when the content is past an end.
void ScrollView::settle() {
    Vec2 inside = clampOffset(contentOffset());
    if (inside == contentOffset())
        stopMotion();
    else
        setContentOffsetInDuration(inside, kEaseSeconds);
}

void ScrollView::update(float dt) {
    if (motion_ == Motion::Easing) {
        easeElapsed_ += dt;
        float t = std::min(1.0f, easeElapsed_ / easeDuration_);
        // The ease starts fast and slows towards the end: halfway through the time, 0.75 of the
        // distance is covered.
        float eased = 1 - (1 - t) * (1 - t);
        bool done = t >= 1;
        // The end is exact, whatever rounding the ease does.
        moveContainer(done ? easeTo_ : easeFrom_ + (easeTo_ - easeFrom_) * eased);
        if (done) stopMotion();
        return;
    }
    if (motion_ == Motion::Gliding) {
        float frames = dt * 60;
        Vec2 next = contentOffset() + velocity_ * frames;
        // Raising to the frame count gives the same decay over time at different frame rates. A
        // 1/30 s step counts as two frames, so speed 10 moves 20 units and drops to 9.025.
        velocity_ *= base::pow(kGlideKeep, frames);
        Vec2 inside = clampOffset(next);
        // A bouncing view overshoots for this step and settle() eases it back. A rigid one is
        // placed on the limit, where settle() just stops the motion.
        if (inside != next) {
            moveContainer(bounceable_ ? next : inside);
            settle();
            return;
        }
        moveContainer(next);
        if (velocity_.length() < kGlideStop) stopMotion();
    }
}

// ---- drawing ----

void ScrollView::visit(Canvas& canvas, const AffineTransform& parent) {
    if (!clipping_ || !isVisible()) {
        Node::visit(canvas, parent);
        return;
    }
    // The clip needs this node's full transform because the rectangle is in the view's own space.
    // It must be popped after the visit, or it would also cut whatever is drawn next.
    canvas.pushClip(parent * nodeToParentTransform(), Rect{0, 0, viewSize().width, viewSize().height});
    Node::visit(canvas, parent);
    canvas.popClip();
}

}  // namespace engine
