// Pictures the program takes of itself, offscreen, checked pixel by pixel.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

// Owns one decoded picture. The surface stays null when the file cannot be loaded or converted, so
// a test has to check it before it calls at().
struct Picture {
    SDL_Surface* surface = nullptr;
    explicit Picture(const std::string& file) {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (loaded) {
            // The conversion makes a new surface whose bytes lie in the order red, green, blue,
            // alpha whatever the file held, so at() can read them one by one. The loaded surface
            // is no longer needed and is freed at once.
            surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    // SDL accepts null here, so a picture that failed to load needs no special case.
    ~Picture() { SDL_FreeSurface(surface); }
    SDL_Color at(int x, int y) const {
        // Rows are stepped by the pitch, which counts bytes and may be larger than width * 4. The
        // coordinates are not checked and must lie inside the picture.
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        const Uint8* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    static bool isWhite(SDL_Color c) { return c.r > 245 && c.g > 245 && c.b > 245; }
};

TEST(PictureTest, TheIntroShowsTheLogoAtTheWindowCentreOnWhite) {
    const std::string file = (scenarios::scratchDir() / "intro.png").string();
    scenarios::Result r = scenarios::runVortalin("", "frames 30\nscreenshot " + file + "\n");
    ASSERT_EQ(r.status, 0) << r.out;
    Picture picture(file);
    ASSERT_NE(picture.surface, nullptr) << IMG_GetError();
    ASSERT_EQ(picture.surface->w, 720);
    ASSERT_EQ(picture.surface->h, 1280);
    // Four points near the corners and two on the centre line. A logo of 560 x 260 centred in 720
    // x 1280 spans x 80 to 640 and y 510 to 770, so all six lie outside it.
    for (auto [x, y] : {std::pair{5, 5}, {715, 5}, {5, 1275}, {715, 1275}, {360, 200}, {360, 1100}}) {
        EXPECT_TRUE(Picture::isWhite(picture.at(x, y))) << x << "," << y;
    }
    // The logo (560 × 260) is centred: its middle band holds coloured pixels,
    // evenly on both sides of the centre line.
    int left = 0, right = 0;
    // Every fourth pixel is sampled, 10 pixels in from the logo's edges: 60 rows of 135 columns,
    // of which 68 fall left of x 360 and 67 right of it. The halves are thus nearly equal in size
    // and their counts can be compared.
    for (int y = 520; y < 760; y += 4) {
        for (int x = 90; x < 630; x += 4) {
            if (!Picture::isWhite(picture.at(x, y))) ++(x < 360 ? left : right);
        }
    }
    EXPECT_GT(left, 200);
    EXPECT_GT(right, 200);
    // The halves may differ by less than a quarter of their sum, as a logo is seldom symmetrical:
    // 1000 against 1500 passes (500 < 625), 1000 against 2000 does not (1000 < 750 is false).
    EXPECT_LT(std::abs(left - right), (left + right) / 4);
}

TEST(PictureTest, AScreenshotThatCannotBeWrittenFailsTheLine) {
    // The folder does not exist, so the file cannot be created. The script is saved as s.txt and
    // the screenshot is its first line, hence the place looked for in the message.
    scenarios::Result r = scenarios::runVortalin("", "screenshot /nonexistent-folder/x.png\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("s.txt:1:"), std::string::npos) << r.out;
}

}  // namespace
