/*
 * Checks the daily reward popup: which day it shows, what a claim and a watched video pay, and how
 * it follows the server's answers. open() fills the shared game record first and then creates the
 * popup on it; the tests go on by calling ButtonCallback() or posting notifications and compare
 * the record before and after. The record's counter names the day to claim next, so once today's
 * reward is taken the popup shows the day before it. Parameter tables run the claim for the whole
 * cycle and the video for three of its days.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/Director.h"
#include "engine/MenuItem.h"
#include "menus/dailyEventLayer.h"
#include "progress/hGameControl.h"
#include "tests/menus/MenuFixture.h"

namespace {

class DailyTest : public menutest::MenuFixture {
  protected:
    // The popup on a record whose server state is `state` with the cycle at
    // `counter`; the host always has a video ready.
    dailyEventLayer* open(eTodayBonusState state, int counter) {
        control->setTodayBonusState(state);
        control->m_nTodayBonusCount = counter;
        // 3725 is 3600 + 2 * 60 + 5 seconds, the "01:02:05" that the claim test looks for.
        control->m_nTodayRemain = 3725;
        control->m_fTodayElapsed = 3;
        dailyEventLayer* daily = dailyEventLayer::create();
        EXPECT_NE(daily, nullptr);
        scene()->addChild(daily, dailyEventLayer::kZOrder, dailyEventLayer::kTag);
        runFrames(1);
        return daily;
    }
    static engine::Node* board(dailyEventLayer* daily) { return daily->getChildByName("BG"); }
    // Days shown grey with a check mark.
    static int takenDays(dailyEventLayer* daily) {
        int taken = 0;
        // A day's picture has the day as its tag and its check mark has 100 more: 3 and 103 for
        // day 3. Both signs must be there for a day to count.
        for (int day = 1; day <= dailyEventLayer::kDays; ++day) {
            const engine::Node* picture = board(daily)->getChildByTag(day);
            if (picture && picture->color().r < 255 && board(daily)->getChildByTag(100 + day)) ++taken;
        }
        return taken;
    }
};

TEST(DailyRules, ShownDayCountdownAndVideoBonus) {
    struct DayCase {
        int state, counter, shown;
    };
    // State 3 shows the day before the counter, and the one before day 1 is day 7. In state 1 a
    // counter of 8 is past the cycle and shows day 1.
    for (const DayCase c : {DayCase{1, 8, 1}, DayCase{1, 3, 3}, DayCase{0, 5, 5}, DayCase{3, 1, 7},
                            DayCase{3, 2, 1}, DayCase{3, 7, 6}})
        EXPECT_EQ(dailyEventLayer::shownDayFor(c.state, c.counter), c.shown) << c.state << " " << c.counter;
    EXPECT_EQ(dailyEventLayer::countdownText(3725), "01:02:05");
    EXPECT_EQ(dailyEventLayer::countdownText(36000), "10:00:00");
    // Entry 0 is filler so that the day can be the index. Days 3, 5 and 7 match the rubies of
    // their own reward; the others pay 20.
    const std::array<int, 8> bonus = {0, 20, 20, 50, 20, 100, 20, 150};
    for (int day = 1; day <= 7; ++day) EXPECT_EQ(dailyEventLayer::videoBonus(day), bonus[day]) << day;
}

// One day of the cycle: the counter the popup opens on, what collecting adds to the record, and
// the counter it leaves behind.
struct ClaimCase {
    int counter;
    int rubies;                // gained
    std::array<int, 6> items;  // gained, by stock
    int nextCounter;
};

class DailyClaim : public DailyTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(DailyClaim, CollectGrantsTheDayOnceAndMovesTheCycleOn) {
    const ClaimCase c = GetParam();
    // Balances are noted before the popup opens, so the checks measure the gain and do not depend
    // on what a fresh record holds.
    const int rubies = control->m_nRuby;
    const std::array<int, 6> items = control->m_aItemNum;
    dailyEventLayer* daily = open(eTodayBonus_Available, c.counter);
    daily->ButtonCallback(button(1));
    daily->ButtonCallback(button(1));  // the same server day: refused
    // Checked after both presses: a second grant would show as a doubled gain or as a counter two
    // days on.
    EXPECT_EQ(control->getTodayBonusState(), eTodayBonus_Taken);
    EXPECT_EQ(control->m_nRuby, rubies + c.rubies);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(control->m_aItemNum[i], items[i] + c.items[i]) << "stock " << i;
    EXPECT_EQ(control->m_nTodayBonusCount, c.nextCounter);
    // The reward effect comes after the check mark has filled; a tap takes it
    // away and the countdown to the next server day shows.
    runFrames(40);
    ASSERT_NE(daily->getChildByName("effect"), nullptr);
    daily->ButtonCallback(button(4));
    EXPECT_EQ(daily->getChildByName("effect"), nullptr);
    EXPECT_TRUE(shows(daily, "01:02:05"));

    // Kept across a relaunch.
    hGameControl::destroyInstance();
    // init() on a new instance has to load what the claim saved. The checks go through "again",
    // since the earlier instance is gone.
    hGameControl* again = hGameControl::getInstance();
    ASSERT_TRUE(again->init());
    EXPECT_EQ(again->m_nRuby, rubies + c.rubies);
    EXPECT_EQ(again->m_aItemNum[1], items[1] + c.items[1]);
    EXPECT_EQ(again->m_nTodayBonusCount, c.nextCounter);
}

// Days 3, 5 and 7 pay rubies, the others items, with day 6 giving two kinds. Day 7 sends the
// counter back to 1.
INSTANTIATE_TEST_SUITE_P(
    Daily, DailyClaim,
    ::testing::Values(ClaimCase{1, 0, {0, 1, 0, 0, 0, 0}, 2}, ClaimCase{2, 0, {0, 0, 1, 0, 0, 0}, 3},
                      ClaimCase{3, 50, {0, 0, 0, 0, 0, 0}, 4}, ClaimCase{4, 0, {0, 0, 0, 0, 1, 0}, 5},
                      ClaimCase{5, 100, {0, 0, 0, 0, 0, 0}, 6}, ClaimCase{6, 0, {0, 0, 0, 1, 0, 1}, 7},
                      ClaimCase{7, 150, {0, 0, 0, 0, 0, 0}, 1},
                      // An older record's counter past the cycle starts it again.
                      ClaimCase{8, 0, {0, 1, 0, 0, 0, 0}, 2}));

// With no server to answer, both buttons say so: the collect button does
// not wait and the video bonus does not read as taken.
TEST_F(DailyTest, WithoutAServerAnswerNothingCanBeCollectedAndTheButtonsSaySo) {
    const int rubies = control->m_nRuby;
    dailyEventLayer* daily = open(eTodayBonus_Unknown, 3);
    const CLanguageManager* texts = CLanguageManager::GetInstance();
    // Counts the visible texts equal to the offline message; two means that both buttons carry it.
    int offline = 0;
    for (const std::string& t : engine::testing::visibleTexts(daily))
        offline += t == texts->getLanguageTextByKey("daily_text_offline");
    EXPECT_EQ(offline, 2);
    EXPECT_FALSE(shows(daily, texts->getLanguageTextByKey("daily_text_loading")));
    EXPECT_FALSE(shows(daily, texts->getLanguageTextByKey("video_text_received")));
    // Pressing the button anyway must change neither the balance nor the cycle.
    daily->ButtonCallback(button(1));
    EXPECT_EQ(control->m_nRuby, rubies);
    EXPECT_EQ(control->m_nTodayBonusCount, 3);
}

TEST_F(DailyTest, TheDaysShowTheirAmountsAndTheHintOpensUnderItsButton) {
    dailyEventLayer* daily = open(eTodayBonus_Unknown, 3);
    for (const char* amount : {"x1", "x50", "x100", "x150"}) EXPECT_TRUE(shows(daily, amount)) << amount;
    engine::Node* hint = board(daily)->getChildByName("TISHI");
    // The "?" is recognised by its user data, 2, among the items two levels below the board.
    engine::MenuItem* question = nullptr;
    for (engine::Node* child : board(daily)->children())
        for (engine::Node* item : child->children())
            if (auto* found = dynamic_cast<engine::MenuItem*>(item); found && found->userData() == 2)
                question = found;
    ASSERT_TRUE(hint && question);
    daily->ButtonCallback(question);
    EXPECT_TRUE(hint->isVisible());
    const engine::Rect bubble = hint->boundingBox();
    // The bubble's box is in the board's coordinates, but the button's position is in its own
    // parent's. It goes through world space to the board so that the two can be compared.
    const engine::Vec2 at = question->parent()->convertToWorldSpace(question->position());
    const engine::Vec2 q = board(daily)->convertToNodeSpace(at);
    // Just under the "?", level with it, and on the board.
    EXPECT_LE(bubble.minX(), q.x);
    EXPECT_GE(bubble.maxX(), q.x);
    EXPECT_LT(bubble.maxY(), q.y);
    EXPECT_GT(bubble.maxY(), q.y - 60);
    EXPECT_GE(bubble.minY(), 0);
}

TEST_F(DailyTest, AllSevenDaysTakenAfterTheLastDayOfTheCycle) {
    // A counter of 1 in the taken state means the cycle has just wrapped, so the day shown is 7
    // and not 0.
    dailyEventLayer* daily = open(eTodayBonus_Taken, 1);
    EXPECT_EQ(daily->shownDay(), 7);
    EXPECT_EQ(takenDays(daily), 7);
}

TEST_F(DailyTest, ANewServerDayWhileOpenOffersTheNextDay) {
    dailyEventLayer* daily = open(eTodayBonus_Taken, 3);
    EXPECT_EQ(daily->shownDay(), 2);
    EXPECT_EQ(takenDays(daily), 2);
    // While nothing can be collected, okBtn is a plain picture and not a menu item.
    EXPECT_EQ(board(daily)->getChildByName("okBtn")->typeName(), "Scale9Sprite");
    // The server's answer after midnight: today's reward is open again.
    control->setTodayBonusState(eTodayBonus_Available);
    // The popup is already open, so the answer reaches it as a notification and not through
    // open().
    engine::NotificationCenter::instance().postNotification(hGameControl::kUpdateQiaodao);
    EXPECT_EQ(daily->shownDay(), 3);
    // Day 3 is now offered but not yet taken, so the count of grey days stays at two.
    EXPECT_EQ(takenDays(daily), 2);
    EXPECT_TRUE(shows(daily, CLanguageManager::GetInstance()->getLanguageTextByKey("daily_text_get")));
    const int rubies = control->m_nRuby;
    daily->ButtonCallback(button(1));
    EXPECT_EQ(control->m_nRuby, rubies + 50);
}

struct VideoCase {
    int counter;  // the day just taken is the one before
    bool doubled;
    int bonus;
};

class DailyVideo : public DailyTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(DailyVideo, AWatchedVideoPaysTheDaysBonusOnce) {
    const VideoCase c = GetParam();
    // One video is left for today. The first success below uses it up, so the second must pay
    // nothing.
    control->m_nSignVideoNum = 1;
    dailyEventLayer* daily = open(eTodayBonus_Taken, c.counter);
    const std::string doubled = CLanguageManager::GetInstance()->getLanguageTextByKey("text_double");
    // Days whose own reward is rubies offer to double it; the others name the fixed 20.
    EXPECT_TRUE(shows(daily, c.doubled ? doubled : "+20"));
    const int rubies = control->m_nRuby;
    post("videocallback", engine::Value(5));  // not ready: nothing paid
    EXPECT_EQ(control->m_nRuby, rubies);
    post("videocallback", engine::Value(2));
    post("videocallback", engine::Value(2));
    EXPECT_EQ(control->m_nRuby, rubies + c.bonus);
    EXPECT_EQ(control->m_nSignVideoNum, 0);
    EXPECT_TRUE(shows(daily, CLanguageManager::GetInstance()->getLanguageTextByKey("video_text_received")));
    runFrames(20);
    EXPECT_NE(scene()->getChildByName("TIPS"), nullptr) << "the reward popup";
}

// Counter 4 means day 3 was taken, which doubles its 50. Counter 5 is day 4, an item day, with the
// fixed 20. Counter 1 wraps back to day 7 and its 150.
INSTANTIATE_TEST_SUITE_P(Daily, DailyVideo,
                         ::testing::Values(VideoCase{4, true, 50}, VideoCase{5, false, 20},
                                           VideoCase{1, true, 150}));

}  // namespace
