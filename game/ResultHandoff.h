// What the game scene hands to the result screen when a game ends, and the
// one function that builds that screen. Until the result screens exist the
// function builds a plain layer that only carries and shows the values; the
// result screens replace its body and nothing else.
#pragma once

#include <string>

#include "engine/Node.h"
#include "hud/GameUI.h"

enum class ResultKind {
    // A classic game lost: the continue offer, with the completed turns.
    ClassicContinue,
    // A stage lost: the continue offer with 0 stars.
    StageContinue,
    // A stage cleared with its stars.
    StageCleared,
    // The hundred-ball volley is over.
    HundredBall,
};

struct ResultRequest {
    ResultKind kind = ResultKind::ClassicContinue;
    int score = 0;
    int stars = 0;
    bool cleared = false;
};

// A new autoreleased result layer for the request; the scene adds it at
// z 201 with tag 105.
engine::Layer* createResultLayer(const ResultRequest& request);

// The stand-in result layer: holds the request and shows its score.
class ResultStandIn : public engine::Layer, public HudPopup {
  public:
    static ResultStandIn* createWith(const ResultRequest& request);
    bool initWith(const ResultRequest& request);

    const ResultRequest& request() const { return m_request; }
    std::string typeName() const override { return "ResultLayer"; }

  private:
    ResultRequest m_request;
};
