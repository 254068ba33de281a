/*
 * Checks the shop through its effects: the control's rubies and ball lists, the messages and
 * toasts kept by the recording host, and the nodes left in the scene. Ball tests call a card's
 * callback and then run a few frames, in which an open shop empties the control's event queue.
 * Purchase tests press a button by its code and then play the store's part, either by handing the
 * hub a result or by posting the notification the hub would post. In these purchases the product
 * kind is one below the button code, so button 2 is answered as kind 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/Value.h"
#include "i18n/CLanguageManager.h"
#include "menus/shopLayer.h"
#include "native/NativeUtil.h"
#include "native/RecordingHost.h"
#include "native/hNetworkMessage.h"
#include "progress/hGameControl.h"
#include "tests/menus/MenuFixture.h"
#include "widgets/NoticeLayer.h"

namespace {

using engine::Director;

// A shop on a plain scene.
class ShopTest : public menutest::MenuFixture {
  protected:
    // Adds the shop under tag 14, which a later test looks up to see that a closed shop has gone.
    // Tab 1 is the ball list, which shownTab() reports as 102.
    shopLayer* openShop(int tab) {
        shopLayer* shop = shopLayer::createWithShop(tab);
        EXPECT_NE(shop, nullptr);
        Director::instance().runningScene()->addChild(shop, 7, 14);
        runFrames(1);
        return shop;
    }
};

// The rubies held before the tap, and whether they cover ball 7, which costs 1000.
struct BallBuyCase {
    int rubies;
    bool bought;
};

class BallBuy : public ShopTest, public ::testing::WithParamInterface<BallBuyCase> {};

// The card is not added to the shop, so its callback spends the rubies without asking first. The
// next test adds the card to the shop and gets the question instead.
TEST_P(BallBuy, ExactPriceBuysAndSelectsOneRubyLessOpensTheRubyTab) {
    const BallBuyCase c = GetParam();
    control->m_nRuby = c.rubies;
    const int before = control->m_nNowBallKind;
    shopLayer* shop = openShop(1);
    ASSERT_EQ(shop->shownTab(), 102);
    ballSelectLayer* card = ballSelectLayer::createWithBallSelect(7);
    ASSERT_NE(card, nullptr);
    card->MenuCallback(card);
    // The callback only changes the control and its queue; the shop needs frames to act on the
    // event and switch tabs.
    runFrames(2);
    if (c.bought) {
        EXPECT_EQ(control->m_nRuby, 0);
        EXPECT_EQ(control->m_nNowBallKind, 7);
        EXPECT_EQ(control->getHaveGotBallState(7), 2);
        EXPECT_EQ(shop->shownTab(), 102);
    } else {
        // One ruby short, nothing may change: no partial payment, the same ball in use and state
        // 0, a ball not owned. Only the tab moves, to 101.
        EXPECT_EQ(control->m_nRuby, c.rubies);
        EXPECT_EQ(control->m_nNowBallKind, before);
        EXPECT_EQ(control->getHaveGotBallState(7), 0);
        EXPECT_EQ(shop->shownTab(), 101);
    }
    // The open shop has to take the event off the queue in both cases, or it would be handled
    // again later.
    EXPECT_TRUE(control->m_aShopEventQueue.empty());
}

// The two cases sit on either side of the price: 1000 leaves exactly 0, and 999 is refused.
INSTANTIATE_TEST_SUITE_P(Shop, BallBuy, ::testing::Values(BallBuyCase{1000, true}, BallBuyCase{999, false}));

// A card tapped in the shop asks before its price is spent: "no" keeps the
// rubies, "yes" buys and puts the ball in use.
TEST_F(ShopTest, ABallIsBoughtOnlyAfterThePlayerSaysYes) {
    control->m_nRuby = 2500;
    shopLayer* shop = openShop(1);
    ballSelectLayer* card = ballSelectLayer::createWithBallSelect(7);
    ASSERT_NE(card, nullptr);
    shop->addChild(card);
    card->MenuCallback(card);
    ASSERT_NE(shop->getChildByTag(shopLayer::kAskBallTag), nullptr);
    // Nothing is spent while the question is still open.
    EXPECT_EQ(control->m_nRuby, 2500);
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kConfirmNo));
    runFrames(2);
    EXPECT_EQ(shop->getChildByTag(shopLayer::kAskBallTag), nullptr);
    EXPECT_EQ(control->m_nRuby, 2500);
    EXPECT_EQ(control->getHaveGotBallState(7), 0);

    // The same card must work again after a "no". This time "yes" takes the price once: 2500 -
    // 1000 = 1500.
    card->MenuCallback(card);
    auto* notice = dynamic_cast<NoticeLayer*>(shop->getChildByTag(shopLayer::kAskBallTag));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(engine::pressMenuItem(NoticeLayer::kConfirmYes));
    runFrames(2);
    EXPECT_EQ(shop->getChildByTag(shopLayer::kAskBallTag), nullptr);
    EXPECT_EQ(control->m_nRuby, 1500);
    EXPECT_EQ(control->getHaveGotBallState(7), 2);
}

// The list opens on whole cards at its top (unless it is scrolled to its
// end), and the card of the ball in use is inside the view.
TEST_F(ShopTest, TheBallListOpensOnWholeRowsWithTheBallInUseShown) {
    // With two balls to a row these kinds lie in rows 0, 1, 4, 8 and 17, from the top of the list
    // to its far end.
    for (int inUse : {0, 3, 8, 17, 35}) {
        SCOPED_TRACE(inUse);
        control->m_aHaveBallList.push_back(inUse);
        control->m_nNowBallKind = inUse;
        shopLayer* shop = openShop(1);
        engine::TableView* table = shop->ballTable();
        ASSERT_NE(table, nullptr);
        const float view = table->viewSize().height, content = table->containerSize().height;
        // The offset is zero or negative and grows towards 0 as the list scrolls down. With a view
        // of 900 and a content of 4500, offset -3600 gives a top of 0, and offset 0 gives 3600,
        // which is 14 rows of 250 and 100 of the next.
        const float top = content - (view - table->contentOffset().y);  // content above the view
        // Only a list scrolled to its very end (offset 0) may show part of a row at the top.
        if (table->contentOffset().y < 0) {
            EXPECT_NEAR(std::fmod(top, 250.0f), 0.0f, 0.01f) << top;
        }
        // Integer division finds the row: ball 17 is in row 8, which starts at 2000 and must end,
        // at 2250, inside the view.
        const float rowTop = 250.0f * static_cast<float>(inUse / 2);
        EXPECT_GE(rowTop, top);
        EXPECT_LE(rowTop + 250.0f, top + view + 0.01f);
        // The shop is closed and given frames to go, so that the next round opens its own on a
        // clear scene.
        shop->destroyShop();
        runFrames(10);
    }
}

TEST_F(ShopTest, InUseCardDoesNothingAndOwnedCardIsChosenFree) {
    control->m_nRuby = 50;
    // The player owns the ball in use and ball 4, so neither tap may cost any of the 50 rubies.
    control->m_aHaveBallList = {control->m_nNowBallKind, 4};
    const int inUse = control->m_nNowBallKind;
    ballSelectLayer* current = ballSelectLayer::createWithBallSelect(inUse);
    current->MenuCallback(current);
    EXPECT_TRUE(control->m_aShopEventQueue.empty());
    ballSelectLayer* owned = ballSelectLayer::createWithBallSelect(4);
    owned->MenuCallback(owned);
    EXPECT_EQ(control->m_nNowBallKind, 4);
    EXPECT_EQ(control->m_nRuby, 50);
    // No shop is open here to empty the queue, so the event stays and can be read.
    ASSERT_EQ(control->m_aShopEventQueue.size(), 1u);
    EXPECT_EQ(control->m_aShopEventQueue.front(), ballSelectLayer::kEventBallChanged);
    // The choice is saved: a fresh load of the record keeps it.
    hGameControl::destroyInstance();
    // The fixture's control member still points to the earlier instance, so from here on the
    // record is read through getInstance().
    ASSERT_TRUE(hGameControl::getInstance()->init());
    EXPECT_EQ(hGameControl::getInstance()->m_nNowBallKind, 4);
    EXPECT_EQ(ballSelectLayer::createWithBallSelect(36), nullptr);
}

TEST_F(ShopTest, ShortPriceListLeavesTheMissingSlotsReadingBuy) {
    const std::string buy = CLanguageManager::GetInstance()->getLanguageTextByKey("text_buy");
    // Two prices fill the slots of buttons 2 and 3. The bar at the end leaves the next piece
    // empty, and button 4 must read "buy" rather than show a blank.
    hNetworkMessage::getInstance()->RiceiveInappList("US$0.99|US$1.99|");
    EXPECT_EQ(shopLayer::priceText(2), "US$0.99");
    EXPECT_EQ(shopLayer::priceText(3), "US$1.99");
    EXPECT_EQ(shopLayer::priceText(4), buy);
    EXPECT_EQ(shopLayer::priceText(11), buy);
    EXPECT_EQ(shopLayer::priceText(12), buy);
    // Code 0 lies below the first product button, so it has no price and falls back to the same
    // text.
    EXPECT_EQ(shopLayer::priceText(0), buy);
}

TEST_F(ShopTest, TwoTapsOnABuyButtonSendOnePurchase) {
    shopLayer* shop = openShop(0);
    engine::MenuItem* buy = button(2);
    // The second tap comes before any answer, so it must not send another purchase.
    shop->ButtonCallback(buy);
    shop->ButtonCallback(buy);
    EXPECT_EQ(messagesWithCode(shopLayer::kHostPurchase), 1);
    // The answer frees the button for the next purchase.
    engine::ValueMap answer{{"result", engine::Value(true)}, {"kind", engine::Value(1)}};
    post("afterPurchase", engine::Value(answer));
    shop->ButtonCallback(buy);
    EXPECT_EQ(messagesWithCode(shopLayer::kHostPurchase), 2);
}

TEST_F(ShopTest, UnavailablePricesBlockPurchasesWithTheStoreTip) {
    shopLayer* shop = openShop(0);
    // -1 is what the hub posts when the store has no prices to give.
    post("afterPullInAppInfo", engine::Value(-1));
    shop->ButtonCallback(button(10));
    EXPECT_EQ(messagesWithCode(shopLayer::kHostPurchase), 0);
    EXPECT_NE(Director::instance().runningScene()->getChildByName("TIPS"), nullptr);
}

// A purchase that did not go through says so once the spinner goes: the
// store's tip for a failure, a toast for a purchase the player cancelled.
TEST_F(ShopTest, AFailedPurchaseShowsTheStoreTipAndACancelledOneAToast) {
    const int before = control->m_nRuby;
    shopLayer* shop = openShop(0);
    shop->ButtonCallback(button(2));
    // Code 122 carries a purchase result: first the product kind, then 0 for success. The 1 here
    // is a failure, which must remove the spinner and show the tip.
    hNetworkMessage::getInstance()->ReceiveIntMessage(122, 1, 1);
    EXPECT_EQ(shop->getChildByTag(shopLayer::kJuhuaTag), nullptr);
    EXPECT_NE(Director::instance().runningScene()->getChildByName("TIPS"), nullptr);

    // Cleared so that the count below covers the cancelled purchase alone.
    NativeUtil::recordingHost().toasts.clear();
    shop->ButtonCallback(button(3));
    hNetworkMessage::getInstance()->ReceiveIntMessage(122, 2, hNetworkMessage::kPurchaseCancelled);
    ASSERT_EQ(NativeUtil::recordingHost().toasts.size(), 1u);
    EXPECT_EQ(NativeUtil::recordingHost().toasts[0],
              CLanguageManager::GetInstance()->getLanguageTextByKey("text_buy_cancelled"));
    EXPECT_EQ(control->m_nRuby, before);
}

TEST_F(ShopTest, APurchaseAnsweredAfterTheShopClosedIsGrantedOnce) {
    const int before = control->m_nRuby;
    shopLayer* shop = openShop(0);
    shop->ButtonCallback(button(2));
    // Button 100 closes the shop while its purchase is still waiting for an answer.
    shop->ButtonCallback(button(100));
    runFrames(10);
    ASSERT_EQ(Director::instance().runningScene()->getChildByTag(14), nullptr);
    hNetworkMessage::getInstance()->ReceiveIntMessage(122, 1, 0);
    runFrames(2);
    // The hub grants the 100 rubies of kind 1 without a shop. A second grant would show as 200.
    EXPECT_EQ(control->m_nRuby, before + 100);
}

TEST_F(ShopTest, AnAnswerForAnotherProductIsGrantedByTheHubAndNotReportedAsThisShops) {
    const int before = control->m_nRuby;
    shopLayer* shop = openShop(0);
    shop->ButtonCallback(button(2));
    // The shop waits for kind 1 but kind 3 is answered. The hub pays the 300 rubies of kind 3, and
    // the spinner goes all the same.
    hNetworkMessage::getInstance()->ReceiveIntMessage(122, 3, 0);
    EXPECT_EQ(control->m_nRuby, before + 300);
    EXPECT_EQ(shop->getChildByTag(shopLayer::kJuhuaTag), nullptr);
}

TEST_F(ShopTest, OnlyAVideoWatchedToTheEndPaysTenRubies) {
    control->m_nPlayVideoNum = 3;
    const int before = control->m_nRuby;
    openShop(0);
    // Only result 2 means watched to the end. The others must neither pay nor use up one of the
    // day's three videos.
    for (int result : {0, 1, 3, 5}) post("videocallback", engine::Value(result));
    runFrames(30);
    EXPECT_EQ(control->m_nRuby, before);
    EXPECT_EQ(control->m_nPlayVideoNum, 3);
    post("videocallback", engine::Value(2));
    runFrames(30);
    EXPECT_EQ(control->m_nRuby, before + 10);
    EXPECT_EQ(control->m_nPlayVideoNum, 2);
    EXPECT_NE(Director::instance().runningScene()->getChildByName("TIPS"), nullptr);
}

// Needs no fixture, because the mapping is a static function of the button code. Buttons 10 and 11
// become 101 and 102, and codes that sell nothing become 0.
TEST(ShopCodes, ButtonCodesBecomeReportShopCodes) {
    const std::vector<std::pair<int, int>> cases = {{2, 1}, {9, 8},   {10, 101}, {11, 102},
                                                    {1, 0}, {100, 0}, {101, 0}};
    for (const auto& [button, code] : cases) EXPECT_EQ(shopLayer::shopCodeForButton(button), code) << button;
}

TEST_F(ShopTest, WithoutAConnectionAPurchaseShowsTheNetworkTipAndFreesItsButtonLater) {
    hNetworkMessage::getInstance()->m_bInappListOk = true;
    shopLayer* shop = openShop(0);
    NativeUtil::recordingHost().networkState = 4;
    shop->ButtonCallback(button(2));
    EXPECT_EQ(shop->getChildByTag(shopLayer::kJuhuaTag), nullptr);
    EXPECT_NE(scene()->getChildByName("TIPS"), nullptr) << "the network-error tip";
    shop->ButtonCallback(button(3));
    EXPECT_EQ(messagesWithCode(shopLayer::kHostPurchase), 1) << "one purchase waits for its answer";
    // At 60 frames a second this runs just past the spinner's time limit, after which an
    // unanswered purchase no longer blocks the buttons.
    runFrames(static_cast<int>(shopLayer::kJuhuaSeconds * 60) + 5);
    NativeUtil::recordingHost().networkState = 0;
    shop->ButtonCallback(button(3));
    EXPECT_EQ(messagesWithCode(shopLayer::kHostPurchase), 2);
    EXPECT_NE(shop->getChildByTag(shopLayer::kJuhuaTag), nullptr);
}

TEST_F(ShopTest, TheVideoRowFollowsTodaysCountAndTheHost) {
    struct Case {
        int left;
        bool videoReady;
        bool enabled;
    };
    // Prices known: no spinner covers the shop.
    hNetworkMessage::getInstance()->m_bInappListOk = true;
    // The row needs both a video left today and one ready on the host; taking away either one
    // disables it.
    for (const Case c : {Case{2, true, true}, Case{0, true, false}, Case{2, false, false}}) {
        control->m_nPlayVideoNum = c.left;
        NativeUtil::recordingHost().videoAvailable = c.videoReady;
        shopLayer* shop = openShop(0);
        std::vector<engine::MenuItem*> items = engine::findPressableMenuItems(1);
        EXPECT_EQ(!items.empty(), c.enabled) << c.left << " " << c.videoReady;
        // Removed before the next round, so that the search for code 1 finds only the new shop's
        // row.
        shop->removeFromParent();
        runFrames(1);
    }
}

}  // namespace
