// Node: one element of the scene tree.
//
// A node owns its children (each retained while attached) and draws them in
// z-order: lower local z first, equal z in the order they were added; a child
// with negative z is drawn before its parent. A node is "running" while it
// hangs, directly or not, on the running scene: only running nodes step their
// timers and actions and receive touches. Removing a node with cleanup stops
// its actions and timers for good; without cleanup it keeps them, paused,
// until it is attached again.
//
// Positions are in the parent's space; the anchor point (fractions of the
// content size) is the point placed at the position and the pivot of scale
// and rotation. Rotation is in degrees, clockwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"

namespace engine {

class Action;
class Canvas;
class Scene;

class Node : public Ref {
  public:
    // Public so that createObject<T>() can build any node; use create().
    Node();
    static Node* create();
    virtual bool init();

    // --- tree ---
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    // `cleanup` stops the child's actions and timers for good.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    void reorderChild(Node* child, int localZOrder);

    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <class T>
    T* getChildByTag(int tag) const {
        return dynamic_cast<T*>(getChildByTag(tag));
    }
    // Children in drawing order.
    const std::vector<Node*>& children() const;
    std::size_t childrenCount() const { return children_.size(); }
    Node* parent() const { return parent_; }
    // The scene this node hangs on, or nullptr.
    Scene* scene() const;

    int localZOrder() const { return localZOrder_; }
    void setLocalZOrder(int z);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    std::intptr_t userData() const { return userData_; }
    void setUserData(std::intptr_t data) { userData_ = data; }
    // A retained object of the owner's choosing, released with the node.
    Ref* userObject() const { return userObject_; }
    void setUserObject(Ref* object);

    // Class name used by the automation dump ("Sprite", "Label", …). Game
    // classes override it with their own name.
    virtual std::string typeName() const { return "Node"; }
    // The text the node shows, for tools such as the automation dump; empty
    // for nodes that show none. Labels and edit boxes override it.
    virtual std::string describeText() const { return {}; }

    // --- geometry ---
    Vec2 position() const { return position_; }
    virtual void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    float positionX() const { return position_.x; }
    float positionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2{x, position_.y}); }
    void setPositionY(float y) { setPosition(Vec2{position_.x, y}); }
    // Position from fractions of the parent's content size.
    void setNormalizedPosition(Vec2 fraction);

    Vec2 anchorPoint() const { return anchor_; }
    virtual void setAnchorPoint(Vec2 anchor);
    bool ignoresAnchorPointForPosition() const { return ignoreAnchor_; }
    void setIgnoreAnchorPointForPosition(bool ignore);
    Size contentSize() const {
        if (contentSizeStale_) settleContentSize();
        return contentSize_;
    }
    virtual void setContentSize(Size size);

    float scale() const { return scaleX_; }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    virtual void setScale(float s) { setScale(s, s); }
    virtual void setScale(float sx, float sy);
    void setScaleX(float sx) { setScale(sx, scaleY_); }
    void setScaleY(float sy) { setScale(scaleX_, sy); }
    float rotation() const { return rotation_; }
    virtual void setRotation(float degrees);

    bool isVisible() const { return visible_; }
    virtual void setVisible(bool visible) { visible_ = visible; }

    // Opacity and colour as set, and as displayed after cascading from the
    // parents that cascade.
    std::uint8_t opacity() const { return opacity_; }
    virtual void setOpacity(std::uint8_t opacity);
    std::uint8_t displayedOpacity() const { return displayedOpacity_; }
    Color3B color() const { return color_; }
    virtual void setColor(Color3B color);
    Color3B displayedColor() const { return displayedColor_; }
    void setCascadeOpacityEnabled(bool on);
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool on);
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // --- transforms ---
    AffineTransform nodeToParentTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 world) const;
    Vec2 convertToWorldSpace(Vec2 local) const;
    // The same, relative to the anchor point instead of the lower-left corner.
    Vec2 convertToNodeSpaceAR(Vec2 world) const;
    Vec2 convertToWorldSpaceAR(Vec2 local) const;
    // The content rectangle in the parent's space.
    Rect boundingBox() const;

    // --- life ---
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onExit();
    // Stops actions and timers of this node and its children for good.
    virtual void cleanup();

    // --- scheduling (scene time; paused while the node is not running) ---
    // Calls update(dt) every frame.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt);
    void schedule(SchedulerFunc fn, float interval, const std::string& key);
    void schedule(SchedulerFunc fn, float interval, unsigned repeat, float delay, const std::string& key);
    void scheduleOnce(SchedulerFunc fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void unscheduleAllCallbacks();
    // Pause or resume this node's timers and actions (not its children's).
    void pause();
    void resume();

    // --- actions ---
    // The node runs (and retains) the action until it is done or stopped.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    // Starts the running action with this tag over from its beginning, in
    // its place among the running actions. False when none runs, or while
    // the actions are being stepped (a restart would then take effect this
    // frame or the next depending on that place): run a new one instead.
    bool restartActionByTag(int tag);
    std::size_t numberOfRunningActions() const;

    // --- drawing ---
    // Draws the subtree; `parent` maps the parent's space to the canvas.
    virtual void visit(Canvas& canvas, const AffineTransform& parent);
    // Draws this node only, with `transform` mapping its content space.
    virtual void draw(Canvas& canvas, const AffineTransform& transform);

  protected:
    ~Node() override;

    virtual void updateDisplayedOpacity(std::uint8_t parentOpacity);
    virtual void updateDisplayedColor(Color3B parentColor);
    // Called after a child joins or leaves, for containers that lay out.
    virtual void onChildrenChanged() {}
    // A node whose size is costly to work out (a label's text layout) marks
    // it stale when what it depends on changes, and is asked to work it out
    // (setting it with setContentSize) only when the size is first read, so
    // a size set many times between reads, or never read (a headless frame
    // draws nothing), is worked out once or not at all.
    void markContentSizeStale() { contentSizeStale_ = true; }
    virtual void computeContentSize() {}

    void sortChildren() const;
    void settleContentSize() const;
    void detachChild(Node* child, std::size_t index, bool cleanup);

    mutable std::vector<Node*> children_;
    mutable bool childrenDirty_ = false;
    Node* parent_ = nullptr;
    int localZOrder_ = 0;
    std::uint64_t arrival_ = 0;
    int tag_ = -1;
    std::string name_;
    std::intptr_t userData_ = 0;
    Ref* userObject_ = nullptr;

    Vec2 position_;
    Vec2 anchor_;
    // Read through contentSize(), which works out a stale size first.
    Size contentSize_;
    mutable bool contentSizeStale_ = false;
    bool ignoreAnchor_ = false;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    // cos and sin of the last rotation a transform was built for: most nodes
    // never turn, and the ones that do are asked for it many times a frame.
    // Compared bit for bit, so -0 and 0 keep the sines they have always had.
    mutable std::uint32_t turnedFor_ = 0xffffffff;  // a NaN: nothing yet
    mutable float turnCos_ = 1, turnSin_ = 0;
    bool visible_ = true;

    std::uint8_t opacity_ = 255, displayedOpacity_ = 255;
    Color3B color_, displayedColor_;
    bool cascadeOpacity_ = false, cascadeColor_ = false;

    bool running_ = false;
};

// The root of a tree the director runs; its content size is the visible size.
class Scene : public Node {
  public:
    static Scene* create();
    bool init() override;
    std::string typeName() const override { return "Scene"; }
};

// A full-screen node that groups the content of a screen or a dialog. Layers
// (and colour layers) are placed by their origin: their anchor point only
// matters for scaling and rotation.
class Layer : public Node {
  public:
    static Layer* create();
    bool init() override;
    std::string typeName() const override { return "Layer"; }
};

// A layer filled with one colour; its opacity is the colour's alpha.
class LayerColor : public Layer {
  public:
    static LayerColor* create(Color4B color);
    static LayerColor* create(Color4B color, float width, float height);
    bool init(Color4B color, float width, float height);
    std::string typeName() const override { return "LayerColor"; }
    void draw(Canvas& canvas, const AffineTransform& transform) override;
};

}  // namespace engine
