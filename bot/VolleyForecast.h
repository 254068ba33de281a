// What a volley fired in a given direction would do to the board: the path
// of a ball traced through the game's own block and wall shapes, and the
// volley estimated as balls following that path one after another, each
// path re-traced once a block on it breaks or a pickup is taken.
//
// A forecast works on a BoardSnapshot, a plain copy of the scene's board
// taken while the game waits for the next shot; it never changes the scene.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <vector>

class VortalinGame;

namespace bot {

// One board cell as the forecast sees it.
struct CellState {
    int kind = 0;          // _blockKind; 0 = empty
    float durability = 0;  // hit points left (breakable kinds)
    float startDurability = 0;
    bool takesDamage = false;  // breakable and its doors open this turn
    bool solid = false;        // balls bounce off it
    bool fixed = false;        // bolted or iron: never moves down
    const b2Fixture* fixture = nullptr;
};

struct BoardSnapshot {
    static constexpr int kRows = 13, kCols = 11;
    std::array<std::array<CellState, kCols>, kRows> cells{};
    std::vector<const b2Fixture*> walls;  // top, left, right: balls bounce
    const b2Fixture* bottom = nullptr;    // the bottom line: a ball lands
    b2Vec2 origin{};                      // where the volley starts, metres
    float ballRadius = 0;                 // metres
    int balls = 0;                        // ball count (total power)
    int flying = 0;                       // balls that actually fly (≤ 100)
    int breakablesLeft = 0;               // stage mode: breakables still to break, stocks included
    bool stageMode = false;

    // Copies the scene's board; the scene must outlive the snapshot's use
    // (the fixtures are the scene's own).
    static BoardSnapshot of(const VortalinGame& game);
};

// What the forecast expects of one direction.
struct Forecast {
    float damageValue = 0;  // danger removed, lower rows counting more
    float damage = 0;       // hit points removed
    int broken = 0;
    int pickups = 0;
    float danger = 0;  // what the board left behind threatens
    bool clearsStage = false;
    float landingX = 0;  // metres, where the first ball comes down

    float score() const;
};

// Traces one ball from `origin` with `velocity` (any length) and estimates a
// whole volley of the snapshot's balls.
Forecast forecastVolley(const BoardSnapshot& board, b2Vec2 velocity);

}  // namespace bot
