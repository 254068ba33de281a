/*
 * Replaces the game's hooks with counters and lists that a test reads after driving the HUD. Most
 * overrides only record; the versus wait also changes the game order, and the target score, stage
 * map and panels answer from fields the test fills in beforehand.
 */
#include "tests/support/RecordingGame.h"

namespace support {

RecordingGame* RecordingGame::create() {
    return engine::createObject<RecordingGame>();
}

void RecordingGame::setContinueGame() {
    ++continues;
}

void RecordingGame::setReviewLayer() {
    ++reviewPrompts;
}

void RecordingGame::resetBlock(bool abandoned) {
    // Keeps the argument as well as the count, so both the order and the reason of resets can be
    // checked.
    resets.push_back(abandoned);
}

void RecordingGame::onPause() {
    ++clockPauses;
}

void RecordingGame::onResume() {
    ++clockResumes;
}

void RecordingGame::setBallCollect() {
    ++ballCollects;
}

void RecordingGame::setUndo() {
    ++undos;
}

void RecordingGame::useItemByType(int type) {
    usedItems.push_back(type);
}

int RecordingGame::getTargetScore() {
    return targetScore;
}

void RecordingGame::multiMsg_Waiting() {
    ++versusWaits;
    setGameOrder(eGameOrder_VersusWait);
}

void RecordingGame::destroySceneInstance() {
    ++instanceDestroyed;
}

// The returned pointers are borrowed: `map` keeps the sprites alive, so it must not be changed
// while a caller still uses them.
std::vector<std::vector<engine::Sprite*>> RecordingGame::stageMapSprites() {
    std::vector<std::vector<engine::Sprite*>> columns;
    for (const auto& column : map) {
        auto& out = columns.emplace_back();
        for (const auto& sprite : column) out.push_back(sprite.get());
    }
    return columns;
}

void RecordingGame::onSkinChanged() {
    ++skinChanges;
}

engine::Node* RecordingGame::createPausePanel() {
    // An unset std::function tests false, which falls back to the real panel; calling it empty
    // would throw.
    return pausePanel ? pausePanel() : GameUI::createPausePanel();
}

engine::Node* RecordingGame::createItemInfoPanel() {
    return itemInfoPanel ? itemInfoPanel() : GameUI::createItemInfoPanel();
}

}  // namespace support
