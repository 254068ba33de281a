// The audio engine for short effects. The game asks it to play, preload and
// stop effects by package file name; a device behind it makes the sound.
// The headless device (engine/backend/headless/RecordingAudioDevice.h)
// plays nothing and records what was asked; the engine itself records the
// names played, so tests and the automation dump can tell which sounds a run
// made. The SDL backend installs a device that plays through the sound card.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    // `path` is the full path the file utility found. Returns an id > 0, or
    // -1 when the effect cannot play (the caller goes on silently).
    virtual int play(const std::string& path, bool loop, float volume) = 0;
    virtual void stop(int id) = 0;
    virtual void stopAll() = 0;
    virtual void preload(const std::string& path) = 0;
    virtual void pauseAll() = 0;
    virtual void resumeAll() = 0;
};

class AudioEngine {
  public:
    static AudioEngine& instance();

    // Takes ownership; nullptr brings back the recording device.
    void setDevice(std::unique_ptr<AudioDevice> device);
    AudioDevice& device() { return *device_; }

    // Plays the package file `file` once (or looped). The request is recorded
    // by name even when the file is missing (then one line is logged and -1
    // returned), so a missing sound never stops the game.
    int playEffect(const std::string& file, bool loop = false, float volume = 1.0f);
    void stopEffect(int id);
    void stopAllEffects();
    void preloadEffect(const std::string& file);
    void pauseAllEffects();
    void resumeAllEffects();

    // The names passed to playEffect since the last call, oldest first.
    std::vector<std::string> takePlayed();
    const std::vector<std::string>& played() const { return played_; }
    void clearPlayed() { played_.clear(); }

  private:
    AudioEngine();
    std::string resolve(const std::string& file);

    std::unique_ptr<AudioDevice> device_;
    std::vector<std::string> played_;
    std::vector<std::string> missingLogged_;
};

}  // namespace engine
