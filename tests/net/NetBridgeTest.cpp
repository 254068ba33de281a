// The game's bridge over the network kit, with a stand-in kit behind the
// wrapper: what the bridge and the network front call, in which order, and
// what reaches callbacks, listeners and the report facade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "net/NetHandler.h"
#include "net/NetSdkBridge.h"
#include "progress/hGameControl.h"
#include "tests/net/FakeNetSdk.h"
#include "util/Globals.h"

namespace {

using tavibridge::HttpResponse;
using tavibridge::NetSdkBridge;
using tavibridge::testing::FakeNetSdk;

// Copies of the response fields, so a test can check them after the callback has returned without
// keeping the HttpResponse pointer.
struct Seen {
    std::string id;
    bool success;
    long long code;
    std::string error, content;
};

// Gives each test a started bridge with an HTTP loop and a cache loop registered. A test posts
// through bridge_, arranges the outcome in sdk_ under the same task id and runs update() to have
// the callbacks called; recorder() collects the answers in seen_.
class NetBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge_.start("pkg", "kyx", "/files");
        bridge_.createTaskLoop(NetSdkBridge::HttpTaskLoop, "Kyx_Http");
        bridge_.createTaskLoop(NetSdkBridge::CacheTaskLoop, "Kyx_Cache");
        // Drops the calls made by the setup, so a test can compare the list with just its own.
        sdk_.calls.clear();
    }
    // The callback holds this, so it must not run after the fixture is gone. Several posts may use
    // recorders at once; their answers line up in seen_ in the order they arrive.
    tavibridge::HttpCallback recorder() {
        return [this](HttpResponse* r) {
            seen_.push_back({r->m_sTaskId, r->m_bSuccess, r->m_llResultCode, r->m_sError, r->m_sContent});
        };
    }

    // Declared before bridge_, so the kit is installed before the bridge is built and this object
    // outlives it.
    FakeNetSdk sdk_;
    NetSdkBridge bridge_;
    std::vector<Seen> seen_;
};

// Three tasks finish before a single update: one with a recorder, one with its own callback and
// one whose id was never posted. The queue must be empty afterwards.
TEST_F(NetBridgeTest, FinishedTasksReachTheirOwnCallbacksOldestFirstInOneFrame) {
    // Has to be set before each post that needs a known id, since the fake uses it up.
    sdk_.nextTaskId = "a";
    EXPECT_EQ(
        bridge_.postImmediateHttpTask("Kyx_Http", 1, "http://s/kyx/operation", "{}", 2, recorder(), false),
        "a");
    sdk_.nextTaskId = "b";
    std::vector<std::string> order;
    bridge_.postHttpTask(
        "Kyx_Http", 1, "http://s/kyx/operation", "", 0,
        [&](HttpResponse* r) { order.push_back("b:" + r->m_sContent); }, false);
    sdk_.finish("Kyx_Http", {"a", true, 200, "", R"({"code":0})"});
    // With this content waiting in the queue, the expected "b:" shows that the bridge left it out
    // of the failed response.
    sdk_.finish("Kyx_Http", {"b", false, 503, "HTTP 503", "ignored"});
    sdk_.finish("Kyx_Http", {"nobody", true, 200, "", "x"});

    // Capturing starts before update(), because the check for an empty log covers what that call
    // writes.
    engine::LogCapture log;
    bridge_.update();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].id, "a");
    EXPECT_TRUE(seen_[0].success);
    EXPECT_EQ(seen_[0].code, 200);
    EXPECT_EQ(seen_[0].content, R"({"code":0})");
    // A failure carries its code and error text, never the content.
    EXPECT_EQ(order, std::vector<std::string>{"b:"});
    // The task nobody waits for is dropped, silently.
    EXPECT_EQ(sdk_.getRecvTaskCount("Kyx_Http"), 0);
    EXPECT_TRUE(log.lines().empty());
    // Each callback runs once.
    sdk_.finish("Kyx_Http", {"a", true, 200, "", "again"});
    // The second "a" finds no callback any more, as the first answer used it up, so seen_ stays at
    // one entry.
    bridge_.update();
    EXPECT_EQ(seen_.size(), 1u);
}

// Both tasks are answered in one update, in the order they finished: a failure with a negative
// code, then a success whose content could not be read.
TEST_F(NetBridgeTest, AFailedTaskCarriesCodeAndErrorAndAnOversizedBodyReadsEmpty) {
    sdk_.nextTaskId = "f";
    bridge_.postImmediateHttpTask("Kyx_Http", 1, "u", "", 0, recorder(), false);
    sdk_.finish("Kyx_Http", {"f", false, -7, "Couldn't connect to server", ""});
    sdk_.nextTaskId = "big";
    bridge_.postImmediateHttpTask("Kyx_Http", 1, "u", "", 0, recorder(), false);
    // These characters plus the terminator need one byte more than a buffer of kRecvBufferSize
    // holds, so the fake's copy gives -4. The response is still expected to be a success, with
    // empty content.
    sdk_.finish("Kyx_Http", {"big", true, 200, "", std::string(NetSdkWrapper::kRecvBufferSize, 'x')});
    bridge_.update();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_FALSE(seen_[0].success);
    EXPECT_EQ(seen_[0].code, -7);
    EXPECT_EQ(seen_[0].error, "Couldn't connect to server");
    EXPECT_TRUE(seen_[1].success);
    EXPECT_EQ(seen_[1].content, "");
}

// A refused post returns an empty task id. The first callback is kept under that id and the second
// collides with it, hence the single duplicate message.
TEST_F(NetBridgeTest, ARefusedTaskIsNeverAnsweredAndARefusedCachedOperationIsReported) {
    sdk_.refusePosts = -3;
    engine::LogCapture log;
    EXPECT_EQ(bridge_.postImmediateHttpTask("Kyx_Http", 1, "u", "", 0, recorder(), false), "");
    EXPECT_EQ(bridge_.postImmediateHttpTask("Kyx_Http", 1, "u", "", 0, recorder(), false), "");
    EXPECT_EQ(log.count("[zu] duplication http task id = "), 1);
    // An entry with an empty id brings the kept callback out; one answer in seen_ shows that the
    // second callback was not stored beside it.
    sdk_.finish("Kyx_Http", {"", true, 200, "", ""});
    bridge_.update();
    // The first callback sits under the empty id; a finished task never has it.
    EXPECT_EQ(seen_.size(), 1u);

    // The last argument makes this a cached operation. Its refusal becomes a report whose err_code
    // is the kit's own result, -3 here.
    EXPECT_EQ(bridge_.postImmediateHttpTask("Kyx_Http", 1, "/ruby", "{}", 2, nullptr, true), "");
    EXPECT_EQ(log.count("[Vantic] table: kyx_an_cache, content: report_id=81&err_code=-3&err_msg=&"), 1);
}

// No update() runs and no finished task is arranged: the callback is answered during the post
// itself, so its success does not mean that a server replied. The caller gets the id "task1" as
// the return value, while the callback sees an empty id and code 0.
TEST_F(NetBridgeTest, ACachedOperationAnswersAGivenCallbackAtOnceWithAnEmptySuccess) {
    EXPECT_EQ(bridge_.postImmediateHttpTask("Kyx_Http", 1, "/ruby", "{}", 2, recorder(), true), "task1");
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_TRUE(seen_[0].success);
    EXPECT_EQ(seen_[0].id, "");
    EXPECT_EQ(seen_[0].code, 0);
    EXPECT_EQ(sdk_.posts[0].url, "/ruby");
    EXPECT_TRUE(sdk_.posts[0].cached);
}

TEST_F(NetBridgeTest, AnEmptyCallbackIsLoggedWhenItsTaskFinishes) {
    sdk_.nextTaskId = "e";
    // A null callback is accepted when posting; the message comes when the task finishes.
    bridge_.postImmediateHttpTask("Kyx_Http", 1, "u", "", 0, nullptr, false);
    sdk_.finish("Kyx_Http", {"e", true, 200, "", ""});
    // Capturing begins after the post, so the counted message must come from update().
    engine::LogCapture log;
    bridge_.update();
    EXPECT_EQ(log.count("[zu] no http callback, req task guid = e"), 1);
}

TEST_F(NetBridgeTest, LoopsAreCreatedOnceByKnownTypeAndOnlyRegisteredLoopsAreForwarded) {
    engine::LogCapture log;
    // An unknown type is logged and the name is not registered, which is why running Kyx_Ftp
    // further down does not reach the kit.
    bridge_.createTaskLoop("OT_FtpTaskLoop", "Kyx_Ftp");
    // Creating a loop under a name that is already registered makes no second call to the kit.
    bridge_.createTaskLoop(NetSdkBridge::HttpTaskLoop, "Kyx_Http");
    EXPECT_EQ(log.count("[zu] unknown task loop type."), 1);
    EXPECT_TRUE(sdk_.calls.empty());
    bridge_.runTaskLoop("Kyx_Ftp");
    bridge_.addHttpHeader("Never", 1, "a", "b");
    EXPECT_TRUE(sdk_.calls.empty());
    bridge_.runTaskLoop("Kyx_Http");
    bridge_.destroyTaskLoop("Kyx_Cache");
    // Destroying the loop has taken its name off the bridge's list, so this run is dropped and the
    // destroy stays the last call.
    bridge_.runTaskLoop("Kyx_Cache");
    EXPECT_EQ(sdk_.calls, (std::vector<std::string>{"runTaskLoop(Kyx_Http)", "destroyTaskLoop(Kyx_Cache)"}));
}

TEST_F(NetBridgeTest, NothingIsPolledBeforeStartOrAfterQuit) {
    // Replaces sdk_ as the installed kit, so idle talks to this one for the rest of the test.
    FakeNetSdk fresh;
    NetSdkBridge idle;
    fresh.finish("Kyx_Http", {"x", true, 200, "", ""});
    idle.update();
    EXPECT_TRUE(fresh.calls.empty());
    // Reads are not logged, so the empty call list alone would not settle it; the count shows that
    // the task is still queued.
    EXPECT_EQ(fresh.getRecvTaskCount("Kyx_Http"), 1);
    // A started bridge polls only its HTTP and socket loops, never the cache.
    idle.start("p", "k", "d");
    idle.createTaskLoop(NetSdkBridge::CacheTaskLoop, "Kyx_Cache");
    fresh.finish("Kyx_Cache", {"c", true, 200, "", ""});
    fresh.calls.clear();
    idle.update();
    // A polled loop leaves popRecvTask in calls, so its absence means the finished cache task was
    // not taken.
    EXPECT_TRUE(fresh.callsStartingWith("popRecvTask").empty());
    idle.onApplicationQuit();
    EXPECT_EQ(fresh.calls.back(), "destroy()");
    // Quitting also clears the shared instance pointer, so code that uses it afterwards has to
    // check for null.
    EXPECT_EQ(NetSdkBridge::msSingleton, nullptr);
    // After quitting, the pause is not passed on: destroy() is still the last call.
    idle.onApplicationPause(true);
    EXPECT_EQ(fresh.calls.back(), "destroy()");
}

// ---- socket events ----

struct Listener : tavibridge::SocketListener {
    // Each handler adds one short text, so a single list shows both which handlers ran and in
    // which order.
    std::vector<std::string> calls;
    // The answer preSocketTryReconnect gives the bridge; true lets it reconnect.
    bool reconnect = true;
    void onSocketOpend(const std::string& l) override { calls.push_back("open " + l); }
    void onSocketClosedBySelf(const std::string&) override { calls.push_back("self"); }
    void onSocketClosedByPause(const std::string&) override { calls.push_back("pause"); }
    void onSocketClosedByTimeout(const std::string&) override { calls.push_back("timeout"); }
    void onSocketClosedByElse(const std::string&, const std::string& r) override {
        calls.push_back("else " + r);
    }
    void onSocketConnectError(const std::string&) override { calls.push_back("connectError"); }
    void onSocketOverstockRise(const std::string&) override { calls.push_back("rise"); }
    void onSocketOverstockDrop(const std::string&) override { calls.push_back("drop"); }
    bool preSocketTryReconnect(const std::string&, const std::string& r, int times) override {
        calls.push_back("reconnect? " + r + " " + std::to_string(times));
        return reconnect;
    }
    // Built from pointer and length, so the data needs no terminator.
    void onSocketRecieveData(const std::string&, const char* d, int n) override {
        calls.push_back("data " + std::string(d, n));
    }
};

// All ten events are handled in one update. The first OT_WsCloseElseRST asks the listener with
// "reset" and a count of 1, and its yes makes the bridge run the loop again. The second, with
// "eof", goes to onSocketClosedByElse without asking, because the one reconnect is spent.
TEST_F(NetBridgeTest, SocketEventsReachTheListenerAndTheBridgeReconnectsOnceInItsLife) {
    bridge_.createTaskLoop(NetSdkBridge::BridgeWsTaskLoop, "Ws");
    Listener listener;
    bridge_.setWsCallBackListener("Ws", &listener);
    // The order matters: two closes of the same type with different reasons show that the bridge
    // treats the second one differently.
    const std::vector<std::pair<std::string, std::string>> events = {
        {"OT_WsOpenRST", ""},          {"OT_WsCloseElseRST", "reset"}, {"OT_WsConnectErrorRST", ""},
        {"OT_WsCloseElseRST", "eof"},  {"OT_WsCloseSelfRST", ""},      {"OT_WsClosePauseRST", ""},
        {"OT_WsCloseTimeoutRST", ""},  {"OT_WsOverstockRiseRST", ""},  {"OT_WsOverstockDropRST", ""},
        {"OT_WsDataRST", "{\"m\":1}"},
    };
    int n = 0;
    for (const auto& [type, content] : events) sdk_.event("Ws", {"e" + std::to_string(++n), type, content});
    sdk_.calls.clear();
    bridge_.update();
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"open Ws", "reconnect? reset 1", "connectError", "else eof", "self",
                                        "pause", "timeout", "rise", "drop", "data {\"m\":1}"}));
    // One run for two closes: the second did not restart the loop.
    EXPECT_EQ(sdk_.callsStartingWith("runTaskLoop"), std::vector<std::string>{"runTaskLoop(Ws)"});

    // Posting goes out only while the connection is open.
    bridge_.postWsTask("Ws", "hello", false);
    // In the fake, running a loop does not make it active, so "hello" was posted while the
    // connection counted as closed. It is dropped, not kept for later: after this line just
    // "again" goes out.
    sdk_.activeLoops.insert("Ws");
    bridge_.postWsTask("Ws", "again", false);
    EXPECT_EQ(sdk_.callsStartingWith("postWebSocketTask"),
              std::vector<std::string>{"postWebSocketTask(Ws, again)"});

    // Without a listener the events are dropped, with one log line.
    bridge_.setWsCallBackListener("Ws", nullptr);
    sdk_.event("Ws", {"z", "OT_WsOpenRST", ""});
    engine::LogCapture log;
    bridge_.update();
    EXPECT_EQ(log.count("[zu] no socket listener for 'Ws'"), 1);
    // The event is popped even with nobody to receive it; left in the queue, it would come up
    // again on the next update.
    EXPECT_EQ(sdk_.getRecvTaskCount("Ws"), 0);
}

// ---- the network front ----

class NetHandlerTest : public ::testing::Test {
  protected:
    // The NetHandler singleton is shared by the tests while the kit is new for each one, so
    // Start() runs again against it. The game control is destroyed first so that no token or user
    // id carries over from an earlier test.
    void SetUp() override {
        hGameControl::destroyInstance();
        net_->Start();
        sdk_.calls.clear();
    }
    // Leaves no account data behind for tests that run later.
    void TearDown() override { hGameControl::destroyInstance(); }

    FakeNetSdk sdk_;
    // Declared after sdk_, so the kit is installed before getSingleton runs.
    NetHandler* net_ = NetHandler::getSingleton();
};

// Login headers go out as type 0 and game headers as type 1, yet each setter clears both types
// first, so headers of the other kind do not linger.
TEST_F(NetHandlerTest, HeaderSetsClearBothTypesAndAddTheirHeadersInOrder) {
    hGameControl* control = hGameControl::getInstance();
    control->m_sLoginScene = "4711";
    net_->setLoginHttpHeader(0);
    const std::vector<std::string> login = sdk_.calls;
    // Two clears and seven headers.
    ASSERT_EQ(login.size(), 9u);
    EXPECT_EQ(login[0], "clearHttpHeader(Kyx_Http, 0)");
    EXPECT_EQ(login[1], "clearHttpHeader(Kyx_Http, 1)");
    EXPECT_EQ(login[2], "addHttpHeader(Kyx_Http, 0, device, )");
    EXPECT_EQ(login[3], "addHttpHeader(Kyx_Http, 0, platform, 11)");
    // The timestamp changes from run to run, so the check stops before its value.
    EXPECT_EQ(login[4].rfind("addHttpHeader(Kyx_Http, 0, timestamp, ", 0), 0u);
    EXPECT_EQ(login[5], "addHttpHeader(Kyx_Http, 0, scene, 4711)");
    EXPECT_EQ(login[6], "addHttpHeader(Kyx_Http, 0, protocol, 1)");
    EXPECT_EQ(login[7], "addHttpHeader(Kyx_Http, 0, gameid, 1264)");
    EXPECT_EQ(login[8], "addHttpHeader(Kyx_Http, 0, platformkind, 1)");

    // Without an account the token and user id headers are left out.
    sdk_.calls.clear();
    net_->setGameHttpHeader();
    EXPECT_TRUE(sdk_.callsStartingWith("addHttpHeader(Kyx_Http, 1, token").empty());
    EXPECT_TRUE(sdk_.callsStartingWith("addCacheHeader(token").empty());

    control->m_sToken = "tok";
    control->m_sUserId = "7";
    sdk_.calls.clear();
    net_->setGameHttpHeader();
    const std::string channel = ChannelId;
    // Comparing the whole list makes a missing, extra or reordered header fail. The cache set
    // carries a fixed requestKey of 1003; the HTTP set has none, because it is added for each
    // request, as the next test shows.
    EXPECT_EQ(sdk_.calls,
              (std::vector<std::string>{
                  "clearHttpHeader(Kyx_Http, 0)",
                  "clearHttpHeader(Kyx_Http, 1)",
                  "addHttpHeader(Kyx_Http, 1, Content-Type, application/x-www-form-urlencoded;charset=UTF-8)",
                  "addHttpHeader(Kyx_Http, 1, Content-Encoding, gzip)",
                  "addHttpHeader(Kyx_Http, 1, Accept-Encoding, gzip)",
                  "addHttpHeader(Kyx_Http, 1, Connection, keep-alive)",
                  "addHttpHeader(Kyx_Http, 1, version, 0)",
                  "addHttpHeader(Kyx_Http, 1, protocolVer, 1)",
                  "addHttpHeader(Kyx_Http, 1, channelId, " + channel + ")",
                  "addHttpHeader(Kyx_Http, 1, scene, 4711)",
                  "addHttpHeader(Kyx_Http, 1, gameid, 1264)",
                  "addHttpHeader(Kyx_Http, 1, token, tok)",
                  "addHttpHeader(Kyx_Http, 1, userId, 7)",
                  "clearCacheHeader()",
                  "addCacheHeader(version, 0)",
                  "addCacheHeader(protocolVer, 1)",
                  "addCacheHeader(channelId, " + channel + ")",
                  "addCacheHeader(requestKey, 1003)",
                  "addCacheHeader(scene, 4711)",
                  "addCacheHeader(gameid, 1264)",
                  "addCacheHeader(token, tok)",
                  "addCacheHeader(userId, 7)",
              }));
}

TEST_F(NetHandlerTest, GameRequestsAndCachedOperationsGoWhereTheyBelong) {
    engine::LogCapture log;
    // Before login there is no token: refused locally and reported.
    EXPECT_EQ(net_->postCachedHttpTask(1, "/ruby", "{}", 2), "");
    // The refusal happens before the kit is reached and is reported as 80 with the path as
    // err_msg; a refusal by the kit itself is reported as 81.
    EXPECT_TRUE(sdk_.posts.empty());
    EXPECT_EQ(log.count("[Vantic] table: kyx_an_cache, content: report_id=80&err_code=0&err_msg=/ruby&"), 1);

    hGameControl::getInstance()->m_sToken = "tok";
    const std::string body = R"({"deltaRuby":-200,"Result":{"Ruby":1300}})";
    // With a token set, the same call is accepted and returns the fake's first default id. It goes
    // to the HTTP loop as cached and immediate, with the bare path as its url.
    EXPECT_EQ(net_->postCachedHttpTask(1, "/ruby", body.c_str(), static_cast<int>(body.size())), "task1");
    EXPECT_EQ(log.count("[kyx] cache, path = /ruby, content= " + body), 1);
    ASSERT_EQ(sdk_.posts.size(), 1u);
    EXPECT_EQ(sdk_.posts[0].loop, "Kyx_Http");
    EXPECT_EQ(sdk_.posts[0].url, "/ruby");
    EXPECT_EQ(sdk_.posts[0].body, body);
    EXPECT_TRUE(sdk_.posts[0].cached && sdk_.posts[0].immediate);
    // The token occurs in neither the path nor the body, so a count of 0 shows that it was not
    // written to the log.
    EXPECT_EQ(log.count("tok"), 0);

    bool answered = false;
    // The key "1002" travels as the requestKey header and not in the url, which is the same for
    // game requests.
    net_->postGameImmediateHttpTask(1, "1002", "", 0, [&](HttpResponse*) { answered = true; });
    // Posts are kept apart from calls, so the header is still the last call after the post.
    EXPECT_EQ(sdk_.calls.back(), "addHttpHeader(Kyx_Http, 1, requestKey, 1002)");
    ASSERT_EQ(sdk_.posts.size(), 2u);
    EXPECT_EQ(sdk_.posts[1].url, NetHandler::getServerUrl() + "/kyx/operation");
    EXPECT_FALSE(sdk_.posts[1].cached);
    // The id is "task2" because this was the second post. A code of -1 inside the content does not
    // keep the callback from running.
    sdk_.finish("Kyx_Http", {"task2", true, 200, "", R"({"code":-1})"});
    net_->Update();
    EXPECT_TRUE(answered);
}

TEST_F(NetHandlerTest, ConnectingTheCacheHoldsItBackSetsTheSyncUrlAndRunsIt) {
    // Sending is switched off and the url set before the loop runs; started first, the loop would
    // run for a moment without these settings.
    net_->connectCache();
    EXPECT_EQ(sdk_.calls,
              (std::vector<std::string>{"setHttpCacheSendable(false)",
                                        "setSyncUrl(" + NetHandler::getServerUrl() + "/kyx/operation)",
                                        "runTaskLoop(Kyx_Cache)"}));
    sdk_.calls.clear();
    net_->disconnectHttp();
    net_->Pause();
    net_->Resume();
    // The cache loop is told to quit before the HTTP loop.
    EXPECT_EQ(sdk_.calls, (std::vector<std::string>{"quitTaskLoop(Kyx_Cache)", "quitTaskLoop(Kyx_Http)",
                                                    "pause()", "resume()"}));
    // The fake gives this size for Kyx_Cache and 0 for other names, so reading 4 shows that the
    // right loop was asked.
    sdk_.cacheQueueSize = 4;
    EXPECT_EQ(net_->getCachePending(), 4);
}

TEST_F(NetHandlerTest, StatisticsRecordsAreForwardedWithTimeNetworkAndForCacheTablesTheWritableFlag) {
    // Without this flag the records would stay in the queue, as the end of the test shows.
    sdk_.report = true;
    sdk_.record("s1", "kyx_an_cache", "report_id=100&err_code=200");
    sdk_.record("s2", "kyx_stage", "&state=1");
    // The table name in capitals still counts as a cache table, so s1 and s3 account for the two
    // writable flags.
    sdk_.record("s3", "KYX_AN_CACHE", "x=1");
    engine::LogCapture log;
    net_->Update();
    ASSERT_EQ(log.count("[Vantic] table: "), 3);
    // The added fields follow the record's own content, starting with uptime.
    EXPECT_EQ(log.count("content: report_id=100&err_code=200&uptime="), 1);
    EXPECT_EQ(log.count("&writable=0"), 2);
    for (const std::string& line : log.lines()) {
        // Picks out the kyx_stage line, the one record here that is not for a cache table, and
        // checks that it went without the flag.
        if (line.find("kyx_stage") != std::string::npos) {
            EXPECT_EQ(line.find("&writable="), std::string::npos);
        }
    }
    EXPECT_TRUE(sdk_.stats.empty());

    // Not while the kit produces no reports.
    sdk_.report = false;
    sdk_.record("s4", "kyx_an_cache", "y=1");
    net_->Update();
    // The record is left waiting in the queue, not dropped.
    EXPECT_EQ(sdk_.stats.size(), 1u);
}

}  // namespace
