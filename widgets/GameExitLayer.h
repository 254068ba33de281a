// The quit confirmation of the main menu, over a dark veil that takes every
// touch. "yes" releases the long-lived singletons and ends the main loop,
// which closes the application; "no" only closes the dialog.
#pragma once

#include "engine/Node.h"

class GameExitLayer : public engine::Layer {
  public:
    static GameExitLayer* create();
    bool init() override;
    void ButtonCallback(engine::Ref* sender);

    std::string typeName() const override { return "GameExitLayer"; }

    static constexpr int kYes = 10;
    static constexpr int kNo = 11;
};
