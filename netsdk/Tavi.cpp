// The C interface: argument checks, the loop look-up, and copying text into
// the caller's buffers. Everything else is in the Sdk and its loops.
#include "netsdk/tavi.h"

#include <cstring>

#include "netsdk/detail/Sdk.h"

using tavi::Loop;
using tavi::LoopType;
using tavi::Sdk;

namespace {

// Compared before the loop look-up in queueOf, so a loop of this name could not be reached through
// the count and pop calls.
constexpr const char* kStatQueue = "ON_StatTaskLoop";

// Answers the length without the terminator, or a negative code. Text is never cut short: "abc"
// needs a size of 4 and answers 3, while a size of 3 leaves an empty string and answers
// TAVI_E_BUFFER.
int copyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return TAVI_E_ARGUMENT;
    if (text.size() + 1 > static_cast<std::size_t>(size)) {
        buffer[0] = '\0';
        return TAVI_E_BUFFER;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

// Empties the caller's buffer on the way out, so that text from an earlier call is not taken for
// this call's answer. A null buffer or a size of zero is left alone.
int fail(char* buffer, int size, int code) {
    if (buffer && size > 0) buffer[0] = '\0';
    return code;
}

// Building a std::string from a null pointer is undefined, so null becomes the empty string here.
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// The loop's receive queue, or the statistics queue by its name.
tavi::RecvQueue* queueOf(Sdk& sdk, const char* name, std::shared_ptr<Loop>& keep) {
    if (!name) return nullptr;
    if (std::strcmp(name, kStatQueue) == 0) return &sdk.stats();
    // The queue lives inside the loop, so the caller's `keep` must outlive its use of the returned
    // pointer. The statistics queue belongs to the Sdk instead and leaves `keep` empty; there the
    // caller's own Sdk pointer does that job.
    keep = sdk.loop(name);
    return keep ? &keep->received() : nullptr;
}

// Runs fn on the named loop and passes its answer through. Both shared pointers are held until fn
// returns, so neither the Sdk nor the loop can be freed by another thread in the middle of the
// call.
template <typename Fn>
int withLoop(const char* name, Fn fn) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return TAVI_E_NOT_STARTED;
    std::shared_ptr<Loop> loop = sdk->loop(name);
    if (!loop) return TAVI_E_NO_LOOP;
    return fn(*sdk, *loop);
}

// The common path of all HTTP posts. A cached request goes to the Sdk's operation cache and uses
// the loop only for its type check, so `immediate` has no effect there; any other request joins
// the loop's own queue.
int post(const char* loopName, int type, const char* url, const char* body, int length, bool cached,
         char* taskId, int size, bool immediate, const char* record = nullptr) {
    // Comes before the checks, so every refusal below leaves an empty id in a usable buffer.
    if (taskId && size > 0) taskId[0] = '\0';
    // A null body is accepted with length 0 and gives an empty payload; with a positive length it
    // is refused.
    if (!url || !taskId || size <= 0 || length < 0 || (length > 0 && !body)) return TAVI_E_ARGUMENT;
    // The length is taken from the caller rather than from a terminator, so the body may contain
    // zero bytes.
    std::string payload = length > 0 ? std::string(body, static_cast<std::size_t>(length)) : std::string();
    const std::string recordText = record ? record : "";
    return withLoop(loopName, [&](Sdk& sdk, Loop& loop) {
        std::string id;
        int rc;
        if (cached) {
            // The cast keeps the lambda's deduced return type int, matching its other returns.
            if (loop.type() != LoopType::Http) return static_cast<int>(TAVI_E_NO_LOOP);
            // A null record means the account's record is not touched, whereas an empty text is a
            // record to store. That is why the pointer is passed on and not just recordText.
            rc = sdk.postCached(type, url, payload, record ? &recordText : nullptr,
                                static_cast<std::size_t>(size), id);
        } else {
            rc = tavi::httpPost(loop, type, url, std::move(payload), immediate, id);
        }
        if (rc < 0) return rc;
        // The request has already been accepted at this point. copyOut answers the id's length,
        // which is turned into TAVI_OK so that callers see only a status.
        const int copied = copyOut(id, taskId, size);
        return copied < 0 ? copied : TAVI_OK;
    });
}

}  // namespace

extern "C" {

int tavi_init(const char* packageName, const char* appKey, const char* filesDir) {
    return Sdk::start(text(packageName), text(appKey), text(filesDir));
}

void tavi_destroy(void) {
    Sdk::stop();
}

void tavi_pause(void) {
    // The local shared pointer keeps the Sdk alive for the call even if tavi_destroy runs on
    // another thread.
    if (auto sdk = Sdk::current()) sdk->pause(true);
}

void tavi_resume(void) {
    if (auto sdk = Sdk::current()) sdk->pause(false);
}

int tavi_createTaskLoop(const char* typeName, const char* loopName) {
    // The start check comes before the argument check, so null names on a kit that is not running
    // answer TAVI_E_NOT_STARTED.
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return TAVI_E_NOT_STARTED;
    if (!typeName || !loopName) return TAVI_E_ARGUMENT;
    return sdk->createLoop(typeName, loopName);
}

int tavi_runTaskLoop(const char* loopName) {
    return withLoop(loopName, [](Sdk&, Loop& loop) { return loop.run(); });
}

int tavi_quitTaskLoop(const char* loopName) {
    return withLoop(loopName, [](Sdk&, Loop& loop) { return loop.quit(); });
}

// Hands the name straight to the Sdk rather than going through withLoop, so this call holds no
// reference of its own to the loop being destroyed.
int tavi_destroyTaskLoop(const char* loopName) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return TAVI_E_NOT_STARTED;
    return sdk->destroyLoop(loopName);
}

int tavi_pauseTaskLoop(const char* loopName) {
    return withLoop(loopName, [](Sdk&, Loop& loop) {
        loop.hold(true);
        return static_cast<int>(TAVI_OK);
    });
}

int tavi_resumeTaskLoop(const char* loopName) {
    return withLoop(loopName, [](Sdk&, Loop& loop) {
        loop.hold(false);
        return static_cast<int>(TAVI_OK);
    });
}

// The size is zeroed before the look-up, so it reads 0 when the kit is not started or the loop is
// unknown.
int tavi_getTaskLoopQueueSize(const char* loopName, int* size) {
    if (!size) return TAVI_E_ARGUMENT;
    *size = 0;
    return withLoop(loopName, [&](Sdk&, Loop& loop) {
        *size = loop.queueSize();
        return static_cast<int>(TAVI_OK);
    });
}

int tavi_clearTaskLoopQueue(const char* loopName) {
    return withLoop(loopName, [](Sdk&, Loop& loop) {
        loop.clearQueue();
        return static_cast<int>(TAVI_OK);
    });
}

// withLoop answers 1 only for an active loop. Comparing with 1 turns an inactive loop's 0 and the
// negative error codes alike into false.
bool tavi_isTaskLoopActive(const char* loopName) {
    return withLoop(loopName, [](Sdk&, Loop& loop) { return loop.active() ? 1 : 0; }) == 1;
}

// An empty value is allowed, an empty name is not. The name may not hold a colon either, since the
// colon ends the name in a header line.
int tavi_addHttpHeader(const char* loopName, int requestType, const char* name, const char* value) {
    if (!name || !*name || !value) return TAVI_E_ARGUMENT;
    // A header line cannot carry a line break: it would start another header.
    if (std::strpbrk(name, "\r\n:") || std::strpbrk(value, "\r\n")) return TAVI_E_ARGUMENT;
    return withLoop(loopName,
                    [&](Sdk&, Loop& loop) { return tavi::httpAddHeader(loop, requestType, name, value); });
}

int tavi_clearHttpHeader(const char* loopName, int requestType) {
    return withLoop(loopName, [&](Sdk&, Loop& loop) { return tavi::httpClearHeaders(loop, requestType); });
}

int tavi_setHttpTimeout(const char* loopName, int connectTimeoutMs, int requestTimeoutMs) {
    return withLoop(loopName, [&](Sdk&, Loop& loop) {
        return tavi::httpSetTimeout(loop, connectTimeoutMs, requestTimeoutMs);
    });
}

int tavi_postHttpTask_Array(const char* loopName, int requestType, const char* url, const char* body,
                            int bodyLength, bool cached, char* taskId, int taskIdSize) {
    return post(loopName, requestType, url, body, bodyLength, cached, taskId, taskIdSize, false);
}

int tavi_postImmediateHttpTask_Array(const char* loopName, int requestType, const char* url, const char* body,
                                     int bodyLength, bool cached, char* taskId, int taskIdSize) {
    return post(loopName, requestType, url, body, bodyLength, cached, taskId, taskIdSize, true);
}

// Answers 0 for an empty queue, an unknown name and a kit that is not started; tavi_popRecvTask
// tells these apart by its code.
int tavi_getRecvTaskCount(const char* loopOrQueueName) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return 0;
    std::shared_ptr<Loop> keep;
    tavi::RecvQueue* queue = queueOf(*sdk, loopOrQueueName, keep);
    return queue ? queue->size() : 0;
}

// The front calls only read, so an item stays at the head until it is popped here. The usual order
// is to get the front id, read the fields by that id, then pop.
int tavi_popRecvTask(const char* loopOrQueueName) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return TAVI_E_NOT_STARTED;
    std::shared_ptr<Loop> keep;
    tavi::RecvQueue* queue = queueOf(*sdk, loopOrQueueName, keep);
    if (!queue) return TAVI_E_NO_LOOP;
    return queue->pop() ? TAVI_OK : TAVI_E_EMPTY;
}

}  // extern "C"

namespace {

// The front of a loop's queue, for the three kinds of front calls.
int frontOf(const char* loopName, LoopType type, char* buffer, int size) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return fail(buffer, size, TAVI_E_NOT_STARTED);
    // The look-up takes the type as well as the name, so the HTTP calls and the WebSocket calls
    // each ask for their own kind of loop.
    std::shared_ptr<Loop> loop = sdk->loop(loopName, type);
    if (!loop) return fail(buffer, size, TAVI_E_NO_LOOP);
    std::string id;
    if (!loop->received().frontId(id)) return fail(buffer, size, TAVI_E_EMPTY);
    return copyOut(id, buffer, size);
}

// Copies one field of the item with the given id. The field functor returns a string by value, and
// copyOut runs inside the callback, while the item is at hand.
template <typename Field>
int fieldOf(const char* loopName, LoopType type, const char* id, char* buffer, int size, Field field) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return fail(buffer, size, TAVI_E_NOT_STARTED);
    if (!id) return fail(buffer, size, TAVI_E_ARGUMENT);
    std::shared_ptr<Loop> loop = sdk->loop(loopName, type);
    if (!loop) return fail(buffer, size, TAVI_E_NO_LOOP);
    // Stays at this value if the callback does not run. copyOut never answers TAVI_E_EMPTY, so
    // finding it afterwards means that no item was read and the buffer still has to be emptied.
    int rc = TAVI_E_EMPTY;
    loop->received().with(id, [&](const tavi::RecvItem& item) { rc = copyOut(field(item), buffer, size); });
    return rc == TAVI_E_EMPTY ? fail(buffer, size, rc) : rc;
}

}  // namespace

extern "C" {

int tavi_frontHttpRecvTask(const char* loopName, char* taskId, int size) {
    return frontOf(loopName, LoopType::Http, taskId, size);
}

// False also covers a missing loop, a null id and an item that was not found, so it does not by
// itself prove that a request failed.
bool tavi_frontHttpRecvTask_success(const char* loopName, const char* taskId) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk || !taskId) return false;
    std::shared_ptr<Loop> loop = sdk->loop(loopName, LoopType::Http);
    bool success = false;
    if (loop) loop->received().with(taskId, [&](const tavi::RecvItem& item) { success = item.success; });
    return success;
}

// For an answered request the code is the HTTP status, for a broken transfer the negated transport
// code, such as -28 for a time-out. 0 is also the answer when there is no such item.
int tavi_frontHttpRecvTask_resultCode(const char* loopName, const char* taskId) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk || !taskId) return 0;
    std::shared_ptr<Loop> loop = sdk->loop(loopName, LoopType::Http);
    int code = 0;
    if (loop) loop->received().with(taskId, [&](const tavi::RecvItem& item) { code = item.resultCode; });
    return code;
}

int tavi_frontHttpRecvTask_error(const char* loopName, const char* taskId, char* buffer, int size) {
    return fieldOf(loopName, LoopType::Http, taskId, buffer, size,
                   [](const tavi::RecvItem& i) { return i.error; });
}

int tavi_frontHttpRecvTask_content(const char* loopName, const char* taskId, char* buffer, int size) {
    return fieldOf(loopName, LoopType::Http, taskId, buffer, size,
                   [](const tavi::RecvItem& i) { return i.content; });
}

// A null url is stored as the empty string. The inner block releases the cache mutex before
// kickCache() is called, so the kick does not run under it.
void tavi_setSyncUrl(const char* url) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return;
    {
        std::lock_guard lock(sdk->cache().mutex);
        sdk->cache().syncUrl = text(url);
    }
    sdk->kickCache();
}

// Nothing is reported back: a bad name or value, or a kit that is not started, leaves the headers
// unchanged. The character rules are those of tavi_addHttpHeader.
void tavi_addCacheHeader(const char* name, const char* value) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk || !name || !*name || !value) return;
    if (std::strpbrk(name, "\r\n:") || std::strpbrk(value, "\r\n")) return;
    std::lock_guard lock(sdk->cache().mutex);
    tavi::setHeader(sdk->cache().headers, name, value);
}

void tavi_clearCacheHeader(void) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return;
    std::lock_guard lock(sdk->cache().mutex);
    sdk->cache().headers.clear();
}

void tavi_setHttpCacheSendable(bool sendable) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return;
    {
        std::lock_guard lock(sdk->cache().mutex);
        // Setting the same value again returns early and does not kick the cache.
        if (sdk->cache().sendable == sendable) return;
        sdk->cache().sendable = sendable;
    }
    // Only switching on can give the delivery something new to send, so switching off needs no
    // kick.
    if (sendable) sdk->kickCache();
}

void tavi_switchAccount(const char* userId) {
    if (auto sdk = Sdk::current()) sdk->switchAccount(text(userId));
}

// Null stores an empty token. The change is made under the cache mutex but does not kick the
// delivery.
void tavi_setAccountId(const char* accountId) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return;
    std::lock_guard lock(sdk->cache().mutex);
    sdk->cache().accountToken = text(accountId);
}

// The checks run left to right, so a missing Sdk or a null id answers false before needFix() is
// reached.
bool tavi_needFix(const char* userId) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    return sdk && userId && sdk->needFix(userId);
}

int tavi_clearNeedFix(const char* userId) {
    if (!userId) return TAVI_E_ARGUMENT;
    std::shared_ptr<Sdk> sdk = Sdk::current();
    return sdk ? sdk->clearNeedFix(userId) : TAVI_E_NOT_STARTED;
}

// Always takes the cached path of post(), with a record that must be present but may be empty. The
// `path` takes the place of the url there.
int tavi_postCachedTask(const char* loopName, int requestType, const char* path, const char* body,
                        int bodyLength, const char* record, char* taskId, int taskIdSize) {
    if (!record) {
        // post() is not reached on this refusal, so the id buffer has to be emptied here.
        if (taskId && taskIdSize > 0) taskId[0] = '\0';
        return TAVI_E_ARGUMENT;
    }
    return post(loopName, requestType, path, body, bodyLength, true, taskId, taskIdSize, true, record);
}

// An empty record is accepted and stored as such; an empty user id is refused.
int tavi_setAccountRecord(const char* userId, const char* record) {
    if (!userId || !*userId || !record) return TAVI_E_ARGUMENT;
    std::shared_ptr<Sdk> sdk = Sdk::current();
    return sdk ? sdk->setAccountRecord(userId, record) : TAVI_E_NOT_STARTED;
}

int tavi_getAccountRecord(const char* userId, char* buffer, int size) {
    // Emptied before any check, so each error below leaves an empty string without going through
    // fail().
    if (buffer && size > 0) buffer[0] = '\0';
    if (!userId || !buffer || size <= 0) return TAVI_E_ARGUMENT;
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return TAVI_E_NOT_STARTED;
    std::string record;
    // A failed read has its own code, so it is not mistaken for an empty record, which answers a
    // length of 0.
    if (!sdk->accountRecord(userId, record)) return TAVI_E_STORE;
    return copyOut(record, buffer, size);
}

bool tavi_isHttpCacheOutSync(void) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return false;
    std::lock_guard lock(sdk->cache().mutex);
    return sdk->cache().outSync;
}

// 0 is also the answer when the kit is not started; tavi_isHttpCacheOutSync gives the state
// itself.
int tavi_getOutSyncCode(void) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return 0;
    std::lock_guard lock(sdk->cache().mutex);
    return sdk->cache().outSyncCode;
}

// Flag and code are reset under one lock, so code holding the mutex never sees one without the
// other. The kick follows after the unlock, so that the delivery looks at the changed state.
void tavi_clearHttpCacheOutSync(void) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return;
    {
        std::lock_guard lock(sdk->cache().mutex);
        sdk->cache().outSync = false;
        sdk->cache().outSyncCode = 0;
    }
    sdk->kickCache();
}

// Zero for either value keeps the one already set, so (0, 60000) changes only the idle time-out.
int tavi_setWebSocketTimeout(const char* loopName, unsigned connectTimeoutMs, unsigned idleTimeoutMs) {
    return withLoop(loopName, [&](Sdk&, Loop& loop) {
        return tavi::wsSetTimeout(loop, connectTimeoutMs, idleTimeoutMs);
    });
}

// The values must satisfy drop < rise <= max, or none of them changes: (100, 20, 200) is taken,
// (100, 100, 200) is refused.
int tavi_setWebSocketThreshold(const char* loopName, unsigned rise, unsigned drop, unsigned max) {
    return withLoop(loopName, [&](Sdk&, Loop& loop) { return tavi::wsSetThreshold(loop, rise, drop, max); });
}

int tavi_setWebSocketUrl(const char* loopName, const char* url) {
    if (!url) return TAVI_E_ARGUMENT;
    return withLoop(loopName, [&](Sdk&, Loop& loop) { return tavi::wsSetUrl(loop, url); });
}

// The data is copied into a string before it is queued, so the caller may free it once the call
// returns. A full queue and a socket that is not open both answer TAVI_E_STATE.
int tavi_postWebSocketTask(const char* loopName, const char* data, bool binary) {
    if (!data) return TAVI_E_ARGUMENT;
    return withLoop(loopName, [&](Sdk&, Loop& loop) { return tavi::wsPost(loop, data, binary); });
}

int tavi_frontWebSocketRecvTask(const char* loopName, char* eventId, int size) {
    return frontOf(loopName, LoopType::Socket, eventId, size);
}

// For the queue pressure events this is their name, such as OT_WsOverstockRiseRST, and their
// content is empty.
int tavi_frontWebSocketRecvTask_type(const char* loopName, const char* eventId, char* buffer, int size) {
    return fieldOf(loopName, LoopType::Socket, eventId, buffer, size,
                   [](const tavi::RecvItem& i) { return i.kind; });
}

int tavi_frontWebSocketRecvTask_content(const char* loopName, const char* eventId, char* buffer, int size) {
    return fieldOf(loopName, LoopType::Socket, eventId, buffer, size,
                   [](const tavi::RecvItem& i) { return i.content; });
}

// The flag is an atomic of the Sdk, so neither this call nor tavi_isReport takes a lock. Without a
// running Sdk the setting is dropped, not remembered for a later start.
void tavi_setReport(bool report) {
    if (auto sdk = Sdk::current()) sdk->report = report;
}

bool tavi_isReport(void) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    return sdk && sdk->report.load();
}

// The statistics queue belongs to the Sdk, so there is no loop to look up and TAVI_E_NO_LOOP
// cannot occur. Records are removed with tavi_popRecvTask under the queue's name.
int tavi_frontStatRecvTask(char* recordId, int size) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return fail(recordId, size, TAVI_E_NOT_STARTED);
    std::string id;
    if (!sdk->stats().frontId(id)) return fail(recordId, size, TAVI_E_EMPTY);
    return copyOut(id, recordId, size);
}

// A statistics record keeps its table in the item's `kind`, the field that holds the event type on
// a socket loop. The TAVI_E_EMPTY start value works as in fieldOf.
int tavi_frontStatRecvTask_table(const char* recordId, char* buffer, int size) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return fail(buffer, size, TAVI_E_NOT_STARTED);
    if (!recordId) return fail(buffer, size, TAVI_E_ARGUMENT);
    int rc = TAVI_E_EMPTY;
    sdk->stats().with(recordId, [&](const tavi::RecvItem& item) { rc = copyOut(item.kind, buffer, size); });
    return rc == TAVI_E_EMPTY ? fail(buffer, size, rc) : rc;
}

int tavi_frontStatRecvTask_content(const char* recordId, char* buffer, int size) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk) return fail(buffer, size, TAVI_E_NOT_STARTED);
    if (!recordId) return fail(buffer, size, TAVI_E_ARGUMENT);
    int rc = TAVI_E_EMPTY;
    sdk->stats().with(recordId,
                      [&](const tavi::RecvItem& item) { rc = copyOut(item.content, buffer, size); });
    return rc == TAVI_E_EMPTY ? fail(buffer, size, rc) : rc;
}

void tavi_setCaFile(const char* path) {
    if (auto sdk = Sdk::current()) sdk->setCaFile(text(path));
}

// A zero first wait or a cap below it is ignored without notice; equal values are accepted. Both
// are stored under one lock, so a reader holding the mutex never gets a new first wait with an old
// cap.
void tavi_setCacheRetry(unsigned firstMs, unsigned capMs) {
    std::shared_ptr<Sdk> sdk = Sdk::current();
    if (!sdk || firstMs == 0 || capMs < firstMs) return;
    std::lock_guard lock(sdk->cache().mutex);
    sdk->cache().retryFirstMs = firstMs;
    sdk->cache().retryCapMs = capMs;
}

}  // extern "C"
