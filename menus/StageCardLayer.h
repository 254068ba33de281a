// StageCardLayer: one card of the main menu's stage map, showing a stage's
// state: open (pulsing, with its number), cleared (number and stars) or
// locked (a greyed plate that takes no press). Owned by the table row that
// shows it; rebuilt whenever that row is.
//
// The card's origin is the centre of its plate. Its one button sits in a
// menu that presses only touches beginning inside the table's visible band,
// so a card scrolled under the title or the bottom bar cannot be pressed.
#pragma once

#include <cstdint>

#include "engine/Node.h"

class StageCardLayer : public engine::Layer {
  public:
    // nullptr when the stage's state has no card or its plate is missing.
    static StageCardLayer* createWithStageInfo(int stage, float bandBottom, float bandTop);
    bool initWihtStarNumber(int stage, float bandBottom, float bandTop);
    // Adds n stars under the number, left to right.
    void setDrowStar(int n);
    // Starts the card's stage, unless a game is already running.
    void MenuCallback(engine::Ref* sender);

    int stage() const { return m_nStage; }
    int state() const { return m_nState; }
    std::string typeName() const override { return "StageCardLayer"; }

    // The card button's user data: kStageButtonData + stage, apart from the
    // menu's own button codes, so scripts can press a stage.
    static constexpr std::intptr_t kStageButtonData = 10000;
    static constexpr const char* kUnlockedFrame = "mainmenu/mainmenu_img_stageunlockbg.png";
    static constexpr const char* kLockedFrame = "mainmenu/mainmenu_img_stagelockbg.png";
    static constexpr const char* kStarFrame = "mainmenu/mainmenu_img_star.png";
    // Tag of the button's menu inside the card.
    static constexpr int kMenuTag = 1;

  private:
    int m_nStage = 0;
    int m_nState = -1;
    float m_fBandBottom = 0;
    float m_fBandTop = 0;
};
