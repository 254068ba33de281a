// The game scene as the HUD sees it, for the HUD's tests: a GameUI whose
// every hook into the scene records its call, and does nothing else, so a
// test reads what the frame, the panels, the item bar or the result screens
// asked of the game. The scene's own stage map and the two panels can be
// supplied by the test.
#pragma once

#include <functional>
#include <vector>

#include "engine/Ref.h"
#include "engine/Sprite.h"
#include "hud/GameUI.h"

namespace support {

class RecordingGame : public GameUI {
  public:
    static RecordingGame* create();

    // What the game was asked to do.
    int ballCollects = 0;
    int continues = 0;
    int reviewPrompts = 0;
    std::vector<bool> resets;  // resetBlock's `abandoned`, call by call
    int clockPauses = 0;
    int clockResumes = 0;
    std::vector<int> usedItems;
    int undos = 0;
    int versusWaits = 0;
    int skinChanges = 0;
    int instanceDestroyed = 0;

    // What the game answers.
    int targetScore = 0;
    // The stage map, column by column, that the preview shows.
    std::vector<std::vector<engine::Ptr<engine::Sprite>>> map;
    // The panels the pause and item-info buttons open; the HUD's own when empty.
    std::function<engine::Node*()> pausePanel;
    std::function<engine::Node*()> itemInfoPanel;

    void setContinueGame() override;
    void setReviewLayer() override;
    void resetBlock(bool abandoned) override;
    void onPause() override;
    void onResume() override;

  protected:
    void setBallCollect() override;
    void setUndo() override;
    void useItemByType(int type) override;
    int getTargetScore() override;
    // A versus game waits for its opponent, as the scene does.
    void multiMsg_Waiting() override;
    void destroySceneInstance() override;
    std::vector<std::vector<engine::Sprite*>> stageMapSprites() override;
    void onSkinChanged() override;
    engine::Node* createPausePanel() override;
    engine::Node* createItemInfoPanel() override;
};

}  // namespace support
