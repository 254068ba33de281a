// MultiPlayerInfo: one player's versus information. The hub keeps two for
// the whole run, the local player's and the opponent's; the game scene and
// the result screen read and update them.
#pragma once

#include <string>

#include "engine/Ref.h"

class MultiPlayerInfo : public engine::Ref {
  public:
    static MultiPlayerInfo* create() { return engine::createObject<MultiPlayerInfo>(); }
    bool init() { return true; }

    // The nation code that picks the flag picture "flag/%s.webp".
    std::string m_pNation;
    std::string m_pName;
    int m_nWinCount = 0;
    // The second integer of the player's info (message 22 and 67).
    int m_nExtraInfo = 0;
    // Breakable blocks broken in the current match.
    int m_nMatchScore = 0;
    // Local player only: the score last sent to the host.
    int m_nSentScore = 0;

    MultiPlayerInfo() = default;
};
