// StageTimePannelLayer: the stage star gauge in the top bar of a stage game.
// A horizontal bar shows the stage score as a fraction of the stage's target
// score, with three stars on it: the first is earned from the start, the
// second at 70 % of the target, the third at the target. Stars go out again
// when the score falls back below a threshold (an undo).
//
// GameUI creates it in stage mode only and keeps it as its own child with tag
// hudtag::kStarGauge; the layer's children sit around its origin, so the
// gauge is centred on the layer's position. It lives as long as the scene.
#pragma once

#include <array>
#include <string>

#include "engine/Geometry.h"
#include "engine/Node.h"

namespace engine {
class ProgressTimer;
}

// Children of the gauge found again by tag.
namespace startag {
constexpr int kSlot = 700;  // the three grey star slots
constexpr int kFirstStar = 701;
constexpr int kSecondStar = 702;
constexpr int kThirdStar = 703;
}  // namespace startag

class StageTimePannelLayer : public engine::Layer {
  public:
    // Null only when the base layer cannot be initialised.
    static StageTimePannelLayer* create();
    bool init() override;

    // Rebuilds the stars for a new game against `targetScore`: one star lit,
    // the bar draining to empty in 0.3 s.
    void initData(int targetScore);
    // Moves the bar to `score` in 0.2 s (at most full); stars 2 and 3 light or
    // go out as the bar passes their places. A second call mid-move starts
    // from the whole percentage the bar has reached.
    void setCount(int score);
    // The stars the player sees lit, 1..3: what the stage result saves. A
    // star in its 0.5 s change counts once it is more than half visible, so a
    // threshold the score passed a moment before the result does not count yet.
    int getEnableStar();
    // Clears the gauge for a restart: one star lit, the bar draining in 1 s.
    // The next initData brings the new stage's target.
    void resetStar_Zero();

    // The stars a score earns, where they settle at the end of a move: 1 from
    // the start, 2 from 70 % of the target, 3 at the target. A target of 0 or
    // less (a board with nothing to break) earns the first star only.
    static int starsForScore(int score, int targetScore);

    float gaugePercentage() const;
    std::string typeName() const override { return "StageTimePannelLayer"; }

  protected:
    ~StageTimePannelLayer() override;

  private:
    void setStar(int tag, bool lit);
    void checkStar(float dt);
    void removeCheckTimer();

    void rebuildStars(int targetScore);
    // Moves the bar from its whole current percentage; the check of the stars
    // runs until the move ends.
    void moveGauge(float toPercent, float duration);
    // The end of a move: every star shows what the score earns, also when the
    // bar only reached a threshold on the move's last frame or a star was
    // still changing the other way.
    void settleStars();
    bool isStarLit(int tag) const { return m_bStarLit[tag - startag::kFirstStar]; }

    engine::ProgressTimer* m_pStarGauge = nullptr;
    int m_nMaxScore = 0;
    float m_fStarRate2 = 0.7f;
    float m_fStarRate3 = 1.0f;
    std::array<engine::Vec2, 3> m_vStarPos{};
    // The width of the gauge's background picture: the stars' span.
    float m_fGaugeWidth = 0;
    // The score of the last setCount in this game.
    int m_nScore = 0;
    // Where each star is going (lit or out), whatever its change has reached.
    std::array<bool, 3> m_bStarLit{};
};
