// The operation cache against a stub sync server that applies batches as the
// game server does (in order, each sequence number at most once): what is
// kept on disk, what is sent, and what each answer of the server does.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/tavi.h"
#include "tests/engine/TempDir.h"
#include "tests/netsdk/StubServer.h"

namespace {

using netsdktest::Arrived;
using netsdktest::StubServer;
using netsdktest::waitFor;

// One operation as the server reads it from a batch. The body is itself JSON text carried inside a
// string, so a test can compare it byte for byte with what it posted.
struct Op {
    long long seq;
    std::string path, body;
};

// A body that is not a JSON object, or has no "ops", gives an empty list. The entries themselves
// are taken as well formed: an integer "seq" and strings for "path" and "body".
std::vector<Op> opsOf(const std::string& batch) {
    std::vector<Op> ops;
    rapidjson::Document doc;
    doc.Parse(batch.c_str());
    if (!doc.IsObject() || !doc.HasMember("ops")) return ops;
    for (const auto& op : doc["ops"].GetArray())
        ops.push_back({op["seq"].GetInt64(), op["path"].GetString(), op["body"].GetString()});
    return ops;
}

// The server's side: what it applied, and how it answers the next batches.
struct Sync {
    // Guards the fields below: serve() runs on the stub server's thread while the test looks at
    // them from its own.
    std::mutex mutex;
    // The kit numbers an account's operations from 1, so 0 lets the first one through.
    long long lastApplied = 0;
    std::vector<Op> applied;
    std::vector<std::vector<Op>> batches;
    // Answers for the coming batches, first one first; when none is left
    // the batch is applied and acknowledged.
    std::vector<std::function<void(const std::vector<Op>&, httplib::Response&)>> script;

    // Takes no lock, because serve() and the scripted answers it runs already hold the mutex,
    // which is not recursive. With lastApplied at 3, a batch of 2, 3, 4 adds only 4. A gap is
    // accepted: with lastApplied at 0, operation 3 is applied, which the tests that drop
    // operations rely on.
    void apply(const std::vector<Op>& ops) {
        for (const Op& op : ops) {
            if (op.seq <= lastApplied) continue;
            applied.push_back(op);
            lastApplied = op.seq;
        }
    }
    void serve(const Arrived& in, httplib::Response& out) {
        std::lock_guard lock(mutex);
        const std::vector<Op> ops = opsOf(in.body);
        // Recorded before an answer is chosen, so batchCount() also counts batches that are
        // refused or get a broken answer.
        batches.push_back(ops);
        if (!script.empty()) {
            // Copied out before the erase, which destroys the element; a reference would dangle by
            // the time it is called.
            auto answer = script.front();
            script.erase(script.begin());
            return answer(ops, out);
        }
        apply(ops);
        // Acknowledges the highest number applied so far, not the batch's own last one. A repeated
        // batch whose operations were all applied before is therefore still acknowledged in full.
        out.set_content(R"({"code":0,"acked":)" + std::to_string(lastApplied) + "}", "application/json");
    }
    // Returns a copy made under the lock, so a test can poll it while batches are still arriving.
    std::vector<long long> appliedSeqs() {
        std::lock_guard lock(mutex);
        std::vector<long long> seqs;
        for (const Op& op : applied) seqs.push_back(op.seq);
        return seqs;
    }
    std::size_t batchCount() {
        std::lock_guard lock(mutex);
        return batches.size();
    }
};

// The tavi_ functions act on one kit for the whole process, so each test starts it in SetUp and
// TearDown destroys it while the stub server and its record still exist.
class CacheLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler is in place before the kit starts, since the cache loop may send as soon as
        // it runs.
        server_.handle([this](const Arrived& in, httplib::Response& out) { sync_.serve(in, out); });
        start();
    }
    void TearDown() override { tavi_destroy(); }

    // Address, headers, account and the sendable flag are all set before the cache loop runs, so
    // no batch leaves half configured and start(false) sends nothing.
    void start(bool sendable = true) {
        ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
        tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
        tavi_createTaskLoop("OT_CacheTaskLoop", "Cache");
        tavi_setCacheRetry(10, 80);
        tavi_setSyncUrl(server_.url("/kyx/operation").c_str());
        tavi_addCacheHeader("requestKey", "1003");
        tavi_addCacheHeader("userId", "7");
        tavi_addCacheHeader("token", "secret");
        tavi_switchAccount("7");
        tavi_setHttpCacheSendable(sendable);
        tavi_runTaskLoop("Cache");
    }
    // Uses the same directory, stub server and sync_, so the kit has only its files to remember
    // by, while the server side keeps its lastApplied.
    void restart(bool sendable = true) {
        tavi_destroy();
        start(sendable);
    }

    // Gives the id, such as "cache:7:1" for account 7's first operation, or an empty string when
    // the kit refuses the post.
    static std::string postOp(const std::string& path, const std::string& body) {
        char id[256];
        const int rc = tavi_postImmediateHttpTask_Array("Http", 1, path.c_str(), body.data(),
                                                        static_cast<int>(body.size()), true, id, 256);
        return rc == TAVI_OK ? std::string(id) : std::string();
    }
    static int pending() {
        // Stays -1 if the call leaves it unset, so a failed query is not taken for an empty queue
        // by tests that wait for 0.
        int size = -1;
        tavi_getTaskLoopQueueSize("Cache", &size);
        return size;
    }
    // The stub never checks the number; it only makes bodies distinct, so a test can tell which
    // operation arrived.
    static std::string ruby(int n) {
        return R"({"deltaRuby":-1,"Result":{"Ruby":)" + std::to_string(n) + "}}";
    }
    // Both ends are included and the end comes first: upTo(3) is 1, 2, 3 and upTo(2, 2) is just 2.
    static std::vector<long long> upTo(long long n, long long from = 1) {
        std::vector<long long> seqs;
        for (long long i = from; i <= n; ++i) seqs.push_back(i);
        return seqs;
    }

    engine::testing::TempDir dir_;
    StubServer server_;
    Sync sync_;
};

TEST_F(CacheLoopTest, AnOperationIsOnDiskWhenItsIdReturnsAndSurvivesARestart) {
    tavi_setHttpCacheSendable(false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(postOp("/ruby", ruby(300 - i)), "cache:7:" + std::to_string(i + 1));
    // Another connection sees the rows at once: they are committed.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("tavi_cache.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ops", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 3);
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    // Restarted unsendable, so the three rows can be counted before any batch takes them away.
    restart(false);
    EXPECT_EQ(pending(), 3);
    EXPECT_EQ(sync_.batchCount(), 0u);  // held back while not sendable
    tavi_setHttpCacheSendable(true);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(3));
    EXPECT_EQ(sync_.applied[0].path, "/ruby");
    EXPECT_EQ(sync_.applied[0].body, ruby(300));
    const Arrived batch = server_.arrived().front();
    EXPECT_EQ(batch.header("requestKey"), "1003");
    EXPECT_EQ(batch.header("userId"), "7");
    EXPECT_EQ(batch.header("token"), "secret");
    // Numbers are never given out twice, even after the rows are gone.
    EXPECT_EQ(postOp("/ruby", ruby(1)), "cache:7:4");
}

TEST_F(CacheLoopTest, BatchesHoldAtMostFiftyAndArriveInOrderOnce) {
    tavi_setHttpCacheSendable(false);
    // All 120 are queued before sending is allowed. Otherwise an early batch could leave with
    // fewer than fifty, and the split into 50, 50 and 20 would not be certain.
    for (int i = 0; i < 120; ++i) postOp("/review", R"({"Result":{"Review":)" + std::to_string(i) + "}}");
    tavi_setHttpCacheSendable(true);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(120));
    ASSERT_EQ(sync_.batches.size(), 3u);
    EXPECT_EQ(sync_.batches[0].size(), 50u);
    EXPECT_EQ(sync_.batches[1].size(), 50u);
    EXPECT_EQ(sync_.batches[2].size(), 20u);
}

// Bad answers that are retried: nothing is dropped until an acknowledgement.
TEST_F(CacheLoopTest, BadAnswersAreRetriedWithBackOffAndReportedOncePerBatch) {
    tavi_setReport(true);
    // Held back so that both operations travel in one batch, which the records below expect as
    // ops=2.
    tavi_setHttpCacheSendable(false);
    postOp("/sound", R"({"Result":{"Sound":true}})");
    postOp("/skin", R"({"Result":{"SkinId":2}})");
    const auto answer = [](int status, std::string body, std::string type = "application/json") {
        // Captures by copy, because the returned function runs long after answer() has returned.
        return [=](const std::vector<Op>&, httplib::Response& out) {
            out.status = status;
            out.set_content(body, type);
        };
    };
    // None of these six acknowledges anything, so the same two operations come back each time. The
    // seventh batch finds the script empty and is applied.
    sync_.script = {
        answer(503, ""),
        answer(200, "<html>proxy</html>", "text/html"),
        answer(200, R"({"code":0})"),  // no "acked"
        answer(200, R"({"code":0,"acked":"2"})"),
        answer(302, ""),
        [](const std::vector<Op>&, httplib::Response& out) {  // truncated
            // Promises 50 bytes, sends 13 and then gives up, so the kit receives a body shorter
            // than its declared length.
            out.set_content_provider(50, "application/json",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write("{\"code\":0,\"ac", 13);
                                         return false;
                                     });
        },
    };
    tavi_setHttpCacheSendable(true);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(2));
    EXPECT_EQ(sync_.batchCount(), 7u);

    std::vector<std::string> records;
    // The front record is read by its id and then popped; without the pop the loop would read the
    // same record forever.
    while (tavi_getRecvTaskCount("ON_StatTaskLoop") > 0) {
        char id[256], table[64], content[1024];
        ASSERT_GE(tavi_frontStatRecvTask(id, 256), 0);
        ASSERT_GE(tavi_frontStatRecvTask_table(id, table, 64), 0);
        ASSERT_GE(tavi_frontStatRecvTask_content(id, content, 1024), 0);
        EXPECT_STREQ(table, "kyx_an_cache");
        records.push_back(content);
        tavi_popRecvTask("ON_StatTaskLoop");
    }
    ASSERT_EQ(records.size(), 7u);
    // rfind with position 0 can match only at the start, so this is a prefix test. Six failures
    // carry report 101, and the final success carries 100.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(records[i].rfind("report_id=101&", 0), 0u) << records[i];
    EXPECT_EQ(records[0].rfind("report_id=101&err_code=503&", 0), 0u);
    EXPECT_EQ(
        records[6].rfind("report_id=100&err_code=200&err_msg=ok&ops=2&first_seq=1&last_seq=2&acked=2", 0), 0u)
        << records[6];
    // The token goes out as a header with every batch but must not leak into a record.
    EXPECT_EQ(records[6].find("secret"), std::string::npos);
}

TEST_F(CacheLoopTest, ABatchSentAgainIsAppliedOnceAndAPartialAckResendsTheRest) {
    tavi_setHttpCacheSendable(false);
    for (int i = 0; i < 3; ++i) postOp("/ruby", ruby(i));
    sync_.script = {
        // Applied, but the answer is lost: the kit sends the batch again.
        [this](const std::vector<Op>& ops, httplib::Response& out) {
            // Calls apply() directly, as serve() already holds the mutex around this answer.
            sync_.apply(ops);
            out.status = 500;
        },
        [](const std::vector<Op>&, httplib::Response& out) {
            // The stub has applied all three by now, but the kit goes by the answer: it drops 1
            // and sends 2 and 3 again. The stub skips both as already applied and acknowledges 3.
            out.set_content(R"({"code":0,"acked":1})", "application/json");
        },
    };
    tavi_setHttpCacheSendable(true);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(3));
    ASSERT_EQ(sync_.batches.size(), 3u);
    EXPECT_EQ(sync_.batches[2].front().seq, 2);
}

TEST_F(CacheLoopTest, OutOfSyncDropsTheRefusedOperationsAndStopsUntilCleared) {
    tavi_setHttpCacheSendable(false);
    for (int i = 0; i < 3; ++i) postOp("/ruby", ruby(i));
    sync_.script = {[](const std::vector<Op>&, httplib::Response& out) {
        // Operations 1 and 2 are refused without being applied, yet "acked" covers them, so the
        // kit drops them and only 3 stays queued.
        out.set_content(R"({"code":1,"acked":2})", "application/json");
    }};
    tavi_setHttpCacheSendable(true);
    // Waits for the out of sync state, since the queue does not empty while sending is stopped.
    ASSERT_TRUE(waitFor([] { return tavi_isHttpCacheOutSync(); }));
    EXPECT_EQ(tavi_getOutSyncCode(), 1);
    EXPECT_EQ(pending(), 1);
    postOp("/ruby", ruby(9));
    // Gives the loop time to send if it were going to; operations 3 and 4 are both waiting, and
    // the batch count must stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sync_.batchCount(), 1u);
    tavi_clearHttpCacheOutSync();
    EXPECT_EQ(tavi_getOutSyncCode(), 0);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), (std::vector<long long>{3, 4}));
}

TEST_F(CacheLoopTest, AnUnknownAccountKeepsItsOperations) {
    // The answer is in place before the operation: the loop may send it at once.
    sync_.script = {[](const std::vector<Op>&, httplib::Response& out) {
        out.status = 401;
        // With no "acked" in the answer nothing is dropped. The operation is still queued when the
        // state is cleared, and then it is sent again and applied.
        out.set_content(R"({"code":-999})", "application/json");
    }};
    postOp("/ruby", ruby(1));
    ASSERT_TRUE(waitFor([] { return tavi_isHttpCacheOutSync(); }));
    EXPECT_EQ(tavi_getOutSyncCode(), -999);
    EXPECT_EQ(pending(), 1);
    tavi_clearHttpCacheOutSync();
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(1));
}

TEST_F(CacheLoopTest, NeedFixHoldsUntilABatchIsAnsweredWithoutItAcrossRestarts) {
    sync_.script = {[](const std::vector<Op>& ops, httplib::Response& out) {
        // Acknowledges the whole batch without applying it, which is why operation 1 is missing
        // from the applied list at the end.
        out.set_content(R"({"code":0,"acked":)" + std::to_string(ops.back().seq) + R"(,"needFix":true})",
                        "application/json");
    }};
    EXPECT_FALSE(tavi_needFix("7"));
    postOp("/ruby", ruby(1));
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_TRUE(tavi_needFix("7"));
    EXPECT_FALSE(tavi_needFix("8"));
    restart();
    EXPECT_TRUE(tavi_needFix("7"));
    postOp("/ruby", ruby(2));
    // This batch gets the stub's default answer, which has no "needFix", and that clears the flag.
    ASSERT_TRUE(waitFor([] { return !tavi_needFix("7"); }));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(2, 2));
}

TEST_F(CacheLoopTest, APoisonedOperationIsIsolatedAndDroppedAlone) {
    tavi_setHttpCacheSendable(false);
    for (int i = 1; i <= 5; ++i) postOp("/ruby", ruby(i));
    // Any batch containing operation 3 is refused, however it is cut, so the others get through
    // only once the kit sends them without it.
    server_.handle([this](const Arrived& in, httplib::Response& out) {
        for (const Op& op : opsOf(in.body)) {
            if (op.seq == 3) {
                // Locked only on the refusing path, which returns before serve(); serve() takes
                // the same mutex itself and would deadlock if it were already held.
                std::lock_guard lock(sync_.mutex);
                sync_.batches.push_back(opsOf(in.body));
                out.status = 400;
                out.set_content(R"({"code":-2,"error":"bad field"})", "application/json");
                return;
            }
        }
        sync_.serve(in, out);
    });
    tavi_setHttpCacheSendable(true);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    EXPECT_EQ(sync_.appliedSeqs(), (std::vector<long long>{1, 2, 4, 5}));
}

TEST_F(CacheLoopTest, EachAccountHasItsOwnQueueAndOnlyTheCurrentOneIsSent) {
    tavi_setHttpCacheSendable(false);
    postOp("/ruby", ruby(1));
    tavi_switchAccount("8");
    EXPECT_EQ(pending(), 0);
    // Numbering is per account: account 7 has already used 1, and account 8 starts at 1 as well.
    EXPECT_EQ(postOp("/ruby", ruby(2)), "cache:8:1");
    tavi_setHttpCacheSendable(true);
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));
    ASSERT_EQ(sync_.applied.size(), 1u);
    EXPECT_EQ(sync_.applied[0].body, ruby(2));
    // The account is remembered: after a restart the kit is on account 8.
    tavi_destroy();
    // Set up by hand because start() would switch to account 7. No account is named here and the
    // cache loop is not run, so the counts below rest on the file alone.
    ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
    tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
    tavi_createTaskLoop("OT_CacheTaskLoop", "Cache");
    EXPECT_EQ(postOp("/ruby", ruby(3)), "cache:8:2");
    tavi_switchAccount("7");
    // Account 7's operation from the beginning of the test was never sent and is still waiting.
    EXPECT_EQ(pending(), 1);
}

TEST_F(CacheLoopTest, NothingGoesOutInTheBackgroundOrWithoutAnAccount) {
    tavi_pause();
    postOp("/ruby", ruby(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(sync_.batchCount(), 0u);
    tavi_resume();
    ASSERT_TRUE(waitFor([] { return pending() == 0; }));

    restart();
    tavi_destroy();
    // Removed while the kit is down. The remembered account goes with the file, so the next post
    // has no queue to go to and is refused.
    std::filesystem::remove(dir_.file("tavi_cache.db"));
    ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
    tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
    EXPECT_EQ(postOp("/ruby", ruby(1)), "");  // no account switched to yet
}

TEST_F(CacheLoopTest, AnUnreadableCacheFileIsSetAsideAndANewOneStarted) {
    tavi_destroy();
    // Plain filler without an SQLite header, so the file cannot be read as a database.
    dir_.write("tavi_cache.db", std::string(8192, 'g'));
    ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
    tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
    tavi_switchAccount("7");
    // The new file knows nothing of earlier numbers, so account 7 starts at 1.
    EXPECT_EQ(postOp("/ruby", ruby(1)), "cache:7:1");
    EXPECT_TRUE(std::filesystem::exists(dir_.file("tavi_cache.db.corrupt")));

    // A second damaged cache goes beside the first, which stays as it was.
    tavi_destroy();
    dir_.write("tavi_cache.db", std::string(8192, 'h'));
    ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
    // Checked straight after tavi_init, with no account switched to: the damaged file has been
    // moved by the time it returns.
    EXPECT_EQ(dir_.read("tavi_cache.db.corrupt"), std::string(8192, 'g'));
    EXPECT_EQ(dir_.read("tavi_cache.db.corrupt.1"), std::string(8192, 'h'));
}

// A full disk is no damage: the cache that cannot be opened is kept as it
// is and opened once there is room again, its operations still in order.
// Needs root, for a small file system of its own.
TEST_F(CacheLoopTest, ACacheOnAFullDiskIsKeptAndOpenedOnceThereIsRoom) {
    tavi_destroy();
    const std::string mount = dir_.dir() + "/small";
    std::filesystem::create_directories(mount);
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=256k tmpfs " + mount).c_str()) != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    // Unmounts on every way out of the test, a failed ASSERT included.
    struct Unmount {
        std::string dir;
        ~Unmount() { std::system(("umount " + dir).c_str()); }
    } unmount{mount};
    // Leaves out tavi_setHttpCacheSendable, unlike start(): the test counts on its operations
    // staying queued until it allows sending further down.
    auto init = [&] {
        ASSERT_EQ(tavi_init("com.example", "kyx", mount.c_str()), TAVI_OK);
        tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
        tavi_createTaskLoop("OT_CacheTaskLoop", "Cache");
        tavi_setSyncUrl(server_.url("/kyx/operation").c_str());
        tavi_addCacheHeader("requestKey", "1003");
        tavi_switchAccount("7");
        tavi_runTaskLoop("Cache");
    };
    init();
    for (int i = 1; i <= 8; ++i) ASSERT_NE(postOp("/ruby", ruby(i)), "");
    tavi_destroy();
    // Fill the disk to its last byte.
    {
        std::ofstream filler(mount + "/filler", std::ios::binary);
        // Whole blocks are written until one fails; the second file then takes any remaining room
        // byte by byte. Each stream closes at the end of its scope, before the kit starts again.
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    {
        std::ofstream last(mount + "/filler2", std::ios::binary);
        while (last.put('x')) last.flush();
    }
    init();
    // tavi_init succeeds even though the cache cannot be opened; it is the post that is refused.
    EXPECT_EQ(postOp("/ruby", ruby(9)), "") << "no room for it";
    EXPECT_TRUE(std::filesystem::exists(mount + "/tavi_cache.db"));
    EXPECT_FALSE(std::filesystem::exists(mount + "/tavi_cache.db.corrupt"));

    std::filesystem::remove(mount + "/filler");
    std::filesystem::remove(mount + "/filler2");
    // Tried again at most once a second.
    for (int i = 0; i < 300 && pending() != 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above allows about three seconds, enough for several tries. Eight are back, and the
    // refused ninth took no number, so the next post gets 9.
    EXPECT_EQ(pending(), 8);
    EXPECT_EQ(postOp("/ruby", ruby(9)), "cache:7:9");
    tavi_setHttpCacheSendable(true);
    // Polls what the server applied, for at most about three seconds, and stops early once all
    // nine are there.
    for (int i = 0; i < 300 && sync_.appliedSeqs().size() < 9; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sync_.appliedSeqs(), upTo(9));
    // Destroyed here rather than left to TearDown, because the unmount runs first and would fail
    // while the kit still has the cache file open.
    tavi_destroy();
}

}  // namespace
