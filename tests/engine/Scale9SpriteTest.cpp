/*
 * Checks how a stretchable sprite cuts its picture into pieces and where each piece lands. Most
 * tests build the same 40 × 30 picture through plate(), set a preferred size and compare the
 * rectangles that layoutPieces() returns. Source rectangles count y down from the top of the
 * sheet, destinations count y up from the bottom of the content, so the top row has the largest
 * destination y. One test instead runs a frame and reads the draw calls from a recording canvas.
 */
#include <algorithm>

#include "EngineTest.h"
#include "RecordingCanvas.h"
#include "engine/Scale9Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

using Piece = Scale9Sprite::Piece;

// Drains the pool between tests, so nothing made here outlives its test.
class Scale9Test : public EngineTest {};

// The cap insets are the stretching centre in the picture's own coordinates, not the sheet's: an
// inset x of 10 cuts the sheet at 100 + 10 = 110.
Scale9Sprite* plate(const Rect& capInsets) {
    // A 40 × 30 picture at (100, 50) of a sheet.
    SpriteFrame* frame = SpriteFrame::create(Texture::create("plate.png", 256, 256), Rect(100, 50, 40, 30));
    return Scale9Sprite::createWithSpriteFrame(frame, capInsets);
}

TEST_F(Scale9Test, CornersKeepTheirSizeEdgesAndCentreStretch) {
    Scale9Sprite* s = plate(Rect(10, 5, 20, 15));  // left 10, top 5, right 10, bottom 10
    EXPECT_EQ(s->contentSize(), Size(40, 30));
    s->setPreferredSize({200, 100});
    // The centre gets what the caps leave: 200 − 10 − 10 = 180 wide and 100 − 5 − 10 = 85 high.
    // The order matters too, since the loop below compares by index.
    const std::vector<Piece> expected = {
        // top row of the picture, drawn at the top of the content
        {{100, 50, 10, 5}, {0, 95, 10, 5}},
        {{110, 50, 20, 5}, {10, 95, 180, 5}},
        {{130, 50, 10, 5}, {190, 95, 10, 5}},
        // middle row
        {{100, 55, 10, 15}, {0, 10, 10, 85}},
        {{110, 55, 20, 15}, {10, 10, 180, 85}},
        {{130, 55, 10, 15}, {190, 10, 10, 85}},
        // bottom row
        {{100, 70, 10, 10}, {0, 0, 10, 10}},
        {{110, 70, 20, 10}, {10, 0, 180, 10}},
        {{130, 70, 10, 10}, {190, 0, 10, 10}},
    };
    std::vector<Piece> pieces = s->layoutPieces();
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pieces[i].source, expected[i].source) << "piece " << i;
        EXPECT_EQ(pieces[i].dest, expected[i].dest) << "piece " << i;
    }
}

TEST_F(Scale9Test, CapsShrinkInProportionWhenTheSizeIsSmallerThanTwoCaps) {
    // The side caps need 10 + 10 = 20 but the width is 10, so each is scaled by 10 / 20 to 5.
    // Height 30 still holds both 10-high caps.
    Scale9Sprite* s = plate(Rect(10, 10, 20, 10));
    s->setPreferredSize({10, 30});
    float left = 0, right = 0;
    for (const Piece& p : s->layoutPieces()) {
        EXPECT_GE(p.dest.minX(), 0);
        EXPECT_LE(p.dest.maxX(), 10);
        // Source x tells the column: 100 for the left caps, 130 for the right ones.
        if (p.source.minX() == 100) left = p.dest.size.width;
        if (p.source.minX() == 130) right = p.dest.size.width;
    }
    EXPECT_FLOAT_EQ(left, 5);
    EXPECT_FLOAT_EQ(right, 5);
}

TEST_F(Scale9Test, InsetsReachingPastThePictureAreClampedToIt) {
    // Width w − 5 from x 10 reaches 5 pixels past the right edge: the right
    // cap mirrors the left one instead of vanishing.
    Scale9Sprite* s = plate(Rect(10, 5, 35, 20));
    s->setPreferredSize({240, 86});
    float coveredWidth = 0, rightCap = 0;
    for (const Piece& p : s->layoutPieces()) {
        EXPECT_LE(p.source.maxX(), 140);
        EXPECT_LE(p.source.maxY(), 80);
        // Destination y 0 picks the bottom row; its widths must add up to the full 240, which
        // shows a gap or an overlap.
        if (p.dest.minY() == 0) coveredWidth += p.dest.size.width;
        // Had the right cap vanished, the piece ending at 140 would be the centre, 30 wide.
        if (p.source.maxX() == 140) rightCap = p.source.size.width;
    }
    EXPECT_FLOAT_EQ(coveredWidth, 240);
    EXPECT_FLOAT_EQ(rightCap, 10);
}

class Scale9DrawTest : public EngineTest {};

TEST_F(Scale9DrawTest, DrawsEveryPieceWithTheCascadedTint) {
    RecordingCanvas canvas;
    Scene* scene = Scene::create();
    director().runWithScene(scene);
    director().setCanvas(&canvas);
    Node* button = Node::create();
    // Without this the child would ignore the button's colour and draw with its own.
    button->setCascadeColorEnabled(true);
    button->setColor({166, 166, 166});
    Scale9Sprite* s = plate(Rect(10, 10, 20, 10));
    s->setPreferredSize({325, 88});
    button->addChild(s);
    scene->addChild(button);
    runFrames(1);
    // The canvas is a local of this test, so the director must let go of it before it is
    // destroyed.
    director().setCanvas(nullptr);
    ASSERT_EQ(canvas.textures.size(), 9u);
    EXPECT_TRUE(std::all_of(canvas.textures.begin(), canvas.textures.end(),
                            [](const auto& c) { return c.tint == Color4B(166, 166, 166, 255); }));
}

TEST_F(Scale9Test, AnotherPictureKeepsTheSizeAndTheCapDistances) {
    Scale9Sprite* s = plate(Rect(10, 5, 20, 15));  // left 10, top 5, right 10, bottom 10
    s->setPreferredSize({200, 100});
    Texture* other = Texture::create("other.png", 60, 50);
    s->setTexture(other);
    EXPECT_EQ(s->texture(), other);
    EXPECT_EQ(s->contentSize(), Size(200, 100));
    EXPECT_EQ(s->originalSize(), Size(60, 50));
    // The distances to the edges are kept, not the centre's size: 60 − 10 − 10 = 40 and 50 − 5 −
    // 10 = 35.
    EXPECT_EQ(s->capInsets(), Rect(10, 5, 40, 35));
    std::vector<Piece> pieces = s->layoutPieces();
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[8].source, Rect(50, 40, 10, 10));  // bottom-right corner of the new picture
    EXPECT_EQ(pieces[8].dest, Rect(190, 0, 10, 10));

    // The cast gives the null its pointer type for overload resolution. A null texture leaves the
    // current picture in place.
    s->setTexture(static_cast<Texture*>(nullptr));
    EXPECT_EQ(s->texture(), other);
}

TEST_F(Scale9Test, MissingPictureIsAnEmptyNode) {
    Scale9Sprite* s = Scale9Sprite::create("nowhere/global_9_4.png", Rect(10, 10, 20, 20));
    ASSERT_NE(s, nullptr);
    s->setPreferredSize({580, 380});
    EXPECT_TRUE(s->layoutPieces().empty());
}

}  // namespace
}  // namespace engine::testing
