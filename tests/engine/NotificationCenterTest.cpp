/*
 * Exercises the shared notification centre: observers are added under a target and a name, posts
 * are made, and the tests check which callbacks ran, in what order and with what data. Most
 * callbacks append a label to one list, so a single comparison covers both order and omissions.
 * The centre is one instance for the whole process, which is why the fixture empties it before and
 * after each test. Later tests change the observer list from inside a running post and let a
 * callback release the posted object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NotificationCenter.h"
#include "engine/Value.h"
#include "tests/engine/EngineTest.h"

namespace engine {
namespace {

class NotificationCenterTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        center().removeAllObservers();
    }
    // The registered lambdas hold this fixture and locals of the test body by reference. They have
    // to be gone before the fixture is destroyed, or a later post would call into dead memory.
    void TearDown() override {
        center().removeAllObservers();
        EngineTest::TearDown();
    }
    static NotificationCenter& center() { return NotificationCenter::instance(); }

    // Registers an observer that records "<label>" in calls each time it runs.
    void record(const void* target, const std::string& name, const std::string& label) {
        // The label is captured by value, because the callback runs long after this call's
        // argument has ended.
        center().addObserver(target, name, [this, label](Ref*) { calls.push_back(label); });
    }

    std::vector<std::string> calls;
    // Only the addresses matter: they serve as target identities and the values are never read.
    int menu = 0, shop = 0, game = 0;  // stand-ins for observing nodes
};

TEST_F(NotificationCenterTest, PostReachesObserversOfTheNameInOrderWithItsData) {
    std::vector<Value> seen;
    center().addObserver(&shop, "afterPurchase", [&](Ref* data) { seen.push_back(unbox(data)); });
    center().addObserver(&menu, "afterPurchase",
                         [&](Ref* data) { seen.push_back(unbox(data).asValueMap().at("kind")); });
    record(&game, "afterLoginSuc", "game");

    Value purchase(ValueMap{{"result", true}, {"kind", 3}});
    // The return value is the number of observers run, here the two under this name. The first
    // stores the whole map and the second only its "kind", which gives the purchase followed by 3.
    EXPECT_EQ(center().postNotification("afterPurchase", BoxedValue::create(purchase)), 2u);
    EXPECT_EQ(seen, (std::vector<Value>{purchase, Value(3)}));
    EXPECT_TRUE(calls.empty());

    EXPECT_EQ(center().postNotification("afterLoginSuc"), 1u);
    EXPECT_EQ(center().postNotification("nobody listens"), 0u);
    EXPECT_EQ(calls, std::vector<std::string>{"game"});
}

TEST_F(NotificationCenterTest, RemovalIsPerTargetAndNameAndReAddingReplaces) {
    record(&menu, "afterLoginSuc", "menu success");
    record(&menu, "afterLoginFail", "menu fail");
    record(&shop, "afterLoginSuc", "shop success");
    record(&menu, "afterLoginSuc", "menu success again");  // replaces, moves to the end

    center().postNotification("afterLoginSuc");
    EXPECT_EQ(calls, (std::vector<std::string>{"shop success", "menu success again"}));

    calls.clear();
    // Only the shop's entry under this one name goes, so the menu's observer of the same name
    // still answers the next post.
    center().removeObserver(&shop, "afterLoginSuc");
    center().postNotification("afterLoginSuc");
    center().postNotification("afterLoginFail");
    EXPECT_EQ(calls, (std::vector<std::string>{"menu success again", "menu fail"}));

    calls.clear();
    // Without a name, the removal covers both names the menu was registered under.
    center().removeAllObservers(&menu);
    EXPECT_FALSE(center().hasObserver(&menu, "afterLoginFail"));
    center().postNotification("afterLoginSuc");
    center().postNotification("afterLoginFail");
    EXPECT_TRUE(calls.empty());
}

TEST_F(NotificationCenterTest, ChangesDuringAPostApplyAtOnceToRemovalsAndNextPostToAdditions) {
    // The first observer removes itself, a later observer and all of a
    // third target, and adds a new one; nested posts see the same rules.
    center().addObserver(&menu, "videocallback", [this](Ref*) {
        calls.push_back("menu");
        center().removeObserver(&menu, "videocallback");
        center().removeObserver(&shop, "videocallback");
        center().removeAllObservers(&game);
        // Registers again the target and name removed two lines above. The new entry must not run
        // in the post still in progress, otherwise "shop added" would appear in the first list.
        record(&shop, "videocallback", "shop added");
        // A nested post runs its observers before it returns. The game's observer was dropped two
        // steps earlier, so only "nested" is recorded.
        center().postNotification("updateQiaodao");
    });
    record(&shop, "videocallback", "shop removed");
    record(&game, "videocallback", "game removed");
    center().addObserver(&game, "updateQiaodao", [this](Ref*) { calls.push_back("never: removed first"); });
    center().addObserver(&shop, "updateQiaodao", [this](Ref*) {
        calls.push_back("nested");
        center().removeObserver(&shop, "updateQiaodao");
    });

    // Four observers had this name at some moment, yet the count is 1: two were removed before
    // their turn and the added one waits for the next post.
    EXPECT_EQ(center().postNotification("videocallback"), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"menu", "nested"}));

    calls.clear();
    // Now only "shop added" is left under this name. The other name has no observers at all, since
    // the nested one removed itself.
    center().postNotification("videocallback");
    center().postNotification("updateQiaodao");
    EXPECT_EQ(calls, std::vector<std::string>{"shop added"});
    EXPECT_FALSE(center().hasObserver(&menu, "videocallback"));
}

TEST_F(NotificationCenterTest, DataOutlivesAnObserverDroppingTheLastReference) {
    const std::size_t before = Ref::liveObjects();
    BoxedValue* data = BoxedValue::create(Value(1));
    data->retain();
    AutoreleasePool::instance().drain();  // only our reference is left

    // This callback gives up the test's only reference while another observer still has to read
    // the object. The post therefore has to hold a reference of its own until the last callback
    // has run.
    center().addObserver(&menu, "afterPullInAppInfo", [](Ref* d) { d->release(); });
    int seen = 0;
    center().addObserver(&shop, "afterPullInAppInfo", [&](Ref* d) { seen = unbox(d).asInt(); });
    center().postNotification("afterPullInAppInfo", data);

    EXPECT_EQ(seen, 1);
    // No drain happens after the post, so the count returns to its start only if the object is
    // already freed when the post returns.
    EXPECT_EQ(Ref::liveObjects(), before);
}

}  // namespace
}  // namespace engine
