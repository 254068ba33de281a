/*
 * Checks how picture sizes are read from file headers and how the texture cache loads, shares and
 * drops textures. The first part builds small headers byte by byte for several formats and passes
 * them to readImageSize, whole or cut short. The second part writes such headers to a temporary
 * directory and loads them through the cache, which is shared by the whole program and therefore
 * emptied before and after each test.
 */
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "TempDir.h"
#include "engine/Log.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

// The length is given because the literal contains zero bytes; without it the string would end at
// the first one. The other builders do the same.
std::string riff(const std::string& chunk) {
    return std::string("RIFF\x00\x00\x00\x00WEBP", 12) + chunk;
}

// Sizes go low byte first: 640 is 0x0280, written as 80 02. The result is 30 bytes long, so the
// case cut to 28 loses the height.
std::string webpLossy(std::uint16_t w, std::uint16_t h) {
    return riff(std::string("VP8 \x00\x00\x00\x00", 8) + std::string("\x10\x02\x00\x9d\x01\x2a", 6) +
                char(w & 0xFF) + char(w >> 8) + char(h & 0xFF) + char(h >> 8));
}

std::string webpLossless(std::uint32_t w, std::uint32_t h) {
    // Both sizes are stored less one, the width in the low 14 bits and the height above it. For
    // 123 × 45 this is 122 + 44 × 16384 = 721018.
    std::uint32_t bits = (w - 1) | (h - 1) << 14;
    return riff(std::string("VP8L\x00\x00\x00\x00\x2f", 9) + char(bits) + char(bits >> 8) + char(bits >> 16) +
                char(bits >> 24));
}

std::string webpExtended(std::uint32_t w, std::uint32_t h) {
    // Three bytes, low byte first. A width of 1000 is stored as 999, which is E7 03 00.
    auto le24 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16)}; };
    return riff(std::string("VP8X\x0a\x00\x00\x00\x10\x00\x00\x00", 12) + le24(w - 1) + le24(h - 1));
}

// An APP0 segment before the frame header, as real files have.
std::string jpeg(std::uint8_t sofMarker, std::uint16_t w, std::uint16_t h) {
    // The length 0x10 = 16 counts itself but not the two marker bytes, so a reader must move on 2
    // + 16 = 18 bytes to reach the frame header.
    std::string app0 = std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    // JPEG stores the height before the width, each with the high byte first, the reverse of the
    // WebP builders above.
    std::string sof = std::string("\xff", 1) + char(sofMarker) + std::string("\x00\x11\x08", 3) +
                      char(h >> 8) + char(h & 0xFF) + char(w >> 8) + char(w & 0xFF) +
                      std::string("\x03\x01\x22\x00", 4);
    return std::string("\xff\xd8", 2) + app0 + sof;
}

struct HeaderCase {
    const char* name;
    std::string bytes;
    bool readable;
    int width, height;
};

TEST(ReadImageSize, ReadsEveryFormatAndRefusesCutOrUnknownHeaders) {
    const std::string png = pngHeader(300, 200);
    // The cuts fall inside the size fields. A PNG of 20 bytes ends after the width, with the
    // height gone; a JPEG of 26 bytes keeps one byte of the height. A reader that checks only the
    // start of the data would run past the end here.
    const HeaderCase cases[] = {
        {"png", png, true, 300, 200},
        {"webp lossy", webpLossy(640, 480), true, 640, 480},
        {"webp lossy, scale bits ignored", webpLossy(0x4000 | 64, 0x8000 | 32), true, 64, 32},
        {"webp lossless", webpLossless(123, 45), true, 123, 45},
        {"webp extended", webpExtended(1000, 2000), true, 1000, 2000},
        {"jpeg baseline", jpeg(0xC0, 50, 70), true, 50, 70},
        {"jpeg progressive", jpeg(0xC2, 1024, 768), true, 1024, 768},
        {"png cut inside IHDR", png.substr(0, 20), false, 0, 0},
        {"png of zero width", pngHeader(0, 10), false, 0, 0},
        {"webp lossy cut", webpLossy(640, 480).substr(0, 28), false, 0, 0},
        {"webp lossless cut", webpLossless(4, 4).substr(0, 22), false, 0, 0},
        {"webp unknown chunk", riff("ALPH\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"), false, 0,
         0},
        {"jpeg without frame header", std::string("\xff\xd8\xff\xd9", 4), false, 0, 0},
        {"jpeg cut in frame header", jpeg(0xC0, 50, 70).substr(0, 26), false, 0, 0},
        {"jpeg segment longer than file", std::string("\xff\xd8\xff\xe0\xff\xff", 6), false, 0, 0},
        {"text", "hello, world, not an image", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        // Starting at −1 shows whether the sizes were really written. After a refusal they are not
        // looked at.
        int w = -1, h = -1;
        EXPECT_EQ(readImageSize(c.bytes, w, h), c.readable) << c.name;
        if (c.readable) {
            EXPECT_EQ(w, c.width) << c.name;
            EXPECT_EQ(h, c.height) << c.name;
        }
    }
}

class TextureCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { TextureCache::instance().removeAll(); }
    void TearDown() override { TextureCache::instance().removeAll(); }
    TempDir dir;
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        dir.write(name, bytes);
        return dir.file(name);
    }
};

TEST_F(TextureCacheTest, LoadsOncePerFileAndKnowsItsSize) {
    std::string path = writeFile("a.png", pngHeader(32, 16));
    Texture* texture = TextureCache::instance().addImage(path);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pixelsWide(), 32);
    EXPECT_EQ(texture->pixelsHigh(), 16);
    EXPECT_EQ(texture->path(), path);
    // The second request answers the same object, so pointers can be compared to tell whether two
    // users share a picture.
    EXPECT_EQ(TextureCache::instance().addImage(path), texture);
    EXPECT_EQ(TextureCache::instance().textureForKey(path), texture);
}

TEST_F(TextureCacheTest, MissingOrBrokenImageIsNullWithOneLogLinePerName) {
    std::string broken = writeFile("broken.webp", "RIFF");
    // Created after the file is written and before the first load, so it sees exactly the lines
    // that loading causes.
    LogCapture log;
    EXPECT_EQ(TextureCache::instance().addImage("nowhere/missing.png"), nullptr);
    // The repeated request fails again but logs nothing new, hence two lines for three failures.
    EXPECT_EQ(TextureCache::instance().addImage("nowhere/missing.png"), nullptr);
    EXPECT_EQ(TextureCache::instance().addImage(broken), nullptr);
    EXPECT_EQ(log.count("missing.png"), 1);
    EXPECT_EQ(log.count("broken.webp"), 1);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(TextureCacheTest, RemovingUnusedKeepsTexturesStillHeld) {
    std::string kept = writeFile("kept.png", pngHeader(4, 4));
    std::string dropped = writeFile("dropped.png", pngHeader(4, 4));
    Ptr<Texture> held = TextureCache::instance().addImage(kept);
    // The result is not kept, so the cache alone holds this texture. That makes it unused, while
    // the Ptr above protects the other one.
    TextureCache::instance().addImage(dropped);
    TextureCache::instance().removeUnusedTextures();
    EXPECT_EQ(TextureCache::instance().textureForKey(kept), held.get());
    EXPECT_EQ(TextureCache::instance().textureForKey(dropped), nullptr);
}

}  // namespace
}  // namespace engine::testing
