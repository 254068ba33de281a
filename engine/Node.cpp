/*
 * Keeps the scene tree and carries state down it: running state, displayed colour and opacity, and
 * transforms. Adding a child retains it, brings its displayed values up to date and enters it if
 * the parent is running; detaching goes the other way and releases it last. Drawing order is
 * sorted lazily, when the children are read or visited. Timers, actions and event listeners live
 * in the director's services under the node's address, so cleanup and the destructor both have to
 * clear them there.
 */
#include "engine/Node.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/Maths.h"
#include "engine/Action.h"
#include "engine/Canvas.h"
#include "engine/Director.h"

namespace engine {

namespace {
// One counter for every node, handed out on each add or reorder, so that siblings with equal z
// have a definite order.
std::uint64_t gArrival = 0;

Scheduler& scheduler() {
    return Director::instance().scheduler();
}
ActionManager& actions() {
    return Director::instance().actionManager();
}
}  // namespace

Node::Node() = default;

Node::~Node() {
    // A node may die while attached only through a programming error; its
    // children must not keep a dangling parent either way.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    children_.clear();
    // The services know this node by its raw pointer, so all three must forget it before its
    // memory goes.
    scheduler().unscheduleAllForTarget(this);
    actions().removeAllActionsFromTarget(this);
    Director::instance().eventDispatcher().removeEventListenersForTarget(this);
    if (userObject_) userObject_->release();
}

Node* Node::create() {
    return createObject<Node>();
}

bool Node::init() {
    return true;
}

// ---- tree ----

void Node::addChild(Node* child) {
    addChild(child, child ? child->localZOrder_ : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    // The -1 is only a filler for a null child, which the overload below turns away.
    addChild(child, localZOrder, child ? child->tag_ : -1);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // A child that already has a parent is ignored, not moved; it must be removed from the old
    // parent first.
    if (!child || child->parent_ || child == this) return;
    // This reference is the parent's ownership, given back in detachChild or in the destructor.
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->tag_ = tag;
    child->arrival_ = gArrival++;
    children_.push_back(child);
    childrenDirty_ = true;
    // The child's displayed values are settled before it enters, so its enter handler already sees
    // them. A parent that does not cascade passes 255 or white, which leaves the child's own
    // values as they are.
    if (cascadeOpacity_)
        child->updateDisplayedOpacity(displayedOpacity_);
    else
        child->updateDisplayedOpacity(255);
    if (cascadeColor_)
        child->updateDisplayedColor(displayedColor_);
    else
        child->updateDisplayedColor(Color3B::white());
    // A child added to a parent that is not running waits; it enters when the parent does.
    if (running_) child->onEnter();
    onChildrenChanged();
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    child->name_ = name;
    addChild(child, localZOrder, child->tag_);
}

// The order matters: the exit handler and cleanup still see the parent, and the release comes last
// because it may destroy the child.
void Node::detachChild(Node* child, std::size_t index, bool cleanup) {
    if (child->running_) child->onExit();
    if (cleanup) child->cleanup();
    child->parent_ = nullptr;
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    onChildrenChanged();
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(child, static_cast<std::size_t>(it - children_.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    removeChild(getChildByTag(tag), cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    removeChild(getChildByName(name), cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // Detach one at a time from the back: an exit handler may remove siblings.
    while (!children_.empty()) detachChild(children_.back(), children_.size() - 1, cleanup);
}

void Node::removeFromParent(bool cleanup) {
    // If the parent held the last reference, this node is gone when the call returns, so touch no
    // member after it.
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (!child || child->parent_ != this) return;
    child->localZOrder_ = localZOrder;
    // A fresh arrival number puts the child last among equals: with A and B both at z 0,
    // reordering A to 0 draws it after B.
    child->arrival_ = gArrival++;
    childrenDirty_ = true;
}

void Node::setLocalZOrder(int z) {
    // With a parent the change must go through it, so that its child list is marked for sorting.
    if (parent_)
        parent_->reorderChild(this, z);
    else
        localZOrder_ = z;
}

Node* Node::getChildByTag(int tag) const {
    // Looks at direct children only. With duplicate tags the first in the stored order wins, and
    // that order can change when the list is sorted.
    for (Node* child : children_)
        if (child->tag_ == tag) return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : children_)
        if (child->name_ == name) return child;
    return nullptr;
}

void Node::sortChildren() const {
    if (!childrenDirty_) return;
    // Arrival numbers break ties: (z 1, arrival 5), (z 0, arrival 7), (z 0, arrival 6) sorts to
    // arrivals 6, 7, 5.
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
        return a->arrival_ < b->arrival_;
    });
    childrenDirty_ = false;
}

const std::vector<Node*>& Node::children() const {
    sortChildren();
    // This is the live list, not a copy: adding or removing a child while iterating over it
    // invalidates the iteration.
    return children_;
}

Scene* Node::scene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    // The topmost ancestor need not be a scene; for a detached subtree the cast gives nullptr.
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setUserObject(Ref* object) {
    // Retained before the old one is released, so setting the same object again cannot destroy it
    // in between.
    if (object) object->retain();
    if (userObject_) userObject_->release();
    userObject_ = object;
}

// ---- geometry ----

void Node::setPosition(Vec2 p) {
    position_ = p;
}

void Node::setNormalizedPosition(Vec2 fraction) {
    // Worked out once from the parent's present size: 0.5 of a width of 200 gives x = 100, and a
    // later resize of the parent does not move the node.
    Size s = parent_ ? parent_->contentSize() : Size{};
    setPosition(Vec2{fraction.x * s.width, fraction.y * s.height});
}

void Node::setAnchorPoint(Vec2 anchor) {
    anchor_ = anchor;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchor_ = ignore;
}

void Node::setContentSize(Size size) {
    // A pending size is worked out first, as it would have been when it went
    // stale: what it sets besides the size stays, and this size wins.
    if (contentSizeStale_) settleContentSize();
    contentSize_ = size;
}

void Node::settleContentSize() const {
    // Cleared first because computeContentSize() reports its result through setContentSize(),
    // which would settle a stale size again and recurse without end.
    contentSizeStale_ = false;
    // Every node is made by create() and never const itself.
    const_cast<Node*>(this)->computeContentSize();
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
}

void Node::setOpacity(std::uint8_t opacity) {
    opacity_ = opacity;
    std::uint8_t parentOpacity = 255;
    // Only the parent's displayed value is needed, since it already contains what cascaded from
    // further up.
    if (parent_ && parent_->cascadeOpacity_) parentOpacity = parent_->displayedOpacity_;
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity) {
    // Integer arithmetic that rounds down: 128 under a parent displayed at 128 gives 16384 / 255 =
    // 64.
    displayedOpacity_ = static_cast<std::uint8_t>(opacity_ * parentOpacity / 255);
    // Below a node that does not cascade nothing depends on this value, so the walk stops here.
    if (!cascadeOpacity_) return;
    for (Node* child : children_) child->updateDisplayedOpacity(displayedOpacity_);
}

void Node::setColor(Color3B color) {
    color_ = color;
    Color3B parentColor = Color3B::white();
    if (parent_ && parent_->cascadeColor_) parentColor = parent_->displayedColor_;
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(Color3B parent) {
    // Each channel is scaled on its own, so a white parent changes nothing and a black one turns
    // the child black.
    displayedColor_ = {static_cast<std::uint8_t>(color_.r * parent.r / 255),
                       static_cast<std::uint8_t>(color_.g * parent.g / 255),
                       static_cast<std::uint8_t>(color_.b * parent.b / 255)};
    if (!cascadeColor_) return;
    for (Node* child : children_) child->updateDisplayedColor(displayedColor_);
}

void Node::setCascadeOpacityEnabled(bool on) {
    cascadeOpacity_ = on;
    // Switching off hands the children the neutral 255, which brings back their own opacity at
    // once.
    for (Node* child : children_) child->updateDisplayedOpacity(on ? displayedOpacity_ : 255);
}

void Node::setCascadeColorEnabled(bool on) {
    cascadeColor_ = on;
    for (Node* child : children_) child->updateDisplayedColor(on ? displayedColor_ : Color3B::white());
}

// ---- transforms ----

AffineTransform Node::nodeToParentTransform() const {
    const Size size = contentSize();
    Vec2 anchorPx{anchor_.x * size.width, anchor_.y * size.height};
    Vec2 pos = position_;
    // Shifts the position so that the unscaled, unrotated node has its corner there, while the
    // anchor stays the pivot. With width 100, anchor 0.5 and position 0, pos.x becomes 50 and tx
    // is 0; at scale 2, tx is 50 - 100 = -50, so the node grows to both sides.
    if (ignoreAnchor_) pos += anchorPx;
    // Rotation is clockwise on screen, hence the negative angle.
    if (std::bit_cast<std::uint32_t>(rotation_) != turnedFor_) {
        // A rotation of 90 gives -pi/2, so cos is 0 and sin is -1: the node's x axis then points
        // down.
        const float radians = -rotation_ * std::numbers::pi_v<float> / 180.0f;
        turnCos_ = base::cos(radians);
        turnSin_ = base::sin(radians);
        turnedFor_ = std::bit_cast<std::uint32_t>(rotation_);
    }
    const float c = turnCos_, s = turnSin_;
    AffineTransform t;
    t.a = c * scaleX_;
    t.b = s * scaleX_;
    t.c = -s * scaleY_;
    t.d = c * scaleY_;
    // The anchor point lands on the position.
    t.tx = pos.x - (t.a * anchorPx.x + t.c * anchorPx.y);
    t.ty = pos.y - (t.b * anchorPx.x + t.d * anchorPx.y);
    return t;
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Each parent is multiplied on the left, so a point goes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
    return worldToNodeTransform().apply(world);
}

Vec2 Node::convertToWorldSpace(Vec2 local) const {
    return nodeToWorldTransform().apply(local);
}

Vec2 Node::convertToNodeSpaceAR(Vec2 world) const {
    const Size size = contentSize();
    // For a 100 by 40 node with anchor (0.5, 0.5), the point at its centre is (50, 20) from the
    // corner and becomes (0, 0) here.
    return convertToNodeSpace(world) - Vec2{anchor_.x * size.width, anchor_.y * size.height};
}

Vec2 Node::convertToWorldSpaceAR(Vec2 local) const {
    const Size size = contentSize();
    return convertToWorldSpace(local + Vec2{anchor_.x * size.width, anchor_.y * size.height});
}

Rect Node::boundingBox() const {
    const Size size = contentSize();
    return nodeToParentTransform().applyToRect(Rect{0, 0, size.width, size.height});
}

// ---- life ----

void Node::onEnter() {
    // Set before any child enters, so a child added by an enter handler is entered by addChild
    // itself.
    running_ = true;
    resume();
    // Copy: an enter handler may add or remove children.
    std::vector<Node*> kids = children_;
    // The whole copy is retained up front, because one child's handler may remove a sibling that
    // is still waiting in the list.
    for (Node* child : kids) child->retain();
    for (Node* child : kids) {
        // Skips children that were removed meanwhile, and those that have already entered.
        if (child->parent_ == this && !child->running_) child->onEnter();
        child->release();
    }
}

void Node::onExit() {
    pause();
    // Cleared before the children exit, so a child added by an exit handler is not entered into a
    // tree that is leaving.
    running_ = false;
    std::vector<Node*> kids = children_;
    for (Node* child : kids) child->retain();
    for (Node* child : kids) {
        if (child->parent_ == this && child->running_) child->onExit();
        child->release();
    }
}

void Node::cleanup() {
    // Clears the services only; the children stay attached and the running flag is left alone.
    stopAllActions();
    unscheduleAllCallbacks();
    Director::instance().eventDispatcher().removeEventListenersForTarget(this);
    for (Node* child : children_) child->cleanup();
}

// ---- scheduling ----

void Node::scheduleUpdate(int priority) {
    // The callback holds a bare pointer to this node, which is why the destructor unschedules it.
    // The last argument starts the timer paused when the node is not running, and onEnter()
    // resumes it.
    scheduler().scheduleUpdate(
        this, priority, [this](float dt) { update(dt); }, !running_);
}

void Node::unscheduleUpdate() {
    scheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(SchedulerFunc fn, float interval, const std::string& key) {
    scheduler().schedule(std::move(fn), this, interval, Scheduler::kRepeatForever, 0, !running_, key);
}

void Node::schedule(SchedulerFunc fn, float interval, unsigned repeat, float delay, const std::string& key) {
    scheduler().schedule(std::move(fn), this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(SchedulerFunc fn, float delay, const std::string& key) {
    // Interval 0 and repeat 0 leave a single call, made once the delay is over.
    scheduler().schedule(std::move(fn), this, 0, 0, delay, !running_, key);
}

void Node::unschedule(const std::string& key) {
    scheduler().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler().isScheduled(key, const_cast<Node*>(this));
}

void Node::unscheduleAllCallbacks() {
    scheduler().unscheduleAllForTarget(this);
}

void Node::pause() {
    scheduler().pauseTarget(this);
    actions().pauseTarget(this);
}

void Node::resume() {
    scheduler().resumeTarget(this);
    actions().resumeTarget(this);
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // An action given to a node that is not running starts paused, so it can be set up before the
    // node joins the scene.
    actions().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    actions().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    actions().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    actions().removeActionByTag(tag, this);
}

void Node::stopAllActionsByTag(int tag) {
    actions().removeAllActionsByTag(tag, this);
}

bool Node::restartActionByTag(int tag) {
    return actions().restartActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return actions().getActionByTag(tag, const_cast<Node*>(this));
}

std::size_t Node::numberOfRunningActions() const {
    return actions().numberOfRunningActionsInTarget(const_cast<Node*>(this));
}

// ---- drawing ----

void Node::visit(Canvas& canvas, const AffineTransform& parent) {
    // A hidden node hides its whole subtree, since its children are reached only from here.
    if (!visible_) return;
    AffineTransform world = parent * nodeToParentTransform();
    sortChildren();
    std::size_t i = 0;
    // Relies on the sort just done: negative z values stand first, so one index splits the list.
    // For z values -1, 0, 2 it stops at 1, the node draws itself, and the other two follow on top.
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) children_[i]->visit(canvas, world);
    draw(canvas, world);
    for (; i < children_.size(); ++i) children_[i]->visit(canvas, world);
}

void Node::draw(Canvas&, const AffineTransform&) {}

// ---- scene, layers ----

Scene* Scene::create() {
    return createObject<Scene>();
}

bool Scene::init() {
    // The window size is read once here; the scene does not follow a later change by itself.
    setContentSize(Director::instance().winSize());
    return true;
}

Layer* Layer::create() {
    return createObject<Layer>();
}

bool Layer::init() {
    setContentSize(Director::instance().winSize());
    ignoreAnchor_ = true;
    return true;
}

LayerColor* LayerColor::create(Color4B color) {
    Size s = Director::instance().winSize();
    return create(color, s.width, s.height);
}

LayerColor* LayerColor::create(Color4B color, float width, float height) {
    return createObject<LayerColor>(color, width, height);
}

bool LayerColor::init(Color4B color, float width, float height) {
    // This init has its own parameters and does not call Layer's, so the placement by origin has
    // to be set again.
    ignoreAnchor_ = true;
    setContentSize({width, height});
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(Canvas& canvas, const AffineTransform& transform) {
    // Uses the displayed values, not the ones set, so a cascading parent's tint and fade reach the
    // fill.
    Color3B c = displayedColor();
    canvas.fillRect(transform, Rect{0, 0, contentSize_.width, contentSize_.height},
                    Color4B{c.r, c.g, c.b, displayedOpacity()});
}

}  // namespace engine
