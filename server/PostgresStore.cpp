// PostgreSQL backend, so that many server processes share one database: an
// account's row is locked (SELECT … FOR UPDATE) for the whole transaction, so
// batches of one account that reach two processes at once are applied one
// after the other, each exactly once. Its connections are the pool's.
#include <string>
#include <vector>

#include "server/EventStats.h"
#include "server/Postgres.h"
#include "server/Sql.h"
#include "server/Store.h"

namespace server {
namespace {

const PgStatement kSelect = {
    "select_account",
    "SELECT id, token_hash, revoked, out_of_sync, last_seq, record, video_day, sign_videos_used,"
    " play_videos_used, ops_applied, ops_refused, ops_noted, reward_day, shop_video_rewards,"
    " check_in_video_rewards FROM accounts WHERE id = $1 FOR UPDATE"};
const PgStatement kUpdate = {
    "update_account",
    "UPDATE accounts SET revoked = $2, out_of_sync = $3, last_seq = $4, record = $5, video_day = $6,"
    " sign_videos_used = $7, play_videos_used = $8, ops_applied = $9, ops_refused = $10, ops_noted = $11,"
    " reward_day = $12, shop_video_rewards = $13, check_in_video_rewards = $14,"
    " updated_ms = (EXTRACT(EPOCH FROM clock_timestamp()) * 1000)::BIGINT WHERE id = $1"};
// A second account's claim of the same order waits for the first one's
// transaction and then inserts nothing.
const PgStatement kClaim = {"claim_receipt",
                            "INSERT INTO receipts (order_id, user_id, claimed_ms) VALUES ($1, $2, $3)"
                            " ON CONFLICT DO NOTHING"};
const PgStatement kInsert = {
    "insert_account",
    "INSERT INTO accounts (token_hash, created_ms, updated_ms) VALUES ($1, $2, $2) RETURNING id"};
const PgStatement kTotals = {
    "totals",
    "SELECT COUNT(*), COALESCE(SUM(revoked::INT), 0), COALESCE(SUM(out_of_sync::INT), 0),"
    " COALESCE(SUM(ops_applied), 0), COALESCE(SUM(ops_refused), 0), COALESCE(SUM(ops_noted), 0) FROM "
    "accounts"};

class PostgresTransaction final : public Transaction {
  public:
    explicit PostgresTransaction(PgPool::Lease lease) : c_(std::move(lease)) {}
    ~PostgresTransaction() override {
        if (open_) c_->rollback();
    }

    std::optional<Account> lockAccount(std::int64_t id) override {
        PgResult r = c_->run(kSelect, std::vector<std::string>{std::to_string(id)});
        if (r.rows() == 0) return std::nullopt;
        Account a;
        a.id = r.number(0, 0);
        a.tokenHash = r.text(0, 1);
        a.revoked = r.boolean(0, 2);
        a.outOfSync = r.boolean(0, 3);
        a.lastSeq = r.number(0, 4);
        if (!r.isNull(0, 5)) a.record = r.text(0, 5);
        a.videoDay = r.text(0, 6);
        a.signVideosUsed = r.number(0, 7);
        a.playVideosUsed = r.number(0, 8);
        a.applied = r.number(0, 9);
        a.refused = r.number(0, 10);
        a.noted = r.number(0, 11);
        a.rewardDay = r.text(0, 12);
        a.shopVideoRewards = r.number(0, 13);
        a.checkInVideoRewards = r.number(0, 14);
        return a;
    }

    // Sent with the COMMIT that follows it, in one round trip.
    void updateAccount(const Account& a) override {
        c_->runWithNext(
            kUpdate,
            {std::to_string(a.id), a.revoked ? "t" : "f", a.outOfSync ? "t" : "f", std::to_string(a.lastSeq),
             a.record, a.videoDay, std::to_string(a.signVideosUsed), std::to_string(a.playVideosUsed),
             std::to_string(a.applied), std::to_string(a.refused), std::to_string(a.noted), a.rewardDay,
             std::to_string(a.shopVideoRewards), std::to_string(a.checkInVideoRewards)});
    }

    void countRubies(const std::string& day, const std::string& name, std::int64_t rubies) override {
        server::countRubies(*sqlOn(*c_), day, name, rubies);
    }

    bool claimReceipt(const std::string& order, std::int64_t user, std::int64_t nowMs) override {
        return c_->run(kClaim, std::vector<std::string>{order, std::to_string(user), std::to_string(nowMs)})
                   .changed() == 1;
    }

    std::int64_t createAccount(const std::string& tokenHash, std::int64_t nowMs) override {
        return c_->run(kInsert, std::vector<std::string>{tokenHash, std::to_string(nowMs)}).number(0, 0);
    }

    Totals totals() override {
        PgResult r = c_->run(kTotals, std::vector<std::string>{});
        Totals t;
        t.accounts = r.number(0, 0);
        t.revoked = r.number(0, 1);
        t.outOfSync = r.number(0, 2);
        t.applied = r.number(0, 3);
        t.refused = r.number(0, 4);
        t.noted = r.number(0, 5);
        return t;
    }

    // Returns once the work is on the disk (the cluster's synchronous_commit).
    void commit() override {
        open_ = false;
        c_->exec("COMMIT");
    }

  private:
    PgPool::Lease c_;
    bool open_ = true;
};

class PostgresStore final : public Store {
  public:
    explicit PostgresStore(PgPool& pool) : pool_(pool) {}

    std::unique_ptr<Transaction> begin() override {
        return std::make_unique<PostgresTransaction>(pool_.begin());
    }

    // A round trip: a transaction's BEGIN alone waits for its first statement.
    bool ping() override {
        try {
            pool_.begin()->exec("SELECT 1");
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

  private:
    PgPool& pool_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(PgPool& pool) {
    return std::make_unique<PostgresStore>(pool);
}

}  // namespace server
