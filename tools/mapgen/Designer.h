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

// The time budget of a stage. A block on map row k reaches the bottom line
// after k + 2 volleys, and until the balls get above the blocks a volley
// lands only a hit or two per ball. So the hits that rows 0 … k need (a
// double twice its number, a blind block two or three times more as it is
// closed every other turn, bolted blocks nothing: they never move) must stay
// within what k + 2 volleys of the rule's balls land: kHitsPerBallEarly per
// ball in each of the first kEarlyVolleys, kHitsPerBallLater in later ones.
// Answers the largest ratio of need to budget over the rows (≤ 1 fits) and,
// if asked, its row. Composed stages are generated to fit.
constexpr int kEarlyVolleys = 3;
constexpr double kHitsPerBallEarly = 1.5;
constexpr double kHitsPerBallLater = 2.5;
double timeBudgetExcess(const StageMap& map, const Rule& rule, int* worstRow = nullptr);

// Hundred-ball map 1 … kHundredBallMaps.
StageMap designHundredBall(int index);

}  // namespace mapgen
