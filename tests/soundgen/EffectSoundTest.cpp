// The thirteen generated effects of the package, read back as a player's
// device would play them: each is a distinct sound, all are about as loud as
// each other, and none starts or stops with a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Effect {
    std::string name;
    int rate = 0;
    std::vector<double> samples;  // in [-1, 1]
};

// Reads a 16-bit mono PCM WAV file; an empty effect when it is not one.
Effect readWav(const std::string& name) {
    Effect effect;
    effect.name = name;
    std::ifstream in(std::string(VORTALIN_PACKAGE_DIR) + "/sound/" + name, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") return effect;
    size_t at = 12;
    bool pcm16 = false;
    while (at + 8 <= bytes.size()) {
        std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        size_t size = u32(at + 4);
        if (id == "fmt ") {
            pcm16 = u16(at + 8) == 1 && u16(at + 10) == 1 && u16(at + 22) == 16;
            effect.rate = static_cast<int>(u32(at + 12));
        } else if (id == "data" && pcm16) {
            for (size_t i = at + 8; i + 1 < std::min(bytes.size(), at + 8 + size); i += 2)
                effect.samples.push_back(static_cast<int16_t>(u16(i)) / 32768.0);
        }
        at += 8 + size + (size & 1);
    }
    return effect;
}

double rmsDb(const std::vector<double>& s) {
    double sum = 0;
    for (double x : s) sum += x * x;
    return 10 * std::log10(std::max(1e-12, sum / static_cast<double>(s.size())));
}

std::vector<Effect> allEffects() {
    std::vector<Effect> effects;
    for (int i = 1; i <= 13; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.wav", i);
        effects.push_back(readWav(name));
    }
    return effects;
}

TEST(EffectSound, EveryEffectIsAsLoudAsTheOthersWithinThreeDecibels) {
    std::vector<Effect> effects = allEffects();
    double quietest = 0, loudest = -200;
    std::string quietName, loudName;
    for (const Effect& e : effects) {
        ASSERT_FALSE(e.samples.empty()) << e.name << " is not a 16-bit mono PCM WAV";
        double level = rmsDb(e.samples);
        if (level < quietest || quietName.empty()) quietest = level, quietName = e.name;
        if (level > loudest) loudest = level, loudName = e.name;
        double peak = 0;
        for (double x : e.samples) peak = std::max(peak, std::abs(x));
        EXPECT_LT(peak, 0.99) << e.name << " clips";
    }
    EXPECT_LE(loudest - quietest, 3.0)
        << loudName << " at " << loudest << " dB, " << quietName << " at " << quietest << " dB";
}

TEST(EffectSound, NoEffectStartsOrStopsWithAClick) {
    for (const Effect& e : allEffects()) {
        ASSERT_GT(e.samples.size(), 100u) << e.name;
        // A sound that jumps to a loud sample at once is heard as a click:
        // each starts and ends at silence and takes more than a millisecond
        // to reach half its peak, at either end.
        double peak = 0;
        for (double x : e.samples) peak = std::max(peak, std::abs(x));
        EXPECT_LT(std::abs(e.samples.front()), 0.01) << e.name;
        EXPECT_LT(std::abs(e.samples.back()), 0.01) << e.name;
        const size_t ms = static_cast<size_t>(e.rate / 1000);
        for (size_t i = 0; i < ms; ++i) {
            EXPECT_LT(std::abs(e.samples[i]), peak / 2) << e.name << " sample " << i;
            EXPECT_LT(std::abs(e.samples[e.samples.size() - 1 - i]), peak / 2)
                << e.name << " from the end " << i;
        }
    }
}

TEST(EffectSound, EachEffectHasItsOwnSound) {
    std::vector<Effect> effects = allEffects();
    // Compared on their loudness envelopes, 10 ms a step, after levelling:
    // two effects that share their shape and length are one sound twice.
    auto envelope = [](const Effect& e) {
        std::vector<double> steps;
        const size_t step = static_cast<size_t>(e.rate / 100);
        for (size_t at = 0; at + step <= e.samples.size(); at += step)
            steps.push_back(rmsDb({e.samples.begin() + at, e.samples.begin() + at + step}));
        return steps;
    };
    for (size_t a = 0; a < effects.size(); ++a) {
        for (size_t b = a + 1; b < effects.size(); ++b) {
            std::vector<double> ea = envelope(effects[a]), eb = envelope(effects[b]);
            if (ea.size() != eb.size()) continue;
            double differ = 0;
            for (size_t i = 0; i < ea.size(); ++i) differ = std::max(differ, std::abs(ea[i] - eb[i]));
            EXPECT_GT(differ, 3.0) << effects[a].name << " and " << effects[b].name << " sound alike";
        }
    }
}

}  // namespace
