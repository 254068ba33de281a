/*
 * Checks how sprites, their named frames and frame animations behave, with pictures written to a
 * temporary folder and a canvas that records draw calls instead of painting. A test puts nodes
 * into the running scene, steps the director by whole frames, then reads the recorded calls or
 * asks the sprite which frame it shows. The frame and texture caches are shared singletons, so the
 * fixture empties both before and after a test. The animation fixture builds on the first one and
 * adds four frames and a sprite.
 */
#include "EngineTest.h"
#include "ImageFiles.h"
#include "RecordingCanvas.h"
#include "TempDir.h"
#include "engine/Animation.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

class SpriteTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        SpriteFrameCache::instance().removeAll();
        TextureCache::instance().removeAll();
        scene = Scene::create();
        director().runWithScene(scene);
        director().setCanvas(&canvas);
        runFrames(1);
    }
    void TearDown() override {
        // The canvas is a member of this fixture, so the director must let go of its address
        // before the fixture is destroyed.
        director().setCanvas(nullptr);
        SpriteFrameCache::instance().removeAll();
        TextureCache::instance().removeAll();
        EngineTest::TearDown();
    }
    // Draws one frame and keeps only what it drew.
    void drawOneFrame() {
        canvas.clear();
        runFrames(1);
    }

    TempDir dir;
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        dir.write(name, bytes);
        return dir.file(name);
    }
    RecordingCanvas canvas;
    Scene* scene = nullptr;
};

TEST_F(SpriteTest, FramesRegisteredByNameAreFoundByThatName) {
    std::string file = writeFile("game/block3.png", pngHeader(80, 40));
    SpriteFrame* frame = SpriteFrameCache::instance().addImageAsFrame(file, "game_img_block3_1");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->rect(), Rect(0, 0, 80, 40));
    EXPECT_EQ(SpriteFrameCache::instance().getSpriteFrameByName("game_img_block3_1"), frame);
    // A second registration under the same name does not load anything again.
    EXPECT_EQ(SpriteFrameCache::instance().addImageAsFrame("elsewhere.png", "game_img_block3_1"), frame);
    EXPECT_EQ(SpriteFrameCache::instance().getSpriteFrameByName("game_img_block4_1"), nullptr);

    Sprite* sprite = Sprite::createWithSpriteFrameName("game_img_block3_1");
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_EQ(sprite->contentSize(), Size(80, 40));

    // Same texture, smaller rectangle: the two frames differ only in the region they cover, so a
    // check by texture alone could not tell them apart.
    SpriteFrame* replacement = SpriteFrame::create(frame->texture(), Rect(0, 0, 10, 10));
    SpriteFrameCache::instance().addSpriteFrame(replacement, "game_img_block3_1");
    EXPECT_EQ(SpriteFrameCache::instance().getSpriteFrameByName("game_img_block3_1"), replacement);
    // The sprite built from the old frame keeps its texture alive.
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
}

TEST_F(SpriteTest, DrawsItsRegionWithDisplayedColourFlipsAndBlend) {
    Texture* texture = TextureCache::instance().addImage(writeFile("sheet.png", pngHeader(64, 64)));
    Node* parent = Node::create();
    parent->setCascadeOpacityEnabled(true);
    // The parent passes its opacity down, so the sprite's own full opacity comes out as 128 in the
    // tint, while its colour stays as set.
    parent->setOpacity(128);
    Sprite* sprite = Sprite::createWithTexture(texture, Rect(16, 8, 32, 24));
    sprite->setColor({255, 0, 100});
    sprite->setFlippedX(true);
    sprite->setBlendMode(BlendMode::Additive);
    parent->addChild(sprite);
    scene->addChild(parent);

    drawOneFrame();
    ASSERT_EQ(canvas.textures.size(), 1u);
    const auto& call = canvas.textures[0];
    EXPECT_EQ(call.source, Rect(16, 8, 32, 24));
    // The destination is in the sprite's own space and starts at (0, 0); the position is carried
    // by the transform instead.
    EXPECT_EQ(call.dest, Rect(0, 0, 32, 24));
    EXPECT_EQ(call.tint, Color4B(255, 0, 100, 128));
    EXPECT_TRUE(call.flipX);
    EXPECT_FALSE(call.flipY);
    EXPECT_EQ(call.blend, BlendMode::Additive);
    // Anchor (0.5, 0.5): the region's centre sits on the position.
    EXPECT_EQ(call.transform.apply({16, 12}), Vec2(0, 0));

    // A stretched sprite draws its region over the whole content size.
    sprite->setContentSize({100, 50});
    drawOneFrame();
    ASSERT_EQ(canvas.textures.size(), 1u);
    EXPECT_EQ(canvas.textures[0].dest, Rect(0, 0, 100, 50));
}

TEST_F(SpriteTest, MissingPictureGivesAnEmptySpriteThatDrawsNothing) {
    LogCapture log;
    Sprite* fromFile = Sprite::create("nowhere/missing.webp");
    Sprite* fromName = Sprite::createWithSpriteFrameName("no_such_frame");
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromName, nullptr);
    EXPECT_EQ(fromFile->contentSize(), Size(0, 0));
    // The failed lookup must be reported, but exactly once for each sprite.
    EXPECT_EQ(log.count("missing.webp"), 1);
    EXPECT_EQ(log.count("no_such_frame"), 1);
    scene->addChild(fromFile);
    scene->addChild(fromName);
    drawOneFrame();
    EXPECT_TRUE(canvas.textures.empty());
}

class AnimateTest : public SpriteTest {
  protected:
    // Cuts a 40 × 10 picture into four frames side by side, at x = 0, 10, 20 and 30. The sprite
    // starts on frame 3, which none of the animations below contain, so a restored original cannot
    // be mistaken for an animation frame.
    void SetUp() override {
        SpriteTest::SetUp();
        Texture* texture = TextureCache::instance().addImage(writeFile("anim.png", pngHeader(40, 10)));
        for (int i = 0; i < 4; ++i)
            frames.push_back(SpriteFrame::create(texture, Rect(10.0f * static_cast<float>(i), 0, 10, 10)));
        sprite = Sprite::createWithSpriteFrame(frames[3].get());
        scene->addChild(sprite);
    }
    // The index of the frame the sprite shows, or -1.
    int shownFrame() const {
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (sprite->isFrameDisplayed(frames[i].get())) return static_cast<int>(i);
        return -1;
    }

    std::vector<Ptr<SpriteFrame>> frames;  // outlive the frames' autorelease
    Sprite* sprite = nullptr;
};

TEST_F(AnimateTest, EachFrameShowsForItsDelayAndTheLastOneStays) {
    Animation* animation = Animation::create({frames[0].get(), frames[1].get(), frames[2].get()}, 0.1f, 2);
    Animate* animate = Animate::create(animation);
    // Three pictures of 0.1 s, played twice: 3 × 0.1 × 2 = 0.6.
    EXPECT_FLOAT_EQ(animate->duration(), 0.6f);
    sprite->runAction(animate);

    // Frame k of the action's clock is k/60 s; each picture lasts six frames.
    std::vector<int> shown;
    for (int k = 1; k <= 40; ++k) {
        runFrames(1);
        shown.push_back(shownFrame());
    }
    // Frames 1 to 5 show picture 0, frame 6 switches to 1, frame 12 to 2, and frame 18 starts the
    // second loop at 0. At frame 36 the formula would wrap to 0 again, so the end is checked
    // separately.
    for (int k = 1; k <= 35; ++k) EXPECT_EQ(shown[k - 1], (k / 6) % 3) << "frame " << k;
    // Done at 0.6 s (frame 36), showing the last picture.
    for (int k = 36; k <= 40; ++k) EXPECT_EQ(shown[k - 1], 2) << "frame " << k;
    EXPECT_EQ(sprite->numberOfRunningActions(), 0u);
}

TEST_F(AnimateTest, RestoresTheOriginalFrameWhenDoneOrStopped) {
    // Held by a Ptr because the same animation is used for a second action after many frames have
    // run.
    Ptr<Animation> animation = Animation::create({frames[0].get(), frames[1].get()}, 0.1f);
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(Animate::create(animation.get()));
    // One loop lasts 2 × 0.1 s, or 12 frames: 3 frames are still in picture 0, and 20 more are
    // well past the end.
    runFrames(3);
    EXPECT_EQ(shownFrame(), 0);
    runFrames(20);
    EXPECT_EQ(shownFrame(), 3);

    sprite->runAction(RepeatForever::create(Animate::create(animation.get())));
    // 8 frames are 0.13 s, inside the second picture, so the stop below comes in the middle of a
    // loop.
    runFrames(8);
    EXPECT_EQ(shownFrame(), 1);
    sprite->stopAllActions();
    EXPECT_EQ(shownFrame(), 3);
}

}  // namespace
}  // namespace engine::testing
