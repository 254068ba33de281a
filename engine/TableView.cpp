/*
 * Lays out a list of cells along one axis and keeps cell nodes just for the visible stretch.
 * reloadData() rebuilds starts_, the running sum of cell extents, and sets the offset;
 * onContentOffsetChanged() then leads to layoutVisibleCells(), which recycles cells that left and
 * places those that entered. Nothing is laid out before the first reloadData(). Cells move between
 * cellsInUse_ and freeCells_, and local Ptr copies hold them alive between the two. Touches are
 * turned into cell indices through the same starts_ table.
 */
#include "engine/TableView.h"

#include <algorithm>

namespace engine {

TableViewCell* TableViewCell::create() {
    return createObject<TableViewCell>();
}

TableView* TableView::create(TableViewDataSource* dataSource, Size viewSize) {
    auto* table = new TableView();
    // The reference from `new` is released by hand on failure and handed to the autorelease pool
    // on success.
    if (!table->initWithViewSize(viewSize, nullptr)) {
        table->release();
        return nullptr;
    }
    table->setDataSource(dataSource);
    table->autorelease();
    return table;
}

bool TableView::initWithViewSize(Size viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    ScrollView::setDirection(ScrollDirection::Vertical);
    return true;
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    tableDelegate_ = delegate;
    // The base class keeps its own pointer for scroll notifications, so both must be set together.
    ScrollView::setDelegate(delegate);
}

void TableView::setVerticalFillOrder(TableFillOrder order) {
    if (order == fillOrder_) return;
    fillOrder_ = order;
    if (loaded_) reloadData();
}

void TableView::setDirection(ScrollDirection direction) {
    // starts_ describes a single axis, so a table cannot scroll both ways or not at all.
    if (direction == ScrollDirection::Both || direction == ScrollDirection::None)
        direction = ScrollDirection::Vertical;
    if (direction == this->direction()) return;
    ScrollView::setDirection(direction);
    if (loaded_) reloadData();
}

// ---- geometry ----

float TableView::distanceFromStart(Vec2 point) const {
    if (!vertical()) return point.x;
    // Container y grows upwards, so a top-down table measures from the top edge, which lies at y =
    // starts_.back().
    return fillOrder_ == TableFillOrder::BottomUp ? point.y : starts_.back() - point.y;
}

Vec2 TableView::cellOrigin(int index) const {
    auto i = static_cast<std::size_t>(index);
    if (!vertical()) return {starts_[i], 0};
    if (fillOrder_ == TableFillOrder::BottomUp) return {0, starts_[i]};
    // The lower-left corner of a top-down cell is at its far end, hence i + 1: with three cells of
    // 100, cell 0 sits at y = 300 - 100 = 200.
    return {0, starts_.back() - starts_[i + 1]};
}

float TableView::scrolledFromStart() const {
    Vec2 offset = contentOffset();
    if (!vertical()) return -offset.x;
    if (fillOrder_ == TableFillOrder::BottomUp) return -offset.y;
    // With a length of 300 and a view of 150, the top of the list shows at offset -150: 300 - 150
    // - 150 = 0. offsetForScrolled() is the exact inverse, and the two must change together.
    return starts_.back() + offset.y - viewSize().height;
}

Vec2 TableView::offsetForScrolled(float scrolled) const {
    if (!vertical()) return {-scrolled, 0};
    if (fillOrder_ == TableFillOrder::BottomUp) return {0, -scrolled};
    return {0, scrolled + viewSize().height - starts_.back()};
}

int TableView::indexAtContainerPoint(Vec2 point) const {
    float d = distanceFromStart(point);
    if (numberOfCells() <= 0 || d < 0 || d >= starts_.back()) return -1;
    // Finds the first cell whose end lies beyond d, so a shared edge belongs to the later cell:
    // with starts_ {0, 100, 200} and d = 100 the result is 1. Cells of zero extent are never hit.
    auto it = std::upper_bound(starts_.begin() + 1, starts_.end(), d);
    return std::min(static_cast<int>(it - (starts_.begin() + 1)), numberOfCells() - 1);
}

void TableView::recomputeLayout() {
    int count = dataSource_ ? std::max(0, dataSource_->numberOfCellsInTableView(this)) : 0;
    // One entry more than there are cells, so starts_.back() is valid for an empty table too.
    // Extents 50, 80, 50 give {0, 50, 130, 180}.
    starts_.assign(static_cast<std::size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i) {
        Size size = dataSource_->tableCellSizeForIndex(this, i);
        // Negative sizes become 0 to keep starts_ sorted, which the binary searches rely on.
        float extent = std::max(0.0f, vertical() ? size.height : size.width);
        starts_[static_cast<std::size_t>(i) + 1] = starts_[static_cast<std::size_t>(i)] + extent;
    }
    Size view = viewSize();
    // Set on the container directly: the offset is put right by the caller.
    container()->setContentSize(vertical() ? Size{view.width, starts_.back()}
                                           : Size{starts_.back(), view.height});
}

// ---- cells ----

void TableView::reloadData() {
    // Must be measured before recomputeLayout(), because it depends on the old total length.
    float scrolled = loaded_ ? scrolledFromStart() : 0;
    // The pointers are copied out first and the map is cleared last, so it still owns the cells
    // while they are recycled.
    std::vector<TableViewCell*> shown;
    for (auto& [index, cell] : cellsInUse_) shown.push_back(cell.get());
    for (TableViewCell* cell : shown) recycle(cell);
    cellsInUse_.clear();
    recomputeLayout();
    loaded_ = true;
    // No cell is placed here directly; that happens when the offset change reaches
    // onContentOffsetChanged(), which needs loaded_ to be true by now.
    setContentOffset(offsetForScrolled(scrolled));
}

TableViewCell* TableView::cellAtIndex(int index) const {
    auto it = cellsInUse_.find(index);
    return it == cellsInUse_.end() ? nullptr : it->second.get();
}

void TableView::updateCellAtIndex(int index) {
    if (index < 0 || index >= numberOfCells()) return;
    // The old cell goes to the reuse queue before the source is asked, so the source may dequeue
    // and refill that same cell. Its size is not asked again; a changed extent needs reloadData().
    if (TableViewCell* old = cellAtIndex(index)) {
        Ptr<TableViewCell> keep(old);
        cellsInUse_.erase(index);
        recycle(old);
    }
    float from = scrolledFromStart(), to = from + (vertical() ? viewSize().height : viewSize().width);
    auto i = static_cast<std::size_t>(index);
    if (starts_[i + 1] > from && starts_[i] < to) placeCell(index);
}

TableViewCell* TableView::dequeueCell() {
    if (freeCells_.empty()) return nullptr;
    Ptr<TableViewCell> cell = std::move(freeCells_.back());
    freeCells_.pop_back();
    // Replaces the queue's reference, which ends with the local Ptr, by an autoreleased one, so
    // the returned pointer outlives this function.
    cell->retain();
    cell->autorelease();
    return cell.get();
}

void TableView::recycle(TableViewCell* cell) {
    // Holds the cell while it loses its parent and before the queue takes it. The delegate is told
    // while the index is still valid; it becomes -1 afterwards.
    Ptr<TableViewCell> keep(cell);
    if (highlighted_ == cell) unhighlight();
    if (tableDelegate_) tableDelegate_->tableCellWillRecycle(this, cell);
    // With cleanup: a cell off screen runs no actions or timers.
    cell->removeFromParent(true);
    cell->setIndex(-1);
    freeCells_.push_back(cell);
}

void TableView::placeCell(int index) {
    TableViewCell* cell = dataSource_ ? dataSource_->tableCellAtIndex(this, index) : nullptr;
    if (!cell) return;
    Ptr<TableViewCell> keep(cell);
    // A source that hands back a waiting cell without dequeuing it, or one
    // still showing another index, must not leave it listed twice.
    std::erase_if(freeCells_, [cell](const Ptr<TableViewCell>& c) { return c.get() == cell; });
    if (cell->index() >= 0 && cell->index() != index && cellAtIndex(cell->index()) == cell)
        cellsInUse_.erase(cell->index());
    cell->setIndex(index);
    cell->setPosition(cellOrigin(index));
    if (cell->parent() != container()) {
        if (cell->parent()) cell->removeFromParent(false);
        container()->addChild(cell);
    }
    // Overwrites any entry at this index without recycling it, so callers make sure the place is
    // free first.
    cellsInUse_[index] = cell;
}

void TableView::onContentOffsetChanged() {
    // laying_ stops an offset change made during layout, for instance from a data source callback,
    // from starting a second layout inside the first.
    if (loaded_ && !laying_) layoutVisibleCells();
}

void TableView::layoutVisibleCells() {
    laying_ = true;
    const int count = numberOfCells();
    float from = scrolledFromStart(), to = from + (vertical() ? viewSize().height : viewSize().width);
    // `first` is the first cell ending after `from` and `last` is the last one starting before
    // `to`. With starts_ {0, 100, 200, 300} and a view from 100 to 250, that gives cells 1 to 2;
    // cells that merely touch an edge stay out.
    int first =
        static_cast<int>(std::upper_bound(starts_.begin() + 1, starts_.end(), from) - (starts_.begin() + 1));
    int last = static_cast<int>(std::lower_bound(starts_.begin(), starts_.end(), to) - starts_.begin()) - 1;
    last = std::min(last, count - 1);

    // Collected first because erasing from cellsInUse_ while looping over it would break the
    // iteration. Recycling before placing lets the source reuse these cells at once.
    std::vector<TableViewCell*> leaving;
    for (auto& [index, cell] : cellsInUse_)
        if (index < first || index > last) leaving.push_back(cell.get());
    for (TableViewCell* cell : leaving) {
        Ptr<TableViewCell> keep(cell);
        cellsInUse_.erase(cell->index());
        recycle(cell);
    }
    for (int i = first; i <= last; ++i)
        if (!cellsInUse_.count(i)) placeCell(i);
    laying_ = false;
}

// ---- touches ----

bool TableView::onTouchBegan(Touch* touch, Event* event) {
    if (!ScrollView::onTouchBegan(touch, event)) return false;
    // A point outside all cells gives index -1, which cellAtIndex() answers with nullptr, so no
    // separate check is needed.
    if (TableViewCell* cell = cellAtIndex(indexAtContainerPoint(containerPointAt(touch->location())))) {
        highlighted_ = cell;
        if (tableDelegate_) tableDelegate_->tableCellHighlight(this, cell);
    }
    return true;
}

void TableView::onTouchMoved(Touch* touch, Event* event) {
    ScrollView::onTouchMoved(touch, event);
    if (isTouchMoved()) unhighlight();
}

void TableView::onTouchEnded(Touch* touch, Event* event) {
    // Read before the base class handles the end of the touch and may change its drag state. The
    // Ptr below keeps the table alive if a callback removes it.
    const bool tap = isDragTouch(touch) && !isTouchMoved();
    Ptr<TableView> keepAlive(this);
    ScrollView::onTouchEnded(touch, event);
    unhighlight();
    if (!tap || !tableDelegate_) return;
    // Looks up the cell under the finger now, which need not be the one highlighted when the touch
    // began.
    if (TableViewCell* cell = cellAtIndex(indexAtContainerPoint(containerPointAt(touch->location()))))
        tableDelegate_->tableCellTouched(this, cell);
}

void TableView::onTouchCancelled(Touch* touch, Event* event) {
    ScrollView::onTouchCancelled(touch, event);
    unhighlight();
}

void TableView::unhighlight() {
    if (!highlighted_) return;
    Ptr<TableViewCell> cell = highlighted_;
    // Cleared before the delegate is called, so a nested call finds nothing to do; the local Ptr
    // keeps the cell alive meanwhile.
    highlighted_.reset();
    if (tableDelegate_) tableDelegate_->tableCellUnhighlight(this, cell.get());
}

}  // namespace engine
