// The rule of the game being played: the balls a game starts with and how
// durable the map's unnumbered cells are. The game scene holds (retains) one
// and replaces its values at every game start and stage restart.
#pragma once

#include <string>

#include "engine/Node.h"

class mapRuleInfo : public engine::Node {
  public:
    // The defaults of the current game mode: (10, 1000, 1, 1) in stage mode,
    // (1, 1, 1, 1) in every other.
    static mapRuleInfo* create();
    static mapRuleInfo* createwithMapRuleInfo(int initBall, int initDurability, int durabilityStep,
                                              int rowsPerTurn);
    bool init() override;
    bool initwithMapRuleInfo(int initBall, int initDurability, int durabilityStep, int rowsPerTurn);

    // Copies every field of `other` that is not -1; a null rule changes nothing.
    void setMapInfo(const mapRuleInfo* other);

    std::string typeName() const override { return "mapRuleInfo"; }

    int m_nInitBall = 1;
    // Base durability of map cells whose value is 0.
    int m_nInitDurability = 1;
    // Added per map row, counted from the bottom of the map.
    int m_nDurabilityStep = 1;
    // Kept from the rule file; play does not use it.
    int m_nRowsPerTurn = 1;
};
