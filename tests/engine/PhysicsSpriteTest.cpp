/*
 * Ties a sprite to a Box2D body and checks both directions: a moving body carries the sprite
 * along, and placing the sprite moves the body. The fixture puts the body at (2, 3) metres in a
 * world without gravity, so motion comes only from the velocities a test sets. Nothing steps the
 * world unless a test schedules it.
 */
#include <box2d/box2d.h>

#include <numbers>

#include "EngineTest.h"
#include "RecordingCanvas.h"
#include "engine/PhysicsSprite.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

class PhysicsSpriteTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
        runFrames(1);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(2, 3);
        body = world.CreateBody(&def);
        ball = PhysicsSprite::createWithTexture(Texture::create("ball.webp", 14, 14));
        ball->setB2Body(body);
        scene->addChild(ball);
    }

    // The world owns the body and destroys it with itself, so the body pointer is never deleted
    // here.
    b2World world{b2Vec2(0, 0)};
    b2Body* body = nullptr;
    Scene* scene = nullptr;
    PhysicsSprite* ball = nullptr;
};

TEST_F(PhysicsSpriteTest, FollowsItsBodyAtThirtyTwoUnitsPerMetre) {
    // 2 × 32 = 64 and 3 × 32 = 96, already true before any further frame is run.
    EXPECT_EQ(ball->position(), Vec2(64, 96));
    body->SetLinearVelocity(b2Vec2(1, -2));
    body->SetAngularVelocity(std::numbers::pi_v<float> / 2);  // a quarter turn per second, counter-clockwise
    scene->schedule([&](float dt) { world.Step(dt, 8, 3); }, 0, "physics");
    runFrames(60);
    EXPECT_NEAR(ball->positionX(), 64 + 32, 0.5);
    EXPECT_NEAR(ball->positionY(), 96 - 64, 0.5);
    // Box2D angles grow counter-clockwise and sprite rotation grows clockwise, so a quarter turn
    // of the body reads as -90 degrees.
    EXPECT_NEAR(ball->rotation(), -90, 0.5);

    // What is drawn is where the body is, even between updates.
    body->SetTransform(b2Vec2(10, 10), 0);
    RecordingCanvas canvas;
    director().setCanvas(&canvas);
    // The body still has its velocity, and another step would move it away from (10, 10) before
    // the frame is drawn.
    scene->unschedule("physics");
    runFrames(1);
    director().setCanvas(nullptr);
    ASSERT_EQ(canvas.textures.size(), 1u);
    // (7, 7) is the middle of the 14 by 14 picture. Sent through the recorded transform it must
    // land on 10 × 32 = 320 in both axes.
    Vec2 centre = canvas.textures[0].transform.apply({7, 7});
    EXPECT_NEAR(centre.x, 320, 1e-3);
    EXPECT_NEAR(centre.y, 320, 1e-3);
}

TEST_F(PhysicsSpriteTest, PlacingTheSpriteMovesTheBody) {
    // Set before the position, because the ratio decides the conversion: 160 / 16 = 10 and 48 / 16
    // = 3.
    ball->setPTMRatio(16);
    ball->setPosition(160, 48);
    ball->setRotation(180);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 3);
    EXPECT_NEAR(body->GetAngle(), -std::numbers::pi_v<float>, 1e-5);
    // A frame later the position must be unchanged, so reading it back from the body uses the same
    // ratio.
    runFrames(1);
    EXPECT_EQ(ball->position(), Vec2(160, 48));

    // Detached, the sprite is an ordinary sprite again.
    ball->setB2Body(nullptr);
    ball->setPosition(1, 1);
    // Were the body still attached, placing the sprite at 1 would have moved it to 1 / 16 of a
    // metre.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 10);
}

}  // namespace
}  // namespace engine::testing
