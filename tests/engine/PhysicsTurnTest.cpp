#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "base/Maths.h"

namespace {

// A spinning body's rotation, as the physics library keeps it, is the
// program's own sine and cosine of its angle: the web build's Box2D and the
// system's turn alike.
TEST(PhysicsTurn, TheWorldTurnsBodiesWithTheProgramsOwnSineAndCosine) {
    b2World world(b2Vec2(0, -10));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.angularVelocity = 2.7f;
    def.bullet = true;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.25f);
    body->CreateFixture(&box, 1);
    for (int frame = 0; frame < 120; ++frame) {
        world.Step(1.0f / 60, 8, 3);
        const float angle = body->GetAngle();
        const b2Rot q = body->GetTransform().q;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(q.s), std::bit_cast<std::uint32_t>(base::sin(angle))) << frame;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(q.c), std::bit_cast<std::uint32_t>(base::cos(angle))) << frame;
    }
    EXPECT_GT(body->GetAngle(), 5.0f);
}

}  // namespace
