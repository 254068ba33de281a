// The reference scenes that the tests and the benchmarks share, so that what
// is measured is what is tested: a volley of a hundred balls flying through a
// board filled at 70 %, and a full board of numbered blocks for pictures.
// They live with the tests, not in the shipped game.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "game/GameAutomation.h"

class VortalinGame;

namespace engine {
class PhysicsSprite;
}

namespace reference {

inline constexpr std::uint64_t kVolleySeed = 20240707;
inline constexpr int kVolleyBalls = 100;
// The smallest ball kind: 14 px circles.
inline constexpr int kVolleyBallKind = 0;

// Rows 2 … 12 of the 11 × 13 board, each cell filled with a chance of 70 %
// by squares and triangles of durability 1 … 30; rows 0 and 1 stay empty.
// The same seed gives the same board.
std::vector<BoardCell> volleyBoard(std::uint64_t seed = kVolleySeed);

// All 143 cells filled with numbered squares and triangles.
std::vector<BoardCell> fullBoard(std::uint64_t seed = kVolleySeed);

// Frames a fresh board takes to appear (its blocks fade in for 0.6 s).
inline constexpr int kAppearFrames = 40;

// The two halves of startVolley: volleyBoard(seed) in place of the game's
// board and balls, then the balls set flying with the game order at Shoot.
void placeVolleyBoard(VortalinGame* game, std::uint64_t seed = kVolleySeed);
std::vector<engine::PhysicsSprite*> launchVolley(VortalinGame* game, std::uint64_t seed = kVolleySeed,
                                                 int balls = kVolleyBalls);

// Puts volleyBoard(seed) on the game's empty board, lets it finish
// appearing as a player would, and sets `balls` balls
// (a hundred unless told) flying from the free cells, velocities of L1
// length 60 pointing upwards, with the game order at Shoot. The scene must
// have been built with ball kind kVolleyBallKind. Returns the balls in flight.
std::vector<engine::PhysicsSprite*> startVolley(VortalinGame* game, std::uint64_t seed = kVolleySeed,
                                                int balls = kVolleyBalls);

// A classic game scene of ball kind kVolleyBallKind, started by
// support::startGame after a support::resetGame, with startVolley(seed) run
// on it with `count` balls. `balls`, when given, receives the balls in flight.
VortalinGame* startVolleyGame(std::vector<engine::PhysicsSprite*>* balls = nullptr,
                              std::uint64_t seed = kVolleySeed, int count = kVolleyBalls);

// Bodies of balls still in the world (landed balls leave it).
int ballsInWorld(VortalinGame* game);

// The only game rule the bare physics keeps: a touching ball is brought back
// to L1 speed 60, so that restitution and rounding cannot speed the balls up.
// Nothing is recorded, no block is ever hit. Install it on the game's world
// (world->SetContactListener) to step the reference scene with no game code.
class SpeedKeepingListener : public b2ContactListener {
  public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
};

// One step of the bare world exactly as the scene steps it at speed 1.
void stepWorld(b2World& world);

}  // namespace reference
