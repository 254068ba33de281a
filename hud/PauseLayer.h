// PauseLayer: the modal panel that freezes a game in play and offers
// continue, sound on/off, restart and leave; restart and leave ask first,
// through a confirmation notice the panel holds as its child (tag 10).
//
// The game scene owns it: GameUI::createPausePanel() builds it and the scene
// adds it as its own child at z 200 with tag hudtag::kPanel. The game is
// frozen exactly while the panel is on the scene: entering it stops the
// engine, the play-time clock and the turn (order eGameOrder_Pause, the
// previous order kept in GameUI::m_nSavedGameOrder); leaving it, however it
// goes, resumes the engine and hands the saved order back.
#pragma once

#include "engine/Node.h"
#include "hud/GameUI.h"
#include "widgets/NoticeLayer.h"

namespace engine {
class MenuItemSprite;
}

class PauseLayer : public engine::Layer, public HudPopup, public NoticeParent {
  public:
    // An auto-released panel, or nullptr when it cannot be built.
    static PauseLayer* create();
    bool init() override;

    // Every button of the panel, and the confirmation notice's answer (a node
    // with user data 4, restart, or 5, leave). After a confirmed restart or
    // leave every later press is ignored.
    void ButtonCallback(engine::Ref* sender) override;
    // Declines an open question, else acts as continue.
    void backKeyEventCallback();
    // The deferred leave for code 5: the scene is destroyed and the main menu
    // shown. Anything else does nothing.
    void delayEventAction(engine::Node* sender, int code);

    void onEnter() override;
    void onExit() override;

    void onBackKey() override { backKeyEventCallback(); }

    std::string typeName() const override { return "PauseLayer"; }

    // Button data.
    static constexpr int kContinue = 1;
    static constexpr int kSoundOff = 2;  // shown while the sound is on
    static constexpr int kSoundOn = 3;   // shown while the sound is off
    static constexpr int kRestartConfirmed = NoticeLayer::kPauseRestart;
    static constexpr int kLeaveConfirmed = NoticeLayer::kPauseLeave;
    static constexpr int kRestart = 7;
    static constexpr int kLeave = 8;
    // The confirmation notice, a child of the panel.
    static constexpr int kNoticeTag = 10;

    bool m_bLeaving = false;
    engine::MenuItemSprite* m_pSoundBtn = nullptr;

    ~PauseLayer() override;

  private:
    GameUI* game() const;
    void freezeGame();
    void thawGame();
    void setSoundIcon(const char* icon, int userData);
    // The question, or nullptr when one is already asked.
    NoticeLayer* askFirst(int nationWord);

    bool m_bFrozen = false;
};
