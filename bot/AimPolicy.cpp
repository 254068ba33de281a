/*
 * Works out where the bot's finger goes down, either from forecast scores, from a random angle, or
 * from another policy's answer with an error added. An angle in degrees is the common currency:
 * touchPointAt turns it into a point on the field, and launchVelocityFor turns that point into the
 * velocity a forecast is run with. The forecast therefore scores the same touch that is later
 * returned. Policies keep their own random source, so an answer depends on the seed and on how
 * many shots were chosen before it.
 */
#include "bot/AimPolicy.h"

#include <algorithm>
#include <cmath>

#include "base/Maths.h"
#include "bot/VolleyForecast.h"
#include "engine/Director.h"
#include "engine/PhysicsSprite.h"
#include "engine/Random.h"
#include "game/VortalinGame.h"
#include "util/Globals.h"

namespace bot {
namespace {

constexpr float kPi = 3.14159265358979f;
// The scene never fires flatter than 7° above the horizontal.
constexpr float kFlattest = 7.5f;

// A fan of angles from the flattest left to the flattest right, shifted by a
// seeded fraction of a step so that seeds explore different lines; then a
// finer fan around the best few.
class ForecastPolicy : public AimPolicy {
  public:
    explicit ForecastPolicy(std::uint64_t seed) : random_(seed) {}

    // With a step of 1.5° the coarse fan is about 110 forecasts, and the finer one adds 3 × 7 =
    // 21. One snapshot serves them all, so the game must not change while this runs.
    engine::Vec2 chooseTouch(const VortalinGame& game) override {
        const BoardSnapshot board = BoardSnapshot::of(game);
        struct Candidate {
            float degrees;
            float score;
        };
        auto evaluate = [&](float degrees) {
            const b2Vec2 v = launchVelocityFor(game, touchPointAt(game, degrees));
            return Candidate{degrees, forecastVolley(board, v).score()};
        };
        std::vector<Candidate> coarse;
        const float offset = random_.range(0.0f, kCoarseStep);
        for (float a = kFlattest + offset; a <= 180 - kFlattest; a += kCoarseStep)
            coarse.push_back(evaluate(a));
        // Stable: equal scores keep the fan's order, so a seed replays exactly.
        std::stable_sort(coarse.begin(), coarse.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        // The offset is at most 1.5°, so the fan starts by 9° and has at least one entry to take
        // here.
        Candidate best = coarse.front();
        const std::size_t refine = std::min<std::size_t>(kRefined, coarse.size());
        for (std::size_t i = 0; i < refine; ++i) {
            for (float d = -kCoarseStep / 2; d <= kCoarseStep / 2; d += kFineStep) {
                // Refining an angle at the edge of the fan would leave the allowed range: 8° −
                // 0.75° is held at 7.5°.
                const float a = std::clamp(coarse[i].degrees + d, kFlattest, 180 - kFlattest);
                const Candidate c = evaluate(a);
                if (c.score > best.score) best = c;
            }
        }
        return touchPointAt(game, best.degrees);
    }

  private:
    static constexpr float kCoarseStep = 1.5f;
    static constexpr float kFineStep = 0.25f;
    static constexpr std::size_t kRefined = 3;
    engine::Random random_;
};

class RandomPolicy : public AimPolicy {
  public:
    explicit RandomPolicy(std::uint64_t seed) : random_(seed) {}
    engine::Vec2 chooseTouch(const VortalinGame& game) override {
        return touchPointAt(game, random_.range(kFlattest, 180 - kFlattest));
    }

  private:
    engine::Random random_;
};

// Misses the inner policy's line by a seeded angle, as an unsteady finger.
class SkilledPolicy : public AimPolicy {
  public:
    // The seed is altered because the inner policy may be built from the same one, and the error
    // would then repeat the inner policy's draws.
    SkilledPolicy(std::unique_ptr<AimPolicy> inner, float errorDegrees, std::uint64_t seed)
        : inner_(std::move(inner)), error_(errorDegrees), random_(seed ^ 0x5eed5eedULL) {}
    engine::Vec2 chooseTouch(const VortalinGame& game) override {
        const engine::Vec2 touch = inner_->chooseTouch(game);
        if (error_ <= 0) return touch;
        const engine::Vec2 launch = game.m_vLaunchPos;
        // A policy hands back only a point, so the angle has to be recovered from it before the
        // error can be added.
        const float chosen = base::atan2(touch.y - launch.y, touch.x - launch.x) * 180 / kPi;
        const float missed = std::clamp(chosen + random_.range(-error_, error_), kFlattest, 180 - kFlattest);
        return touchPointAt(game, missed);
    }

  private:
    std::unique_ptr<AimPolicy> inner_;
    float error_;
    engine::Random random_;
};

}  // namespace

std::optional<BotSkill> botSkillNamed(const std::string& level) {
    if (level == "easy") return BotSkill{9.0f, 1.5f, 3.0f};
    if (level == "normal") return BotSkill{3.0f, 0.8f, 1.6f};
    if (level == "hard") return BotSkill{0.0f, 0.3f, 0.8f};
    return std::nullopt;
}

std::vector<std::string> botLevelNames() {
    return {"easy", "normal", "hard"};
}

// A null policy comes back as null, and a skill without aim error, such as "hard", needs no
// wrapper. The thinking times are not used here.
std::unique_ptr<AimPolicy> withSkill(std::unique_ptr<AimPolicy> policy, BotSkill skill, std::uint64_t seed) {
    if (!policy || skill.aimErrorDegrees <= 0) return policy;
    return std::make_unique<SkilledPolicy>(std::move(policy), skill.aimErrorDegrees, seed);
}

std::unique_ptr<AimPolicy> makeAimPolicy(const std::string& name, std::uint64_t seed) {
    if (name == "default") return std::make_unique<ForecastPolicy>(seed);
    if (name == "random") return std::make_unique<RandomPolicy>(seed);
    return nullptr;
}

std::vector<std::string> aimPolicyNames() {
    return {"default", "random"};
}

engine::Vec2 touchPointAt(const VortalinGame& game, float degrees) {
    const engine::Vec2 launch = game.m_vLaunchPos;
    const float width = engine::Director::instance().winSize().width;
    const float yMin = CollisionBottom + game.m_fBallSize + 1, yMax = CollisionTop - 1;
    const float c = base::cos(degrees * kPi / 180), s = base::sin(degrees * kPi / 180);
    float reach = 400;
    // The limits are distances along the line, hence the division by sine or cosine. With a width
    // of 640 and a launch at x = 320, a 10° line may run (639 − 320) / 0.985, about 324 units.
    if (s > 0) reach = std::min(reach, (yMax - launch.y) / s);
    if (c > 0) reach = std::min(reach, (width - 1 - launch.x) / c);
    if (c < 0) reach = std::min(reach, (launch.x - 1) / -c);
    // A launch point already past a limit gives a negative distance, which would put the touch on
    // the opposite side.
    reach = std::max(reach, 0.0f);
    return {launch.x + reach * c, std::clamp(launch.y + reach * s, yMin, yMax)};
}

b2Vec2 launchVelocityFor(const VortalinGame& game, engine::Vec2 touch) {
    engine::Vec2 target = aimTargetOnTop(game.m_vLaunchPos, touch, CollisionTop, true);
    target.y += 3;
    const engine::Vec2 from = game.m_aBall.empty() ? game.m_vLaunchPos : game.m_aBall.back()->position();
    const engine::Vec2 d = target - from;
    const float l1 = std::fabs(d.x) + std::fabs(d.y);
    // A target exactly on the ball has no direction, so the shot goes straight up instead of
    // dividing by zero. Otherwise |x| + |y| is scaled to the ball speed: at 60, an offset of (30,
    // 90) gives (15, 45).
    if (l1 == 0) return b2Vec2(0, VortalinGame::kBallSpeed);
    return b2Vec2(d.x * VortalinGame::kBallSpeed / l1, d.y * VortalinGame::kBallSpeed / l1);
}

}  // namespace bot
