// The dotted aiming lines: the main line from the launch point
// (guidelineLayer), the short bounce line at the ghost ball
// (smallGuidelineLayer), and their dots (guidePoint). Children of the game
// scene, shown only while a touch aims. A dot hides itself outside the play
// field, so the line visibly stops at the walls.
#pragma once

#include "engine/Node.h"

namespace engine {
class Sprite;
}

enum _pointKind {
    ePointKind_Main = 0,
    ePointKind_Bounce = 1,
};

class guidePoint : public engine::Layer {
  public:
    static guidePoint* createwithPointKind(_pointKind kind);
    bool initwithPointKind(_pointKind kind);
    bool init(_pointKind kind) { return initwithPointKind(kind); }
    // Position in the scene's (world) space.
    engine::Vec2 getWorldPos() const;
    void setPointSkin();
    void update(float dt) override;
    void onEnter() override;
    std::string typeName() const override { return "guidePoint"; }

    _pointKind m_ePointKind = ePointKind_Main;
    engine::Sprite* m_pImg = nullptr;
};

class guidelineLayer : public engine::Layer {
  public:
    static constexpr int kFirstDotTag = 100;
    static guidelineLayer* create();
    bool init() override;
    // Scene position of the sixth dot: the aim point of the joystick.
    engine::Vec2 getGuideLinePoint() const;
    void setPointSkin();
    std::string typeName() const override { return "guidelineLayer"; }
};

class smallGuidelineLayer : public engine::Layer {
  public:
    static constexpr int kFirstDotTag = 500;
    static smallGuidelineLayer* create();
    bool init() override;
    void setPointSkin();
    std::string typeName() const override { return "smallGuidelineLayer"; }
};
