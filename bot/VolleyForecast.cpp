/*
 * Predicts what a volley would do to the board without stepping the physics world.
 * BoardSnapshot::of copies the block states and borrows fixture pointers from the game's world, so
 * a snapshot is good only while those bodies exist and stay put. forecastVolley keeps its own
 * durabilities and works in rounds: trace follows one ball by shape casts, the damage is applied
 * for as many balls as would share that path, and the next round traces the changed board. The
 * totals end up in a Forecast, whose score lets angles be compared.
 */
#include "bot/VolleyForecast.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>

#include "engine/PhysicsSprite.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"

namespace bot {
namespace {

constexpr float kBallSpeed = VortalinGame::kBallSpeed;
// Far enough to cross the whole field in one cast, metres.
constexpr float kCastLength = 60;
// A ball that bounces this often without coming down is left where it is.
constexpr int kMaxSegments = 40;
// Re-traces per volley; the rest of the balls follow the last path.
constexpr int kMaxPaths = 24;
// Half the diagonal of a 64-pixel cell, metres.
constexpr float kCellReach = 1.4143f;

// The velocity rules the scene applies at each contact: L1 length 60, and
// never closer than 5 units to an axis.
b2Vec2 rescaled(b2Vec2 v) {
    const float l1 = std::fabs(v.x) + std::fabs(v.y);
    return l1 == 0 ? v : b2Vec2(v.x * kBallSpeed / l1, v.y * kBallSpeed / l1);
}

// The small component is raised first and the sum restored afterwards: (2, 58) becomes (5, 58),
// then about (4.76, 55.24). A component of exactly 0 takes the negative side, so a ball going
// straight up leaves a contact drifting left.
b2Vec2 afterContact(b2Vec2 v) {
    v = rescaled(v);
    if (std::fabs(v.x) < 5) {
        v.x = v.x > 0 ? 5.0f : -5.0f;
    } else if (std::fabs(v.y) < 5) {
        v.y = v.y > 0 ? 5.0f : -5.0f;
    }
    return rescaled(v);
}

bool isPickup(int kind) {
    return kind >= eBlock_AddBall1 && kind <= eBlock_AddBall3;
}

// Lower rows are closer to ending the game, so work done there is worth more.
float rowWeight(int row) {
    // Row 0 weighs 196, row 4 weighs 100 and row 10 only 16.
    return static_cast<float>((14 - row) * (14 - row));
}

// How much a block left in `row` after the volley threatens the next turns.
float rowDanger(int row) {
    // Used as a penalty: a block left in row 0 costs at least 1000, far more than the 196 + 98
    // earned by wearing one down there and breaking it. From row 5 up, leftovers cost nothing.
    switch (row) {
        case 0:
        case 1:
            return 1000;
        case 2:
            return 60;
        case 3:
            return 10;
        case 4:
            return 2;
        default:
            return 0;
    }
}

// The part of a cell that changes during a forecast. It is kept apart from the snapshot so that
// one snapshot can serve many angles.
struct Live {
    float durability = 0;
    bool present = false;
};
using LiveBoard = std::array<std::array<Live, BoardSnapshot::kCols>, BoardSnapshot::kRows>;

// A row of −1 means no cell, as when the ball meets a wall.
struct CellRef {
    int row = -1, col = -1;
};

// A cell appears once per contact, so a block struck twice is listed twice and counts double.
// `landed` stays false when the trace ends before the bottom line.
struct Path {
    std::vector<CellRef> hits;     // damaging contacts, in order
    std::vector<CellRef> sensors;  // sensor blocks passed, in order
    bool landed = false;
    float landingX = 0;
};

// A swept circle against one fixture: the fraction of `translation` at
// which they touch, or a negative value when they do not.
float sweep(const b2Fixture* fixture, const b2CircleShape& ball, b2Vec2 from, b2Vec2 translation,
            b2Vec2& normal) {
    // The fixture stands still and the ball moves. `normal` is written only on a hit, so callers
    // must check the result before using it.
    b2ShapeCastInput input;
    input.proxyA.Set(fixture->GetShape(), 0);
    input.transformA = fixture->GetBody()->GetTransform();
    input.proxyB.Set(&ball, 0);
    input.transformB.Set(from, 0);
    input.translationB = translation;
    b2ShapeCastOutput output;
    if (!b2ShapeCast(&output, &input)) return -1;
    normal = output.normal;
    return output.lambda;
}

// Follows a single ball from contact to contact until it lands, meets a deflector, finds nothing
// ahead or uses up its segments. `live` is only read: a block stays in place for the whole path
// even if this ball would break it, and the caller does the breaking.
Path trace(const BoardSnapshot& board, const LiveBoard& live, b2Vec2 p, b2Vec2 v) {
    Path path;
    b2CircleShape ball;
    ball.m_radius = board.ballRadius;
    // The surface just bounced off is left out of the next cast, since the ball still touches it
    // and could hit it again at once.
    const b2Fixture* last = nullptr;
    std::vector<const b2Fixture*> fixed = board.walls;
    if (board.bottom) fixed.push_back(board.bottom);

    for (int segment = 0; segment < kMaxSegments; ++segment) {
        b2Vec2 dir = v;
        if (dir.Normalize() == 0) break;
        const b2Vec2 translation = kCastLength * dir;
        // A fraction of the cast, so 1 is the full 60 m. It shrinks as nearer solid contacts are
        // found.
        float best = 1;
        const b2Fixture* hit = nullptr;
        CellRef hitCell;
        b2Vec2 hitNormal(0, 0);
        struct Pass {
            float lambda;
            CellRef cell;
        };
        std::vector<Pass> passes;

        for (const b2Fixture* wall : fixed) {
            if (wall == last) continue;
            b2Vec2 n;
            const float lambda = sweep(wall, ball, p, translation, n);
            if (lambda >= 0 && lambda < best) best = lambda, hit = wall, hitNormal = n, hitCell = {};
        }
        const float reach = kCellReach + board.ballRadius;
        for (int row = 0; row < BoardSnapshot::kRows; ++row) {
            for (int col = 0; col < BoardSnapshot::kCols; ++col) {
                const CellState& cell = board.cells[row][col];
                if (!live[row][col].present || !cell.fixture || cell.fixture == last) continue;
                const b2Vec2 rel = cell.fixture->GetBody()->GetPosition() - p;
                const float along = b2Dot(rel, dir);
                // A cheap test before the costly cast. As `dir` has unit length, the dot product
                // is the distance ahead and the cross product the distance to the side. With a
                // ball radius of 0.3 the reach is about 1.71, so a cell whose centre is 2 m off
                // the line is skipped. Cells beyond the nearest solid hit so far cannot matter
                // either.
                if (along < -reach || along > best * kCastLength + reach ||
                    std::fabs(b2Cross(dir, rel)) > reach) {
                    continue;
                }
                b2Vec2 n;
                const float lambda = sweep(cell.fixture, ball, p, translation, n);
                if (lambda < 0) continue;
                if (cell.solid) {
                    if (lambda < best) best = lambda, hit = cell.fixture, hitNormal = n, hitCell = {row, col};
                } else {
                    // Sensors do not stop the ball, and a nearer solid block may still turn up, so
                    // which of them are really passed is settled after the scan.
                    passes.push_back({lambda, {row, col}});
                }
            }
        }

        std::stable_sort(passes.begin(), passes.end(),
                         [](const Pass& a, const Pass& b) { return a.lambda < b.lambda; });
        for (const Pass& pass : passes) {
            // Being sorted, the first pass at or beyond the solid hit ends the list: with a hit at
            // 0.3, passes at 0.1 and 0.25 count and one at 0.4 does not.
            if (pass.lambda >= best) break;
            path.sensors.push_back(pass.cell);
            // A deflector sends the ball off at random: what follows cannot be foreseen.
            if (board.cells[pass.cell.row][pass.cell.col].kind == eBlock_Random) return path;
        }
        if (!hit) break;
        p += best * translation;
        if (hit == board.bottom) {
            path.landed = true;
            path.landingX = p.x;
            return path;
        }
        if (hitCell.row >= 0 && board.cells[hitCell.row][hitCell.col].takesDamage)
            path.hits.push_back(hitCell);
        if (b2Dot(hitNormal, dir) > 0) hitNormal = -hitNormal;
        // Mirrors the velocity about the contact surface, then applies the speed rules: (20, 40)
        // against a level ceiling leaves as (20, −40).
        v = afterContact(v - 2 * b2Dot(v, hitNormal) * hitNormal);
        last = hit;
    }
    return path;
}

}  // namespace

// Cells without an image or a body keep their default state and play no part in the forecast.
BoardSnapshot BoardSnapshot::of(const VortalinGame& game) {
    BoardSnapshot board;
    for (int row = 0; row < kRows && row < VortalinGame::kMaxRows; ++row) {
        for (int col = 0; col < kCols && col < VortalinGame::kMaxCols; ++col) {
            const Block* block = game.blockAt(col, row);
            if (!block || !block->m_pBlockImg || !block->m_pBlockImg->getB2Body()) continue;
            CellState& cell = board.cells[row][col];
            cell.kind = block->m_eKind;
            // Only the first fixture of the body is taken, so that one shape stands for the block.
            cell.fixture = block->m_pBlockImg->getB2Body()->GetFixtureList();
            cell.solid = Block::isCollisionKind(block->m_eKind);
            // Kept separate from `solid`: a block closed on this turn can still turn the ball
            // while losing nothing.
            cell.takesDamage = block->isBreakBlock() && !block->isClosedOnTurn(game.m_nTurnCount);
            cell.fixed = block->m_bNonMove;
            cell.durability = cell.startDurability = static_cast<float>(std::max(block->m_nDurability, 0));
        }
    }
    if (b2World* world = game.world()) {
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            // The user data is read as a Node, so a body in this world must store a node or null
            // there. Walls and the bottom line are then told apart by tag.
            const auto* sprite = reinterpret_cast<const engine::Node*>(body->GetUserData().pointer);
            if (!sprite || !body->GetFixtureList()) continue;
            const int tag = sprite->tag();
            if (tag == VortalinGame::kTagTopWall || tag == VortalinGame::kTagLeftWall ||
                tag == VortalinGame::kTagRightWall) {
                board.walls.push_back(body->GetFixtureList());
            } else if (tag == VortalinGame::kTagBottomLine) {
                board.bottom = body->GetFixtureList();
            }
        }
    }
    const float ptm = VortalinGame::kPtmRatio;
    board.origin.Set(game.m_vLaunchPos.x / ptm, game.m_vLaunchPos.y / ptm);
    // The ball size is a diameter in pixels: 20 at 32 pixels per metre gives a radius of 0.3125.
    board.ballRadius = game.m_fBallSize / 2 / ptm;
    board.balls = static_cast<int>(game.m_aBall.size());
    board.flying = std::min(board.balls, VortalinGame::kMaxFlyingBalls);
    board.stageMode = game.m_nGameMode == eGameMode_Stage;
    board.breakablesLeft = std::max(game.m_nTargetCount - game.m_nProgressCount, 0);
    return board;
}

// A pickup is worth 20 points of damage value, and clearing the stage adds a million, which
// outweighs ordinary differences in damage and danger.
float Forecast::score() const {
    return damageValue + 0.5f * static_cast<float>(broken) + 20.0f * static_cast<float>(pickups) - danger +
           (clearsStage ? 1e6f : 0.0f);
}

// Balls are handled in groups, because those on the same path do the same thing until a block
// breaks or a pickup is taken.
Forecast forecastVolley(const BoardSnapshot& board, b2Vec2 velocity) {
    LiveBoard live{};
    for (int row = 0; row < BoardSnapshot::kRows; ++row) {
        for (int col = 0; col < BoardSnapshot::kCols; ++col) {
            const CellState& cell = board.cells[row][col];
            live[row][col] = {cell.durability, cell.kind != eBlock_None && cell.fixture};
        }
    }
    Forecast forecast;
    forecast.landingX = board.origin.x;
    // Without balls nothing is traced and the leftover danger is not added up.
    if (board.flying <= 0) return forecast;
    // Only some of the balls are simulated, so each carries a share of the whole: 90 balls with 30
    // flying hit for 3 apiece.
    const float power = static_cast<float>(board.balls) / static_cast<float>(board.flying);
    int brokenBreakables = 0;

    auto breakCell = [&](int row, int col) {
        live[row][col].present = false;
        ++forecast.broken;
        forecast.damageValue += 0.5f * rowWeight(row);
        // Only these kinds count towards the stage target, while `broken` counts whatever was
        // destroyed.
        if (Block::isBreakKind(board.cells[row][col].kind)) ++brokenBreakables;
    };
    auto damage = [&](int row, int col, float amount) {
        Live& cell = live[row][col];
        if (!cell.present || amount <= 0) return;
        // Capped at what the block has left, so excess hits earn nothing. The value is the share
        // of the starting durability: 5 off a block that began at 20 in row 4 earns 100 × 5 / 20 =
        // 25. A block with no durability breaks on any positive amount.
        const float done = std::min(cell.durability, amount);
        cell.durability -= done;
        forecast.damage += done;
        forecast.damageValue += rowWeight(row) * done / std::max(board.cells[row][col].startDurability, 1.0f);
        if (cell.durability > 0) return;
        // Must come before the bomb's row is cleared: the bomb is then no longer present and is
        // not broken twice.
        breakCell(row, col);
        // A fire bomb takes its whole row with it.
        if (board.cells[row][col].kind == eBlock_FireBomb) {
            for (int c = 0; c < BoardSnapshot::kCols; ++c) {
                const int kind = board.cells[row][c].kind;
                if (live[row][c].present && (Block::isBreakKind(kind) || kind == eBlock_Iron))
                    breakCell(row, c);
            }
        }
    };

    int remaining = board.flying;
    for (int round = 0; round < kMaxPaths && remaining > 0; ++round) {
        const Path path = trace(board, live, board.origin, velocity);
        // The landing place is that of the first ball, so later rounds leave it alone.
        if (round == 0 && path.landed) forecast.landingX = path.landingX;

        // Damage one ball on this path does to each cell.
        std::array<std::array<float, BoardSnapshot::kCols>, BoardSnapshot::kRows> perBall{};
        for (const CellRef& hit : path.hits) perBall[hit.row][hit.col] += power;
        bool takesPickup = false;
        for (const CellRef& s : path.sensors) {
            const int kind = board.cells[s.row][s.col].kind;
            if (isPickup(kind)) takesPickup = true;
            if (kind != eBlock_RayH && kind != eBlock_RayV) continue;
            // Each pass of a line bomb costs every other block of its line one point.
            for (int i = 0; i < (kind == eBlock_RayH ? BoardSnapshot::kCols : BoardSnapshot::kRows); ++i) {
                const int row = kind == eBlock_RayH ? s.row : i, col = kind == eBlock_RayH ? i : s.col;
                // The bomb's own cell is left out. Blocks that are already gone may be marked
                // here, since damage() ignores them.
                if ((row != s.row || col != s.col) && board.cells[row][col].takesDamage)
                    perBall[row][col] += 1;
            }
        }

        // The balls that follow this path before something on it changes.
        int balls = remaining;
        // The first ball removes the pickup, so the round ends after it and the next trace runs
        // without it.
        if (takesPickup) balls = 1;
        for (int row = 0; row < BoardSnapshot::kRows; ++row) {
            for (int col = 0; col < BoardSnapshot::kCols; ++col) {
                if (perBall[row][col] <= 0 || !live[row][col].present) continue;
                // Rounded up to whole balls: durability 7 at 3 a ball takes 3 balls. The smallest
                // such number ends the round, as the path may change once that block goes. The
                // lower limit of 1 lets the round use a ball even on a block with no durability,
                // without which the loop would make no progress.
                const int toBreak =
                    static_cast<int>(std::ceil(live[row][col].durability / perBall[row][col]));
                balls = std::min(balls, std::max(toBreak, 1));
            }
        }
        for (int row = 0; row < BoardSnapshot::kRows; ++row) {
            for (int col = 0; col < BoardSnapshot::kCols; ++col)
                damage(row, col, perBall[row][col] * static_cast<float>(balls));
        }
        for (const CellRef& s : path.sensors) {
            if (isPickup(board.cells[s.row][s.col].kind) && live[s.row][s.col].present) {
                // Clearing the flag here means a pickup crossed several times on one path is
                // counted once.
                live[s.row][s.col].present = false;
                ++forecast.pickups;
            }
        }
        remaining -= balls;
    }

    for (int row = 0; row < BoardSnapshot::kRows; ++row) {
        for (int col = 0; col < BoardSnapshot::kCols; ++col) {
            const CellState& cell = board.cells[row][col];
            if (!live[row][col].present || !cell.solid || cell.fixed) continue;
            // Durability measured against the number of balls: 30 left with 60 balls is 0.5, so in
            // row 2 the block adds 60 × 1.5 = 90.
            const float threat = live[row][col].durability / static_cast<float>(std::max(board.balls, 1));
            forecast.danger += rowDanger(row) * (1 + threat);
        }
    }
    // The check for breakables left matters: with none left, 0 >= 0 would make any volley look
    // like a clear.
    forecast.clearsStage =
        board.stageMode && board.breakablesLeft > 0 && brokenBreakables >= board.breakablesLeft;
    return forecast;
}

}  // namespace bot
