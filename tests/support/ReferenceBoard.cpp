/*
 * Builds repeatable boards and ball volleys from a seed, so that runs can be compared.
 * startVolleyGame is the full path: it starts a game, replaces its board, lets the blocks appear
 * and launches the balls. Board and volley use separate random generators, and the order of draws
 * is part of the result: adding, removing or swapping one changes every later value. The listener
 * and stepWorld serve for stepping a Box2D world directly, with the ball speed held constant in
 * the same measure the launch uses.
 */
#include "tests/support/ReferenceBoard.h"

#include <cmath>
#include <utility>

#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "tests/support/GameScene.h"

namespace reference {

namespace {

// Drawn by uniform index, so repeats act as weights: six entries in ten are normal blocks and each
// triangle has one.
constexpr _blockKind kKinds[] = {
    eBlock_Normal, eBlock_Normal,     eBlock_Normal,     eBlock_Normal,     eBlock_Normal,
    eBlock_Normal, eBlock_TriangleBL, eBlock_TriangleBR, eBlock_TriangleTR, eBlock_TriangleTL,
};
constexpr int kKindCount = sizeof(kKinds) / sizeof(kKinds[0]);
constexpr std::uint16_t kBallCategory = 0x0002;

b2Body* ballBodyOf(b2Contact* contact) {
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()}) {
        // Compares the whole category, not a single bit, so a fixture with further bits set does
        // not count as a ball. Fixture A is tried first.
        if (fixture->GetFilterData().categoryBits == kBallCategory) return fixture->GetBody();
    }
    return nullptr;
}

// Speed here is |x| + |y|, not the length of the vector. A velocity of (3, 4) sums to 7 and is
// scaled by kBallSpeed / 7, which keeps its direction and brings the sum back to kBallSpeed. A
// ball at rest has no direction to keep and would divide by zero, so it is left alone.
void keepSpeed(b2Contact* contact) {
    b2Body* ball = ballBodyOf(contact);
    if (!ball) return;
    const b2Vec2 v = ball->GetLinearVelocity();
    const float l1 = std::fabs(v.x) + std::fabs(v.y);
    if (l1 == 0) return;
    ball->SetLinearVelocity((VortalinGame::kBallSpeed / l1) * v);
}

}  // namespace

std::vector<BoardCell> volleyBoard(std::uint64_t seed) {
    engine::Random random(seed);
    std::vector<BoardCell> cells;
    // Rows 0 and 1 stay empty, which guarantees launchVolley free cells to start balls from.
    for (int row = 2; row < VortalinGame::kMaxRows; ++row) {
        for (int col = 0; col < VortalinGame::kMaxCols; ++col) {
            // Kind and durability are drawn even for a cell left empty. Each cell thus takes three
            // draws, and changing the fill share of 0.7 alters which cells are filled but not what
            // the others hold.
            const bool filled = random.unit() < 0.7f;
            const _blockKind kind = kKinds[random.range(0, kKindCount - 1)];
            const int durability = random.range(1, 30);
            if (filled) cells.push_back({col, row, kind, durability});
        }
    }
    return cells;
}

std::vector<BoardCell> fullBoard(std::uint64_t seed) {
    engine::Random random(seed);
    std::vector<BoardCell> cells;
    for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
        for (int col = 0; col < VortalinGame::kMaxCols; ++col) {
            // Braces evaluate left to right, so the kind is always drawn before the durability.
            cells.push_back({col, row, kKinds[random.range(0, kKindCount - 1)], random.range(1, 999)});
        }
    }
    return cells;
}

void placeVolleyBoard(VortalinGame* game, std::uint64_t seed) {
    // The game as a menu starts it has a board, balls and a start banner of
    // its own: the reference volley replaces them.
    game->startCallback();
    game->removeAllBalls();
    game->clearBoard();
    placeBlocks(game, volleyBoard(seed));
}

std::vector<engine::PhysicsSprite*> startVolley(VortalinGame* game, std::uint64_t seed, int count) {
    placeVolleyBoard(game, seed);
    // A player shoots at a board that has finished appearing.
    support::runFrames(kAppearFrames);
    return launchVolley(game, seed, count);
}

// Needs at least one free cell, since the index range runs to size - 1. Cells are picked with
// replacement, so several balls may start in the same one.
std::vector<engine::PhysicsSprite*> launchVolley(VortalinGame* game, std::uint64_t seed, int count) {
    std::vector<engine::Vec2> freeCells;
    for (int row = 0; row < VortalinGame::kMaxRows; ++row) {
        for (int col = 0; col < VortalinGame::kMaxCols; ++col) {
            if (!game->blockAt(col, row)) freeCells.push_back(game->cellCenter(col, row));
        }
    }

    // A stream of its own, so the volley does not shift the game's draws.
    engine::Random random(seed + 1);
    game->setGameOrder(eGameOrder_Shoot);
    std::vector<engine::PhysicsSprite*> balls;
    for (int i = 0; i < count; ++i) {
        const engine::Vec2 cell = freeCells[random.range(0, static_cast<int>(freeCells.size()) - 1)];
        const engine::Vec2 pos{cell.x + random.range(-18.0f, 18.0f), cell.y + random.range(-18.0f, 18.0f)};
        // Upwards, between 15° and 165°, so the volley starts into the board.
        const float angle = random.range(15.0f, 165.0f) * 3.14159265f / 180;
        b2Vec2 v(std::cos(angle), std::sin(angle));
        // Scales to the same |x| + |y| sum that keepSpeed maintains: at 45° each component is half
        // of kBallSpeed, at 90° y has all of it.
        v *= VortalinGame::kBallSpeed / (std::fabs(v.x) + std::fabs(v.y));

        engine::PhysicsSprite* ball = game->addBallSpriteAtPosition(pos);
        // Tags count down to kTagBallFlying + 1: three balls get +3, +2 and +1.
        ball->setTag(VortalinGame::kTagBallFlying + count - i);
        ball->setVisible(true);
        ball->getB2Body()->SetEnabled(true);
        ball->getB2Body()->SetLinearVelocity(v);
        balls.push_back(ball);
    }
    game->m_vShotOrigin = game->m_vLaunchPos;
    return balls;
}

VortalinGame* startVolleyGame(std::vector<engine::PhysicsSprite*>* balls, std::uint64_t seed, int count) {
    VortalinGame* game = support::startGame(eGameMode_Classic11, kVolleyBallKind);
    std::vector<engine::PhysicsSprite*> flying = startVolley(game, seed, count);
    // `balls` may be null when the caller needs only the game.
    if (balls) *balls = std::move(flying);
    return game;
}

// Disabled bodies are skipped, so a ball counts only while it takes part in the simulation.
int ballsInWorld(VortalinGame* game) {
    int balls = 0;
    for (const b2Body* body = game->world()->GetBodyList(); body; body = body->GetNext())
        balls += body->GetType() == b2_dynamicBody && body->IsEnabled();
    return balls;
}

// Runs before the solver handles the new contact; EndContact rescales again once the fixtures
// part, because the bounce may have changed the speed.
void SpeedKeepingListener::BeginContact(b2Contact* contact) {
    keepSpeed(contact);
}

void SpeedKeepingListener::EndContact(b2Contact* contact) {
    keepSpeed(contact);
}

void stepWorld(b2World& world) {
    // A fixed step with 5 velocity and 1 position iterations. Changing any of them changes the
    // trajectories.
    world.Step(0.016f, 5, 1);
}

}  // namespace reference
