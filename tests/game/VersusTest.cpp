// The versus match on one device, driven through the message hub as the
// host would drive it: the stage choice, the network tick, the time gauge,
// the ends of a match, the result and the rematch.
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/ProgressTimer.h"
#include "hud/ResultLayer.h"
#include "native/MultiPlayerInfo.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "tests/support/GameTest.h"

namespace {

using game_testing::GameTest;

// Plays a whole versus match in one process, with the test standing in for both the opponent and
// the host. Incoming messages are handed to the hub, where they wait on a stack until the scene's
// network tick takes them, so a few frames are run before each effect is checked. What this side
// sends is read back from the recording host. A match goes from VersusWait to VersusMatched once
// the stage value arrives, then through the introduction to Ready.
class VersusTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        // The program wires the hub to the scene the same way.
        hNetworkMessage::Hooks& hooks = hNetworkMessage::hooks();
        // The hooks look the scene up on every call and keep no pointer, because newVersus
        // destroys and replaces it within a test.
        hooks.gameSceneExists = [] { return VortalinGame::isInstance(); };
        hooks.isPlayGame = [] {
            return VortalinGame::isInstance() && VortalinGame::getInstance()->isPlayGame();
        };
        hooks.gameOrder = [] {
            return VortalinGame::isInstance() ? VortalinGame::getInstance()->m_nGameOrder : 0;
        };
    }
    void TearDown() override {
        // The hub is a singleton that the next test will use again, so its hooks and queued
        // messages are cleared here.
        hNetworkMessage::hooks() = {};
        hub()->m_aMessageStack.clear();
        GameTest::TearDown();
    }
    // A fresh versus scene, as the main menu opens it.
    VortalinGame* newVersus() {
        VortalinGame::destroyInstance();
        // A message left from an earlier match would otherwise be taken by the new scene.
        hub()->m_aMessageStack.clear();
        return startGame(eGameMode_Versus);
    }
    hNetworkMessage* hub() { return hNetworkMessage::getInstance(); }
    std::vector<RecordingHost::Message>& sent() { return NativeUtil::recordingHost().messages; }
    bool wasSent(int code, int a) {
        // A match anywhere in the record counts, so a test clears the record first when it needs
        // to know that a message is new.
        for (const auto& m : sent())
            if (m.code == code && m.a == a) return true;
        return false;
    }

    // A match under way on the larger of the two stage values.
    VortalinGame* startMatch(int own, int enemy) {
        VortalinGame* game = newVersus();
        EXPECT_EQ(game->m_nGameOrder, eGameOrder_VersusWait);
        // This side's value has to be in place before the opponent's arrives, because the two are
        // then compared.
        hub()->m_nStageSelect = own;
        NativeUtil::recordingHost().clear();
        // Code 68 brings the opponent's stage value, and this side's answer is code 24.
        hub()->ReceiveIntMessage(68, enemy, 0);
        runFrames(4);
        EXPECT_EQ(game->m_nGameOrder, eGameOrder_VersusMatched);
        EXPECT_TRUE(wasSent(24, 0));
        // The 'e' message moves the matched pair on to the introduction.
        hub()->RiceiveGooglePlayMsg('e', 0);
        runFrames(4);
        return game;
    }
    std::string panel(VortalinGame* game, int tag) {
        auto* label = game->getChildByTag<engine::Label>(tag);
        return label ? label->string() : "(none)";
    }
};

TEST_F(VersusTest, BothSidesPlayTheLargerStageValueAndOutsideValuesAreClamped) {
    struct Case {
        int own, enemy, map;
    };
    // 500 is cut to 100, which then wins as the larger value. However low -3 is raised, it stays
    // below this side's 37.
    for (const Case& c : {Case{37, 52, 52}, Case{52, 37, 52}, Case{37, 500, 100}, Case{37, -3, 37}}) {
        VortalinGame* game = startMatch(c.own, c.enemy);
        EXPECT_EQ(hGameControl::getInstance()->m_nNowStage, c.map) << c.own << " " << c.enemy;
        EXPECT_GT(game->m_nTargetCount, 0);
        EXPECT_FALSE(game->m_aBall.empty());
        EXPECT_EQ(panel(game, hudtag::kVersusMyPanel), "0/" + std::to_string(game->m_nTargetCount));
        // 1.3 s are 78 frames, so 80 run just past the end of the introduction.
        runFrames(80);  // the introduction lasts 1.3 s
        EXPECT_EQ(game->m_nGameOrder, eGameOrder_Ready);
        EXPECT_EQ(game->getChildByTag(hudtag::kTouchDim), nullptr);
    }
}

TEST_F(VersusTest, TheGaugeSendsChangedScoresBlinksUnderTenPercentAndEndsOnThe121stSecond) {
    VortalinGame* game = startMatch(40, 40);
    // The score goes out on a tick of one second, so 62 frames are sure to include the first.
    runFrames(62);
    EXPECT_TRUE(wasSent(25, 0)) << "the first tick sends the score";
    NativeUtil::recordingHost().clear();
    runFrames(60);
    EXPECT_FALSE(wasSent(25, 0)) << "an unchanged score sends nothing";
    // Changing the score directly stands in for breaking blocks; the next tick has to notice the
    // difference and send it.
    hub()->m_pMeInfo->m_nMatchScore = 3;
    runFrames(60);
    EXPECT_TRUE(wasSent(25, 3));
    engine::ProgressTimer* bar = game->multiGauge();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getActionByTag(123), nullptr);
    // With these, about 113 s have gone by, past the 108 s at which a 120-second gauge falls to 10
    // %. The 600 frames further on lead to 123 s, beyond the end.
    runFrames(60 * 110);
    EXPECT_NE(bar->getActionByTag(123), nullptr) << bar->percentage();
    EXPECT_EQ(game->getChildByTag(hudtag::kResult), nullptr);
    runFrames(60 * 10);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_GameOver);
    EXPECT_NE(game->getChildByTag(hudtag::kResult), nullptr);
}

TEST_F(VersusTest, OpponentScoresAreTakenOneATickCappedAndATieIsAWin) {
    VortalinGame* game = startMatch(40, 40);
    runFrames(80);
    const int target = game->m_nTargetCount;
    hub()->ReceiveIntMessage(70, 2, 0);
    // Both scores are queued before any frame runs, so the checks can tell that one tick takes
    // only one of them.
    hub()->ReceiveIntMessage(70, target + 50, 0);
    runFrames(3);
    EXPECT_EQ(panel(game, hudtag::kVersusEnemyPanel), "2/" + std::to_string(target));
    runFrames(3);
    EXPECT_EQ(hub()->m_pEnemyInfo->m_nMatchScore, target) << "capped to the map's count";
    // Both scores are set by hand after the cap has been checked, which makes the tie exact
    // whatever the map's target is.
    hub()->m_pEnemyInfo->m_nMatchScore = 4;
    hub()->m_pMeInfo->m_nMatchScore = 4;
    // The win count is compared with its value before the end, so wins from earlier matches do not
    // matter.
    const int wins = hub()->m_pMeInfo->m_nWinCount;
    hub()->RiceiveGooglePlayMsg('g', 0);
    runFrames(3);
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_GameOver);
    engine::Node* result = game->getChildByTag(hudtag::kResult);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(hub()->m_pMeInfo->m_nWinCount, wins + 1) << "a tie is a win";
    // Both counts stand against the map's, read while the result was built.
    std::vector<std::string> counts;
    // The score labels sit one level below the result's direct children, so each child is asked
    // for both tags.
    for (engine::Node* child : result->children())
        for (int tag : {resulttag::kMultiMyScore, resulttag::kMultiEnemyScore})
            if (auto* label = child->getChildByTag<engine::Label>(tag)) counts.push_back(label->string());
    const std::string expected = "4/" + std::to_string(target);
    EXPECT_EQ(counts, (std::vector<std::string>{expected, expected}));
}

// The finisher's last count arrives just before its finish, in the same
// frame; alone or while this side finishes too, each side gets one result,
// with the other's final count.
TEST_F(VersusTest, AFinishKeepsTheFinishersLastCountAndBothFinishingAtOnceIsOneWinEach) {
    for (bool bothFinish : {false, true}) {
        VortalinGame* game = startMatch(40, 40);
        runFrames(80);
        const int target = game->m_nTargetCount;
        const int wins = hub()->m_pMeInfo->m_nWinCount;
        hub()->ReceiveIntMessage(70, 5, 0);
        runFrames(2);
        hub()->m_pMeInfo->m_nMatchScore = bothFinish ? target : 3;
        if (bothFinish) {
            game->m_nProgressCount = target;
            ASSERT_TRUE(game->isEndingCheck());
        }
        hub()->ReceiveIntMessage(70, target, 0);
        hub()->RiceiveGooglePlayMsg('g', 0);
        runFrames(40);
        EXPECT_EQ(game->m_nGameOrder, eGameOrder_GameOver) << bothFinish;
        int results = 0;
        std::string enemyCount;
        for (engine::Node* child : game->children()) {
            if (child->tag() != hudtag::kResult) continue;
            ++results;
            for (engine::Node* part : child->children())
                if (auto* label = part->getChildByTag<engine::Label>(resulttag::kMultiEnemyScore))
                    enemyCount = label->string();
        }
        EXPECT_EQ(results, 1) << bothFinish;
        EXPECT_EQ(enemyCount, std::to_string(target) + "/" + std::to_string(target)) << bothFinish;
        EXPECT_EQ(hub()->m_pEnemyInfo->m_nMatchScore, target) << bothFinish;
        EXPECT_EQ(hub()->m_pMeInfo->m_nWinCount, wins + (bothFinish ? 1 : 0)) << bothFinish;
    }
}

// A side stopped by the other's finish sends the count it ended with, which
// the other's result takes; one whose own gauge runs out waits a moment for
// the other's final count, sent when that side's gauge runs out, and judges
// by it.
TEST_F(VersusTest, EachSideEndsWithTheOthersFinalCount) {
    auto resultCount = [](VortalinGame* game, int tag) {
        engine::Node* result = game->getChildByTag(hudtag::kResult);
        if (!result) return std::string("(no result)");
        for (engine::Node* part : result->children())
            if (auto* label = part->getChildByTag<engine::Label>(tag)) return label->string();
        return std::string("(none)");
    };
    {
        VortalinGame* game = startMatch(40, 40);
        runFrames(80 + 60);  // past the introduction, and a tick has sent the count
        const int target = game->m_nTargetCount;
        hub()->m_pMeInfo->m_nMatchScore = 5;  // broken since that tick
        NativeUtil::recordingHost().clear();
        hub()->ReceiveIntMessage(70, target, 0);
        hub()->RiceiveGooglePlayMsg('g', 0);
        runFrames(10);
        EXPECT_EQ(resultCount(game, resulttag::kMultiEnemyScore),
                  std::to_string(target) + "/" + std::to_string(target));
        EXPECT_TRUE(wasSent(25, 5)) << "the final count goes to the finisher";
    }
    {
        VortalinGame* game = startMatch(40, 40);
        runFrames(80);
        const std::string target = "/" + std::to_string(game->m_nTargetCount);
        const int wins = hub()->m_pMeInfo->m_nWinCount;
        hub()->ReceiveIntMessage(70, 9, 0);
        hub()->m_pMeInfo->m_nMatchScore = 10;
        for (int frame = 0; frame < 60 * 125 && game->m_nGameOrder != eGameOrder_GameOver; ++frame)
            runFrames(1);
        ASSERT_EQ(game->m_nGameOrder, eGameOrder_GameOver);
        EXPECT_TRUE(wasSent(25, 10));
        EXPECT_EQ(game->getChildByTag(hudtag::kResult), nullptr)
            << "the result waits for the other's last count";
        runFrames(12);
        hub()->ReceiveIntMessage(70, 12, 0);  // the other's gauge ran out a fifth of a second later
        runFrames(60);
        EXPECT_EQ(resultCount(game, resulttag::kMultiMyScore), "10" + target);
        EXPECT_EQ(resultCount(game, resulttag::kMultiEnemyScore), "12" + target);
        EXPECT_EQ(hub()->m_pMeInfo->m_nWinCount, wins) << "a defeat by the final count";
    }
}

TEST_F(VersusTest, TheOpponentLeavingShowsTheNoticeWithOrWithoutAResult) {
    for (bool playing : {true, false}) {
        VortalinGame* game = playing ? startMatch(40, 40) : newVersus();
        if (playing) runFrames(80);
        hub()->RiceiveGooglePlayMsg('j', 0);
        runFrames(3);
        EXPECT_NE(game->getChildByTag(hudtag::kVersusNotice), nullptr) << playing;
        // Only a match under way has something to decide; a side still waiting gets the notice
        // alone.
        EXPECT_EQ(game->getChildByTag(hudtag::kResult) != nullptr, playing);
        EXPECT_TRUE(hub()->m_aMessageStack.empty());
    }
}

TEST_F(VersusTest, RematchWaitsAgainWithAFreeRecallAndGoesStraightToMatchedOnAQueuedStageValue) {
    VortalinGame* game = startMatch(40, 40);
    runFrames(80);
    hub()->RiceiveGooglePlayMsg('g', 0);
    runFrames(3);
    ASSERT_NE(game->getChildByTag(hudtag::kResult), nullptr);
    // The opponent's new value arrives while this side looks at its result.
    hub()->ReceiveIntMessage(68, 60, 0);
    runFrames(3);
    // The queued value must not pull this side out of its result; it waits until the rematch is
    // asked for.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_GameOver);
    // Set to used up, so the 1 found after the reset can only come from the reset.
    game->m_nFreeRecall = 0;
    NativeUtil::recordingHost().clear();
    game->resetMultiGame();
    EXPECT_EQ(game->m_nFreeRecall, 1);
    EXPECT_EQ(game->m_vLaunchPos.x, 360);
    // The new match gets its balls only after the stage is settled, so there are none while it
    // waits.
    EXPECT_TRUE(game->m_aBall.empty());
    EXPECT_TRUE(wasSent(28, 0));
    runFrames(2);
    // The value queued earlier is enough: two frames later the match is made, with no further
    // message from the opponent.
    EXPECT_EQ(game->m_nGameOrder, eGameOrder_VersusMatched);
    EXPECT_TRUE(wasSent(24, 0));
}

}  // namespace
