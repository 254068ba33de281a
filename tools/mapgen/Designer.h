// The level design: the rule of every stage (balls and durabilities along the
// difficulty curve), the map of every stage and the hundred-ball maps. The
// first ten stages are drawn by hand, one new kind each; later stages are
// composed from shape bands (diamonds, rings, words, waves, corridors …)
// painted with the kinds the curve picks for them. Everything here is a pure
// function of the stage number: the same build gives the same content.
#pragma once

#include "MapText.h"

namespace mapgen {

constexpr int kStageCount = 3000;
constexpr int kRuleCount = 1000;  // stages above reuse the rules of 500 … 999
constexpr int kHundredBallMaps = 10;
constexpr int kTutorialStages = 10;  // stage n of these introduces block family n

// The rule of stage 1 … kRuleCount.
Rule stageRule(int stage);

// The map of stage 1 … kStageCount, already checked winnable (see Reach.h).
StageMap designStage(int stage);

// Hundred-ball map 1 … kHundredBallMaps.
StageMap designHundredBall(int index);

}  // namespace mapgen
