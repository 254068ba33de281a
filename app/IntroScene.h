// The short white intro with the logo. On its second tick (2.4 s) it decides
// where the player lands: a fresh, logged-in player goes straight into the
// current stage, everyone else to the main menu. A player who came for a
// versus match (announced by the host, or asked for when the program
// started) always lands on the main menu, which takes them into the match.
#pragma once

#include "engine/Node.h"

class IntroScene : public engine::Layer {
  public:
    static engine::Scene* scene();
    static IntroScene* create();
    bool init() override;

    void timer(float dt);
    // Set by a program started to play a versus match.
    static void setVersusAsked(bool asked);

    static constexpr float kTickSeconds = 1.2f;
    static constexpr const char* kLogo = "intro/intro_img_ci.png";
    int m_nTickCount = 0;

    std::string typeName() const override { return "IntroScene"; }

  protected:
    ~IntroScene() override;
};
