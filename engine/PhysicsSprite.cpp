#include "engine/PhysicsSprite.h"

#include <box2d/box2d.h>

#include <limits>
#include <numbers>

#include "engine/Log.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine {

namespace {
constexpr float kRadiansToDegrees = 180.0f / std::numbers::pi_v<float>;
}  // namespace

PhysicsSprite* PhysicsSprite::create() {
    return createObject<PhysicsSprite>();
}

PhysicsSprite* PhysicsSprite::create(const std::string& file) {
    return createWithTexture(TextureCache::instance().addImage(file));
}

PhysicsSprite* PhysicsSprite::createWithTexture(Texture* texture) {
    return createObject<PhysicsSprite>(texture, texture ? Rect{{0, 0}, texture->contentSize()} : Rect{},
                                       false);
}

PhysicsSprite* PhysicsSprite::createWithSpriteFrame(SpriteFrame* frame) {
    PhysicsSprite* sprite = create();
    sprite->setSpriteFrame(frame);
    return sprite;
}

PhysicsSprite* PhysicsSprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::instance().getSpriteFrameByName(name);
    if (!frame) logError("[PhysicsSprite] no sprite frame named %s", name.c_str());
    return createWithSpriteFrame(frame);
}

void PhysicsSprite::setB2Body(b2Body* body) {
    body_ = body;
    syncFromBody();
}

void PhysicsSprite::setPTMRatio(float ratio) {
    if (ratio > 0) ptmRatio_ = ratio;
    syncFromBody();
}

void PhysicsSprite::syncFromBody() {
    if (!body_) return;
    const b2Vec2 p = body_->GetPosition();
    position_ = {p.x * ptmRatio_, p.y * ptmRatio_};
    // Box2D turns counter-clockwise in radians; nodes clockwise in degrees.
    rotation_ = -body_->GetAngle() * kRadiansToDegrees;
}

void PhysicsSprite::setPosition(Vec2 p) {
    Sprite::setPosition(p);
    if (body_) body_->SetTransform(b2Vec2(p.x / ptmRatio_, p.y / ptmRatio_), body_->GetAngle());
}

void PhysicsSprite::setRotation(float degrees) {
    Sprite::setRotation(degrees);
    if (body_) body_->SetTransform(body_->GetPosition(), -degrees / kRadiansToDegrees);
}

void PhysicsSprite::onEnter() {
    Sprite::onEnter();
    // Last among the frame's updates, so the world has stepped already.
    scheduleUpdate(std::numeric_limits<int>::max());
}

void PhysicsSprite::update(float) {
    syncFromBody();
}

void PhysicsSprite::visit(Canvas& canvas, const AffineTransform& parent) {
    syncFromBody();
    Sprite::visit(canvas, parent);
}

}  // namespace engine
