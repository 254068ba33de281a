/*
 * Checks object lifetime by comparing the number of live objects before and after. A created
 * object belongs to the autorelease pool at first, and each runFrames call drains that pool, so
 * whatever nobody else holds disappears at the end of the frame.
 */
#include "engine/Node.h"
#include "engine/Ref.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

using RefTest = testing::EngineTest;

class Picky : public Node {
  public:
    bool init(bool accept) { return accept && Node::init(); }
};

TEST_F(RefTest, RefusedInitFreesTheObjectAndReturnsNull) {
    const std::size_t before = Ref::liveObjects();
    // The refused object is gone at once; no frame is needed to free it.
    EXPECT_EQ(createObject<Picky>(false), nullptr);
    EXPECT_EQ(Ref::liveObjects(), before);
    EXPECT_NE(createObject<Picky>(true), nullptr);
    // Nobody keeps the accepted object, so this drain frees it.
    runFrames(1);
    EXPECT_EQ(Ref::liveObjects(), before);
}

TEST_F(RefTest, PtrAndParentsKeepObjectsAcrossTheDrain) {
    const std::size_t before = Ref::liveObjects();
    Ptr<Node> kept = Node::create();
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    // Without this reference the drain would free the parent and its child, and the checks below
    // would read dead objects.
    Ptr<Node> keptParent = parent;
    runFrames(1);
    // The pool has given up its share, so one reference remains: the Ptr here, the parent for the
    // child.
    EXPECT_EQ(kept->referenceCount(), 1u);
    EXPECT_EQ(child->referenceCount(), 1u);
    EXPECT_EQ(child->parent(), parent);
    kept.reset();
    keptParent.reset();  // frees the parent, which frees its child
    EXPECT_EQ(Ref::liveObjects(), before);
}

TEST_F(RefTest, ObjectsAutoreleasedDuringADrainWaitForTheNextOne) {
    const std::size_t before = Ref::liveObjects();
    // A node whose destruction creates another autoreleased node.
    struct Spawner : Node {
        ~Spawner() override { Node::create(); }
    };
    createObject<Spawner>();
    runFrames(1);
    // The spawner is gone, but the node its destructor made during that drain is still alive,
    // which leaves one extra object until the next frame.
    EXPECT_EQ(Ref::liveObjects(), before + 1);
    runFrames(1);
    EXPECT_EQ(Ref::liveObjects(), before);
}

}  // namespace
}  // namespace engine
