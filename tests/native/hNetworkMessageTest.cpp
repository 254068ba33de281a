/*
 * Drives the network hub as the host would, with numbered messages, one-letter service messages
 * and lists in text form, and checks what comes out: the player's record, the operations cached by
 * the fake account network, the calls kept by the recording host and the notifications posted to
 * the shop. The fixture wires all of these to one hub and one control, so a test usually makes a
 * call and compares the recorded lists exactly. Repeated messages and the invitation notice depend
 * on time, so those tests also run frames. The last two tests check the clock and device helpers
 * without a hub.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/NotificationCenter.h"
#include "engine/Value.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "tests/native/RecordFixture.h"
#include "tests/progress/FakeAccountNetwork.h"

namespace {

using Message = RecordingHost::Message;

// A fresh hub over an initialised record in a temporary writable folder,
// with the package's English texts and the built-in recording host.
class HubTest : public nativetest::RecordFixture {
  protected:
    // The base set-up has destroyed the previous hub, so getInstance() creates a new one here. The
    // hooks are static and outlive a hub, so they are cleared as well. The observers belong to the
    // test and not to the hub, so they keep working when a test replaces the hub.
    void SetUp() override {
        RecordFixture::SetUp();
        loadEnglish();
        // Set after the start, so that no login runs: the cached operations
        // of the grants are kept.
        control->setAccountNetwork(&net);
        hNetworkMessage::hooks() = {};
        hub = hNetworkMessage::getInstance();
        for (const char* name : {"afterPurchase", "afterPullInAppInfo", "videocallback"}) {
            engine::NotificationCenter::instance().addObserver(this, name, [this, name](engine::Ref* data) {
                posted.push_back({name, engine::unbox(data)});
            });
        }
    }
    // The observers go first, because they write into this object. The hooks are cleared because a
    // test may have set lambdas that refer to its own local variables. The base then destroys the
    // control while net, which it points to, is still alive.
    void TearDown() override {
        engine::NotificationCenter::instance().removeAllObservers(this);
        hNetworkMessage::destroyInstance();
        hNetworkMessage::hooks() = {};
        RecordFixture::TearDown();
    }

    static RecordingHost& host() { return NativeUtil::recordingHost(); }
    // Reads the value back from the file on disk, so it proves that a grant was written and not
    // only held in memory.
    std::string savedRuby() const {
        return engine::FileUtil::instance()
            .readValueMap(temp.file("savedGameData.txt"))["eSaveKind_Ruby"]
            .asString();
    }

    // One notification as an observer received it, with its data unboxed.
    struct Post {
        std::string name;
        engine::Value data;
    };
    accounttest::FakeAccountNetwork net;
    hNetworkMessage* hub = nullptr;
    std::vector<Post> posted;
};

// Each row gives a product kind and a store result, then the expected change of rubies and of
// items 1 and 2. Kinds 9 and 10 are packages that add items as well and are cached under their own
// path. Kinds 11, 0 and -2 match no product: they grant nothing, yet the shop is still told of a
// success so that it stops waiting.
TEST_F(HubTest, PurchaseResultsGrantTheirProductAndAlwaysTellTheShop) {
    struct Case {
        int type, result;
        int ruby, shake, addBall;
        bool success;
        // The cached operation of the grant: its path and its change.
        const char* path;
        const char* change;
    };
    const Case cases[] = {
        {3, 0, 300, 0, 0, true, "/ruby", R"({"deltaRuby":300,)"},
        {9, 0, 5000, 15, 15, true, "/buyPackage", R"({"giftId":1,)"},
        {10, 0, 12000, 33, 33, true, "/buyPackage", R"({"giftId":2,)"},
        {5, 1, 0, 0, 0, false, nullptr, nullptr},
        {5, hNetworkMessage::kPurchaseCancelled, 0, 0, 0, false, nullptr, nullptr},
        {11, 0, 0, 0, 0, true, nullptr, nullptr},
        {0, 0, 0, 0, 0, true, nullptr, nullptr},
        {-2, 0, 0, 0, 0, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " result " + std::to_string(c.result));
        // Grants add up over the rows, so each row is measured from the totals it starts with.
        const int ruby = control->m_nRuby, shake = control->m_aItemNum[1], addBall = control->m_aItemNum[2];
        host().clear();
        posted.clear();
        net.cached.clear();
        hub->ReceiveIntMessage(122, c.type, c.result);
        if (c.path) {
            ASSERT_EQ(net.cached.size(), 1u);
            EXPECT_EQ(net.cached[0].path, c.path);
            // rfind with position 0 matches only at the start, so the body has to begin with the
            // change.
            EXPECT_EQ(net.cached[0].body.rfind(c.change, 0), 0u) << net.cached[0].body;
            // The body must carry the total after the grant, not the one before it.
            EXPECT_NE(net.cached[0].body.find("\"Ruby\":" + std::to_string(control->m_nRuby)),
                      std::string::npos);
        } else {
            EXPECT_TRUE(net.cached.empty());
        }
        EXPECT_EQ(control->m_nRuby, ruby + c.ruby);
        EXPECT_EQ(control->m_aItemNum[1], shake + c.shake);
        EXPECT_EQ(control->m_aItemNum[2], addBall + c.addBall);
        const bool granted = c.ruby > 0;
        EXPECT_EQ(host().toasts,
                  granted ? std::vector<std::string>{"Purchase complete!"} : std::vector<std::string>{});
        if (granted) {
            EXPECT_EQ(savedRuby(), std::to_string(control->m_nRuby));
        }
        // Exactly one post per result, whether it was granted, failed or cancelled.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, "afterPurchase");
        const bool cancelled = c.result == hNetworkMessage::kPurchaseCancelled;
        EXPECT_EQ(posted[0].data, engine::Value(engine::ValueMap{
                                      {"kind", c.type}, {"result", c.success}, {"cancelled", cancelled}}));
    }
}

TEST_F(HubTest, RubyResultsByAmountToastAndSave) {
    const int ruby = control->m_nRuby;
    // The store's receipt goes with the one purchase result that follows it.
    hub->ReceivePurchaseReceipt("order-7.signed");
    // Code 118 grants the amount it carries, here 70, and the receipt is placed between the change
    // and the resulting total.
    hub->ReceiveIntMessage(118, 70, 0);
    ASSERT_EQ(net.cached.size(), 1u);
    EXPECT_EQ(net.cached[0].body, R"({"deltaRuby":70,"receipt":"order-7.signed","Result":{"Ruby":)" +
                                      std::to_string(control->m_nRuby) + "}}");
    // A negative amount grants nothing and caches nothing; it only shows the "FAIL" toast.
    hub->ReceiveIntMessage(118, -1, 0);
    hub->ReceiveIntMessage(119, 0, 0);
    hub->ReceiveIntMessage(256 + 119, 0, 0);  // the code is one byte
    // Cut to one byte, 1000 becomes 232, which changes nothing here, while 256 + 119 = 375 becomes
    // 119 and pays 20 again.
    hub->ReceiveIntMessage(1000, 5, 5);
    EXPECT_EQ(control->m_nRuby, ruby + 70 + 20 + 20);
    ASSERT_EQ(net.cached.size(), 3u);
    EXPECT_EQ(net.cached[2].path, "/ruby");
    // The receipt was used up by the first grant, so it must not appear in a later body.
    EXPECT_EQ(net.cached[2].body,
              R"({"deltaRuby":20,"Result":{"Ruby":)" + std::to_string(control->m_nRuby) + "}}");
    EXPECT_EQ(savedRuby(), std::to_string(control->m_nRuby));
    // Both toasts come from code 118; code 119 pays its 20 rubies without one.
    EXPECT_EQ(host().toasts, (std::vector<std::string>{"SUCCESS", "FAIL"}));
}

TEST_F(HubTest, PriceListsKeepElevenPiecesAndReportACompleteList) {
    // reported is the number posted to the shop: -1 for the list "-1", 0 for a list that is empty
    // or ends in a bar, and 1 for one that ends in a price.
    struct Case {
        std::string list;
        int reported;
        std::vector<std::string> firstPrices;
    };
    std::string tenThousand;
    // Makes 10001 pieces, far more than the hub keeps, to show that the surplus is dropped without
    // harm.
    for (int i = 0; i < 10000; ++i) tenThousand += "p" + std::to_string(i) + "|";
    tenThousand += "last";
    const Case cases[] = {
        {"-1", -1, {"Buy", "Buy"}},          {"$1|$2|", 0, {"$1", "$2", ""}},
        {"$1|$2|$3", 1, {"$1", "$2", "$3"}}, {"1|2|3|4|5|6|7|8|9|10|11|12|", 0, {"1", "2"}},
        {tenThousand, 1, {"p0", "p1"}},      {"", 0, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.substr(0, 40));
        // A new hub starts with "Buy" in its price slots, so no price from the previous case can
        // hide a mistake.
        hNetworkMessage::destroyInstance();
        hub = hNetworkMessage::getInstance();
        posted.clear();
        hub->RiceiveInappList(c.list);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, "afterPullInAppInfo");
        EXPECT_EQ(posted[0].data.asInt(), c.reported);
        for (std::size_t i = 0; i < c.firstPrices.size(); ++i)
            EXPECT_EQ(hub->m_sProductPrice[i], c.firstPrices[i]);
    }
    // The last case was the empty list. It blanks slot 0 only, so the last of the eleven slots
    // still has its starting text.
    EXPECT_EQ(hub->m_sProductPrice[10], "Buy");
}

TEST_F(HubTest, AchievementStepsAreSentOnceLowestFirst) {
    // In this list "1" marks a step that is still open and is read as false. The steps tried below
    // are entries 1 to 4.
    hub->RiceiveAchievementList("0|1|1|1|1");
    // 120 reaches step 1 but not step 2, so one message is sent and that step is marked as done.
    hub->setAchievementRecode(0, 120);
    EXPECT_EQ(host().messages, (std::vector<Message>{{78, 1, 0}}));
    EXPECT_EQ(control->m_aAchievement, (std::vector<bool>{true, true, false, false, false}));
    hub->setAchievementRecode(0, 120);
    hub->setAchievementRecode(1, 5000);
    hub->setAchievementRecode(0, 9);
    EXPECT_EQ(host().messages.size(), 1u);
    hub->setAchievementRecode(0, 1500);
    // 1500 reaches all four steps. Step 1 was sent before and is not repeated; the others follow
    // in rising order.
    EXPECT_EQ(host().messages, (std::vector<Message>{{78, 1, 0}, {78, 2, 0}, {78, 3, 0}, {78, 4, 0}}));
    // An empty list changes nothing; a short one limits the steps.
    hub->RiceiveAchievementList("");
    EXPECT_EQ(control->m_aAchievement.size(), 5u);
    // Two entries leave only step 1 to send, so even 1500 must not reach past the end of the list.
    hub->RiceiveAchievementList("x|1");
    host().clear();
    hub->setAchievementRecode(0, 1500);
    EXPECT_EQ(host().messages, (std::vector<Message>{{78, 1, 0}}));
}

TEST_F(HubTest, ToastsAreCutOnACharacterBoundary) {
    // 50 three-byte characters: 150 bytes, cut to 42 whole characters.
    std::string thai;
    for (int i = 0; i < 50; ++i) thai += "\xE0\xB8\x81";
    hub->setToastMsg(thai);
    hub->setToastMsg(std::string(200, 'a'));
    hub->setToastMsg("short");
    ASSERT_EQ(host().toasts.size(), 3u);
    EXPECT_EQ(host().toasts[0], thai.substr(0, 126));
    // The limit is 127 bytes. Plain letters fill it exactly, while three-byte characters stop at
    // 126.
    EXPECT_EQ(host().toasts[1], std::string(127, 'a'));
    EXPECT_EQ(host().toasts[2], "short");
    // Each character takes four bytes. A limit of 7 would split the second one, so only the first
    // is kept.
    EXPECT_EQ(hNetworkMessage::cutUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7), "\xF0\x9F\x98\x80");
}

TEST_F(HubTest, RemindersAreWithdrawnAndScheduledInFivePairs) {
    hub->cancelNotification();
    hub->setNotify();
    std::vector<int> ids;
    for (int id = 10000; id < 10010; ++id) ids.push_back(id);
    // The ids withdrawn are the same ten that are scheduled, so no old reminder is left beside a
    // new one.
    EXPECT_EQ(host().cancelled, ids);
    ASSERT_EQ(host().reminders.size(), 10u);
    for (int k = 0; k < 5; ++k) {
        // Three days in milliseconds for each pair. Pair 0 comes after 3 and 4 days, and pair 4
        // after 15 and 16. The even id has the later time, although it is scheduled first.
        const std::int64_t d = 259200000LL * (k + 1);
        const RecordingHost::Reminder& provocation = host().reminders[2 * k];
        const RecordingHost::Reminder& five = host().reminders[2 * k + 1];
        EXPECT_EQ(provocation.id, 10000 + 2 * k);
        EXPECT_EQ(provocation.delayMillis, d + 86400000);
        EXPECT_EQ(five.id, 10001 + 2 * k);
        EXPECT_EQ(five.delayMillis, d);
        EXPECT_EQ(provocation.title, "Vortalin");
        EXPECT_FALSE(provocation.text.empty());
        EXPECT_EQ(provocation.text.find("text_push"), std::string::npos);
        EXPECT_EQ(five.flag, 0);
    }
}

TEST_F(HubTest, SavedGameServiceRestoresOnceAndCopiesAfterWrites) {
    control->m_nGameMode = eGameMode_None;
    control->savedGame_Save(false);
    const std::string dir = temp.dir();
    // With the service off, a write to the record is not copied to a slot.
    hub->RiceiveGooglePlayMsg('p', 0);
    control->gameData_Save(eSaveKind_Ruby, 5);
    EXPECT_TRUE(host().slotSaves.empty());
    // Once the service is on, the hub asks for the game slot. The load goes to a path without
    // ".txt", while the copy below is made from the ".txt" file itself.
    hub->RiceiveGooglePlayMsg('p', 1);
    EXPECT_EQ(host().slotLoads,
              (std::vector<RecordingHost::SlotCall>{{1, "SavedGame_GameInfo", dir + "savedGameData"}}));
    hub->RiceiveGooglePlayMsg('r', 2);
    EXPECT_TRUE(control->m_bSavedGame);
    // A restore was already answered, so this must not ask for the slot again.
    hub->RiceiveGooglePlayMsg('r', 1);
    EXPECT_EQ(host().slotLoads.size(), 1u);
    control->gameData_Save(eSaveKind_Ruby, 6);
    EXPECT_EQ(host().slotSaves,
              (std::vector<RecordingHost::SlotCall>{{1, "SavedGame_GameInfo", dir + "savedGameData.txt"}}));

    // A path the host's buffer cannot hold is not handed over cut.
    host().clear();
    // The path has 301 characters. Cut short it would name another file, so no call may be made at
    // all.
    hub->savedGame_SaveInfo(0, "SavedGame_StageInfo", "/" + std::string(300, 'x'));
    EXPECT_TRUE(host().slotSaves.empty());
}

TEST_F(HubTest, RestoreOfferAsksForTheStageSlotWhileNothingWasRestored) {
    control->savedGame_Save(false);
    hub->m_bSavedGameOn = true;
    // This answer asks for slot 0, the stage data, and marks the restore as offered.
    hub->RiceiveGooglePlayMsg('r', 4);
    EXPECT_EQ(
        host().slotLoads,
        (std::vector<RecordingHost::SlotCall>{{0, "SavedGame_StageInfo", temp.dir() + "mapcleardata"}}));
    EXPECT_TRUE(control->m_bSavedGame);
}

// The flag file is read back at the next launch: a restore is offered at
// most once per installation, not once per launch.
TEST_F(HubTest, ARestoreOfferedOnceIsNotOfferedAgainAfterARelaunch) {
    hub->m_bSavedGameOn = true;
    hub->RiceiveGooglePlayMsg('r', 1);
    ASSERT_EQ(host().slotLoads.size(), 1u);
    // Hub and control are both replaced, so the flag can only come from the file.
    hNetworkMessage::destroyInstance();
    startControl();
    EXPECT_TRUE(control->m_bSavedGame);
    hub = hNetworkMessage::getInstance();
    hub->m_bSavedGameOn = true;
    control->m_nGameMode = eGameMode_None;
    hub->RiceiveGooglePlayMsg('r', 1);
    hub->RiceiveGooglePlayMsg('p', 1);
    // The host was not cleared, so the one load is the one from before the relaunch; neither
    // letter added another.
    EXPECT_EQ(host().slotLoads.size(), 1u);
}

TEST_F(HubTest, VersusHandshakeRepeatsUntilTheNationArrives) {
    // The name is answered at once with message 21, which is then repeated every 2 seconds until
    // the nation is known.
    hub->RiceiveEnemyName("Ünïcødé");
    EXPECT_EQ(hub->m_pEnemyInfo->m_pName, "Ünïcødé");
    EXPECT_EQ(host().messages, (std::vector<Message>{{21, 0, 0}}));
    runFrames(60 * 5);  // 5 s: repeated at 2 s and 4 s
    EXPECT_EQ(host().messages.size(), 3u);
    hub->setEnemyNation("jp");
    EXPECT_EQ(host().messages.back(), (Message{22, 0, 0}));
    runFrames(60 * 10);
    // Three messages 21 and one 22. Ten more seconds add nothing, so the repetition has stopped.
    EXPECT_EQ(host().messages.size(), 4u);

    // Without a nation the repetition stops after 11 runs.
    host().clear();
    hub->RiceiveEnemyName("again");
    runFrames(60 * 30);
    // The first message and 11 repeats. Thirty seconds would have room for 15 repeats, so it is
    // the limit that ends them.
    EXPECT_EQ(host().messages.size(), 12u);
}

TEST_F(HubTest, VersusQueueRules) {
    auto kinds = [this] {
        std::vector<int> k;
        for (const auto& m : hub->m_aMessageStack) k.push_back(m->m_nMsgKind);
        return k;
    };
    hub->ReceiveIntMessage(68, 42, 0);
    EXPECT_EQ(hub->m_nEnemyStageSelect, 42);
    EXPECT_EQ(kinds(), (std::vector<int>{203}));
    hub->RiceiveGooglePlayMsg('e', 0);
    // The piece that is not a number is left out, and the positions around it are kept.
    hub->RiceiveEnemyBlockPos("1,x,3");
    EXPECT_EQ(hub->m_aEnemyBlockPos, (std::vector<int>{1, 3}));
    // A 204 is waiting, so the 203 is kept and a second one now stands ahead of it.
    hub->ReceiveMessageHandler(203);
    EXPECT_EQ(kinds(), (std::vector<int>{203, 203, 204, 205}));
    // Leaves only the 205, to try the same call with no 204 in the queue.
    hub->m_aMessageStack.erase(hub->m_aMessageStack.begin(), hub->m_aMessageStack.begin() + 3);
    hub->ReceiveMessageHandler(203);  // no 204 queued: dropped
    EXPECT_EQ(kinds(), (std::vector<int>{205}));
    hub->ReceiveIntMessage(70, 9, 0);
    EXPECT_EQ(hub->m_aMessageStack.back()->m_nMsgValue, 9);

    control->m_nGameMode = eGameMode_Versus;
    // Leaving a versus game replaces everything queued with a single 211, and the letter that
    // follows does not add a second.
    hub->RiceiveGooglePlayMsg('j', 0);
    EXPECT_EQ(kinds(), (std::vector<int>{211}));  // not playing
    EXPECT_EQ(host().toasts.size(), 1u);
    hub->RiceiveGooglePlayMsg('u', 0);
    EXPECT_EQ(kinds(), (std::vector<int>{211}));
    hub->RiceiveGooglePlayMsg('y', 0);
    EXPECT_TRUE(hub->m_bMultiReady);
}

TEST_F(HubTest, InvitationShowsOnlyOverAGameAndPausesIt) {
    engine::Scene* scene = engine::Scene::create();
    director().runWithScene(scene);
    runFrames(1);
    // The hooks capture these by reference, so the test can change the answers between messages.
    bool game = false, playing = true;
    int pauses = 0;
    hNetworkMessage::Hooks& hooks = hNetworkMessage::hooks();
    hooks.gameSceneExists = [&] { return game; };
    hooks.isPlayGame = [&] { return playing; };
    hooks.pauseGame = [&] { ++pauses; };
    hooks.createInviteNotice = [] { return engine::Layer::create(); };

    hub->RiceiveGooglePlayMsg('n', 0);
    // The notice may appear some frames after the message, so frames are run before its absence is
    // checked too.
    runFrames(10);
    EXPECT_EQ(scene->getChildByTag(hNetworkMessage::kInviteNoticeTag), nullptr);
    game = true;
    hub->RiceiveGooglePlayMsg('n', 0);
    runFrames(10);
    EXPECT_NE(scene->getChildByTag(hNetworkMessage::kInviteNoticeTag), nullptr);
    EXPECT_EQ(pauses, 1);
    // Withdrawing the invitation removes the notice at once, with no frame in between.
    hub->RiceiveGooglePlayMsg('t', 0);
    EXPECT_EQ(scene->getChildByTag(hNetworkMessage::kInviteNoticeTag), nullptr);
    // A versus game blocks the notice even though a game scene exists and is being played.
    control->m_nGameMode = eGameMode_Versus;
    hub->RiceiveGooglePlayMsg('n', 0);
    runFrames(10);
    EXPECT_EQ(scene->getChildByTag(hNetworkMessage::kInviteNoticeTag), nullptr);
}

TEST_F(HubTest, AgreementLetterSavesTheFlagAndVideoResultsArePosted) {
    hub->RiceiveGooglePlayMsg('o', 0);
    EXPECT_TRUE(control->m_bAgree);
    // The result is passed on unchanged; 2 is the value the shop pays for.
    hub->ReceiveVideoMsg(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, "videocallback");
    EXPECT_EQ(posted[0].data.asInt(), 2);
}

// 1970 has 365 days, so this is the first day of 1971 plus 3661 seconds, or 01:01:01.
TEST(NativeUtilTest, UtcTimesAndDays) {
    EXPECT_EQ(NativeUtil::formatUtcTime("%Y - %m - %d %H:%M:%S", 86400 * 365 + 3661),
              "1971 - 01 - 01 01:01:01");
    EXPECT_EQ(NativeUtil::getUtcTime(std::int64_t{86400 * 3 + 5}), 86400 * 3);
    // Times before 1970 round down to the start of their day; cutting towards zero would give 0,
    // the wrong day.
    EXPECT_EQ(NativeUtil::getUtcTime(std::int64_t{-5}), -86400);
    // A result too long to format comes back empty, not cut.
    EXPECT_EQ(NativeUtil::formatUtcTime(std::string(200, 'x'), 0), "");
    // The clock counts milliseconds: two full days and 1.5 seconds is the third day of the month.
    NativeUtil::setClock([] { return std::int64_t{86400000} * 2 + 1500; });
    EXPECT_EQ(NativeUtil::getUtcTime("%d"), "03");
    NativeUtil::setClock({});
}

TEST(NativeUtilTest, DeviceAnswersAreKeptOnceNonEmpty) {
    RecordingHost host;
    NativeUtil::setHost(&host);
    // An empty answer is not kept, so the id can still be found once the host has one.
    EXPECT_EQ(NativeUtil::getDeviceId(), "");
    host.androidId = "abc";
    host.versionCode = 7;
    EXPECT_EQ(NativeUtil::getDeviceId(), "abc");
    EXPECT_EQ(NativeUtil::getVersionCode(), 7);
    host.androidId = "changed";
    host.versionCode = 8;
    host.language = "ko";
    // The first real answers stay, although the host now says otherwise. The language was not
    // asked for before, so it gives the new value.
    EXPECT_EQ(NativeUtil::getDeviceId(), "abc");
    EXPECT_EQ(NativeUtil::getVersionCode(), 7);
    EXPECT_EQ(NativeUtil::getDeviceLanguage(), "ko");
    // The host is a local variable, so it has to be taken out before the test ends. The kept
    // answers go with it, which is why the id is empty again.
    NativeUtil::setHost(nullptr);
    EXPECT_EQ(NativeUtil::getDeviceId(), "");
}

}  // namespace
