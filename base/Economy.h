// What the game grants: the store's products, the reward videos, the seven
// days of the check-in and the result screen's bonus gauge. The game pays out
// from these tables and the game server applies nothing else, so both read
// them from here (header-only, free of the engine). Item stocks are the
// indices 1 … 5 of the record's six item counts.
#pragma once

#include <array>

namespace economy {

// Store products 1 … 8 are ruby packs, 9 and 10 the two item packages.
inline constexpr int kProductCount = 10;
inline constexpr int kFirstPackageProduct = 9;
inline constexpr std::array<int, 8> kRubyPacks = {100, 200, 300, 550, 1150, 3600, 6250, 15000};

struct Package {
    int rubies, item1, item2;  // rubies, and counts of item stocks 1 and 2
};
inline constexpr std::array<Package, 2> kPackages = {{{5000, 15, 15}, {12000, 33, 33}}};

// The rubies of a ruby pack (product 1 … 8), 0 for any other product.
constexpr int rubyPackRubies(int product) {
    return product >= 1 && product <= static_cast<int>(kRubyPacks.size()) ? kRubyPacks[product - 1] : 0;
}
// Package 1 or 2 of a product, 0 when it is no package.
constexpr int packageOfProduct(int product) {
    return product == kFirstPackageProduct ? 1 : product == kFirstPackageProduct + 1 ? 2 : 0;
}

// The shop's reward video.
inline constexpr int kShopVideoRubies = 10;

// The check-in cycle: day 1 … 7, each rubies or one of up to two item stocks.
inline constexpr int kCheckInDays = 7;
struct CheckInReward {
    int rubies;
    std::array<int, 2> items;  // stock indices, 0 for none
};
inline constexpr std::array<CheckInReward, kCheckInDays> kCheckInRewards = {
    {{0, {1, 0}}, {0, {2, 0}}, {50, {0, 0}}, {0, {4, 0}}, {100, {0, 0}}, {0, {3, 5}}, {150, {0, 0}}}};

// The day a counter names: an older counter past the cycle shows day 1.
constexpr int checkInDay(long long counter) {
    return counter < 1 || counter > kCheckInDays ? 1 : static_cast<int>(counter);
}
constexpr const CheckInReward& checkInReward(int day) {
    return kCheckInRewards[checkInDay(day) - 1];
}

// The check-in's reward video: a ruby day pays its rubies once more, any
// other day 20.
inline constexpr int kCheckInVideoRubies = 20;
constexpr int checkInVideoRubies(int day) {
    const int rubies = checkInReward(day).rubies;
    return rubies ? rubies : kCheckInVideoRubies;
}

// The result screen's bonus gauge: half full pays rubies; full pays by the
// order of full gauges (0 … 3, then again from 0) rubies or one item.
inline constexpr int kHalfGaugeRubies = 5;
struct GaugeReward {
    int rubies;
    int item;  // stock index, 0 for none; one of it
};
inline constexpr int kGaugeOrders = 4;
inline constexpr std::array<GaugeReward, kGaugeOrders> kFullGaugeRewards = {
    {{10, 0}, {0, 1}, {10, 0}, {0, 2}}};

constexpr bool isGaugeRubies(long long rubies) {
    if (rubies == kHalfGaugeRubies) return true;
    for (const GaugeReward& reward : kFullGaugeRewards)
        if (reward.rubies && reward.rubies == rubies) return true;
    return false;
}
constexpr bool isGaugeItem(int stock) {
    for (const GaugeReward& reward : kFullGaugeRewards)
        if (reward.item && reward.item == stock) return true;
    return false;
}

}  // namespace economy
