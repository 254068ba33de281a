// The scene's Box2D world: walls, balls, block bodies, contacts and the
// per-frame step.
#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/PhysicsSprite.h"
#include "engine/SpriteFrame.h"
#include "game/VortalinGame.h"
#include "progress/BallKinds.h"
#include "progress/hGameControl.h"
#include "util/Globals.h"

namespace {

// The speed-up banner's size in the top bar, whose upper part it must fit.
constexpr float kSpeedUpScale = 0.7f;

// Every body built here, by initWorld, makeBall and makeBox, keeps its sprite's address in the
// user data, which is how a contact gets back from fixture to sprite. A body without user data
// yields null, so callers test the result.
engine::PhysicsSprite* spriteOf(b2Fixture* fixture) {
    if (!fixture) return nullptr;
    return reinterpret_cast<engine::PhysicsSprite*>(fixture->GetBody()->GetUserData().pointer);
}

// Contacts are sorted by tag, so changing a sprite's tag changes how its next hit is treated. The
// sprite must not be null.
bool isBall(const engine::Node* sprite) {
    return sprite->tag() >= VortalinGame::kTagBallFlying;
}

// Scales v to L1 length 60; a zero velocity stays zero.
b2Vec2 rescaled(b2Vec2 v) {
    // L1 length is |x| + |y|, so the true speed depends on direction: 60 along an axis, about 42.4
    // on a diagonal. For example (30, 90) has length 120, k is 0.5, and the result is (15, 45).
    const float l1 = std::fabs(v.x) + std::fabs(v.y);
    if (l1 == 0) return v;
    const float k = VortalinGame::kBallSpeed / l1;
    return b2Vec2(v.x * k, v.y * k);
}

// Keeps the ball from skimming along a wall forever.
b2Vec2 withMinimumComponent(b2Vec2 v) {
    // After rescaling to length 60 at most one component can be under 5, so one branch is enough
    // there. A component of exactly zero goes negative: (0, 60) becomes (-5, 60).
    if (std::fabs(v.x) < 5) {
        v.x = v.x > 0 ? 5.0f : -5.0f;
    } else if (std::fabs(v.y) < 5) {
        v.y = v.y > 0 ? 5.0f : -5.0f;
    }
    return v;
}

// Shape points of the polygon ball kinds, in pixels around the centre.
std::vector<b2Vec2> ballPolygon(int kind, float f) {
    // Maps a ball kind to its outline: 0 round, 1 triangle, 2 diamond, 3 square, 4 pentagon. The
    // rows must stay in the order of the kind numbers.
    auto family = [](int k) {
        static const int table[kBallKindCount] = {
            0, 1, 2, 3, 4, 4, 0,     // 14 px
            0, 0, 1, 2, 3, 4, 4, 0,  // 18 px
            0, 1, 2, 3, 4, 4, 0,     // 22 px
            0, 1, 2, 3, 4, 4, 0,     // 26 px
            0, 1, 2, 3, 4, 4, 0,     // 30 px
        };
        // An unknown kind counts as round, gets an empty list below, and so ends as a circle in
        // makeBall.
        return (k >= 0 && k < kBallKindCount) ? table[k] : 0;
    };
    // With f = 0 these are -7 and 7; with f = 1.14 they are -13.84 and 16.12, so the outline grows
    // slightly more to the right and top.
    const float a = -7 - 6 * f, b = 7 + 8 * f;
    switch (family(kind)) {
        case 1:
            return {{0, 5 + 5 * f}, {-6 - 5 * f, -6 - 5 * f}, {6 + 7 * f, -6 - 5 * f}};
        case 2:
            return {{0, 7 + 7 * f}, {-7 - 6 * f, 0}, {0, -7 - 6 * f}, {7 + 8 * f, 0}};
        case 3:
            // Box2D builds the convex hull of the points it is given, so the four inward points
            // drop out and the ball collides as a square.
            return {{a, b}, {-5 - 4 * f, 0}, {a, a}, {0, -5 - 4 * f},
                    {b, a}, {5 + 6 * f, 0},  {b, b}, {0, 5 + 6 * f}};
        case 4:
            return {{0, 7 + 7 * f},
                    {-7 - 6 * f, 2 + 3 * f},
                    {-4 - 3 * f, -7 - 6 * f},
                    {4 + 5 * f, -7 - 6 * f},
                    {7 + 8 * f, 2 + 3 * f}};
        default:
            return {};
    }
}

// Each 4 px size step adds 0.285, starting from 0 for the smallest balls. This keeps the tip at
// about half the ball size: 26 px gives 0.855, and the diamond's top is 7 + 7 * 0.855, about 13.
float shapeGrowth(float ballSize) {
    if (ballSize >= 30) return 1.14f;
    if (ballSize >= 26) return 0.855f;
    if (ballSize >= 22) return 0.57f;
    if (ballSize >= 18) return 0.285f;
    return 0;
}

}  // namespace

// ---- world ----

void VortalinGame::initWorld() {
    // Without gravity a ball flies straight between bounces, and its speed changes through
    // contacts or an explicit set.
    m_pWorld = std::make_unique<b2World>(b2Vec2(0, 0));
    m_pWorld->SetAllowSleeping(true);
    m_pWorld->SetContinuousPhysics(true);
    // The scene itself receives BeginContact and EndContact, which Box2D calls while Step is
    // running.
    m_pWorld->SetContactListener(this);

    // On a window wider than the design the field is centred, and the margin shifts both side
    // walls by half the difference. Everything below is converted from pixels to metres.
    const float margin = (engine::Director::instance().winSize().width - globals::kDesignWidth) / 2;
    const float L = (margin - 2) / kPtmRatio, R = (margin + 722) / kPtmRatio;
    const float B = (CollisionBottom - 5) / kPtmRatio, T = (CollisionTop + 5) / kPtmRatio;
    struct Wall {
        int tag;
        b2Vec2 centre;
        b2Vec2 half;
    };
    // SetAsBox takes half extents. Each wall's centre lies 0.078125 outside its edge but its half
    // thickness is 0.15625, so the inner face reaches 0.078125 into the field. The bottom line's
    // half width is the full R - L, which makes it twice as wide as the field and closes the lower
    // corners.
    const Wall walls[] = {
        {kTagTopWall, {(L + R) / 2, T + 0.078125f}, {(R - L) / 2, 0.15625f}},
        {kTagLeftWall, {L - 0.078125f, (B + T) / 2}, {0.15625f, (T - B) / 2}},
        {kTagRightWall, {R + 0.078125f, (B + T) / 2}, {0.15625f, (T - B) / 2}},
        {kTagBottomLine, {(L + R) / 2, B - 0.078125f}, {R - L, 0.15625f}},
    };
    for (const Wall& wall : walls) {
        engine::PhysicsSprite* sprite = engine::PhysicsSprite::create("game/game_img_guildline_0.webp");
        // The sprite is invisible; it is there to carry the tag by which contacts recognise the
        // wall.
        sprite->setOpacity(0);
        sprite->setTag(wall.tag);
        addChild(sprite);
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = wall.centre;
        def.userData.pointer = reinterpret_cast<uintptr_t>(sprite);
        b2Body* body = m_pWorld->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(wall.half.x, wall.half.y);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1;
        fixture.friction = 0;
        // Box2D takes the larger restitution of the two fixtures, so the ball's 1 wins and it
        // still bounces fully off a wall with 0.
        fixture.restitution = 0;
        body->CreateFixture(&fixture);
        sprite->setPTMRatio(kPtmRatio);
        sprite->setB2Body(body);
    }
    // Starts the calls to update, which steps the world, so the world has to exist by now.
    scheduleUpdate();
}

// ---- balls ----

engine::Sprite* VortalinGame::getBallImg() {
    if (m_nGameMode < 1 || m_nGameMode > 5) return nullptr;
    // The tier follows the count before the new ball is added: 0 to 99 give 1, 100 to 199 give 2,
    // and from 300 on it stays 4.
    const int tier = std::min(static_cast<int>(m_aBall.size()) / 100 + 1, 4);
    const std::string name = hGameControl::getInstance()->getBallName(m_nNowBallKind, tier);
    engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().addImageAsFrame(name, name);
    return engine::Sprite::createWithSpriteFrame(frame);
}

int VortalinGame::getBallSize() {
    // A negative class means not yet decided; the answer is then kept, so a later mode change has
    // no effect until the field is made negative again.
    if (m_nBallSizeClass < 0) m_nBallSizeClass = m_nGameMode == eGameMode_Classic7 ? 0 : 1;
    return m_nBallSizeClass;
}

engine::PhysicsSprite* VortalinGame::makeBall(engine::Vec2 pos) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(pos.x / kPtmRatio, pos.y / kPtmRatio);
    def.bullet = true;
    def.angularDamping = 1;
    // The body starts outside the simulation: it neither moves nor collides until it is enabled,
    // and ballPosCheck skips it.
    def.enabled = false;
    b2Body* body = m_pWorld->CreateBody(&def);

    engine::Sprite* image = getBallImg();
    // Without an image the ball becomes a blank sprite but still gets its body, so the ball count
    // and the physics stay intact.
    engine::PhysicsSprite* sprite = image && image->texture()
                                        ? engine::PhysicsSprite::createWithSpriteFrame(image->spriteFrame())
                                        : engine::PhysicsSprite::create();
    addChild(sprite, 1);
    sprite->setPTMRatio(kPtmRatio);
    sprite->setB2Body(body);
    sprite->setPosition(pos);
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(sprite);

    b2FixtureDef fixture;
    fixture.density = 1;
    fixture.restitution = 1;
    // Balls are category 2 and accept 1 and 8, that is walls (Box2D's default category) and
    // blocks. Their own category is missing from the mask, so balls pass through each other.
    fixture.filter.categoryBits = 0x0002;
    fixture.filter.maskBits = 0x0009;
    const std::vector<b2Vec2> points = ballPolygon(m_nNowBallKind, shapeGrowth(m_fBallSize));
    b2CircleShape circle;
    b2PolygonShape polygon;
    if (points.empty()) {
        circle.m_radius = m_fBallSize / 2 / kPtmRatio;
        fixture.shape = &circle;
        fixture.friction = 0;
    } else {
        std::vector<b2Vec2> metres;
        for (b2Vec2 p : points) metres.emplace_back(p.x / kPtmRatio, p.y / kPtmRatio);
        polygon.Set(metres.data(), static_cast<int>(metres.size()));
        fixture.shape = &polygon;
        fixture.friction = 0.001f;
    }
    body->CreateFixture(&fixture);
    return sprite;
}

engine::PhysicsSprite* VortalinGame::addBallSpriteAtPosition(engine::Vec2 pos) {
    const std::size_t n = m_aBall.size();
    engine::PhysicsSprite* ball = makeBall(pos);
    if (n < kMaxFlyingBalls) {
        // All balls wait at the same spot, so one visible sprite stands for the whole pile.
        if (n > 0) ball->setVisible(false);
        // The user data is the ball's power, which update passes to the block as the damage of a
        // hit.
        ball->setUserData(1);
        m_aBall.emplace_back(ball);
        return ball;
    }
    // Beyond 100 balls the newest ones carry more power and retire older
    // ones, so the 100 that fly always add up to the ball count.
    ball->setUserData(static_cast<std::intptr_t>(n / 100 + 1));
    m_aBall.emplace_back(ball);
    // With 100 balls, the next has power 2 and ball 0 retires: 99 + 2 = 101. With 250, the new one
    // has power 3 and ball 150, of power 2, retires, again a gain of one.
    if (m_nGameOrder == eGameOrder_Ready) retireBall(n - kMaxFlyingBalls);
    return ball;
}

// The ball stays in m_aBall, so the count and the other balls' indexes do not shift. The index
// must be below the list's size.
void VortalinGame::retireBall(std::size_t index) {
    engine::PhysicsSprite* old = m_aBall[index].get();
    old->setVisible(false);
    old->setPosition(m_vLaunchPos);
    if (b2Body* body = old->getB2Body()) {
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetEnabled(false);
    }
}

void VortalinGame::destroyBallBody(engine::PhysicsSprite* ball) {
    // Queued contacts hold raw sprite pointers, so they are cleared before the ball can go away.
    removeContacts(ball);
    if (b2Body* body = ball->getB2Body()) {
        // Detach before destroying: DestroyBody ends the body's touching contacts, which calls
        // EndContact, and that returns early when the sprite has no body.
        ball->setB2Body(nullptr);
        m_pWorld->DestroyBody(body);
    }
}

void VortalinGame::subtractionBall() {
    const std::size_t n = m_aBall.size();
    if (n == 0) return;
    if (n > kMaxFlyingBalls) retireBall(n - 101);
    // This reference keeps the sprite alive after pop_back, through the body's removal and
    // removeFromParent.
    engine::Ptr<engine::PhysicsSprite> last = m_aBall.back();
    m_aBall.pop_back();
    destroyBallBody(last.get());
    last->removeFromParent();
}

void VortalinGame::setBallChange() {
    m_nNowBallKind = playedBallKind();
    if (m_nNowBallKind >= 0 && m_nNowBallKind < kBallKindCount) {
        // An unknown kind keeps the previous size.
        m_fBallSize = static_cast<float>(g_nBallSize[m_nNowBallKind]);
    }
    // The ball's lower edge rests 2 px above CollisionBottom; a 14 px ball has its centre at +9.
    m_vLaunchPos.y = CollisionBottom + 2 + m_fBallSize / 2;
    const std::size_t count = m_aBall.size();
    while (!m_aBall.empty()) subtractionBall();
    // Image and fixture shape are fixed when a ball is made, so a new kind means rebuilding every
    // ball. Adding them one by one also hands out the powers again.
    for (std::size_t i = 0; i < count; ++i) addBallSpriteAtPosition(m_vLaunchPos);
}

int VortalinGame::flyingBallCount() const {
    return static_cast<int>(
        std::count_if(m_aBall.begin(), m_aBall.end(), [](const auto& ball) { return isBall(ball.get()); }));
}

// ---- blocks ----

Block* VortalinGame::makeBox(engine::Vec2 cell, Block* block) {
    // A null block or one without an image comes back unchanged and gets no body.
    if (!block || !block->m_pBlockImg) return block;
    // x is the column and y the row, while the position table is indexed row first. The cell must
    // lie inside that table, as it is not checked here.
    const int col = static_cast<int>(cell.x), row = static_cast<int>(cell.y);
    const engine::Vec2 centre = m_aCellPos[row][col];
    const int kind = block->m_eKind;

    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(centre.x / kPtmRatio, centre.y / kPtmRatio);
    // The body points to the image, not to the block; update reaches the block as the image's
    // parent.
    def.userData.pointer = reinterpret_cast<uintptr_t>(block->m_pBlockImg);
    b2Body* body = m_pWorld->CreateBody(&def);

    b2FixtureDef fixture;
    fixture.friction = 0;
    fixture.restitution = 1;
    fixture.density = 1;
    fixture.filter.categoryBits = 0x0008;
    fixture.filter.maskBits = 0x0003;
    b2PolygonShape polygon;
    b2CircleShape circle;
    if (Block::isSensorKind(kind)) {
        circle.m_radius = block->m_pBlockImg->contentSize().width / 2 / kPtmRatio;
        fixture.shape = &circle;
        // A sensor reports contacts but does not deflect the ball, which passes through.
        fixture.isSensor = true;
    } else if (Block::isTriangleKind(kind)) {
        // A full block is 2 by 2 metres around its centre, and a triangle leaves out the corner
        // opposite the one it is named after: BL omits the upper right. Point order does not
        // matter, since Set builds the hull itself.
        const b2Vec2 ll(-1, -1), ul(-1, 1), lr(1, -1), ur(1, 1);
        b2Vec2 corners[3];
        switch (kind) {
            case eBlock_TriangleBL:
                corners[0] = ll, corners[1] = ul, corners[2] = lr;
                break;
            case eBlock_TriangleBR:
                corners[0] = ll, corners[1] = ur, corners[2] = lr;
                break;
            case eBlock_TriangleTR:
                corners[0] = ul, corners[1] = ur, corners[2] = lr;
                break;
            default:
                corners[0] = ll, corners[1] = ul, corners[2] = ur;
                break;
        }
        polygon.Set(corners, 3);
        fixture.shape = &polygon;
    } else {
        polygon.SetAsBox(1, 1);
        fixture.shape = &polygon;
    }
    body->CreateFixture(&fixture);

    block->m_nCol = col;
    block->m_nRow = row;
    block->m_pBlockImg->setPTMRatio(kPtmRatio);
    block->m_pBlockImg->setB2Body(body);
    block->m_pBlockImg->setPosition(centre);
    auto appear = [](engine::Node* node) {
        // The fade is only visual; the body is solid from the moment it is created.
        node->setOpacity(150);
        node->runAction(
            engine::Sequence::create({engine::DelayTime::create(0.3f), engine::FadeIn::create(0.3f)}));
    };
    appear(block->m_pBlockImg);
    if (block->m_pNumLabel) appear(block->m_pNumLabel);
    return block;
}

// ---- contacts ----

void VortalinGame::removeContacts(engine::PhysicsSprite* sprite) {
    // Entries are nulled rather than erased, because update may be walking the list by index; it
    // skips pairs with a null side.
    for (auto& [a, b] : m_vContacts) {
        if (a == sprite) a = nullptr;
        if (b == sprite) b = nullptr;
    }
}

// The world is locked during Step, so bodies cannot be destroyed here. The ball's speed is
// corrected at once, and the hit is queued for update to act on.
void VortalinGame::BeginContact(b2Contact* contact) {
    engine::PhysicsSprite* a = spriteOf(contact->GetFixtureA());
    engine::PhysicsSprite* b = spriteOf(contact->GetFixtureB());
    if (!a || !b) return;
    engine::PhysicsSprite* ball = isBall(a) ? a : (isBall(b) ? b : nullptr);
    if (ball) {
        engine::PhysicsSprite* other = ball == a ? b : a;
        b2Body* body = ball->getB2Body();
        if (!body) return;
        const b2Vec2 v = body->GetLinearVelocity();
        // A ball at rest has no direction to scale, and its contact is not queued.
        if (v.x == 0 && v.y == 0) return;
        const b2Vec2 scaled = rescaled(v);
        body->SetLinearVelocity(scaled);
        // A ball only lands while moving down.
        if (other->tag() == kTagBottomLine && scaled.y >= -0.001f) return;
    }
    m_vContacts.emplace_back(a, b);
}

void VortalinGame::EndContact(b2Contact* contact) {
    engine::PhysicsSprite* a = spriteOf(contact->GetFixtureA());
    engine::PhysicsSprite* b = spriteOf(contact->GetFixtureB());
    if (!a || !b) return;
    b2Body* body = nullptr;
    b2Vec2 v;
    if (isBall(b)) {
        body = b->getB2Body();
        if (!body) return;
        // Here the minimum comes last and holds exactly, while the length may exceed 60: (1, 59)
        // becomes (5, 59), length 64.
        v = withMinimumComponent(rescaled(body->GetLinearVelocity()));
    } else if (isBall(a)) {
        body = a->getB2Body();
        if (!body) return;
        // Here rescaling comes last, so the length is exactly 60 and the small component may end
        // just under 5: (1, 59) becomes (5, 59), then about (4.7, 55.3).
        v = rescaled(withMinimumComponent(body->GetLinearVelocity()));
    } else {
        return;
    }
    body->SetLinearVelocity(v);
}

// ---- per frame ----

void VortalinGame::update(float) {
    if (m_nGameMode == eGameMode_None || m_nGameOrder == eGameOrder_Pause) return;
    // The step does not depend on the frame time: 0.016 s at normal speed, 0.04 s at 2.5. Slow
    // frames therefore slow the balls down instead of lengthening a step.
    m_pWorld->Step(0.016f * m_fSpeed, 5, 1);

    // Hits may remove blocks (nulling their entries) or clear the list.
    for (std::size_t i = 0; i < m_vContacts.size(); ++i) {
        // The pair is copied, so handling the hit may change or clear the list without touching a
        // and b.
        auto [a, b] = m_vContacts[i];
        if (!a || !b || a->tag() == b->tag()) continue;
        engine::PhysicsSprite* ball = isBall(a) ? a : (isBall(b) ? b : nullptr);
        if (!ball) continue;
        engine::PhysicsSprite* other = ball == a ? b : a;
        if (other->tag() == kTagBlockSprite) {
            if (auto* block = dynamic_cast<Block*>(other->parent())) {
                block->setDurability(block->m_nDurability, static_cast<int>(ball->userData()), ball);
            }
        } else if (other->tag() == kTagBottomLine) {
            landBall(ball);
        }
        if (m_vContacts.empty()) break;
    }
    m_vContacts.clear();
}

void VortalinGame::resetSpeed() {
    m_fSpeed = 1;
    // The tick count starts over, so the next speed-up again needs its full wait.
    m_nSpeedTick = 0;
    engine::Director::instance().scheduler().setTimeScale(1);
    unschedule("speedChecker");
}

void VortalinGame::setSpeed(float speed) {
    m_fSpeed = speed;
    // The physics step and the scheduler are scaled together, which keeps timed actions in pace
    // with the balls.
    engine::Director::instance().scheduler().setTimeScale(speed);
    // Removes a banner still blinking from the previous speed-up.
    removeChildByTag(kTagSpeedUp);
    // In the top bar's free upper part rather than over the field, where it
    // hid the blocks the balls were still hitting.
    engine::Sprite* sign = engine::Sprite::create("game/game_btn_speedup.webp");
    sign->setPosition(engine::Director::instance().winSize().width / 2, aboveHudLine(0.45f));
    sign->setScale(kSpeedUpScale);
    sign->setOpacity(0);
    sign->runAction(engine::Sequence::create({engine::FadeIn::create(0.4f), engine::FadeOut::create(0.4f),
                                              engine::FadeIn::create(0.4f), engine::FadeOut::create(0.4f),
                                              engine::RemoveSelf::create()}));
    addChild(sign, 6, kTagSpeedUp);
}

void VortalinGame::speedChecker(float) {
    // Balls that have not come back yet. With 40 balls and 30 back, 10 are out: from tick 4 the
    // speed becomes 1.5, and from tick 10, once 4 or fewer are out, 2.5.
    const int out = static_cast<int>(m_aBall.size()) - m_nArrivedCount;
    m_nSpeedTick += 1;
    if (m_nSpeedTick < 4) return;
    // The test against 2.5 keeps the banner from restarting on every tick, and the second branch
    // cannot lower a speed already raised.
    if (m_nSpeedTick >= 10 && m_fSpeed != 2.5f && out <= 4) {
        setSpeed(2.5f);
    } else if (m_fSpeed < 1.5f && out <= 14) {
        setSpeed(1.5f);
    }
}

void VortalinGame::ballPosCheck(float) {
    const engine::Size win = engine::Director::instance().winSize();
    for (std::size_t i = 0; i < m_aBall.size(); ++i) {
        // Holds the ball through the arrival call, whatever that does to the list.
        engine::Ptr<engine::PhysicsSprite> ball = m_aBall[i];
        b2Body* body = ball->getB2Body();
        if (!body || !body->IsEnabled()) continue;
        // The position is taken from the body first, so the bounds test sees where the physics has
        // the ball.
        ball->syncFromBody();
        const engine::Vec2 p = ball->position();
        if (p.x >= 0 && p.x <= win.width && p.y >= 0 && p.y <= win.height) continue;
        ball->stopAllActions();
        body->SetLinearVelocity(b2Vec2(0, 0));
        ball->setTag(kTagBallResting);
        ball->setPosition(m_vLaunchPos);
        // A ball that left the window is counted as arrived; otherwise the turn would keep waiting
        // for it.
        checkBallAllArrive(ball.get());
    }
}

// ---- Box2D's profiling clock ----

// The packaged Box2D times every island solve and every time-of-impact
// computation (two wall-clock reads each, hundreds a frame with a volley in
// flight) only to fill b2Profile and its statistics, which nothing here
// reads. The library calls its timer through its PLT, so these definitions
// in the program take its place and the clock is never read:
// b2World::GetProfile() reports zeros. A library built to bind its own
// symbols would keep its timer, at its old cost, and nothing else changes.
b2Timer::b2Timer() {
    Reset();
}

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const {
    return 0;
}
