// Where the board's blocks come from: the per-column stocks built from a
// stage, versus or hundred-ball map, the rows classic mode generates, the
// stage rule of the rule file, the rows placed at a game's start, the number
// of stages and a stage's target score.
//
// Everything here answers plain data, a block as (kind, durability); the
// game scene turns each entry into a Block of its own column stock. The
// operations named like the scene's and the game control's do their work,
// so the scene's versions are thin loops over these answers.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "game/MapReader.h"

class mapRuleInfo;

// A block waiting to enter the board: kind 0 is an empty placeholder. The
// durability is the value to create the block with (a double kind shows it
// doubled).
struct StockEntry {
    int kind = 0;
    int durability = 0;
    bool operator==(const StockEntry&) const = default;
};

// One queue per column; index 0 of a queue enters the board first.
using ColumnStocks = std::vector<std::deque<StockEntry>>;

// One generated classic row: the entry each column gets, if any.
using ClassicRow = std::vector<std::optional<StockEntry>>;

namespace LevelSource {

// --- map files and rules (the game control's operations) ---

// Empties hGameControl's m_aMapData and fills it with the cells of the map
// file of the current mode (the hundred-ball map in eGameMode_100Ball, the
// stage map otherwise). False, with m_aMapData empty and one "[kyx]" line
// logged, when the map is refused; the stage must not start then.
bool loadMapData(int stage);

// The rule of `stage` from the rule file (stages above 1000 reuse the rules
// of 500..999), as a new autoreleased rule with the current mode's defaults
// overwritten; nullptr when the file or the entry is missing or unreadable.
mapRuleInfo* loadStageLv(int stage);
// The stage rule editor's folder (the --edit-stages option): it is searched
// before the package, so that the rules saved there are the ones played.
// Empty (the default): nothing is saved.
void setStageRuleFolder(const std::string& dir);
const std::string& stageRuleFolder();
// Writes `rule` as the entry of `stage`'s rule stage into the rule file of
// the editor's folder, starting from the rule file the game reads now (the
// folder's own, else the package's), atomically and flushed to disk. False,
// with one "[kyx]" line logged, when there is no folder or the write fails;
// the earlier file then stays whole.
bool saveStageRule(int stage, const mapRuleInfo& rule);
// The rule stage a stage is played with.
constexpr int ruleStageOf(int stage) {
    return stage > 1000 ? stage % 500 + 500 : stage;
}

// The number of stage maps: 2999, or more when maps numbered 3000 and up are
// in the package. Probed once and kept in hGameControl's m_nMaxStage.
int getMaxStage();

// --- stocks (the game scene's operations) ---

// The stocks of a map's cells (file order) on a board of `cols` columns: the
// map read backwards, so each column lists its cells from the map's bottom
// row upwards. A cell of value 0 gets initDurability + 1 on the bottom map
// row and durabilityStep more on each row above.
ColumnStocks stocksFromMap(const std::vector<MapCell>& cells, int cols, int initDurability,
                           int durabilityStep);

// Stocks of a stage or versus map, loading the map first when `load`.
// nullopt when the map is refused or, without `load`, the last loaded map is
// too short to start a board.
std::optional<ColumnStocks> getStageInfo(int stage, bool load, const mapRuleInfo& rule, int cols);

// Stocks of a hundred-ball map: the first readable map numbered from
// hGameControl's m_nNowStage up to 10; map 1 instead when that number is 0
// or none is found, and m_nNowStage then becomes 1. nullopt only when no map
// can be played, map 1 included.
std::optional<ColumnStocks> get100BallInfo(const mapRuleInfo& rule, int cols);

// Rows a game starts with: one in classic modes, eleven in the others.
int startRows(int gameMode);
// The board rows the initial filling places, in the order it places them
// (upwards); each column takes the front of its stock for each of them and
// leaves the cell empty for a placeholder. The turn counter grows by `rows`.
std::vector<int> initialFillRows(int rows, int boardRows);

// Generates the classic row of turn `turn` (the turn counter after its
// increment) on a board of `cols` columns, drawing on the engine's random
// source and updating the scene's bomb and double counters. A column whose
// stock is still empty afterwards gets a placeholder.
ClassicRow getClassicInfo(int turn, int cols, int& bombCounter, int& doubleCounter);
// The same from a random source of the caller's (the daily challenge's rows).
ClassicRow getClassicInfo(int turn, int cols, int& bombCounter, int& doubleCounter, engine::Random& random);

// The stage's target score: boardBreakables is the number of breakable
// blocks on the board, stockBreakable[col][depth] whether the block at that
// depth of that column's stock is breakable. Depths are those of column 0.
int getTargetScore(int boardBreakables, const std::vector<std::vector<bool>>& stockBreakable);

}  // namespace LevelSource
