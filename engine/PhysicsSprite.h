// PhysicsSprite: a sprite whose position and rotation follow a Box2D body.
// The body belongs to its world, never to the sprite: whoever destroys the
// body detaches it first (setB2Body(nullptr)). Positions convert at the
// pixels-to-metres ratio (32 design units per metre unless set).
//
// The sprite reads the body every frame after the game's updates and again
// before it is drawn (or, in a frame that draws nothing, where it would have
// been drawn); syncFromBody() reads it at once, for code that asks a ball
// where it is right after stepping the world. Setting the position or
// rotation of the sprite moves the body with it.
#pragma once

#include <string>

#include "engine/Sprite.h"

class b2Body;

namespace engine {

class SpriteFrame;
class Texture;

class PhysicsSprite : public Sprite {
  public:
    static constexpr float kDefaultPtmRatio = 32;

    static PhysicsSprite* create();
    static PhysicsSprite* create(const std::string& file);
    static PhysicsSprite* createWithTexture(Texture* texture);
    static PhysicsSprite* createWithSpriteFrame(SpriteFrame* frame);
    static PhysicsSprite* createWithSpriteFrameName(const std::string& name);

    std::string typeName() const override { return "PhysicsSprite"; }

    b2Body* getB2Body() const { return body_; }
    // Takes the body's place and angle at once.
    void setB2Body(b2Body* body);
    float getPTMRatio() const { return ptmRatio_; }
    void setPTMRatio(float ratio);

    void syncFromBody();

    void setPosition(Vec2 p) override;
    using Node::setPosition;
    void setRotation(float degrees) override;
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(Canvas& canvas, const AffineTransform& parent) override;

    // What a draw walk from `running` and `top` does for physics sprites,
    // without the walk: every running sprite whose parents are all visible
    // under one of these roots reads its body. For frames that draw nothing.
    static void followBodiesOfReachable(const Node* running, const Node* top);

    ~PhysicsSprite() override;

  private:
    void forget();
    // True when syncFromBody() would change nothing.
    bool showsBody() const;

    b2Body* body_ = nullptr;
    float ptmRatio_ = kDefaultPtmRatio;
};

}  // namespace engine
