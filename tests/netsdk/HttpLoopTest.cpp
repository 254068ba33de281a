// The kit's HTTP loops against a stub server: what goes on the wire, what
// comes back through the receive queue, and how each kind of failure reads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "netsdk/tavi.h"
#include "tests/engine/TempDir.h"
#include "tests/netsdk/StubServer.h"

namespace {

using netsdktest::StubServer;
using netsdktest::waitFor;

// The tests drive one loop, named Http, through the kit's C calls while a stub server plays the
// other end. A request goes out through post, the loop's own thread sends it, and take waits for
// the finished task, copies it out and pops it. What the server recorded is then compared with
// what was posted. Handlers run on the server's threads and are set before the request that needs
// them. The failure suite runs one test body over a table of answers, and the last tests cover
// refused calls and the order of quitting and clearing.
std::string gzip(const std::string& data) {
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own wrapper, which is what Content-Encoding: gzip announces.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst case for this stream, so the single Z_FINISH call below has
    // room to finish and needs no loop.
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A finished task copied out of the kit, so it outlives the pop. The defaults read as a failure
// with no text, which is what take returns when it finds no task.
struct Outcome {
    std::string id;
    bool success = false;
    int code = 0;
    std::string error, content;
};

class HttpLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The order matters: a loop can be created only in a started kit, and run only once
        // created. ASSERT stops the test at the first step that fails.
        ASSERT_EQ(tavi_init("com.example", "kyx", dir_.dir().c_str()), TAVI_OK);
        ASSERT_EQ(tavi_createTaskLoop("OT_HttpTaskLoop", "Http"), TAVI_OK);
        ASSERT_EQ(tavi_runTaskLoop("Http"), TAVI_OK);
    }
    // Runs before the members are destroyed, so the kit stops while its directory and the server
    // still exist.
    void TearDown() override { tavi_destroy(); }

    // Headers are kept per type, so the type decides which set the request carries. The body goes
    // as pointer and length and may hold zero bytes. An immediate task goes ahead of those already
    // queued.
    static std::string post(int type, const std::string& url, const std::string& body,
                            bool immediate = true) {
        char id[256];
        const int rc = immediate
                           ? tavi_postImmediateHttpTask_Array("Http", type, url.c_str(), body.data(),
                                                              static_cast<int>(body.size()), false, id, 256)
                           : tavi_postHttpTask_Array("Http", type, url.c_str(), body.data(),
                                                     static_cast<int>(body.size()), false, id, 256);
        EXPECT_EQ(rc, TAVI_OK);
        return id;
    }
    // Waits for the next finished task and takes it.
    static Outcome take() {
        Outcome out;
        EXPECT_TRUE(waitFor([] { return tavi_getRecvTaskCount("Http") > 0; }));
        // Static to keep a megabyte off the stack. Calls share it, so each text is copied into the
        // outcome before the next read overwrites it.
        static char buffer[1 << 20];
        char id[256];
        if (tavi_frontHttpRecvTask("Http", id, 256) < 0) return out;
        out.id = id;
        out.success = tavi_frontHttpRecvTask_success("Http", id);
        out.code = tavi_frontHttpRecvTask_resultCode("Http", id);
        // A negative answer leaves the field empty, so content too large for the buffer shows up
        // as empty, not as a shortened text.
        if (tavi_frontHttpRecvTask_error("Http", id, buffer, sizeof buffer) >= 0) out.error = buffer;
        if (tavi_frontHttpRecvTask_content("Http", id, buffer, sizeof buffer) >= 0) out.content = buffer;
        // Popped last, because the reads above work on the front task.
        EXPECT_EQ(tavi_popRecvTask("Http"), TAVI_OK);
        return out;
    }

    engine::testing::TempDir dir_;
    StubServer server_;
};

TEST_F(HttpLoopTest, LoginAndGameRequestCarryTheirHeadersAndGzipBothWays) {
    tavi_addHttpHeader("Http", 0, "device", "abc");
    tavi_addHttpHeader("Http", 0, "gameid", "1264");
    tavi_addHttpHeader("Http", 1, "Content-Encoding", "gzip");
    tavi_addHttpHeader("Http", 1, "Accept-Encoding", "gzip");
    tavi_addHttpHeader("Http", 1, "requestKey", "1001");
    // Setting a header again replaces it, whatever its case.
    tavi_addHttpHeader("Http", 1, "requestkey", "1002");

    // One repeated byte packs to far less than a tenth, which the Content-Length check at the end
    // relies on.
    const std::string record(20000, 'r');
    server_.handle([&](const netsdktest::Arrived& in, httplib::Response& out) {
        if (in.path == "/login") {
            out.set_content(R"({"status":"ok","id":7,"token":"t"})", "application/json");
        } else {
            // Compressed by hand, under a type the server would not compress.
            out.set_header("Content-Encoding", "gzip");
            // The size is taken after the server has unpacked the body, so an echo of 20000 proves
            // the request was valid gzip, and reading it proves the kit unpacked the answer.
            out.set_content(gzip(R"({"code":0,"echo":)" + std::to_string(in.body.size()) + "}"),
                            "application/octet-stream");
        }
    });

    const std::string login = post(0, server_.url("/login"), "");
    // Taken before the second post, so the arrivals have a fixed order.
    const Outcome first = take();
    EXPECT_EQ(first.id, login);
    EXPECT_TRUE(first.success);
    EXPECT_EQ(first.code, 200);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.content, R"({"status":"ok","id":7,"token":"t"})");

    post(1, server_.url("/kyx/operation"), record);
    const Outcome second = take();
    EXPECT_TRUE(second.success);
    EXPECT_EQ(second.content, R"({"code":0,"echo":20000})");

    const auto arrived = server_.arrived();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].header("device"), "abc");
    // The stub answers an empty string for a missing header, so this means type 1's header did not
    // leak into type 0.
    EXPECT_EQ(arrived[0].header("requestKey"), "");
    EXPECT_EQ(arrived[0].body, "");
    EXPECT_EQ(arrived[1].header("device"), "");
    EXPECT_EQ(arrived[1].header("requestKey"), "1002");
    EXPECT_EQ(arrived[1].header("Content-Encoding"), "gzip");
    // What went over the wire was the compressed record.
    EXPECT_EQ(arrived[1].body, record);
    // The recorded body is already unpacked, so the size on the wire has to come from this header:
    // under 2000 for 20000 bytes.
    EXPECT_LT(std::stoul(arrived[1].header("Content-Length")), record.size() / 10);
}

TEST_F(HttpLoopTest, ImmediateTasksGoBeforeQueuedOnesAndHeadersAreTakenWhenPosted) {
    // Paused, so all three tasks wait together and the order comes from the queue, not from
    // timing.
    tavi_pauseTaskLoop("Http");
    tavi_addHttpHeader("Http", 1, "n", "1");
    post(1, server_.url("/a"), "", false);
    tavi_addHttpHeader("Http", 1, "n", "2");
    // Goes ahead of /a with n as 2, while /a keeps the 1 it was posted with.
    post(1, server_.url("/b"), "", true);
    tavi_clearHttpHeader("Http", 1);
    post(1, server_.url("/c"), "", false);
    int waiting = 0;
    tavi_getTaskLoopQueueSize("Http", &waiting);
    EXPECT_EQ(waiting, 3);
    tavi_resumeTaskLoop("Http");
    // Three finished tasks mean three recorded arrivals, so the list below is complete.
    for (int i = 0; i < 3; ++i) take();
    const auto arrived = server_.arrived();
    ASSERT_EQ(arrived.size(), 3u);
    EXPECT_EQ(arrived[0].path, "/b");
    EXPECT_EQ(arrived[0].header("n"), "2");
    EXPECT_EQ(arrived[1].path, "/a");
    EXPECT_EQ(arrived[1].header("n"), "1");
    EXPECT_EQ(arrived[2].path, "/c");
    EXPECT_EQ(arrived[2].header("n"), "");
}

// One row of the failure table. The code is the HTTP status when the answer was read whole, and
// negative when the transfer broke off. An empty error fragment is found in any text, so it checks
// nothing.
struct FailureCase {
    const char* name;
    std::function<void(httplib::Response&)> answer;
    bool success;
    int code;
    const char* error;  // a fragment of the error text
    int timeoutMs = 0;  // the whole request's limit; 0 keeps the default
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the object's
// bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpFailureTest : public HttpLoopTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpFailureTest, ReachesTheCallerAsTheCaseSays) {
    const FailureCase& c = GetParam();
    tavi_setHttpTimeout("Http", 0, c.timeoutMs);
    // The reference leads to GoogleTest's own parameter object, not to a local, so a handler still
    // sleeping when the test body returns, as in Timeout, can use it.
    server_.handle([&](const netsdktest::Arrived&, httplib::Response& out) { c.answer(out); });
    post(1, server_.url("/kyx/operation"), "{}");
    const Outcome out = take();
    EXPECT_EQ(out.success, c.success);
    EXPECT_EQ(out.code, c.code);
    EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
    // A failed task hands over no part of a body, even if some bytes arrived, as in Truncated.
    if (!c.success) {
        EXPECT_EQ(out.content, "");
    }
}

// The last argument names each test after its case, so case names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpFailureTest,
    ::testing::Values(
        FailureCase{"ServerError", [](httplib::Response& r) { r.status = 503; }, false, 503, "HTTP 503"},
        FailureCase{"Unauthorised", [](httplib::Response& r) { r.status = 401; }, false, 401, "HTTP 401"},
        FailureCase{"Timeout",
                    [](httplib::Response& r) {
                        // Well past the case's limit of 200 ms, so the request gives up about 300
                        // ms before the answer exists.
                        std::this_thread::sleep_for(std::chrono::milliseconds(500));
                        r.set_content("late", "text/plain");
                    },
                    false, -28, "Timeout", 200},
        FailureCase{"Truncated",
                    [](httplib::Response& r) {
                        // Promises 100 bytes, writes 10 and then returns false, which ends the
                        // connection with 90 still owed.
                        r.set_content_provider(100, "application/json",
                                               [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                                   sink.write("{\"code\":0,", 10);
                                                   return false;
                                               });
                    },
                    false, -18, ""},
        FailureCase{"BeyondTheKitsLimit",
                    [](httplib::Response& r) { r.set_content(std::string(9u << 20, 'x'), "text/plain"); },
                    false, -23, "exceeds"},
        FailureCase{"NotJsonIsTheCallersConcern",
                    [](httplib::Response& r) { r.set_content("<html>oops</html>", "text/html"); }, true, 200,
                    ""}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

TEST_F(HttpLoopTest, RefusedConnectionFailsAtOnce) {
    // Must live until the outcome is taken, or another socket could get the port and answer.
    const netsdktest::HeldPort closed;
    post(1, "http://127.0.0.1:" + std::to_string(closed.port()) + "/", "{}");
    const Outcome out = take();
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.code, -7);
    EXPECT_FALSE(out.error.empty());
}

TEST_F(HttpLoopTest, AnAnswerLargerThanTheBufferIsRefusedNotCut) {
    server_.handle([](const netsdktest::Arrived&, httplib::Response& r) {
        // More than the 262144 bytes offered below, yet less than take's buffer would hold, so
        // this test reads the task by hand.
        r.set_content(std::string(300000, 'x'), "text/plain");
    });
    post(1, server_.url("/"), "");
    ASSERT_TRUE(waitFor([] { return tavi_getRecvTaskCount("Http") > 0; }));
    char id[256];
    ASSERT_GE(tavi_frontHttpRecvTask("Http", id, 256), 0);
    EXPECT_TRUE(tavi_frontHttpRecvTask_success("Http", id));
    static char buffer[262144];
    // A mark that only the kit can clear, so the check below shows that a refusal leaves an empty
    // string and not old data.
    buffer[0] = 'q';
    EXPECT_EQ(tavi_frontHttpRecvTask_content("Http", id, buffer, sizeof buffer), TAVI_E_BUFFER);
    EXPECT_EQ(buffer[0], '\0');
    // The task id does not fit a tiny buffer either.
    EXPECT_EQ(tavi_frontHttpRecvTask("Http", id, 3), TAVI_E_BUFFER);
}

TEST_F(HttpLoopTest, QuittingBreaksARequestOffAndClearingFinishesTheQueuedOnesAsCancelled) {
    server_.handle([](const netsdktest::Arrived&, httplib::Response& r) {
        // Longer than the 500 ms allowed for quitting, so a quit that waited for the answer would
        // fail the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        r.set_content("late", "text/plain");
    });
    post(1, server_.url("/slow"), "");
    post(1, server_.url("/queued"), "", false);
    // Makes sure /slow is already at the server, so quitting breaks off a running request and not
    // a queued one.
    ASSERT_TRUE(waitFor([&] { return server_.count() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tavi_quitTaskLoop("Http"), TAVI_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    const Outcome broken = take();
    EXPECT_FALSE(broken.success);
    EXPECT_EQ(broken.error, "cancelled");
    // /queued outlived the quit. Clearing turns it into a finished task, so its caller still gets
    // an outcome.
    EXPECT_EQ(tavi_clearTaskLoopQueue("Http"), TAVI_OK);
    const Outcome cleared = take();
    EXPECT_FALSE(cleared.success);
    EXPECT_EQ(cleared.error, "cancelled");
}

TEST_F(HttpLoopTest, CallsOnUnknownLoopsOrBadArgumentsFailQuietly) {
    char id[256];
    EXPECT_EQ(tavi_postImmediateHttpTask_Array("Nope", 1, "http://x/", "", 0, false, id, 256),
              TAVI_E_NO_LOOP);
    EXPECT_EQ(tavi_postImmediateHttpTask_Array("Http", 1, nullptr, "", 0, false, id, 256), TAVI_E_ARGUMENT);
    // A line break in a value would end the header and start another one, so the kit refuses it.
    EXPECT_EQ(tavi_addHttpHeader("Http", 1, "x", "a\r\nInjected: 1"), TAVI_E_ARGUMENT);
    EXPECT_EQ(tavi_createTaskLoop("OT_NoSuchLoop", "Other"), TAVI_E_ARGUMENT);
    // SetUp has already created a loop of this name.
    EXPECT_EQ(tavi_createTaskLoop("OT_HttpTaskLoop", "Http"), TAVI_E_STATE);
    // A count and not an error code, so a wait for more than zero works on an unknown loop too.
    EXPECT_EQ(tavi_getRecvTaskCount("Nope"), 0);
    EXPECT_EQ(tavi_frontHttpRecvTask("Http", id, 256), TAVI_E_EMPTY);
    tavi_destroy();
    EXPECT_EQ(tavi_runTaskLoop("Http"), TAVI_E_NOT_STARTED);
    EXPECT_FALSE(tavi_isHttpCacheOutSync());
}

}  // namespace
