// What an undo returns to: the board, ball count, launch point and stage
// score as they were when the current volley was fired, plus which cells lost
// a block during that volley (those get the reversed break effect).
#pragma once

#include <array>

#include "engine/Geometry.h"
#include "engine/Node.h"

class VortalinGame;

class undoSaveGameInfo : public engine::Node {
  public:
    static constexpr int kRows = 13;
    static constexpr int kCols = 11;

    struct Cell {
        int m_eKind = 0;
        // As stored in the block, so already doubled for the doubling kinds.
        int m_nDurability = -1;
        bool m_bBroken = false;
    };

    static undoSaveGameInfo* createwithUndoSaveInfo();
    bool init() override;
    std::string typeName() const override { return "undoSaveGameInfo"; }

    // Full snapshot of `game`: every cell (broken flags cleared), ball count,
    // launch point and score.
    void resetUndoInfo(const VortalinGame& game);
    // Cells (broken flags kept) and score only.
    void resetUndoInfo_Block(const VortalinGame& game);
    // Marks the cell whose block was just removed; cells outside the
    // snapshot are ignored.
    void markBroken(int col, int row);

    const Cell& cell(int col, int row) const {
        return m_aCell[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }
    Cell& cell(int col, int row) {
        return m_aCell[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }

    std::array<std::array<Cell, kCols>, kRows> m_aCell{};
    int m_nBallCount = 0;
    int m_nScore = 0;
    engine::Vec2 m_vLaunchPos;
};
