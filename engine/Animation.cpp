/*
 * Plays a list of sprite frames as a timed action. Animation holds the list and retains each
 * frame; Animate retains the animation, turns the action's progress into a frame index and hands
 * that frame to the sprite. Animate's duration is computed once in init, so frames, delay and
 * loops need to be set before it is created.
 */
#include "engine/Animation.h"

#include <cmath>
#include <utility>

#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine {

Animation* Animation::create() {
    return createObject<Animation>();
}

Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delayPerFrame, unsigned loops) {
    return createObject<Animation>(frames, delayPerFrame, loops);
}

bool Animation::init(const std::vector<SpriteFrame*>& frames, float delayPerFrame, unsigned loops) {
    for (SpriteFrame* frame : frames) addSpriteFrame(frame);
    delay_ = delayPerFrame;
    loops_ = loops;
    return true;
}

Animation::~Animation() {
    for (SpriteFrame* frame : frames_) frame->release();
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    // Null is skipped, so frames_ never holds one and the destructor can release every entry.
    if (!frame) return;
    frame->retain();
    frames_.push_back(frame);
}

void Animation::addSpriteFrameWithFile(const std::string& file) {
    addSpriteFrame(SpriteFrame::create(TextureCache::instance().addImage(file)));
}

Animate* Animate::create(Animation* animation) {
    return createObject<Animate>(animation);
}

bool Animate::init(Animation* animation) {
    if (!animation) return false;
    animation->retain();
    animation_ = animation;
    duration_ = animation->duration() * static_cast<float>(animation->loops());
    return true;
}

Animate::~Animate() {
    if (original_) original_->release();
    if (animation_) animation_->release();
}

void Animate::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    // No index equals -1, so the first update of each run sets a frame.
    shown_ = -1;
    if (original_) std::exchange(original_, nullptr)->release();
    if (auto* sprite = dynamic_cast<Sprite*>(target); sprite && animation_->restoreOriginalFrame()) {
        original_ = sprite->spriteFrame();
        if (original_) original_->retain();
    }
}

void Animate::stop() {
    // Must come before the base stop, which lets go of target_.
    if (auto* sprite = dynamic_cast<Sprite*>(target_); sprite && original_) sprite->setSpriteFrame(original_);
    FiniteTimeAction::stop();
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->frames();
    if (!sprite || frames.empty()) return;
    const int count = static_cast<int>(frames.size());
    // Covers t = 1, where the modulo below would wrap to frame 0, and a zero delay, which cannot
    // be divided by.
    int index = count - 1;
    if (t < 1.0f && animation_->delayPerUnit() > 0) {
        // Time within the current pass, in frames; the small bias keeps a
        // frame boundary reached by summed 1/60 s steps from landing a
        // hair early.
        double frameTime = static_cast<double>(t) * duration_ / animation_->delayPerUnit() + 1e-4;
        // With 4 frames of 0.1 s and 2 loops, t = 0.625 is 0.5 s in: frame time 5, modulo 4, gives
        // index 1 of the second pass.
        index = static_cast<int>(std::fmod(std::floor(frameTime), count));
    }
    if (index == shown_) return;
    shown_ = index;
    sprite->setSpriteFrame(frames[static_cast<std::size_t>(index)]);
}

}  // namespace engine
