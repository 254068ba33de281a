/*
 * Emits, moves and draws short-lived particles for one node. A property list becomes a ParticleDef
 * through loadDef, and init copies that def into the system, so the setters change this system
 * alone. Each update emits new particles first, then ages and moves the live ones, then checks
 * whether the node should leave its parent; draw reads the result and changes no particle. active_
 * gates emission alone, so particles outlive stopSystem and the system counts as finished once the
 * list is empty too. Random draws happen in statement order, so reordering them changes what a
 * seed replays.
 */
#include "engine/ParticleSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>

#include "base/Maths.h"
#include "engine/Canvas.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Texture.h"
#include "engine/Value.h"
#include "engine/detail/Tint.h"

namespace engine {

namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// A value of the wrong type counts as missing, so a string where a number belongs gives the
// fallback.
float number(const ValueMap& map, const char* key, float fallback) {
    auto it = map.find(key);
    return it != map.end() && it->second.isNumber() ? it->second.asFloat() : fallback;
}

// All or nothing: an array with three entries, or with one that is not a number, gives the whole
// fallback rather than a partly read colour.
Color4F color(const ValueMap& map, const char* key, Color4F fallback) {
    auto it = map.find(key);
    if (it == map.end() || !it->second.isVector()) return fallback;
    const ValueVector& v = it->second.asValueVector();
    if (v.size() != 4 || !std::all_of(v.begin(), v.end(), [](const Value& c) { return c.isNumber(); }))
        return fallback;
    return {v[0].asFloat(), v[1].asFloat(), v[2].asFloat(), v[3].asFloat()};
}

// The fallbacks come from a default-constructed def, so a default changed in ParticleDef applies
// here as well; gravity and position variance are the exception, with 0 written out below.
ParticleDef defFromMap(const ValueMap& m) {
    ParticleDef d;
    d.duration = number(m, "duration", d.duration);
    // Read as a float and cut towards zero, so 12.9 gives 12. Negative counts become 0, because
    // update casts the count to an unsigned size, where -1 would be an enormous limit.
    d.totalParticles =
        std::max(0, static_cast<int>(number(m, "totalParticles", static_cast<float>(d.totalParticles))));
    d.emissionRate = std::max(0.0f, number(m, "emissionRate", d.emissionRate));
    d.life = number(m, "life", d.life);
    d.lifeVariance = number(m, "lifeVariance", d.lifeVariance);
    d.angle = number(m, "angle", d.angle);
    d.angleVariance = number(m, "angleVariance", d.angleVariance);
    d.speed = number(m, "speed", d.speed);
    d.speedVariance = number(m, "speedVariance", d.speedVariance);
    d.gravity = {number(m, "gravityX", 0), number(m, "gravityY", 0)};
    d.radialAccel = number(m, "radialAccel", d.radialAccel);
    d.radialAccelVariance = number(m, "radialAccelVariance", d.radialAccelVariance);
    d.tangentialAccel = number(m, "tangentialAccel", d.tangentialAccel);
    d.tangentialAccelVariance = number(m, "tangentialAccelVariance", d.tangentialAccelVariance);
    d.startSize = number(m, "startSize", d.startSize);
    d.startSizeVariance = number(m, "startSizeVariance", d.startSizeVariance);
    d.endSize = number(m, "endSize", d.endSize);
    d.endSizeVariance = number(m, "endSizeVariance", d.endSizeVariance);
    d.startSpin = number(m, "startSpin", d.startSpin);
    d.startSpinVariance = number(m, "startSpinVariance", d.startSpinVariance);
    d.endSpin = number(m, "endSpin", d.endSpin);
    d.endSpinVariance = number(m, "endSpinVariance", d.endSpinVariance);
    d.startColor = color(m, "startColor", d.startColor);
    d.startColorVariance = color(m, "startColorVariance", d.startColorVariance);
    d.endColor = color(m, "endColor", d.endColor);
    d.endColorVariance = color(m, "endColorVariance", d.endColorVariance);
    d.positionVariance = {number(m, "positionVarianceX", 0), number(m, "positionVarianceY", 0)};
    if (auto it = m.find("texture"); it != m.end() && it->second.isString())
        d.texture = it->second.asString();
    if (auto it = m.find("blendAdditive"); it != m.end() && it->second.isBool())
        d.blendAdditive = it->second.asBool();
    return d;
}

// A colour channel with variance, kept inside 0 … 1.
float channel(float base, float variance, Random& random) {
    return std::clamp(base + variance * random.signedUnit(), 0.0f, 1.0f);
}

// Each channel takes its own draw, even at zero variance. The braces guarantee evaluation from
// left to right, so the draws go r, g, b, a; ordinary function arguments would not promise that.
Color4F randomColor(const Color4F& base, const Color4F& variance, Random& random) {
    return {channel(base.r, variance.r, random), channel(base.g, variance.g, random),
            channel(base.b, variance.b, random), channel(base.a, variance.a, random)};
}

// Adding 0.5 rounds to nearest: 0.5 becomes 128 and 1 becomes 255. The clamp comes first because
// converting a float outside the byte's range is undefined.
std::uint8_t toByte(float unit) {
    return static_cast<std::uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

std::optional<ParticleDef> ParticleSystem::loadDef(const std::string& file) {
    // The resolved path is the cache key, so two names that lead to the same file share one entry.
    const std::string path = FileUtil::instance().fullPathForFilename(file);
    if (path.empty()) {
        logError("[ParticleSystem] missing particle file: %s", file.c_str());
        return std::nullopt;
    }
    // Every block that breaks starts a system from the same few files: each
    // is read and parsed once, and again only when it changes on disk.
    struct Parsed {
        std::int64_t writtenSeconds, writtenNanoseconds;
        std::int64_t size;
        ParticleDef def;
    };
    static std::unordered_map<std::string, Parsed> parsed;
    // One stat for both the time and the size: blocks break many times a
    // second, and under load every system call counts.
    struct stat status {};
    // When stat fails the cache is neither consulted nor filled, and the file is parsed on each
    // call.
    const bool known = ::stat(path.c_str(), &status) == 0;
    const Parsed seen{status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_size, {}};
    if (auto it = parsed.find(path);
        known && it != parsed.end() && it->second.writtenSeconds == seen.writtenSeconds &&
        it->second.writtenNanoseconds == seen.writtenNanoseconds && it->second.size == seen.size)
        return it->second.def;

    std::optional<ValueMap> map = FileUtil::instance().tryReadValueMap(file);
    // A failed read leaves the cache as it was, so the next call tries the file again.
    if (!map) return std::nullopt;  // the file utility has logged why
    ParticleDef def = defFromMap(*map);
    // The stamp was taken before the read. If the file is rewritten in between, the stored stamp
    // is the older one, the next call sees a mismatch and parses again; a stamp taken afterwards
    // could pin old contents to the new time.
    if (known) parsed[path] = {seen.writtenSeconds, seen.writtenNanoseconds, seen.size, def};
    return def;
}

ParticleSystem* ParticleSystem::create(const std::string& file) {
    std::optional<ParticleDef> def = loadDef(file);
    if (def) return createWithDef(*def);
    ParticleDef nothing;
    nothing.duration = 0;
    nothing.totalParticles = 0;
    ParticleSystem* empty = createWithDef(nothing);
    // Makes isFinished true without waiting for an update, so with auto-remove set the first
    // update already takes the node out.
    empty->active_ = false;
    return empty;
}

ParticleSystem* ParticleSystem::createWithDef(const ParticleDef& def) {
    return createObject<ParticleSystem>(def);
}

bool ParticleSystem::init(const ParticleDef& def) {
    if (!Node::init()) return false;
    def_ = def;
    if (!def_.texture.empty()) {
        // A missing texture is logged by the cache; the soft dot stands in.
        if (Texture* texture = TextureCache::instance().addImage(def_.texture)) setTexture(texture);
    }
    // Room for the full population up front avoids reallocation while emitting. A def given
    // straight to createWithDef has not been through defFromMap, hence the second guard against a
    // negative count.
    particles_.reserve(static_cast<std::size_t>(std::max(def_.totalParticles, 0)));
    scheduleUpdate();
    return true;
}

ParticleSystem::~ParticleSystem() {
    if (texture_) texture_->release();
}

void ParticleSystem::setTexture(Texture* texture) {
    // Retain before release: if the same texture is set again and this system holds its last
    // reference, the other order would destroy it before it is stored.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
}

void ParticleSystem::resetSystem() {
    active_ = true;
    elapsed_ = 0;
    emitCounter_ = 0;
    emitted_ = 0;
    particles_.clear();
}

// Also called by update when the duration runs out. Clearing the counter drops any partly saved
// interval, so a later reset starts from nothing.
void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = def_.duration;
    emitCounter_ = 0;
}

float ParticleSystem::emissionRate() const {
    if (def_.emissionRate > 0) return def_.emissionRate;
    // This rate keeps the population near its limit: 50 particles living 2 seconds need 25 a
    // second. A life of zero or less gives 0, which emits nothing.
    return def_.life > 0 ? static_cast<float>(def_.totalParticles) / def_.life : 0.0f;
}

void ParticleSystem::emitOne() {
    Random& random = Random::instance();
    Particle p;
    p.position = {def_.positionVariance.x * random.signedUnit(),
                  def_.positionVariance.y * random.signedUnit()};
    p.timeToLive = std::max(0.0f, def_.life + def_.lifeVariance * random.signedUnit());
    const float angle = (def_.angle + def_.angleVariance * random.signedUnit()) * kDegrees;
    const float speed = def_.speed + def_.speedVariance * random.signedUnit();
    p.velocity = Vec2::forAngle(angle) * speed;
    p.radialAccel = def_.radialAccel + def_.radialAccelVariance * random.signedUnit();
    p.tangentialAccel = def_.tangentialAccel + def_.tangentialAccelVariance * random.signedUnit();

    // A floor for the divisions below. The particle's own timeToLive may still be 0, in which case
    // update removes it in the same call that emitted it.
    const float life = std::max(p.timeToLive, 1e-4f);
    p.size = std::max(0.0f, def_.startSize + def_.startSizeVariance * random.signedUnit());
    // A negative endSize keeps the rolled start size, making deltaSize 0, and takes no random
    // draw. Otherwise the change is spread over the life: from 16 to 4 in 2 seconds is -6 per
    // second.
    const float endSize =
        def_.endSize < 0 ? p.size : std::max(0.0f, def_.endSize + def_.endSizeVariance * random.signedUnit());
    p.deltaSize = (endSize - p.size) / life;

    p.color = randomColor(def_.startColor, def_.startColorVariance, random);
    const Color4F end = randomColor(def_.endColor, def_.endColorVariance, random);
    p.deltaColor = {(end.r - p.color.r) / life, (end.g - p.color.g) / life, (end.b - p.color.b) / life,
                    (end.a - p.color.a) / life};

    // The end spin is a final angle, not a speed: start 90 and end 0 over 2 seconds turns by -45
    // degrees a second.
    p.rotation = def_.startSpin + def_.startSpinVariance * random.signedUnit();
    const float endSpin = def_.endSpin + def_.endSpinVariance * random.signedUnit();
    p.deltaRotation = (endSpin - p.rotation) / life;

    particles_.push_back(p);
    ++emitted_;
}

void ParticleSystem::update(float dt) {
    if (active_) {
        const float rate = emissionRate();
        if (rate > 0) {
            const double interval = 1.0 / rate;
            // Time is saved only while there is room, so a long spell at the limit is not paid
            // back as a burst. At 50 a second the interval is 0.02, so a step of 0.05 emits two
            // and carries 0.01 over.
            if (particles_.size() < static_cast<std::size_t>(def_.totalParticles)) emitCounter_ += dt;
            // The tolerance lets 1/60 s steps meet intervals they add up to.
            while (particles_.size() < static_cast<std::size_t>(def_.totalParticles) &&
                   emitCounter_ + 1e-6 >= interval) {
                emitOne();
                emitCounter_ -= interval;
            }
        }
        elapsed_ += dt;
        // Checked after emission, so even a duration of 0 gets one step's worth of particles. A
        // negative duration never ends by itself.
        if (def_.duration >= 0 && elapsed_ + 1e-6 >= def_.duration) stopSystem();
    }

    // The index advances only past survivors. A dead particle is overwritten by the last one,
    // which is then examined at the same index; this avoids shifting the rest but does not keep
    // their order.
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        const Vec2 radial = p.position.normalized();
        // A quarter turn counter-clockwise: a particle to the right of the emitter, radial (1, 0),
        // is pushed along (0, 1).
        const Vec2 tangential{-radial.y, radial.x};
        const Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + def_.gravity;
        // Velocity changes before position, so this step's acceleration already affects this
        // step's movement; swapping the two lines would alter the paths.
        p.velocity += accel * dt;
        p.position += p.velocity * dt;
        p.color = {p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt,
                   p.color.b + p.deltaColor.b * dt, p.color.a + p.deltaColor.a * dt};
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }

    // Comes last because removal can drop the parent's reference. A system without a parent is
    // left alone, having nothing to be removed from.
    if (autoRemove_ && isFinished() && parent_) {
        // Keep this object alive past its own removal; the pool lets it go at
        // the end of the frame.
        retain();
        removeFromParent();
        autorelease();
    }
}

void ParticleSystem::draw(Canvas& canvas, const AffineTransform& transform) {
    if (particles_.empty()) return;
    const Color4B tint = detail::displayedTint(*this);
    const BlendMode blend = def_.blendAdditive ? BlendMode::Additive : BlendMode::Normal;

    // Twelve points 30 degrees apart, computed on the first draw and shared by every system.
    static const std::vector<Vec2> kUnitCircle = [] {
        std::vector<Vec2> points;
        for (int i = 0; i < 12; ++i)
            points.push_back(Vec2::forAngle(static_cast<float>(i) * std::numbers::pi_v<float> / 6));
        return points;
    }();
    std::vector<Vec2> circle(kUnitCircle.size());

    for (const Particle& p : particles_) {
        if (p.size <= 0) continue;
        const Color4B color = detail::modulate(
            Color4B{toByte(p.color.r), toByte(p.color.g), toByte(p.color.b), toByte(p.color.a)}, tint);
        if (color.a == 0) continue;
        const float c = base::cos(p.rotation * kDegrees), s = base::sin(p.rotation * kDegrees);
        // Clockwise rotation about the particle's centre, then its position.
        const AffineTransform local = transform * AffineTransform{c, -s, s, c, p.position.x, p.position.y};
        if (texture_) {
            const Size t = texture_->contentSize();
            // The size sets the width and the height follows the picture's proportions: a 64 by 32
            // texture at size 16 is drawn 16 by 8, centred on the origin so that it spins about
            // its middle.
            const float w = p.size, h = p.size * t.height / t.width;
            canvas.drawTexture(local, *texture_, Rect{{0, 0}, t}, false, Rect{-w / 2, -h / 2, w, h}, color,
                               false, false, blend);
            continue;
        }
        // The soft dot: a faint halo around a solid core.
        for (float scale : {0.5f, 0.3f}) {
            // The size is a diameter and the scales give radii: size 16 has a halo of radius 8 and
            // a core of 4.8.
            for (std::size_t i = 0; i < circle.size(); ++i) circle[i] = kUnitCircle[i] * (p.size * scale);
            Color4B layer = color;
            // The halo gets two fifths of the alpha, 102 for an opaque particle. It is drawn
            // first, so the core lies over it.
            if (scale == 0.5f) layer.a = static_cast<std::uint8_t>(color.a * 2 / 5);
            canvas.fillPolygon(local, circle, layer);
        }
    }
}

}  // namespace engine
