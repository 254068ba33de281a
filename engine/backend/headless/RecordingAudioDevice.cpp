/*
 * Gives each play request a new id, starting at 1.
 */
#include "engine/backend/headless/RecordingAudioDevice.h"

namespace engine {

int RecordingAudioDevice::play(const std::string&, bool, float) {
    return nextId_++;
}

}  // namespace engine
