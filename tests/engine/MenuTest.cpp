/*
 * Checks which taps press a menu item and which are refused, passed on or blocked. Touches enter
 * through the director's event dispatcher, reach the menu, select the item under the finger and,
 * on release, run its callback, which in most tests adds a name to presses. A separate listener
 * below the menus counts the touches that got past them. Later tests press items by their user
 * data instead of a position, and expect the result a tap on the item would have.
 */
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using testing::EngineTest;

struct Step {
    TouchPhase phase;
    Vec2 at;
};

class MenuTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
    }

    // A 100 × 60 button centred at `centre`, in a menu at the origin so that
    // item positions are design-space positions.
    MenuItem* button(Node* parent, Vec2 centre, const std::string& name, int z = 0) {
        // The name is captured by value because the callback runs after this call has returned.
        auto* item = MenuItem::create([this, name](Ref*) { presses.push_back(name); });
        item->setContentSize({100, 60});
        item->setPosition(centre);
        auto* menu = Menu::createWithItem(item);
        menu->setPosition(0, 0);
        // Each button gets a menu of its own, so z orders whole menus and item->parent() is the
        // Menu; tests cast on that basis.
        parent->addChild(menu, z);
        return item;
    }

    // Records whether a touch reached the nodes under the menus.
    void listenBelow() {
        auto* below = EventListenerTouchOneByOne::create();
        below->onTouchBegan = [this](Touch*, Event*) {
            ++touchesBelow;
            // Counts without claiming the touch, so one tap adds 1, for its Began phase.
            return false;
        };
        // Comes after the menus' own listeners, so a menu that swallows a touch keeps the count at
        // 0.
        director().eventDispatcher().addEventListenerWithFixedPriority(below, 10);
    }

    static void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) Director::instance().eventDispatcher().dispatchTouch(s.phase, 0, s.at);
    }
    static void tap(Vec2 at) { run({{TouchPhase::Began, at}, {TouchPhase::Ended, at}}); }

    Scene* scene = nullptr;
    std::vector<std::string> presses;
    int touchesBelow = 0;
};

TEST_F(MenuTest, ReleaseDecidesWhetherThePressCounts) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int presses;
    };
    // The item covers x 150 to 250 and y 270 to 330, so edge lies one unit inside its corner and
    // out is well clear of it.
    const Vec2 in{200, 300}, edge{249, 329}, out{400, 300};
    // A press needs a Began on the item and an Ended on it. The path between does not matter, and
    // a cancelled touch does not count.
    const std::vector<Case> cases = {
        {"tap", {{TouchPhase::Began, in}, {TouchPhase::Ended, in}}, 1},
        {"tap on the edge", {{TouchPhase::Began, edge}, {TouchPhase::Ended, edge}}, 1},
        {"slide off and lift",
         {{TouchPhase::Began, in}, {TouchPhase::Moved, out}, {TouchPhase::Ended, out}},
         0},
        {"lift outside without a move", {{TouchPhase::Began, in}, {TouchPhase::Ended, out}}, 0},
        {"slide off and back",
         {{TouchPhase::Began, in},
          {TouchPhase::Moved, out},
          {TouchPhase::Moved, in},
          {TouchPhase::Ended, in}},
         1},
        {"cancelled", {{TouchPhase::Began, in}, {TouchPhase::Cancelled, in}}, 0},
        {"begins beside the button",
         {{TouchPhase::Began, out}, {TouchPhase::Moved, in}, {TouchPhase::Ended, in}},
         0},
    };
    MenuItem* item = button(scene, in, "ok");
    for (const Case& c : cases) {
        presses.clear();
        run(c.steps);
        EXPECT_EQ(static_cast<int>(presses.size()), c.presses) << c.what;
        EXPECT_FALSE(item->isSelected()) << c.what;
    }
}

TEST_F(MenuTest, SelectedWhileTheFingerIsOnTheItem) {
    MenuItem* item = button(scene, {200, 300}, "ok");
    auto& d = director().eventDispatcher();
    d.dispatchTouch(TouchPhase::Began, 0, {200, 300});
    EXPECT_TRUE(item->isSelected());
    // Leaving the item clears the selection but not the tracking, so the finger can come back and
    // select it again.
    d.dispatchTouch(TouchPhase::Moved, 0, {500, 300});
    EXPECT_FALSE(item->isSelected());
    d.dispatchTouch(TouchPhase::Moved, 0, {210, 300});
    EXPECT_TRUE(item->isSelected());
    d.dispatchTouch(TouchPhase::Ended, 0, {210, 300});
    EXPECT_FALSE(item->isSelected());
}

TEST_F(MenuTest, UnpressableMenusLetTheTouchThrough) {
    struct Case {
        const char* what;
        void (*disable)(MenuItem* item);
    };
    const Case cases[] = {
        {"item disabled", [](MenuItem* item) { item->setEnabled(false); }},
        {"item hidden", [](MenuItem* item) { item->setVisible(false); }},
        {"menu disabled", [](MenuItem* item) { static_cast<Menu*>(item->parent())->setEnabled(false); }},
        {"menu hidden", [](MenuItem* item) { item->parent()->setVisible(false); }},
        {"parent of the menu hidden", [](MenuItem* item) { item->parent()->parent()->setVisible(false); }},
    };
    listenBelow();
    for (const Case& c : cases) {
        // A fresh holder per case gives the last case a node to hide, and removing it takes the
        // disabled button away before the next.
        Node* holder = Node::create();
        scene->addChild(holder);
        c.disable(button(holder, {200, 300}, "ok"));
        presses.clear();
        touchesBelow = 0;
        tap({200, 300});
        EXPECT_TRUE(presses.empty()) << c.what;
        EXPECT_EQ(touchesBelow, 1) << c.what;
        holder->removeFromParent();
    }
}

TEST_F(MenuTest, TopMostOfOverlappingMenusWinsAndSwallows) {
    listenBelow();
    // Added first but with the higher z, so it is z and not the order of adding that decides. The
    // tap at x 210 lies in both items, which cover 150 to 250 and 170 to 270.
    button(scene, {200, 300}, "popup", 10);
    button(scene, {220, 300}, "screen", 0);
    tap({210, 300});
    EXPECT_EQ(presses, std::vector<std::string>{"popup"});
    EXPECT_EQ(touchesBelow, 0);

    // The top layer is above every scene.
    Node* top = Node::create();
    director().setTopLayer(top);
    button(top, {210, 300}, "overlay");
    presses.clear();
    tap({210, 300});
    EXPECT_EQ(presses, std::vector<std::string>{"overlay"});
}

TEST_F(MenuTest, NonSwallowingMenuSharesTheTouch) {
    listenBelow();
    MenuItem* item = button(scene, {200, 300}, "card");
    static_cast<Menu*>(item->parent())->setSwallowTouches(false);
    tap({200, 300});
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_EQ(touchesBelow, 1);
}

TEST_F(MenuTest, CallbackMayRemoveItsOwnMenu) {
    // The menu is removed while its own touch is still being handled, so menu and item must stay
    // alive until the callback returns.
    auto* item =
        MenuItem::create([](Ref* sender) { static_cast<Node*>(sender)->parent()->removeFromParent(); });
    item->setContentSize({100, 60});
    item->setPosition(200, 300);
    auto* menu = Menu::createWithItem(item);
    menu->setPosition(0, 0);
    scene->addChild(menu);
    tap({200, 300});
    runFrames(1);
    EXPECT_EQ(scene->childrenCount(), 0u);
    tap({200, 300});  // nothing left to press, nothing to crash on
}

TEST_F(MenuTest, SecondFingerIsRefusedWhileOneIsTracked) {
    button(scene, {200, 300}, "a");
    button(scene, {400, 300}, "b");
    auto& d = director().eventDispatcher();
    d.dispatchTouch(TouchPhase::Began, 0, {200, 300});
    d.dispatchTouch(TouchPhase::Began, 1, {400, 300});
    d.dispatchTouch(TouchPhase::Ended, 1, {400, 300});
    d.dispatchTouch(TouchPhase::Ended, 0, {200, 300});
    EXPECT_EQ(presses, (std::vector<std::string>{"b", "a"}));  // separate menus each track one finger

    // Within one menu, the second finger does nothing.
    presses.clear();
    auto* left = MenuItem::create([this](Ref*) { presses.push_back("left"); });
    auto* right = MenuItem::create([this](Ref*) { presses.push_back("right"); });
    for (auto* item : {left, right}) item->setContentSize({100, 60});
    left->setPosition(200, 600);
    right->setPosition(400, 600);
    auto* both = Menu::create({left, right});
    both->setPosition(0, 0);
    scene->addChild(both, 5);
    d.dispatchTouch(TouchPhase::Began, 0, {200, 600});
    d.dispatchTouch(TouchPhase::Began, 1, {400, 600});
    // This finger pressed and lifted over right, yet its end must neither press right nor stop the
    // tracking of finger 0 on left.
    d.dispatchTouch(TouchPhase::Ended, 1, {400, 600});
    d.dispatchTouch(TouchPhase::Ended, 0, {200, 600});
    EXPECT_EQ(presses, std::vector<std::string>{"left"});
}

TEST_F(MenuTest, SpriteItemShowsTheImageOfItsState) {
    Node* normal = Node::create();
    normal->setContentSize({80, 40});
    Node* pressed = Node::create();
    Node* disabled = Node::create();
    auto* item = MenuItemSprite::create(normal, pressed, disabled);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->contentSize(), (Size{80, 40}));
    // Joins the names of all visible images, so a match with one name also proves the others
    // hidden.
    auto shown = [&] {
        std::string s;
        if (normal->isVisible()) s += "normal";
        if (pressed->isVisible()) s += "pressed";
        if (disabled->isVisible()) s += "disabled";
        return s;
    };
    EXPECT_EQ(shown(), "normal");
    item->selected();
    EXPECT_EQ(shown(), "pressed");
    item->unselected();
    item->setEnabled(false);
    EXPECT_EQ(shown(), "disabled");

    // Without a disabled image the normal one stays on show.
    auto* plain = MenuItemSprite::create(Node::create(), nullptr);
    plain->setEnabled(false);
    // Neither state has a picture of its own here, so both calls leave the normal image on show.
    plain->selected();
    EXPECT_TRUE(plain->normalImage()->isVisible());
    // A normal image is required; without it no item is made.
    EXPECT_EQ(MenuItemSprite::create(nullptr, pressed), nullptr);
}

TEST_F(MenuTest, LabelItemFollowsItsTextAndGreysWhenDisabled) {
    Label* label = Label::createWithSystemFont("Save Data", "Arial", 28);
    label->setColor({255, 255, 0});
    auto* item = MenuItemLabel::create(label, [this](Ref*) { presses.push_back("save"); });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->contentSize(), label->contentSize());
    item->setPosition(648, 104.6f);
    auto* menu = Menu::createWithItem(item);
    menu->setPosition(0, 0);
    scene->addChild(menu);
    tap({648, 104.6f});
    EXPECT_EQ(presses, std::vector<std::string>{"save"});

    item->setString("Save");
    EXPECT_EQ(item->contentSize(), label->contentSize());
    // The label is centred again in the resized item: with the built-in estimate "Save" at size 28
    // is 4 × 0.6 × 28 = 67.2 wide and 35 high, which puts it at (33.6, 17.5).
    EXPECT_EQ(label->position(), (Vec2{label->contentSize().width / 2, label->contentSize().height / 2}));
    item->setEnabled(false);
    EXPECT_NE(label->color(), (Color3B{255, 255, 0}));
    item->setEnabled(true);
    // The label's own colour is remembered while the item is greyed and comes back when it is
    // enabled.
    EXPECT_EQ(label->color(), (Color3B{255, 255, 0}));
}

TEST_F(MenuTest, ImageItemWithAMissingPictureIsStillAnItem) {
    LogCapture log;
    auto* item = MenuItemImage::create("nowhere/missing.png", "", [this](Ref*) { presses.push_back("x"); });
    ASSERT_NE(item, nullptr);
    // An empty file name leaves the item without a selected image.
    EXPECT_EQ(item->selectedImage(), nullptr);
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(MenuTest, PressByUserDataSearchesTheTopMostPopupFirst) {
    MenuItem* screen = button(scene, {100, 100}, "screen", 0);
    MenuItem* popup = button(scene, {600, 900}, "popup", 50);
    MenuItem* hidden = button(scene, {300, 300}, "hidden", 60);
    for (MenuItem* item : {screen, popup, hidden}) item->setUserData(7);
    hidden->setVisible(false);
    button(scene, {300, 500}, "other")->setUserData(8);

    // Order follows the menus' z: popup at 50, then screen at 0. The one at 60 is invisible and
    // left out, and the one with user data 8 does not match.
    EXPECT_EQ(findPressableMenuItems(7), (std::vector<MenuItem*>{popup, screen}));
    ASSERT_TRUE(pressMenuItem(7));
    EXPECT_EQ(presses, std::vector<std::string>{"popup"});

    static_cast<Menu*>(popup->parent())->setEnabled(false);
    ASSERT_TRUE(pressMenuItem(7));
    EXPECT_EQ(presses.back(), "screen");
    EXPECT_FALSE(pressMenuItem(99));
}

// A modal popup's veil takes every tap on the window, so a script's press
// must not reach what lies under it either; what the popup shows stays
// pressable, and so does everything once it is gone.
TEST_F(MenuTest, PressFindsOnlyWhatATapCouldReach) {
    button(scene, {100, 100}, "screen")->setUserData(1);
    auto* popup = Layer::create();
    scene->addChild(popup, 100);
    MenuItem* veil = button(popup, {360, 640}, "veil");
    // Centred at (360, 640), this covers 0 to 720 by 0 to 1280, and so the screen button at (100,
    // 100).
    veil->setContentSize({720, 1280});
    veil->setUserData(0);
    // Same parent and z as the veil but added later, so it lies above the veil and can still be
    // pressed.
    button(popup, {360, 640}, "yes")->setUserData(10);

    EXPECT_FALSE(pressMenuItem(1)) << "under the veil";
    ASSERT_TRUE(pressMenuItem(10));
    EXPECT_EQ(presses, std::vector<std::string>{"yes"});

    popup->setVisible(false);
    EXPECT_TRUE(pressMenuItem(1)) << "a hidden popup takes no tap";
    popup->setVisible(true);
    popup->removeFromParent();
    ASSERT_TRUE(pressMenuItem(1));
    EXPECT_EQ(presses.back(), "screen");

    // A cover that swallows through its own listener, such as a spinner.
    auto* spinner = Layer::create();
    scene->addChild(spinner, 200);
    auto* cover = EventListenerTouchOneByOne::create();
    cover->setSwallowTouches(true);
    cover->onTouchBegan = [](Touch*, Event*) { return true; };
    // Answers for a bare point what onTouchBegan answers for a touch, so the cover can be asked
    // without one; the two must agree.
    cover->wouldClaim = [](Vec2) { return true; };
    // Scene-graph priority ties the listener to the spinner node, whose z of 200 puts it above the
    // menus.
    Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(cover, spinner);
    EXPECT_FALSE(pressMenuItem(1));
}

// A card's menu in a scrolling list shares its touches with the list, which
// swallows them below it: the card is what a tap takes first, so a press
// reaches it; a swallowing cover above both still stops it.
TEST_F(MenuTest, PressReachesASharingMenuAboveTheListThatSwallows) {
    auto* list = Layer::create();
    scene->addChild(list);
    auto* scroller = EventListenerTouchOneByOne::create();
    scroller->setSwallowTouches(true);
    scroller->onTouchBegan = [](Touch*, Event*) { return true; };
    scroller->wouldClaim = [](Vec2) { return true; };
    // Tied to the list itself; the card's menu is a child of the list, so it gets the touch first.
    Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(scroller, list);
    MenuItem* card = button(list, {300, 300}, "card");
    card->setUserData(1000);
    static_cast<Menu*>(card->parent())->setSwallowTouches(false);

    ASSERT_TRUE(pressMenuItem(1000));
    EXPECT_EQ(presses, std::vector<std::string>{"card"});

    auto* cover = Layer::create();
    // Lies above the list at z 100, and its listener claims every point, so the card is out of
    // reach.
    scene->addChild(cover, 100);
    auto* veil = EventListenerTouchOneByOne::create();
    veil->setSwallowTouches(true);
    veil->onTouchBegan = [](Touch*, Event*) { return true; };
    veil->wouldClaim = [](Vec2) { return true; };
    Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(veil, cover);
    EXPECT_FALSE(pressMenuItem(1000));
}

TEST_F(MenuTest, AlignsItemsInARowAroundTheMenuOrigin) {
    auto* a = MenuItem::create();
    auto* b = MenuItem::create();
    auto* c = MenuItem::create();
    a->setContentSize({100, 10});
    b->setContentSize({50, 10});
    c->setContentSize({100, 10});
    auto* menu = Menu::create({a, b, c});
    menu->alignItemsHorizontallyWithPadding(10);
    // The row is 100 + 50 + 100 wide plus two gaps of 10, 270 in all, so it starts at -135. The
    // centres follow: -135 + 50 = -85, then 0, then 135 - 50 = 85.
    EXPECT_FLOAT_EQ(a->positionX(), -85);
    EXPECT_FLOAT_EQ(b->positionX(), 0);
    EXPECT_FLOAT_EQ(c->positionX(), 85);
}

}  // namespace
}  // namespace engine
