// The game scene. Until the play field exists this is an empty screen under
// the scene's name, so that start-up can route a first-time player to it.
#pragma once

#include "engine/Node.h"

class VortalinGame : public engine::Layer {
public:
    static engine::Scene* createScene();
    static VortalinGame* create();
    // True while a game scene exists.
    static bool isInstance();
    bool init() override;
    std::string typeName() const override { return "VortalinGame"; }

protected:
    ~VortalinGame() override;
};
