// SkillLayer: the item-information sheet, a static panel that names the five
// items with a picture and a text each, over a dim that takes every touch.
// It pauses nothing.
//
// The game scene owns it: GameUI::createItemInfoPanel() builds it and the
// scene adds it at z 200 with tag hudtag::kPanel. Its close button and the
// back key remove it with a click.
#pragma once

#include "engine/Node.h"
#include "hud/GameUI.h"

class SkillLayer : public engine::Layer, public HudPopup {
  public:
    // An auto-released panel, or nullptr when it cannot be built.
    static SkillLayer* create();
    bool init() override;
    ~SkillLayer() override = default;

    // The close button: click, then the panel goes.
    void ButtonCallback(engine::Ref* sender);
    void onBackKey() override { ButtonCallback(nullptr); }

    std::string typeName() const override { return "SkillLayer"; }

    // The rows from the bottom of the sheet: picture prefix and text key.
    struct Row {
        const char* picture;
        const char* textKey;
    };
    static constexpr Row kRows[] = {
        {"game_img_item7_", "skill_iron"},   {"game_img_item4_", "skill_balls"},
        {"game_img_item5_", "skill_delete"}, {"game_img_item6_", "skill_ray"},
        {"game_img_item1_", "skill_quake"},
    };
    static constexpr int kCloseData = 1;
};
