/*
 * Turns one touch at a time into a press of a menu item, lays items out in a row or column, and
 * lets automation press an item by its user data. A touch that begins on an item starts tracking;
 * moves shift the selection between items, and the end or cancellation goes through
 * finishTracking(), the one place that clears tracking and may activate. selected_ may be empty
 * while tracking_ is true, when the finger has slid off every item. The automation functions
 * search the running scene and the top layer and press only an item whose menu the dispatcher says
 * a touch would reach.
 */
#include "engine/Menu.h"

#include <algorithm>

#include "engine/Director.h"

namespace engine {

Menu* Menu::create() {
    return createObject<Menu>();
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithItem(MenuItem* item) {
    return createWithArray(item ? std::vector<MenuItem*>{item} : std::vector<MenuItem*>{});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    return createObjectWith<Menu>(&Menu::initWithArray, items);
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    Director& director = Director::instance();
    Size window = director.winSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(window);
    setPosition(window.width / 2, window.height / 2);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    int z = 0;
    // Rising z keeps the given order, so where items overlap the later one is on top and itemAt()
    // finds it first. Null entries are skipped.
    for (MenuItem* item : items)
        if (item) addChild(item, z++);

    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    // Asks what onTouchBegan() would answer, without selecting anything. The two conditions must
    // stay in step, or the forecast and the real touch would disagree.
    listener_->wouldClaim = [this](Vec2 p) {
        return !tracking_ && enabled_ && isRunning() && isShownOnScreen() && itemAt(p) != nullptr;
    };
    return true;
}

void Menu::setSwallowTouches(bool swallow) {
    if (listener_) listener_->setSwallowTouches(swallow);
}

bool Menu::isSwallowTouches() const {
    return listener_ && listener_->isSwallowTouches();
}

void Menu::onEnter() {
    Node::onEnter();
    // Registered on entering rather than at creation: removing a node with
    // cleanup drops its listeners, and a menu may be attached again later.
    if (listener_ && !listener_->registered_)
        Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(listener_.get(), this);
}

void Menu::onExit() {
    // Done while leaving, so the item does not stay highlighted. Later events of the same touch
    // find tracking_ false and do nothing.
    if (tracking_) finishTracking(false);
    Node::onExit();
}

// Visibility is checked up the whole parent chain, since a hidden ancestor hides the menu while
// its own flag stays true.
bool Menu::isShownOnScreen() const {
    for (const Node* n = this; n; n = n->parent())
        if (!n->isVisible()) return false;
    return true;
}

MenuItem* Menu::itemAt(Vec2 world) const {
    const auto& kids = children();
    // Walks from the last child to the first, so the topmost of overlapping items wins. Hidden or
    // disabled items let the search go on to those beneath.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->containsWorldPoint(world)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch, Event*) {
    // A second finger is refused while one is tracked, so selected_ belongs to a single touch.
    if (tracking_ || !enabled_ || !isRunning() || !isShownOnScreen()) return false;
    MenuItem* item = itemAt(touch->location());
    if (!item) return false;
    tracking_ = true;
    selected_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*) {
    if (!tracking_) return;
    MenuItem* item = itemAt(touch->location());
    // Compared before any callback, so moving within one item does not repeat selected(). Both
    // sides may be null, when the finger stays off the items.
    if (item == selected_.get()) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch, Event*) {
    if (!tracking_) return;
    // Where the finger lifted decides, not only the last move.
    if (itemAt(touch->location()) != selected_.get()) {
        if (selected_) selected_->unselected();
        selected_.reset();
    }
    // If the selection was just dropped, this only ends tracking and nothing is activated. Lifting
    // on an item the last move had not selected therefore activates neither.
    finishTracking(true);
}

void Menu::onTouchCancelled(Touch*, Event*) {
    if (tracking_) finishTracking(false);
}

void Menu::finishTracking(bool activate) {
    // The item's callbacks may remove the menu or the item from the scene; these references keep
    // both alive until the function returns.
    Ptr<Menu> keepAlive(this);
    Ptr<MenuItem> item = selected_;
    // State is cleared before any callback runs, so a callback that takes the menu off the scene
    // reaches onExit() with tracking already over, and the touch is not finished twice.
    selected_.reset();
    tracking_ = false;
    if (!item) return;
    item->unselected();
    // Checked after unselected(), which may have changed things: an item that was hidden or moved
    // to another parent, or a menu that stopped running, gets no activation.
    if (activate && enabled_ && isRunning() && item->parent() == this && item->isVisible()) item->activate();
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    std::vector<MenuItem*> items;
    for (Node* child : children())
        if (auto* item = dynamic_cast<MenuItem*>(child); item && item->isVisible()) items.push_back(item);
    // Starts at minus one padding because each item adds one and there is one gap fewer than
    // items. Two items 100 wide with padding 20 give 220, so x starts at -110 and the centres fall
    // at -60 and 60.
    float width = -padding;
    for (MenuItem* item : items) width += item->contentSize().width * item->scaleX() + padding;
    float x = -width / 2;
    for (MenuItem* item : items) {
        float w = item->contentSize().width * item->scaleX();
        item->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    std::vector<MenuItem*> items;
    for (Node* child : children())
        if (auto* item = dynamic_cast<MenuItem*>(child); item && item->isVisible()) items.push_back(item);
    float height = -padding;
    for (MenuItem* item : items) height += item->contentSize().height * item->scaleY() + padding;
    // Starts at the top and works down, so the first item is highest. Three items 40 high with
    // padding 10 make 140, with centres at 50, 0 and -50.
    float y = height / 2;
    for (MenuItem* item : items) {
        float h = item->contentSize().height * item->scaleY();
        item->setPosition(0, y - h / 2);
        y -= h + padding;
    }
}

// ---- automation ----

namespace {

// Appends the pressable items of the subtree in drawing order; hidden
// subtrees are skipped as a whole.
void collectPressable(Node* node, std::intptr_t userData, std::vector<MenuItem*>& out) {
    if (!node->isVisible()) return;
    if (auto* item = dynamic_cast<MenuItem*>(node)) {
        // Only items directly under an enabled menu count, which is what lets pressMenuItem() cast
        // the parent without a check.
        auto* menu = dynamic_cast<Menu*>(item->parent());
        if (menu && menu->isEnabled() && item->isEnabled() && item->userData() == userData)
            out.push_back(item);
    }
    const auto& kids = node->children();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) collectPressable(kids[i], userData, out);
    for (; i < kids.size(); ++i) collectPressable(kids[i], userData, out);
}

}  // namespace

std::vector<MenuItem*> findPressableMenuItems(std::intptr_t userData) {
    std::vector<MenuItem*> found;
    Director& director = Director::instance();
    if (Node* scene = director.runningScene()) collectPressable(scene, userData, found);
    if (Node* top = director.topLayer()) collectPressable(top, userData, found);
    // Collected from back to front with the top layer last; reversing puts the topmost item first,
    // which is the one pressMenuItem() prefers.
    std::reverse(found.begin(), found.end());
    return found;
}

bool pressMenuItem(std::intptr_t userData) {
    std::vector<MenuItem*> items = findPressableMenuItems(userData);
    if (items.empty()) return false;
    // Only an item a tap could reach: a tap at its centre must not stop at
    // another menu first (the veil of a modal popup above it, say).
    const EventDispatcher& dispatcher = Director::instance().eventDispatcher();
    std::erase_if(items, [&](MenuItem* candidate) {
        auto* menu = static_cast<Menu*>(candidate->parent());
        const Size size = candidate->contentSize();
        const Vec2 centre = candidate->convertToWorldSpace({size.width / 2, size.height / 2});
        return !dispatcher.touchReaches(menu->touchListener(), centre);
    });
    if (items.empty()) return false;
    // Held by reference, since activating the item may remove it from the scene. The calls follow
    // the same sequence as a real tap.
    Ptr<MenuItem> item(items.front());
    item->selected();
    item->unselected();
    item->activate();
    return true;
}

}  // namespace engine
