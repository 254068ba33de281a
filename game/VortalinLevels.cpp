// Where the scene's blocks come from: the stocks of a game's start and the
// classic rows of each turn, and the target score of a stage.
//
// Until the map reader and the classic row generator are in, every mode
// draws its rows from the engine's random source, so that a seed replays
// the same game.
#include <algorithm>

#include "engine/Random.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"

namespace {

// Appends one row to the stocks: a pickup and a few numbered blocks of the
// given durability, the other columns left empty.
void appendSeededRow(std::vector<engine::Ptr<BlockStock>>& stocks, int cols, int durability) {
    engine::Random& random = engine::Random::instance();
    std::vector<int> kinds(cols, eBlock_None);
    const int count = random.range(2, std::max(2, cols / 2));
    for (int i = 0; i < count; ++i) kinds[random.range(0, cols - 1)] = eBlock_Normal;
    kinds[random.range(0, cols - 1)] = eBlock_AddBall1;
    for (int c = 0; c < cols; ++c) {
        stocks[c]->addBlock(Block::createwithBlockState(static_cast<_blockKind>(kinds[c]), durability, 0));
    }
}

}  // namespace

bool VortalinGame::initStageSet(int rows) {
    m_nTurnCount += rows;
    const bool classic = m_nGameMode == eGameMode_Classic7 || m_nGameMode == eGameMode_Classic11;
    if (classic) {
        getClassicInfo();
    } else {
        for (int r = 0; r < rows; ++r) appendSeededRow(m_aBlockStock, m_nCols, rows - r);
    }
    if (m_nGameMode == eGameMode_Stage) {
        m_nProgressCount = 0;
        m_nTargetCount = 0;
        for (const auto& stock : m_aBlockStock) {
            for (std::size_t i = 0; i < stock->size(); ++i) m_nTargetCount += stock->at(i)->isBreakBlock() ? 1 : 0;
        }
        resetStageScore();
    }
    for (int c = 0; c < m_nCols; ++c) {
        for (int r = m_nRows - rows; r < m_nRows; ++r) {
            engine::Ptr<Block> block = m_aBlockStock[c]->takeFront();
            if (block && block->m_eKind != eBlock_None) placeBlock(c, r, block.get());
        }
    }
    resetAllblockColor();
    if (m_nGameMode == eGameMode_Stage) {
        gameStartAction_Stage();
    } else {
        gameStartAction();
    }
    return true;
}

void VortalinGame::getClassicInfo() { appendSeededRow(m_aBlockStock, m_nCols, m_nTurnCount); }

int VortalinGame::getTargetScore() { return 0; }
