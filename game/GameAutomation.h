// What the automation runner and the tests need of the game scene: entering a
// game straight from a script, the scene's fields in the state dump, and
// filling a board with chosen blocks.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/Block.h"

class VortalinGame;

// One block to place: cell, kind and durability (before any doubling).
struct BoardCell {
    int col = 0;
    int row = 0;
    _blockKind kind = eBlock_Normal;
    int durability = 1;
};

// Places the blocks on the scene's board and re-tints it; cells that are
// occupied or outside the board are skipped. Returns how many were placed.
int placeBlocks(VortalinGame* game, const std::vector<BoardCell>& cells);

// `start classic`, `start stage N`, `start hundred`: the game as a menu
// starts it. False with a message for anything else and for a game that
// cannot start (a stage whose map is refused).
bool startGameFromScript(const std::vector<std::string>& words, std::string& error);

// Sets dump["game"]: null outside a game, else the scene's state.
void addGameToDump(rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc);
