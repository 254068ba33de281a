// The shop as a player uses it: rubies bought through the desktop host's
// test store, a ball bought with them and played, the in-game shop pausing
// the game, all of it kept across a relaunch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/game/MapFixtures.h"
#include "tests/scenarios/ScenarioSupport.h"
#include "tests/scenarios/ServerScenario.h"

namespace {

using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;
using scenarios::runVortalin;
using scenarios::StageAssets;

// Drags the ball list down to its first rows.
const char* const kBallListToTop =
    "touch down 360 900\nframes 2\ntouch move 360 800\nframes 2\ntouch move 360 600\nframes 2\n"
    "touch move 360 500\nframes 2\ntouch up 360 500\nseconds 1.5\n";

// A new player signed in lands in stage 1; this leaves it for the main menu,
// where the check-in opens by itself once the server has told the day's
// state: an answer that comes at the clock's pace, so the wait keeps to it.
const char* const kToMainMenu =
    "wait record.loginState=2 within 20\nuntil game.order=3\npress 7\nframes 5\npress 8\nframes 5\n"
    "press 2\nuntil scene=MainMenuScene\nwait popups=15 within 10\n";

// Each of these tests gets its own server, database and data folder from the base's SetUp. The
// plain ShopScenario tests further down run with no server on the scratch data folder they share,
// and so clear it first.
class StoreScenario : public scenarios::ServerScenario {};

// Six dumps follow one purchase chain: shop open, after row 2, after row 4 twice, ball bought,
// shop closed and delivered, classic game running. In rubies that is 300, then 400, then 1000,
// then 0.
TEST_F(StoreScenario, RubiesBoughtPayForABallThatIsPlayedKeptAndOnTheServer) {
    // 300 to start: row 2 brings 100, row 4 twice 600, exactly one ball's price.
    const std::string script =
        std::string(kToMainMenu) + "press 0\nframes 5\npress 4\nseconds 1\ndump\n" +
        "press 2\nseconds 1.5\ndump\npress 4\nseconds 1.5\npress 4\nseconds 1.5\ndump\n" +
        "press 102\nframes 2\n" + kBallListToTop + "press 1003\nframes 3\npress 2\nframes 3\ndump\n" +
        "press 100\nseconds 0.5\n" + scenarios::kDelivered +
        "dump\nstart classic\nuntil game.order=3\ndump\n";
    Result run = play(script);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    // The checks below index up to dumps[5], so a run that printed fewer has to stop here.
    ASSERT_EQ(dumps.size(), 6u) << run.out;
    EXPECT_TRUE(hasPopup(dumps[0], 14));
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 300);
    EXPECT_EQ(dumps[1]["record"]["ruby"].GetInt(), 400) << "row 2 after the host's answer";
    EXPECT_EQ(dumps[2]["record"]["ruby"].GetInt(), 1000);
    EXPECT_EQ(dumps[3]["record"]["ruby"].GetInt(), 0);
    EXPECT_EQ(dumps[3]["record"]["ballKind"].GetInt(), 3);
    EXPECT_FALSE(hasPopup(dumps[4], 14));
    // The fourth index is compared, not the third: only that dump was taken after the wait for the
    // network cache to empty, when the server has been sent the purchases.
    expectServerHolds(dumps[4]);
    // The owned balls are not among the fields expectServerHolds compares, so they are looked for
    // in the text of the stored record; ball 3, just bought, stands last in the list.
    const std::string stored = admin(std::string("record ") + dumps[4]["record"]["userId"].GetString());
    EXPECT_NE(stored.find("\"OwnedBall\":\"8,3\""), std::string::npos) << stored;
    EXPECT_EQ(dumps[5]["scene"].GetString(), std::string("VortalinGame"));
    EXPECT_EQ(dumps[5]["record"]["ballKind"].GetInt(), 3);

    // Same data folder and same server as the first launch; the script only logs in and dumps, so
    // the values seen are those that were kept.
    Result again = play(std::string(scenarios::kLoggedIn) + "dump\n");
    ASSERT_EQ(again.status, 0) << again.out;
    const auto relaunched = dumpsOf(again.out);
    ASSERT_EQ(relaunched.size(), 1u);
    EXPECT_EQ(relaunched[0]["record"]["ruby"].GetInt(), 0);
    EXPECT_EQ(relaunched[0]["record"]["ballKind"].GetInt(), 3);
}

// True when a label's whole text equals `text`; a longer label that merely contains it does not
// count.
bool showsLabel(const rapidjson::Document& dump, const std::string& text) {
    for (const auto& label : dump["labels"].GetArray())
        if (label.GetString() == text) return true;
    return false;
}

// The script reaches the menu with the check-in already open, so the first dump shows the reward
// unclaimed, the second shows it claimed, and the third comes after the video and the delivery to
// the server. Item 1 goes from 2 to 3, and the video adds 20 rubies to the 300 a new player has.
TEST_F(StoreScenario, CheckInOncePerDayWithItsVideoBonusKeptAndOnTheServer) {
    const std::string script = std::string(kToMainMenu) +
                               "dump\npress 1\nseconds 1\npress 4\nseconds 1\ndump\n"
                               "press 3\nseconds 4.5\n" +
                               scenarios::kDelivered + "dump\n";
    Result run = play(script);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 3u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["items"][1].GetInt(), 2);
    EXPECT_TRUE(showsLabel(dumps[0], "Collect"));
    EXPECT_EQ(dumps[1]["record"]["items"][1].GetInt(), 3) << "day 1: one of item 1";
    EXPECT_FALSE(showsLabel(dumps[1], "Collect")) << "the countdown to the next day instead";
    EXPECT_EQ(dumps[2]["record"]["ruby"].GetInt(), 320) << "the video bonus of day 1";
    EXPECT_TRUE(showsLabel(dumps[2], "Received"));
    expectServerHolds(dumps[2]);
    // The bonus state is not compared by expectServerHolds, so it is read from the stored record
    // itself.
    const std::string stored = admin(std::string("record ") + dumps[2]["record"]["userId"].GetString());
    EXPECT_NE(stored.find("\"TodayBonusId\":2"), std::string::npos) << stored;

    // The next launch on the same server day: the server knows the claim, so
    // the check-in neither opens by itself nor offers the reward again.
    Result again = play(std::string(scenarios::kLoggedIn) +
                        "until scene=MainMenuScene\nseconds 3\ndump\npress 24\nseconds 1\ndump\n");
    ASSERT_EQ(again.status, 0) << again.out;
    const auto relaunched = dumpsOf(again.out);
    ASSERT_EQ(relaunched.size(), 2u) << again.out;
    // Three seconds in the menu pass without the check-in opening. Pressing 24 then opens it by
    // hand, which lets the last check tell a claimed reward from a popup that is simply not there.
    EXPECT_FALSE(hasPopup(relaunched[0], 15));
    EXPECT_EQ(relaunched[0]["record"]["items"][1].GetInt(), 3);
    EXPECT_TRUE(hasPopup(relaunched[1], 15));
    EXPECT_FALSE(showsLabel(relaunched[1], "Collect"));
}

// Three sources of rubies in one run, each with its own dump: 300 + 5000 from the package, + 10
// from the shop's video, + 5 from the result's gauge, 5315 in the end.
TEST_F(StoreScenario, APackageAShopVideoAndAResultBonusAreKeptAndOnTheServer) {
    // Saved before the first login: a gauge one point short of half full,
    // which the stage's first star fills.
    std::filesystem::create_directories(dir_ / "data");
    // The folder is made first because a file stream creates no directories. The stream is a
    // temporary, so the file is closed at the end of this statement, before the game is launched.
    std::ofstream(dir_ / "data" / "etcGameData.txt")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>eSaveKind_BonusPoint</key>\n\t<string>49</string>\n</dict>\n</plist>\n";
    const std::string script =
        std::string(kToMainMenu) +
        "press 0\nframes 5\npress 4\nseconds 1\npress 103\nframes 3\n"
        "press 10\nseconds 1.5\ndump\npress 101\nframes 3\npress 1\nseconds 4.5\ndump\n"
        "start stage 1\nuntil game.order=3\ntouch down 360 800\ntouch up 360 800\n"
        "until popups=105 within 30\nseconds 4\n" +
        scenarios::kDelivered + "dump\n";
    Result run = play(script);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 3u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 5300) << "package 1: 5000 rubies";
    // The whole list is compared as text, so this also shows that the other four items stayed at 2
    // while items 1 and 2 went from 2 to 17.
    EXPECT_EQ(scenarios::toJson(dumps[0]["record"]["items"]), "[2,17,17,2,2,2]") << "and 15 of items 1 and 2";
    EXPECT_EQ(dumps[1]["record"]["ruby"].GetInt(), 5310) << "the shop's reward video";
    EXPECT_EQ(dumps[2]["record"]["ruby"].GetInt(), 5315) << "the result's half-full gauge";
    // No operation was refused on the way, so the comparison below is of records that agreed by
    // themselves, not of a copy pulled back from the server.
    EXPECT_FALSE(dumps[2]["net"]["outOfSync"].GetBool());
    expectServerHolds(dumps[2]);
}

// The device grants the rubies at once and the server disagrees later. The script therefore waits
// for the popup of the refusal, answers it, and follows the game through the intro scene to a
// second login before the last dump.
TEST_F(StoreScenario, APurchaseWithoutTheStoresReceiptIsRefusedAndTheServersCopyComesBack) {
    const std::string script = std::string(kToMainMenu) +
                               "press 0\nframes 5\npress 4\nseconds 1\npress 2\nseconds 1.5\ndump\n"
                               "wait popups=90000 within 20\ndump\npress 0\nwait "
                               "scene=IntroScene within 20\n" +
                               scenarios::kLoggedIn + "dump\n";
    // The empty url means the running server. With false the game gets no store key, while the
    // server was still started with the public half and expects receipts.
    Result run = play(script, "", false);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 3u) << run.out;
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 400) << "the device granted it";
    EXPECT_EQ(dumps[1]["net"]["outSyncCode"].GetInt(), 1) << "refused as a disagreeing operation";
    EXPECT_EQ(dumps[2]["record"]["ruby"].GetInt(), 300) << "the server's copy, pulled back";
    EXPECT_FALSE(hasPopup(dumps[2], 90000));
    expectServerHolds(dumps[2]);
}

// Popup 116 is the shop inside a game; the main menu's is 14. Opening it moves the game's order
// from 3 to 11, and closing it must bring back 3, the state in which these scripts fire.
TEST(ShopScenario, TheInGameShopPausesTheGameAndHandsTheTurnBack) {
    // Other tests of this program use the same data folder, and a record they left would change
    // what this game starts with.
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    Result run = runVortalin("",
                             "start classic\nuntil game.order=3\npress 20\nseconds 0.5\ndump\n"
                             "press 100\nseconds 0.5\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_TRUE(hasPopup(dumps[0], 116));
    EXPECT_EQ(dumps[0]["game"]["order"].GetInt(), 11);
    EXPECT_FALSE(hasPopup(dumps[1], 116));
    EXPECT_EQ(dumps[1]["game"]["order"].GetInt(), 3);
}

// The same purchase of row 2 that brings 100 rubies in the store tests above: here the count stays
// at a new player's 300 and the shop stays open.
TEST(ShopScenario, AFailingStoreGrantsNothing) {
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    Result run = runVortalin("--store fail",
                             "until scene=MainMenuScene\nseconds 1\npress 4\nseconds 1\n"
                             "press 2\nseconds 1.5\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 300);
    EXPECT_TRUE(hasPopup(dumps[0], 14));
}

// A new player's data folder holding one record file with one key (a
// property list of texts); the game takes every other value as a new
// player's.
void newRecordWith(const std::string& file, const std::string& key, const std::string& value) {
    // The whole folder goes, not just this one file, so that no other record of an earlier test is
    // mixed in. Call it before the launch that is to read it.
    const std::filesystem::path data = scenarios::scratchDir() / "data";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    // Key and value are written as they are, with no XML escaping, so they must not hold
    // characters such as < or &.
    std::ofstream(data / file)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "\t<key>" << key << "</key>\n\t<string>" << value << "</string>\n"
        << "</dict>\n</plist>\n";
}

// The stage is cleared twice in one launch. The first time popup 107 opens over the result and is
// closed; the second time the result gets four seconds, and 107 must not be there.
TEST(ShopScenario, AtReviewCountNineAClearedStageAsksForAReviewOnce) {
    StageAssets assets;
    assets.write("mapdata1.txt", level_testing::oneBlockStage());
    assets.write("gamedata_savelv.txt", "stageinfo1=1,0,0,1,\r\n");
    newRecordWith("etcGameData.txt", "eSaveKind_ReviewCount", "9");
    // It begins with the stage's start and ends at the result, so the same text can be run again
    // from the main menu.
    const std::string clear =
        "start stage 1\nuntil game.order=3\ntouch down 360 800\ntouch up 360 800\nuntil popups=105 within "
        "30\n";
    Result run =
        runVortalin(assets.arg(), clear + "until popups=107 within 10\ndump\npress 0\nframes 3\ndump\n" +
                                      "press 1\nuntil scene=MainMenuScene\n" + clear + "seconds 4\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 3u) << run.out;
    EXPECT_TRUE(hasPopup(dumps[0], 105));
    EXPECT_FALSE(hasPopup(dumps[1], 107)) << "the cross closes it";
    EXPECT_TRUE(hasPopup(dumps[1], 105)) << "over the result, which stays";
    EXPECT_FALSE(hasPopup(dumps[2], 107)) << "the counter has moved on to 10";
}

// The player has 150 rubies, too few for the continue, so pressing it opens the shop over the
// result. The offer's timer has to stand still until the shop is closed.
TEST(ShopScenario, TooFewRubiesForAContinueOpenTheShopOverTheResultWhileItsTimerWaits) {
    StageAssets assets;
    // A wall of strong blocks: the second row advance ends the game.
    level_testing::Layer kinds = level_testing::filledLayer(11), values = level_testing::filledLayer(11);
    // Every cell gets kind 1 and value 99, so two volleys cannot clear a way and the wall comes
    // down on the player.
    for (auto& row : kinds) std::fill(row.begin(), row.end(), 1);
    for (auto& row : values) std::fill(row.begin(), row.end(), 99);
    assets.write("mapdata1.txt", level_testing::mapText(kinds, values));
    assets.write("gamedata_savelv.txt", "stageinfo1=1,0,0,1,\r\n");
    newRecordWith("savedGameData.txt", "eSaveKind_Ruby", "150");
    const std::string fire =
        "until game.order=3\ntouch down 200 760\ntouch up 200 760\nuntil game.flying=0 within 60\n";
    // The waits are chosen against each other: 16 seconds with the shop closed are enough for the
    // offer to run out, so 20 seconds with it open would have shown "Failed" had the timer kept
    // running.
    Result run =
        runVortalin(assets.arg(), "start stage 1\n" + fire + fire +
                                      "until popups=105 within 60\nseconds 1\npress 4\nseconds 1\ndump\n"
                                      "seconds 20\ndump\nkey back\nseconds 16\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 3u) << run.out;
    auto shows = [](const rapidjson::Document& dump, const std::string& text) {
        for (const auto& label : dump["labels"].GetArray())
            if (label.GetString() == text) return true;
        return false;
    };
    // Read a second after the continue was pressed: the shop has opened and the 150 rubies are
    // untouched.
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 150) << "nothing charged";
    EXPECT_TRUE(shows(dumps[0], "Shop"));
    EXPECT_FALSE(shows(dumps[1], "Failed")) << "the offer waits while the shop is open";
    EXPECT_TRUE(shows(dumps[1], "Shop"));
    EXPECT_TRUE(shows(dumps[2], "Failed")) << "closed, the offer's time runs out";
}

// The 1000 rubies pay for exactly one ball. Pressing 1007 picks ball 7, as 1003 picks ball 3 in
// the main menu's shop.
TEST(ShopScenario, ABallBoughtInAGameIsTakenWhenTheShopClosesAndTheTurnGoesOn) {
    newRecordWith("savedGameData.txt", "eSaveKind_Ruby", "1000");
    Result run = runVortalin(
        "",
        "start classic\nuntil game.order=3\npress 20\nseconds 0.5\npress 1007\nframes 3\npress 2\nframes 3\n"
        "dump\npress 100\nseconds 0.5\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u) << run.out;
    EXPECT_EQ(dumps[0]["game"]["order"].GetInt(), 11) << "paused under the shop";
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 0);
    // The record names the new ball while the shop is still open; the second dump shows that
    // closing the shop keeps it and gives the turn back.
    EXPECT_EQ(dumps[0]["record"]["ballKind"].GetInt(), 7);
    EXPECT_FALSE(hasPopup(dumps[1], 116));
    EXPECT_EQ(dumps[1]["game"]["order"].GetInt(), 3);
    EXPECT_EQ(dumps[1]["record"]["ballKind"].GetInt(), 7);
}

}  // namespace
