// The global overlay: installed once as the director's top layer, so it
// outlives every scene change. It draws nothing; a tick on every frame (also
// while the director is paused) keeps the day's clock and will drive the
// network front and the periodic server checks once the account work exists.
#pragma once

#include "engine/Node.h"

class TopLayer : public engine::Layer {
public:
    static TopLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // The per-frame tick.
    void tick(float dt);

    std::string typeName() const override { return "TopLayer"; }

    static constexpr float kFullCheckInitial = 1799.9f;
    float m_fFullCheckTimer = kFullCheckInitial;
    float m_fVideoCheckTimer = 0;
    float m_fCheckInPollTimer = 0;
};
