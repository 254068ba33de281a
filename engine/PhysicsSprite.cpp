#include "engine/PhysicsSprite.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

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

bool PhysicsSprite::showsBody() const {
    if (!body_) return true;
    const b2Vec2 p = body_->GetPosition();
    // Compared bit for bit: a reading that would turn 0 into -0 is a change.
    return std::bit_cast<std::uint32_t>(position_.x) == std::bit_cast<std::uint32_t>(p.x * ptmRatio_) &&
           std::bit_cast<std::uint32_t>(position_.y) == std::bit_cast<std::uint32_t>(p.y * ptmRatio_) &&
           std::bit_cast<std::uint32_t>(rotation_) ==
               std::bit_cast<std::uint32_t>(-body_->GetAngle() * kRadiansToDegrees);
}

void PhysicsSprite::setPosition(Vec2 p) {
    Sprite::setPosition(p);
    if (body_) body_->SetTransform(b2Vec2(p.x / ptmRatio_, p.y / ptmRatio_), body_->GetAngle());
}

void PhysicsSprite::setRotation(float degrees) {
    Sprite::setRotation(degrees);
    if (body_) body_->SetTransform(body_->GetPosition(), -degrees / kRadiansToDegrees);
}

namespace {

// The sprites between onEnter and onExit, in no particular order.
std::vector<PhysicsSprite*>& runningSprites() {
    static std::vector<PhysicsSprite*> sprites;
    return sprites;
}

}  // namespace

void PhysicsSprite::onEnter() {
    Sprite::onEnter();
    runningSprites().push_back(this);
    // Last among the frame's updates, so the world has stepped already.
    scheduleUpdate(std::numeric_limits<int>::max());
}

void PhysicsSprite::onExit() {
    forget();
    Sprite::onExit();
}

PhysicsSprite::~PhysicsSprite() {
    forget();
}

void PhysicsSprite::forget() {
    auto& sprites = runningSprites();
    if (auto it = std::find(sprites.begin(), sprites.end(), this); it != sprites.end()) {
        *it = sprites.back();
        sprites.pop_back();
    }
}

void PhysicsSprite::followBodiesOfReachable(const Node* running, const Node* top) {
    for (PhysicsSprite* sprite : runningSprites()) {
        // Most sprites (the blocks, and every ball since the frame's own
        // update) already show their body; whether they are reachable
        // does not matter then, and the walk up their parents costs more
        // than the reading.
        if (sprite->showsBody()) continue;
        const Node* node = sprite->parent();
        while (node && node->isVisible() && node != running && node != top) node = node->parent();
        if (node && node->isVisible() && (node == running || node == top)) sprite->syncFromBody();
    }
}

void PhysicsSprite::update(float) {
    syncFromBody();
}

void PhysicsSprite::visit(Canvas& canvas, const AffineTransform& parent) {
    syncFromBody();
    Sprite::visit(canvas, parent);
}

}  // namespace engine
