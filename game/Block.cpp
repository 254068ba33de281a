/*
 * Builds the board's blocks and carries out what hits do to them. A table holds one row of traits
 * a kind, and creation reads the row to put together the picture, bolts, doors, flame, target mark
 * and number. Ball hits come in through setDurability and blasts through setBoomBroken; both tell
 * the game about the change of durability before storing it, and leave added balls, line blasts
 * and the removal of broken blocks to the game. Without a game scene those calls are skipped, so a
 * block can still be built and hit on its own. BlockStock is a plain first-in, first-out queue of
 * blocks.
 */
#include "game/Block.h"

#include <box2d/box2d.h>

#include <array>
#include <map>
#include <vector>

#include "engine/Action.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/ParticleSystem.h"
#include "engine/PhysicsSprite.h"
#include "engine/ProgressTimer.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "game/ColorBlind.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"

using game_detail::format;

namespace {

// Marks both the flash sprite among the picture's children and the fade action running on that
// sprite, so showDamageFlash can find either one again.
constexpr int kTagDamageFlash = 178;

// The scene's turn counter, or 0 when no game scene exists (blocks built by
// tools and tests).
int currentTurn() {
    // Turn 0 counts as even: with no game, the ShutOnOddTurns kinds are open and the
    // ShutOnEvenTurns kinds are shut.
    return VortalinGame::isInstance() ? VortalinGame::getInstance()->m_nTurnCount : 0;
}

// A frame of the cache by name, loaded from its file the first time.
engine::SpriteFrame* frameFor(const std::string& name, const std::string& file) {
    return engine::SpriteFrameCache::instance().addImageAsFrame(file, name);
}

// Relies on the three AddBall kinds having consecutive values. Pickups take their picture set from
// the player's skin, not from m_nImgSet.
bool isPickupKind(int kind) {
    return kind >= eBlock_AddBall1 && kind <= eBlock_AddBall3;
}

// The picture of block image `image` in picture set `set`; a set the package
// lacks falls back to the dark one, which every block has.
engine::SpriteFrame* blockFrame(int image, int set) {
    // Set 1 is the fallback itself, so it skips the file check. Image 21 in set 3 looks for
    // game_img_block21_3.png and, if that is absent, takes game_img_block21_1.png.
    if (set != 1) {
        const std::string file = format("game/game_img_block%d_%d.png", image, set);
        if (engine::FileUtil::instance().isFileExist(file))
            return frameFor(format("game_img_block%d_%d", image, set), file);
    }
    return frameFor(format("game_img_block%d_%d", image, 1),
                    format("game/game_img_block%d_%d.png", image, 1));
}

// The game keeps the board's highest durability.
void durabilityChanging(int before, int after) {
    // Callers must report the change while m_nDurability still holds the old value, since they
    // pass it as `before`.
    if (VortalinGame::isInstance()) VortalinGame::getInstance()->noteDurabilityChange(before, after);
}

// Turns fractions of the picture into a point in its own coordinates. Fractions outside 0 to 1 are
// allowed: open doors sit at -0.12 and 1.12, beyond the edges.
engine::Vec2 at(engine::Size size, float fx, float fy) {
    return {size.width * fx, size.height * fy};
}

// The picture is one row of ten equal digits starting at '0', so a strip 200 pixels wide gives
// cells of 20. The size is read from the texture; when that did not load, the label is asked for
// by file name with 1 by 1 cells instead of reading a null texture.
engine::Label* digitLabel(int imgSet) {
    const std::string file = format("game/game_text_blocknum_%d.webp", imgSet);
    engine::Texture* glyphs = engine::TextureCache::instance().addImage(file);
    if (!glyphs) return engine::Label::createWithCharMap(file, 1, 1, '0');
    return engine::Label::createWithCharMap(glyphs, glyphs->pixelsWide() / 10, glyphs->pixelsHigh(), '0');
}

}  // namespace

// ---- kinds ----

namespace {

// When the blind doors of a kind are shut, by the parity of the turn.
enum class Doors { None, ShutOnOddTurns, ShutOnEvenTurns };

using BoltPattern = std::vector<engine::Vec2>;
// Where bolts sit, as fractions of the block picture: the bolted kinds are
// born with the wide square; the others get a tighter square, or a triangle's
// three corners, when they are pinned later (setNonMoveBlock).
const BoltPattern kBornBolts = {{0.18f, 0.18f}, {0.18f, 0.82f}, {0.82f, 0.82f}, {0.82f, 0.18f}};
const BoltPattern kPinSquare = {{0.2f, 0.2f}, {0.2f, 0.8f}, {0.8f, 0.8f}, {0.8f, 0.2f}};
// Each triangle's bolts keep away from the corner its shape lacks: this one has none near the top
// right. The order within a pattern is the order in which the bolts appear.
const BoltPattern kPinTriangleBL = {{0.15f, 0.15f}, {0.15f, 0.7f}, {0.7f, 0.15f}};
const BoltPattern kPinTriangleBR = {{0.3f, 0.15f}, {0.85f, 0.7f}, {0.85f, 0.15f}};
const BoltPattern kPinTriangleTR = {{0.3f, 0.85f}, {0.85f, 0.85f}, {0.85f, 0.3f}};
const BoltPattern kPinTriangleTL = {{0.15f, 0.3f}, {0.15f, 0.85f}, {0.7f, 0.85f}};

// Everything that sets one kind apart, one row a kind.
struct KindTraits {
    // Number of the block picture; 0 for kinds without a sprite.
    int image = 0;
    // Hits lower its number and it breaks at 0.
    bool breaks = false;
    // Balls bounce off it; the others are passed through or empty.
    bool collides = false;
    // A pickup or a bomb trigger: no number, acts when a ball passes.
    bool sensor = false;
    // Creation doubles the durability it is given.
    bool doubles = false;
    // Born pinned in place, with bolts.
    bool bolted = false;
    // A durability and the label showing it.
    bool numbered = false;
    // Carries the target mark and keeps its plate's own colour.
    bool target = false;
    // Only adds the flame at creation. The blast is chosen by comparing the kind with
    // eBlock_FireBomb, so setting this on another row would not make that kind explode.
    bool fire = false;
    // On turns when the doors are shut, hits and blasts leave the durability as it is.
    Doors doors = Doors::None;
    // Centre of the number as fractions of the picture. Triangles move it towards their filled
    // corner, for example (0.32, 0.25) for the bottom left one.
    engine::Vec2 numberAt{0.5f, 0.5f};
    // The bolts added when the block is pinned later; none for kinds that
    // cannot be pinned (or are born pinned).
    const BoltPattern* pinBolts = nullptr;
};

// traitsOf indexes this by the kind's value, so rows must stand in the order of the enumeration.
// Too many rows fail to compile, but too few leave the last kinds with default rows (no picture,
// no collision) without a word. Fields left out of a row keep their defaults, and those given must
// follow the order of declaration.
const std::array<KindTraits, kBlockKindCount> kTraits = {{
    /* None */ {},
    /* Normal */ {.image = 1, .breaks = true, .collides = true, .numbered = true, .pinBolts = &kPinSquare},
    /* Double */
    {.image = 2,
     .breaks = true,
     .collides = true,
     .doubles = true,
     .numbered = true,
     .pinBolts = &kPinSquare},
    /* TriangleBL */
    {.image = 3,
     .breaks = true,
     .collides = true,
     .numbered = true,
     .numberAt = {0.32f, 0.25f},
     .pinBolts = &kPinTriangleBL},
    /* TriangleBR */
    {.image = 4,
     .breaks = true,
     .collides = true,
     .numbered = true,
     .numberAt = {0.68f, 0.25f},
     .pinBolts = &kPinTriangleBR},
    /* TriangleTR */
    {.image = 5,
     .breaks = true,
     .collides = true,
     .numbered = true,
     .numberAt = {0.68f, 0.75f},
     .pinBolts = &kPinTriangleTR},
    /* TriangleTL */
    {.image = 6,
     .breaks = true,
     .collides = true,
     .numbered = true,
     .numberAt = {0.32f, 0.75f},
     .pinBolts = &kPinTriangleTL},
    /* RayH */ {.image = 7, .sensor = true},
    /* RayV */ {.image = 8, .sensor = true},
    /* FireBomb */
    {.image = 9, .breaks = true, .collides = true, .numbered = true, .fire = true, .pinBolts = &kPinSquare},
    /* BoltNormal */ {.image = 1, .breaks = true, .collides = true, .bolted = true, .numbered = true},
    /* BoltDouble */
    {.image = 2, .breaks = true, .collides = true, .doubles = true, .bolted = true, .numbered = true},
    /* BoltBlind */
    {.image = 1,
     .breaks = true,
     .collides = true,
     .bolted = true,
     .numbered = true,
     .doors = Doors::ShutOnOddTurns},
    /* BoltBlindInv */
    {.image = 1,
     .breaks = true,
     .collides = true,
     .bolted = true,
     .numbered = true,
     .doors = Doors::ShutOnEvenTurns},
    // Targets have no picture of their own: the normal plate carries the mark.
    /* Target */
    {.image = 1, .breaks = true, .collides = true, .numbered = true, .target = true, .pinBolts = &kPinSquare},
    /* TargetDouble */
    {.image = 1,
     .breaks = true,
     .collides = true,
     .doubles = true,
     .numbered = true,
     .target = true,
     .pinBolts = &kPinSquare},
    /* Blind */
    {.image = 1,
     .breaks = true,
     .collides = true,
     .numbered = true,
     .doors = Doors::ShutOnOddTurns,
     .pinBolts = &kPinSquare},
    /* BlindInv */
    {.image = 1,
     .breaks = true,
     .collides = true,
     .numbered = true,
     .doors = Doors::ShutOnEvenTurns,
     .pinBolts = &kPinSquare},
    /* BlindDouble */
    {.image = 2,
     .breaks = true,
     .collides = true,
     .doubles = true,
     .numbered = true,
     .doors = Doors::ShutOnOddTurns,
     .pinBolts = &kPinSquare},
    /* BlindInvDouble */
    {.image = 2,
     .breaks = true,
     .collides = true,
     .doubles = true,
     .numbered = true,
     .doors = Doors::ShutOnEvenTurns,
     .pinBolts = &kPinSquare},
    /* Iron */ {.image = 20, .collides = true, .bolted = true},
    /* AddBall1 */ {.image = 21, .sensor = true},
    /* AddBall2 */ {.image = 22, .sensor = true},
    /* AddBall3 */ {.image = 23, .sensor = true},
    /* Random */ {.image = 24, .sensor = true},
}};

// The row of `kind`; kinds outside the enumeration read as eBlock_None.
const KindTraits& traitsOf(int kind) {
    return kTraits[kind >= 0 && kind < kBlockKindCount ? static_cast<std::size_t>(kind) : 0];
}

}  // namespace

// Like the three lookups after it, this takes a plain int and needs no block. A value outside the
// enumeration gets eBlock_None's answers: false, and picture 0.
bool Block::doublesDurability(int kind) {
    return traitsOf(kind).doubles;
}

int Block::imageNumber(int kind) {
    return traitsOf(kind).image;
}

bool Block::isBreakKind(int kind) {
    return traitsOf(kind).breaks;
}

bool Block::isCollisionKind(int kind) {
    return traitsOf(kind).collides;
}

bool Block::isSensorKind(int kind) {
    return traitsOf(kind).sensor;
}

// On turn 3 a Blind block is shut and a BlindInv block open; on turn 4 it is the other way round.
// Kinds without doors are open on every turn.
bool Block::isClosedOnTurn(int turn) const {
    const bool odd = (turn % 2) != 0;
    switch (traitsOf(m_eKind).doors) {
        case Doors::ShutOnOddTurns:
            return odd;
        case Doors::ShutOnEvenTurns:
            return !odd;
        case Doors::None:
            break;
    }
    return false;
}

// ---- creation ----

Block* Block::createwithBlockState(_blockKind kind, int durability, int extra) {
    return engine::createObjectWith<Block>(&Block::initwithBlockState, kind, durability, extra);
}

// Builds in stages and leaves early for simpler kinds: None before any picture, sensors after the
// picture, Iron after its bolts. Each of these exits overrides the arguments with durability -1
// and extra 1; only numbered kinds keep what they were given. A failed base init or a kind out of
// range returns false.
bool Block::initwithBlockState(_blockKind kind, int durability, int extra) {
    if (!Layer::init()) return false;
    if (kind < 0 || kind >= kBlockKindCount) return false;
    m_eKind = kind;
    m_nDurability = durability;
    m_nExtra = extra;
    // An empty block never gets m_pBlockImg, which is why the methods below test it for null.
    if (kind == eBlock_None) {
        m_nDurability = -1;
        m_nExtra = 1;
        return true;
    }

    const KindTraits& traits = traitsOf(kind);
    const int image = traits.image;
    m_pBlockImg = engine::PhysicsSprite::createWithSpriteFrame(
        blockFrame(image, isPickupKind(kind) ? hGameControl::getInstance()->m_nSkin : m_nImgSet));
    // Set here so that a later setNonMoveBlock returns at once and does not put a second set of
    // bolts on the block.
    if (traits.bolted) m_bNonMove = true;
    // A starting tint for breakable blocks, kept until resetColor paints them by durability.
    if (traits.breaks && !traits.target) m_pBlockImg->setColor({0, 255, 255});
    addChild(m_pBlockImg);

    const engine::Size size = m_pBlockImg->contentSize();
    if (traits.sensor) {
        m_nDurability = -1;
        m_nExtra = 1;
        return true;
    }
    // Must come before the label is made, so that the number shows the doubled value: a Double
    // block created with 5 shows 10.
    if (traits.doubles) m_nDurability *= 2;
    if (traits.fire) {
        engine::ParticleSystem* fire = engine::ParticleSystem::create("effect/effect_plist_boomfire.plist");
        fire->setPosition(at(size, 0.82f, 0.82f));
        m_pBlockImg->addChild(fire, 1, kTagFireParticle);
    }
    if (traits.bolted) addBolts(kBornBolts);
    // This first call also creates the doors, which then slide into the state that fits the
    // current turn.
    if (traits.doors != Doors::None) setBlind(!isClosedOnTurn(currentTurn()));
    // Iron is the one kind that gets this far without a number.
    if (!traits.numbered) {
        m_nDurability = -1;
        m_nExtra = 1;
        return true;
    }
    if (traits.target) {
        engine::Sprite* mark = engine::Sprite::create("effect/effect_img_target.webp");
        mark->setPosition(at(size, 0.5f, 0.5f));
        m_pBlockImg->addChild(mark);
    }

    m_pNumLabel = digitLabel(m_nImgSet);
    m_pNumLabel->setString(format("%d", m_nDurability));
    m_pNumLabel->setAnchorPoint({0.5f, 0.5f});
    m_pNumLabel->setPosition(at(size, traits.numberAt.x, traits.numberAt.y));
    // The number starts out fully transparent. refreshNumber changes only its text, never its
    // opacity.
    m_pNumLabel->setOpacity(0);
    m_pNumLabel->setScale(0.9f);
    // Depths on the picture: flame 1, damage flash 9, number 10, doors 11, bolts 12. The number
    // stays readable over a flash, and shut doors are drawn over it.
    m_pBlockImg->addChild(m_pNumLabel, 10);
    return true;
}

// Adds bolts on every call and removes none, so callers must make sure it runs once a block. It
// also needs m_pBlockImg to exist.
void Block::addBolts(const std::vector<engine::Vec2>& fractions) {
    const engine::Size size = m_pBlockImg->contentSize();
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        engine::Sprite* bolt = engine::Sprite::create(format("game/game_img_bolt_%d.webp", m_nImgSet));
        bolt->setPosition(at(size, fractions[i].x, fractions[i].y));
        bolt->setScale(3);
        bolt->setOpacity(0);
        // Bolts land one after another: each waits 0.5 s plus 0.1 s for every bolt before it, so
        // the fourth starts at 0.8 s. It then fades in while shrinking from three times its size,
        // and turns 60 degrees three times, half a turn in all.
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

// Pins a block that was free to move. Calling it again does nothing, and kinds without a pin
// pattern, such as rays and pickups, stay unpinned because the flag is set only once bolts were
// added.
void Block::setNonMoveBlock() {
    if (m_bNonMove || !m_pBlockImg) return;
    const BoltPattern* bolts = traitsOf(m_eKind).pinBolts;
    if (!bolts) return;
    addBolts(*bolts);
    m_bNonMove = true;
}

// ---- blind doors ----

void Block::blindOpen() {
    setBlind(true);
}

void Block::blindClose() {
    setBlind(false);
}

// Creates the doors on first use and slides them to the wanted state. Open doors shrink to 30
// percent outside the picture; shut ones are full and sit at 0.28 and 0.72 of its width.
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
        // Records the opposite state, or the check below would return before the first slide. With
        // open true, the doors are built full at the shut places, this becomes false, and they
        // then slide outwards.
        m_bBlindOpen = !open;
    }
    // Asking again for the present state leaves a slide in progress alone.
    if (m_bBlindOpen == open) return;
    m_bBlindOpen = open;
    const float percent = open ? 30 : 100;
    auto slide = [&](engine::ProgressTimer* door, engine::Vec2 target) {
        // A door still sliding the other way must stop first, or two moves would pull it at once.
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
    // Sensors, Iron and empty blocks have no label.
    if (m_pNumLabel) m_pNumLabel->setString(std::to_string(m_nDurability));
}

// Needs m_pBlockImg, which the caller checks. At most one flash sprite lives on a block, and it
// takes itself away when its fade ends.
void Block::showDamageFlash() {
    const bool triangle = isTriangleKind(m_eKind);
    // Every contact flashes its block: the frame's two names are made once
    // per shape and picture set, not formatted on each hit.
    static std::map<std::pair<bool, int>, std::pair<std::string, std::string>> names;
    auto [it, added] = names.try_emplace({triangle, m_nImgSet});
    if (added) {
        it->second = {triangle ? format("effect_img_damageblock_t%d", m_nImgSet)
                               : format("effect_img_damageblock_%d", m_nImgSet),
                      triangle ? format("effect/effect_img_damageblock_t%d.webp", m_nImgSet)
                               : format("effect/effect_img_damageblock_%d.webp", m_nImgSet)};
    }
    const auto& [name, file] = it->second;
    engine::SpriteFrame* frame = frameFor(name, file);
    // A flash still fading starts over: the same sprite, in the same place
    // among its siblings (it is the only one at its depth), its fade started
    // again, rather than a new sprite and fade in place of removed ones on
    // every contact.
    auto* flash = m_pBlockImg->getChildByTag<engine::Sprite>(kTagDamageFlash);
    // A flash showing another frame, as after a change of picture set, cannot be reused and is
    // replaced.
    if (flash && !flash->isFrameDisplayed(frame)) {
        m_pBlockImg->removeChild(flash);
        flash = nullptr;
    }
    const bool fresh = !flash;
    if (fresh) flash = engine::Sprite::createWithSpriteFrame(frame);
    // One triangle frame serves all four shapes: bottom right uses it as it is, bottom left
    // mirrors it, top left turns it by 180 degrees and top right by 270.
    flash->setFlippedX(m_eKind == eBlock_TriangleBL);
    flash->setRotation(m_eKind == eBlock_TriangleTR ? 270.0f : m_eKind == eBlock_TriangleTL ? 180.0f : 0.0f);
    const engine::Size size = m_pBlockImg->contentSize();
    flash->setPosition(at(size, 0.5f, 0.5f));
    flash->setOpacity(0);
    // A kept flash normally just restarts its tagged fade. If that action is gone, whatever still
    // runs on the sprite is stopped and a new fade is made, since the fade is also what removes
    // the sprite.
    if (fresh || !flash->restartActionByTag(kTagDamageFlash)) {
        if (!fresh) flash->stopAllActions();
        engine::Action* fade =
            engine::Sequence::create({engine::FadeTo::create(0.1f, 120), engine::RemoveSelf::create()});
        fade->setTag(kTagDamageFlash);
        flash->runAction(fade);
    }
    if (fresh) m_pBlockImg->addChild(flash, 9, kTagDamageFlash);
}

// Only pickups wear a skin. One without a picture of its own falls back to set 1, and if no frame
// comes back the old picture stays.
void Block::setSkin(int skin) {
    if (!isPickupKind(m_eKind) || !m_pBlockImg) return;
    if (engine::SpriteFrame* frame = blockFrame(traitsOf(m_eKind).image, skin))
        m_pBlockImg->setSpriteFrame(frame);
}

// Works in two ways. With damage above 0 it is a hit and `value` is ignored: 5 with damage 2
// becomes 3. Otherwise `value` replaces the durability and the checks for pickups, rays, shut
// doors, Random and Iron are skipped, so callers must make them beforehand.
void Block::setDurability(int value, int damage, engine::PhysicsSprite* ball) {
    if (m_eKind <= eBlock_None || m_eKind >= kBlockKindCount) return;
    // Removal may drop the last reference to this block.
    engine::Ptr<Block> keepAlive(this);
    VortalinGame* game = VortalinGame::isInstance() ? VortalinGame::getInstance() : nullptr;
    if (damage > 0) {
        if (isPickupKind(m_eKind)) {
            hSound::getInstance()->Sound_Effect("sound/02.wav");
            if (game) game->addBall(m_nCol, m_nRow, m_eKind);
            return;
        }
        if (m_eKind == eBlock_RayH || m_eKind == eBlock_RayV) {
            m_bUsed = true;
            // The last argument is the direction of the blast: 0 for the horizontal ray, 1 for the
            // vertical one. The ray is only marked as used here, not removed.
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
                // Throws the ball to a random side, always with positive y. The sizes of the two
                // components add up to 60: u = 0.5 gives y = 30.9 and x = 29.1 either way. With u
                // from 0 to 1, y runs from 3 to 58.8, so the path is never quite level or quite
                // upright. The speed itself varies, since it is the sum that is fixed.
                const float e = (0.05f + 0.93f * u) * 60;
                ball->getB2Body()->SetLinearVelocity(b2Vec2(sign * (60 - e), e));
                ball->getB2Body()->SetAwake(true);
            }
            return;
        }
        // Iron keeps its "no number" durability.
        if (!isBreakBlock()) return;
        // The new value is reported as it is, even below zero: a block at 2 hit for 5 reports -3.
        durabilityChanging(m_nDurability, m_nDurability - damage);
        m_nDurability -= damage;
    } else {
        durabilityChanging(m_nDurability, value);
        m_nDurability = value;
    }

    hSound::getInstance()->playBlockCreshSound();
    // Covers both ways of changing the durability, so setting a value below 1 breaks the block
    // just as a hit does.
    if (m_nDurability < 1) {
        if (m_eKind == eBlock_FireBomb) {
            hSound::getInstance()->Sound_Effect("sound/03.wav");
            if (m_pBlockImg) m_pBlockImg->removeChildByTag(kTagFireParticle);
            if (game) game->boomBlock_LineAll(m_nCol, m_nRow);
        } else if (isBreakBlock()) {
            if (game) {
                // The pieces are made while the block is still in its place on the board; removal
                // comes last.
                game->makeBlockPiece(this);
                game->removeBlock(m_nCol, m_nRow);
            }
        }
        // Leaving here means the label never shows 0 or a negative number.
        return;
    }
    refreshNumber();
    // An action running on the picture itself holds back the new colour and the flash, though the
    // number has already changed. Flash, bolts and doors run their actions on their own nodes, so
    // they do not hold anything back.
    if (m_pBlockImg && m_pBlockImg->numberOfRunningActions() == 0) {
        resetColor();
        showDamageFlash();
    }
}

// A blast takes one point of durability, whatever its source. Kinds that do not break ignore it.
void Block::setBoomBroken() {
    if (m_eKind < eBlock_Normal || m_eKind >= kBlockKindCount) return;
    if (!isBreakBlock()) return;
    // Fire bombs are counted down here and not through setDurability, so a blast gives them no hit
    // sound or flash. A bomb at 3 goes to 2 and shows it; one at 1 sets off its own line blast.
    if (m_eKind == eBlock_FireBomb) {
        engine::Ptr<Block> keepAlive(this);
        const int before = m_nDurability;
        durabilityChanging(before, before - 1);
        m_nDurability -= 1;
        if (before == 1 || m_nDurability < 0) {
            hSound::getInstance()->Sound_Effect("sound/03.wav");
            if (VortalinGame::isInstance()) VortalinGame::getInstance()->boomBlock_LineAll(m_nCol, m_nRow);
        } else {
            refreshNumber();
        }
        return;
    }
    // Has to be tested here, because the call below passes damage 0 and so misses setDurability's
    // own test for shut doors.
    if (isClosedOnTurn(currentTurn())) return;
    setDurability(m_nDurability - 1, 0, nullptr);
}

// Takes the block off the board whatever its durability and even behind shut doors. Only breakable
// kinds leave pieces; Iron and sensors just go.
void Block::destroyBlock() {
    if (!VortalinGame::isInstance()) return;
    engine::Ptr<Block> keepAlive(this);
    VortalinGame* game = VortalinGame::getInstance();
    if (isBreakBlock()) game->makeBlockPiece(this);
    game->removeBlock(m_nCol, m_nRow);
}

// Paints a breakable block by its durability. Sensors and Iron hold -1 and targets keep their
// plate's colour, so all of these are left alone. Without a game there is no highest durability or
// palette to go by, and the colour stays.
void Block::resetColor() {
    const KindTraits& traits = traitsOf(m_eKind);
    if (!m_pBlockImg || m_nDurability <= 0 || !traits.breaks || traits.target) return;
    if (!VortalinGame::isInstance()) return;
    VortalinGame* game = VortalinGame::getInstance();
    if (colorblind::isOn()) {
        const int band = colorblind::band(m_nDurability, game->getMaxDurability());
        // White clears any earlier tint, so that the band's mark alone tells the durability.
        m_pBlockImg->setColor({255, 255, 255});
        const colorblind::Shape shape = m_eKind == eBlock_TriangleBL   ? colorblind::Shape::TriangleBL
                                        : m_eKind == eBlock_TriangleBR ? colorblind::Shape::TriangleBR
                                        : m_eKind == eBlock_TriangleTR ? colorblind::Shape::TriangleTR
                                        : m_eKind == eBlock_TriangleTL ? colorblind::Shape::TriangleTL
                                                                       : colorblind::Shape::Square;
        colorblind::markBand(m_pBlockImg, band, shape);
        // Dark digits on the light colours, white on the dark ones.
        if (m_pNumLabel)
            m_pNumLabel->setColor(band <= 3 ? engine::Color3B{30, 30, 40} : engine::Color3B{255, 255, 255});
        return;
    }
    m_pBlockImg->setColor(game->getBlockColor(m_nDurability));
}

// Does nothing if either node is null.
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

// Null blocks are not stored, so an empty result from takeFront can only mean that the stock has
// run out.
void BlockStock::addBlock(Block* block) {
    if (block) m_aBlock.emplace_back(block);
}

engine::Ptr<Block> BlockStock::takeFront() {
    if (m_aBlock.empty()) return {};
    // Holds the block before its entry is erased, so that dropping the entry cannot free it on the
    // way to the caller.
    engine::Ptr<Block> front = m_aBlock.front();
    m_aBlock.erase(m_aBlock.begin());
    return front;
}

void BlockStock::clear() {
    m_aBlock.clear();
}
