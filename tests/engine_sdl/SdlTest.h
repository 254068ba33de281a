// Shared fixture of the SDL backend's tests: a torn-down director, a fresh
// temporary folder, and helpers to make images and inspect drawn pixels.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../engine/EngineTest.h"
#include "engine/backend/sdl/SdlBackend.h"

namespace engine::testing {

// Axis-aligned bounds of the pixels that differ from the background.
struct PixelBounds {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
    bool empty() const { return count == 0; }
    int width() const { return empty() ? 0 : maxX - minX + 1; }
};

class SdlTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("vortalin-sdl-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        EngineTest::TearDown();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes a PNG of 2 × 2 square quadrants, each `side` pixels, coloured
    // top-left, top-right, bottom-left, bottom-right.
    std::string writeQuadrants(const std::string& name, int side, Color4B tl, Color4B tr, Color4B bl,
                               Color4B br) const {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2 * side, 2 * side, 32, SDL_PIXELFORMAT_RGBA32);
        auto fill = [&](int x, int y, Color4B c) {
            SDL_Rect r{x * side, y * side, side, side};
            SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        };
        fill(0, 0, tl);
        fill(1, 0, tr);
        fill(0, 1, bl);
        fill(1, 1, br);
        std::string file = path(name);
        EXPECT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
        return file;
    }

    // The pixel at a design point of a one-pixel-per-unit target.
    static Color4B at(OffscreenTarget& target, float x, float y) {
        return target.pixel(static_cast<int>(x), target.height() - 1 - static_cast<int>(y));
    }

    static PixelBounds litPixels(OffscreenTarget& target, Color4B background = {0, 0, 0, 255}) {
        PixelBounds b;
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                if (target.pixel(x, y) == background) continue;
                b.minX = std::min(b.minX, x);
                b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y);
                b.maxY = std::max(b.maxY, y);
                ++b.count;
            }
        }
        return b;
    }

  private:
    std::filesystem::path dir_;
};

// Colours compare within a small tolerance for filtering and blending.
inline ::testing::AssertionResult near(Color4B actual, Color4B expected, int tolerance = 6) {
    auto close = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
        close(actual.a, expected.a)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << "," << int(actual.a)
           << ") expected (" << int(expected.r) << "," << int(expected.g) << "," << int(expected.b) << ","
           << int(expected.a) << ")";
}

}  // namespace engine::testing
