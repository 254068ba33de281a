// The items a player spends between volleys, and the visual side of the two
// blasts that items, bombs and continue share. The HUD charges an item before
// it reaches useItemByType; nothing here touches counts or rubies.
#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Animation.h"
#include "engine/Director.h"
#include "engine/ParticleSystem.h"
#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "game/VortalinGame.h"
#include "game/detail/Text.h"
#include "sound/hSound.h"

using game_detail::format;

namespace {

// Maps an item type to one of five effects: weakening blocks, adding temporary balls, blasting a
// row, placing ray blocks or building an iron wall. The effects work straight on the scene's grid
// m_aBlock and its ball list, so they share state with the turn logic. Shake and clear can remove
// blocks, so both run isEndingCheck2 a moment later. The ray item gathers free cells in
// rayCandidates and fills some of them in placeRayBombs, with m_vItemBlockPos carrying the used
// cells from the first pass to the second.
constexpr int kTagIronWall = 1001;
constexpr int kTagRayBomb = 1002;
constexpr int kIronWallWidth = 5;
constexpr int kRayAttempts = 1000;
constexpr int kShakeFrames = 12;

bool sameCell(_nVec2 a, _nVec2 b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

void VortalinGame::useItemByType(int type) {
    switch (type) {
        case eItem_Shake:
            useItem1();
            break;
        case eItem_AddBall:
            useItem2();
            break;
        case eItem_Clear:
            useItemClear();
            break;
        case eItem_Ray:
            useItemRay();
            break;
        case eItem_Iron:
            useItemIron();
            break;
        default:
            break;
    }
}

void VortalinGame::useItem1() {
    hSound::getInstance()->Sound_Effect("sound/07.wav");
    // Collect first: a block that breaks leaves the grid while we walk it.
    std::vector<engine::Ptr<Block>> shaken;
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            Block* block = m_aBlock[r][c];
            if (block && block->isBreakBlock() && !block->isClosedOnTurn(m_nTurnCount))
                shaken.emplace_back(block);
        }
    }
    for (auto& block : shaken) {
        // Breaking an earlier block in this loop may already have taken this one off its cell. The
        // grid then holds something else there, and the block must not be hit again.
        if (blockAt(block->m_nCol, block->m_nRow) != block.get()) continue;
        const int d = block->m_nDurability;
        // Takes 35 percent of the durability, cut to a whole number, plus one, so that even the
        // smallest block loses something. 100 becomes 100 - 35 - 1 = 64, 10 becomes 10 - 3 - 1 =
        // 6, and 1 becomes 0 and breaks.
        const int next = d - static_cast<int>(static_cast<float>(d) / 100.0f * 35.0f) - 1;
        if (next < 1) {
            block->setDurability(0, 0, nullptr);
            continue;
        }
        if (engine::PhysicsSprite* sprite = block->m_pBlockImg) {
            // The two relative moves end at -2, -2 from where they began, so the last step goes to
            // the absolute cell centre. A shake started during another one therefore still ends
            // with the sprite in place.
            const engine::Vec2 home = m_aCellPos[block->m_nRow][block->m_nCol];
            sprite->runAction(engine::Sequence::create({engine::MoveBy::create(0.05f, {2, 2}),
                                                        engine::MoveBy::create(0.05f, {-4, -4}),
                                                        engine::MoveTo::create(0.05f, home)}));
        }
        block->setDurability(next, 0, nullptr);
    }

    const engine::Size win = engine::Director::instance().winSize();
    removeChildByTag(kTagShakeEffect);
    engine::Sprite* effect = engine::Sprite::create("effect/effect_img_item1_1.png");
    effect->setPosition(win.width / 2, win.height / 2);
    addChild(effect, 100, kTagShakeEffect);
    std::vector<engine::SpriteFrame*> frames;
    for (int i = 0; i < kShakeFrames; ++i) {
        const std::string file = format("effect/effect_img_item1_%d.png", i);
        if (engine::SpriteFrame* frame = engine::SpriteFrameCache::instance().addImageAsFrame(file, file))
            frames.push_back(frame);
    }
    std::vector<engine::FiniteTimeAction*> steps{engine::DelayTime::create(0.2f)};
    // Frames that failed to load are left out of the list, and with none at all the animation is
    // dropped. The sequence still waits, checks for the end and removes the effect.
    if (!frames.empty()) steps.push_back(engine::Animate::create(engine::Animation::create(frames, 0.07f)));
    steps.push_back(engine::CallFunc::create([this] { isEndingCheck2(0); }));
    steps.push_back(engine::RemoveSelf::create());
    effect->runAction(engine::Sequence::create(steps));
    m_nComboPoint = 0;
}

void VortalinGame::useItem2() {
    hSound::getInstance()->Sound_Effect("sound/08.wav");
    // getBallImg gives null outside modes 1 to 5. Only the glow depends on it; the ring and the
    // new balls follow either way.
    if (engine::Sprite* ball = getBallImg()) {
        engine::ParticleSystem* glow = engine::ParticleSystem::create("effect/effect_plist_item2.plist");
        glow->setTexture(ball->texture());
        glow->setStartSize(0.9f * ball->contentSize().width);
        glow->setPosition(m_vLaunchPos);
        glow->setAutoRemoveOnFinish(true);
        addChild(glow, 2);
    }
    engine::ParticleSystem* ring = engine::ParticleSystem::create("effect/effect_plist_item2bg.plist");
    ring->setPosition(m_vLaunchPos);
    ring->setAutoRemoveOnFinish(true);
    addChild(ring, 2);

    // Temporary balls already waiting are not counted as owned, so that a
    // second use cannot turn them into permanent ones.
    const int owned = static_cast<int>(m_aBall.size()) - m_nTempBallCount;
    // Half of the owned balls plus five, rounded down: 21 owned give 10.5 + 5, so 15. The loop
    // starts at the temporary balls already there, so a second use with the same 21 owned adds
    // none.
    const int wanted = static_cast<int>(static_cast<float>(owned) * 0.5f + 5);
    for (int i = m_nTempBallCount; i < wanted; ++i) addBallSpriteAtPosition(m_vLaunchPos);
    m_nTempBallCount = std::max(m_nTempBallCount, wanted);
    setBallCount(static_cast<int>(m_aBall.size()), false);
}

// Searches from row 1 upwards by index and blasts the first row that holds a collision block, then
// stops. Row 0 is not examined. If no row qualifies, neither the blast nor the end check happens.
void VortalinGame::useItemClear() {
    for (int r = 1; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            Block* block = m_aBlock[r][c];
            if (!block || !block->isCollisionBlock()) continue;
            boomBlock_LineAll(6, r);
            scheduleOnce([this](float dt) { isEndingCheck2(dt); }, 0.2f, "itemClearEnding");
            return;
        }
    }
}

// Collects the empty cells of each row, or each column when vertical is set, that holds at least
// one collision block, so a ray placed there has something on its line. Row 0 is left out of both
// the search and the result.
std::vector<_nVec2> VortalinGame::rayCandidates(bool vertical) const {
    std::vector<_nVec2> cells;
    auto holdsCollision = [this](int col, int row) {
        const Block* block = m_aBlock[row][col];
        return block && block->isCollisionBlock();
    };
    if (!vertical) {
        for (int r = 1; r < m_nRows; ++r) {
            bool any = false;
            for (int c = 0; c < m_nCols && !any; ++c) any = holdsCollision(c, r);
            if (!any) continue;
            for (int c = 0; c < m_nCols; ++c)
                if (!m_aBlock[r][c]) cells.push_back({c, r});
        }
    } else {
        for (int c = 0; c < m_nCols; ++c) {
            bool any = false;
            for (int r = 1; r < m_nRows && !any; ++r) any = holdsCollision(c, r);
            if (!any) continue;
            for (int r = 1; r < m_nRows; ++r)
                if (!m_aBlock[r][c]) cells.push_back({c, r});
        }
    }
    if (!cells.empty()) return cells;
    // The fallback cells near the middle of the board; only those that are
    // on the board and free, so that no block is ever overwritten.
    const int row = vertical ? 7 : 6;
    // With seven columns, 7 and 8 drop out and at most 6 and 5 remain. The list can also stay
    // empty, which placeRayBombs accepts.
    for (int col : {6, 7, 8, 5}) {
        if (col < m_nCols && row < m_nRows && !m_aBlock[row][col]) cells.push_back({col, row});
    }
    return cells;
}

// The limit until is the total size of m_vItemBlockPos, not a number for this call. The limits 2
// and 4 therefore allow two cells per pass, or up to four in the second when the first found none.
void VortalinGame::placeRayBombs(const std::vector<_nVec2>& candidates, _blockKind kind, std::size_t until) {
    if (candidates.empty()) return;
    // The attempt limit ends the loop when too few different cells can be drawn. With two
    // candidates the index is always 0, so after one bomb each further draw hits a taken cell.
    for (int attempt = 0; attempt < kRayAttempts && m_vItemBlockPos.size() < until; ++attempt) {
        if (candidates.size() == 1) {
            m_vItemBlockPos.push_back(candidates.front());
            return;
        }
        // The draw never reaches the last candidate.
        const int index = engine::randomInt(0, 1000) % static_cast<int>(candidates.size() - 1);
        const _nVec2 cell = candidates[static_cast<std::size_t>(index)];
        if (std::any_of(m_vItemBlockPos.begin(), m_vItemBlockPos.end(),
                        [cell](_nVec2 taken) { return sameCell(taken, cell); }))
            continue;
        Block* bomb = Block::createwithBlockState(kind, 1, 1);
        if (bomb && placeBlock(cell.x, cell.y, bomb)) bomb->setTag(kTagRayBomb);
        m_vItemBlockPos.push_back(cell);
    }
}

void VortalinGame::useItemRay() {
    m_vItemBlockPos.clear();
    placeRayBombs(rayCandidates(false), eBlock_RayH, 2);
    // The second search runs after the first bombs are down, so it works on the grid as they left
    // it.
    placeRayBombs(rayCandidates(true), eBlock_RayV, 4);
}

void VortalinGame::useItemIron() {
    // A column of 0 or more means a wall has been set up, and a second use does nothing until
    // resetBlock puts the value back to -1.
    if (m_nIronCol >= 0) return;
    const float half = engine::Director::instance().winSize().width / 2;
    // The wall keeps its five cells on the narrow board too: it starts at the
    // last five columns rather than at a fixed column.
    const int start = m_vLaunchPos.x <= half ? std::max(m_nCols - kIronWallWidth, 0) : 0;
    m_nIronCol = start;
    for (int c = start; c < std::min(start + kIronWallWidth, m_nCols); ++c) {
        Block* iron = Block::createwithBlockState(eBlock_Iron, 1, 1);
        if (iron && placeBlock(c, 0, iron)) iron->setTag(kTagIronWall);
    }
}
