// A stage map in memory and its two text forms: the map file the game reads
// (an INI-like export with two tile layers, CR LF line ends) and the stage rule
// file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mapgen {

constexpr int kColumns = 11;
constexpr int kBoardRows = 13;                        // rows of the play field, row 0 at the bottom
constexpr int kInitialRows = 11;                      // map rows placed on the field when a stage starts
constexpr int kFirstRow = kBoardRows - kInitialRows;  // the field row the map's bottom row starts on

struct Cell {
    int kind = 0;
    int value = 0;  // durability; 0 lets the stage rule decide
    bool operator==(const Cell&) const = default;
};

// An 11-column map; row 0 is the bottom row, the first to reach the player.
class StageMap {
  public:
    explicit StageMap(int rows = 0) : rows_(rows), cells_(static_cast<size_t>(rows) * kColumns) {}

    int rows() const { return rows_; }
    Cell& at(int col, int row) { return cells_[static_cast<size_t>(row) * kColumns + col]; }
    const Cell& at(int col, int row) const { return cells_[static_cast<size_t>(row) * kColumns + col]; }
    int kind(int col, int row) const { return at(col, row).kind; }

    // Grows or shrinks at the top; new rows are empty.
    void resize(int rows) {
        rows_ = rows;
        cells_.resize(static_cast<size_t>(rows) * kColumns);
    }

    bool operator==(const StageMap&) const = default;

  private:
    int rows_;
    std::vector<Cell> cells_;
};

// The four integers of a stage rule, in file order.
struct Rule {
    int balls = 10;
    int baseDurability = 0;  // a 0 cell on map row k gets base + k * step + 1
    int durabilityStep = 0;
    int rowsPerTurn = 1;  // stored by the game, no effect on play
    bool operator==(const Rule&) const = default;
};

// Durability a block gets in the game: its own value, or the rule's row formula.
int durabilityOf(const Cell& cell, int row, const Rule& rule);

std::string writeMapText(const StageMap& map);

// One "stageinfo%d" line per rule, for stages 1 … rules.size() in order.
std::string writeRuleText(const std::vector<Rule>& rules);

// The rule stage a map stage is played with.
constexpr int ruleStageOf(int stage) {
    return stage > 1000 ? stage % 500 + 500 : stage;
}

}  // namespace mapgen
