// Aiming, the guide lines, the joystick and the launch of a volley.
#include <algorithm>
#include <cmath>

#include "base/Maths.h"
#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/PhysicsSprite.h"
#include "game/ColorBlind.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

using game_detail::format;

namespace {

// Turns the radians of base::atan2 into the degrees that the guide line's rotation uses.
constexpr float kDegreesPerRadian = 57.2957763671875f;
// tan 7°: the flattest slope a volley may take.
constexpr float kMinSlope = 0.12278456f;
// Seconds between two balls of a volley, so 20 balls leave per second.
constexpr float kLaunchInterval = 0.05f;

// Box2D hands each fixture the ray crosses to this object, which passes it on to the scene. The
// return value steers the cast: -1 skips the fixture, and a fraction cuts the ray at that hit.
class RayCastClosestCallback : public b2RayCastCallback {
  public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
        return VortalinGame::getInstance()->ReportFixture(fixture, point, normal, fraction);
    }
};

}  // namespace

// Gives the guide line's rotation, measured clockwise from straight up: a direction of 45° gives
// 45 and one of 135° gives -45. Directions within 7° of level are held at 83 or -83, so 3° gives
// 83. This limit matches kMinSlope, since 90 - 7 = 83.
float getAngle(engine::Vec2 from, engine::Vec2 to) {
    const float a = base::atan2(to.y - from.y, to.x - from.x) * kDegreesPerRadian;
    if (a > -90 && a <= 7) return 83;
    if (a >= 173 || a < -90) return -83;
    return 90 - a;
}

// Extends the line from the launch point through the aim up to the height top, by writing it as y
// = m * x + c. Launch (360, 150), aim (460, 250) and top 850 give m = 1 and c = -210, so the
// target is x = 850 + 210 = 1060.
engine::Vec2 aimTargetOnTop(engine::Vec2 launch, engine::Vec2 aim, float top, bool clampSlope) {
    // A vertical line has no slope and would divide by zero below. Its target gets the fixed
    // height 1280 whatever top is.
    if (aim.x == launch.x) return {launch.x, 1280};
    float m = (aim.y - launch.y) / (aim.x - launch.x);
    float c = (aim.x * launch.y - launch.x * aim.y) / (aim.x - launch.x);
    if (clampSlope && std::fabs(m) < kMinSlope) {
        // Keeping the sign keeps the shot on the side it was aimed at. The clamp also bounds how
        // far sideways the target can lie, because the result divides by m.
        m = m > 0 ? kMinSlope : -kMinSlope;
        // The flattened line still starts at the launch point.
        c = launch.y - m * launch.x;
    }
    return {(top - c) / m, top};
}

// ---- touches ----

bool VortalinGame::onTouchBegan(engine::Vec2 p) {
    // Stage 2 has two hints under the first tag: the finger and its tap.
    removeAllChildrenByTag(this, kTagHint1);
    removeAllChildrenByTag(this, kTagHint2);
    // The hints above are gone even when the touch is refused here.
    if (getChildByTag(kTagShakeEffect) || m_nGameOrder != eGameOrder_Ready) return false;
    m_bPickupWaiting = false;
    m_vAimTarget = {};

    // The joystick is tried before the field. setJoyStickMove has to run while m_nTouchMode is
    // still 0, since that is how it knows to switch to the enabled picture; mode 2 then marks the
    // rest of this touch as a joystick drag.
    if (ImgForTouch(p, getChildByTag(kTagJoystickBg))) {
        m_pGuideLine->setPosition(m_vLaunchPos);
        m_pGuideLine->setVisible(true);
        setJoyStickMove(p);
        m_nTouchMode = 2;
        return true;
    }
    if (p.y > CollisionTop || p.y < CollisionBottom + m_fBallSize) return false;
    m_pGuideLine->setPosition(m_vLaunchPos);
    // Must come before the cast below: raycastCollision stops early while the guide line is
    // hidden, and no ghost ball would appear.
    m_pGuideLine->setVisible(true);
    m_nTouchMode = 1;
    m_pGuideLine->setRotation(getAngle(m_vLaunchPos, p));
    // This first cast leaves the slope free. onTouchMoved aims again at once with the slope
    // clamped, so the clamped target is the one that stands.
    raycastCollision(aimTargetOnTop(m_vLaunchPos, p, CollisionTop, false), 0);
    onTouchMoved(p);
    return true;
}

// A cancelled aim stays cancelled until the finger lifts, even if it returns to the field. With
// CollisionBottom 140 and a ball size of 20, a y of 160 or more aims directly, one between 130 and
// 160 aims as if at 160, and 130 or less cancels, as does a y above CollisionTop.
void VortalinGame::onTouchMoved(engine::Vec2 p) {
    if (m_nGameOrder == eGameOrder_AimCancel) return;
    if (m_nTouchMode == 2) {
        setJoyStickMove(p);
        return;
    }
    if (p.y <= CollisionTop && p.y >= CollisionBottom + m_fBallSize) {
        aimAt(p);
    } else if (p.y < CollisionBottom + m_fBallSize && p.y > CollisionBottom - 10) {
        aimAt({p.x, CollisionBottom + m_fBallSize});
    } else {
        cancelAim();
    }
}

void VortalinGame::aimAt(engine::Vec2 p) {
    m_pGuideLine->setRotation(getAngle(m_vLaunchPos, p));
    raycastCollision(aimTargetOnTop(m_vLaunchPos, p, CollisionTop, true), 0);
}

// Leaves the order at AimCancel, which makes onTouchMoved ignore further moves and onTouchEnded go
// back to Ready without firing.
void VortalinGame::cancelAim() {
    m_vLaunchVelocity = {};
    m_pGuideLine->setVisible(false);
    m_pSmallGuideLine->setVisible(false);
    removeChildByTag(kTagGhostBall);
    setGameOrder(eGameOrder_AimCancel);
}

// Releases the touch and, if the order is still Ready, fires the volley: it fixes the velocity
// from the last aim target, tags the balls and starts the chain of startBall calls.
void VortalinGame::onTouchEnded(engine::Vec2) {
    removeAllChildrenByTag(this, kTagWarning);
    if (m_nTouchMode == 2) resetJoyStick();
    m_nTouchMode = 0;
    if (m_nGameOrder == eGameOrder_AimCancel) {
        setGameOrder(eGameOrder_Ready);
        return;
    }
    if (m_nGameOrder == eGameOrder_Ready) {
        m_vLaunchVelocity = {};
        setItemUse(false, true);
        setGameOrder(eGameOrder_Shoot);
        ++m_nVolleysFired;
        // Undo needs the point this volley leaves from, so it is stored before any ball moves.
        if (m_pUndoInfo) m_pUndoInfo->m_vLaunchPos = m_vLaunchPos;
        if (!m_aBall.empty()) {
            const engine::Vec2 d = m_vAimTarget - m_aBall.back()->position();
            const float l1 = std::fabs(d.x) + std::fabs(d.y);
            // Divides by |dx| + |dy|, so the absolute parts of the velocity add up to kBallSpeed.
            // An offset of (300, 100) gives 0.75 and 0.25 of it. With a zero offset the velocity
            // stays at the zero set above.
            if (l1 > 0) m_vLaunchVelocity = d * (kBallSpeed / l1);
        }
        if (m_nGameMode != eGameMode_Versus) {
            resetSpeed();
            schedule([this](float dt) { speedChecker(dt); }, 1.0f, "speedChecker");
        }
        if (!m_aBall.empty()) {
            addBallsForBack();
            hSound::getInstance()->Sound_StopEffect();
            m_nArrivedCount = 0;
            const std::size_t count = m_aBall.size();
            for (std::size_t i = 0; i < count; ++i) {
                // Balls launch from the end of the list, so the last kMaxFlyingBalls wait and the
                // rest stay behind. With 5 balls and a limit of 3, indexes 2 to 4 wait, 0 and 1
                // rest, and index 4 alone is visible.
                m_aBall[i]->setTag(count - i <= kMaxFlyingBalls ? kTagBallWaiting : kTagBallResting);
                m_aBall[i]->setVisible(i + 1 == count);
            }
            m_bFirstLanded = false;
            m_vShotOrigin = m_vLaunchPos;
            const int n = static_cast<int>(count);
            // The pair holds the launches left and the index of the ball to launch next.
            startBall(nullptr, {std::min(n, kMaxFlyingBalls), n - 1});
        }
    }
    m_pGuideLine->setVisible(false);
    m_pSmallGuideLine->setVisible(false);
    removeChildByTag(kTagGhostBall);
    removeChildByTag(kTagBallCount);
}

void VortalinGame::onTouchCancelled() {
    // In other orders nothing needs cancelling, and onTouchEnded launches from Ready alone.
    if (m_nGameOrder == eGameOrder_Ready) cancelAim();
    // A cancelled aim is released as a finger leaving the field would be:
    // back to Ready, the joystick and the warnings reset, nothing fired.
    onTouchEnded({});
}

// ---- ghost ball and bounce line ----

engine::Vec2 VortalinGame::aimLineAt(float x) const {
    // Follows the line from the launch point to the aim target and gives its height at x. A
    // vertical line has no single height there, so the target's own is used.
    const engine::Vec2 d = m_vAimTarget - m_vLaunchPos;
    if (d.x == 0) return {x, m_vAimTarget.y};
    return {x, m_vLaunchPos.y + (x - m_vLaunchPos.x) * d.y / d.x};
}

void VortalinGame::raycastCollision(engine::Vec2 target, int) {
    // The target is stored even while the guide line is hidden, because onTouchEnded takes the
    // launch direction from it. The extra 3 carries the ray past the requested height instead of
    // ending on it.
    m_vAimTarget = {target.x, target.y + 3};
    if (!m_pGuideLine->isVisible()) return;
    RayCastClosestCallback callback;
    m_pWorld->RayCast(&callback, b2Vec2(m_vLaunchPos.x / kPtmRatio, m_vLaunchPos.y / kPtmRatio),
                      b2Vec2(m_vAimTarget.x / kPtmRatio, m_vAimTarget.y / kPtmRatio));
}

// Places the ghost ball and the bounce line where the ray meets a wall. Box2D reports fixtures in
// no fixed order, so this can run several times per cast; returning the fraction shortens the ray,
// and the last accepted hit is therefore the nearest. Bodies without one of the three wall tags
// are skipped.
float VortalinGame::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) {
    auto* wall = reinterpret_cast<engine::Node*>(fixture->GetBody()->GetUserData().pointer);
    const int tag = wall ? wall->tag() : -1;
    if (tag != kTagTopWall && tag != kTagLeftWall && tag != kTagRightWall) return -1;
    const engine::Vec2 hit{point.x * kPtmRatio, point.y * kPtmRatio};
    // The ghost is drawn this far back from the wall: 4 for a ball size of 20.
    const float s = m_fBallSize / 5;
    const float mainRotation = m_pGuideLine->rotation();
    engine::Vec2 ghostPos;
    float bounceRotation = 0;
    if (tag == kTagLeftWall) {
        ghostPos = aimLineAt(hit.x + s);
        // Side walls mirror the rotation: -40 into the left wall leaves as 40. The top wall turns
        // it downwards, so 40 leaves as 140.
        bounceRotation = std::fabs(mainRotation);
    } else if (tag == kTagRightWall) {
        ghostPos = aimLineAt(hit.x - s);
        bounceRotation = -mainRotation;
    } else {
        ghostPos = {hit.x, hit.y - s};
        bounceRotation = 180 - mainRotation;
    }
    // One ghost is reused while the aim moves; cancelAim or onTouchEnded removes it.
    auto* ghost = getChildByTag<engine::Sprite>(kTagGhostBall);
    if (!ghost) {
        ghost = m_aBall.empty() ? engine::Sprite::create()
                                : engine::Sprite::createWithSpriteFrame(m_aBall.back()->spriteFrame());
        ghost->setOpacity(120);
        if (colorblind::isOn()) colorblind::addContrastRing(ghost);
        addChild(ghost, 0, kTagGhostBall);
    }
    ghost->setPosition(ghostPos);
    m_pSmallGuideLine->setPosition(ghostPos);
    m_pSmallGuideLine->setRotation(bounceRotation);
    m_pSmallGuideLine->setVisible(true);
    return fraction;
}

// ---- joystick ----

void VortalinGame::initJoyStick() {
    const float width = engine::Director::instance().winSize().width;
    engine::Sprite* background =
        engine::Sprite::create(format("game/game_img_disjoystickbg_%d.png", m_nSkin));
    background->setPosition(width / 2, m_fControlY);
    background->setVisible(false);
    addChild(background, 8, kTagJoystickBg);
    engine::Sprite* bar = engine::Sprite::create(format("game/game_img_joystickbar_%d.png", m_nSkin));
    bar->setPosition(width / 2, m_fControlY);
    bar->setVisible(false);
    addChild(bar, 8, kTagJoystickBar);
}

bool VortalinGame::ImgForTouch(engine::Vec2 p, engine::Node* sprite) const {
    // A joystick the HUD does not show takes no touches.
    if (!sprite || !sprite->isVisible()) return false;
    const engine::Vec2 c = sprite->position();
    const engine::Size size = sprite->contentSize();
    // The touch area is as wide as the picture but reaches three heights below its centre and one
    // above. With a height of 40 and a centre at y = 70 it spans -50 to 110.
    return p.x >= c.x - size.width / 2 && p.x <= c.x + size.width / 2 && p.y >= c.y - 3 * size.height &&
           p.y <= c.y + size.height;
}

void VortalinGame::setJoyStickMove(engine::Vec2 p) {
    auto* background = getChildByTag<engine::Sprite>(kTagJoystickBg);
    auto* bar = getChildByTag<engine::Sprite>(kTagJoystickBar);
    if (!background || !bar) return;
    if (m_nTouchMode == 0) {
        background->setTexture(format("game/game_img_enjoystickbg_%d.png", m_nSkin));
        bar->setScale(1.5f);
    }
    // Dragging the finger well above the control area cancels the shot.
    if (p.y > 2 * CollisionBottom) {
        cancelAim();
        return;
    }
    const float w = engine::Director::instance().winSize().width;
    const float half = background->contentSize().width / 2;
    const float x = std::clamp(p.x, w / 2 - half, w / 2 + half);
    bar->setPositionX(x);
    // Maps the bar's offset linearly to at most 83° either way. With half = 200, a bar 100 right
    // of the centre gives 41.5. The rotation is set before the guide line's point is read for the
    // cast.
    m_pGuideLine->setRotation(half > 0 ? (x - w / 2) / half * 83 : 0);
    raycastCollision(aimTargetOnTop(m_vLaunchPos, m_pGuideLine->getGuideLinePoint(), CollisionTop, true), 0);
}

void VortalinGame::resetJoyStick() {
    auto* background = getChildByTag<engine::Sprite>(kTagJoystickBg);
    auto* bar = getChildByTag<engine::Sprite>(kTagJoystickBar);
    if (!background || !bar) return;
    background->setTexture(format("game/game_img_disjoystickbg_%d.png", m_nSkin));
    bar->setScale(1);
    bar->setPositionX(engine::Director::instance().winSize().width / 2);
}

void VortalinGame::onSkinChanged() {
    m_nSkin = hGameControl::getInstance()->m_nSkin;
    if (m_pGuideLine) m_pGuideLine->setPointSkin();
    if (m_pSmallGuideLine) m_pSmallGuideLine->setPointSkin();
    for (auto& row : m_aBlock)
        for (Block* block : row)
            if (block) block->setSkin(m_nSkin);
    // The stock is held apart from the board and needs its own pass; a column may have no stock,
    // and a stock entry may be null.
    for (auto& stock : m_aBlockStock)
        for (std::size_t i = 0; stock && i < stock->size(); ++i)
            if (Block* block = stock->at(i)) block->setSkin(m_nSkin);
}

// ---- launch ----

void VortalinGame::startBall(engine::Node*, _nVec2 pair) {
    // Launches ball k and schedules the next with both numbers one lower. Three balls run as {3,
    // 2}, {2, 1}, {1, 0}, and {0, -1} ends the chain. The order Collect or an index past the list
    // also ends it, so the list may shrink between launches.
    const int n = pair.x, k = pair.y;
    if (n <= 0 || k < 0 || k >= static_cast<int>(m_aBall.size()) || m_nGameOrder == eGameOrder_Collect)
        return;
    engine::PhysicsSprite* ball = m_aBall[k].get();
    ball->setPosition(m_vShotOrigin);
    ball->setVisible(true);
    if (b2Body* body = ball->getB2Body()) {
        // Clears whatever speed the last flight left before the body joins the simulation again.
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetEnabled(true);
        body->SetLinearVelocity(b2Vec2(m_vLaunchVelocity.x, m_vLaunchVelocity.y));
    }
    // n differs for each ball of the volley, so each flying ball has its own tag.
    ball->setTag(kTagBallFlying + n);
    scheduleOnce(
        [this, n, k](float) {
            startBall(nullptr, {n - 1, k - 1});
        },
        kLaunchInterval, format("startBall%d", n - 1));
    // Shows the next ball at the launch point while it waits for its turn.
    if (n - 1 > 0 && k - 1 >= 0) {
        m_aBall[k - 1]->setPosition(m_vShotOrigin);
        m_aBall[k - 1]->setVisible(true);
    }
}

// Writes the count above the launch point, with bonus balls shown apart. While collecting, the
// player's own balls are counted first: with 12 balls of which 2 are bonus, n = 9 reads "x9" and n
// = 11 reads "x10 +1".
void VortalinGame::setBallCount(int n, bool collecting) {
    const int bonus = ballBonus();
    const int total = static_cast<int>(m_aBall.size());
    auto* label = getChildByTag<engine::Label>(kTagBallCount);
    if (!label) {
        label = engine::Label::createWithSystemFont(
            bonus > 0 && !collecting ? format("x%d+%d", n, bonus) : format("x%d", n), "Arial", 24);
        label->setColor(m_nSkin == 0 ? engine::Color3B{46, 41, 34} : engine::Color3B{255, 252, 246});
        addChild(label, 0, kTagBallCount);
    } else if (bonus < 1) {
        label->setString(format("x%d", n));
    } else if (!collecting) {
        label->setString(format("x%d +%d", n, bonus));
    } else if (total - bonus < n) {
        label->setString(format("x%d +%d", total - bonus, n - (total - bonus)));
    } else {
        label->setString(format("x%d", n));
    }
    label->setPosition(m_vLaunchPos.x, m_vLaunchPos.y + 30);
}
