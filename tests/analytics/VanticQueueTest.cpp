#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analytics/VanticQueue.h"
#include "engine/Log.h"
#include "tests/engine/TempDir.h"

namespace {

// A server stand-in: keeps each posted body and answers when told to.
struct FakePost {
    std::vector<std::string> bodies;
    std::vector<VanticQueue::Done> pending;
    // The closure keeps a pointer to this object, so a FakePost has to outlive the queue that
    // posts to it; the tests declare it first.
    VanticQueue::Post post() {
        return [this](const std::string& body, VanticQueue::Done done) {
            bodies.push_back(body);
            pending.push_back(std::move(done));
        };
    }
    void answer(bool stored) {
        // Taken out and erased before it runs, so a callback that posts again can append to
        // pending without disturbing the one being called. At least one answer must be pending.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(stored);
    }
};

std::vector<std::string> tables(const std::string& body) {
    rapidjson::Document d;
    d.Parse(body.c_str());
    std::vector<std::string> out;
    for (const auto& r : d["records"].GetArray()) out.push_back(r["table"].GetString());
    return out;
}

TEST(VanticQueueTest, SendsOneBatchAtATimeAndForgetsOnlyWhatWasStored) {
    FakePost server;
    VanticQueue queue({"", "r", 100, 2, 5.0f}, server.post());
    queue.add("kyx_stage", "&uptime=1&state=1", 1);
    queue.tick(1.0f);
    EXPECT_TRUE(server.bodies.empty()) << "one record waits for the interval";
    queue.add("kyx_item", "&uptime=2&state=0", 2);
    queue.add("kyx_stage", "&uptime=3&state=3", 3);
    // Three records now exceed the batch size of 2, so a single short frame is enough to send.
    queue.tick(0.016f);
    ASSERT_EQ(server.bodies.size(), 1u) << "a full batch goes at once";
    EXPECT_EQ(tables(server.bodies[0]), (std::vector<std::string>{"kyx_stage", "kyx_item"}));
    EXPECT_NE(server.bodies[0].find("{\"id\":\"r2\",\"table\":\"kyx_item\""), std::string::npos);
    queue.tick(10.0f);
    EXPECT_EQ(server.bodies.size(), 1u) << "never two batches in flight";

    server.answer(false);
    // A refusal removes nothing: the two sent records and the one left behind are all still
    // queued.
    EXPECT_EQ(queue.size(), 3u);
    // The wait has doubled from 5 to 10 seconds: 6 is too short, and 6 + 5 = 11 is enough.
    queue.tick(6.0f);
    EXPECT_EQ(server.bodies.size(), 1u) << "a refused batch waits twice as long";
    queue.tick(5.0f);
    ASSERT_EQ(server.bodies.size(), 2u);
    // The retry repeats the same body, record ids included.
    EXPECT_EQ(server.bodies[1], server.bodies[0]);
    server.answer(true);
    EXPECT_EQ(queue.size(), 1u);
    // After a success the wait is back to 5 seconds, which the single remaining record needs
    // because it does not fill a batch.
    queue.tick(5.0f);
    ASSERT_EQ(server.bodies.size(), 3u);
    EXPECT_EQ(tables(server.bodies[2]), (std::vector<std::string>{"kyx_stage"}));

    // As the program ends: at once, even while backing off, but never a
    // second batch beside one in flight, and nothing for an empty queue.
    EXPECT_FALSE(queue.sendNow());
    server.answer(false);
    EXPECT_TRUE(queue.lastBatchFailed());
    EXPECT_TRUE(queue.sendNow());
    EXPECT_EQ(server.bodies.size(), 4u);
    server.answer(true);
    EXPECT_FALSE(queue.lastBatchFailed());
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_FALSE(queue.sendNow());
}

TEST(VanticQueueTest, PastItsCapTheOldestIsDroppedAndCounted) {
    FakePost server;
    // Room for 3 records and batches of up to 10, so the cap is reached long before a batch is
    // full.
    VanticQueue queue({"", "r", 3, 10, 5.0f}, server.post());
    engine::LogCapture log;
    for (int i = 0; i < 5; ++i) queue.add("t" + std::to_string(i), "c", i);
    // What the server would refuse never enters, so it cannot hold up the rest.
    queue.add("bad table", "c", 9);
    queue.add("t9", std::string(9000, 'x'), 9);
    EXPECT_EQ(log.count("not queued"), 2);
    EXPECT_EQ(queue.size(), 3u);
    // Only t0 and t1, pushed out by t3 and t4, count as dropped. The two refused records do not.
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(log.count("[Vantic] queue full"), 2);
    queue.tick(5.0f);
    ASSERT_EQ(server.bodies.size(), 1u);
    EXPECT_EQ(tables(server.bodies[0]), (std::vector<std::string>{"t2", "t3", "t4"}));
    EXPECT_NE(server.bodies[0].find("\"dropped\":2"), std::string::npos);

    // Records that overflow while a batch is out push out sent ones; the
    // answer then removes only what is still there.
    for (int i = 5; i < 7; ++i) queue.add("t" + std::to_string(i), "c", i);
    // t5 and t6 have pushed out t2 and t3, which were already sent, so the answer removes t4
    // alone. Taking three records off the front would lose the two new ones.
    server.answer(true);
    EXPECT_EQ(queue.size(), 2u);
}

TEST(VanticQueueTest, RecordsOutliveTheProgramAndHostileTextsStayWhole) {
    engine::testing::TempDir dir;
    const std::string file = dir.file("queue.jsonl");
    const std::string hostile = "&err_msg=a&b=c\nline two \"quoted\" \\";
    {
        VanticQueue queue({file, "r", 10, 10, 5.0f}, nullptr);
        queue.add("kyx_an_cache", hostile, 7);
        // Bytes that are not UTF-8 (a message cut inside a character) are the
        // only thing changed.
        queue.add("kyx_stage", "&uptime=8&err_msg=\xe5\x90", 8);
    }
    dir.write("queue.jsonl", [&] {
        std::ifstream in(file);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text + "{torn line\n";
    }());
    FakePost server;
    engine::LogCapture log;
    auto later = std::make_unique<VanticQueue>(VanticQueue::Settings{file, "r", 10, 10, 5.0f}, server.post());
    EXPECT_EQ(later->size(), 2u);
    EXPECT_EQ(log.count("unreadable line"), 1);
    later->tick(5.0f);
    ASSERT_EQ(server.bodies.size(), 1u);
    rapidjson::Document d;
    ASSERT_FALSE(d.Parse<rapidjson::kParseValidateEncodingFlag>(server.bodies[0].c_str()).HasParseError());
    EXPECT_EQ(std::string(d["records"][0]["content"].GetString()), hostile);
    EXPECT_EQ(std::string(d["records"][1]["content"].GetString()), "&uptime=8&err_msg=\xEF\xBF\xBD");
    EXPECT_EQ(d["records"][1]["time"].GetInt64(), 8);
    server.answer(true);
    // What a queue wrote is on the disk once the queue is gone.
    later.reset();
    EXPECT_EQ(VanticQueue({file, "r", 10, 10, 5.0f}, nullptr).size(), 0u);
}

TEST(VanticQueueTest, TheFileIsAppendedToAndReplacedOnlyOnceMostOfItIsSpent) {
    engine::testing::TempDir dir;
    const std::string file = dir.file("queue.jsonl");
    auto lines = [&] {
        std::ifstream in(file);
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    };
    FakePost server;
    {
        VanticQueue queue({file, "a", 4, 2, 5.0f}, server.post());
        for (int i = 0; i < 12; ++i) {
            queue.add("t", std::to_string(i), i);
            queue.add("t", std::to_string(i), i);
            queue.tick(5.0f);
            server.answer(true);
        }
        queue.add("t", "last", 99);
    }
    // Twelve stored batches of two made 37 lines, all but the last spent:
    // the file was replaced by what still waited and appended to since.
    // How the writing thread groups its jobs decides where the replacements
    // fall, but after any group the file holds no more than twice the cap
    // and sixteen lines.
    EXPECT_LE(lines(), 2 * 4 + 16u);
    {
        // A crash in the middle of an append leaves a line cut short.
        std::ofstream(file, std::ios::app) << "{\"id\":\"a9\",\"tab";
        engine::LogCapture log;
        VanticQueue queue({file, "b", 4, 2, 5.0f}, server.post());
        EXPECT_EQ(queue.size(), 1u);
        queue.add("t", "after the cut", 100);
        EXPECT_EQ(log.count("unreadable line"), 1);
    }
    engine::LogCapture log;
    VanticQueue queue({file, "c", 4, 2, 5.0f}, server.post());
    EXPECT_EQ(queue.size(), 2u) << "the cut line spoils only itself";
    queue.tick(5.0f);
    ASSERT_FALSE(server.bodies.empty());
    EXPECT_EQ(tables(server.bodies.back()).size(), 2u);
    EXPECT_NE(server.bodies.back().find("after the cut"), std::string::npos);
}

TEST(VanticQueueTest, AFileThatCannotBeWrittenIsLoggedOnTheGameThreadAndLosesNothingInMemory) {
    engine::testing::TempDir dir;
    dir.write("taken", "a file where the queue's folder would be");
    engine::LogCapture log;
    FakePost server;
    VanticQueue queue({dir.file("taken/queue.jsonl"), "r", 10, 10, 5.0f}, server.post());
    queue.add("kyx_stage", "x", 1);
    for (int i = 0; i < 200 && log.count("[Vantic] cannot open") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue.tick(0.0f);
    }
    EXPECT_EQ(log.count("[Vantic] cannot open"), 1);
    EXPECT_EQ(queue.size(), 1u);
}

TEST(VanticQueueTest, AnAnswerAfterTheQueueIsGoneDoesNothing) {
    FakePost server;
    {
        VanticQueue queue({"", "r", 10, 1, 5.0f}, server.post());
        queue.add("kyx_stage", "x", 1);
        queue.tick(0.0f);
    }
    ASSERT_EQ(server.pending.size(), 1u);
    // The callback outlives the queue it came from and must notice that before touching any of its
    // state.
    server.answer(true);
}

}  // namespace
