/*
 * Asks the SDL text code for font faces, sizes and drawn pixels, and checks that the three agree.
 * Face lookups are compared by font file name, so the DejaVu and Noto Sans CJK fonts must be
 * available. A TextDraw built by one helper goes to a measurer, to the canvas of an offscreen
 * target, or to both, and the lit pixels are then counted or bounded. The installed measurer is
 * global state, so the test that swaps it must also put the default back.
 */
#include <unistd.h>

#include <fstream>

#include "SdlTest.h"
#include "engine/Log.h"
#include "engine/backend/sdl/detail/Fonts.h"

namespace engine::testing {
namespace {

constexpr Color4B kBlack{0, 0, 0, 255};

using SdlTextTest = SdlTest;

// Leaves wrapping, bold, outline and shadow at the TextDraw defaults; a test that needs them sets
// them on the result.
TextDraw textIn(const std::string& text, Rect box, TextAlignH h = TextAlignH::Left,
                TextAlignV v = TextAlignV::Top) {
    TextDraw t;
    t.text = text;
    t.font = "Arial";
    t.fontSize = 24;
    t.box = box;
    t.alignH = h;
    t.alignV = v;
    return t;
}

// Drops the folder, so a comparison does not depend on where the fonts are installed.
std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

TEST_F(SdlTextTest, FontsAreFoundByScriptAndName) {
    const std::string dejavu = sdl::faceFor("Arial", "Score 120").file;
    EXPECT_EQ(fileName(dejavu), "DejaVuSans.ttf");
    EXPECT_EQ(fileName(sdl::faceFor("Helvetica-Bold", "Go").file), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(fileName(sdl::faceFor("", "Привет").file), "DejaVuSans.ttf");
    for (const char* cjk : {"안녕하세요", "こんにちは", "你好"}) {
        // Looks for part of the name, which leaves weight and extension open for these
        // regular-weight lookups.
        EXPECT_NE(fileName(sdl::faceFor("Arial", cjk).file).find("NotoSansCJK"), std::string::npos) << cjk;
    }
    EXPECT_EQ(fileName(sdl::faceFor("Arial", "Go", true).file), "DejaVuSans-Bold.ttf");
    EXPECT_EQ(fileName(sdl::faceFor("Arial", "시작", true).file), "NotoSansCJK-Bold.ttc");
    // A package font is used when it exists; a missing one falls back once, logged.
    std::filesystem::copy_file(dejavu, path("round.ttf"));
    EXPECT_EQ(sdl::faceFor(path("round.ttf"), "12").file, path("round.ttf"));
    // A package face has no bold sibling, so bold text is emboldened.
    TextDraw plain = textIn("Stage 12", {});
    plain.font = path("round.ttf");
    TextDraw bold = plain;
    bold.bold = true;
    EXPECT_TRUE(sdl::faceFor(bold.font, bold.text, true).embolden);
    // A new target per call keeps the pixels of one draw out of the count of the next.
    auto ink = [&](const TextDraw& t) {
        OffscreenTarget target(200, 40);
        target.clear(kBlack);
        target.canvas().drawText(AffineTransform::identity(), t);
        return litPixels(target).count;
    };
    // Both draws now share font, text and box and differ in the bold flag alone, so any extra ink
    // comes from emboldening. Plain text of 1000 lit pixels would need more than 1100 in bold.
    plain.box = bold.box = {0, 0, 200, 40};
    EXPECT_GT(ink(bold), ink(plain) * 1.1);
    LogCapture capture;
    EXPECT_EQ(fileName(sdl::faceFor(path("gone.ttf"), "12").file), "DejaVuSans.ttf");
    EXPECT_EQ(fileName(sdl::faceFor(path("gone.ttf"), "34").file), "DejaVuSans.ttf");
    // Two lookups of the same missing path, with different texts, leave one message: the miss must
    // be remembered per font, not per text.
    EXPECT_EQ(capture.count("gone.ttf"), 1);
}

TEST_F(SdlTextTest, DrawnTextMatchesItsMeasureAndAlignment) {
    const SdlTextMeasurer measurer;
    const Rect box{0, 0, 300, 60};
    struct Case {
        TextAlignH h;
        TextAlignV v;
    };
    for (Case c : {Case{TextAlignH::Left, TextAlignV::Top}, Case{TextAlignH::Center, TextAlignV::Center},
                   Case{TextAlignH::Right, TextAlignV::Bottom}}) {
        SCOPED_TRACE(static_cast<int>(c.h));
        OffscreenTarget target(300, 60);
        ASSERT_TRUE(target.ok());
        target.clear(kBlack);
        TextDraw text = textIn("Hello, world", box, c.h, c.v);
        Size measured = measurer.measure(text);
        // Bounds the measure on its own first; otherwise a measurer and a renderer that are wrong
        // in the same way would still agree below.
        EXPECT_GT(measured.width, 100);
        EXPECT_LT(measured.width, 200);
        target.canvas().drawText(AffineTransform::identity(), text);
        PixelBounds ink = litPixels(target);
        // Empty bounds hold minX = 1 << 30 and maxX = -1, which would make the position checks
        // below meaningless.
        ASSERT_FALSE(ink.empty());
        // Glyph ink sits inside the measured block, which the alignment places.
        EXPECT_NEAR(ink.width(), measured.width, 4);
        // A measured width of 140 in the 300 wide box puts the left edge at 0, 80 or 160. The
        // tolerance of 4 covers the blank margin beside the outer letters.
        float left = c.h == TextAlignH::Left     ? 0
                     : c.h == TextAlignH::Center ? (300 - measured.width) / 2
                                                 : 300 - measured.width;
        EXPECT_NEAR(ink.minX, left, 4);
        float top = c.v == TextAlignV::Top      ? 0
                    : c.v == TextAlignV::Center ? (60 - measured.height) / 2
                                                : 60 - measured.height;
        // Rows count downwards from the top of the target. The ink is only bounded by the block,
        // not matched to it, because letters need not fill the full line height.
        EXPECT_GE(ink.minY, top - 1);
        EXPECT_LE(ink.maxY, top + measured.height + 1);
    }
}

TEST_F(SdlTextTest, WrapsInsideTheBoxAndKeepsExplicitLines) {
    const SdlTextMeasurer measurer;
    struct Case {
        const char* text;
        float width;
        int lines;
    };
    const Case cases[] = {
        {"Collect all the stars", 1000, 1},
        {"Collect all the stars", 130, 2},
        {"first\nsecond\n", 1000, 3},
        {"Supercalifragilistic", 80, 3},  // no space: cut between letters
        {"모든 별을 모으세요 그리고 다시", 120, 3},
        {"すべての星を集めよう", 100, 3},  // no spaces at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The line height of the face the text's script is drawn with.
        const float line = measurer.measure(textIn(std::string(c.text).substr(0, 3), {})).height;
        ASSERT_GT(line, 20);
        TextDraw t = textIn(c.text, {0, 0, c.width, 300});
        t.wrap = true;
        Size size = measurer.measure(t);
        EXPECT_LE(size.width, c.width);
        // Height divided by one line's height gives the line count. The text ending in a newline
        // counts 3, because that newline opens an empty last line.
        EXPECT_NEAR(size.height / line, c.lines, 0.01);
    }
}

TEST_F(SdlTextTest, KoreanDrawsRealGlyphsWithOutlineAndShadow) {
    OffscreenTarget target(320, 80);
    ASSERT_TRUE(target.ok());
    target.clear(kBlack);
    TextDraw text = textIn("안녕하세요", {10, 10, 300, 60}, TextAlignH::Center, TextAlignV::Center);
    text.color = {255, 255, 255, 255};
    text.fontSize = 32;
    text.outline = true;
    text.outlineColor = {255, 0, 0, 255};
    text.outlineWidth = 2;
    text.shadow = true;
    text.shadowColor = {0, 0, 255, 255};
    text.shadowOffset = {4, -4};
    target.canvas().drawText(AffineTransform::identity(), text);

    int white = 0, red = 0, blue = 0;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            Color4B p = target.pixel(x, y);
            // Each comparison adds 0 or 1. The three layers use pure colours with strict
            // thresholds, so blended edge pixels count for none of them, and blue counts only
            // where neither fill nor outline covers the shadow.
            white += p.r > 240 && p.g > 240 && p.b > 240;
            red += p.r > 240 && p.g < 20 && p.b < 20;
            blue += p.b > 240 && p.r < 20 && p.g < 20;
        }
    }
    // Five syllables of many strokes each, not five empty boxes.
    EXPECT_GT(white, 600);
    EXPECT_GT(red, 300);
    EXPECT_GT(blue, 50);
    PixelBounds ink = litPixels(target);
    EXPECT_GT(ink.width(), 5 * 28);
}

TEST_F(SdlTextTest, ScaledTextRendersAtThePixelSizeItShows) {
    // The same label on a target of twice the resolution covers twice the pixels.
    auto inkWidth = [&](float scale) {
        OffscreenTarget target(600, 120);
        target.clear(kBlack);
        Letterbox box;
        // At scale 2 this design size fills the 600 × 120 target exactly; at scale 1 the text
        // covers part of it, which is enough because only its width is read.
        box.design = {300, 60};
        box.scale = scale;
        target.canvas().setLetterbox(box);
        target.canvas().drawText(AffineTransform::identity(), textIn("Level 12", {0, 0, 300, 60}));
        return litPixels(target).width();
    };
    int single = inkWidth(1), twice = inkWidth(2);
    ASSERT_GT(single, 40);
    EXPECT_NEAR(twice, 2 * single, 6);
}

TEST_F(SdlTextTest, InstalledMeasurerReplacesTheEstimate) {
    TextDraw t = textIn("iiii", {0, 0, 0, 0});
    const Size estimate = textMeasurer().measure(t);
    installSdlTextMeasurer();
    const Size real = textMeasurer().measure(t);
    // Passing null brings the estimate back, which the last line checks, and keeps the SDL
    // measurer from leaking into later tests.
    setTextMeasurer(nullptr);
    // Narrow letters are far narrower than the 0.6 em guess.
    EXPECT_LT(real.width, estimate.width * 0.8f);
    EXPECT_EQ(textMeasurer().measure(t), estimate);
}

}  // namespace
}  // namespace engine::testing
