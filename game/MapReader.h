// Readers of the level files in the package: the stage and hundred-ball map
// files (an INI-like tile-map export with two tile layers, CR LF line ends)
// and the stage rule file. They turn text into plain data and know nothing
// of blocks or the board; LevelSource builds the game's stocks from it.
//
// A map the game cannot play whole is refused rather than read in part: the
// reader answers nullopt and logs exactly one "[kyx]" line saying why, so a
// stage never starts on a half-filled board.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "progress/MapCell.h"

// Every map is this wide; cells get their column from their index in the
// file, not from the header.
inline constexpr int kMapColumns = 11;
// Rows a stage places on the board at its start, so the fewest a map may have.
inline constexpr int kMapMinRows = 11;

// The [header] section as written; fields absent from the file stay 0 or "".
struct MapHeader {
    int width = 0;
    int height = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    std::string orientation;
};

struct MapData {
    MapHeader header;
    // Layer 1's kind with layer 2's value, in file order: top row first, each
    // row left to right.
    std::vector<MapCell> cells;

    int rowCount() const { return static_cast<int>((cells.size() + kMapColumns - 1) / kMapColumns); }
    // Row 0 is the top row of the file.
    const MapCell& at(int col, int fileRow) const { return cells[fileRow * kMapColumns + col]; }
};

// The four integers of a "stageinfo" entry, in file order.
struct StageRule {
    int initBall = 0;
    int initDurability = 0;
    int durabilityStep = 0;
    int rowsPerTurn = 0;
    bool operator==(const StageRule&) const = default;
};

namespace MapReader {

// "map/mapdata%d.txt" with the stage number, the map of a stage (and of a versus match).
std::string stageMapName(int stage);
// "map/mapdata100ball_%d.txt" with the map number.
std::string hundredBallMapName(int number);
// "map/gamedata_savelv.txt".
std::string stageRuleFileName();

// Reads the two tile layers in lock-step: the n-th value of "Tile Layer 1"
// is a cell's kind, the n-th of "Tile Layer 2" its value. Refuses (nullopt,
// one "[kyx]" line naming `what`) a text that lacks either layer, whose
// layer 2 has fewer values than layer 1, that holds anything but digits
// where a value belongs (a value at the start of a row line may have at most
// three digits), or that has fewer than kMapMinRows rows.
std::optional<MapData> parseMap(std::string_view text, const std::string& what);
// The named map through the file utility; a missing or unreadable file is
// refused like a bad text.
std::optional<MapData> readMap(const std::string& name);

// The rule of `stage` (taken as it is; the caller maps high stages onto the
// rules they reuse): the first "stageinfo<stage>" key not followed by a
// further digit, one separator character, then four integers each ended by a
// comma. nullopt when the key is absent (silently) or its entry is not four
// such integers (one "[kyx]" line).
std::optional<StageRule> parseStageRule(std::string_view text, int stage);

// The rule file's text with the entry of `stage` set to `rule`: an entry
// already there is replaced up to its line end; a new one goes before the
// first entry of a higher stage (CR LF ended), so that the entries stay in
// increasing stage order and every other byte is kept.
std::string withStageRule(std::string_view text, int stage, const StageRule& rule);

}  // namespace MapReader
