/*
 * Builds and tears down the game scene, which exists once at a time, and keeps its board of
 * blocks. getInstance creates and initialises the scene, createScene hangs it in a fresh engine
 * scene, and destroyInstance gives it up; a daily game has to be announced with setNextDaily
 * before that first creation. The grid m_aBlock is the state the board methods share: placeBlock
 * fills a cell and takeOffBoard empties it, and both drop the cached highest durability from which
 * block greys are worked out. Bomb blasts first gather their targets and then hit those still in
 * place, since one hit can change the board for the next.
 */
#include "game/VortalinGame.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/Label.h"
#include "engine/NotificationCenter.h"
#include "engine/ParticleSystem.h"
#include "engine/PhysicsSprite.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "game/detail/Text.h"
#include "hud/ResultLayer.h"
#include "i18n/CLanguageManager.h"
#include "native/MultiPlayerInfo.h"
#include "native/hNetworkMessage.h"
#include "progress/BallKinds.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

using game_detail::format;

// The scene removes its own children by tag (a speed-up banner, a warning):
// a HUD piece sharing one of those tags would be removed with them.
static_assert([] {
    // The check sees the tags listed here and no others, so a new tag that the scene removes, or a
    // new HUD tag, must be added to its list. A clash stops the build.
    constexpr int own[] = {VortalinGame::kTagBallCount, VortalinGame::kTagGhostBall,
                           VortalinGame::kTagWarning,   VortalinGame::kTagPickupSprite,
                           VortalinGame::kTagSpeedUp,   VortalinGame::kTagShakeEffect};
    constexpr int hud[] = {
        hudtag::kPanel,         hudtag::kResult,           hudtag::kVersusNotice, hudtag::kStartBanner,
        hudtag::kDim,           hudtag::kTouchDim,         hudtag::kVersusGauge,  hudtag::kVersusGaugeBg,
        hudtag::kVersusMyPanel, hudtag::kVersusEnemyPanel, hudtag::kMessageBg,    hudtag::kVersusLeave,
        hudtag::kStarGauge,     hudtag::kStagePreview,     hudtag::kShop,         hudtag::kVersusLeaveAsk};
    for (int a : own)
        for (int b : hud)
            if (a == b) return false;
    return true;
}());

namespace {
// Carries the one reference that getInstance creates and destroyInstance releases.
VortalinGame* instance = nullptr;
}  // namespace

// ---- life ----

VortalinGame* VortalinGame::getInstance() {
    if (!instance) {
        // The singleton keeps its own reference until destroyInstance().
        VortalinGame* game = new VortalinGame();
        // Set before init so that code running inside init can call getInstance and reach this
        // object instead of building a second one. If init fails, the pointer is cleared again, so
        // a later call makes a new attempt.
        instance = game;
        if (!game->init()) {
            instance = nullptr;
            game->release();
            return nullptr;
        }
    }
    return instance;
}

// Lets callers ask for the game without creating it, which getInstance would do.
bool VortalinGame::isInstance() {
    return instance != nullptr;
}

void VortalinGame::destroyInstance() {
    if (!instance) return;
    VortalinGame* game = instance;
    // Runs while the scene is still attached and reachable through getInstance. The pointer is
    // cleared before the release, because the release may delete the object.
    game->_beforeDestroy();
    game->removeFromParent();
    instance = nullptr;
    game->release();
}

engine::Scene* VortalinGame::createScene() {
    VortalinGame* game = getInstance();
    if (!game) {
        // The game cannot start (its map was refused): back to the menu.
        if (screens().mainMenuScene) return screens().mainMenuScene();
        return engine::Scene::create();
    }
    engine::Scene* scene = engine::Scene::create();
    // The game may still hang in an earlier scene, and a node has one parent. Passing false skips
    // the cleanup, so its scheduled callbacks survive the move.
    game->removeFromParent(false);
    const engine::Vec2 uiScale = hGameControl::getInstance()->m_vUiScale;
    game->setScale(uiScale.x, uiScale.y);
    scene->addChild(game);
    return scene;
}

namespace {
std::pair<std::string, bool>& nextDaily() {
    // Holds the daily settings between setNextDaily and the next init, when no scene exists yet to
    // store them.
    static std::pair<std::string, bool> next;
    return next;
}
}  // namespace

void VortalinGame::setNextDaily(const std::string& date, bool scored) {
    nextDaily() = {date, scored};
}

int VortalinGame::playedBallKind() const {
    // A game with the standard kit ignores the player's chosen ball, and ballBonus likewise drops
    // the extra balls.
    return m_bStandardKit ? kDefaultBallKind : hGameControl::getInstance()->m_nNowBallKind;
}

int VortalinGame::ballBonus() const {
    return m_bStandardKit ? 0 : hGameControl::getInstance()->m_nAddBallBuff;
}

void VortalinGame::showDailyPractice() {
    constexpr const char* kName = "DailyPractice";
    // The old label goes first, so repeated calls never stack labels, and a call when no label is
    // due just clears it.
    if (engine::Node* old = getChildByName(kName)) old->removeFromParent(true);
    if (!isDaily() || m_bDailyScored) return;
    engine::Label* label = CLanguageManager::createLabel("daily_practice");
    label->setAnchorPoint({0.5f, 0.5f});
    label->setColor({255, 214, 90});
    label->enableOutline({20, 20, 40, 220}, 2);
    // At the top bar's top, above the HUD line and the turns it shows large.
    label->setPosition(contentSize().width / 2, aboveHudLine(0.665f));
    addChild(label, 50, kName);
}

bool VortalinGame::init() {
    hGameControl* control = hGameControl::getInstance();
    m_nGameMode = control->m_nGameMode;
    // The settings are taken once and emptied, so the following game is not a daily one unless
    // setNextDaily is called again. Modes other than the two classic ones drop the date below.
    std::tie(m_sDailyDate, m_bDailyScored) = nextDaily();
    nextDaily() = {};
    if (m_nGameMode != eGameMode_Classic11 && m_nGameMode != eGameMode_Classic7) m_sDailyDate.clear();
    m_nSkin = control->m_nSkin;
    // Must precede playedBallKind, which reads this flag.
    m_bStandardKit = isDaily();
    m_nNowBallKind = playedBallKind();
    const engine::Size win = engine::Director::instance().winSize();
    CollisionBottom = DeltaFrameRateY * 140;
    CollisionTop = DeltaFrameRateY * 140 + globals::kFieldHeight;
    if (!GameUI::init()) return false;
    // Now rather than in the frame the game's result opens in.
    ResultLayer::prepareText();
    // Every game played moves the review counter: a new scene here, a
    // restart or the next stage in resetBlock.
    control->checkFullAdCount_Add();
    setContentSize(win);
    for (int col = 0; col < kMaxCols; ++col) m_aBlockStock.emplace_back(BlockStock::create());
    schedule([this](float dt) { ballPosCheck(dt); }, 1.0f, "ballPosCheck");

    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // Touch positions are converted to the node's own space because createScene scales the scene;
    // without this the aim would be off whenever the scale is not 1.
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event*) {
        return onTouchBegan(convertToNodeSpace(touch->location()));
    };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event*) {
        onTouchMoved(convertToNodeSpace(touch->location()));
    };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        onTouchEnded(convertToNodeSpace(touch->location()));
    };
    listener->onTouchCancelled = [this](engine::Touch*, engine::Event*) { onTouchCancelled(); };
    engine::Director::instance().eventDispatcher().addEventListenerWithSceneGraphPriority(listener, this);

    initWorld();

    // Centres the design width in the window. Cells lie 64 apart with row 0 at the bottom: with a
    // margin of 0, column 2 and row 3 are centred at x = 40 + 128 = 168 and y = CollisionBottom +
    // 37 + 192.
    const float margin = (win.width - globals::kDesignWidth) / 2;
    for (int row = 0; row < kMaxRows; ++row) {
        for (int col = 0; col < kMaxCols; ++col) {
            m_aCellPos[row][col] = {margin + 40 + static_cast<float>(col) * 64.0f,
                                    CollisionBottom + 37 + static_cast<float>(row) * 64.0f};
        }
    }
    // A kind outside the table leaves the ball size at its earlier value. The size must be settled
    // before the launch point, which sits half of it above the bottom line.
    if (m_nNowBallKind >= 0 && m_nNowBallKind < kBallKindCount) {
        m_fBallSize = static_cast<float>(g_nBallSize[m_nNowBallKind]);
    }
    m_vLaunchPos = {win.width / 2, CollisionBottom + m_fBallSize / 2};

    m_pGuideLine = guidelineLayer::create();
    m_pGuideLine->setAnchorPoint({0.5f, 0});
    m_pGuideLine->setVisible(false);
    addChild(m_pGuideLine);
    m_pSmallGuideLine = smallGuidelineLayer::create();
    m_pSmallGuideLine->setAnchorPoint({0.5f, 0});
    m_pSmallGuideLine->setVisible(false);
    addChild(m_pSmallGuideLine);
    initJoyStick();
    m_pUndoInfo = undoSaveGameInfo::createwithUndoSaveInfo();
    // A failure here makes init fail, so getInstance returns null and createScene falls back to
    // the menu.
    if (!setUpGame()) return false;
    if (control->m_bEditMode) buildRuleEditPanel();
    showDailyPractice();
    return true;
}

VortalinGame::~VortalinGame() {
    if (instance == this) instance = nullptr;
    engine::NotificationCenter::instance().removeAllObservers(this);
    hSound::getInstance()->Sound_StopBg();
    unscheduleAllCallbacks();
    unscheduleUpdate();
    // The scheduler belongs to the director and outlives this scene, so a speed-up must not carry
    // over to the next one.
    engine::Director::instance().scheduler().setTimeScale(1);
    // Balls and walls are children; their bodies go with the world.
    for (auto& ball : m_aBall) ball->setB2Body(nullptr);
    // Block pictures are reached through their Block, as they are not direct children. Each sprite
    // has to forget its body before the world is reset, or it would keep a pointer to freed
    // memory.
    for (Node* child : children()) {
        if (auto* sprite = dynamic_cast<engine::PhysicsSprite*>(child)) sprite->setB2Body(nullptr);
        if (auto* block = dynamic_cast<Block*>(child); block && block->m_pBlockImg) {
            block->m_pBlockImg->setB2Body(nullptr);
        }
    }
    m_pWorld.reset();
}

// ---- board ----

Block* VortalinGame::blockAt(int col, int row) const {
    // Tests against the largest board rather than the current one, so cells beyond m_nCols or
    // m_nRows are legal and read as whatever the grid holds. Null means empty or outside.
    if (col < 0 || row < 0 || col >= kMaxCols || row >= kMaxRows) return nullptr;
    return m_aBlock[row][col];
}

int VortalinGame::getMaxDurability() const {
    // The grid is scanned only after something dropped the cached value. An empty board gives 0.
    if (m_bMaxDurabilityKnown) return m_nMaxDurabilityCache;
    int best = 0;
    for (const auto& row : m_aBlock) {
        for (const Block* block : row) {
            if (block) best = std::max(best, block->m_nDurability);
        }
    }
    m_nMaxDurabilityCache = best;
    m_bMaxDurabilityKnown = true;
    return best;
}

void VortalinGame::noteDurabilityChange(int before, int after) {
    // Below the highest before and after: the highest is where it was.
    if (m_bMaxDurabilityKnown && before < m_nMaxDurabilityCache && after <= m_nMaxDurabilityCache) return;
    // With a cached highest of 10, a change from 4 to 3 keeps the cache. A change from 10 to 9
    // drops it, as another block may or may not still hold 10, and so does one from 4 to 12.
    forgetMaxDurability();
}

// Weaker blocks get a lighter grey. Durability 1 is white even when it is the highest, and the
// highest otherwise gets 100. In between it is linear: 5 with a highest of 9 gives t = 5 / 10 and
// a grey of 177.
engine::Color3B VortalinGame::getBlockColor(int durability) const {
    std::uint8_t g = 100;
    if (durability == 1) {
        g = 255;
    } else {
        const int max = getMaxDurability();
        if (durability < max) {
            const float t = std::min(1.0f, static_cast<float>(durability) / static_cast<float>(max + 1));
            g = static_cast<std::uint8_t>((1 - t) * 155 + 100);
        }
    }
    return {g, g, g};
}

void VortalinGame::resetAllblockColor() {
    for (const auto& row : m_aBlock) {
        for (Block* block : row) {
            if (block && block->isBreakBlock()) block->resetColor();
        }
    }
}

void VortalinGame::removeBlock(int col, int row) {
    Block* block = blockAt(col, row);
    if (!block) return;
    // takeOffBoard drops the parent's reference, so this one keeps the block alive until the
    // method returns.
    engine::Ptr<Block> keepAlive(block);
    if (block->isBreakBlock()) {
        if (m_nGameMode == eGameMode_100Ball || m_nGameMode == eGameMode_Stage) {
            // Each block is worth 10 more than the one before. From a combo of 0, three blocks
            // bring 10, 20 and 30, or 60 in all.
            m_nComboPoint += 10;
            m_nScore += m_nComboPoint;
            setDamageNum(m_aCellPos[row][col], block->m_nImgSet,
                         block->m_pBlockImg ? block->m_pBlockImg->contentSize() : engine::Size{64, 64},
                         m_nComboPoint);
            resetStageScore();
            if (m_nGameMode == eGameMode_Stage) setBreakBlockScore(m_nScore);
        } else if (m_nGameMode == eGameMode_Versus) {
            if (MultiPlayerInfo* me = hNetworkMessage::getInstance()->m_pMeInfo.get()) {
                // Versus games count blocks, one point each, and have no combo.
                ++me->m_nMatchScore;
                setMultipannelInfo(eWhoIs_Me, me->m_nMatchScore);
            }
        }
    }
    // Called while the block is still in its cell; after takeOffBoard the cell is empty.
    noteBlockRemoved(col, row);
    takeOffBoard(col, row);
}

// Removes a block without score or effects. Box2D does not allow bodies to be destroyed during a
// world step, so this must not be called from a contact callback.
void VortalinGame::takeOffBoard(int col, int row) {
    Block* block = blockAt(col, row);
    if (!block) return;
    engine::Ptr<Block> keepAlive(block);
    if (engine::PhysicsSprite* sprite = block->m_pBlockImg) {
        removeContacts(sprite);
        if (b2Body* body = sprite->getB2Body()) {
            // Both links between body and sprite are cut before the body is destroyed, so neither
            // side is left pointing at the other.
            body->GetUserData().pointer = 0;
            sprite->setB2Body(nullptr);
            m_pWorld->DestroyBody(body);
        }
    }
    m_aBlock[row][col] = nullptr;
    forgetMaxDurability();
    removeChild(block);
}

void VortalinGame::makeBlockPiece(Block* block) {
    if (!block) return;
    // Counts a broken block as progress; reversiBlockPiece takes the same amount back for an undo.
    m_nProgressCount += 1;
    engine::ParticleSystem* piece = engine::ParticleSystem::create("effect/effect_plist_blockbreak.plist");
    if (block->m_pBlockImg) {
        piece->setTexture(block->m_pBlockImg->texture());
        const engine::Size size = block->m_pBlockImg->contentSize();
        piece->setPosVar({size.width / 2, size.height / 2});
    }
    // The position is set only while the cell still holds a block, so this has to be called before
    // the block is taken off the board.
    if (blockAt(block->m_nCol, block->m_nRow)) piece->setPosition(m_aCellPos[block->m_nRow][block->m_nCol]);
    addChild(piece, 2);
}

void VortalinGame::reversiBlockPiece(Block* block) {
    if (!block) return;
    m_nProgressCount -= 1;
    engine::ParticleSystem* piece = engine::ParticleSystem::create("effect/effect_plist_reblockbreak.plist");
    if (block->m_pBlockImg) {
        piece->setTexture(block->m_pBlockImg->texture());
        const engine::Size size = block->m_pBlockImg->contentSize();
        piece->setPosVar({size.width / 2, size.height / 2});
    }
    // Checks the range alone, unlike makeBlockPiece, so the effect is also placed when the cell is
    // empty.
    if (block->m_nCol >= 0 && block->m_nRow >= 0 && block->m_nCol < kMaxCols && block->m_nRow < kMaxRows) {
        piece->setPosition(m_aCellPos[block->m_nRow][block->m_nCol]);
    }
    addChild(piece, 2);
}

void VortalinGame::setDamageNum(engine::Vec2 pos, int imgSet, engine::Size size, int points) {
    const std::string file = format("game/game_text_blocknum_%d.webp", imgSet);
    engine::Texture* glyphs = engine::TextureCache::instance().addImage(file);
    // The sheet holds the ten digits side by side starting with 0, so a width of 200 gives 20 per
    // digit.
    engine::Label* label = glyphs ? engine::Label::createWithCharMap(glyphs, glyphs->pixelsWide() / 10,
                                                                     glyphs->pixelsHigh(), '0')
                                  : engine::Label::createWithCharMap(file, 1, 1, '0');
    label->setString(format("%d", points));
    label->setAnchorPoint({0.5f, 0.5f});
    if (m_nSkin == 0) {
        label->setColor({60, 60, 60});
        label->setOpacity(220);
    } else {
        label->setColor({255, 135, 28});
    }
    label->setPosition(pos);
    addChild(label, 2);
    // The number swells and shrinks over 0.4 s while it rises for 0.6 s, then removes itself. For
    // a block 64 high it climbs 20 and then 25.6.
    label->runAction(engine::Spawn::create({
        engine::Sequence::create({engine::ScaleTo::create(0.2f, 1.3f), engine::ScaleTo::create(0.2f, 1)}),
        engine::Sequence::create({engine::JumpBy::create(0.2f, {0, 20}, 20, 1),
                                  engine::MoveBy::create(0.4f, {0, 0.4f * size.height}),
                                  engine::RemoveSelf::create()}),
    }));
}

bool VortalinGame::placeBlock(int col, int row, Block* block) {
    if (!block || block->m_eKind == eBlock_None) return false;
    // Uses the current board size, so a block cannot land in the unused part of the grid. On false
    // the block has not been touched or attached.
    if (col < 0 || row < 0 || col >= m_nCols || row >= m_nRows || m_aBlock[row][col]) return false;
    // Must come first, as the next line uses m_pBlockImg without a check.
    makeBox({static_cast<float>(col), static_cast<float>(row)}, block);
    block->m_pBlockImg->setTag(kTagBlockSprite);
    addChild(block, 1);
    m_aBlock[row][col] = block;
    forgetMaxDurability();
    return true;
}

// Direction 0 blasts the row, any other value the column.
void VortalinGame::boomBlock(int col, int row, int direction) {
    if (col < 0 || row < 0 || col >= kMaxCols || row >= kMaxRows) return;
    // Sizes are those of the 11-column board, scaled to the cell pitch.
    const bool narrow = m_nGameMode == eGameMode_Classic7;
    const float cell = narrow ? 96.0f : 60.0f;
    // The wide board gives 60 + 4 = 64 and so k = 1; the seven-column board gives 96 + 6 = 102 and
    // k of about 1.59.
    const float pitch = cell + 2 * (narrow ? 3.0f : 2.0f);
    const float k = pitch / 64.0f;
    // A soft beam along the row or column that flares and fades. A bomb hit by
    // many balls in a row (a hundred-ball volley) restarts its own beam rather
    // than stacking more, which read as a solid bar across the field.
    const std::string name =
        (direction == 0 ? "lineBlastRow" : "lineBlastCol") + std::to_string(direction == 0 ? row : col);
    removeChildByName(name);
    engine::Sprite* beam = engine::Sprite::create("effect/effect_img_lineblast.webp");
    const engine::Size picture = beam->contentSize();
    const float length =
        direction == 0 ? pitch * static_cast<float>(m_nCols) : pitch * static_cast<float>(m_nRows + 1);
    // Stretches the picture to the length of the board line and to a thickness of 30. A picture
    // without size keeps scale 1 instead of dividing by zero.
    const float along = picture.width > 0 ? length / picture.width : 1;
    const float across = picture.height > 0 ? 30 / picture.height : 1;
    if (direction == 0) {
        const engine::Vec2 origin = m_aCellPos[row][0];
        // Half a cell left of the first centre is the board's edge; adding half the length gives
        // the beam's middle.
        beam->setPosition(origin.x - cell / 2 + length / 2, origin.y);
    } else {
        const engine::Vec2 origin = m_aCellPos[0][col];
        // Turned by 90°, the beam's scaled length runs up the column, so the same scale values
        // serve both directions.
        beam->setRotation(90);
        beam->setPosition(origin.x, origin.y - 93 * k + length / 2);
    }
    beam->setScale(along, 0);
    addChild(beam, 2, name);
    beam->runAction(engine::Sequence::create({engine::ScaleTo::create(0.1f, along, across),
                                              engine::FadeOut::create(0.15f), engine::RemoveSelf::create()}));

    // Collect first: a blast may break blocks (and a fire bomb its whole row).
    std::vector<engine::Ptr<Block>> hit;
    if (direction == 0) {
        for (int c = 0; c < m_nCols; ++c) {
            // The bomb's own cell is left out, and the references keep the targets alive while
            // others break.
            if (c != col && blockAt(c, row)) hit.emplace_back(blockAt(c, row));
        }
    } else {
        for (int r = 0; r < m_nRows; ++r) {
            if (r != row && blockAt(col, r)) hit.emplace_back(blockAt(col, r));
        }
    }
    for (auto& block : hit) {
        // An earlier hit may have removed this block or changed what its cell holds, so it is hit
        // only if it still stands there.
        if (blockAt(block->m_nCol, block->m_nRow) == block.get()) block->setBoomBroken();
    }
}

void VortalinGame::boomBlock_LineAll(int col, int row) {
    // Only a bad row stops the blast. The column merely places the effect and is clamped instead.
    if (row < 0 || row >= kMaxRows) return;
    const engine::Vec2 centre = m_aCellPos[row][std::clamp(col, 0, kMaxCols - 1)];
    engine::Sprite* burst = engine::Sprite::create("effect/effecit_img_boom0.webp");
    burst->setPosition(centre);
    addChild(burst, 2);
    burst->runAction(
        engine::Sequence::create({engine::DelayTime::create(0.1f), engine::ScaleTo::create(0.1f, 1.1f),
                                  engine::RemoveSelf::create()}));
    engine::Sprite* flare = engine::Sprite::create("effect/effecit_img_boom1.webp");
    flare->setPosition(centre);
    flare->setVisible(false);
    addChild(flare, 2);
    // Appears at 0.2 s, just when the burst has removed itself, and goes at 0.3 s.
    flare->runAction(
        engine::Sequence::create({engine::DelayTime::create(0.2f), engine::Show::create(),
                                  engine::DelayTime::create(0.1f), engine::RemoveSelf::create()}));
    engine::Sprite* line = engine::Sprite::create("effect/effecit_img_boomline.webp");
    const float height = line->contentSize().height;
    const float lineScale = height > 0 ? 60 / height : 1;
    line->setPosition(engine::Director::instance().winSize().width / 2, centre.y);
    line->setScaleY(0);
    addChild(line, 2);
    line->runAction(engine::Sequence::create(
        {engine::ScaleTo::create(0.2f, 1, lineScale), engine::RemoveSelf::create()}));

    std::vector<engine::Ptr<Block>> cleared;
    for (int c = 0; c < kMaxCols; ++c) {
        Block* block = m_aBlock[row][c];
        // Iron blocks go too, though they are not break blocks. Unlike boomBlock, this includes
        // the cell at col if its block is still there.
        if (block && (block->isBreakBlock() || block->m_eKind == eBlock_Iron)) cleared.emplace_back(block);
    }
    for (auto& block : cleared) {
        // destroyBlock may change the board, so each block is checked against its cell again
        // before its turn.
        if (blockAt(block->m_nCol, block->m_nRow) == block.get()) block->destroyBlock();
    }
}
