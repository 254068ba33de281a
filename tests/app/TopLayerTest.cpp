/*
 * Runs the overlay's timers frame by frame and counts the server checks it would make. The overlay
 * takes its conditions from shared state, namely login state, bonus state, the video flag and the
 * out-of-sync code, so a test sets these first and then lets frames pass. The cases cover the
 * first checks after login, their retries, one very long frame, and the popups that hold the
 * checks back while the data is out of sync.
 */
#include "app/TopLayer.h"
#include "tests/widgets/ShellTest.h"
#include "widgets/OutOfSyncPopups.h"

namespace {

// The overlay with its server checks counted instead of sent.
class CountingTopLayer : public TopLayer {
  public:
    int todayBonusRequests = 0;
    int videoRequests = 0;

  protected:
    void requestTodayBonus() override { ++todayBonusRequests; }
    void requestVideoNum(int kind) override {
        EXPECT_EQ(kind, 0);
        ++videoRequests;
    }
};

class TopLayerTest : public shelltest::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        overlay_ = engine::createObject<CountingTopLayer>();
        ASSERT_TRUE(director().setTopLayer(overlay_));
    }
    static hGameControl& control() { return *hGameControl::getInstance(); }

    CountingTopLayer* overlay_ = nullptr;
};

TEST_F(TopLayerTest, FirstChecksRunATenthOfASecondAfterLoginSucceeds) {
    control().m_eLoginState = eLoginState_Logging;
    // Ten seconds at 60 frames a second. The full-check timer must stand still while login is
    // pending, though the day's elapsed time goes on counting.
    runFrames(600);
    EXPECT_EQ(overlay_->todayBonusRequests, 0);
    EXPECT_EQ(overlay_->videoRequests, 0);
    EXPECT_FLOAT_EQ(overlay_->m_fFullCheckTimer, TopLayer::kFullCheckInitial);
    EXPECT_NEAR(control().m_fTodayElapsed, 10.0f, 1e-3);

    control().m_eLoginState = eLoginState_Success;
    // The full-check timer starts 0.1 seconds short of its limit, so 5 frames are too few and 8
    // frames, 0.133 seconds, are enough.
    runFrames(5);  // 0.083 s
    EXPECT_EQ(overlay_->todayBonusRequests, 0);
    runFrames(3);
    EXPECT_EQ(overlay_->todayBonusRequests, 1);
    EXPECT_EQ(overlay_->videoRequests, 1);
    // The next checks wait for the 30-s retries.
    runFrames(60 * 29);
    EXPECT_EQ(overlay_->todayBonusRequests, 1);
    EXPECT_EQ(overlay_->videoRequests, 1);
    // Together with the 29 seconds before, this makes 31 and passes the 30-second retry once.
    runFrames(60 * 2);
    EXPECT_EQ(overlay_->todayBonusRequests, 2);
    EXPECT_EQ(overlay_->videoRequests, 2);
}

// The request counts are totals over the 30-second retry and the full check, which both fall into
// the same long frame.
struct StallCase {
    eTodayBonusState bonusState;
    int videoChecked;
    int todayBonusRequests;
    int videoRequests;
    float videoTimerAfter;
};

class TopLayerStallTest : public TopLayerTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(TopLayerStallTest, OneLongFrameFiresTheChecksWhoseConditionsHold) {
    const StallCase c = GetParam();
    control().m_eLoginState = eLoginState_Success;
    control().setTodayBonusState(c.bonusState);
    control().m_nVideoNumChecked = c.videoChecked;
    director().drawFrame(31);
    // The full check (1799.9 + 31 > 1800) adds one of each.
    EXPECT_EQ(overlay_->todayBonusRequests, c.todayBonusRequests);
    EXPECT_EQ(overlay_->videoRequests, c.videoRequests);
    // A timer that fired is back at 0. One whose retry was held back by the flag keeps the whole
    // 31 seconds.
    EXPECT_FLOAT_EQ(overlay_->m_fVideoCheckTimer, c.videoTimerAfter);
    EXPECT_FLOAT_EQ(overlay_->m_fCheckInPollTimer, 0);
    EXPECT_FLOAT_EQ(overlay_->m_fFullCheckTimer, 0);
}

// An unknown bonus state allows the bonus retry, so 1 + 1 = 2 requests; available or taken leaves
// only the full check's one. A video flag of 0 or 1 decides in the same way for the video
// requests.
INSTANTIATE_TEST_SUITE_P(Flags, TopLayerStallTest,
                         ::testing::Values(StallCase{eTodayBonus_Unknown, 0, 2, 2, 0},
                                           StallCase{eTodayBonus_Available, 0, 1, 2, 0},
                                           StallCase{eTodayBonus_Unknown, 1, 2, 1, 31},
                                           StallCase{eTodayBonus_Taken, 1, 1, 1, 31}));

TEST_F(TopLayerTest, VideoCheckFollowsAsSoonAsItsFlagDrops) {
    control().m_eLoginState = eLoginState_Success;
    control().m_nVideoNumChecked = 1;
    // The first frame triggers the full check. The video timer then runs past 30 seconds with its
    // retry held back by the flag, so it is already due when the flag drops and needs just one
    // more frame.
    runFrames(40, 1.0f);
    EXPECT_EQ(overlay_->videoRequests, 1);  // the full check only
    control().m_nVideoNumChecked = 0;
    runFrames(1, 1.0f);
    EXPECT_EQ(overlay_->videoRequests, 2);
}

struct OutOfSyncCase {
    int code;
    int tag;
    const char* popup;
};

class TopLayerOutOfSyncTest : public TopLayerTest, public ::testing::WithParamInterface<OutOfSyncCase> {
  protected:
    static int countTagged(engine::Node* scene, int tag) {
        int n = 0;
        // Counts direct children only; the comparison adds 1 for each match.
        for (engine::Node* child : scene->children()) n += child->tag() == tag;
        return n;
    }
};

TEST_P(TopLayerOutOfSyncTest, OnePopupPerSceneWhileTheFlagStaysAndNoChecksGoOut) {
    const OutOfSyncCase c = GetParam();
    control().m_eLoginState = eLoginState_Success;
    netSdk_.setOutSync(c.code);
    // The flag is up during all 120 frames, yet the popup must be added only once and not once a
    // frame.
    runFrames(120);
    ASSERT_EQ(countTagged(scene_, c.tag), 1);
    EXPECT_EQ(scene_->getChildByTag(c.tag)->typeName(), c.popup);
    EXPECT_EQ(scene_->getChildByTag(c.tag)->localZOrder(), c.tag);
    EXPECT_TRUE(director().isPaused());
    EXPECT_EQ(overlay_->todayBonusRequests, 0);
    EXPECT_FLOAT_EQ(overlay_->m_fFullCheckTimer, TopLayer::kFullCheckInitial);
    // Two seconds are counted although the director is paused, while the full-check timer above
    // has not moved.
    EXPECT_NEAR(control().m_fTodayElapsed, 2.0f, 1e-3);

    // The popup belonged to the old scene, so with the flag still up the new scene must get one of
    // its own.
    engine::Scene* next = engine::Scene::create();
    director().replaceScene(next);
    runFrames(30);
    EXPECT_EQ(countTagged(next, c.tag), 1);

    NetHandler::getSingleton()->clearHttpCacheOutSync();
    // The full-check timer was held at its start value, so 8 frames carry it over the last 0.1
    // seconds and the checks resume.
    runFrames(8);
    EXPECT_EQ(overlay_->todayBonusRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, TopLayerOutOfSyncTest,
                         ::testing::Values(OutOfSyncCase{-999, 90001, "UserIdInvalidLayer"},
                                           OutOfSyncCase{3, 90000, "DataInvalidLayer"}));

TEST_F(TopLayerTest, DataInvalidPopupIsMarkedAsAModalCover) {
    netSdk_.setOutSync(1);
    runFrames(1);
    ASSERT_NE(scene_->getChildByTag(DataInvalidLayer::kTag), nullptr);
    // The lookup by name must reach the very node that carries the popup's tag.
    EXPECT_EQ(scene_->getChildByName("TIPS"), scene_->getChildByTag(DataInvalidLayer::kTag));
}

}  // namespace
