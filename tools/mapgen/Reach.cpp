#include "Reach.h"

#include <array>

#include "Kinds.h"

namespace mapgen {

namespace {

using Field = std::array<bool, kBoardRows * kColumns>;  // true where iron stands

Field ironOnField(const StageMap& map) {
    Field iron{};
    for (int row = 0; row < map.rows() && row < kInitialRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            if (map.kind(col, row) == kIron) iron[(row + kFirstRow) * kColumns + col] = true;
    return iron;
}

// Cells reached from below the bottom row, which is open along its whole width.
Field reachedFromBottom(const Field& iron) {
    Field reached{};
    std::vector<int> todo;
    for (int col = 0; col < kColumns; ++col)
        if (!iron[col]) {
            reached[col] = true;
            todo.push_back(col);
        }
    while (!todo.empty()) {
        int cell = todo.back();
        todo.pop_back();
        int row = cell / kColumns, col = cell % kColumns;
        const int neighbours[4][2] = {{col - 1, row}, {col + 1, row}, {col, row - 1}, {col, row + 1}};
        for (const auto& [c, r] : neighbours) {
            if (c < 0 || c >= kColumns || r < 0 || r >= kBoardRows) continue;
            int next = r * kColumns + c;
            if (iron[next] || reached[next]) continue;
            reached[next] = true;
            todo.push_back(next);
        }
    }
    return reached;
}

bool hasHighIron(const StageMap& map) {
    for (int row = kHighestIronRow + 1; row < map.rows(); ++row)
        for (int col = 0; col < kColumns; ++col)
            if (map.kind(col, row) == kIron) return true;
    return false;
}

}  // namespace

std::vector<int> sealedFieldCells(const StageMap& map) {
    Field iron = ironOnField(map);
    Field reached = reachedFromBottom(iron);
    std::vector<int> sealed;
    for (int cell = 0; cell < kBoardRows * kColumns; ++cell)
        if (!iron[cell] && !reached[cell]) sealed.push_back(cell);
    return sealed;
}

bool isWinnable(const StageMap& map) {
    return !hasHighIron(map) && sealedFieldCells(map).empty();
}

int repairIron(StageMap& map) {
    int changed = 0;
    for (int row = kHighestIronRow + 1; row < map.rows(); ++row)
        for (int col = 0; col < kColumns; ++col)
            if (map.kind(col, row) == kIron) {
                map.at(col, row) = {kBoltNormal, 0};
                ++changed;
            }
    // Open one wall cell at a time: the lowest iron that borders both the
    // reached area and a sealed pocket. Each opening joins at least one pocket
    // cell to the reached area, so the loop ends.
    for (;;) {
        Field iron = ironOnField(map);
        Field reached = reachedFromBottom(iron);
        bool sealedLeft = false;
        int opening = -1;
        for (int cell = 0; cell < kBoardRows * kColumns && opening < 0; ++cell) {
            if (!iron[cell] && !reached[cell]) sealedLeft = true;
            if (!iron[cell]) continue;
            int row = cell / kColumns, col = cell % kColumns;
            bool touchesReached = row == 0, touchesSealed = false;
            const int neighbours[4][2] = {{col - 1, row}, {col + 1, row}, {col, row - 1}, {col, row + 1}};
            for (const auto& [c, r] : neighbours) {
                if (c < 0 || c >= kColumns || r < 0 || r >= kBoardRows) continue;
                int next = r * kColumns + c;
                if (iron[next]) continue;
                (reached[next] ? touchesReached : touchesSealed) = true;
            }
            if (touchesReached && touchesSealed) opening = cell;
        }
        if (opening < 0) {
            if (!sealedLeft) return changed;
            // A pocket walled by two layers of iron: open the lowest iron that
            // touches the reached area and try again.
            for (int cell = 0; cell < kBoardRows * kColumns && opening < 0; ++cell) {
                if (!iron[cell]) continue;
                int row = cell / kColumns, col = cell % kColumns;
                bool touchesReached = row == 0;
                if (col > 0 && reached[cell - 1]) touchesReached = true;
                if (col + 1 < kColumns && reached[cell + 1]) touchesReached = true;
                if (row > 0 && reached[cell - kColumns]) touchesReached = true;
                if (row + 1 < kBoardRows && reached[cell + kColumns]) touchesReached = true;
                if (touchesReached) opening = cell;
            }
            if (opening < 0) return changed;  // cannot happen: some iron always borders the reached area
        }
        map.at(opening % kColumns, opening / kColumns - kFirstRow) = {kBoltNormal, 0};
        ++changed;
    }
}

}  // namespace mapgen
