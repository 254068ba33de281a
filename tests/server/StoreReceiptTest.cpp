/*
 * Signs purchases with one half of a fresh key pair and checks them with the other, first directly
 * through the verifying key and then through the "/ruby" operation. Each test gets its own folder
 * and keys, so no state passes between tests. Key writing and verification report failure with a
 * truthy result, hence the ASSERT_FALSE on success, while the loaders return a pointer that is
 * null on failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/desktop/StoreSigner.h"
#include "server/Operations.h"
#include "server/StoreReceipt.h"
#include "tests/server/ServerProcess.h"

namespace {

// A key pair of the test's own, the test store's signer and the server's key.
class StoreReceiptTest : public ::testing::Test {
  protected:
    // The pair must be written before either half is loaded; the ASSERTs stop the set-up at the
    // first failure, so no test runs with a null signer or key.
    void SetUp() override {
        dir_ = servertest::makeTempDir();
        ASSERT_FALSE(server::writeStoreKeyPair(dir_ + "/store.key", dir_ + "/store.pub"));
        std::string error;
        signer_ = StoreSigner::load(dir_ + "/store.key", error);
        ASSERT_TRUE(signer_) << error;
        key_ = server::StoreKey::load(dir_ + "/store.pub", error);
        ASSERT_TRUE(key_) << error;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    std::unique_ptr<StoreSigner> signer_;
    std::unique_ptr<server::StoreKey> key_;
};

TEST_F(StoreReceiptTest, OnlyWhatTheStoreSignedHolds) {
    const std::string good = signer_->receiptFor(8);
    receipt::Purchase purchase;
    ASSERT_FALSE(key_->verify(good, purchase));
    EXPECT_EQ(purchase.product, 8);
    EXPECT_TRUE(receipt::isOrderId(purchase.order));
    // Same product, different text: the receipt carries an order id, which is what later lets a
    // single receipt be claimed once.
    EXPECT_NE(signer_->receiptFor(8), good) << "every purchase is its own order";

    const std::size_t dot = good.find('.');
    receipt::Purchase dearer = purchase;
    dearer.product = 10;
    // Each entry breaks one property of the good receipt. The first keeps the dot and signature
    // but swaps the payload to product 10; the second skips the dot and the signature's first
    // character, then puts the dot back.
    const std::string forged[] = {
        receipt::base64url(receipt::payloadText(dearer)) +
            good.substr(dot),                              // another product, same signature
        good.substr(0, dot) + "." + good.substr(dot + 2),  // the signature cut
        good.substr(0, dot),                               // no signature
        good + "=",                                        // not base64url
        "",
        std::string(2000, 'A') + "." + std::string(86, 'A'),
    };
    for (const std::string& text : forged) {
        // Cut to 80 characters so that the 2000-character entry doesn't flood a failure message.
        SCOPED_TRACE(text.substr(0, 80));
        EXPECT_TRUE(key_->verify(text, purchase));
    }
}

TEST_F(StoreReceiptTest, KeyFilesAreRefusedClearlyAndNeverOverwritten) {
    std::string error;
    EXPECT_FALSE(server::StoreKey::load(dir_ + "/store.key", error)) << "a private key is no verifying key";
    EXPECT_NE(error.find("store.key"), std::string::npos) << error;
    EXPECT_FALSE(server::StoreKey::load(dir_ + "/missing.pub", error));
    EXPECT_FALSE(StoreSigner::load(dir_ + "/store.pub", error));
    // The public path is new, so only the existing private key can cause the refusal.
    EXPECT_TRUE(server::writeStoreKeyPair(dir_ + "/store.key", dir_ + "/other.pub"));
    EXPECT_EQ(std::filesystem::status(dir_ + "/store.key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(StoreReceiptTest, APurchaseTakesItsReceiptOnceAndOnlyWithAKey) {
    const std::string receipt = signer_->receiptFor(3);
    // The numbers agree with the record below: 300 held plus 300 bought gives the claimed 600.
    const std::string body = "{\"deltaRuby\":300,\"receipt\":\"" + receipt + "\",\"Result\":{\"Ruby\":600}}";
    std::string error;
    auto copy = record::Record::parse(R"({"Ruby":300})", {4}, error);
    ASSERT_TRUE(copy) << error;
    std::vector<std::string> taken;
    server::OperationContext context;
    context.limits = {4};
    // Stands in for the server's store of used orders: true the first time an order is seen, false
    // on a repeat.
    context.claimReceipt = [&](const std::string& order) {
        for (const std::string& t : taken)
            if (t == order) return false;
        taken.push_back(order);
        return true;
    };
    EXPECT_EQ(server::applyOperation(*copy, "/ruby", body, context).kind, server::OperationOutcome::Invalid)
        << "no store key";
    // The context only borrows the key; the fixture owns it. The same receipt now succeeds, so the
    // refusal without a key did not use it up.
    context.storeKey = key_.get();
    EXPECT_EQ(server::applyOperation(*copy, "/ruby", body, context).kind, server::OperationOutcome::Applied);
    // Result 900 is the right sum for 600 + 300, which leaves the repeated receipt as the reason
    // for the refusal.
    EXPECT_EQ(server::applyOperation(
                  *copy, "/ruby",
                  "{\"deltaRuby\":300,\"receipt\":\"" + receipt + "\",\"Result\":{\"Ruby\":900}}", context)
                  .kind,
              server::OperationOutcome::Invalid);
    EXPECT_EQ(taken.size(), 1u);
    // A receipt with a disagreeing Result is not used up.
    const std::string other = signer_->receiptFor(3);
    EXPECT_EQ(server::applyOperation(
                  *copy, "/ruby", "{\"deltaRuby\":300,\"receipt\":\"" + other + "\",\"Result\":{\"Ruby\":1}}",
                  context)
                  .kind,
              server::OperationOutcome::Mismatch);
    EXPECT_EQ(taken.size(), 1u);
    // Still 600: neither the repeat nor the mismatch changed the record.
    EXPECT_EQ((*copy)[record::Ruby].number, 600);
}

}  // namespace
