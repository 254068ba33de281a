// The small celebration popups: RewardLayer shows the rubies just granted (a
// reward video, a check-in) until the first tap anywhere; ReviewLayer asks
// the player to rate the game after a good game, at most twice in the life
// of an installation, paced by hGameControl::m_nReviewCount.
#pragma once

#include "engine/Geometry.h"
#include "engine/Node.h"

class RewardLayer : public engine::Layer {
  public:
    // Builds the popup, names it "TIPS" and adds it to the running scene at
    // kZOrder; nullptr when no scene is running.
    static RewardLayer* createWithRubys(int rubies);
    bool initWithType(int rubies);
    // The full-window tap: removes the popup.
    void ButtonCallback(engine::Ref* sender);
    std::string typeName() const override { return "RewardLayer"; }

    // The glow turning behind a reward, scale 2.5, once round every 6 s.
    static void addGlow(engine::Node* parent, engine::Vec2 centre);

    int m_nRubyCount = 0;
    static constexpr int kZOrder = 10002;
    static constexpr const char* kSparkleImage = "effect/qiandao/effect_img_huode_xx.png";
};

class ReviewLayer : public engine::Layer {
  public:
    // Moves the review counter on (15 becomes 18, anything up to 18 one up)
    // and saves it as it builds the prompt.
    static ReviewLayer* create();
    bool init() override;
    // 1 "yes": host message 102 and the counter to 18; 0 close. Both remove
    // the prompt.
    void ButtonCallback(engine::Ref* sender);
    std::string typeName() const override { return "ReviewLayer"; }

    static constexpr int kZOrder = 204;
    static constexpr int kTag = 107;
    static constexpr int kHostRate = 102;
    static constexpr int kReviewDone = 18;
};
