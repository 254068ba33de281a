// A stand-in for the network kit behind NetSdkWrapper: it answers with what a
// test puts into it (finished tasks, socket events, statistics records, the
// out-of-sync state) and records every call the bridge makes, in order.
// Installed for its lifetime.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/NetSdkApi.h"
#include "net/NetSdkWrapper.h"

namespace tavibridge::testing {

// Reading follows one pattern: getRecvTaskCount gives a queue's length, a front call yields the id
// of its oldest entry, the field readers look the entry up by that id, and popRecvTask removes it.
// Posting does not finish a task; the test calls finish with the id that the post returned. Posts
// are kept in posts and other logged actions as text in calls, while reads leave no trace in
// either. A second instance takes over as the installed kit, and destroying either one passes null
// to the wrapper instead of restoring the other.
class FakeNetSdk : public NetSdkApi {
  public:
    // Tests fill the fields by position, as in {"b", false, 503, "HTTP 503", "ignored"}, so their
    // order matters. With just an id it is a success with code 200.
    struct Finished {
        std::string id;
        bool success = true;
        int resultCode = 200;
        std::string error;
        std::string content;
    };
    struct Event {
        std::string id, type, content;
    };
    struct Post {
        std::string loop;
        int type;
        std::string url, body;
        bool cached, immediate;
    };

    FakeNetSdk() { NetSdkWrapper::setSdk(this); }
    ~FakeNetSdk() override { NetSdkWrapper::setSdk(nullptr); }

    // What the test arranges.
    void finish(const std::string& loop, Finished task) { finished[loop].push_back(std::move(task)); }
    void event(const std::string& loop, Event e) { events[loop].push_back(std::move(e)); }
    // Takes no loop name: the records share one queue, which getRecvTaskCount and popRecvTask
    // reach under the name ON_StatTaskLoop.
    void record(const std::string& id, const std::string& table, const std::string& content) {
        stats.push_back({id, table, content});
    }
    void setOutSync(int code) {
        outSync = true;
        outSyncCode = code;
    }

    // Keyed by loop name. Reading an unknown name creates an empty queue here, and
    // getRecvTaskCount looks here before events, so one name should not serve both HTTP tasks and
    // socket events.
    std::map<std::string, std::deque<Finished>> finished;
    std::map<std::string, std::deque<Event>> events;
    std::deque<Event> stats;  // type holds the table
    // Filled by the test; runTaskLoop and quitTaskLoop do not touch it.
    std::set<std::string> activeLoops;
    std::set<std::string> needFixUsers;
    std::map<std::string, std::string> accountRecords;
    // Set by switchAccount and used by postCachedTask as the key for the record; empty until then.
    std::string currentAccount;
    bool outSync = false;
    int outSyncCode = 0;
    bool report = false;
    int cacheQueueSize = 0;
    // Stays in force until the test changes it; zero or a positive value refuses nothing.
    int refusePosts = 0;     // when negative, posts fail with this value
    // Used up by the next accepted post; a refused one leaves it set.
    std::string nextTaskId;  // when set, the next post gets this id

    // What the bridge did.
    std::vector<std::string> calls;
    std::vector<Post> posts;

    // Calls whose text begins with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        // With start 0, rfind can match at the beginning of the text alone, so "runTaskLoop" finds
        // "runTaskLoop(Ws)" but not a call that has the word in an argument.
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    // The comma operator logs first and then yields 0 for success; init("a", "b", "c") leaves
    // "init(a, b, c)".
    int init(const char* p, const char* k, const char* d) override { return log("init", p, k, d), 0; }
    void destroy() override { log("destroy"); }
    void pause() override { log("pause"); }
    void resume() override { log("resume"); }
    int createTaskLoop(const char* t, const char* l) override { return log("createTaskLoop", t, l), 0; }
    int runTaskLoop(const char* l) override { return log("runTaskLoop", l), 0; }
    int quitTaskLoop(const char* l) override { return log("quitTaskLoop", l), 0; }
    int destroyTaskLoop(const char* l) override { return log("destroyTaskLoop", l), 0; }
    int pauseTaskLoop(const char* l) override { return log("pauseTaskLoop", l), 0; }
    int resumeTaskLoop(const char* l) override { return log("resumeTaskLoop", l), 0; }
    int getTaskLoopQueueSize(const char* l, int* size) override {
        *size = std::string(l) == "Kyx_Cache" ? cacheQueueSize : 0;
        return 0;
    }
    int clearTaskLoopQueue(const char* l) override { return log("clearTaskLoopQueue", l), 0; }
    bool isTaskLoopActive(const char* l) override { return activeLoops.count(l) != 0; }

    // The number becomes text first because log builds a std::string from each argument.
    int addHttpHeader(const char* l, int type, const char* n, const char* v) override {
        return log("addHttpHeader", l, std::to_string(type), n, v), 0;
    }
    int clearHttpHeader(const char* l, int type) override {
        return log("clearHttpHeader", l, std::to_string(type)), 0;
    }
    int setHttpTimeout(const char* l, int c, int t) override {
        return log("setHttpTimeout", l, std::to_string(c), std::to_string(t)), 0;
    }
    int postHttpTask_Array(const char* l, int type, const char* url, const char* body, int length,
                           bool cached, char* id, int size) override {
        return doPost(l, type, url, body, length, cached, false, id, size);
    }
    int postImmediateHttpTask_Array(const char* l, int type, const char* url, const char* body, int length,
                                    bool cached, char* id, int size) override {
        return doPost(l, type, url, body, length, cached, true, id, size);
    }
    // A name found in finished gives that queue's length even when it is empty; events is
    // consulted after that, and an unknown name counts as 0.
    int getRecvTaskCount(const char* name) override {
        if (std::string(name) == "ON_StatTaskLoop") return static_cast<int>(stats.size());
        if (finished.count(name)) return static_cast<int>(finished[name].size());
        if (events.count(name)) return static_cast<int>(events[name].size());
        return 0;
    }
    // Returns the length of the id, -5 when nothing waits, or -4 when the buffer is too small. The
    // entry stays queued until popRecvTask.
    int frontHttpRecvTask(const char* l, char* buffer, int size) override {
        auto& q = finished[l];
        return q.empty() ? -5 : copy(q.front().id, buffer, size);
    }
    // An unknown id reads as a failed task.
    bool frontHttpRecvTask_success(const char* l, const char* id) override {
        const Finished* f = find(l, id);
        return f && f->success;
    }
    int frontHttpRecvTask_resultCode(const char* l, const char* id) override {
        const Finished* f = find(l, id);
        return f ? f->resultCode : 0;
    }
    int frontHttpRecvTask_error(const char* l, const char* id, char* buffer, int size) override {
        const Finished* f = find(l, id);
        return f ? copy(f->error, buffer, size) : -5;
    }
    int frontHttpRecvTask_content(const char* l, const char* id, char* buffer, int size) override {
        const Finished* f = find(l, id);
        return f ? copy(f->content, buffer, size) : -5;
    }
    // Logged even when the queue is empty, so a pop in calls does not prove that an entry was
    // removed. The result is 0 either way.
    int popRecvTask(const char* name) override {
        log("popRecvTask", name);
        if (std::string(name) == "ON_StatTaskLoop") {
            if (!stats.empty()) stats.pop_front();
        } else if (finished.count(name) && !finished[name].empty()) {
            finished[name].pop_front();
        } else if (events.count(name) && !events[name].empty()) {
            events[name].pop_front();
        }
        return 0;
    }

    void setSyncUrl(const char* url) override { log("setSyncUrl", url); }
    void addCacheHeader(const char* n, const char* v) override { log("addCacheHeader", n, v); }
    void clearCacheHeader() override { log("clearCacheHeader"); }
    void setHttpCacheSendable(bool s) override { log("setHttpCacheSendable", s ? "true" : "false"); }
    void switchAccount(const char* u) override {
        log("switchAccount", u);
        currentAccount = u;
    }
    void setAccountId(const char* a) override { log("setAccountId", a); }
    bool needFix(const char* u) override { return needFixUsers.count(u) != 0; }
    int clearNeedFix(const char* u) override {
        log("clearNeedFix", u);
        needFixUsers.erase(u);
        return 0;
    }
    // The record is stored under the current account after the post has succeeded: with
    // refusePosts at -3 the call returns -3 and the earlier record stays.
    int postCachedTask(const char* l, int type, const char* path, const char* body, int length,
                       const char* record, char* id, int size) override {
        const int rc = doPost(l, type, path, body, length, true, true, id, size);
        if (rc == 0) accountRecords[currentAccount] = record;
        return rc;
    }
    int setAccountRecord(const char* u, const char* record) override {
        accountRecords[u] = record;
        return 0;
    }
    // An unknown user reads as an empty string of length 0, not as a failure; the count check
    // keeps the lookup from adding an entry.
    int getAccountRecord(const char* u, char* buffer, int size) override {
        return copy(accountRecords.count(u) ? accountRecords[u] : std::string(), buffer, size);
    }
    bool isHttpCacheOutSync() override { return outSync; }
    int getOutSyncCode() override { return outSyncCode; }
    void clearHttpCacheOutSync() override {
        outSync = false;
        outSyncCode = 0;
    }

    int setWebSocketTimeout(const char* l, unsigned c, unsigned i) override {
        return log("setWebSocketTimeout", l, std::to_string(c), std::to_string(i)), 0;
    }
    int setWebSocketThreshold(const char* l, unsigned r, unsigned d, unsigned m) override {
        return log("setWebSocketThreshold", l, std::to_string(r), std::to_string(d), std::to_string(m)), 0;
    }
    int setWebSocketUrl(const char* l, const char* url) override { return log("setWebSocketUrl", l, url), 0; }
    // The last flag is neither logged nor acted on, and the active state is not checked here, so
    // holding back posts on a closed connection is up to the caller.
    int postWebSocketTask(const char* l, const char* data, bool) override {
        return log("postWebSocketTask", l, data), 0;
    }
    int frontWebSocketRecvTask(const char* l, char* buffer, int size) override {
        auto& q = events[l];
        return q.empty() ? -5 : copy(q.front().id, buffer, size);
    }
    int frontWebSocketRecvTask_type(const char* l, const char* id, char* buffer, int size) override {
        for (const Event& e : events[l])
            if (e.id == id) return copy(e.type, buffer, size);
        return -5;
    }
    int frontWebSocketRecvTask_content(const char* l, const char* id, char* buffer, int size) override {
        for (const Event& e : events[l])
            if (e.id == id) return copy(e.content, buffer, size);
        return -5;
    }

    void setReport(bool r) override { report = r; }
    bool isReport() override { return report; }
    int frontStatRecvTask(char* buffer, int size) override {
        return stats.empty() ? -5 : copy(stats.front().id, buffer, size);
    }
    int frontStatRecvTask_table(const char* id, char* buffer, int size) override {
        for (const Event& e : stats)
            if (e.id == id) return copy(e.type, buffer, size);
        return -5;
    }
    int frontStatRecvTask_content(const char* id, char* buffer, int size) override {
        for (const Event& e : stats)
            if (e.id == id) return copy(e.content, buffer, size);
        return -5;
    }

  private:
    // Each argument must convert to std::string, so a null pointer must not be passed. The fold
    // puts a comma and a space before each argument but the first; without arguments the result is
    // like "destroy()".
    template <typename... Args>
    void log(const std::string& name, const Args&... args) {
        std::string line = name + "(";
        bool first = true;
        ((line += (first ? "" : ", ") + std::string(args), first = false), ...);
        calls.push_back(line + ")");
    }

    // The kit's buffer rule: the text and its terminator, or a failure.
    static int copy(const std::string& text, char* buffer, int size) {
        // The terminator needs room as well: a text of 5 characters fails with size 5 and fits
        // with size 6, returning 5. Nothing is written on failure.
        if (static_cast<int>(text.size()) + 1 > size) return -4;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return static_cast<int>(text.size());
    }

    // Returns the oldest task with this id, or null. The pointer leads into the queue, so it is
    // good until that task is popped.
    const Finished* find(const char* l, const char* id) {
        for (const Finished& f : finished[l])
            if (f.id == id) return &f;
        return nullptr;
    }

    int doPost(const char* l, int type, const char* url, const char* body, int length, bool cached,
               bool immediate, char* id, int size) {
        // Recorded before the refusal check, so tests see refused attempts too. The body takes
        // exactly length characters, and a null body becomes an empty string whatever length says.
        posts.push_back({l, type, url, std::string(body ? body : "", body ? length : 0), cached, immediate});
        if (refusePosts < 0) return refusePosts;
        // Default ids count the posts so far, refused and named ones included: the second post is
        // "task2" even when the first was given its own id.
        const std::string taskId = nextTaskId.empty() ? "task" + std::to_string(posts.size()) : nextTaskId;
        nextTaskId.clear();
        // copy returns a length, which is turned into 0 here because callers take 0 as success.
        return copy(taskId, id, size) < 0 ? -4 : 0;
    }
};

}  // namespace tavibridge::testing
