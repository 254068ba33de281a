#include "game/Block.h"

#include <box2d/box2d.h>

#include "engine/Action.h"
#include "engine/Label.h"
#include "engine/ParticleSystem.h"
#include "engine/PhysicsSprite.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "sound/hSound.h"

using game_detail::format;

namespace {

constexpr int kTagDamageFlash = 178;

// The scene's turn counter, or 0 when no game scene exists (blocks built by
// tools and tests).
int currentTurn() {
    return VortalinGame::isInstance() ? VortalinGame::getInstance()->m_nTurnCount : 0;
}

// A frame of the cache by name, loaded from its file the first time.
engine::SpriteFrame* frameFor(const std::string& name, const std::string& file) {
    return engine::SpriteFrameCache::instance().addImageAsFrame(file, name);
}

engine::Vec2 at(engine::Size size, float fx, float fy) {
    return {size.width * fx, size.height * fy};
}

engine::Label* digitLabel(int imgSet) {
    const std::string file = format("game/game_text_blocknum_%d.webp", imgSet);
    engine::Texture* glyphs = engine::TextureCache::instance().addImage(file);
    if (!glyphs) return engine::Label::createWithCharMap(file, 1, 1, '0');
    return engine::Label::createWithCharMap(glyphs, glyphs->pixelsWide() / 10, glyphs->pixelsHigh(), '0');
}

}  // namespace

bool Block::doublesDurability(int kind) {
    return kind == eBlock_Double || kind == eBlock_BoltDouble || kind == eBlock_TargetDouble ||
           kind == eBlock_BlindDouble || kind == eBlock_BlindInvDouble;
}

// ---- kinds ----

int Block::imageNumber(int kind) {
    switch (kind) {
        case eBlock_BoltNormal:
        case eBlock_BoltBlind:
        case eBlock_BoltBlindInv:
        case eBlock_Blind:
        case eBlock_BlindInv:
        // Targets have no picture of their own: the normal plate carries the mark.
        case eBlock_Target:
        case eBlock_TargetDouble:
            return 1;
        case eBlock_BoltDouble:
        case eBlock_BlindDouble:
        case eBlock_BlindInvDouble:
            return 2;
        default:
            return (kind >= 1 && kind < kBlockKindCount) ? kind : 0;
    }
}

bool Block::isBreakKind(int kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 9 && kind <= 19);
}

bool Block::isCollisionKind(int kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 9 && kind <= 20);
}

bool Block::isSensorKind(int kind) {
    return kind == eBlock_RayH || kind == eBlock_RayV || (kind >= eBlock_AddBall1 && kind <= eBlock_Random);
}

bool Block::isClosedOnTurn(int turn) const {
    const bool odd = (turn % 2) != 0;
    switch (m_eKind) {
        case eBlock_BoltBlind:
        case eBlock_Blind:
        case eBlock_BlindDouble:
            return odd;
        case eBlock_BoltBlindInv:
        case eBlock_BlindInv:
        case eBlock_BlindInvDouble:
            return !odd;
        default:
            return false;
    }
}

// ---- creation ----

Block* Block::createwithBlockState(_blockKind kind, int durability, int extra) {
    Block* block = new Block();
    if (!block->initwithBlockState(kind, durability, extra)) {
        block->release();
        return nullptr;
    }
    block->autorelease();
    return block;
}

bool Block::initwithBlockState(_blockKind kind, int durability, int extra) {
    if (!Layer::init()) return false;
    if (kind < 0 || kind >= kBlockKindCount) return false;
    m_eKind = kind;
    m_nDurability = durability;
    m_nExtra = extra;
    if (kind == eBlock_None) {
        m_nDurability = -1;
        m_nExtra = 1;
        return true;
    }

    const int image = imageNumber(kind);
    const std::string frameName = format("game_img_block%d_%d", image, m_nImgSet);
    m_pBlockImg = engine::PhysicsSprite::createWithSpriteFrame(
        frameFor(frameName, format("game/game_img_block%d_%d.png", image, m_nImgSet)));
    if (kind == eBlock_BoltNormal || kind == eBlock_BoltDouble || kind == eBlock_BoltBlind ||
        kind == eBlock_BoltBlindInv || kind == eBlock_Iron) {
        m_bNonMove = true;
    }
    if (isBreakBlock() && kind != eBlock_Target && kind != eBlock_TargetDouble)
        m_pBlockImg->setColor({0, 255, 255});
    addChild(m_pBlockImg);

    const engine::Size size = m_pBlockImg->contentSize();
    engine::Vec2 numberPos = at(size, 0.5f, 0.5f);
    if (isSensorKind(kind)) {
        m_nDurability = -1;
        m_nExtra = 1;
        return true;
    }
    if (doublesDurability(kind)) m_nDurability *= 2;
    switch (kind) {
        case eBlock_TriangleBL:
            numberPos = at(size, 0.32f, 0.25f);
            break;
        case eBlock_TriangleBR:
            numberPos = at(size, 0.68f, 0.25f);
            break;
        case eBlock_TriangleTR:
            numberPos = at(size, 0.68f, 0.75f);
            break;
        case eBlock_TriangleTL:
            numberPos = at(size, 0.32f, 0.75f);
            break;
        case eBlock_FireBomb: {
            engine::ParticleSystem* fire =
                engine::ParticleSystem::create("effect/effect_plist_boomfire.plist");
            fire->setPosition(at(size, 0.82f, 0.82f));
            m_pBlockImg->addChild(fire, 1, kTagFireParticle);
            break;
        }
        case eBlock_BoltNormal:
        case eBlock_BoltDouble:
        case eBlock_BoltBlind:
        case eBlock_BoltBlindInv:
        case eBlock_Iron:
            addBolts({{0.18f, 0.18f}, {0.18f, 0.82f}, {0.82f, 0.82f}, {0.82f, 0.18f}});
            if (kind == eBlock_BoltBlind || kind == eBlock_BoltBlindInv)
                setBlind(!isClosedOnTurn(currentTurn()));
            if (kind == eBlock_Iron) {
                m_nDurability = -1;
                m_nExtra = 1;
                return true;
            }
            break;
        case eBlock_Target:
        case eBlock_TargetDouble: {
            engine::Sprite* mark = engine::Sprite::create("effect/effect_img_target.webp");
            mark->setPosition(at(size, 0.5f, 0.5f));
            m_pBlockImg->addChild(mark);
            break;
        }
        case eBlock_Blind:
        case eBlock_BlindDouble:
        case eBlock_BlindInv:
        case eBlock_BlindInvDouble:
            setBlind(!isClosedOnTurn(currentTurn()));
            break;
        default:
            break;
    }

    m_pNumLabel = digitLabel(m_nImgSet);
    m_pNumLabel->setString(format("%d", m_nDurability));
    m_pNumLabel->setAnchorPoint({0.5f, 0.5f});
    m_pNumLabel->setPosition(numberPos);
    m_pNumLabel->setOpacity(0);
    m_pNumLabel->setScale(0.9f);
    m_pBlockImg->addChild(m_pNumLabel, 10);
    return true;
}

void Block::addBolts(const std::vector<engine::Vec2>& fractions) {
    const engine::Size size = m_pBlockImg->contentSize();
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        engine::Sprite* bolt = engine::Sprite::create(format("game/game_img_bolt_%d.webp", m_nImgSet));
        bolt->setPosition(at(size, fractions[i].x, fractions[i].y));
        bolt->setScale(3);
        bolt->setOpacity(0);
        bolt->runAction(engine::Sequence::create({
            engine::DelayTime::create(0.5f),
            engine::DelayTime::create(static_cast<float>(i) * 0.1f),
            engine::Spawn::create({engine::FadeIn::create(0.2f), engine::ScaleTo::create(0.2f, 1)}),
            engine::Repeat::create(engine::Sequence::create(
                                       {engine::DelayTime::create(0.1f), engine::RotateBy::create(0.2f, 60)}),
                                   3),
        }));
        m_pBlockImg->addChild(bolt, 12);
    }
}

void Block::setNonMoveBlock() {
    if (m_bNonMove || !m_pBlockImg) return;
    switch (m_eKind) {
        case eBlock_Normal:
        case eBlock_Double:
        case eBlock_FireBomb:
        case eBlock_Target:
        case eBlock_TargetDouble:
        case eBlock_Blind:
        case eBlock_BlindInv:
        case eBlock_BlindDouble:
        case eBlock_BlindInvDouble:
            addBolts({{0.2f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0.2f}});
            break;
        case eBlock_TriangleBL:
            addBolts({{0.15f, 0.15f}, {0.15f, 0.7f}, {0.7f, 0.15f}});
            break;
        case eBlock_TriangleBR:
            addBolts({{0.3f, 0.15f}, {0.85f, 0.7f}, {0.85f, 0.15f}});
            break;
        case eBlock_TriangleTR:
            addBolts({{0.3f, 0.85f}, {0.85f, 0.85f}, {0.85f, 0.3f}});
            break;
        case eBlock_TriangleTL:
            addBolts({{0.15f, 0.3f}, {0.15f, 0.85f}, {0.7f, 0.85f}});
            break;
        default:
            return;
    }
    m_bNonMove = true;
}

// ---- blind doors ----

void Block::blindOpen() {
    setBlind(true);
}

void Block::blindClose() {
    setBlind(false);
}

void Block::setBlind(bool open) {
    if (!m_pBlockImg) return;
    const engine::Size size = m_pBlockImg->contentSize();
    const engine::Vec2 closedLeft = at(size, 0.28f, 0.5f), closedRight = at(size, 0.72f, 0.5f);
    const engine::Vec2 openLeft = at(size, -0.12f, 0.5f), openRight = at(size, 1.12f, 0.5f);
    if (!m_pDoorLeft) {
        // The doors start in the other state so that the first call animates too.
        auto door = [&](const char* pattern, engine::Vec2 midpoint, int tag, engine::Vec2 pos) {
            engine::ProgressTimer* timer =
                engine::ProgressTimer::create(engine::Sprite::create(format(pattern, m_nImgSet)));
            timer->setType(engine::ProgressTimer::Type::Bar);
            timer->setMidpoint(midpoint);
            timer->setBarChangeRate({1, 0});
            timer->setPercentage(open ? 100 : 30);
            timer->setPosition(pos);
            m_pBlockImg->addChild(timer, 11, tag);
            return timer;
        };
        m_pDoorLeft =
            door("game/game_img_trafficleft_%d.webp", {1, 0.5f}, kTagDoorLeft, open ? closedLeft : openLeft);
        m_pDoorRight = door("game/game_img_trafficright_%d.webp", {0, 0.5f}, kTagDoorRight,
                            open ? closedRight : openRight);
        m_bBlindOpen = !open;
    }
    if (m_bBlindOpen == open) return;
    m_bBlindOpen = open;
    const float percent = open ? 30 : 100;
    auto slide = [&](engine::ProgressTimer* door, engine::Vec2 target) {
        door->stopAllActions();
        door->runAction(
            engine::Spawn::create({engine::EaseBounceOut::create(engine::ProgressTo::create(0.2f, percent)),
                                   engine::EaseBounceOut::create(engine::MoveTo::create(0.2f, target))}));
    };
    slide(m_pDoorLeft, open ? openLeft : closedLeft);
    slide(m_pDoorRight, open ? openRight : closedRight);
}

// ---- hits ----

void Block::refreshNumber() {
    if (m_pNumLabel) m_pNumLabel->setString(format("%d", m_nDurability));
}

void Block::showDamageFlash() {
    const bool triangle = isTriangleKind(m_eKind);
    const std::string name = triangle ? format("effect_img_damageblock_t%d", m_nImgSet)
                                      : format("effect_img_damageblock_%d", m_nImgSet);
    const std::string file = triangle ? format("effect/effect_img_damageblock_t%d.webp", m_nImgSet)
                                      : format("effect/effect_img_damageblock_%d.webp", m_nImgSet);
    m_pBlockImg->removeChildByTag(kTagDamageFlash);
    engine::Sprite* flash = engine::Sprite::createWithSpriteFrame(frameFor(name, file));
    if (m_eKind == eBlock_TriangleBL) flash->setFlippedX(true);
    if (m_eKind == eBlock_TriangleTR) flash->setRotation(270);
    if (m_eKind == eBlock_TriangleTL) flash->setRotation(180);
    const engine::Size size = m_pBlockImg->contentSize();
    flash->setPosition(at(size, 0.5f, 0.5f));
    flash->setOpacity(0);
    flash->runAction(
        engine::Sequence::create({engine::FadeTo::create(0.1f, 120), engine::RemoveSelf::create()}));
    m_pBlockImg->addChild(flash, 9, kTagDamageFlash);
}

void Block::setDurability(int value, int damage, engine::PhysicsSprite* ball) {
    if (m_eKind <= eBlock_None || m_eKind >= kBlockKindCount) return;
    // Removal may drop the last reference to this block.
    engine::Ptr<Block> keepAlive(this);
    VortalinGame* game = VortalinGame::isInstance() ? VortalinGame::getInstance() : nullptr;
    if (damage > 0) {
        if (m_eKind >= eBlock_AddBall1 && m_eKind <= eBlock_AddBall3) {
            hSound::getInstance()->Sound_Effect("sound/02.wav");
            if (game) game->addBall(m_nCol, m_nRow, m_eKind);
            return;
        }
        if (m_eKind == eBlock_RayH || m_eKind == eBlock_RayV) {
            m_bUsed = true;
            if (game) game->boomBlock(m_nCol, m_nRow, m_eKind == eBlock_RayH ? 0 : 1);
            hSound::getInstance()->playDamageBlockSound();
            return;
        }
        if (isClosedOnTurn(currentTurn())) {
            hSound::getInstance()->playBlockCreshSound();
            return;
        }
        if (m_eKind == eBlock_Random) {
            m_bUsed = true;
            if (ball && ball->getB2Body()) {
                const float u = engine::random01();
                const float sign = engine::Random::instance().coin() ? 1.0f : -1.0f;
                const float e = (0.05f + 0.93f * u) * 60;
                ball->getB2Body()->SetLinearVelocity(b2Vec2(sign * (60 - e), e));
                ball->getB2Body()->SetAwake(true);
            }
            return;
        }
        // Iron keeps its "no number" durability.
        if (!isBreakBlock()) return;
        m_nDurability -= damage;
    } else {
        m_nDurability = value;
    }

    hSound::getInstance()->playBlockCreshSound();
    if (m_nDurability < 1) {
        if (m_eKind == eBlock_FireBomb) {
            hSound::getInstance()->Sound_Effect("sound/03.wav");
            if (m_pBlockImg) m_pBlockImg->removeChildByTag(kTagFireParticle);
            if (game) game->boomBlock_LineAll(m_nCol, m_nRow);
        } else if (isBreakBlock()) {
            if (game) {
                game->makeBlockPiece(this);
                game->removeBlock(m_nCol, m_nRow);
            }
        }
        return;
    }
    refreshNumber();
    if (m_pBlockImg && m_pBlockImg->numberOfRunningActions() == 0) {
        resetColor();
        showDamageFlash();
    }
}

void Block::setBoomBroken() {
    if (m_eKind < eBlock_Normal || m_eKind >= kBlockKindCount) return;
    if (m_eKind == eBlock_RayH || m_eKind == eBlock_RayV || m_eKind >= eBlock_Iron) return;
    if (m_eKind == eBlock_FireBomb) {
        engine::Ptr<Block> keepAlive(this);
        const int before = m_nDurability;
        m_nDurability -= 1;
        if (before == 1 || m_nDurability < 0) {
            hSound::getInstance()->Sound_Effect("sound/03.wav");
            if (VortalinGame::isInstance()) VortalinGame::getInstance()->boomBlock_LineAll(m_nCol, m_nRow);
        } else {
            refreshNumber();
        }
        return;
    }
    if (isClosedOnTurn(currentTurn())) return;
    setDurability(m_nDurability - 1, 0, nullptr);
}

void Block::destroyBlock() {
    if (!VortalinGame::isInstance()) return;
    engine::Ptr<Block> keepAlive(this);
    VortalinGame* game = VortalinGame::getInstance();
    if (isBreakBlock()) game->makeBlockPiece(this);
    game->removeBlock(m_nCol, m_nRow);
}

void Block::resetColor() {
    if (!m_pBlockImg || m_nDurability <= 0 || !isBreakBlock()) return;
    if (m_eKind == eBlock_Target || m_eKind == eBlock_TargetDouble || m_eKind == eBlock_Iron) return;
    if (!VortalinGame::isInstance()) return;
    m_pBlockImg->setColor(VortalinGame::getInstance()->getBlockColor(m_nDurability));
}

void Block::destroyNodeImg(engine::Node* child, engine::Node* parent) {
    if (child && parent) parent->removeChild(child);
}

// ---- stock ----

BlockStock* BlockStock::create() {
    return engine::createObject<BlockStock>();
}

bool BlockStock::init() {
    return Node::init();
}

void BlockStock::addBlock(Block* block) {
    if (block) m_aBlock.emplace_back(block);
}

engine::Ptr<Block> BlockStock::takeFront() {
    if (m_aBlock.empty()) return {};
    engine::Ptr<Block> front = m_aBlock.front();
    m_aBlock.erase(m_aBlock.begin());
    return front;
}

void BlockStock::clear() {
    m_aBlock.clear();
}
