#include <SDL.h>
#include <SDL_mixer.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/backend/sdl/SdlBackend.h"

namespace engine {
namespace {

// SDL_mixer and the decoders it links (module, MIDI and compressed formats,
// with their own audio servers' clients) are loaded only when a window asks
// for sound: a headless run, a test or a replay's verification never maps
// them, and starts that much sooner. The functions are looked up once.
struct Mixer {
    decltype(&Mix_OpenAudio) openAudio = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&Mix_LoadWAV_RW) loadWavRw = nullptr;
    decltype(&Mix_FreeChunk) freeChunk = nullptr;
    decltype(&Mix_PlayChannelTimed) playChannelTimed = nullptr;
    decltype(&Mix_HaltChannel) haltChannel = nullptr;
    decltype(&Mix_Volume) volume = nullptr;
    decltype(&Mix_Pause) pause = nullptr;
    decltype(&Mix_Resume) resume = nullptr;
};

template <typename Function>
bool lookUp(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(SDL_LoadFunction(library, name));
    return function != nullptr;
}

// The loaded library, or nullptr with SDL's error set. It stays loaded for
// the rest of the process.
const Mixer* mixer() {
#ifdef __EMSCRIPTEN__
    // A page links SDL_mixer into its one module.
    static const Mixer linked{
        &Mix_OpenAudio,        &Mix_CloseAudio,  &Mix_AllocateChannels, &Mix_LoadWAV_RW, &Mix_FreeChunk,
        &Mix_PlayChannelTimed, &Mix_HaltChannel, &Mix_Volume,           &Mix_Pause,      &Mix_Resume};
    return &linked;
#else
    static const Mixer* loaded = []() -> const Mixer* {
        void* library = SDL_LoadObject("libSDL2_mixer-2.0.so.0");
        if (!library) return nullptr;
        static Mixer m;
        if (!lookUp(library, "Mix_OpenAudio", m.openAudio) ||
            !lookUp(library, "Mix_CloseAudio", m.closeAudio) ||
            !lookUp(library, "Mix_AllocateChannels", m.allocateChannels) ||
            !lookUp(library, "Mix_LoadWAV_RW", m.loadWavRw) ||
            !lookUp(library, "Mix_FreeChunk", m.freeChunk) ||
            !lookUp(library, "Mix_PlayChannelTimed", m.playChannelTimed) ||
            !lookUp(library, "Mix_HaltChannel", m.haltChannel) || !lookUp(library, "Mix_Volume", m.volume) ||
            !lookUp(library, "Mix_Pause", m.pause) || !lookUp(library, "Mix_Resume", m.resume)) {
            SDL_UnloadObject(library);
            return nullptr;
        }
        return &m;
    }();
    return loaded;
#endif
}

// Effects overlap (a volley of balls hitting blocks); more than this at once
// and the newest is dropped.
constexpr int kChannels = 24;

// Plays effects on SDL_mixer channels. Ids are never reused, so stopping an
// effect that already ended cannot silence a newer one on its channel.
class MixerAudioDevice : public AudioDevice {
  public:
    explicit MixerAudioDevice(const Mixer& mix) : mix_(mix), owners_(kChannels, 0) {
        mix_.allocateChannels(kChannels);
    }

    ~MixerAudioDevice() override {
        mix_.haltChannel(-1);
        for (auto& [path, chunk] : chunks_) {
            if (chunk) mix_.freeChunk(chunk);
        }
        mix_.closeAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int play(const std::string& path, bool loop, float volume) override {
        Mix_Chunk* chunk = load(path);
        if (!chunk) return -1;
        int channel = mix_.playChannelTimed(-1, chunk, loop ? -1 : 0, -1);
        if (channel < 0 || channel >= kChannels) return -1;
        mix_.volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
        owners_[channel] = nextId_;
        return nextId_++;
    }

    void stop(int id) override {
        auto it = std::find(owners_.begin(), owners_.end(), id);
        if (it == owners_.end()) return;
        mix_.haltChannel(static_cast<int>(it - owners_.begin()));
        *it = 0;
    }

    void stopAll() override {
        mix_.haltChannel(-1);
        std::fill(owners_.begin(), owners_.end(), 0);
    }

    void preload(const std::string& path) override { load(path); }
    void pauseAll() override { mix_.pause(-1); }
    void resumeAll() override { mix_.resume(-1); }

  private:
    Mix_Chunk* load(const std::string& path) {
        if (auto it = chunks_.find(path); it != chunks_.end()) return it->second;
        // The file is opened and closed here: SDL_mixer leaks the stream of
        // a file it cannot decode when it owns it.
        SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
        Mix_Chunk* chunk = file ? mix_.loadWavRw(file, 0) : nullptr;
        if (file) SDL_RWclose(file);
        // A file that cannot be decoded is remembered as such and logged once.
        if (!chunk) logError("[audio] cannot load \"%s\": %s", path.c_str(), SDL_GetError());
        chunks_.emplace(path, chunk);
        return chunk;
    }

    const Mixer& mix_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::vector<int> owners_;  // the id playing on each channel
    int nextId_ = 1;
};

// ALSA writes its own lines to standard error when it finds no card (nine on
// a machine without sound), above the one line that says effects are silent.
// Its error hook sends them to the debug log instead. The library is found at
// run time, as SDL itself loads it, so the program links nothing more.
void alsaLine(const char* file, int line, const char* function, int err, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void alsaLine(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char whole[768];
    std::snprintf(whole, sizeof whole, "[audio] ALSA %s:%d (%s) %s%s%s", file ? file : "?", line,
                  function ? function : "?", text, err ? ": " : "", err ? std::strerror(err) : "");
    log(LogLevel::Debug, whole);
}

void quietAlsa() {
#ifndef __EMSCRIPTEN__  // a page's sound is the browser's
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;  // no ALSA: nothing will complain
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&alsaLine);
        // The handle stays open: ALSA keeps calling the handler for the process's life.
#endif
}

}  // namespace

void installSdlAudio() {
    const Mixer* mix = mixer();
    if (!mix) {
        logf("[audio] no SDL_mixer (%s); effects are silent", SDL_GetError());
        return;
    }
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logf("[audio] no audio device (%s); effects are silent", SDL_GetError());
        return;
    }
    if (mix->openAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logf("[audio] no audio device (%s); effects are silent", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    AudioEngine::instance().setDevice(std::make_unique<MixerAudioDevice>(*mix));
}

}  // namespace engine
