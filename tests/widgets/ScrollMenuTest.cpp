/*
 * Sends synthetic touches to ScrollMenu and counts card presses to pin down which gestures press a
 * card: those that begin inside the touch band and end no more than 30 points away. The tests put
 * counting cards into a menu on the fixture's scene, drag or tap, then read the counters. The last
 * one nests the menu in a ScrollView to check that both react to one touch.
 */
#include "engine/ScrollView.h"
#include "tests/widgets/ShellTest.h"
#include "widgets/ScrollMenu.h"

namespace {

using shelltest::ShellTest;

// A 200 × 100 card whose presses are counted.
engine::MenuItem* card(int& presses) {
    auto* plate = engine::LayerColor::create({255, 255, 255, 255}, 200, 100);
    // The callback keeps a reference, so the counter must outlive every touch sent to the card.
    return engine::MenuItemSprite::create(plate, nullptr, [&presses](engine::Ref*) { ++presses; });
}

struct GestureCase {
    const char* name;
    engine::Vec2 from, to;
    bool presses;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GestureCase.
void PrintTo(const GestureCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollMenuGestureTest : public ShellTest, public ::testing::WithParamInterface<GestureCase> {};

// Cards at the window centre (in the band) and under a title bar at y 1100.
TEST_P(ScrollMenuGestureTest, PressesOnlyTapsThatBeginInTheBand) {
    const GestureCase c = GetParam();
    int centre = 0, title = 0;
    engine::MenuItem* inBand = card(centre);
    engine::MenuItem* underTitle = card(title);
    // Positions count from the window centre: 460 above 640 is y 1100, past the band's top at
    // 1020.
    underTitle->setPosition(0, 1100 - 640);
    ScrollMenu* menu = ScrollMenu::create({inBand, underTitle});
    ASSERT_TRUE(menu->initTouchArea(150, 1020));
    scene_->addChild(menu);
    drag(c.from, c.to);
    // Counters only grow, so a sum of 0 proves that neither card fired.
    EXPECT_EQ(centre + title, c.presses ? 1 : 0);
    EXPECT_EQ(menu->selectedItem(), nullptr);
}

// In up31 the touch goes 620, 635.5, 651: each step is only 15.5, so the limit has to be measured
// from the start. The end point is still on the card, so distance alone cancels the press.
INSTANTIATE_TEST_SUITE_P(Gestures, ScrollMenuGestureTest,
                         ::testing::Values(GestureCase{"tap", {360, 640}, {360, 640}, true},
                                           GestureCase{"up30", {360, 620}, {360, 650}, true},
                                           GestureCase{"up31", {360, 620}, {360, 651}, false},
                                           GestureCase{"down31", {360, 660}, {360, 629}, false},
                                           GestureCase{"right30", {300, 640}, {330, 640}, true},
                                           GestureCase{"left31", {400, 640}, {369, 640}, false},
                                           GestureCase{"underTitleBar", {360, 1100}, {360, 1100}, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScrollMenuGestureTest, BandStartsEmptyForItemsAndWideWithout) {
    int presses = 0;
    ScrollMenu* fromItems = ScrollMenu::createWithItem(card(presses));
    scene_->addChild(fromItems);
    tap({360, 640});
    EXPECT_EQ(presses, 0);
    ScrollMenu* bare = ScrollMenu::create();
    EXPECT_FLOAT_EQ(bare->m_fTouchBottom, 150);
    EXPECT_FLOAT_EQ(bare->m_fTouchTop, 1020);
}

// The list under the menu gets the same touch: a drag scrolls it and does
// not press the card, a 30-point drag presses it.
TEST_F(ScrollMenuGestureTest, ListUnderTheMenuScrollsWithTheSameTouch) {
    auto* list = engine::ScrollView::create({720, 870});
    list->setDirection(engine::ScrollDirection::Vertical);
    list->setContainerSize({720, 2000});
    list->setPosition(0, 150);
    scene_->addChild(list);
    int presses = 0;
    engine::MenuItem* item = card(presses);
    ScrollMenu* menu = ScrollMenu::createWithItem(item);
    menu->initTouchArea(150, 1020);
    list->container()->addChild(menu);
    // Starts the list part-way, leaving it room to move when dragged.
    list->setContentOffset({0, -400});
    const engine::Vec2 at = item->convertToWorldSpaceAR({});
    ASSERT_GT(at.y, 150);
    ASSERT_LT(at.y, 1020);

    const float before = list->contentOffset().y;
    drag(at, {at.x, at.y + 31});
    runFrames(60);
    EXPECT_EQ(presses, 0);
    EXPECT_NE(list->contentOffset().y, before);

    // The card moved with the list, so its position is read again.
    const engine::Vec2 now = item->convertToWorldSpaceAR({});
    drag(now, {now.x, now.y + 30});
    EXPECT_EQ(presses, 1);
}

}  // namespace
