// SkeletonNode: plays a named animation from a small JSON description and
// reports when it is done. The description holds animations, each a
// duration and parts; a part is a filled polygon (content space, centred on
// the node's position) with a colour and keyframes of offset, rotation
// (degrees, clockwise), scale and opacity, interpolated linearly:
//
//   {"animations": {"undo": {"duration": 0.9, "parts": [
//       {"polygon": [[0, 40], [-10, 30], [10, 30]], "color": [255, 255, 255, 255],
//        "keys": [{"time": 0, "rotation": 0, "scale": 0.5, "opacity": 0},
//                 {"time": 0.9, "rotation": -360, "scale": 1, "opacity": 255}]}]}}}
//
// The atlas named at creation is accepted and not read: parts are shapes,
// not pictures. A missing or broken description, or an unknown animation,
// is logged and the animation counts as complete on the next update, so
// nothing waiting for it hangs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

class SkeletonNode : public Node {
  public:
    static SkeletonNode* createWithJsonFile(const std::string& jsonFile, const std::string& atlasFile,
                                            float scale = 1);
    bool init(const std::string& jsonFile, float scale);

    std::string typeName() const override { return "SkeletonNode"; }

    // Starts `name` from its beginning on the (single) track; false for an
    // unknown name. A looping animation reports completion at each loop end.
    bool setAnimation(int track, const std::string& name, bool loop);
    using CompleteListener = std::function<void(SkeletonNode*, const std::string& animation)>;
    void setCompleteListener(CompleteListener listener) { listener_ = std::move(listener); }
    // Removes the node from its parent when a non-looping animation completes.
    void setRemoveOnComplete(bool remove) { removeOnComplete_ = remove; }

    bool hasAnimation(const std::string& name) const { return animations_.count(name) != 0; }
    // Seconds; 0 for an unknown name.
    float animationDuration(const std::string& name) const;
    const std::string& currentAnimation() const { return current_; }
    bool isPlaying() const { return playing_; }

    void update(float dt) override;
    void draw(Canvas& canvas, const AffineTransform& transform) override;

    struct Key {
        float time = 0;
        Vec2 offset;
        float rotation = 0, scale = 1, opacity = 255;
    };
    struct Part {
        std::vector<Vec2> polygon;
        Color4B color;
        std::vector<Key> keys;
    };
    struct AnimationDef {
        float duration = 0;
        std::vector<Part> parts;
    };

  private:
    void complete();

    std::map<std::string, AnimationDef> animations_;
    float scale_ = 1;
    std::string current_;
    double time_ = 0;
    bool playing_ = false;
    bool loop_ = false;
    bool failed_ = false;
    bool removeOnComplete_ = false;
    CompleteListener listener_;
};

}  // namespace engine
