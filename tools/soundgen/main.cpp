// soundgen: synthesises the game's sound effects as 16-bit PCM mono WAV files.
//
//   soundgen OUT_DIR        writes OUT_DIR/01.wav … OUT_DIR/13.wav
//
// Every effect is a short mix of tones, sweeps and filtered noise. The noise
// comes from a fixed-seed generator of our own, so the files are identical on
// every run and every machine.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
constexpr double kTwoPi = 2 * std::numbers::pi;
// The level of every effect, RMS over its whole length in dB of full scale:
// a short click and a long jingle sound about as loud as each other.
constexpr double kLevelDb = -16.0;

// xorshift32: small, fast and the same everywhere.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next() {  // uniform in [-1, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    uint32_t state_;
};

enum class Wave { Sine, Square, Triangle, Saw };

double oscillator(Wave wave, double phase) {
    double t = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return std::sin(kTwoPi * t);
        case Wave::Square:
            return t < 0.5 ? 0.7 : -0.7;
        case Wave::Triangle:
            return 4 * std::abs(t - 0.5) - 1;
        default:
            return 2 * t - 1;
    }
}

// A sound being built: samples in [-1, 1], mixed additively.
class Track {
  public:
    explicit Track(double seconds) : samples_(static_cast<size_t>(seconds * kRate), 0.0) {}

    // A tone from `start` for `length` seconds, its pitch gliding from f0 to
    // f1, with a short attack and an exponential decay; vibrato in Hz depth.
    void tone(double start, double length, double f0, double f1, Wave wave, double gain, double decay = 6.0,
              double attack = 0.005, double vibrato = 0.0) {
        double phase = 0;
        forEach(start, length, [&](double t, double& out) {
            double f = f0 + (f1 - f0) * (t / length);
            if (vibrato > 0) f += vibrato * std::sin(kTwoPi * 5.5 * t);
            phase += f / kRate;
            out += gain * envelope(t, length, attack, decay) * oscillator(wave, phase);
        });
    }

    // Noise through a one-pole low-pass whose cut-off glides from c0 to c1 (Hz).
    void noise(double start, double length, double c0, double c1, double gain, double decay, Noise& source,
               double attack = 0.002) {
        double low = 0;
        forEach(start, length, [&](double t, double& out) {
            double cutoff = c0 + (c1 - c0) * (t / length);
            double k = 1 - std::exp(-kTwoPi * cutoff / kRate);
            low += k * (source.next() - low);
            out += gain * envelope(t, length, attack, decay) * low;
        });
    }

    // A bell: a sine with two inharmonic partials.
    void bell(double start, double length, double f, double gain) {
        tone(start, length, f, f, Wave::Sine, gain, 5.0, 0.002);
        tone(start, length * 0.6, f * 2.76, f * 2.76, Wave::Sine, gain * 0.3, 9.0, 0.002);
        tone(start, length * 0.4, f * 5.4, f * 5.4, Wave::Sine, gain * 0.12, 14.0, 0.002);
    }

    // Scales the sound to `rmsDb` dB of full scale over its whole length, so
    // that every effect is as loud as the others; peaks above `ceiling` are
    // rounded off by a soft limiter (the scale is found again after it, so
    // the limited sound still meets the level). Fades the first 3 ms in and
    // the last 8 ms out, so no effect starts or stops with a click.
    std::vector<int16_t> finish(double rmsDb, double ceiling = 0.89) const {
        std::vector<double> s = samples_;
        size_t fadeIn = std::min<size_t>(s.size(), kRate * 3 / 1000);
        size_t fadeOut = std::min<size_t>(s.size(), kRate * 8 / 1000);
        for (size_t i = 0; i < fadeIn; ++i) s[i] *= static_cast<double>(i) / static_cast<double>(fadeIn);
        for (size_t i = 0; i < fadeOut; ++i)
            s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fadeOut);
        const double target = std::pow(10.0, rmsDb / 20);
        auto limit = [ceiling](double x) {
            const double knee = ceiling * 0.7;
            if (std::abs(x) <= knee) return x;
            const double over = (std::abs(x) - knee) / (ceiling - knee);
            return std::copysign(knee + (ceiling - knee) * std::tanh(over), x);
        };
        double gain = target / std::max(1e-9, rms(s));
        std::vector<double> out(s.size());
        for (int pass = 0; pass < 8; ++pass) {
            for (size_t i = 0; i < s.size(); ++i) out[i] = limit(s[i] * gain);
            gain *= target / std::max(1e-9, rms(out));
        }
        std::vector<int16_t> pcm(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(out[i], -1.0, 1.0) * 32767));
        return pcm;
    }

  private:
    static double rms(const std::vector<double>& s) {
        double sum = 0;
        for (double x : s) sum += x * x;
        return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
    }

    static double envelope(double t, double length, double attack, double decay) {
        double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        double release = std::min(1.0, (length - t) / 0.01);  // no click at the end of a note
        return rise * std::exp(-decay * t) * std::max(0.0, release);
    }

    void forEach(double start, double length, const std::function<void(double, double&)>& body) {
        size_t first = static_cast<size_t>(start * kRate);
        size_t count = static_cast<size_t>(length * kRate);
        for (size_t i = 0; i < count && first + i < samples_.size(); ++i)
            body(static_cast<double>(i) / kRate, samples_[first + i]);
    }

    std::vector<double> samples_;
};

// Note frequencies by semitone from A4.
double note(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}
constexpr int C5 = 3, E5 = 7, G5 = 10, C6 = 15, E6 = 19, G6 = 22, C7 = 27;

struct Effect {
    const char* file;
    std::function<Track(Noise&)> make;
};

const std::vector<Effect>& effects() {
    static const std::vector<Effect> list{
        // 01: button click and block hit: a short, soft wooden knock that
        // reads as a tap on a button and as a ball on a block alike
        {"01.wav",
         [](Noise& n) {
             Track t(0.07);
             t.tone(0, 0.065, 820, 560, Wave::Sine, 0.9, 55, 0.001);
             t.tone(0, 0.03, 2460, 1900, Wave::Sine, 0.25, 120, 0.001);
             t.noise(0, 0.01, 4000, 1500, 0.35, 250, n, 0.001);
             return t;
         }},
        // 02: pickup touched: a bright rising two-note chime
        {"02.wav",
         [](Noise&) {
             Track t(0.3);
             t.bell(0, 0.2, note(E6), 0.7);
             t.bell(0.07, 0.22, note(C7), 0.8);
             return t;
         }},
        // 03: fire bomb: a deep thump under a burst of rumbling noise
        {"03.wav",
         [](Noise& n) {
             Track t(0.8);
             t.tone(0, 0.5, 120, 40, Wave::Sine, 1.0, 6);
             t.noise(0, 0.8, 3500, 300, 0.9, 5, n, 0.003);
             t.noise(0, 0.06, 9000, 6000, 0.6, 40, n);
             return t;
         }},
        // 04: line bomb: an electric zap sweeping down
        {"04.wav",
         [](Noise& n) {
             Track t(0.28);
             t.tone(0, 0.26, 1400, 250, Wave::Saw, 0.6, 9);
             t.tone(0, 0.26, 1410, 255, Wave::Square, 0.3, 9);
             t.noise(0, 0.2, 5000, 2000, 0.35, 14, n);
             return t;
         }},
        // 05: a water-drop bloop, kept with the set
        {"05.wav",
         [](Noise&) {
             Track t(0.16);
             t.tone(0, 0.14, 260, 1150, Wave::Sine, 0.9, 14, 0.004);
             t.tone(0.02, 0.1, 520, 2300, Wave::Sine, 0.15, 25, 0.004);
             return t;
         }},
        // 06: warning: a soft two-tone siren that swells and wavers twice,
        // round triangle tones rather than a harsh square
        {"06.wav",
         [](Noise&) {
             Track t(0.9);
             for (int i = 0; i < 2; ++i) {
                 double at = i * 0.42;
                 t.tone(at, 0.2, 740, 760, Wave::Triangle, 0.6, 1.5, 0.03, 6);
                 t.tone(at + 0.2, 0.2, 555, 540, Wave::Triangle, 0.6, 1.5, 0.03, 6);
                 t.tone(at, 0.4, 370, 277, Wave::Sine, 0.25, 2, 0.04);
             }
             return t;
         }},
        // 07: shake: a low trembling rumble
        {"07.wav",
         [](Noise& n) {
             Track t(0.7);
             t.noise(0, 0.7, 400, 150, 1.0, 3, n, 0.03);
             t.tone(0, 0.7, 55, 45, Wave::Triangle, 0.7, 3, 0.03, 8);
             return t;
         }},
        // 08: add-ball item: a rising swoop that bursts into sparkles
        {"08.wav",
         [](Noise& n) {
             Track t(0.65);
             t.tone(0, 0.3, 330, 1320, Wave::Triangle, 0.55, 3, 0.01);
             t.tone(0, 0.3, 660, 2640, Wave::Sine, 0.15, 4, 0.01);
             const int sparkle[] = {C7, G6, E6 + 12, C7 + 7};
             for (int i = 0; i < 4; ++i) t.bell(0.26 + i * 0.055, 0.3, note(sparkle[i]), 0.35);
             t.noise(0.26, 0.3, 9000, 6000, 0.12, 10, n);
             return t;
         }},
        // 09: continue offer: a questioning marimba phrase, rising at its end
        {"09.wav",
         [](Noise&) {
             Track t(0.9);
             const int phrase[] = {G5, E5, G5, C6};
             const double at[] = {0, 0.16, 0.32, 0.5};
             for (int i = 0; i < 4; ++i) {
                 double f = note(phrase[i]);
                 double len = i == 3 ? 0.4 : 0.16;
                 t.tone(at[i], len, f, f, Wave::Sine, 0.8, i == 3 ? 7 : 16, 0.002);
                 t.tone(at[i], len * 0.5, f * 4, f * 4, Wave::Sine, 0.2, 40, 0.001);
             }
             return t;
         }},
        // 10: a game starts: a quick fanfare
        {"10.wav",
         [](Noise&) {
             Track t(0.7);
             const int notes[] = {C5, E5, G5, C6};
             for (int i = 0; i < 4; ++i) {
                 double len = i == 3 ? 0.35 : 0.1;
                 t.tone(i * 0.09, len, note(notes[i]), note(notes[i]), Wave::Square, 0.35, i == 3 ? 3 : 8);
                 t.tone(i * 0.09, len, note(notes[i]) * 2, note(notes[i]) * 2, Wave::Sine, 0.2, 8);
             }
             return t;
         }},
        // 11: final result: a bright jingle closing on a chord
        {"11.wav",
         [](Noise&) {
             Track t(1.3);
             const int run[] = {G5, C6, E6, G6};
             for (int i = 0; i < 4; ++i) t.bell(i * 0.1, 0.3, note(run[i]), 0.5);
             for (int chord : {C6, E6, G6}) {
                 t.tone(0.45, 0.8, note(chord), note(chord), Wave::Triangle, 0.3, 2.5, 0.01);
                 t.bell(0.45, 0.8, note(chord), 0.3);
             }
             return t;
         }},
        // 12: failed stage: a falling, wavering phrase
        {"12.wav",
         [](Noise&) {
             Track t(1.3);
             const int fall[] = {-2, -3, -4};
             for (int i = 0; i < 3; ++i)
                 t.tone(i * 0.28, 0.26, note(fall[i]), note(fall[i]), Wave::Saw, 0.4, 2, 0.01, 3);
             t.tone(0.84, 0.45, note(-5), note(-7), Wave::Saw, 0.45, 2, 0.01, 6);
             return t;
         }},
        // 13: undo: a rewinding whoosh rising in pitch
        {"13.wav",
         [](Noise& n) {
             Track t(0.45);
             t.noise(0, 0.42, 600, 5000, 0.8, 1.5, n, 0.15);
             t.tone(0, 0.42, 300, 1200, Wave::Triangle, 0.4, 2, 0.1);
             return t;
         }},
    };
    return list;
}

bool writeWav(const fs::path& file, const std::vector<int16_t>& pcm) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v & 0xff));
        out.put(static_cast<char>(v >> 8));
    };
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (int16_t s : pcm) u16(static_cast<uint16_t>(s));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    fs::path dir = argv[1];
    std::error_code ec;
    fs::create_directories(dir, ec);
    int failures = 0;
    uint32_t seed = 0x5EED1234;
    for (const auto& effect : effects()) {
        Noise noise(seed++);  // one stream per effect: changing one leaves the others as they were
        if (!writeWav(dir / effect.file, effect.make(noise).finish(kLevelDb))) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", (dir / effect.file).c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
