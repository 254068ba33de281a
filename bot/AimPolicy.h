// How the bot decides where to touch: a policy looks at the game waiting
// for its shot and answers the point the finger goes down, moves to and
// lifts at. Policies are deterministic for the seed they are made with.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Geometry.h"

class VortalinGame;

namespace bot {

class AimPolicy {
  public:
    virtual ~AimPolicy() = default;
    // The touch point for the next volley, in design units, inside the aim
    // zone of the play field.
    virtual engine::Vec2 chooseTouch(const VortalinGame& game) = 0;
};

// "default" (the best of a fan of forecast volleys) or "random" (a uniform
// angle); nullptr for any other name.
std::unique_ptr<AimPolicy> makeAimPolicy(const std::string& name, std::uint64_t seed);
std::vector<std::string> aimPolicyNames();

// How well a bot plays a person: how far its finger misses the line its
// policy chose, and how long it "thinks" at the ready before each shot.
struct BotSkill {
    float aimErrorDegrees = 0;  // the shot leaves within ± this of the chosen line
    float thinkMinSeconds = 0, thinkMaxSeconds = 0;
};
// "easy", "normal" or "hard"; nullopt for any other name.
std::optional<BotSkill> botSkillNamed(const std::string& level);
std::vector<std::string> botLevelNames();

// The policy's choice, missed by up to the skill's error (seeded).
std::unique_ptr<AimPolicy> withSkill(std::unique_ptr<AimPolicy> policy, BotSkill skill, std::uint64_t seed);

// A touch point in the aim zone on the line leaving the launch point at
// `degrees` from the right horizontal (90 is straight up), as far out as the
// field allows.
engine::Vec2 touchPointAt(const VortalinGame& game, float degrees);

// The velocity direction the scene will give the volley for a touch at
// `touch` (the same aim rules a finger meets), in metres per second.
b2Vec2 launchVelocityFor(const VortalinGame& game, engine::Vec2 touch);

}  // namespace bot
