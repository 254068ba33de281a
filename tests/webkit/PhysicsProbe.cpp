// The physics and maths the game's play rests on, in one deterministic run
// that prints a few lines: built natively and for WebAssembly, both must
// print the same bytes (tests/webkit/physics.expected). A field like the
// game's: walls, rows of square and triangular blocks that break after a
// number of hits, and a volley of round and polygon balls launched at
// angles from base/Maths, bouncing without loss for 3000 steps.
#include <box2d/box2d.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <set>
#include <vector>

#include "base/Maths.h"
#include "tests/support/MathsFingerprint.h"

namespace {

// Pixels per world unit. The code below thinks in pixels and divides on the way into Box2D: the
// field's 720 pixels become 22.5 units.
constexpr float kPtm = 32;

// Running hash over all values added so far, so the order of the add calls is part of the result.
std::uint64_t hash = testsupport::kFnvStart;

void add(float value) {
    hash = testsupport::hashFloat(hash, value);
}

// Blocks are hit through the contact listener, as the game counts hits.
class Hits : public b2ContactListener {
  public:
    // Bodies to destroy once the step is over, since Box2D locks the world during contact
    // callbacks.
    std::set<b2Body*> broken;
    void BeginContact(b2Contact* contact) override {
        for (b2Body* body : {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()}) {
            auto* left = reinterpret_cast<int*>(body->GetUserData().pointer);
            // Walls and balls carry no user data and are skipped. The test for exactly 0 reports a
            // block once: further hits in the same step take the counter below zero.
            if (left && --*left == 0) broken.insert(body);
        }
    }
};

// x and y are the centre, hx and hy half the size, all in pixels. The body is static by default,
// and the fixture copies the shape, so the local box may go out of scope.
void staticBox(b2World& world, float x, float y, float hx, float hy) {
    b2BodyDef def;
    def.position.Set(x / kPtm, y / kPtm);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hx / kPtm, hy / kPtm);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = 0;
    // Box2D mixes restitution by the larger value, so a ball with 1 still bounces fully off a wall
    // with 0. Friction is mixed as a geometric mean, so 0 here cancels the ball's.
    fixture.restitution = 0;
    body->CreateFixture(&fixture);
}

}  // namespace

int main() {
    // The maths on its own: the table the unit test fingerprints.
    const std::uint64_t maths = testsupport::mathsFingerprint();
    std::printf("maths %016" PRIx64 "\n", maths);

    b2World world(b2Vec2(0, 0));
    Hits hits;
    world.SetContactListener(&hits);
    const float left = 0, right = 720, bottom = 200, top = 1100;
    // Walls lie just outside the field: this one is centred at 1105 with half height 5, so its
    // lower face is at 1100.
    staticBox(world, (left + right) / 2, top + 5, (right - left) / 2, 5);
    staticBox(world, left - 5, (bottom + top) / 2, 5, (top - bottom) / 2);
    staticBox(world, right + 5, (bottom + top) / 2, 5, (top - bottom) / 2);
    staticBox(world, (left + right) / 2, bottom - 5, right - left, 5);

    std::vector<int> lives;
    // The bodies keep pointers into this vector, so it must never reallocate. Of 42 cells 14 are
    // skipped, which leaves 28 entries, within the 64 reserved.
    lives.reserve(64);
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; col < 7; ++col) {
            if ((row * 7 + col) % 3 == 1) continue;
            b2BodyDef def;
            def.position.Set((60 + static_cast<float>(col) * 100) / kPtm,
                             (1000 - static_cast<float>(row) * 70) / kPtm);
            // Gives 3 to 19 hits. Row 1, column 2: 3 + (5 + 6) % 17 = 14.
            lives.push_back(3 + (row * 5 + col * 3) % 17);
            def.userData.pointer = reinterpret_cast<uintptr_t>(&lives.back());
            b2Body* body = world.CreateBody(&def);
            b2PolygonShape shape;
            if ((row + col) % 4 == 0) {
                const b2Vec2 corners[3] = {{-1, -1}, {-1, 1}, {1, -1}};
                shape.Set(corners, 3);
            } else {
                shape.SetAsBox(1, 1);
            }
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.friction = 0;
            fixture.restitution = 1;
            body->CreateFixture(&fixture);
        }
    }

    std::vector<b2Body*> balls;
    for (int i = 0; i < 60; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.bullet = true;
        def.angularDamping = 1;
        def.position.Set(360 / kPtm, 230 / kPtm);
        // Fans the 60 balls from 15 to 162.5 degrees, all upwards.
        const float degrees = 15 + static_cast<float>(i) * 2.5f;
        const float radians = degrees * 3.14159265f / 180;
        // base::cos and base::sin are used because the standard library's results may differ in
        // the last bit between platforms, and one bit changes the whole run.
        def.linearVelocity.Set(base::cos(radians) * 30, base::sin(radians) * 30);
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.density = 1;
        fixture.restitution = 1;
        // Balls collide with category 1, the default that walls and blocks keep, and not with each
        // other. That is why all of them can start at the same point.
        fixture.filter.categoryBits = 0x0002;
        fixture.filter.maskBits = 0x0001;
        b2CircleShape circle;
        b2PolygonShape polygon;
        if (i % 2 == 0) {
            circle.m_radius = 9 / kPtm;
            fixture.shape = &circle;
            fixture.friction = 0;
        } else {
            // Varies the size and the corner count separately. For i = 7, f = 2 * 0.2 = 0.4 and 3
            // + 7 % 3 = 4 corners are used, the first being 9.8 pixels above the centre.
            const float f = static_cast<float>(i % 5) * 0.2f;
            const b2Vec2 points[5] = {{0, (7 + 7 * f) / kPtm},
                                      {(-7 - 6 * f) / kPtm, (2 + 3 * f) / kPtm},
                                      {(-4 - 3 * f) / kPtm, (-7 - 6 * f) / kPtm},
                                      {(4 + 5 * f) / kPtm, (-7 - 6 * f) / kPtm},
                                      {(7 + 8 * f) / kPtm, (2 + 3 * f) / kPtm}};
            polygon.Set(points, 3 + i % 3);
            fixture.shape = &polygon;
            fixture.friction = 0.001f;
        }
        body->CreateFixture(&fixture);
        balls.push_back(body);
    }

    int brokenCount = 0;
    for (int frame = 1; frame <= 3000; ++frame) {
        world.Step(0.016f, 5, 1);
        // Safe from the world's lock only here, after Step has returned. The set must be emptied
        // before the next step, or destroyed bodies would be destroyed again.
        for (b2Body* body : hits.broken) world.DestroyBody(body);
        brokenCount += static_cast<int>(hits.broken.size());
        hits.broken.clear();
        // Every ball is hashed after every step in creation order, so a difference in a single bit
        // shows in all later hashes.
        for (b2Body* ball : balls) {
            add(ball->GetPosition().x);
            add(ball->GetPosition().y);
            add(ball->GetAngle());
            add(ball->GetLinearVelocity().x);
            add(ball->GetLinearVelocity().y);
        }
        // The hash is cumulative, so the first of the three lines that differs tells in which
        // thousand steps two builds parted.
        if (frame % 1000 == 0)
            std::printf("frame %d broken %d hash %016" PRIx64 "\n", frame, brokenCount, hash);
    }
    float turned = 0;
    for (b2Body* ball : balls) turned += ball->GetAngle();
    // Printed in hexadecimal floating point, which shows the exact value with no decimal rounding.
    std::printf("balls turned %a radians in all\n", static_cast<double>(turned));
    return 0;
}
