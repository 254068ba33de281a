/*
 * Checks labels from both ends: the size they work out when text or dimensions change, and the
 * draw calls they make. The fixture runs an empty scene with a RecordingCanvas set on the
 * director; a drawing test adds its label to that scene, runs one frame and reads the recorded
 * texts or textures. Size checks need no frame.
 */
#include "EngineTest.h"
#include "RecordingCanvas.h"
#include "engine/Label.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

class LabelTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
        director().setCanvas(&canvas);
        runFrames(1);
    }
    void TearDown() override {
        // The canvas is a member of this fixture, so the director must drop its pointer before the
        // fixture is destroyed.
        director().setCanvas(nullptr);
        EngineTest::TearDown();
    }
    void drawOneFrame() {
        // Cleared first, so the record holds this frame's calls only.
        canvas.clear();
        runFrames(1);
    }

    RecordingCanvas canvas;
    Scene* scene = nullptr;
};

// Measures every character as 10 × 20, so sizes are easy to state.
class FixedMeasurer : public TextMeasurer {
  public:
    Size measure(const TextDraw& text) const override {
        return {10.0f * static_cast<float>(text.text.size()), text.text.empty() ? 0.0f : 20.0f};
    }
};

TEST_F(LabelTest, FontLabelSizesThroughTheMeasurerUnlessDimensionsAreGiven) {
    FixedMeasurer measurer;
    // The measurer is shared state and points at a local object, so it must be unset before the
    // test ends. The checks in between are EXPECTs, which do not return early and skip that.
    setTextMeasurer(&measurer);
    Label* free = Label::createWithSystemFont("Score", "Arial", 24);
    EXPECT_EQ(free->contentSize(), Size(50, 20));
    free->setString("Score 120");
    EXPECT_EQ(free->contentSize(), Size(90, 20));

    // A height of 0 leaves that side to the measurer: 150 wide as given, 20 high as measured.
    Label* boxed = Label::createWithTTF("abc", "fonts/main.ttf", 30, {150, 0}, TextAlignH::Center);
    EXPECT_EQ(boxed->contentSize(), Size(150, 20));
    EXPECT_TRUE(boxed->textDraw().wrap);
    boxed->setDimensions(150, 60);
    EXPECT_EQ(boxed->contentSize(), Size(150, 60));
    setTextMeasurer(nullptr);

    // The built-in estimate: 0.6 em per character, 1.25 em per line.
    Label* estimated = Label::createWithSystemFont("abcde\nab", "Arial", 20);
    // The longer line has 5 characters: 5 × 0.6 × 20 = 60 wide. Two lines give 2 × 1.25 × 20 = 50
    // high.
    EXPECT_EQ(estimated->contentSize(), Size(60, 50));
}

TEST_F(LabelTest, DrawsItsTextInItsBoxWithColourEffectsAndOpacity) {
    Label* label = Label::createWithSystemFont("Hi", "Arial", 28, {}, TextAlignH::Right, TextAlignV::Center);
    label->setTextColor({117, 78, 61, 255});
    label->setOpacity(102);
    label->enableOutline({0, 0, 0, 255}, 2);
    label->enableBold();
    scene->addChild(label);
    drawOneFrame();
    ASSERT_EQ(canvas.texts.size(), 1u);
    const TextDraw& text = canvas.texts[0];
    EXPECT_EQ(text.text, "Hi");
    EXPECT_EQ(text.font, "Arial");
    EXPECT_EQ(text.fontSize, 28);
    EXPECT_EQ(text.box, Rect({0, 0}, label->contentSize()));
    EXPECT_EQ(text.alignH, TextAlignH::Right);
    EXPECT_EQ(text.alignV, TextAlignV::Center);
    // Opacity scales the alpha, 255 × 102 / 255 = 102, and does the same to the outline.
    EXPECT_EQ(text.color, Color4B(117, 78, 61, 102));
    EXPECT_TRUE(text.outline);
    EXPECT_EQ(text.outlineColor.a, 102);
    EXPECT_TRUE(text.bold);
}

TEST_F(LabelTest, CharMapDrawsOneStripCellPerCharacter) {
    // Ten digits of 12 × 20 side by side, as the game's number strips are.
    Label* label = Label::createWithCharMap(Texture::create("digits.webp", 120, 20), 12, 20, '0');
    label->setString("307");
    label->setColor({60, 60, 60});
    EXPECT_EQ(label->contentSize(), Size(36, 20));
    scene->addChild(label);
    drawOneFrame();
    ASSERT_EQ(canvas.textures.size(), 3u);
    // A cell's x is the character's distance from '0' times 12: '3' gives 36, '0' gives 0 and '7'
    // gives 84.
    const float expectedCellX[] = {36, 0, 84};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(canvas.textures[i].source, Rect(expectedCellX[i], 0, 12, 20)) << i;
        EXPECT_EQ(canvas.textures[i].dest, Rect(12.0f * static_cast<float>(i), 0, 12, 20)) << i;
        EXPECT_EQ(canvas.textures[i].tint, Color4B(60, 60, 60, 255)) << i;
    }

    // A character the strip lacks keeps its place but draws nothing.
    label->setString("-5");
    EXPECT_EQ(label->contentSize(), Size(24, 20));
    drawOneFrame();
    ASSERT_EQ(canvas.textures.size(), 1u);
    // '5' is cut from 5 × 12 = 60 and lands at x 12, because '-' still fills the first place.
    EXPECT_EQ(canvas.textures[0].source, Rect(60, 0, 12, 20));
    EXPECT_EQ(canvas.textures[0].dest, Rect(12, 0, 12, 20));
}

TEST_F(LabelTest, CharMapOfAMissingImageIsEmptyAndSafe) {
    Label* label = Label::createWithCharMap("nowhere/digits.webp", 0, 0, '0');
    // A missing image still yields a label, so its text can be set as usual; it just draws no
    // cells.
    ASSERT_NE(label, nullptr);
    label->setString("42");
    scene->addChild(label);
    drawOneFrame();
    EXPECT_TRUE(canvas.textures.empty());
}

}  // namespace
}  // namespace engine::testing
