/*
 * Draws into offscreen targets through the SDL canvas and checks the pixels that come out. Most
 * tests clear a target to black, draw, and probe points just inside and outside the expected
 * shape, with some tolerance for rounding. Others draw the same thing in two ways on two targets
 * and demand equal pixels. Positions on the canvas count y upwards, while source regions in a
 * picture count it downwards from the top. The last test goes through a whole scene and a PNG file
 * instead.
 */
#include <unistd.h>

#include "SdlTest.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Random.h"

namespace engine::testing {
namespace {

constexpr Color4B kBlack{0, 0, 0, 255};
constexpr Color4B kRed{255, 0, 0, 255};
constexpr Color4B kGreen{0, 255, 0, 255};
constexpr Color4B kBlue{0, 0, 255, 255};
constexpr Color4B kWhite{255, 255, 255, 255};
constexpr Color4B kYellow{255, 255, 0, 255};

using SdlCanvasTest = SdlTest;

// Turns content space clockwise by 90° around `centre` (y up).
AffineTransform clockwiseAround(Vec2 centre) {
    AffineTransform turn{0, -1, 1, 0, 0, 0};
    return AffineTransform::translation(centre.x, centre.y) * turn *
           AffineTransform::translation(-centre.x, -centre.y);
}

TEST_F(SdlCanvasTest, LayerColorLandsWhereTheSceneGraphPutsIt) {
    OffscreenTarget target(200, 300);
    ASSERT_TRUE(target.ok()) << target.error();
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B{0, 128, 255, 255}, 100, 50);
    layer->setPosition(10, 20);
    scene->addChild(layer);
    director().runWithScene(scene);

    target.clear(kBlack);
    target.drawDirectorScene();
    // The layer covers x 10 … 110 and y 20 … 70. The probes stay a pixel or two away from the
    // edges, so rounding there cannot decide the result.
    EXPECT_TRUE(near(at(target, 11, 21), Color4B{0, 128, 255, 255}));
    EXPECT_TRUE(near(at(target, 108, 68), Color4B{0, 128, 255, 255}));
    EXPECT_TRUE(near(at(target, 8, 21), kBlack));
    EXPECT_TRUE(near(at(target, 60, 72), kBlack));
    EXPECT_TRUE(near(at(target, 112, 40), kBlack));
}

// One way of drawing the four-coloured picture and the colours it should give. A flip applies to
// the picture before the turn. In the last case the flip gives green, red over white, blue; the
// turn makes that white, green over blue, red; and the yellow tint removes blue, leaving yellow,
// green over black, red.
struct TextureCase {
    const char* name;
    bool rotatedInSheet, flipX, flipY, turnClockwise;
    Color4B tint;
    // Colours expected at the drawn square's quadrants.
    Color4B topLeft, topRight, bottomLeft, bottomRight;
};

TEST_F(SdlCanvasTest, TextureQuadrantsFollowFlipsRotationAndTint) {
    // The picture is 16 × 16, with quadrants of 8: red and green on top, blue and white below.
    const std::string image = writeQuadrants("quadrants.png", 8, kRed, kGreen, kBlue, kWhite);
    const TextureCase cases[] = {
        {"plain", false, false, false, false, kWhite, kRed, kGreen, kBlue, kWhite},
        {"flipX", false, true, false, false, kWhite, kGreen, kRed, kWhite, kBlue},
        {"flipY", false, false, true, false, kWhite, kBlue, kWhite, kRed, kGreen},
        {"turned clockwise", false, false, false, true, kWhite, kBlue, kRed, kWhite, kGreen},
        // The sheet holds the sprite turned clockwise: its top-left is the
        // image's top-right.
        {"rotated in sheet", true, false, false, false, kWhite, kGreen, kWhite, kRed, kBlue},
        {"flipX, turned, tinted", false, true, false, true, kYellow, kYellow, kGreen, kBlack, kRed},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        OffscreenTarget target(120, 120);
        ASSERT_TRUE(target.ok()) << target.error();
        target.clear(kBlack);
        // The square's centre is (60, 60), the same point the turn goes around, so a turned
        // picture still covers the same square and the same probes fit every case.
        const Rect dest{40, 40, 40, 40};
        AffineTransform transform = c.turnClockwise ? clockwiseAround({60, 60}) : AffineTransform::identity();
        target.canvas().drawImage(transform, image, Rect{0, 0, 16, 16}, c.rotatedInSheet, dest, c.tint,
                                  c.flipX, c.flipY);
        EXPECT_TRUE(near(at(target, 50, 70), c.topLeft));
        EXPECT_TRUE(near(at(target, 70, 70), c.topRight));
        EXPECT_TRUE(near(at(target, 50, 50), c.bottomLeft));
        EXPECT_TRUE(near(at(target, 70, 50), c.bottomRight));
        EXPECT_TRUE(near(at(target, 36, 60), kBlack));
        EXPECT_TRUE(near(at(target, 84, 60), kBlack));
    }
}

TEST_F(SdlCanvasTest, RotatedRegionOfATallSpriteLiesSidewaysInTheSheet) {
    // The sheet's top half (red, green) holds a sprite 8 wide and 16 tall,
    // turned clockwise: the sprite's top is the region's right side.
    const std::string image = writeQuadrants("sheet.png", 8, kRed, kGreen, kBlue, kWhite);
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok());
    target.clear(kBlack);
    // The region's size is that of the upright sprite, 8 × 16; in the sheet it takes up 16 × 8. If
    // the sides were not swapped, the region would be the red and blue left half and no green
    // would appear.
    target.canvas().drawImage(AffineTransform::identity(), image, Rect{0, 0, 8, 16}, true,
                              Rect{40, 20, 20, 40}, kWhite, false, false);
    EXPECT_TRUE(near(at(target, 50, 50), kGreen));
    EXPECT_TRUE(near(at(target, 50, 30), kRed));
    // The drawn sprite ends at y = 20 + 40 = 60, so this point is just above it.
    EXPECT_TRUE(near(at(target, 50, 64), kBlack));
}

TEST_F(SdlCanvasTest, SourceRegionOpacityAndAdditiveBlend) {
    const std::string image = writeQuadrants("quadrants.png", 8, kRed, kGreen, kBlue, kWhite);
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok()) << target.error();
    target.clear(kBlack);
    SdlCanvas& canvas = target.canvas();
    // Only the green quadrant, stretched, at half opacity.
    canvas.drawImage(AffineTransform::identity(), image, Rect{8, 0, 8, 8}, false, Rect{0, 0, 40, 40},
                     Color4B{255, 255, 255, 128}, false, false);
    EXPECT_TRUE(near(at(target, 5, 5), Color4B{0, 128, 0, 255}, 8));
    // The two probes sit near opposite corners, so colour leaking in from a neighbouring quadrant
    // would be noticed.
    EXPECT_TRUE(near(at(target, 35, 35), Color4B{0, 128, 0, 255}, 8));
    // Green added onto red makes yellow.
    canvas.fillRect(AffineTransform::identity(), Rect{50, 50, 40, 40}, kRed);
    canvas.drawImage(AffineTransform::identity(), image, Rect{8, 0, 8, 8}, false, Rect{50, 50, 40, 40},
                     kWhite, false, false, BlendMode::Additive);
    EXPECT_TRUE(near(at(target, 70, 70), kYellow));
}

TEST_F(SdlCanvasTest, ARegionThinnerThanAPixelDrawsNothing) {
    const std::string image = writeQuadrants("quadrants.png", 8, kRed, kGreen, kBlue, kWhite);
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok()) << target.error();
    target.clear(kBlack);
    // A bar filled to 0.3 of a texel, drawn a pixel wide, plain and tinted.
    for (Color4B tint : {kWhite, Color4B{255, 255, 255, 128}}) {
        target.canvas().drawImage(AffineTransform::identity(), image, Rect{0, 0, 0.3f, 8}, false,
                                  Rect{10, 10, 1, 20}, tint, false, false);
    }
    EXPECT_TRUE(near(at(target, 10, 80), kBlack));
}

TEST_F(SdlCanvasTest, PicturesWithoutAlphaDrawStretchedAndTinted) {
    // A 24-bit picture, as opaque backgrounds are stored.
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(rgb, nullptr, SDL_MapRGB(rgb->format, 255, 0, 0));
    const std::string image = path("rgb.png");
    ASSERT_EQ(IMG_SavePNG(rgb, image.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(rgb);
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok()) << target.error();
    target.clear(kBlack);
    SdlCanvas& canvas = target.canvas();
    // An empty source rectangle stands for the whole picture, here 4 × 4 stretched to 40 × 40.
    canvas.drawImage(AffineTransform::identity(), image, Rect{}, false, Rect{0, 0, 40, 40}, kWhite, false,
                     false);
    canvas.drawImage(AffineTransform::identity(), image, Rect{}, false, Rect{50, 50, 40, 40},
                     Color4B{255, 255, 255, 128}, false, false);
    EXPECT_TRUE(near(at(target, 20, 20), kRed));
    EXPECT_TRUE(near(at(target, 70, 70), Color4B{128, 0, 0, 255}, 8));
}

// Every pixel of two targets alike.
::testing::AssertionResult samePixels(OffscreenTarget& a, OffscreenTarget& b, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Color4B p = a.pixel(x, y), q = b.pixel(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    return ::testing::AssertionSuccess();
}

TEST_F(SdlCanvasTest, TranslucentRectsBlendExactlyAsTheirTwoTriangles) {
    const std::string image = writeQuadrants("quadrants.png", 8, kRed, kGreen, kBlue, kWhite);
    struct Case {
        const char* name;
        Rect rect;
        Color4B color;
        bool clipped;
    };
    // With half-transparent colours, a pixel painted twice or missed along the shared diagonal
    // changes its value, which an opaque fill would hide. On half pixels the edges run through
    // pixel centres, where it depends on the fill rule which pixels belong to the rectangle.
    const Case cases[] = {
        {"the whole target", {0, 0, 64, 48}, {10, 20, 30, 150}, false},
        {"inside, odd sizes", {3, 5, 37, 21}, {200, 100, 50, 77}, false},
        {"under a clip", {0, 0, 64, 48}, {0, 0, 0, 128}, true},
        {"on half pixels", {2.5f, 3.5f, 20, 20}, {90, 200, 10, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OffscreenTarget banded(64, 48), triangles(64, 48);
        ASSERT_TRUE(banded.ok() && triangles.ok());
        for (OffscreenTarget* target : {&banded, &triangles}) {
            target->clear(kBlack);
            // A coloured background under both, since the result of blending depends on what is
            // already there.
            target->canvas().drawImage(AffineTransform::identity(), image, Rect{}, false, Rect{0, 0, 64, 48},
                                       kWhite, false, false);
            if (c.clipped) target->canvas().pushClip(AffineTransform::identity(), Rect{7, 9, 30, 20});
        }
        banded.canvas().fillRect(AffineTransform::identity(), c.rect, c.color);
        // The same two triangles (0 1 2, 0 2 3) drawn as SDL draws geometry.
        const Rect& r = c.rect;
        // The corner order matters: it makes the polygon split along the same diagonal, from lower
        // left to upper right, as the two triangles named above.
        triangles.canvas().fillPolygon(
            AffineTransform::identity(),
            {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}},
            c.color);
        EXPECT_TRUE(samePixels(banded, triangles, 64, 48));
    }
}

// Turned pictures are blended into the offscreen surface by the canvas's
// own triangle blitter; told nothing of the surface, the canvas leaves them
// to SDL's. Every pixel must agree: random pictures with every alpha level
// over a translucent background, at random turns, sizes, places (partly off
// the target), regions, flips, tints, both blends, with and without a clip.
TEST_F(SdlCanvasTest, TurnedPicturesBlendExactlyAsSdlsTriangles) {
    constexpr int kW = 96, kH = 80;
    // The fixed seed repeats the same sequence in every run, so a failing round can be run again.
    Random random(7);
    auto noise = [&](const std::string& name, int w, int h) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        auto* pixels = static_cast<Uint32*>(s->pixels);
        for (int i = 0; i < w * h; ++i) {
            // Fully clear and fully opaque pixels are picked on purpose, as an even choice from 0
            // to 255 would seldom hit these two ends of the range.
            const int a = random.range(0, 3) == 0 ? 0 : random.range(0, 4) == 0 ? 255 : random.range(0, 255);
            // One index can run through the whole picture because rows of four-byte pixels need no
            // padding in SDL's surfaces.
            pixels[i] = SDL_MapRGBA(s->format, static_cast<Uint8>(random.range(0, 255)),
                                    static_cast<Uint8>(random.range(0, 255)),
                                    static_cast<Uint8>(random.range(0, 255)), static_cast<Uint8>(a));
        }
        const std::string file = path(name);
        EXPECT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
        return file;
    };
    const std::string background = noise("background.png", kW, kH), sprite = noise("sprite.png", 13, 9);
    OffscreenTarget own(kW, kH), sdls(kW, kH);
    ASSERT_TRUE(own.ok() && sdls.ok());
    // From here on the two targets differ only in this, so a difference in pixels comes from the
    // way the triangles are blended.
    sdls.canvas().drawsInto(nullptr);
    for (int round = 0; round < 40; ++round) {
        // Rounds 3, 7, 11 and so on, a quarter of the 40.
        const bool clipped = round % 4 == 3;
        for (OffscreenTarget* target : {&own, &sdls}) {
            // Clearing to full transparency keeps the background's own alpha levels in the target,
            // so blending onto translucent pixels is compared too.
            target->clear({0, 0, 0, 0});
            target->canvas().drawImage(AffineTransform::identity(), background, Rect{}, false,
                                       Rect{0, 0, kW, kH}, kWhite, false, false);
            if (clipped) target->canvas().pushClip(AffineTransform::identity(), Rect{11, 7, 50, 41});
        }
        for (int i = 0; i < 12; ++i) {
            // Some turns are exact quarters, where the edges run along pixel rows and columns; the
            // others go up to 6.3, just over a full circle.
            const float angle = random.range(0, 3) == 0 ? 1.5707964f * static_cast<float>(random.range(1, 3))
                                                        : random.unit() * 6.3f;
            // From 0.3 to 4.3, so pictures are both shrunk and enlarged.
            const float scale = 0.3f + random.unit() * 4, c = std::cos(angle) * scale,
                        s = std::sin(angle) * scale;
            // A mirrored turn winds the triangles the other way round.
            const float mirror = random.range(0, 3) == 0 ? -1.0f : 1.0f;
            // Rotation and scale with the second axis negated for a mirrored turn. The last two
            // values place the picture from 20 before the target's edge to 20 beyond the opposite
            // one.
            const AffineTransform turn{c,
                                       s,
                                       -s * mirror,
                                       c * mirror,
                                       random.unit() * (kW + 40) - 20,
                                       random.unit() * (kH + 40) - 20};
            const bool whole = random.range(0, 1) == 0, rotated = random.range(0, 3) == 0;
            const Rect region = whole ? Rect{} : Rect{1, 2, 9, 6};
            // Lies around the origin, so the turn goes about a point near the picture's middle;
            // the width of 12.5 adds an edge between pixels.
            const Rect dest{-6, -4, 12.5f, 8};
            // White leaves the picture as it is. A random tint has an alpha of at least 1, so the
            // tint alone never makes a draw invisible.
            const Color4B tint = random.range(0, 1) == 0
                                     ? kWhite
                                     : Color4B(static_cast<std::uint8_t>(random.range(0, 255)),
                                               static_cast<std::uint8_t>(random.range(0, 255)),
                                               static_cast<std::uint8_t>(random.range(0, 255)),
                                               static_cast<std::uint8_t>(random.range(1, 255)));
            const bool flipX = random.range(0, 1) == 0, flipY = random.range(0, 2) == 0;
            const BlendMode blend = random.range(0, 2) == 0 ? BlendMode::Additive : BlendMode::Normal;
            // All random values are drawn before this loop, so both targets get identical
            // arguments. Drawing them inside it would give each target a different picture.
            for (OffscreenTarget* target : {&own, &sdls})
                target->canvas().drawImage(turn, sprite, region, rotated, dest, tint, flipX, flipY, blend);
        }
        SCOPED_TRACE(round);
        // Compared after twelve overlapping draws, with the round named in the trace. An assertion
        // that stops the test is used, so one bad round does not lead to a flood of further
        // failures.
        ASSERT_TRUE(samePixels(own, sdls, kW, kH));
        // Takes the round's clip off again, so that clips do not pile up and narrow the rounds
        // that follow.
        for (OffscreenTarget* target : {&own, &sdls})
            if (clipped) target->canvas().popClip();
    }
}

TEST_F(SdlCanvasTest, TintedCopiesAreAlikeMadeBeforeOrAfterThePlainDraw) {
    const std::string image =
        writeQuadrants("quadrants.png", 8, kRed, Color4B{0, 255, 0, 128}, kBlue, kWhite);
    // Both targets get the same two draws in opposite order. The draws cover separate places, x 0
    // … 16 and 30 … 67, so the order could only show through something the canvas keeps from one
    // draw to the next.
    OffscreenTarget copyFirst(80, 40), plainFirst(80, 40);
    ASSERT_TRUE(copyFirst.ok() && plainFirst.ok());
    auto plain = [&](OffscreenTarget& t) {
        t.canvas().drawImage(AffineTransform::identity(), image, Rect{}, false, Rect{0, 0, 16, 16}, kWhite,
                             false, false);
    };
    auto copy = [&](OffscreenTarget& t) {
        t.canvas().drawImage(AffineTransform::identity(), image, Rect{4, 4, 10, 10}, false,
                             Rect{30, 5, 37, 29}, Color4B{200, 120, 255, 180}, false, false);
    };
    copyFirst.clear(kBlack);
    plainFirst.clear(kBlack);
    copy(copyFirst);
    plain(copyFirst);
    plain(plainFirst);  // a software renderer's texture now holds the pixels
    copy(plainFirst);
    EXPECT_TRUE(samePixels(copyFirst, plainFirst, 80, 40));
    EXPECT_TRUE(near(at(plainFirst, 4, 4), kBlue));  // the plain draw is there too
}

TEST_F(SdlCanvasTest, PiecesThatMeetInDesignUnitsMeetOnScreenAtEveryScale) {
    // The three columns of a stretched plate, cut where its thirds fall: at
    // most window sizes the cuts land between pixels.
    const std::string white = writeQuadrants("white.png", 8, kWhite, kWhite, kWhite, kWhite);
    // The cuts are 0, 24, 696 and 720. At a window width of 500 the scale is about 0.69, and the
    // cut at 24 falls near pixel 16.7; both pieces that meet there have to settle on the same
    // pixel edge.
    const float cuts[] = {0, 720 / 3.0f / 10, 720 - 720 / 3.0f / 10, 720};
    for (int width : {360, 450, 500, 541, 613, 720, 1080}) {
        SCOPED_TRACE(width);
        // Whole-number division: a width of 541 gives 961 and not 961.8, so some windows are not
        // exactly 9 to 16 either.
        const int height = width * 16 / 9;
        OffscreenTarget target(width, height);
        ASSERT_TRUE(target.ok()) << target.error();
        target.canvas().setLetterbox(
            Letterbox::fit({720, 1280}, static_cast<float>(width), static_cast<float>(height)));
        target.clear(kBlack);
        for (int i = 0; i < 3; ++i)
            target.canvas().drawImage(AffineTransform::identity(), white, Rect{0, 0, 16, 16}, false,
                                      Rect{cuts[i], 0, cuts[i + 1] - cuts[i], 1280}, kWhite, false, false);
        // A gap between two pieces, or an edge blended with the background, would show up as a
        // column that is not white.
        for (int x = 0; x < width; ++x)
            EXPECT_TRUE(near(target.pixel(x, height / 2), kWhite)) << "column " << x;
    }
}

TEST_F(SdlCanvasTest, AnEnlargedPictureIsDrawnFromItsTwiceAsFineCopy) {
    // The two files differ in colour as well as size, 4 × 4 red and 8 × 8 green, so the colour
    // drawn tells which one was used. The finer file's path is never passed to the canvas, which
    // has to find it from the base name.
    const std::string base = writeQuadrants("digits.png", 2, kRed, kRed, kRed, kRed);
    writeQuadrants("digits@2x.png", 4, kGreen, kGreen, kGreen, kGreen);
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok()) << target.error();
    target.clear(kBlack);
    SdlCanvas& canvas = target.canvas();
    canvas.drawImage(AffineTransform::identity(), base, Rect{}, false, Rect{0, 0, 4, 4}, kWhite, false,
                     false);
    // The region is still given in the base picture's texels: 2 × 2 there are 4 × 4 in the finer
    // copy, which go onto 40 × 40.
    canvas.drawImage(AffineTransform::identity(), base, Rect{0, 0, 2, 2}, false, Rect{50, 50, 40, 40}, kWhite,
                     false, false);
    EXPECT_TRUE(near(at(target, 2, 2), kRed)) << "at its own size, the picture itself";
    EXPECT_TRUE(near(at(target, 70, 70), kGreen)) << "enlarged ten times, the finer copy";
}

TEST_F(SdlCanvasTest, MissingImageDrawsNothingAndLogsOnce) {
    OffscreenTarget target(40, 40);
    ASSERT_TRUE(target.ok());
    target.clear(kBlack);
    LogCapture capture;
    for (int i = 0; i < 3; ++i) {
        target.canvas().drawImage(AffineTransform::identity(), path("nothing.png"), Rect{}, false,
                                  Rect{0, 0, 40, 40}, kWhite, false, false);
    }
    // Three draws, one message: a picture missing in every frame would otherwise flood the log.
    EXPECT_EQ(capture.count("nothing.png"), 1);
    EXPECT_TRUE(litPixels(target).empty());
}

TEST_F(SdlCanvasTest, ClipsNestAndAnEmptyClipHidesEverything) {
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok());
    target.clear(kBlack);
    SdlCanvas& canvas = target.canvas();
    const Rect everything{0, 0, 100, 100};

    // A clip given in a node's space: the node sits at (10, 10), scaled 2×.
    canvas.pushClip(AffineTransform{2, 0, 0, 2, 10, 10}, Rect{0, 0, 10, 10});
    canvas.fillRect(AffineTransform::identity(), everything, kWhite);
    EXPECT_TRUE(near(at(target, 11, 11), kWhite));
    EXPECT_TRUE(near(at(target, 29, 29), kWhite));
    EXPECT_TRUE(near(at(target, 8, 15), kBlack));
    EXPECT_TRUE(near(at(target, 31, 15), kBlack));

    // Disjoint from the outer clip: nothing at all may be drawn.
    canvas.pushClip(AffineTransform::identity(), Rect{60, 60, 10, 10});
    canvas.fillRect(AffineTransform::identity(), everything, kRed);
    canvas.drawLine(AffineTransform::identity(), {0, 0}, {100, 100}, 4, kRed);
    canvas.popClip();
    // This point is on the red line and inside the outer clip, so staying white shows that the
    // inner clip held back both the rectangle and the line.
    EXPECT_TRUE(near(at(target, 20, 20), kWhite));
    EXPECT_TRUE(near(at(target, 65, 65), kBlack));

    canvas.popClip();
    canvas.popClip();  // one pop too many is harmless
    canvas.fillRect(AffineTransform::identity(), Rect{60, 60, 10, 10}, kGreen);
    // With no clip left, a place that was hidden before can be painted.
    EXPECT_TRUE(near(at(target, 65, 65), kGreen));
}

TEST_F(SdlCanvasTest, PolygonsAndWideLines) {
    OffscreenTarget target(100, 100);
    ASSERT_TRUE(target.ok());
    target.clear(kBlack);
    SdlCanvas& canvas = target.canvas();
    // The slanted side runs along x + y = 60: (15, 15) adds up to 30 and is inside, (45, 45) to 90
    // and is outside.
    canvas.fillPolygon(AffineTransform::identity(), {{10, 10}, {50, 10}, {10, 50}}, kBlue);
    EXPECT_TRUE(near(at(target, 15, 15), kBlue));
    EXPECT_TRUE(near(at(target, 45, 45), kBlack));

    // The width is split evenly to both sides of the line, so it covers x 55 … 65.
    canvas.drawLine(AffineTransform::identity(), {60, 20}, {60, 80}, 10, kGreen);
    EXPECT_TRUE(near(at(target, 56, 50), kGreen));
    EXPECT_TRUE(near(at(target, 64, 50), kGreen));
    EXPECT_TRUE(near(at(target, 67, 50), kBlack));
}

TEST_F(SdlCanvasTest, ScreenshotIsADesignSizedPngOfTheSceneAndTopLayer) {
    // The window is smaller than the design but has the same proportions, 450 / 720 = 800 / 1280.
    // The picture must come out at 720 × 1280, not at the window's size.
    director().setFrameSize({450, 800});
    director().setDesignResolution({720, 1280}, ResolutionPolicy::FixedHeight);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B{200, 0, 0, 255}));
    director().runWithScene(scene);
    LayerColor* banner = LayerColor::create(Color4B{0, 0, 200, 255}, 720, 100);
    // At 1180 with a height of 100, the banner fills the top of the 1280 high design.
    banner->setPosition(0, 1180);
    director().setTopLayer(banner);

    std::string error;
    const std::string file = path("shot.png");
    ASSERT_TRUE(renderScreenshot(file, error)) << error;
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // The loader may choose another pixel layout; after the conversion the bytes of a pixel are
    // red, green, blue, alpha in this order on any machine.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 720);
    EXPECT_EQ(rgba->h, 1280);
    auto pixel = [&](int x, int y) {
        // Rows are stepped by the pitch, which is in bytes and may be more than four times the
        // width.
        const auto* p = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return Color4B{p[0], p[1], p[2], p[3]};
    };
    EXPECT_TRUE(near(pixel(360, 640), Color4B{200, 0, 0, 255}));
    // Rows in the file count from the top, so row 50 is about y 1230 in the design, inside the
    // banner.
    EXPECT_TRUE(near(pixel(360, 50), Color4B{0, 0, 200, 255}));  // the top layer, drawn last
    SDL_FreeSurface(rgba);

    // The folder does not exist: the call has to return false and name the path in the error text.
    EXPECT_FALSE(renderScreenshot(path("no/such/folder/shot.png"), error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos);
}

}  // namespace
}  // namespace engine::testing
