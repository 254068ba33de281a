// The main menu. For now an empty screen under its own name; the menu itself
// (title, rubies, stage map, mode buttons) is built by its own work.
#pragma once

#include "engine/Node.h"

class MainMenuScene : public engine::Layer {
public:
    static engine::Scene* scene();
    static MainMenuScene* create();
    bool init() override;
    std::string typeName() const override { return "MainMenuScene"; }
};
