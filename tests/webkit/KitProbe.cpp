// The network kit's web build against a real game server, driven only
// through tavi.h as the game drives it: a guest login and a pushed record
// over an HTTP loop, three cached operations delivered by the cache loop,
// and (with "socket") the versus relay's greeting over a socket loop. Runs
// under node (HTTP and cache) and in a page (all three), from the page's
// event loop; prints one line a step and "probe: done user=ID" at the end,
// or "probe: FAILED …". tests/webkit/kit.test.mjs checks what the server
// holds afterwards.
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "netsdk/tavi.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string server;  // "http://127.0.0.1:PORT", the page's origin in a page
bool withSocket = false;
// Empty until the login answer fills them. The signed headers, the cache headers and the relay's
// hello all read them, so those steps must come after login.
std::string user, token;

// The step waiting for its condition, checked every 20 ms, given up after 15 s.
std::function<bool()> waitingFor;
// Run once, when waitingFor first returns true. The two are set together by waitFor, so there is
// one pending step at a time.
std::function<void()> then;
std::string waitingWhat;
Clock::time_point deadline;

// Reports the outcome and tears the kit down, so no kit call may follow. Under node the process
// ends here with status 0 or 1; in a page the function returns to its caller and the text stays in
// window.probeResult.
void finish(bool ok, const std::string& line) {
    std::printf("probe: %s%s\n", ok ? "" : "FAILED ", line.c_str());
    std::fflush(stdout);
    tavi_destroy();
    // A page keeps running and shows the outcome; node ends with its status.
    // clang-format off
    const int inPage = EM_ASM_INT({
        if (typeof window === 'undefined') return 0;
        window.probeResult = UTF8ToString($0);
        return 1;
    }, (std::string(ok ? "" : "FAILED ") + line).c_str());
    // clang-format on
    if (!inPage) emscripten_force_exit(ok ? 0 : 1);
}

// Fills the single step slot, replacing whatever it held, and returns at once; tick does the
// waiting. The 15 seconds start at this call, so they limit one step and not the whole run.
void waitFor(const std::string& what, std::function<bool()> condition, std::function<void()> next) {
    waitingWhat = what;
    waitingFor = std::move(condition);
    then = std::move(next);
    deadline = Clock::now() + std::chrono::seconds(15);
}

void tick(void*) {
    if (waitingFor) {
        // The condition is tried before the deadline, so an answer that arrives late but before
        // this tick still counts.
        if (waitingFor()) {
            // Cleared before the continuation runs, because that usually calls waitFor. Clearing
            // afterwards would wipe out the step it has just set.
            waitingFor = nullptr;
            std::printf("probe: %s\n", waitingWhat.c_str());
            std::fflush(stdout);
            // Moved into a local first: a waitFor inside the continuation assigns to `then`, which
            // would otherwise destroy the closure while it is running.
            auto next = std::move(then);
            next();
        } else if (Clock::now() > deadline) {
            // Returning here skips the timer below, so a timed-out probe stops ticking.
            return finish(false, "timed out waiting: " + waitingWhat);
        }
    }
    // The timeout fires once, so each tick arms the next. Between steps, with no condition set, a
    // tick does nothing else.
    emscripten_set_timeout(tick, 20, nullptr);
}

// Adapts the kit's "fill my buffer" getters, which share one signature, to std::string. A negative
// result becomes an empty string. The static buffer is reused by the next call, but the returned
// string is its own copy.
std::string text(int (*read)(const char*, const char*, char*, int), const char* loop, const char* id) {
    static char buffer[1 << 16];
    return read(loop, id, buffer, sizeof buffer) >= 0 ? std::string(buffer) : std::string();
}

// The next finished HTTP task of the loop: its success, code and content.
struct Answer {
    bool success = false;
    int code = 0;
    std::string content, error;
};
// Polls without blocking, so it can serve as a waitFor condition: with nothing received it returns
// false and leaves the answer untouched. It takes one task a call, which pairs each post with one
// wait. The values are read by id before the pop takes the task off the queue.
bool takeAnswer(const char* loop, Answer& answer) {
    if (tavi_getRecvTaskCount(loop) == 0) return false;
    char id[256];
    tavi_frontHttpRecvTask(loop, id, sizeof id);
    answer.success = tavi_frontHttpRecvTask_success(loop, id);
    answer.code = tavi_frontHttpRecvTask_resultCode(loop, id);
    answer.content = text(tavi_frontHttpRecvTask_content, loop, id);
    answer.error = text(tavi_frontHttpRecvTask_error, loop, id);
    tavi_popRecvTask(loop);
    return true;
}

// The value of a JSON member in a flat answer: a number, or a string's text.
std::string member(const std::string& json, const std::string& name) {
    // A plain text search for the first match at any depth, with the colon right behind the quoted
    // name. It relies on compact answers whose strings hold no escaped quotes.
    const std::size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return {};
    // Skips the two quotes and the colon: for {"id":7} the match is at 1, so from = 1 + 2 + 3 = 6,
    // the digit.
    std::size_t from = at + name.size() + 3;
    if (from < json.size() && json[from] == '"') {
        const std::size_t end = json.find('"', from + 1);
        return end == std::string::npos ? std::string() : json.substr(from + 1, end - from - 1);
    }
    // Takes the run of minus signs and digits, so 12.5 gives "12", and true or null gives an empty
    // string.
    std::size_t end = from;
    while (end < json.size() && (json[end] == '-' || (json[end] >= '0' && json[end] <= '9'))) ++end;
    return json.substr(from, end - from);
}

// Carries an answer from a wait's condition, which fills it, to that wait's continuation, which
// reads it. The next HTTP step overwrites it.
Answer last;

// Headers are registered per type number, so callers add those for `type` before they post. The
// task id is dropped because takeAnswer asks the queue's front for it.
void post(int type, const std::string& path, const std::string& body) {
    char id[256];
    if (tavi_postHttpTask_Array("Http", type, (server + path).c_str(), body.data(),
                                static_cast<int>(body.size()), false, id, sizeof id) != TAVI_OK)
        finish(false, "the kit refused a request to " + path);
}

// Needs user and token from the login. A null requestKey leaves that header out, as the /versus
// request does.
void signedHeaders(int type, const char* requestKey) {
    tavi_addHttpHeader("Http", type, "gameid", "1264");
    tavi_addHttpHeader("Http", type, "protocolVer", "1");
    tavi_addHttpHeader("Http", type, "userId", user.c_str());
    tavi_addHttpHeader("Http", type, "token", token.c_str());
    if (requestKey) tavi_addHttpHeader("Http", type, "requestKey", requestKey);
}

void socketSteps() {
    signedHeaders(3, nullptr);
    post(3, "/versus", "{}");
    waitFor(
        "relay found", [] { return takeAnswer("Http", last); },
        [] {
            const std::string url = member(last.content, "url");
            // A successful answer without a url is a failure too, since the socket loop could not
            // be pointed anywhere.
            if (!last.success || url.empty()) return finish(false, "no relay: " + last.content + last.error);
            tavi_createTaskLoop("OT_BridgeWsTaskLoop", "Ws");
            tavi_setWebSocketUrl("Ws", url.c_str());
            tavi_runTaskLoop("Ws");
            static std::string seen;
            // Takes events off the queue until the wanted one turns up and drops those before it;
            // later ones stay for the next wait. An empty `containing` matches any content,
            // because find("") returns 0.
            auto event = [](const char* wanted, const char* containing) {
                while (tavi_getRecvTaskCount("Ws") > 0) {
                    char id[256], type[64];
                    tavi_frontWebSocketRecvTask("Ws", id, sizeof id);
                    tavi_frontWebSocketRecvTask_type("Ws", id, type, sizeof type);
                    const std::string content = text(tavi_frontWebSocketRecvTask_content, "Ws", id);
                    tavi_popRecvTask("Ws");
                    seen += std::string(type) + " " + content + "; ";
                    if (std::string(type) == wanted && content.find(containing) != std::string::npos)
                        return true;
                }
                return false;
            };
            waitFor(
                "socket open", [event] { return event("OT_WsOpenRST", ""); },
                [event] {
                    // With user 7 and token abc this builds
                    // {"op":"hello","userId":"7","token":"abc"}. The values go in unescaped.
                    const std::string hello =
                        R"({"op":"hello","userId":")" + user + R"(","token":")" + token + "\"}";
                    if (tavi_postWebSocketTask("Ws", hello.c_str(), false) != TAVI_OK)
                        return finish(false, "the socket refused the hello");
                    waitFor(
                        "relay welcome", [event] { return event("OT_WsDataRST", "welcome"); },
                        [event] {
                            // The queue is still polled after the quit, because the loop's own
                            // close event is what ends the last wait.
                            tavi_quitTaskLoop("Ws");
                            waitFor(
                                "socket closed", [event] { return event("OT_WsCloseSelfRST", ""); },
                                [] { finish(true, "done user=" + user); });
                        });
                });
        });
}

// Address, headers and account are all set before sending is enabled and the loop runs, so no
// operation can leave without them.
void cacheSteps() {
    tavi_createTaskLoop("OT_CacheTaskLoop", "Cache");
    tavi_setCacheRetry(20, 200);
    tavi_setSyncUrl((server + "/kyx/operation").c_str());
    tavi_addCacheHeader("requestKey", "1003");
    tavi_addCacheHeader("gameid", "1264");
    tavi_addCacheHeader("userId", user.c_str());
    tavi_addCacheHeader("token", token.c_str());
    tavi_switchAccount(user.c_str());
    tavi_setHttpCacheSendable(true);
    tavi_runTaskLoop("Cache");
    // Each spends one ruby and says what is left, so the server refuses any
    // lost, repeated or reordered one.
    for (int ruby = 999; ruby >= 997; --ruby) {
        const std::string body = R"({"deltaRuby":-1,"Result":{"Ruby":)" + std::to_string(ruby) + "}}";
        char id[256];
        // Posted under the name "Http", while delivery is watched on the "Cache" queue below.
        if (tavi_postImmediateHttpTask_Array("Http", 1, "/ruby", body.data(), static_cast<int>(body.size()),
                                             true, id, sizeof id) != TAVI_OK)
            return finish(false, "the cache refused an operation");
    }
    waitFor(
        "cache delivered",
        [] {
            // Starts at -1 so that a call that leaves it unset is not mistaken for an empty queue.
            int size = -1;
            // Being out of sync ends the wait as well, so a refused operation is reported with its
            // code and not as a timeout.
            tavi_getTaskLoopQueueSize("Cache", &size);
            return size == 0 || tavi_isHttpCacheOutSync();
        },
        [] {
            // The wait ends on either outcome, so this must be asked before success is assumed.
            if (tavi_isHttpCacheOutSync())
                return finish(false, "out of sync, code " + std::to_string(tavi_getOutSyncCode()));
            if (withSocket) return socketSteps();
            finish(true, "done user=" + user);
        });
}

// Only queues the login and sets the first step; the rest runs from tick as a chain of
// continuations, each starting the next.
void start() {
    if (tavi_init("com.example", "kyx", "/probe") != TAVI_OK) return finish(false, "tavi_init");
    tavi_createTaskLoop("OT_HttpTaskLoop", "Http");
    tavi_runTaskLoop("Http");
    tavi_addHttpHeader("Http", 0, "gameid", "1264");
    tavi_addHttpHeader("Http", 0, "protocol", "1");
    tavi_addHttpHeader("Http", 0, "platform", "11");
    post(0, "/login", "");
    waitFor(
        "logged in", [] { return takeAnswer("Http", last); },
        [] {
            user = member(last.content, "id");
            token = member(last.content, "token");
            if (!last.success || user.empty() || token.empty())
                return finish(false, "login: " + std::to_string(last.code) + " " + last.content + last.error);
            signedHeaders(1, "1001");
            post(1, "/kyx/operation",
                 R"({"StageInfos":"0","Props":"2,2,2,2,2,2","Ruby":1000,"BonusCount":0,"Review":-1,)"
                 R"("Sound":true,"ClassicBestScore11":0,"OwnedBall":"8","UsingBall":8,"SkinId":1,)"
                 R"("TodayBonusId":1,"BonusOrder":0,"LastTodayBonusDate":""})");
            waitFor(
                "record pushed", [] { return takeAnswer("Http", last); },
                [] {
                    // Both levels must agree: the HTTP task succeeded, and the server's own code
                    // is 0, compared as text because member returns a string.
                    if (!last.success || member(last.content, "code") != "0")
                        return finish(false,
                                      "push: " + std::to_string(last.code) + " " + last.content + last.error);
                    cacheSteps();
                });
        });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: kit_probe SERVER_URL [socket]\n");
        return 2;
    }
    server = argv[1];
    withSocket = argc > 2 && std::string(argv[2]) == "socket";
    start();
    // The first tick comes after start has set its step; from then on tick re-arms itself.
    emscripten_set_timeout(tick, 20, nullptr);
    // Leaves main but keeps the runtime up, since all further work happens in timer callbacks.
    emscripten_exit_with_live_runtime();
}
