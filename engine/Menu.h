// Menu: a node that turns touches into presses of its MenuItem children.
//
// The menu owns one one-touch listener with scene-graph priority, so a menu
// drawn above another is asked first. A touch that begins on an item (the
// top-most visible, enabled one under the finger) is taken and, by default,
// swallowed; a touch that begins beside every item is left to the nodes
// below. While the finger stays down the item under it is selected; lifting
// the finger on an item activates it once, lifting it elsewhere activates
// nothing. One touch at a time: a second finger is refused while one is
// tracked. A disabled or hidden menu (or one under a hidden parent) takes no
// touches.
//
// Built from items, a menu fills the window and sits at its centre (anchor
// ignored), so items placed at (0, 0) appear at the window's centre; callers
// move the menu to place its buttons.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"

namespace engine {

class Menu : public Node {
  public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithItem(MenuItem* item);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    // Items become children with z 0, 1, 2 … in the given order.
    virtual bool initWithArray(const std::vector<MenuItem*>& items);

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // Swallowing hides a taken touch from the listeners after this menu.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;

    // The item under the finger while a touch is tracked, or nullptr.
    MenuItem* selectedItem() const { return selected_.get(); }
    bool isTrackingTouch() const { return tracking_; }

    // Lays the visible items out in a row (or a column, top to bottom)
    // centred on the menu's origin, `padding` units apart.
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsVerticallyWithPadding(float padding);

    void onEnter() override;
    void onExit() override;
    std::string typeName() const override { return "Menu"; }

    // The top-most visible, enabled item at a design-space point, or nullptr.
    MenuItem* itemAt(Vec2 world) const;

    // The menu's own touch listener, as the event dispatcher knows it.
    const EventListenerTouchOneByOne* touchListener() const { return listener_.get(); }

  protected:
    // The touch steps; a derived menu may refuse or cancel touches and call
    // these for the default behaviour.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // True when this menu and all its parents are visible.
    bool isShownOnScreen() const;

  private:
    void finishTracking(bool activate);

    Ptr<EventListenerTouchOneByOne> listener_;
    Ptr<MenuItem> selected_;
    bool enabled_ = true;
    bool tracking_ = false;
};

// For the automation runner's `press DATA`: the visible, enabled items of
// enabled menus, on the running scene and the top layer, whose node user data
// equals `userData`, the one drawn on top first.
std::vector<MenuItem*> findPressableMenuItems(std::intptr_t userData);
// Activates the top-most of those items that a tap could reach (a tap at its
// centre does not stop at another menu first, such as the veil of a modal
// popup above it) as a completed press would; false when there is none.
bool pressMenuItem(std::intptr_t userData);

}  // namespace engine
