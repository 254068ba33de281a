// The block kinds as map files store them, and the few facts about each kind
// that level design depends on: whether a ball can break it, whether balls
// bounce off it, whether it stays put when the board moves down, and how a
// kind looks in a mirror (triangles swap their orientation).
#pragma once

#include <cstdint>

namespace mapgen {

enum Kind : std::uint8_t {
    kEmpty = 0,
    kNormal = 1,
    kDouble = 2,
    kTriBL = 3,  // fills the lower-left half: its slope faces up and right
    kTriBR = 4,  // lower-right half, slope faces up and left
    kTriTR = 5,  // upper-right half, slope faces down and left
    kTriTL = 6,  // upper-left half, slope faces down and right
    kRayH = 7,
    kRayV = 8,
    kFireBomb = 9,
    kBoltNormal = 10,
    kBoltDouble = 11,
    kBoltBlind = 12,
    kBoltBlindInv = 13,
    kTarget = 14,  // never written: the game has no picture for 14 and 15
    kTargetDouble = 15,
    kBlind = 16,
    kBlindInv = 17,
    kBlindDouble = 18,
    kBlindInvDouble = 19,
    kIron = 20,
    kAddBall1 = 21,
    kAddBall2 = 22,
    kAddBall3 = 23,
    kRandom = 24,
    kKindCount = 25,
};

constexpr bool isBreakable(int k) {
    return (k >= 1 && k <= 6) || (k >= 9 && k <= 19);
}
constexpr bool isCollision(int k) {
    return (k >= 1 && k <= 6) || (k >= 9 && k <= 20);
}
constexpr bool isTriangle(int k) {
    return k >= kTriBL && k <= kTriTL;
}
constexpr bool isPickup(int k) {
    return k >= kAddBall1 && k <= kAddBall3;
}
constexpr bool isSensor(int k) {
    return k == kRayH || k == kRayV || isPickup(k) || k == kRandom;
}
constexpr bool isBolted(int k) {
    return (k >= kBoltNormal && k <= kBoltBlindInv) || k == kIron;
}
constexpr bool isBlind(int k) {
    return (k >= kBlind && k <= kBlindInvDouble) || k == kBoltBlind || k == kBoltBlindInv;
}
constexpr bool isDoubled(int k) {
    return k == kDouble || k == kBoltDouble || k == kTargetDouble || k == kBlindDouble ||
           k == kBlindInvDouble;
}
// Kinds the generator may write; 14 and 15 have no picture in the game.
constexpr bool isShippable(int k) {
    return k >= 0 && k < kKindCount && k != kTarget && k != kTargetDouble;
}

// The kind seen in a left-right mirror.
constexpr int mirrorKind(int k) {
    switch (k) {
        case kTriBL:
            return kTriBR;
        case kTriBR:
            return kTriBL;
        case kTriTR:
            return kTriTL;
        case kTriTL:
            return kTriTR;
        default:
            return k;
    }
}

// Families of kinds in the order a new player meets them; a stage that
// teaches family n uses nothing from a later family.
enum Family : int {
    kFamilyNone = 0,
    kFamilyPlain = 1,
    kFamilyTriangle,
    kFamilyDouble,
    kFamilyLineBomb,
    kFamilyPickup,
    kFamilyFireBomb,
    kFamilyBlind,
    kFamilyBolted,
    kFamilyIron,
    kFamilyRandom,
    kFamilyCount,
};

// The latest family a kind needs: a bolted double needs both doubles and bolts.
constexpr int familyOf(int k) {
    switch (k) {
        case kNormal:
            return kFamilyPlain;
        case kTriBL:
        case kTriBR:
        case kTriTR:
        case kTriTL:
            return kFamilyTriangle;
        case kDouble:
            return kFamilyDouble;
        case kRayH:
        case kRayV:
            return kFamilyLineBomb;
        case kAddBall1:
        case kAddBall2:
        case kAddBall3:
            return kFamilyPickup;
        case kFireBomb:
            return kFamilyFireBomb;
        case kBlind:
        case kBlindInv:
        case kBlindDouble:
        case kBlindInvDouble:
            return kFamilyBlind;
        case kBoltNormal:
        case kBoltDouble:
        case kBoltBlind:
        case kBoltBlindInv:
            return kFamilyBolted;
        case kIron:
            return kFamilyIron;
        case kRandom:
            return kFamilyRandom;
        default:
            return kFamilyNone;
    }
}

}  // namespace mapgen
