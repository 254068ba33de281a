// The economy as a hostile client meets it: the real server with a store key
// of the test's own, each kind of grant the game never made sent by a player
// who is otherwise in step, refused the way a disagreeing operation is (code
// 1), with the server's copy left as the game's own grants made it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/desktop/StoreSigner.h"
#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;

// Wall-clock milliseconds since the Unix epoch, sent as CheckedTs in the check-in operations.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives every test its own directory, database, key pair and running server. The members are
// public because the case lambdas reach them through an EconomyTest&, and a derived test class may
// not use protected members through a reference to its base.
class EconomyTest : public ::testing::TestWithParam<Backend> {
  public:
    // The order matters: the database goes into dir_, and the key pair has to exist before the
    // server starts, since its command line names store.pub. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        dir_ = makeTempDir();
        db_ = testDatabase(GetParam(), dir_, cluster_);
        ASSERT_FALSE(db_.empty()) << "no PostgreSQL cluster";
        signer_ = makeSigner("store");
        ASSERT_TRUE(signer_);
        server_ = std::make_unique<ServerProcess>(
            db_, std::vector<std::string>{"--store-key", dir_ + "/store.pub"});
        ASSERT_GT(server_->port(), 0);
    }
    // Runs even when SetUp stopped early, so the pointers may still be null. The server goes
    // before the cluster holding its database, and the directory with the keys goes last.
    void TearDown() override {
        server_.reset();
        cluster_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A key pair made by the operator's command; the signer of its private half.
    std::unique_ptr<StoreSigner> makeSigner(const std::string& name) {
        // Starts at -1 so that a status never filled in cannot pass for success.
        int status = -1;
        const std::string out = shell(std::string(VORTALIN_SERVER_BIN) + " admin store-key " + dir_ + "/" +
                                          name + ".key " + dir_ + "/" + name + ".pub 2>&1",
                                      &status);
        EXPECT_EQ(status, 0) << out;
        std::string error;
        auto signer = StoreSigner::load(dir_ + "/" + name + ".key", error);
        EXPECT_TRUE(signer) << error;
        return signer;
    }

    // A new player whose first record (300 rubies, two of each item) is stored.
    Client player() {
        // EXPECT is used here because ASSERT returns without a value and so compiles only in void
        // functions; a failed login is reported and the test goes on.
        Client c(server_->port());
        EXPECT_EQ(c.login().status, 200);
        EXPECT_EQ(c.request("1001", kFreshRecord).code(), 0);
        return c;
    }

    // Reads the record through a separate admin process on the same database, so the checks see
    // what was stored and not what a reply claims. Errors are merged into the output and show up
    // in the failure message.
    std::string stored(const Client& c) {
        return shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db_ + "' record " + c.user +
                     " 2>&1");
    }

    std::string dir_, db_;
    std::unique_ptr<PgCluster> cluster_;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<StoreSigner> signer_;
};

// delta is the change and result the total claimed after it: a player with 300 rubies buying 100
// sends 100 and 400.
std::string rubyPurchase(int delta, int result, const std::string& receipt) {
    return "{\"deltaRuby\":" + std::to_string(delta) + ",\"receipt\":\"" + receipt +
           "\",\"Result\":{\"Ruby\":" + std::to_string(result) + "}}";
}

// ruby and props are the totals claimed after the check-in, not the changes. The result names the
// following day, so a check-in for day 1 claims a TodayBonusId of 2.
std::string checkIn(std::int64_t checked, int day, int ruby, const std::string& props) {
    return "{\"CheckedTs\":" + std::to_string(checked) + ",\"TodayBonusId\":" + std::to_string(day) +
           ",\"Result\":{\"Ruby\":" + std::to_string(ruby) + ",\"Props\":\"" + props +
           "\",\"TodayBonusId\":" + std::to_string(day + 1) + "}}";
}

TEST_P(EconomyTest, EachKindOfGrantTheGameDidNotMakeIsRefused) {
    struct Case {
        const char* name;
        // Sends what the player claims; answers the reply that must refuse it.
        std::function<Reply(EconomyTest&, Client&)> send;
        const char* ruby;   // the stored "Ruby" afterwards
        const char* props;  // the stored "Props" afterwards
    };
    // Wraps a single operation as a case. The strings are captured by value because the lambda
    // runs later, when the arguments have gone.
    const auto one = [](const std::string& path, const std::string& body) {
        return [path, body](EconomyTest&, Client& c) { return c.request("1003", batch({{1, path, body}})); };
    };
    // Taken once, so all five check-ins of that case carry the same time and fall on the same day.
    const std::int64_t now = nowMs();
    const Case cases[] = {
        {"rubies without a purchase", one("/ruby", rubyOp(1000000, 1000300)), "300", "2,2,2,2,2,2"},
        {"rubies the gauge does not pay",
         one("/getRubyBonus", R"({"Ruby":2147483347,"Result":{"Ruby":2147483647}})"), "300", "2,2,2,2,2,2"},
        {"items the gauge does not pay",
         one("/getItemBonus",
             R"({"ItemId":11,"DeltaCount":1000000000,"Result":{"Props":"2,1000000002,2,2,2,2"}})"),
         "300", "2,2,2,2,2,2"},
        {"a package without a purchase",
         one("/buyPackage", R"({"giftId":2,"Result":{"Ruby":12300,"Props":"2,35,35,2,2,2"}})"), "300",
         "2,2,2,2,2,2"},
        {"five check-ins a day",
         [now](EconomyTest&, Client& c) {
             std::vector<Op> ops;
             int ruby = 300;
             for (int day = 1; day <= 5; ++day) {
                 // Days 1, 2 and 4 pay an item, 3 pays 50 rubies, 5 pays 100.
                 const std::string props[] = {"2,3,2,2,2,2", "2,3,3,2,2,2", "2,3,3,2,2,2", "2,3,3,2,3,2",
                                              "2,3,3,2,3,2"};
                 // The running total goes 300, 300, 350, 350, 450. Only day 1 is expected to be
                 // stored, which leaves 300 rubies and one more of the second item: the batch
                 // counts up to the refused operation.
                 ruby += day == 3 ? 50 : day == 5 ? 100 : 0;
                 ops.push_back({day, "/todayBonus", checkIn(now, day, ruby, props[day - 1])});
             }
             return c.request("1003", batch(ops));
         },
         "300", "2,3,2,2,2,2"},
        {"a push that raises the rubies",
         [](EconomyTest&, Client& c) {
             std::string record = kFreshRecord;
             // 10 is the length of "Ruby":300 with its quotes, so exactly that field is replaced.
             record.replace(record.find("\"Ruby\":300"), 10, "\"Ruby\":2147483647");
             Reply pushed = c.request("1001", record);
             EXPECT_EQ(pushed.code(), 1) << pushed.body;
             // The next batch finds the account out of sync, as after a mismatch.
             return c.request("1003", batch({{1, "/skin", R"({"Result":{"SkinId":0}})"}}));
         },
         "300", "2,2,2,2,2,2"},
        {"a receipt the store did not sign",
         [](EconomyTest& t, Client& c) {
             auto forger = t.makeSigner("forger");
             return c.request("1003", batch({{1, "/ruby", rubyPurchase(100, 400, forger->receiptFor(1))}}));
         },
         "300", "2,2,2,2,2,2"},
        {"a receipt for another product",
         [](EconomyTest& t, Client& c) {
             // The signature is genuine and 300 + 15000 = 15300 adds up, so the refusal has to
             // come from the product the receipt names.
             return c.request("1003",
                              batch({{1, "/ruby", rubyPurchase(15000, 15300, t.signer_->receiptFor(1))}}));
         },
         "300", "2,2,2,2,2,2"},
        {"a receipt used twice",
         [](EconomyTest& t, Client& c) {
             // Another account spends the receipt first and is accepted, which shows that a
             // receipt is used up for all players and not just for its first user.
             const std::string receipt = t.signer_->receiptFor(2);
             Client first = t.player();
             EXPECT_EQ(first.request("1003", batch({{1, "/ruby", rubyPurchase(200, 500, receipt)}})).code(),
                       0);
             return c.request("1003", batch({{1, "/ruby", rubyPurchase(200, 500, receipt)}}));
         },
         "300", "2,2,2,2,2,2"},
        {"more shop videos than the day allows",
         [](EconomyTest&, Client& c) {
             std::vector<Op> ops;
             // Claims 310, 320 and so on to 360. The stored 350 shows that five videos were paid
             // and the sixth refused.
             for (int i = 1; i <= 6; ++i) ops.push_back({i, "/ruby", rubyOp(10, 300 + 10 * i)});
             return c.request("1003", batch(ops));
         },
         "350", "2,2,2,2,2,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account per case, since all cases share one server and database; each starts from
        // 300 rubies and two of each item.
        Client client = player();
        Reply reply = c.send(*this, client);
        // A refusal is still an HTTP 200; the code in the body tells it apart.
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.code(), 1) << reply.body;
        const std::string record = stored(client);
        // The trailing comma ends the number, so 300 does not match a stored 3000.
        EXPECT_NE(record.find(std::string("\"Ruby\":") + c.ruby + ","), std::string::npos) << record;
        EXPECT_NE(record.find(std::string("\"Props\":\"") + c.props + "\""), std::string::npos) << record;
    }
}

// What the game itself grants goes through: a ruby pack and a package with
// the store's receipts, the result bonus, both reward videos and the day's
// check-in; and the first record of an account is taken whatever it holds.
TEST_P(EconomyTest, TheGamesOwnGrantsAreApplied) {
    Client c = player();
    const std::int64_t now = nowMs();
    const std::string package = "{\"giftId\":1,\"receipt\":\"" + signer_->receiptFor(9) +
                                "\",\"Result\":{\"Ruby\":5850,\"Props\":\"2,17,17,2,2,2\"}}";
    // Each total builds on the one before: 300 + 550 = 850, the package makes it 5850, then 5855,
    // 5865 and 5885. The items go from 2,17,17 to 2,17,18 with the reward video and to 2,18,18
    // with the check-in, which leaves the rubies alone.
    Reply reply = c.request(
        "1003",
        batch({{1, "/ruby", rubyPurchase(550, 850, signer_->receiptFor(4))},
               {2, "/buyPackage", package},
               {3, "/getRubyBonus", R"({"Ruby":5,"Result":{"Ruby":5855}})"},
               {4, "/getItemBonus", R"({"ItemId":12,"DeltaCount":1,"Result":{"Props":"2,17,18,2,2,2"}})"},
               {5, "/ruby", rubyOp(10, 5865)},
               {6, "/todayBonus", checkIn(now, 1, 5865, "2,18,18,2,2,2")},
               {7, "/ruby", rubyOp(20, 5885)}}));
    EXPECT_EQ(reply.code(), 0) << reply.body;
    EXPECT_EQ(reply.acked(), 7);
    const std::string record = stored(c);
    EXPECT_NE(record.find("\"Ruby\":5885,"), std::string::npos) << record;
    EXPECT_NE(record.find("\"Props\":\"2,18,18,2,2,2\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"TodayBonusId\":2,"), std::string::npos) << record;

    // Logs in without player(), which would already have stored a first record; a later push with
    // raised rubies is refused.
    Client fresh(server_->port());
    ASSERT_EQ(fresh.login().status, 200);
    std::string rich = kFreshRecord;
    rich.replace(rich.find("\"Ruby\":300"), 10, "\"Ruby\":90000");
    EXPECT_EQ(fresh.request("1001", rich).code(), 0);
    EXPECT_NE(stored(fresh).find("\"Ruby\":90000,"), std::string::npos);
}

// Runs every test once per backend. Without a PostgreSQL cluster the Postgres runs fail in SetUp;
// they are not skipped.
INSTANTIATE_TEST_SUITE_P(Backends, EconomyTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
