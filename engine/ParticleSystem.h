// ParticleSystem: an emitter of short-lived textured points, described by a
// property-list file of the package. Particles live in the emitter's own
// space (they move with the node). Every random draw comes from the engine's
// random source, so a seed replays an effect exactly.
//
// The file is an XML property list whose root dictionary may hold these
// keys (numbers are <real> or <integer>; a missing key keeps the default):
//   duration                 seconds of emission; -1 emits forever      (-1)
//   totalParticles           most particles alive at once                (50)
//   emissionRate             particles per second; 0 means
//                            totalParticles / life                       (0)
//   life, lifeVariance       seconds a particle lives, ± variance        (1, 0)
//   angle, angleVariance     direction in degrees, counter-clockwise
//                            from +x                                     (90, 0)
//   speed, speedVariance     units per second                            (100, 0)
//   gravityX, gravityY       units per second²                           (0, 0)
//   radialAccel, radialAccelVariance          away from the emitter     (0, 0)
//   tangentialAccel, tangentialAccelVariance  around it, counter-clockwise
//   startSize, startSizeVariance              diameter in units         (16, 0)
//   endSize, endSizeVariance                  -1 keeps the start size   (-1, 0)
//   startSpin, startSpinVariance, endSpin, endSpinVariance
//                            rotation in degrees, clockwise              (0)
//   startColor, startColorVariance, endColor, endColorVariance
//                            <array> of four reals r g b a in 0 … 1
//                            (start white, end transparent white, no variance)
//   positionVarianceX, positionVarianceY      spawn spread, ± units     (0, 0)
//   texture                  picture file of the package; without one, or
//                            when it is missing, a soft round dot is drawn
//   blendAdditive            <true/> or <false/>                          (false)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

class Texture;

struct ParticleDef {
    float duration = -1;
    int totalParticles = 50;
    float emissionRate = 0;
    float life = 1, lifeVariance = 0;
    float angle = 90, angleVariance = 0;
    float speed = 100, speedVariance = 0;
    Vec2 gravity;
    float radialAccel = 0, radialAccelVariance = 0;
    float tangentialAccel = 0, tangentialAccelVariance = 0;
    float startSize = 16, startSizeVariance = 0;
    float endSize = -1, endSizeVariance = 0;
    float startSpin = 0, startSpinVariance = 0, endSpin = 0, endSpinVariance = 0;
    Color4F startColor{1, 1, 1, 1}, startColorVariance{0, 0, 0, 0};
    Color4F endColor{1, 1, 1, 0}, endColorVariance{0, 0, 0, 0};
    Vec2 positionVariance;
    std::string texture;
    bool blendAdditive = false;
};

class ParticleSystem : public Node {
  public:
    // A file that is missing or unreadable gives a system that emits
    // nothing and counts as finished at once (one line is logged).
    static ParticleSystem* create(const std::string& file);
    static ParticleSystem* createWithDef(const ParticleDef& def);
    bool init(const ParticleDef& def);

    // Reads a description; nullopt and one logged line for a bad file.
    static std::optional<ParticleDef> loadDef(const std::string& file);

    std::string typeName() const override { return "ParticleSystem"; }
    const ParticleDef& def() const { return def_; }

    // Replaces the file's texture (e.g. the picture of the block that broke).
    void setTexture(Texture* texture);
    Texture* texture() const { return texture_; }
    void setPosVar(Vec2 variance) { def_.positionVariance = variance; }
    Vec2 posVar() const { return def_.positionVariance; }
    void setStartSize(float size) { def_.startSize = size; }
    void setStartSizeVar(float variance) { def_.startSizeVariance = variance; }
    void setEndSize(float size) { def_.endSize = size; }
    void setDuration(float seconds) { def_.duration = seconds; }
    void setEmissionRate(float perSecond) { def_.emissionRate = perSecond; }
    void setTotalParticles(int count) { def_.totalParticles = count; }
    void setBlendAdditive(bool additive) { def_.blendAdditive = additive; }

    // When finished (emission over, last particle gone) the system removes
    // itself from its parent; the removal is safe from its own update.
    void setAutoRemoveOnFinish(bool remove) { autoRemove_ = remove; }
    bool isAutoRemoveOnFinish() const { return autoRemove_; }

    // Starts emitting again from the beginning, clearing live particles.
    void resetSystem();
    // Stops emitting; live particles play out.
    void stopSystem();
    bool isActive() const { return active_; }
    bool isFinished() const { return !active_ && particles_.empty(); }
    std::size_t particleCount() const { return particles_.size(); }
    // Particles emitted since the last reset.
    std::size_t emittedCount() const { return emitted_; }

    struct Particle {
        Vec2 position, velocity;
        float radialAccel = 0, tangentialAccel = 0;
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
    };
    const std::vector<Particle>& particles() const { return particles_; }

    void update(float dt) override;
    void draw(Canvas& canvas, const AffineTransform& transform) override;

  protected:
    ~ParticleSystem() override;

  private:
    float emissionRate() const;
    void emitOne();

    ParticleDef def_;
    Texture* texture_ = nullptr;
    std::vector<Particle> particles_;
    bool active_ = true;
    bool autoRemove_ = false;
    double elapsed_ = 0;
    double emitCounter_ = 0;
    std::size_t emitted_ = 0;
};

}  // namespace engine
