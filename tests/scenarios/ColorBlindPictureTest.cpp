// One board drawn offscreen in both palettes: in the colour-blind one each
// durability band shows its own colour and as many pips as the band, so
// the blocks' order reads without colour; in the usual one no pips.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/PhysicsSprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "game/Block.h"
#include "game/ColorBlind.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/scenarios/RunVortalin.h"

namespace {

using engine::Color4B;

// Draws a board offscreen and reads the picture back pixel by pixel. drawBoard fills game_, cells_
// and target_ for two of the tests, while the triangle test lays out its own board in the same
// members. pixelAt and pip read those members, so they mean something only once a board has been
// placed and drawn.
class ColorBlindPictureTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The search path comes before the preload, which looks the sprite frames up in the
        // package. A failed ASSERT here keeps the test body from running.
        engine::FileUtil::instance().setSearchPaths({std::string(VORTALIN_PACKAGE_DIR) + "/"});
        std::string missing;
        ASSERT_TRUE(AppDelegate::preloadSpriteFrames(missing)) << missing;
    }
    void TearDown() override {
        // The switch lives in a singleton that outlasts the test, so it is put back for whichever
        // test runs next in this process.
        hGameControl::getInstance()->m_bColorBlind = false;
        VortalinGame::destroyInstance();
        EngineTest::TearDown();
        hSound::destroyInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAll();
    }
    // Sums the differences of red, green and blue and ignores alpha: (200, 100, 50) against (190,
    // 105, 50) gives 15.
    static int distance(Color4B a, Color4B b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }

    // Durabilities 1 … 10 along a row, so that each band holds two of them,
    // and a triangle of the strongest band; drawn and saved beside the test's
    // other pictures.
    void drawBoard(bool colorBlind, const std::string& png) {
        // The palette and the mode are set before the scene exists, so that the scene and its
        // blocks are built under them.
        hGameControl::getInstance()->m_bColorBlind = colorBlind;
        hGameControl::getInstance()->m_nGameMode = eGameMode_Classic11;
        engine::Scene* scene = VortalinGame::createScene();
        // ASSERT macros return from the function they stand in, which must therefore be void; the
        // results go into members instead.
        game_ = VortalinGame::getInstance();
        ASSERT_NE(game_, nullptr);
        game_->startCallback();
        game_->removeAllBalls();
        game_->clearBoard();
        // Durability d stands in column d - 1 and at index d - 1 of cells_, so cells_[8] is the
        // block of durability 9.
        for (int d = 1; d <= 10; ++d) cells_.push_back({d - 1, 6, eBlock_Normal, d});
        cells_.push_back({4, 4, eBlock_TriangleBR, 10});
        ASSERT_EQ(placeBlocks(game_, cells_), 11);
        engine::Director::instance().runWithScene(scene);
        runFrames(2);
        target_.clear({0, 0, 0, 255});
        target_.drawDirectorScene();
        std::string error;
        EXPECT_TRUE(target_.savePng((scenarios::scratchDir() / png).string(), error)) << error;
    }
    // Scene y grows upwards and the target's rows grow downwards, hence the flip: (100, 900) reads
    // pixel (100, 380). Fractions are cut off, so y must be at least 1 to stay within the 1280
    // rows.
    Color4B pixelAt(engine::Vec2 design) {
        return target_.pixel(static_cast<int>(design.x), 1280 - static_cast<int>(design.y));
    }
    // The scene position of pip `i` on the block of cell `c` (a square).
    engine::Vec2 pip(const BoardCell& c, int i) {
        Block* block = game_->m_aBlock[c.row][c.col];
        const engine::Size size = block->m_pBlockImg->contentSize();
        // Restates the square's layout instead of asking colorblind::pips: pip 0 sits at 16% of
        // the width and 84% of the height, and pip 2 lies 19 units to its right. If the square's
        // layout moves, these numbers must move with it.
        return block->m_pBlockImg->convertToWorldSpace(
            {0.16f * size.width + 9.5f * static_cast<float>(i), 0.84f * size.height});
    }

    VortalinGame* game_ = nullptr;
    // The order counts: tests find a block's kind or durability from its index here.
    std::vector<BoardCell> cells_;
    // As large as the scene's design size, so one scene unit is one pixel.
    engine::OffscreenTarget target_{720, 1280};
};

TEST_F(ColorBlindPictureTest, EachBandShowsItsColourAndAsManyPipsAsItsOrder) {
    ASSERT_TRUE(target_.ok()) << target_.error();
    drawBoard(true, "board-colorblind.png");
    for (const BoardCell& c : cells_) {
        // pip() knows the square's layout alone, so the triangle is left out.
        if (c.kind != eBlock_Normal) continue;
        // 10 is the highest durability on this board. Two durabilities share a band: 7 and 8 both
        // give 4, while 9 and 10 give 5.
        const int band = colorblind::band(c.durability, 10);
        SCOPED_TRACE("durability " + std::to_string(c.durability) + ", band " + std::to_string(band));
        EXPECT_EQ(band, (c.durability + 1) / 2);
        // Beside the number, inside the rim: the band's colour.
        const engine::Color3B want = colorblind::bandColor(band);
        Block* block = game_->m_aBlock[c.row][c.col];
        const engine::Size size = block->m_pBlockImg->contentSize();
        const Color4B face =
            pixelAt(block->m_pBlockImg->convertToWorldSpace({0.8f * size.width, 0.3f * size.height}));
        EXPECT_LT(distance(face, {want.r, want.g, want.b, 255}), 40);
        // White pips for the band, then none.
        for (int i = 0; i < band; ++i)
            EXPECT_GT(pixelAt(pip(c, i)).r + pixelAt(pip(c, i)).g, 480) << "pip " << i;
        // A band below the strongest leaves the next place in the row free. For band 2, pips 0 and
        // 1 are white and place 2 must still show the face's colour.
        if (band < colorblind::kBands) {
            EXPECT_LT(distance(pixelAt(pip(c, band)), {want.r, want.g, want.b, 255}), 60)
                << "no pip " << band;
        }
    }
    // Neighbouring bands stay apart in lightness too, for a reader who sees no hue.
    for (int band = 1; band < colorblind::kBands; ++band) {
        // The Rec. 709 luminance weights, applied straight to the 0 to 255 channel values. Each
        // band has to be more than 10 lighter than the next stronger one.
        const auto light = [](engine::Color3B c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
        EXPECT_GT(light(colorblind::bandColor(band)), light(colorblind::bandColor(band + 1)) + 10) << band;
    }
}

// A triangle's number sits low in its face, where the square's row of pips
// would cross it: whatever the band and the number's width, its pips keep
// off the number.
TEST_F(ColorBlindPictureTest, ATrianglesPipsKeepOffItsNumberInEveryBand) {
    ASSERT_TRUE(target_.ok()) << target_.error();
    hGameControl::getInstance()->m_bColorBlind = true;
    hGameControl::getInstance()->m_nGameMode = eGameMode_Classic11;
    engine::Scene* scene = VortalinGame::createScene();
    game_ = VortalinGame::getInstance();
    ASSERT_NE(game_, nullptr);
    game_->startCallback();
    game_->removeAllBalls();
    game_->clearBoard();
    // Pairs each block kind with the shape the pip layout expects for it.
    const struct {
        _blockKind kind;
        colorblind::Shape shape;
    } kinds[] = {{eBlock_TriangleBL, colorblind::Shape::TriangleBL},
                 {eBlock_TriangleBR, colorblind::Shape::TriangleBR},
                 {eBlock_TriangleTR, colorblind::Shape::TriangleTR},
                 {eBlock_TriangleTL, colorblind::Shape::TriangleTL}};
    const int durabilities[] = {8, 88, 888};  // the widest digit, one to three of them
    // Kind k fills column 2k + 1 in rows 3, 5 and 7, so its three cells are consecutive and i / 3
    // leads back to the kind: cell 7 is kinds[2] with number 88.
    for (int k = 0; k < 4; ++k)
        for (int d = 0; d < 3; ++d) cells_.push_back({2 * k + 1, 3 + 2 * d, kinds[k].kind, durabilities[d]});
    ASSERT_EQ(placeBlocks(game_, cells_), 12);
    engine::Director::instance().runWithScene(scene);
    runFrames(60);  // the numbers have faded in
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const BoardCell& c = cells_[i];
        Block* block = game_->m_aBlock[c.row][c.col];
        ASSERT_TRUE(block && block->m_pNumLabel);
        // Compared directly with the pips' boxes, so both must be in the block picture's own
        // coordinates.
        const engine::Rect number = block->m_pNumLabel->boundingBox();
        // The layout is asked directly, so each number meets every band and not just the one its
        // durability would give.
        for (int band = 1; band <= colorblind::kBands; ++band) {
            const std::vector<colorblind::Pip> pips =
                colorblind::pips(band, kinds[i / 3].shape, block->m_pBlockImg->contentSize());
            ASSERT_EQ(pips.size(), static_cast<std::size_t>(band));
            for (const colorblind::Pip& pip : pips) {
                const engine::Rect box = pip.box();
                EXPECT_FALSE(box.intersectsRect(number))
                    << "kind " << c.kind << ", number " << c.durability << ", band " << band
                    << ": the pip at (" << pip.centre.x << ", " << pip.centre.y << ") meets the number's box "
                    << number.minX() << ".." << number.maxX() << " x " << number.minY() << ".."
                    << number.maxY();
                // Inside the picture.
                EXPECT_GE(box.minX(), 0);
                EXPECT_GE(box.minY(), 0);
                EXPECT_LE(box.maxX(), block->m_pBlockImg->contentSize().width);
                EXPECT_LE(box.maxY(), block->m_pBlockImg->contentSize().height);
            }
        }
    }
    // Drawn, the strongest band's pips show white where the layout puts them.
    target_.clear({0, 0, 0, 255});
    target_.drawDirectorScene();
    std::string error;
    EXPECT_TRUE(target_.savePng((scenarios::scratchDir() / "triangles-colorblind.png").string(), error))
        << error;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        Block* block = game_->m_aBlock[cells_[i].row][cells_[i].col];
        // This board goes up to 888, so the band is reckoned from the game's own maximum, not from
        // a fixed 10.
        const int band = colorblind::band(cells_[i].durability, game_->getMaxDurability());
        for (const colorblind::Pip& pip :
             colorblind::pips(band, kinds[i / 3].shape, block->m_pBlockImg->contentSize())) {
            const Color4B at = pixelAt(block->m_pBlockImg->convertToWorldSpace(pip.centre));
            // Red and green add up to at most 510, so a sum above 480 needs both above 225.
            EXPECT_GT(at.r + at.g, 480) << "kind " << cells_[i].kind << ", number " << cells_[i].durability;
        }
    }
}

TEST_F(ColorBlindPictureTest, TheUsualPaletteHasNoPips) {
    ASSERT_TRUE(target_.ok()) << target_.error();
    drawBoard(false, "board-usual.png");
    for (const BoardCell& c : cells_) {
        Block* block = game_->m_aBlock[c.row][c.col];
        EXPECT_EQ(block->m_pBlockImg->getChildByTag(colorblind::kTagBandMark), nullptr);
    }
    // Durability 9 would carry pips in the other palette; here its first pip place must stay below
    // the brightness that counts as white.
    const Color4B first = pixelAt(pip(cells_[8], 0));
    EXPECT_LT(first.r + first.g, 480);
}

// Runs the whole program twice on one data directory, so the setting can reach the second launch
// only through what the first one saved.
TEST(ColorBlindOption, TheSidebarSwitchIsSavedAndReadAtTheNextLaunch) {
    // Leftover data could start the first launch with the switch already on, and the press would
    // then turn it off.
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    const std::string open = "until scene=MainMenuScene\nseconds 1\npress 13\nseconds 1\n";
    scenarios::Result first = scenarios::runVortalin("", open + "press 8\nseconds 0.5\ndump\n");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("\"colorBlind\":true"), std::string::npos);
    // The first dump comes before any press and shows the loaded value; the second shows the
    // switch turned off again.
    scenarios::Result second = scenarios::runVortalin("", open + "dump\npress 9\nseconds 0.5\ndump\n");
    ASSERT_EQ(second.status, 0) << second.out;
    const auto at = second.out.find("\"colorBlind\":");
    // 17 characters are the 13 of the key with its colon and the 4 of "true". The search below
    // starts here, so its "false" can come only from a later place in the output.
    EXPECT_EQ(second.out.substr(at, 17), "\"colorBlind\":true");
    EXPECT_NE(second.out.find("\"colorBlind\":false", at), std::string::npos);
}

}  // namespace
