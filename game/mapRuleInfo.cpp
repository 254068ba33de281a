/*
 * Builds a rule in two layers: the game mode supplies a full set of defaults through init(), and
 * setMapInfo() then lays a loaded level's values over them.
 */
#include "game/mapRuleInfo.h"

#include "progress/hGameControl.h"

mapRuleInfo* mapRuleInfo::create() {
    return engine::createObject<mapRuleInfo>();
}

mapRuleInfo* mapRuleInfo::createwithMapRuleInfo(int initBall, int initDurability, int durabilityStep,
                                                int rowsPerTurn) {
    return engine::createObjectWith<mapRuleInfo>(&mapRuleInfo::initwithMapRuleInfo, initBall, initDurability,
                                                 durabilityStep, rowsPerTurn);
}

bool mapRuleInfo::init() {
    if (hGameControl::getInstance()->m_nGameMode == eGameMode_Stage)
        return initwithMapRuleInfo(10, 1000, 1, 1);
    return initwithMapRuleInfo(1, 1, 1, 1);
}

bool mapRuleInfo::initwithMapRuleInfo(int initBall, int initDurability, int durabilityStep, int rowsPerTurn) {
    // If the node fails to initialise, the fields keep the class's own defaults of 1.
    if (!Node::init()) return false;
    m_nInitBall = initBall;
    m_nInitDurability = initDurability;
    m_nDurabilityStep = durabilityStep;
    m_nRowsPerTurn = rowsPerTurn;
    return true;
}

void mapRuleInfo::setMapInfo(const mapRuleInfo* other) {
    if (!other) return;
    // Each field is decided by itself: (20, -1, 2, -1) laid over (10, 1000, 1, 1) gives (20, 1000,
    // 2, 1).
    if (other->m_nInitBall != -1) m_nInitBall = other->m_nInitBall;
    if (other->m_nInitDurability != -1) m_nInitDurability = other->m_nInitDurability;
    if (other->m_nDurabilityStep != -1) m_nDurabilityStep = other->m_nDurabilityStep;
    if (other->m_nRowsPerTurn != -1) m_nRowsPerTurn = other->m_nRowsPerTurn;
}
