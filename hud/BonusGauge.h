// BonusGauge: the bonus meter of a final result. A 100-point bar kept across
// games (hGameControl::m_nBonusPoint) with two reward icons over it: the half
// reward, five rubies, over its middle; the full reward over its end, which
// pays by the bonus order (10 rubies, a shake, 10 rubies, an extra-balls item)
// and empties the bar.
//
// ResultLayer owns one for each final result and builds it into its panel:
// the gauge's pictures are children of the panel, tagged as below, so the
// panel keeps one drawing order for all its parts. The gauge is dropped with
// the panel's contents.
#pragma once

#include <functional>

#include "engine/Geometry.h"

namespace engine {
class Node;
class ProgressTimer;
class Scale9Sprite;
}  // namespace engine

enum _itemGaugeEffect {
    eItemGauge_Half = 0,
    eItemGauge_Full = 1,
};

// The gauge's children of the result panel, found again by tag.
namespace bonustag {
constexpr int kBar = 12;
constexpr int kBurst = 15;
constexpr int kHalfReward = 16;
constexpr int kFullReward = 17;
constexpr int kLabel = 18;  // the gauge's name, over its left end
}  // namespace bonustag

class BonusGauge {
  public:
    // Builds the background and the bar into `panel`, centred on `center` in
    // the panel's space; the bar shows the stored points.
    BonusGauge(engine::Node* panel, engine::Vec2 center);

    engine::Scale9Sprite* background() const { return m_pGaugeBg; }
    engine::ProgressTimer* bar() const { return m_pGauge; }

    // Rebuilds the two reward icons, fading in: the half reward lit once the
    // points are past 50, the full reward grey.
    void setGetItem();
    // One point more on the bar and in the record. At 50 the half reward
    // pays; at 100 the full one pays, the bar empties and the bonus order
    // advances (and is saved).
    void addPoint();
    // Pays one reward and shows it: the half reward only once per lap of the
    // bar; the full reward by the bonus order, with a burst over the gauge.
    void itemGetEffect(_itemGaugeEffect effect);

    // Called with the item type after the full reward paid an item, so that
    // the item bar shows the new count.
    std::function<void(int itemType)> onItemPaid;

  private:
    engine::Node* m_pPanel;
    engine::Scale9Sprite* m_pGaugeBg = nullptr;
    engine::ProgressTimer* m_pGauge = nullptr;
};
