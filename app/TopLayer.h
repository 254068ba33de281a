// The global overlay: installed once as the director's top layer, so it
// outlives every scene change. It draws nothing. Its tick on every frame
// (also while the director is paused) keeps the day's clock, drives the
// network front, opens the recovery popup when the server declares the
// local data out of sync, and paces the periodic server checks.
#pragma once

#include "engine/Node.h"

class TopLayer : public engine::Layer {
  public:
    static TopLayer* create();
    // Starts the network front and connects it.
    bool init() override;
    void onEnter() override;
    void onExit() override;

    // The per-frame tick.
    void tick(float dt);

    std::string typeName() const override { return "TopLayer"; }

    // The first full check runs about 0.1 s after the login has succeeded.
    static constexpr float kFullCheckInitial = 1799.9f;
    static constexpr float kFullCheckSeconds = 1800;
    static constexpr float kRetrySeconds = 30;
    static constexpr int kUserIdInvalidZ = 90001;
    static constexpr int kDataInvalidZ = 90000;

    float m_fFullCheckTimer = kFullCheckInitial;
    float m_fVideoCheckTimer = 0;
    float m_fCheckInPollTimer = 0;

  protected:
    // The server checks; a test overlay counts them instead.
    virtual void requestTodayBonus();
    virtual void requestVideoNum(int kind);

  private:
    // True while the server refuses the local data; opens its popup.
    bool handleOutOfSync();
};
