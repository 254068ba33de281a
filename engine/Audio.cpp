/*
 * Resolves effect names to full paths and hands them to the current device, which is never null
 * because setDevice puts a recorder in place of an empty pointer. A name that resolves to nothing
 * stops here and does not reach the device.
 */
#include "engine/Audio.h"

#include <algorithm>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/backend/headless/RecordingAudioDevice.h"

namespace engine {

AudioEngine& AudioEngine::instance() {
    static AudioEngine* engine = new AudioEngine();
    return *engine;
}

AudioEngine::AudioEngine() : device_(std::make_unique<RecordingAudioDevice>()) {}

void AudioEngine::setDevice(std::unique_ptr<AudioDevice> device) {
    device_ = device ? std::move(device) : std::make_unique<RecordingAudioDevice>();
}

std::string AudioEngine::resolve(const std::string& file) {
    std::string path = FileUtil::instance().fullPathForFilename(file);
    // Names already reported are remembered, so a missing sound requested again and again is
    // logged once.
    if (path.empty() &&
        std::find(missingLogged_.begin(), missingLogged_.end(), file) == missingLogged_.end()) {
        missingLogged_.push_back(file);
        logError("audio: missing sound file \"%s\"", file.c_str());
    }
    return path;
}

int AudioEngine::playEffect(const std::string& file, bool loop, float volume) {
    played_.push_back(file);
    std::string path = resolve(file);
    if (path.empty()) return -1;
    return device_->play(path, loop, volume);
}

void AudioEngine::stopEffect(int id) {
    // playEffect gives -1 on failure, and callers may pass that straight back here.
    if (id > 0) device_->stop(id);
}
void AudioEngine::stopAllEffects() {
    device_->stopAll();
}

void AudioEngine::preloadEffect(const std::string& file) {
    std::string path = resolve(file);
    if (!path.empty()) device_->preload(path);
}

void AudioEngine::pauseAllEffects() {
    device_->pauseAll();
}
void AudioEngine::resumeAllEffects() {
    device_->resumeAll();
}

std::vector<std::string> AudioEngine::takePlayed() {
    std::vector<std::string> out;
    // Swapping empties played_ as it hands the list over, so the next call starts afresh.
    out.swap(played_);
    return out;
}

}  // namespace engine
