/*
 * Plays skeleton animations in a running scene and checks when they report completion, when they
 * remove themselves and what they log. The tests set a listener and an animation, add the node to
 * the scene and then advance it by whole frames of 1/60 s. Failed loads follow the same path: the
 * node exists, refuses the animation and completes on the next frame.
 */
#include "EngineTest.h"
#include "RecordingCanvas.h"
#include "TempDir.h"
#include "engine/Log.h"
#include "engine/SkeletonNode.h"

namespace engine::testing {
namespace {

class SkeletonNodeTest : public EngineTest {
  protected:
    // The frame run here passes before a test adds its node, so it does not count towards any
    // animation.
    void SetUp() override {
        EngineTest::SetUp();
        scene = Scene::create();
        director().runWithScene(scene);
        runFrames(1);
    }
    Scene* scene = nullptr;
};

TEST_F(SkeletonNodeTest, PlaysTheUndoAnimationForItsDurationThenRemovesItself) {
    for (const char* file : {"undo.json", "undo2.json"}) {
        std::string json = std::string(VORTALIN_SOURCE_DIR) + "/assets/spine/" + file;
        // A new capture for each file, so the check for an empty log at the end concerns that file
        // alone.
        LogCapture log;
        SkeletonNode* undo = SkeletonNode::createWithJsonFile(json, "spine/undo2.atlas", 1);
        ASSERT_TRUE(undo->hasAnimation("undo")) << file;
        const float duration = undo->animationDuration("undo");
        EXPECT_GT(duration, 0.3f) << file;
        int completions = 0;
        undo->setCompleteListener([&](SkeletonNode*, const std::string& name) {
            EXPECT_EQ(name, "undo");
            ++completions;
        });
        undo->setRemoveOnComplete(true);
        ASSERT_TRUE(undo->setAnimation(0, "undo", false));
        scene->addChild(undo, 103, 137);

        RecordingCanvas canvas;
        director().setCanvas(&canvas);
        // Rounded to the nearest frame. The three runs below add up to this number: 31 frames
        // would be 15, then 15, then 1.
        const int frames = static_cast<int>(duration * 60 + 0.5f);
        runFrames(frames / 2);
        // The canvas lives for one pass of the loop, so it is detached while it still exists.
        director().setCanvas(nullptr);
        EXPECT_FALSE(canvas.polygons.empty()) << file;
        EXPECT_EQ(completions, 0) << file;
        // Stops one frame short, which pins completion and removal to the very last frame.
        runFrames(frames - frames / 2 - 1);
        EXPECT_EQ(completions, 0) << file;
        EXPECT_NE(scene->getChildByTag(137), nullptr) << file;
        runFrames(1);
        EXPECT_EQ(completions, 1) << file;
        // Looked up by tag, because the node may already be freed once the scene has dropped it.
        EXPECT_EQ(scene->getChildByTag(137), nullptr) << file;
        runFrames(10);
        EXPECT_EQ(completions, 1) << file;
        EXPECT_TRUE(log.lines().empty()) << file;
    }
}

TEST_F(SkeletonNodeTest, ALoopReportsEachPass) {
    TempDir dir;
    // A duration of 0.25 s is 15 frames, so 60 frames make four passes. With no parts there is
    // nothing to draw, and the duration alone drives the loop.
    dir.write("spin.json", R"({"animations": {"spin": {"duration": 0.25, "parts": []}}})");
    SkeletonNode* node = SkeletonNode::createWithJsonFile(dir.file("spin.json"), "", 1);
    int passes = 0;
    node->setCompleteListener([&](SkeletonNode*, const std::string&) { ++passes; });
    node->setAnimation(0, "spin", true);
    scene->addChild(node);
    runFrames(60);
    EXPECT_EQ(passes, 4);
    EXPECT_TRUE(node->isPlaying());
}

TEST_F(SkeletonNodeTest, BadFilesAndUnknownNamesCompleteAtOnceWithALogLine) {
    TempDir dir;
    dir.write("broken.json", R"({"animations": {"undo": )");
    struct Case {
        std::string file, animation;
    };
    // Three ways to fail: no file, JSON cut off in the middle, and a good file that lacks the
    // animation asked for.
    const Case cases[] = {{dir.file("missing.json"), "undo"},
                          {dir.file("broken.json"), "undo"},
                          {std::string(VORTALIN_SOURCE_DIR) + "/assets/spine/undo.json", "redo"}};
    for (const Case& c : cases) {
        LogCapture log;
        // Held here: it removes itself, and the test looks at it afterwards.
        Ptr<SkeletonNode> node = SkeletonNode::createWithJsonFile(c.file, "", 1);
        ASSERT_TRUE(node);
        EXPECT_FALSE(node->setAnimation(0, c.animation, false));
        int completions = 0;
        // Set after setAnimation has already failed, so the completion must arrive with the next
        // frame and not from inside that call.
        node->setCompleteListener([&](SkeletonNode*, const std::string&) { ++completions; });
        node->setRemoveOnComplete(true);
        scene->addChild(node.get());
        runFrames(1);
        EXPECT_EQ(completions, 1) << c.file;
        EXPECT_EQ(node->parent(), nullptr) << c.file;
        EXPECT_GE(log.lines().size(), 1u) << c.file;
    }
}

}  // namespace
}  // namespace engine::testing
