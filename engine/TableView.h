// TableView: a scroll view showing a list of cells that a data source builds
// on demand.
//
// Only the cells inside the view exist; a cell that scrolls out is taken off
// the container and kept for reuse, and the data source gets it back through
// dequeueCell() when it is asked for the next one. Reloading and scrolling
// cost in proportion to the cells on screen, not to the length of the list:
// a table of hundreds of rows builds a handful of cells.
//
// A vertical table lays cells top-down (cell 0 at the top) or bottom-up
// (cell 0 at the bottom); a horizontal one left to right. A new table shows
// its first cell: the top of a top-down table, the bottom of a bottom-up one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/ScrollView.h"

namespace engine {

class TableView;

// One row (or column) of a table; `index()` is the position it shows, or -1
// while it waits for reuse.
class TableViewCell : public Node {
  public:
    static TableViewCell* create();
    int index() const { return index_; }
    void setIndex(int index) { index_ = index; }
    std::string typeName() const override { return "TableViewCell"; }

  private:
    int index_ = -1;
};

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfCellsInTableView(TableView* table) = 0;
    // Only the extent along the table's direction matters.
    virtual Size tableCellSizeForIndex(TableView* table, int index) = 0;
    // A cell showing `index`: one from table->dequeueCell() refilled, or a new
    // one. nullptr leaves the place empty.
    virtual TableViewCell* tableCellAtIndex(TableView* table, int index) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    // A tap (a touch that did not become a drag) ended on the cell.
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) { (void)table, (void)cell; }
    // A touch began on the cell; unhighlighted when it ends or becomes a drag.
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) { (void)table, (void)cell; }
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) { (void)table, (void)cell; }
    // The cell is leaving the screen and goes to the reuse queue.
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) { (void)table, (void)cell; }
};

enum class TableFillOrder { TopDown, BottomUp };

class TableView : public ScrollView {
  public:
    static TableView* create(TableViewDataSource* dataSource, Size viewSize);
    bool initWithViewSize(Size viewSize, Node* container) override;

    void setDataSource(TableViewDataSource* source) { dataSource_ = source; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    // Also receives the scroll notifications.
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* tableDelegate() const { return tableDelegate_; }

    // Relays the cells out when it changes.
    void setVerticalFillOrder(TableFillOrder order);
    TableFillOrder verticalFillOrder() const { return fillOrder_; }
    void setDirection(ScrollDirection direction);

    // Asks the data source again for the count, the sizes and the visible
    // cells. The distance scrolled from the first cell is kept (clamped).
    void reloadData();
    // The cell on screen for `index`, or nullptr (off screen or out of range).
    TableViewCell* cellAtIndex(int index) const;
    // Rebuilds one cell through the data source, if it is on screen.
    void updateCellAtIndex(int index);
    // A cell waiting for reuse, or nullptr. It lives at least until the end of
    // the frame, so the data source may refill it and return it.
    TableViewCell* dequeueCell();

    int numberOfCells() const { return static_cast<int>(starts_.size()) - 1; }
    // Cells on screen now.
    std::size_t cellsInUse() const { return cellsInUse_.size(); }
    // The cell index at a point of the container's space, or -1.
    int indexAtContainerPoint(Vec2 point) const;

    std::string typeName() const override { return "TableView"; }

  protected:
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void onContentOffsetChanged() override;

  private:
    bool vertical() const { return direction() != ScrollDirection::Horizontal; }
    // Distance along the direction from the first cell's edge to `point`.
    float distanceFromStart(Vec2 point) const;
    // The cell's lower-left corner in the container.
    Vec2 cellOrigin(int index) const;
    // How far the view is scrolled from the first cell's edge.
    float scrolledFromStart() const;
    Vec2 offsetForScrolled(float scrolled) const;
    void recomputeLayout();
    void layoutVisibleCells();
    void recycle(TableViewCell* cell);
    void placeCell(int index);
    void unhighlight();

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    TableFillOrder fillOrder_ = TableFillOrder::TopDown;
    // starts_[i] is where cell i begins along the direction; starts_.back()
    // is the total length.
    std::vector<float> starts_{0};
    std::map<int, Ptr<TableViewCell>> cellsInUse_;
    std::vector<Ptr<TableViewCell>> freeCells_;
    Ptr<TableViewCell> highlighted_;
    bool loaded_ = false;
    bool laying_ = false;
};

}  // namespace engine
