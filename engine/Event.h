// Touch and keyboard events and their listeners.
//
// A one-touch listener is asked first on touch-began; it takes the touch by
// returning true and then receives that touch's moves and its end (or
// cancel). A listener that refuses the began gets nothing more of that
// touch. A swallowing listener that takes a touch hides it from the
// listeners after it.
//
// Listeners are ordered by priority: fixed priorities below 0 first
// (ascending), then listeners tied to nodes in scene-graph order (the node
// drawn on top first; the top layer is drawn above the scene), then fixed
// priorities above 0 (ascending). Listeners of nodes that are not running
// or are paused are skipped. Listeners may be added or removed, and nodes
// removed, from inside a handler: a removed listener is not called again.
#pragma once

#include <functional>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Node;

class Touch {
  public:
    int id() const { return id_; }
    // Design-space locations.
    Vec2 location() const { return location_; }
    Vec2 previousLocation() const { return previous_; }
    Vec2 startLocation() const { return start_; }
    Vec2 delta() const { return location_ - previous_; }

    int id_ = 0;
    Vec2 location_, previous_, start_;
};

// Passed to handlers; stopPropagation ends the dispatch of this event.
class Event {
  public:
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    // The node the running listener is tied to, or nullptr.
    Node* currentTarget() const { return target_; }

    bool stopped_ = false;
    Node* target_ = nullptr;
};

enum class KeyCode : int {
    None = 0,
    Back = 6,
    Menu = 15,
    Enter = 35,
    Space = 59,
};

class EventListener : public Ref {
  public:
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    // Bookkeeping of the dispatcher.
    Node* node_ = nullptr;
    int fixedPriority_ = 0;
    bool registered_ = false;

  protected:
    bool enabled_ = true;
};

class EventListenerTouchOneByOne : public EventListener {
  public:
    static EventListenerTouchOneByOne* create();
    bool init() { return true; }

    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool isSwallowTouches() const { return swallow_; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // Whether a touch beginning at this point (design units) would be taken,
    // answered without taking it; unset for a listener that cannot tell,
    // which the automation's reachability test passes over.
    std::function<bool(Vec2)> wouldClaim;

  private:
    bool swallow_ = false;
};

class EventListenerKeyboard : public EventListener {
  public:
    static EventListenerKeyboard* create();
    bool init() { return true; }

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One input handed to the dispatcher from outside: a touch, a key, or the
// cancel of every touch. What a recorder keeps to play a run again.
struct InputRecord {
    enum class Kind { Touch, Key, CancelAll };
    Kind kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;
    int id = 0;
    Vec2 location;
    KeyCode key = KeyCode::None;
    bool pressed = false;
};

class EventDispatcher {
  public:
    EventDispatcher();
    ~EventDispatcher();

    // Retains the listener until it is removed (or its node is cleaned up).
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // `priority` must not be 0 (0 is the scene graph's place).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node);
    void removeAllEventListeners();

    // Input from the backend or the automation runner, in design units.
    void dispatchTouch(TouchPhase phase, int id, Vec2 location);
    void dispatchKey(KeyCode code, bool pressed);
    // Cancels every touch in progress (the application went to background).
    void cancelAllTouches();

    // Called with every input from outside before it is dispatched; the
    // dispatches the dispatcher makes itself (the cancel of a touch that
    // begins again) are not reported. Empty: nothing is reported.
    void setInputTap(std::function<void(const InputRecord&)> tap) { tap_ = std::move(tap); }

    // Whether a touch beginning at `location` reaches `listener`: in dispatch
    // order, it claims the touch (its wouldClaim) before any swallowing
    // listener does (a menu in a scrolling list lets the touch on to the list
    // and still takes it). Nothing is dispatched.
    bool touchReaches(const EventListenerTouchOneByOne* listener, Vec2 location) const;

  private:
    void touch(TouchPhase phase, int id, Vec2 location);
    void report(const InputRecord& input) {
        if (tap_) tap_(input);
    }
    std::function<void(const InputRecord&)> tap_;

    struct ActiveTouch;
    std::vector<EventListener*> orderedListeners(bool touch) const;

    std::vector<EventListener*> listeners_;
    std::vector<ActiveTouch*> touches_;
};

}  // namespace engine
