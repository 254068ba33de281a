/*
 * Records what the game gets back from the network kit as text lines, and later plays those lines
 * back without a network. While recording, a kit derived from the real one forwards the calls and
 * sends an "answer" or "read" line to the sink; for a replay, a second kit serves the parsed lines
 * once their frame is reached. Both take request keys from nextKey, so the n-th request to a path
 * in the replay meets the n-th recorded answer. The counters, the sink and the divergence text sit
 * in one shared State. A replay should be set up before the first request, because nothing resets
 * the counters.
 */
#include "net/NetTape.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "base/Base64.h"
#include "base/Numbers.h"
#include "engine/Director.h"
#include "net/NetSdkApi.h"
#include "net/NetSdkWrapper.h"

namespace nettape {
namespace {

// Requests whose answers no play depends on and that a replay never sends:
// the reports of what was played and the daily's submission.
bool isUntaped(const std::string& path) {
    // Compares the end of the path, so "/v1/event" matches and "/events" does not. The size test
    // must come first, or the subtraction would wrap around for a path shorter than the ending.
    for (const char* end : {"/event", "/crash", "/daily/submit"}) {
        const std::size_t n = std::strlen(end);
        if (path.size() >= n && path.compare(path.size() - n, n, end) == 0) return true;
    }
    return false;
}

std::string pathOf(const std::string& url) {
    std::size_t from = 0;
    if (const auto scheme = url.find("://"); scheme != std::string::npos) {
        from = url.find('/', scheme + 3);
        if (from == std::string::npos) return "/";
    }
    // Cutting at "#" and at a space matters for the tape as well: "#" separates path and number in
    // a key, and a space separates the words of a line.
    const std::string path = url.substr(from, url.find_first_of("?# ", from) - from);
    return path.empty() ? "/" : path;
}

// Bytes on a line: base64, "-" for none.
std::string toField(const std::string& bytes) {
    // An empty last field would vanish when the line is split, leaving one word too few, so it
    // needs a visible mark.
    return bytes.empty() ? "-" : base::toBase64(bytes);
}
bool fromField(const std::string& field, std::string& bytes) {
    if (field == "-") {
        bytes.clear();
        return true;
    }
    return base::fromBase64(field, bytes);
}

std::uint64_t frameNow() {
    return engine::Director::instance().frameCount();
}

// Follows the kit's buffer convention: the result is the number of bytes copied without the
// terminator, or -1 when there is no room at all. Longer text is cut: "abcdef" into 4 bytes
// becomes "abc" and returns 3.
int copyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return -1;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// What the game reads of the cache's state; an unread one is its default.
const std::map<std::string, std::string>& defaults() {
    // Recording and replay must agree on these values. The recorder writes no line for a first
    // read that equals its default, and the replay fills that gap from here, so changing one
    // alters what existing tapes mean.
    static const std::map<std::string, std::string> values{{"outsync", "0"}, {"outsynccode", "0"}};
    return values;
}
std::string defaultOf(const std::string& name) {
    const auto it = defaults().find(name);
    // Names starting with "needfix:" carry a user id and cannot be listed in the table, so the
    // prefix decides. Other unknown names, such as the account records, default to empty text.
    return it == defaults().end() ? (name.rfind("needfix:", 0) == 0 ? "0" : "") : it->second;
}

// Shared by both kits and the public functions. The counts only grow and replaying is never
// switched back, so a process that has begun a replay stays in it.
struct State {
    std::function<void(const std::string&)> sink;
    std::map<std::string, int> counts;  // requests made per path
    bool replaying = false;
    std::string divergence;
};
State& state() {
    static State s;
    return s;
}

// Recording: the real kit, with what comes back from it noted.
class RecordingKit : public tavibridge::NetSdkApi {
  public:
    int postHttpTask_Array(const char* loop, int type, const char* url, const char* body, int length,
                           bool cached, char* taskId, int size) override {
        // The real call goes first because the task id that ties the later answer to this request
        // exists only afterwards.
        const int rc = NetSdkApi::postHttpTask_Array(loop, type, url, body, length, cached, taskId, size);
        keep(cached, url, rc, taskId);
        return rc;
    }
    int postImmediateHttpTask_Array(const char* loop, int type, const char* url, const char* body, int length,
                                    bool cached, char* taskId, int size) override {
        const int rc =
            NetSdkApi::postImmediateHttpTask_Array(loop, type, url, body, length, cached, taskId, size);
        keep(cached, url, rc, taskId);
        return rc;
    }
    int frontHttpRecvTask(const char* loop, char* buffer, int size) override {
        const int rc = NetSdkApi::frontHttpRecvTask(loop, buffer, size);
        Front& front = fronts_[loop];
        // Drops whatever was gathered for this loop before. The reads that follow fill the entry
        // in again, and popRecvTask turns it into a line.
        front = {};
        if (rc >= 0 && buffer)
            front.id = std::string(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
        return rc;
    }
    bool frontHttpRecvTask_success(const char* loop, const char* taskId) override {
        // The outcome read here also decides at the pop whether the line says "ok" or "fail".
        const bool ok = NetSdkApi::frontHttpRecvTask_success(loop, taskId);
        fronts_[loop].ok = ok;
        return ok;
    }
    int frontHttpRecvTask_resultCode(const char* loop, const char* taskId) override {
        const int code = NetSdkApi::frontHttpRecvTask_resultCode(loop, taskId);
        fronts_[loop].code = code;
        return code;
    }
    int frontHttpRecvTask_error(const char* loop, const char* taskId, char* buffer, int size) override {
        const int rc = NetSdkApi::frontHttpRecvTask_error(loop, taskId, buffer, size);
        // Error and content share one text field, since a finished task has one or the other. If
        // both were read, the later read would win.
        if (rc >= 0 && buffer)
            fronts_[loop].text = std::string(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
        return rc;
    }
    int frontHttpRecvTask_content(const char* loop, const char* taskId, char* buffer, int size) override {
        const int rc = NetSdkApi::frontHttpRecvTask_content(loop, taskId, buffer, size);
        if (rc >= 0 && buffer)
            fronts_[loop].text = std::string(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
        return rc;
    }
    int popRecvTask(const char* loopOrQueue) override {
        // An answer is handed on once it is taken off its queue.
        if (auto it = fronts_.find(loopOrQueue); it != fronts_.end()) {
            // Copied because the entry is erased on the next line while its contents are still
            // needed.
            const Front front = it->second;
            fronts_.erase(it);
            // Cached operations and untaped requests have no entry in keys_, so their tasks are
            // popped without leaving a line.
            if (auto key = keys_.find(front.id); key != keys_.end()) {
                // A success with code 200 for the second request to "/a" begins "answer /a#2 ok
                // 200 ", followed by the encoded text. Tokens are blanked in successful answers; a
                // failure's text is kept as it is.
                emit("answer " + key->second + (front.ok ? " ok " : " fail ") + std::to_string(front.code) +
                     " " + toField(front.ok ? withoutTokens(front.text) : front.text));
                // From here the request no longer counts as awaiting.
                keys_.erase(key);
            }
        }
        return NetSdkApi::popRecvTask(loopOrQueue);
    }
    bool needFix(const char* userId) override {
        const bool fix = NetSdkApi::needFix(userId);
        read("needfix:" + std::string(userId ? userId : ""), fix ? "1" : "0");
        return fix;
    }
    int getAccountRecord(const char* userId, char* buffer, int size) override {
        const int rc = NetSdkApi::getAccountRecord(userId, buffer, size);
        std::string record;
        if (rc >= 0 && buffer) record = std::string(buffer, strnlen(buffer, static_cast<std::size_t>(size)));
        // A record that could not be read is noted as empty text, the same as one that does not
        // exist.
        read("record:" + std::string(userId ? userId : ""), record);
        return rc;
    }
    bool isHttpCacheOutSync() override {
        const bool out = NetSdkApi::isHttpCacheOutSync();
        read("outsync", out ? "1" : "0");
        return out;
    }
    int getOutSyncCode() override {
        const int code = NetSdkApi::getOutSyncCode();
        read("outsynccode", std::to_string(code));
        return code;
    }

    // Requests the kit accepted whose answers have not yet been popped; cached and untaped ones
    // are not among them.
    std::size_t awaiting() const { return keys_.size(); }

  private:
    // What the game has read so far about the task at the front of one loop.
    struct Front {
        std::string id;
        bool ok = false;
        int code = 0;
        std::string text;
    };
    // Takes a key even when the kit refused the request, because the replay numbers each uncached
    // request too. If the second request to "/a" is refused, the third must still be "/a#3" in
    // both runs.
    void keep(bool cached, const char* url, int rc, const char* taskId) {
        if (cached) return;
        const std::string key = nextKey(url ? url : "");
        if (rc >= 0 && taskId && !key.empty()) keys_[taskId] = key;
    }
    void emit(const std::string& line) {
        if (state().sink) state().sink(line);
    }
    // Only what differs from what the game read before.
    void read(const std::string& name, const std::string& value) {
        // A name seen for the first time starts at its default, so only a departure from that is
        // written. Reading "outsync" as 0, 0, 1, 1, 0 gives two lines, one for the 1 and one for
        // the last 0.
        auto [it, fresh] = last_.emplace(name, defaultOf(name));
        if (it->second == value) return;
        it->second = value;
        emit("read " + name + " " + toField(value));
    }
    std::map<std::string, Front> fronts_;
    std::map<std::string, std::string> keys_;  // task id → request key
    // Last value noted per name, the base for deciding whether a read is news.
    std::map<std::string, std::string> last_;
};

// Replaying: no network at all; the recorded answers and reads instead.
class TapeKit : public tavibridge::NetSdkApi {
  public:
    // The frame is the one at which the answer was handed to the game, not the one of the request.
    // Delivered answers stay in the list and are merely flagged.
    struct Answer {
        std::uint64_t frame = 0;
        std::string key;
        bool ok = false;
        int code = 0;
        std::string text;
        bool delivered = false;
    };
    struct Read {
        std::uint64_t frame = 0;
        std::string name, value;
    };
    // Both lists must be in ascending frame order: the searches stop at the first entry that lies
    // in the future, and anything earlier behind it would be held back.
    std::vector<Answer> answers;
    std::vector<Read> reads;

    // The setup calls do nothing and report success, so the game's start runs as usual without a
    // network.
    int init(const char*, const char*, const char*) override { return 0; }
    void destroy() override {}
    void pause() override {}
    void resume() override {}
    int createTaskLoop(const char*, const char*) override { return 0; }
    int runTaskLoop(const char*) override { return 0; }
    int quitTaskLoop(const char*) override { return 0; }
    int destroyTaskLoop(const char*) override { return 0; }
    int pauseTaskLoop(const char*) override { return 0; }
    int resumeTaskLoop(const char*) override { return 0; }
    int getTaskLoopQueueSize(const char*, int* size) override {
        // The size is written as well as the success code, so the caller reads an empty queue and
        // not an unset variable.
        if (size) *size = 0;
        return 0;
    }
    int clearTaskLoopQueue(const char*) override { return 0; }
    bool isTaskLoopActive(const char*) override { return false; }
    int addHttpHeader(const char*, int, const char*, const char*) override { return 0; }
    int clearHttpHeader(const char*, int) override { return 0; }
    int setHttpTimeout(const char*, int, int) override { return 0; }
    int postHttpTask_Array(const char* loop, int, const char* url, const char*, int, bool cached,
                           char* taskId, int size) override {
        return post(loop, url, cached, taskId, size);
    }
    int postImmediateHttpTask_Array(const char* loop, int, const char* url, const char*, int, bool cached,
                                    char* taskId, int size) override {
        return post(loop, url, cached, taskId, size);
    }
    // Counts the answers that are due by this frame, undelivered, and asked for on this loop. An
    // answer due before its request is noted as a divergence, whichever loop is being polled. With
    // an answer for "/a#1" at frame 10 and the request made at frame 12, a poll at frame 10 sets
    // the text, and one at frame 12 counts the answer.
    int getRecvTaskCount(const char* loopOrQueue) override {
        const std::string loop = loopOrQueue ? loopOrQueue : "";
        int ready = 0;
        for (const Answer& a : answers) {
            if (a.frame > frameNow()) break;
            if (a.delivered) continue;
            const auto posted = posted_.find(a.key);
            if (posted == posted_.end()) {
                // Only the first divergence is kept, since later ones may merely follow from it.
                if (state().divergence.empty())
                    state().divergence = "diverges at frame " + std::to_string(a.frame) +
                                         ": the recorded answer to " + a.key +
                                         " came before the run asked for it";
                continue;
            }
            if (posted->second == loop) ++ready;
        }
        return ready;
    }
    int frontHttpRecvTask(const char* loop, char* buffer, int size) override {
        const Answer* a = front(loop);
        // The request key doubles as the task id, so the reads by id below can find the answer
        // without the loop name.
        return a ? copyOut(a->key, buffer, size) : -1;
    }
    bool frontHttpRecvTask_success(const char*, const char* taskId) override {
        const Answer* a = byKey(taskId);
        return a && a->ok;
    }
    int frontHttpRecvTask_resultCode(const char*, const char* taskId) override {
        const Answer* a = byKey(taskId);
        return a ? a->code : 0;
    }
    int frontHttpRecvTask_error(const char*, const char* taskId, char* buffer, int size) override {
        const Answer* a = byKey(taskId);
        // Asking for the error of a successful or unknown task gives empty text and no failure
        // code; the content read mirrors this.
        return a && !a->ok ? copyOut(a->text, buffer, size) : copyOut("", buffer, size);
    }
    int frontHttpRecvTask_content(const char*, const char* taskId, char* buffer, int size) override {
        const Answer* a = byKey(taskId);
        return a && a->ok ? copyOut(a->text, buffer, size) : copyOut("", buffer, size);
    }
    int popRecvTask(const char* loopOrQueue) override {
        // Uses the same search as the front call, so it marks the answer the game has just read.
        // With nothing due it does nothing and still reports success.
        if (Answer* a = front(loopOrQueue)) {
            a->delivered = true;
            posted_.erase(a->key);
        }
        return 0;
    }
    void setSyncUrl(const char*) override {}
    void addCacheHeader(const char*, const char*) override {}
    void clearCacheHeader() override {}
    void setHttpCacheSendable(bool) override {}
    void switchAccount(const char*) override {}
    void setAccountId(const char*) override {}
    bool needFix(const char* userId) override {
        return value("needfix:" + std::string(userId ? userId : "")) == "1";
    }
    int clearNeedFix(const char* userId) override {
        // Holds until a later recorded read of the same name replaces it.
        values_["needfix:" + std::string(userId ? userId : "")] = "0";
        return 0;
    }
    int postCachedTask(const char*, int, const char*, const char*, int, const char*, char* taskId,
                       int size) override {
        // A cached operation is accepted with a fresh id and then forgotten: no answer is queued
        // for it and neither body nor record is kept.
        return copyOut("tape-cached-" + std::to_string(++cached_), taskId, size) < 0 ? -1 : 0;
    }
    // Accepted but not stored, because account records in a replay come from the recorded reads.
    int setAccountRecord(const char*, const char*) override { return 0; }
    int getAccountRecord(const char* userId, char* buffer, int size) override {
        return copyOut(value("record:" + std::string(userId ? userId : "")), buffer, size) < 0 ? -1 : 0;
    }
    bool isHttpCacheOutSync() override { return value("outsync") == "1"; }
    int getOutSyncCode() override {
        int code = 0;
        base::parseNumber(value("outsynccode"), code);
        return code;
    }
    void clearHttpCacheOutSync() override {
        // Flag and code are cleared together, so a cleared state does not keep an old code.
        values_["outsync"] = "0";
        values_["outsynccode"] = "0";
    }
    int setWebSocketTimeout(const char*, unsigned, unsigned) override { return 0; }
    int setWebSocketThreshold(const char*, unsigned, unsigned, unsigned) override { return 0; }
    int setWebSocketUrl(const char*, const char*) override { return 0; }
    // A replay has no socket traffic: sending fails, and the front reads fail too, which the
    // wrapper turns into empty text.
    int postWebSocketTask(const char*, const char*, bool) override { return -1; }
    int frontWebSocketRecvTask(const char*, char*, int) override { return -1; }
    int frontWebSocketRecvTask_type(const char*, const char*, char*, int) override { return -1; }
    int frontWebSocketRecvTask_content(const char*, const char*, char*, int) override { return -1; }
    void setReport(bool) override {}
    bool isReport() override { return false; }
    int frontStatRecvTask(char*, int) override { return -1; }
    int frontStatRecvTask_table(const char*, char*, int) override { return -1; }
    int frontStatRecvTask_content(const char*, char*, int) override { return -1; }

  private:
    int post(const char* loop, const char* url, bool cached, char* taskId, int size) {
        // Leaves before a key is taken, just as the recorder ignores cached requests; counting
        // them here would shift the numbers of later requests to the same path.
        if (cached) return copyOut("tape-cached-" + std::to_string(++cached_), taskId, size) < 0 ? -1 : 0;
        std::string key = nextKey(url ? url : "");
        // A request no answer is kept for waits for good.
        if (key.empty()) key = "untaped-" + std::to_string(++untaped_);
        // From now on the answer can be counted and fetched, but on this loop alone.
        posted_[key] = loop ? loop : "";
        return copyOut(key, taskId, size) < 0 ? -1 : 0;
    }
    // Applies the same conditions as getRecvTaskCount, so whenever that reports something within a
    // frame, an answer is found here. The earliest in tape order wins, not the earliest request.
    Answer* front(const char* loop) {
        const std::string name = loop ? loop : "";
        for (Answer& a : answers) {
            if (a.frame > frameNow()) break;
            if (a.delivered) continue;
            if (auto p = posted_.find(a.key); p != posted_.end() && p->second == name) return &a;
        }
        return nullptr;
    }
    // Delivered answers are passed over, so a task id stops working once its task is popped.
    const Answer* byKey(const char* key) const {
        for (const Answer& a : answers)
            if (!a.delivered && key && a.key == key) return &a;
        return nullptr;
    }
    // The value the recorded run read by this frame, or what the run set since.
    std::string value(const std::string& name) {
        // Applies all reads that have come due, once each and in tape order, so the latest wins.
        // With "outsync" 1 at frame 5 and 0 at frame 9, a query at frame 7 gives 1; if the run
        // clears it then, it gives 0.
        for (; next_ < reads.size() && reads[next_].frame <= frameNow(); ++next_)
            values_[reads[next_].name] = reads[next_].value;
        const auto it = values_.find(name);
        return it == values_.end() ? defaultOf(name) : it->second;
    }
    std::map<std::string, std::string> posted_;  // request key → loop, until answered
    std::map<std::string, std::string> values_;
    std::size_t next_ = 0;
    int cached_ = 0, untaped_ = 0;
};

// The wrapper keeps a bare pointer to this object, as it does to the tape kit below, so both are
// statics that last until process exit.
RecordingKit& recordingKit() {
    static RecordingKit kit;
    return kit;
}
TapeKit& tapeKit() {
    static TapeKit kit;
    return kit;
}

// Two spaces in a row produce an empty word, while a trailing space produces none: "a  b" gives
// three words and "a " gives one. Callers rely on the exact word count to recognise a line.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> w;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = line.find(' ', at);
        w.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return w;
}

// Goes through nested objects and arrays and blanks string members called "token" at any depth.
// One holding something other than a string is searched like any other member. The flag is only
// ever raised, so it covers the whole tree.
void walkTokens(rapidjson::Value& value, rapidjson::Document::AllocatorType& alloc, bool& changed) {
    if (value.IsObject()) {
        for (auto& member : value.GetObject()) {
            if (std::strcmp(member.name.GetString(), "token") == 0 && member.value.IsString()) {
                member.value.SetString("-", alloc);
                changed = true;
            } else {
                walkTokens(member.value, alloc, changed);
            }
        }
    } else if (value.IsArray()) {
        for (auto& item : value.GetArray()) walkTokens(item, alloc, changed);
    }
}

}  // namespace

// An empty sink ends the recording and puts the real kit back. During a replay the sink is stored
// but the tape kit stays installed.
void record(std::function<void(const std::string& line)> sink) {
    state().sink = std::move(sink);
    if (state().replaying) return;
    NetSdkWrapper::setSdk(state().sink ? &recordingKit() : nullptr);
}

// Expects the lines in frame order and appends them to the tape as they come. Lines with another
// shape are skipped without notice, so validLine is the place to find them beforehand.
void replay(std::vector<std::pair<std::uint64_t, std::string>> lines) {
    state().replaying = true;
    TapeKit& kit = tapeKit();
    for (const auto& [frame, line] : lines) {
        const std::vector<std::string> w = split(line);
        if (w.size() == 5 && w[0] == "answer") {
            TapeKit::Answer a;
            a.frame = frame;
            a.key = w[1];
            a.ok = w[2] == "ok";
            base::parseNumber(w[3], a.code);
            fromField(w[4], a.text);
            kit.answers.push_back(std::move(a));
        } else if (w.size() == 3 && w[0] == "read") {
            TapeKit::Read r{frame, w[1], {}};
            fromField(w[2], r.value);
            kit.reads.push_back(std::move(r));
        }
    }
    // Installed after parsing, so the first poll already sees the whole tape.
    NetSdkWrapper::setSdk(&kit);
}

bool replaying() {
    return state().replaying;
}

// Zero when nothing is being recorded, even if requests from an earlier recording were never
// answered.
std::size_t awaiting() {
    return state().sink && !state().replaying ? recordingKit().awaiting() : 0;
}

const std::string& divergence() {
    return state().divergence;
}

// Checks one line's form, not its frame or its place among the others. "answer /a#1 ok 200 -"
// passes; without the "#" in the key it fails, since no request could ever match it.
bool validLine(const std::string& line) {
    const std::vector<std::string> w = split(line);
    std::string bytes;
    int code = 0;
    if (w.size() == 5 && w[0] == "answer")
        return w[1].find('#') != std::string::npos && (w[2] == "ok" || w[2] == "fail") &&
               base::parseNumber(w[3], code) && fromField(w[4], bytes);
    if (w.size() == 3 && w[0] == "read") return !w[1].empty() && fromField(w[2], bytes);
    return false;
}

// Each call uses up a number, so it must be made exactly once per request. The query is not part
// of the key: "/a?x=1" and then "/a?x=2" give "/a#1" and "/a#2", while "/b" starts at 1 again.
// Untaped paths give "" and are not counted.
std::string nextKey(const std::string& url) {
    const std::string path = pathOf(url);
    if (isUntaped(path)) return {};
    return path + "#" + std::to_string(++state().counts[path]);
}

// Text that is not JSON, or holds no string token, comes back unchanged byte for byte. Otherwise
// the document is written out anew, which drops the original spacing: {"token": "x", "n": 1}
// becomes {"token":"-","n":1}.
std::string withoutTokens(const std::string& content) {
    rapidjson::Document json;
    if (json.Parse(content.c_str(), content.size()).HasParseError()) return content;
    bool changed = false;
    walkTokens(json, json.GetAllocator(), changed);
    if (!changed) return content;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    json.Accept(writer);
    return buffer.GetString();
}

}  // namespace nettape
