// The generated package against its manifest: the list itself parses as
// intended, every listed file is in the package with the size it promises, and
// every asset path the game's code names can be found there.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/Texture.h"
#include "tools/artgen/AssetManifest.h"

namespace fs = std::filesystem;
using artgen::ManifestEntry;

namespace {

// Reads in binary mode so picture and sound bytes arrive unchanged. A file that cannot be opened
// gives an empty string and no error.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(AssetManifest, ExpandsBraces) {
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // With several groups the last one varies fastest, so {1..2,9} and {0,1} give 3 * 2 = 6 names
    // in that order. A leading zero sets the width, as in 08, 09, 10, 11. A malformed pattern
    // gives an empty list and never a partial one.
    const Case cases[] = {
        {"plain.png", {"plain.png"}},
        {"b{1..3}.png", {"b1.png", "b2.png", "b3.png"}},
        {"b{1..2,9}_{0,1}", {"b1_0", "b1_1", "b2_0", "b2_1", "b9_0", "b9_1"}},
        {"s/{08..11}.wav", {"s/08.wav", "s/09.wav", "s/10.wav", "s/11.wav"}},
        {"{a,b}", {"a", "b"}},
        {"open{1..2", {}},
        {"close}", {}},
        {"empty{}", {}},
        {"reversed{3..1}", {}},
        {"nested{a{b}}", {}},
        {"word{x..y}", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(artgen::expandBraces(c.pattern), c.expected) << c.pattern;
}

TEST(AssetManifest, ParsesEntriesAndReportsBadLines) {
    artgen::Manifest m = artgen::parseManifest(
        "# comment\n"
        "a/x{1..2}.png 10 20  # trailing comment\n"
        "\n"
        "sound/01.wav\n"
        "a/x2.png 10 20\n"      // listed twice
        "a/bad.png 10\n"        // size cut short
        "a/zero.png 0 5\n"      // not a size
        "../outside.png 1 1\n"  // leaves the package
        "/abs.png 1 1\n"
        "a/{1..2.png 1 1\n");
    // Bad lines do not stop the parse: the good entries around them survive, with the braces
    // expanded and no size needed for the sound.
    EXPECT_EQ(m.entries,
              (std::vector<ManifestEntry>{{"a/x1.png", 10, 20}, {"a/x2.png", 10, 20}, {"sound/01.wav"}}));
    ASSERT_EQ(m.errors.size(), 6u);
    // Comment and blank lines count too, so the number matches what an editor shows.
    EXPECT_NE(m.errors[0].find("line 5"), std::string::npos) << m.errors[0];
    EXPECT_NE(m.errors[0].find("twice"), std::string::npos) << m.errors[0];
}

TEST(AssetManifest, UnreadableFileIsAnError) {
    artgen::Manifest m = artgen::loadManifest("/nonexistent/manifest.txt");
    EXPECT_TRUE(m.entries.empty());
    // A failed load must not look like a manifest that is merely empty.
    EXPECT_FALSE(m.ok());
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        manifest_ = artgen::loadManifest(ARTGEN_MANIFEST);
        ASSERT_TRUE(manifest_.ok()) << manifest_.errors.front();
        // With no entries the loops over the manifest would pass without checking anything.
        ASSERT_FALSE(manifest_.entries.empty());
    }
    artgen::Manifest manifest_;
    const fs::path package_ = VORTALIN_PACKAGE_DIR;
};

TEST_F(Package, HoldsEveryManifestFileAtItsSize) {
    for (const auto& entry : manifest_.entries) {
        fs::path file = package_ / entry.path;
        // Stops at the first missing file, since readFile would return an empty string and the
        // later checks would index into it.
        ASSERT_TRUE(fs::is_regular_file(file)) << "missing from the package: " << entry.path;
        std::string bytes = readFile(file);
        if (entry.path.ends_with(".wav")) {
            // RIFF/WAVE, PCM, mono, 16-bit, with some sound in it
            auto u16 = [&](size_t at) {
                // Little-endian: bytes 10 00 give 16. The cast to uint8_t matters where char is
                // signed, as a byte of 80 or more in hex would otherwise spread its sign over the
                // upper bits.
                return static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) |
                       static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8;
            };
            // Must come before the u16 calls, which read as far as offset 35 without a bounds
            // check.
            ASSERT_GE(bytes.size(), 44u) << entry.path;
            EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0) << entry.path;
            EXPECT_EQ(bytes.compare(8, 8, "WAVEfmt "), 0) << entry.path;
            // In the plain 44-byte header offset 20 holds the format, 22 the channel count and 34
            // the bits per sample. A header with another chunk layout in front would not meet
            // these checks.
            EXPECT_EQ(u16(20), 1u) << entry.path << " is not PCM";
            EXPECT_EQ(u16(22), 1u) << entry.path << " is not mono";
            EXPECT_EQ(u16(34), 16u) << entry.path << " is not 16-bit";
            EXPECT_GT(bytes.size(), 44u + 1000) << entry.path << " holds almost no sound";
        }
        if (entry.isImage()) {
            int width = 0, height = 0;
            ASSERT_TRUE(engine::readImageSize(bytes, width, height)) << "unreadable picture: " << entry.path;
            EXPECT_EQ(width, entry.width) << entry.path;
            EXPECT_EQ(height, entry.height) << entry.path;
            if (entry.path.ends_with(".webp")) {
                // Offset 12 is the name of the first chunk after the RIFF and WEBP marks; VP8L is
                // the lossless kind.
                EXPECT_EQ(bytes.compare(12, 4, "VP8L"), 0) << entry.path << " is not lossless";
            } else {
                // A picture that is not WebP has to be PNG. Its signature has one non-text byte
                // before the letters, hence offset 1.
                EXPECT_EQ(bytes.compare(1, 3, "PNG"), 0) << entry.path;
            }
        }
    }
}

TEST_F(Package, CarriesTheExpandedListForTheGame) {
    artgen::Manifest copy = artgen::loadManifest((package_ / "asset_manifest.txt").string());
    ASSERT_TRUE(copy.ok());
    // Compares parsed entries in order, so the packaged copy may differ in comments or brace
    // notation but not in content.
    EXPECT_EQ(copy.entries, manifest_.entries);
}

// A path literal of the code with printf conversions ("game/x%d_%d.png")
// becomes a pattern that must match at least one file of the package.
std::regex literalPattern(const std::string& literal) {
    // Covers %d, %ld, %lld, %s, %u and %i with optional width digits. Any other conversion stays
    // in the pattern as literal text.
    static const std::regex conversion(R"(%[-0-9.]*(l?l?d|s|u|i))");
    std::string pattern;
    // The {-1, 0} asks for the text between matches and the matches themselves in turn:
    // "game/x%d_%d.png" yields "game/x", "%d", "_", "%d", ".png".
    std::sregex_token_iterator pieces(literal.begin(), literal.end(), conversion, {-1, 0});
    for (std::sregex_token_iterator end; pieces != end; ++pieces) {
        std::string piece = *pieces;
        if (std::regex_match(piece, conversion)) {
            // Text from %s may not cross a slash, so a match stays within one folder level. The
            // example above becomes game/x[0-9]+_[0-9]+\.png.
            pattern += piece.back() == 's' ? "[^/]+" : "[0-9]+";
        } else {
            for (char c : piece) {
                // Escapes regex signs in the literal text; otherwise the dot of ".png" would match
                // any character.
                if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
                pattern += c;
            }
        }
    }
    return std::regex(pattern);
}

TEST_F(Package, HoldsEveryAssetPathTheCodeNames) {
    // Paths relative to the package and with forward slashes, the form in which the code writes
    // them.
    std::vector<std::string> packaged;
    for (const auto& item : fs::recursive_directory_iterator(package_))
        if (item.is_regular_file()) packaged.push_back(fs::relative(item.path(), package_).generic_string());

    // Literals that start in one of the package's asset folders and name a file.
    static const std::regex assetLiteral(
        R"re("((?:game|effect|global|mainmenu|shop|intro|flag|sound|spine|temp|map)/[^"\s]*\.(?:png|webp|wav|plist|json|atlas|txt))")re");
    const fs::path source = VORTALIN_SOURCE_DIR;
    std::set<std::string> checked;
    for (const char* folder : {"app", "game", "hud", "menus", "progress", "net", "native", "util", "i18n",
                               "analytics", "desktop", "host"}) {
        if (!fs::is_directory(source / folder)) continue;
        for (const auto& item : fs::recursive_directory_iterator(source / folder)) {
            auto ext = item.path().extension();
            if (!item.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::string code = readFile(item.path());
            // The iterator points into code, which therefore has to stay unchanged until the loop
            // is done.
            for (std::sregex_iterator it(code.begin(), code.end(), assetLiteral), end; it != end; ++it) {
                std::string literal = (*it)[1];
                // A literal is checked once however often it occurs, so a failure names the first
                // source file in which it was met.
                if (!checked.insert(literal).second) continue;
                std::regex pattern = literalPattern(literal);
                // One matching file is enough. For a name with a conversion this does not show
                // that each number the game may ask for exists.
                bool found = std::any_of(packaged.begin(), packaged.end(),
                                         [&](const std::string& p) { return std::regex_match(p, pattern); });
                EXPECT_TRUE(found) << fs::relative(item.path(), source).string() << " names \"" << literal
                                   << "\", which the package does not hold";
            }
        }
    }
}

}  // namespace
