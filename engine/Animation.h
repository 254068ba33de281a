// Frame animation: a list of sprite frames shown one after another, and the
// action that plays it on a sprite.
#pragma once

#include <string>
#include <vector>

#include "engine/Action.h"

namespace engine {

class SpriteFrame;

// The frames, the time each one shows, and how many times the list plays.
// An animation retains its frames.
class Animation : public Ref {
  public:
    static Animation* create();
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delayPerFrame,
                             unsigned loops = 1);
    bool init() { return true; }
    bool init(const std::vector<SpriteFrame*>& frames, float delayPerFrame, unsigned loops);

    void addSpriteFrame(SpriteFrame* frame);
    // Adds the whole image as a frame; a missing image adds nothing.
    void addSpriteFrameWithFile(const std::string& file);
    const std::vector<SpriteFrame*>& frames() const { return frames_; }

    float delayPerUnit() const { return delay_; }
    void setDelayPerUnit(float delay) { delay_ = delay; }
    unsigned loops() const { return loops_; }
    void setLoops(unsigned loops) { loops_ = loops; }
    // When set, the sprite shows its earlier frame again after the last loop.
    bool restoreOriginalFrame() const { return restore_; }
    void setRestoreOriginalFrame(bool restore) { restore_ = restore; }
    // One pass through the frames.
    float duration() const { return delay_ * static_cast<float>(frames_.size()); }

  protected:
    ~Animation() override;

  private:
    std::vector<SpriteFrame*> frames_;
    float delay_ = 0;
    unsigned loops_ = 1;
    bool restore_ = false;
};

// Plays an animation on the Sprite it runs on (on any other node it does
// nothing). Frame i of a pass shows from i × delay to (i + 1) × delay; the
// action lasts delay × frames × loops and ends on the last frame, or on the
// sprite's earlier frame when the animation restores it (also when stopped).
class Animate : public FiniteTimeAction {
  public:
    static Animate* create(Animation* animation);
    bool init(Animation* animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    Animation* animation() const { return animation_; }

  protected:
    ~Animate() override;

  private:
    Animation* animation_ = nullptr;
    SpriteFrame* original_ = nullptr;
    int shown_ = -1;
};

}  // namespace engine
