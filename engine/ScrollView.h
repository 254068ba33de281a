// ScrollView: a window onto a larger container node that the finger drags.
//
// The scroll view's own content size is the view (the visible window, lower
// left at its position); the container is its one child, and the content
// offset is the container's position: (0, 0) shows the container's lower left
// corner at the view's lower left, offsets below zero show content further
// up or right. The view clips its drawing to its rectangle and takes touches
// that begin inside it (swallowing them), dragging along its direction.
// Released with speed, the content glides and slows down; dragged past an
// end, a bounceable view follows the finger at half speed and springs back
// on release, a fixed one stops at the end.
//
// Offsets stay between minContainerOffset() and maxContainerOffset(); when
// the content is smaller than the view it sits at the view's top (or left).
#pragma once

#include <string>

#include "engine/Event.h"
#include "engine/Node.h"

namespace engine {

class ScrollView;

enum class ScrollDirection { None, Horizontal, Vertical, Both };

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed (drag, glide, animation or a call).
    virtual void scrollViewDidScroll(ScrollView* view) { (void)view; }
};

class ScrollView : public Node {
  public:
    static ScrollView* create(Size viewSize, Node* container = nullptr);
    bool init() override;
    // A null container gets an empty node.
    virtual bool initWithViewSize(Size viewSize, Node* container);

    Size viewSize() const { return contentSize_; }
    void setViewSize(Size size);
    Node* container() const { return container_; }
    // The size of the scrolled content (the container's content size).
    Size containerSize() const;
    void setContainerSize(Size size);

    ScrollDirection direction() const { return direction_; }
    void setDirection(ScrollDirection direction) { direction_ = direction; }

    Vec2 contentOffset() const;
    // Clamped to the offset range. Animated, it eases there in 0.15 s.
    void setContentOffset(Vec2 offset, bool animated = false);
    void setContentOffsetInDuration(Vec2 offset, float seconds);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    void setBounceable(bool bounceable) { bounceable_ = bounceable; }
    bool isBounceable() const { return bounceable_; }
    void setClippingToBounds(bool clipping) { clipping_ = clipping; }
    bool isClippingToBounds() const { return clipping_; }
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }

    // A finger is on the view.
    bool isDragging() const { return dragging_; }
    // The finger has moved far enough that the touch is a drag, not a tap.
    bool isTouchMoved() const { return touchMoved_; }
    // The content is gliding or easing to a target.
    bool isScrolling() const { return motion_ != Motion::None; }

    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    ScrollViewDelegate* delegate() const { return delegate_; }

    void onEnter() override;
    void visit(Canvas& canvas, const AffineTransform& parent) override;
    void update(float dt) override;
    std::string typeName() const override { return "ScrollView"; }

    // How far the finger must move before a touch counts as a drag.
    static constexpr float kTouchMoveThreshold = 7;

  protected:
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // Called after every change of the offset or of the container's size.
    virtual void onContentOffsetChanged() {}

    // The point in the container's space under a design-space point.
    Vec2 containerPointAt(Vec2 world) const { return container_->convertToNodeSpace(world); }
    bool isShownOnScreen() const;
    // True for the touch that is dragging the view now.
    bool isDragTouch(const Touch* touch) const { return dragging_ && touch->id() == touchId_; }
    Vec2 clampOffset(Vec2 offset) const;
    // Moves the container without clamping, and tells whoever listens.
    void moveContainer(Vec2 offset);

  private:
    enum class Motion { None, Gliding, Easing };
    void startMotion(Motion motion);
    void stopMotion();
    void settle();
    Vec2 alongDirection(Vec2 v) const;

    Node* container_ = nullptr;
    Ptr<EventListenerTouchOneByOne> listener_;
    ScrollViewDelegate* delegate_ = nullptr;
    ScrollDirection direction_ = ScrollDirection::Both;
    bool bounceable_ = true;
    bool clipping_ = true;
    bool touchEnabled_ = true;
    bool dragging_ = false;
    bool touchMoved_ = false;
    int touchId_ = -1;

    Motion motion_ = Motion::None;
    Vec2 velocity_;  // units per 1/60 s while gliding
    Vec2 easeFrom_, easeTo_;
    float easeDuration_ = 0, easeElapsed_ = 0;
};

}  // namespace engine
