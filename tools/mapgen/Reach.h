// Whether a stage can be won at all as far as iron goes. Iron is bolted and
// unbreakable, so the cells it occupies on the field are fixed walls for the
// whole stage; every other cell is at worst a breakable block that balls clear
// on their way. A stage is sound when every non-iron field cell connects to the
// open bottom through side-sharing non-iron cells: two iron blocks that touch
// only at a corner leave no gap a ball fits through.
#pragma once

#include "MapText.h"

namespace mapgen {

// Highest map row that may hold iron. Iron never moves, so iron high up would
// hold back the blocks that enter its column from the top; rows above the
// first eleven never reach the field as iron at all.
constexpr int kHighestIronRow = 8;

// The field cells no ball can ever reach, as (column, field row) pairs packed
// as row * kColumns + column; empty when the map is sound.
std::vector<int> sealedFieldCells(const StageMap& map);

// True when no field cell is sealed off and no iron sits above kHighestIronRow.
bool isWinnable(const StageMap& map);

// Makes a map winnable by turning offending iron into bolted breakable blocks,
// the wall that opens first being the one nearest the bottom and the left.
// Returns how many cells it changed (0 for a map that was already sound).
int repairIron(StageMap& map);

}  // namespace mapgen
