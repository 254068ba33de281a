/*
 * Keeps the registered touch and keyboard listeners and passes input to them in priority order.
 * Input from outside is first shown to the input tap; a beginning touch or a key then takes a
 * sorted snapshot of the listeners and checks each one again just before calling it, since an
 * earlier handler may have removed or paused it. Listeners that claim a touch are kept with it in
 * touches_, and its later phases go to them alone until it finishes. References are counted by
 * hand: one for the registration, one per claim and one per snapshot.
 */
#include "engine/Event.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Node.h"

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createObject<EventListenerTouchOneByOne>();
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return createObject<EventListenerKeyboard>();
}

// Holds one reference to each listener in claimed, in the order they took the touch; they are
// released when the touch finishes or the dispatcher is destroyed.
struct EventDispatcher::ActiveTouch {
    Touch touch;
    std::vector<EventListenerTouchOneByOne*> claimed;
};

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    for (ActiveTouch* t : touches_) {
        for (auto* l : t->claimed) l->release();
        delete t;
    }
    removeAllEventListeners();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->registered_) return;
    // The node is not retained here, and listenerActive() calls into it, so its listeners must be
    // removed before it is destroyed.
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    listener->registered_ = true;
    listener->retain();
    listeners_.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->registered_) return;
    listener->node_ = nullptr;
    // 0 becomes 1, so the listener is sorted after those of the scene graph.
    listener->fixedPriority_ = priority == 0 ? 1 : priority;
    listener->registered_ = true;
    listener->retain();
    listeners_.push_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    // The fields are cleared before release(), which may destroy the listener. touch() reads
    // registered_ to pass over a removed listener that still holds a claim.
    listener->registered_ = false;
    listener->node_ = nullptr;
    listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* node) {
    std::vector<EventListener*> doomed;
    for (EventListener* l : listeners_)
        if (l->node_ == node) doomed.push_back(l);
    for (EventListener* l : doomed) removeEventListener(l);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> all = listeners_;
    for (EventListener* l : all) removeEventListener(l);
}

namespace {

// Nodes in drawing order: the scene, then the top layer drawn above it.
void collectDrawOrder(Node* node, std::unordered_map<const Node*, std::size_t>& order) {
    // Relies on the children being sorted by ascending local z-order. With an empty map and
    // childless children at -1, 0 and 2, the first child gets 0, the node itself 1, and the other
    // two 2 and 3.
    const auto& kids = node->children();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) collectDrawOrder(kids[i], order);
    order.emplace(node, order.size());
    for (; i < kids.size(); ++i) collectDrawOrder(kids[i], order);
}

bool listenerActive(const EventListener* l) {
    if (!l->registered_ || !l->isEnabled()) return false;
    if (!l->node_) return true;
    return l->node_->isRunning() && !Director::instance().scheduler().isTargetPaused(l->node_);
}

}  // namespace

std::vector<EventListener*> EventDispatcher::orderedListeners(bool touch) const {
    std::vector<EventListener*> negative, graph, positive;
    for (EventListener* l : listeners_) {
        bool isTouch = dynamic_cast<EventListenerTouchOneByOne*>(l) != nullptr;
        if (isTouch != touch) continue;
        if (l->node_)
            graph.push_back(l);
        else if (l->fixedPriority_ < 0)
            negative.push_back(l);
        else
            positive.push_back(l);
    }
    auto byPriority = [](EventListener* a, EventListener* b) {
        return a->fixedPriority_ < b->fixedPriority_;
    };
    std::stable_sort(negative.begin(), negative.end(), byPriority);
    std::stable_sort(positive.begin(), positive.end(), byPriority);
    if (!graph.empty()) {
        std::unordered_map<const Node*, std::size_t> order;
        Director& director = Director::instance();
        if (director.runningScene())
            collectDrawOrder(reinterpret_cast<Node*>(director.runningScene()), order);
        if (director.topLayer()) collectDrawOrder(director.topLayer(), order);
        // Listeners whose node is in neither tree drop out here, so the lookups in the sort below
        // find a number for each node.
        std::erase_if(graph, [&](EventListener* l) { return !order.count(l->node_); });
        std::stable_sort(graph.begin(), graph.end(), [&](EventListener* a, EventListener* b) {
            // A higher number was drawn later and so lies on top: the node numbered 3 is asked
            // before the node numbered 1. Listeners on the same node keep their order of
            // registration.
            return order[a->node_] > order[b->node_];
        });
    }
    std::vector<EventListener*> all;
    all.reserve(negative.size() + graph.size() + positive.size());
    all.insert(all.end(), negative.begin(), negative.end());
    all.insert(all.end(), graph.begin(), graph.end());
    all.insert(all.end(), positive.begin(), positive.end());
    return all;
}

void EventDispatcher::dispatchTouch(TouchPhase phase, int id, Vec2 location) {
    InputRecord input;
    input.phase = phase;
    input.id = id;
    input.location = location;
    report(input);
    touch(phase, id, location);
}

void EventDispatcher::touch(TouchPhase phase, int id, Vec2 location) {
    auto found =
        std::find_if(touches_.begin(), touches_.end(), [id](ActiveTouch* t) { return t->touch.id_ == id; });

    if (phase == TouchPhase::Began) {
        // A second began for the same id first cancels the old touch. That call erases the old
        // entry, so found must not be used after it.
        if (found != touches_.end()) touch(TouchPhase::Cancelled, id, (*found)->touch.location_);
        auto* active = new ActiveTouch;
        active->touch.id_ = id;
        active->touch.location_ = active->touch.previous_ = active->touch.start_ = location;
        touches_.push_back(active);

        std::vector<EventListener*> snapshot = orderedListeners(true);
        // These references keep the listeners alive through the loop even if a handler removes one
        // of them.
        for (EventListener* l : snapshot) l->retain();
        for (EventListener* l : snapshot) {
            auto* touchListener = static_cast<EventListenerTouchOneByOne*>(l);
            if (!listenerActive(l) || !touchListener->onTouchBegan) continue;
            Event event;
            event.target_ = l->node_;
            if (touchListener->onTouchBegan(&active->touch, &event)) {
                touchListener->retain();
                active->claimed.push_back(touchListener);
                if (touchListener->isSwallowTouches()) break;
            }
            if (event.isStopped()) break;
        }
        for (EventListener* l : snapshot) l->release();
        return;
    }

    if (found == touches_.end()) return;
    ActiveTouch* active = *found;
    active->touch.previous_ = active->touch.location_;
    active->touch.location_ = location;
    const bool finishing = phase != TouchPhase::Moved;
    // Erased before the handlers run, so a handler that begins a touch with the same id gets a new
    // entry instead of cancelling this one.
    if (finishing) touches_.erase(found);

    std::vector<EventListenerTouchOneByOne*> claimed = active->claimed;
    for (auto* l : claimed) l->retain();
    for (auto* l : claimed) {
        // Only registration is tested here, so a listener that was disabled, or whose node was
        // paused, in the middle of a touch still hears how it ends.
        if (!l->registered_) continue;
        Event event;
        event.target_ = l->node_;
        auto& handler = phase == TouchPhase::Moved   ? l->onTouchMoved
                        : phase == TouchPhase::Ended ? l->onTouchEnded
                                                     : l->onTouchCancelled;
        if (handler) handler(&active->touch, &event);
        if (event.isStopped()) break;
    }
    for (auto* l : claimed) l->release();

    if (finishing) {
        for (auto* l : active->claimed) l->release();
        delete active;
    }
}

bool EventDispatcher::touchReaches(const EventListenerTouchOneByOne* listener, Vec2 location) const {
    // Walks the same order as a beginning touch, without calling its handlers. A listener that
    // would claim but does not swallow lets the search go on.
    for (EventListener* l : orderedListeners(true)) {
        auto* touch = static_cast<EventListenerTouchOneByOne*>(l);
        if (!listenerActive(l) || !touch->onTouchBegan || !touch->wouldClaim) continue;
        if (!touch->wouldClaim(location)) continue;
        if (touch == listener) return true;
        if (touch->isSwallowTouches()) return false;
    }
    return false;
}

void EventDispatcher::cancelAllTouches() {
    InputRecord input;
    input.kind = InputRecord::Kind::CancelAll;
    report(input);
    // Each call erases its touch before the handlers run, so front() moves on to the next. Calling
    // touch() directly means the tap sees one CancelAll and no single cancels.
    while (!touches_.empty())
        touch(TouchPhase::Cancelled, touches_.front()->touch.id_, touches_.front()->touch.location_);
}

void EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    InputRecord input;
    input.kind = InputRecord::Kind::Key;
    input.key = code;
    input.pressed = pressed;
    report(input);
    std::vector<EventListener*> snapshot = orderedListeners(false);
    for (EventListener* l : snapshot) l->retain();
    for (EventListener* l : snapshot) {
        auto* keys = dynamic_cast<EventListenerKeyboard*>(l);
        if (!keys || !listenerActive(l)) continue;
        Event event;
        event.target_ = l->node_;
        // Keys have no claims: a release is offered to the active listeners in order, whoever
        // handled the press.
        auto& handler = pressed ? keys->onKeyPressed : keys->onKeyReleased;
        if (handler) handler(code, &event);
        if (event.isStopped()) break;
    }
    for (EventListener* l : snapshot) l->release();
}

}  // namespace engine
