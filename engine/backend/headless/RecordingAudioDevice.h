// The headless backend's audio device: it plays nothing and remembers what
// was asked, so tests can tell which effects were preloaded or stopped. It is
// the audio engine's device until a backend installs one that makes sound.
#pragma once

#include <string>
#include <vector>

#include "engine/Audio.h"

namespace engine {

class RecordingAudioDevice : public AudioDevice {
  public:
    int play(const std::string& path, bool loop, float volume) override;
    void stop(int) override {}
    void stopAll() override { ++stopAllCount_; }
    void preload(const std::string& path) override { preloaded_.push_back(path); }
    void pauseAll() override {}
    void resumeAll() override {}

    int stopAllCount() const { return stopAllCount_; }
    const std::vector<std::string>& preloaded() const { return preloaded_; }

  private:
    int nextId_ = 1;
    int stopAllCount_ = 0;
    std::vector<std::string> preloaded_;
};

}  // namespace engine
