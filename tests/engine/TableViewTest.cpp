/*
 * Checks scrolling and cell reuse by setting offsets, sending made-up touches through the
 * director's event dispatcher and stepping frames. Rows serves as both data source and delegate,
 * and its counters show how many cells a table asked for, how many had to be created and which
 * were touched. Offsets are those of the content's lower left corner in the view, so they are zero
 * or negative when the content is larger than the view. The views that receive touches are first
 * added to the running scene.
 */
#include <string>
#include <vector>

#include "engine/Menu.h"
#include "engine/TableView.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using testing::EngineTest;

// Rows of equal height; counts the cells it had to build.
class Rows : public TableViewDataSource, public TableViewDelegate {
  public:
    int count = 600;
    float height = 155;
    int built = 0;
    int asked = 0;
    std::vector<int> touched;

    int numberOfCellsInTableView(TableView*) override { return count; }
    Size tableCellSizeForIndex(TableView*, int) override { return {100, height}; }
    // Takes a recycled cell if the table has one and creates one otherwise, so asked minus built
    // is the number of reuses. The index is not stored here; shownIndices checks that the cell
    // carries the right one all the same.
    TableViewCell* tableCellAtIndex(TableView* table, int) override {
        ++asked;
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            ++built;
        }
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override { touched.push_back(cell->index()); }
};

class ScrollTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
    }

    // A table of 400 × 500 at (100, 200).
    TableView* table(TableFillOrder order) {
        // The delegate and the fill order are set before reloadData, so the first layout already
        // uses them. On screen the table covers x 100 … 500 and y 200 … 700.
        TableView* t = TableView::create(&rows, {400, 500});
        t->setPosition(100, 200);
        t->setDelegate(&rows);
        t->setVerticalFillOrder(order);
        t->reloadData();
        scene->addChild(t);
        return t;
    }

    // Sends one finger from start to end in equal moves, the last of them exactly on the end
    // point. From y 300 to 200 in 5 steps, each move is 20 down. Equal points with one step make a
    // tap.
    static void drag(Vec2 from, Vec2 to, int steps = 5) {
        auto& d = Director::instance().eventDispatcher();
        d.dispatchTouch(TouchPhase::Began, 0, from);
        for (int i = 1; i <= steps; ++i)
            d.dispatchTouch(TouchPhase::Moved, 0,
                            from + (to - from) * (float(i) / static_cast<float>(steps)));
        d.dispatchTouch(TouchPhase::Ended, 0, to);
    }

    // Indices of the cells on screen, checked against their positions.
    static std::vector<int> shownIndices(TableView* t) {
        // Tries every row of the table; cellAtIndex gives null for a row that has no cell at the
        // moment, and such rows are left out.
        std::vector<int> shown;
        for (int i = 0; i < t->numberOfCells(); ++i)
            if (TableViewCell* cell = t->cellAtIndex(i)) {
                EXPECT_EQ(cell->index(), i);
                shown.push_back(i);
            }
        return shown;
    }

    Scene* scene = nullptr;
    Rows rows;
};

TEST_F(ScrollTest, ContentOffsetStaysInRange) {
    struct Case {
        Size content;
        Vec2 asked, expected;
    };
    const Case cases[] = {
        {{100, 500}, {0, -1000}, {0, -400}}, {{100, 500}, {0, 50}, {0, 0}},
        {{100, 500}, {0, -123}, {0, -123}},  {{100, 50}, {0, 0}, {0, 50}},  // short content sits at the top
        {{300, 100}, {-500, 0}, {-200, 0}},  {{300, 100}, {30, 0}, {0, 0}},
        {{50, 100}, {-10, 0}, {0, 0}},  // narrow content sits at the left
    };
    // The lowest offset is view size minus content size: 100 − 500 = −400 for the tall content,
    // 100 − 300 = −200 for the wide one. Content 50 high gets 100 − 50 = 50 whatever was asked.
    ScrollView* view = ScrollView::create({100, 100});
    for (const Case& c : cases) {
        view->setContainerSize(c.content);
        view->setContentOffset(c.asked);
        EXPECT_EQ(view->contentOffset(), c.expected) << c.asked.x << "," << c.asked.y;
    }
}

TEST_F(ScrollTest, DragFollowsTheFingerAndStopsOrBouncesAtTheEnds) {
    ScrollView* view = ScrollView::create({400, 500});
    view->setDirection(ScrollDirection::Vertical);
    view->setContainerSize({400, 2000});
    view->setPosition(100, 200);
    scene->addChild(view);
    view->setContentOffset({0, -1000});

    drag({300, 300}, {320, 400});  // sideways part ignored
    EXPECT_EQ(view->contentOffset(), (Vec2{0, -900}));
    runFrames(120);  // any glide ends inside the range
    Vec2 glided = view->contentOffset();
    // The finger was moving up, so a glide can only raise the offset from −900, and it may not
    // pass 0.
    EXPECT_GE(glided.y, -900);
    EXPECT_LE(glided.y, 0);

    view->setBounceable(false);
    view->setContentOffset({0, -50});
    drag({300, 300}, {300, 200});
    EXPECT_EQ(view->contentOffset(), (Vec2{0, -150}));
    // The finger asks for −150 + 600 = 450, and without bouncing the offset stops at 0. The drag
    // also ends above the view's top edge at 700, so a touch that began inside is followed
    // outside.
    drag({300, 200}, {300, 800});
    EXPECT_EQ(view->contentOffset().y, 0);

    view->setBounceable(true);
    drag({300, 200}, {300, 400});
    EXPECT_GT(view->contentOffset().y, 0);  // stretched past the end
    runFrames(30);
    EXPECT_EQ(view->contentOffset(), (Vec2{0, 0}));

    // A touch beside the view is not the view's.
    drag({50, 300}, {50, 100});
    EXPECT_EQ(view->contentOffset(), (Vec2{0, 0}));
}

TEST_F(ScrollTest, AnimatedOffsetArrivesExactly) {
    ScrollView* view = ScrollView::create({100, 100});
    view->setContainerSize({100, 1000});
    scene->addChild(view);
    view->setContentOffset({0, -600}, true);
    // Three frames must leave the offset strictly between start and target, which a jump straight
    // to the target would fail.
    runFrames(3);
    float midway = view->contentOffset().y;
    EXPECT_LT(midway, 0);
    EXPECT_GT(midway, -600);
    EXPECT_TRUE(view->isScrolling());
    runFrames(10);
    EXPECT_EQ(view->contentOffset(), (Vec2{0, -600}));
    EXPECT_FALSE(view->isScrolling());
}

TEST_F(ScrollTest, TableBuildsOnlyVisibleCellsAndReusesThem) {
    TableView* t = table(TableFillOrder::BottomUp);
    // 500 / 155: rows 0 … 3 are (partly) on screen.
    EXPECT_EQ(shownIndices(t), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(rows.built, 4);

    // Seven rows a step is more than the four on screen, so from the second step on no visible row
    // stays visible and the cells have to be recycled. The last step, k = 596, shows rows 596 …
    // 599 and is still in range.
    for (int k = 1; k < 600; k += 7) t->setContentOffset({0, -155.0f * static_cast<float>(k)});
    EXPECT_LE(rows.built, 6);
    EXPECT_LE(t->cellsInUse(), 5u);
    EXPECT_LE(t->container()->childrenCount(), 5u);

    // The stage map's initial scroll: row k lowest on screen.
    t->setContentOffset({0, -155.0f * 20});
    EXPECT_EQ(shownIndices(t), (std::vector<int>{20, 21, 22, 23}));
    EXPECT_EQ(t->cellAtIndex(20)->convertToWorldSpace({0, 0}), (Vec2{100, 200}));
    // Row 19's top edge lies exactly on the view's bottom edge; merely touching the view does not
    // earn it a cell.
    EXPECT_EQ(t->cellAtIndex(19), nullptr);
}

TEST_F(ScrollTest, TopDownTableStartsAtTheTop) {
    rows.count = 9;
    rows.height = 170;
    TableView* t = table(TableFillOrder::TopDown);
    // 500 / 170 is a little under 3, so three rows show. The content is 9 × 170 = 1530 high, which
    // puts the starting offset at 500 − 1530 = −1030.
    EXPECT_EQ(shownIndices(t), (std::vector<int>{0, 1, 2}));
    // Cell 0's top edge is the view's top edge.
    EXPECT_EQ(t->cellAtIndex(0)->convertToWorldSpace({0, 170}), (Vec2{100, 700}));
    t->setContentOffset({0, 0});  // scrolled to the bottom
    EXPECT_EQ(shownIndices(t), (std::vector<int>{6, 7, 8}));
}

TEST_F(ScrollTest, ReloadAsksAgainAndKeepsTheScrolledPlace) {
    TableView* t = table(TableFillOrder::TopDown);
    // 10 rows scrolled from the top: 155 × 10 + 500 − 155 × 600.
    t->setContentOffset({0, -90950});
    TableViewCell* before = t->cellAtIndex(10);
    ASSERT_NE(before, nullptr);
    rows.asked = 0;
    rows.count = 300;
    t->reloadData();
    // With 300 rows the content is 46500 high and its top is at offset −46000. The old offset
    // would no longer be in range, so the place is kept as a distance from the top: still 10 rows
    // down.
    EXPECT_EQ(shownIndices(t), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(rows.asked, 4);
    EXPECT_EQ(t->cellAtIndex(10)->convertToWorldSpace({0, 155}), (Vec2{100, 700}));

    rows.asked = 0;
    t->updateCellAtIndex(11);
    t->updateCellAtIndex(200);  // off screen: nothing to build
    t->updateCellAtIndex(-1);
    // Only row 11 has a cell to renew. Row 200 exists but is off screen, and −1 is no row at all;
    // neither may reach the data source.
    EXPECT_EQ(rows.asked, 1);

    rows.count = 0;
    t->reloadData();
    EXPECT_EQ(t->cellsInUse(), 0u);
    EXPECT_EQ(t->cellAtIndex(0), nullptr);
}

TEST_F(ScrollTest, TapTouchesACellAndADragDoesNot) {
    TableView* t = table(TableFillOrder::BottomUp);
    // Row 1 spans y 355 … 510 on screen.
    drag({300, 400}, {300, 400}, 1);
    EXPECT_EQ(rows.touched, std::vector<int>{1});
    drag({300, 400}, {300, 300});
    EXPECT_EQ(rows.touched, std::vector<int>{1});
    (void)t;
}

TEST_F(ScrollTest, NonSwallowingMenuInACellLetsTheTableScroll) {
    struct Cards : Rows {
        int presses = 0;
        TableViewCell* tableCellAtIndex(TableView* table, int index) override {
            TableViewCell* cell = Rows::tableCellAtIndex(table, index);
            // A recycled cell still holds the menu from its last use, so without this the menus
            // would pile up and one tap could press several cards.
            cell->removeAllChildren();
            auto* card = MenuItem::create([this](Ref*) { ++presses; });
            card->setContentSize({400, 150});
            card->setPosition(200, 77);
            auto* menu = Menu::createWithItem(card);
            menu->setPosition(0, 0);
            menu->setSwallowTouches(false);
            cell->addChild(menu);
            return cell;
        }
    } cards;
    TableView* t = TableView::create(&cards, {400, 500});
    t->setPosition(100, 200);
    t->setVerticalFillOrder(TableFillOrder::BottomUp);
    t->reloadData();
    scene->addChild(t);
    // Puts row 3 at the bottom, y 200 … 355 on screen. The touches at (300, 280) then fall at
    // (200, 80) in that row, on its card.
    t->setContentOffset({0, -155 * 3});

    drag({300, 280}, {300, 280}, 1);
    EXPECT_EQ(cards.presses, 1);
    // The plain menu may press the card again (it moved with the finger);
    // what matters is that the table scrolled under it.
    drag({300, 280}, {300, 180});
    EXPECT_EQ(t->contentOffset().y, -155 * 3 - 100.0f);
    runFrames(120);
    // Once the glide is over, recycled cells must have left the container, so its children are
    // just the cells in use.
    EXPECT_EQ(t->container()->childrenCount(), t->cellsInUse());
}

}  // namespace
}  // namespace engine
