/*
 * Parses polygon animations from JSON, advances one clock per node and draws the pose for that
 * time. Loading fills a map of animations by name, which setAnimation() selects from while
 * resetting the clock. After that update() moves the time and reports the end through complete(),
 * and draw() interpolates each part's keyframes at that time. Load errors are logged but do not
 * fail creation. They surface later, as a failed lookup that update() turns into a completion.
 */
#include "engine/SkeletonNode.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Maths.h"
#include "engine/Canvas.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/detail/Tint.h"

namespace engine {

namespace {

// A missing member and one of the wrong type both give the fallback, so a key may list only the
// values it changes.
float numberOr(const rapidjson::Value& object, const char* key, float fallback) {
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsNumber() ? it->value.GetFloat() : fallback;
}

// Returns false on malformed input and may leave `part` half filled, so the caller must discard it
// then. Colour and keys are optional, but the polygon needs at least three points.
bool readPart(const rapidjson::Value& json, SkeletonNode::Part& part) {
    if (!json.IsObject()) return false;
    auto polygon = json.FindMember("polygon");
    if (polygon == json.MemberEnd() || !polygon->value.IsArray()) return false;
    for (const auto& point : polygon->value.GetArray()) {
        if (!point.IsArray() || point.Size() != 2 || !point[0].IsNumber() || !point[1].IsNumber())
            return false;
        part.polygon.push_back({point[0].GetFloat(), point[1].GetFloat()});
    }
    if (auto color = json.FindMember("color"); color != json.MemberEnd()) {
        if (!color->value.IsArray() || color->value.Size() != 4) return false;
        std::uint8_t c[4];
        for (unsigned i = 0; i < 4; ++i) {
            if (!color->value[i].IsNumber()) return false;
            // Clamping comes before the narrowing cast, so 300 becomes 255 instead of wrapping to
            // 44.
            c[i] = static_cast<std::uint8_t>(std::clamp(color->value[i].GetInt(), 0, 255));
        }
        part.color = {c[0], c[1], c[2], c[3]};
    }
    if (auto keys = json.FindMember("keys"); keys != json.MemberEnd() && keys->value.IsArray()) {
        for (const auto& k : keys->value.GetArray()) {
            if (!k.IsObject()) return false;
            SkeletonNode::Key key;
            key.time = numberOr(k, "time", 0);
            key.offset = {numberOr(k, "x", 0), numberOr(k, "y", 0)};
            key.rotation = numberOr(k, "rotation", 0);
            key.scale = numberOr(k, "scale", 1);
            key.opacity = numberOr(k, "opacity", 255);
            part.keys.push_back(key);
        }
    }
    // keyAt() needs keys in time order. The stable sort keeps file order for equal times, so two
    // keys at one time make a jump from the first to the second.
    std::stable_sort(part.keys.begin(), part.keys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    // keyAt() reads front() and back(), so the list must never be empty. The default key shows the
    // part unmoved, at full size and opacity.
    if (part.keys.empty()) part.keys.push_back({});
    return part.polygon.size() >= 3;
}

// Times outside the keys hold the first or last pose. Between keys at 0 (scale 0.5, opacity 0) and
// 0.9 (scale 1, opacity 255), t = 0.45 gives f = 0.5, so scale 0.75 and opacity 127.5.
SkeletonNode::Key keyAt(const std::vector<SkeletonNode::Key>& keys, float t) {
    if (t <= keys.front().time) return keys.front();
    if (t >= keys.back().time) return keys.back();
    // The two returns above leave t strictly between the first and last times, so `next` is
    // neither begin() nor end() and `next - 1` is valid.
    auto next =
        std::upper_bound(keys.begin(), keys.end(), t, [](float v, const auto& k) { return v < k.time; });
    const auto& a = *(next - 1);
    const auto& b = *next;
    const float f = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1;
    auto mix = [f](float x, float y) { return x + (y - x) * f; };
    return {t,
            {mix(a.offset.x, b.offset.x), mix(a.offset.y, b.offset.y)},
            mix(a.rotation, b.rotation),
            mix(a.scale, b.scale),
            mix(a.opacity, b.opacity)};
}

}  // namespace

SkeletonNode* SkeletonNode::createWithJsonFile(const std::string& jsonFile, const std::string&, float scale) {
    return createObject<SkeletonNode>(jsonFile, scale);
}

bool SkeletonNode::init(const std::string& jsonFile, float scale) {
    if (!Node::init()) return false;
    scale_ = scale;
    // Scheduled before the file is read, because a node whose file fails to load still needs
    // update() to report completion.
    scheduleUpdate();
    std::optional<std::string> text = FileUtil::instance().readText(jsonFile);
    if (!text) {
        logError("[SkeletonNode] missing animation file: %s", jsonFile.c_str());
        return true;
    }
    rapidjson::Document doc;
    doc.Parse(text->data(), text->size());
    // Member iterators exist only on objects, so every level is checked to
    // be one before it is searched.
    const rapidjson::Value* animations = nullptr;
    if (!doc.HasParseError() && doc.IsObject()) {
        auto found = doc.FindMember("animations");
        if (found != doc.MemberEnd() && found->value.IsObject()) animations = &found->value;
    }
    if (!animations) {
        logError("[SkeletonNode] unreadable animation file: %s", jsonFile.c_str());
        return true;
    }
    for (const auto& entry : animations->GetObject()) {
        AnimationDef def;
        bool ok = entry.value.IsObject();
        const rapidjson::Value* parts = nullptr;
        if (ok) {
            // A negative duration becomes 0, which completes on the first update.
            def.duration = std::max(0.0f, numberOr(entry.value, "duration", 0));
            auto found = entry.value.FindMember("parts");
            if (found != entry.value.MemberEnd() && found->value.IsArray()) parts = &found->value;
        }
        // An animation without a parts array is accepted: it draws nothing but still runs for its
        // duration.
        if (parts) {
            for (const auto& p : parts->GetArray()) {
                Part part;
                if (!readPart(p, part)) {
                    // One bad part drops its whole animation, while the others in the file still
                    // load.
                    ok = false;
                    break;
                }
                def.parts.push_back(std::move(part));
            }
        }
        if (!ok) {
            logError("[SkeletonNode] bad animation \"%s\" in %s", entry.name.GetString(), jsonFile.c_str());
            continue;
        }
        animations_[entry.name.GetString()] = std::move(def);
    }
    return true;
}

float SkeletonNode::animationDuration(const std::string& name) const {
    auto it = animations_.find(name);
    return it == animations_.end() ? 0.0f : it->second.duration;
}

// Replaces whatever was playing without reporting it as complete. An unknown name still sets
// playing_, so the listener hears of it from the next update(), not from inside this call.
bool SkeletonNode::setAnimation(int, const std::string& name, bool loop) {
    current_ = name;
    time_ = 0;
    loop_ = loop;
    playing_ = true;
    failed_ = !hasAnimation(name);
    if (failed_) logError("[SkeletonNode] no animation named %s", name.c_str());
    return !failed_;
}

void SkeletonNode::update(float dt) {
    if (!playing_) return;
    if (failed_) {
        complete();
        return;
    }
    // The failed_ check above ensures the name exists. Otherwise operator[] would insert an empty
    // animation and hasAnimation() would start returning true.
    const float duration = animations_[current_].duration;
    time_ += dt;
    // The small tolerance absorbs rounding in the summed frame times, which could otherwise delay
    // the end by a frame.
    if (time_ + 1e-6 < duration) return;
    // A looping animation of zero duration skips this branch and completes once, as fmod() by zero
    // gives no usable time.
    if (loop_ && duration > 0) {
        time_ = std::fmod(time_, static_cast<double>(duration));
        if (listener_) listener_(this, current_);
        return;
    }
    // Pinning the time to the duration makes draw() hold the final pose for as long as the node
    // stays.
    time_ = duration;
    complete();
}

void SkeletonNode::complete() {
    // Cleared before the listener runs, so a listener that calls setAnimation() leaves the new
    // animation playing.
    playing_ = false;
    // The listener or the removal may release the last outside reference.
    retain();
    if (listener_) listener_(this, current_);
    if (removeOnComplete_ && parent_) removeFromParent();
    autorelease();
}

void SkeletonNode::draw(Canvas& canvas, const AffineTransform& transform) {
    auto it = animations_.find(current_);
    if (it == animations_.end()) return;
    const Color4B tint = detail::displayedTint(*this);
    std::vector<Vec2> points;
    for (const Part& part : it->second.parts) {
        const Key key = keyAt(part.keys, static_cast<float>(time_));
        Color4B color = detail::modulate(part.color, tint);
        // Key opacity scales the tinted alpha: 200 at opacity 127.5 gives 100. Clamping first
        // keeps the result within a byte.
        color.a = static_cast<std::uint8_t>(color.a * std::clamp(key.opacity, 0.0f, 255.0f) / 255);
        if (color.a == 0) continue;
        const float radians = key.rotation * std::numbers::pi_v<float> / 180;
        // scale_ multiplies both the shape and the offsets below, so the whole animation grows
        // evenly: with scale_ 2, a key scale of 0.5 draws at 1 and an offset of 10 becomes 20.
        const float c = base::cos(radians) * key.scale * scale_, s = base::sin(radians) * key.scale * scale_;
        const AffineTransform local =
            transform * AffineTransform{c, -s, s, c, key.offset.x * scale_, key.offset.y * scale_};
        points.assign(part.polygon.begin(), part.polygon.end());
        canvas.fillPolygon(local, points, color);
    }
}

}  // namespace engine
