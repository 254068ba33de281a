// The scene's side of the level sources: the stocks of a game's start and
// the classic row of each turn turned into blocks, the initial filling and
// the stage's target score.
#include "engine/PhysicsSprite.h"
#include "game/Daily.h"
#include "game/LevelSource.h"
#include "game/VortalinGame.h"
#include "game/mapRuleInfo.h"
#include "progress/hGameControl.h"

namespace {

// Moves blocks from LevelSource into one stock per column, then draws the first rows from the
// stocks onto the board. initStageSet picks the source by mode: fillStocks appends a whole map, as
// far as both column lists reach, while getClassicInfo appends a single row for the current turn.
// Whatever needs the full map, such as the target count, runs before the filling, because each
// block taken for the board shortens its stock. A refused map ends the set-up before a block is
// placed.
void fillStocks(std::vector<engine::Ptr<BlockStock>>& stocks, const ColumnStocks& source) {
    for (std::size_t c = 0; c < stocks.size() && c < source.size(); ++c) {
        for (const StockEntry& entry : source[c]) {
            stocks[c]->addBlock(
                Block::createwithBlockState(static_cast<_blockKind>(entry.kind), entry.durability, 0));
        }
    }
}

}  // namespace

bool VortalinGame::initStageSet(int rows) {
    // Advanced first, because getClassicInfo asks for the row of the current m_nTurnCount. A
    // restart must set the count to 0 beforehand, and a refused map returns with the count already
    // raised.
    m_nTurnCount += rows;
    hGameControl* control = hGameControl::getInstance();
    if (m_nGameMode == eGameMode_100Ball) {
        const std::optional<ColumnStocks> stocks = LevelSource::get100BallInfo(*m_pMapRule, m_nCols);
        if (!stocks) return false;
        fillStocks(m_aBlockStock, *stocks);
        resetStageScore();
    } else if (m_nGameMode == eGameMode_Stage || m_nGameMode == eGameMode_Versus) {
        const std::optional<ColumnStocks> stocks =
            LevelSource::getStageInfo(control->m_nNowStage, true, *m_pMapRule, m_nCols);
        if (!stocks) return false;
        fillStocks(m_aBlockStock, *stocks);
        m_nProgressCount = 0;
        m_nTargetCount = 0;
        for (const auto& stock : m_aBlockStock) {
            for (std::size_t i = 0; i < stock->size(); ++i)
                m_nTargetCount += stock->at(i)->isBreakBlock() ? 1 : 0;
        }
        resetStageScore();
        // The preview reads the map from the stocks, so before any row is placed.
        if (m_nGameMode == eGameMode_Stage) showMiniMap();
    } else {
        // A daily starts (and restarts) from its date's rows.
        if (isDaily()) m_DailyRows.seed(daily::seedOf(m_sDailyDate));
        getClassicInfo();
    }

    for (int c = 0; c < m_nCols; ++c) {
        for (int r : LevelSource::initialFillRows(rows, m_nRows)) {
            // The front entry is used up even when it is an eBlock_None placeholder. That leaves
            // the cell empty and keeps the rows behind it in step with the other columns.
            engine::Ptr<Block> block = m_aBlockStock[c]->takeFront();
            if (block && block->m_eKind != eBlock_None) placeBlock(c, r, block.get());
        }
    }
    resetAllblockColor();

    // A stage starts when its preview ends.
    if (m_nGameMode != eGameMode_Stage && m_nGameMode != eGameMode_Versus) gameStartAction();
    return true;
}

// Gives one list per stock, with null for an empty entry, so that an index in the list matches the
// index in the stock. The sprites still belong to the stocked blocks, so the pointers are of use
// only while those blocks exist.
std::vector<std::vector<engine::Sprite*>> VortalinGame::stageMapSprites() {
    std::vector<std::vector<engine::Sprite*>> columns;
    for (const auto& stock : m_aBlockStock) {
        std::vector<engine::Sprite*>& column = columns.emplace_back();
        for (std::size_t i = 0; i < stock->size(); ++i) {
            const Block* block = stock->at(i);
            column.push_back(block && block->m_eKind != eBlock_None ? block->m_pBlockImg : nullptr);
        }
    }
    return columns;
}

void VortalinGame::getClassicInfo() {
    const ClassicRow row =
        isDaily() ? LevelSource::getClassicInfo(m_nTurnCount, m_nCols, m_nBombCounter, m_nDoubleCounter,
                                                m_DailyRows)
                  : LevelSource::getClassicInfo(m_nTurnCount, m_nCols, m_nBombCounter, m_nDoubleCounter);
    for (int c = 0; c < m_nCols && c < static_cast<int>(m_aBlockStock.size()); ++c) {
        BlockStock* stock = m_aBlockStock[c].get();
        if (c < static_cast<int>(row.size()) && row[c]) {
            stock->addBlock(
                Block::createwithBlockState(static_cast<_blockKind>(row[c]->kind), row[c]->durability, 0));
        }
        // A column without a block in this row gets a placeholder, so the next takeFront has an
        // entry to hand out. A stock that still holds entries is left alone.
        if (stock->size() == 0) stock->addBlock(Block::createwithBlockState(eBlock_None, 0, 0));
    }
}

// Counts breakable blocks on the board and marks the waiting ones column by column, leaving the
// score itself to LevelSource. Nothing is taken from the stocks.
int VortalinGame::getTargetScore() {
    int onBoard = 0;
    for (const auto& row : m_aBlock) {
        for (const Block* block : row) onBoard += block && block->isBreakBlock() ? 1 : 0;
    }
    std::vector<std::vector<bool>> waiting;
    for (const auto& stock : m_aBlockStock) {
        std::vector<bool> column;
        for (std::size_t i = 0; i < stock->size(); ++i) column.push_back(stock->at(i)->isBreakBlock());
        waiting.push_back(std::move(column));
    }
    return LevelSource::getTargetScore(onBoard, waiting);
}
