/*
 * Passes network calls on to whichever kit object is current, the real one unless a replacement
 * has been installed. Calls that return text share one static buffer, which readText fills and
 * copies out before it returns, so a second read must not start while one is running. For received
 * HTTP work the order is count, front for the task id, the per-id reads, then pop. Failures come
 * back as plain values such as 0, false or an empty string.
 */
#include "net/NetSdkWrapper.h"

#include <cstring>

#include "analytics/ReportUtil.h"
#include "net/NetSdkApi.h"

namespace {

// Never destroyed: the network front is a singleton that shuts the kit down
// from its own destructor at process exit, which may run after this file's
// statics are gone.
tavibridge::NetSdkApi& realSdk() {
    // Built on the first call that finds no replacement installed, and kept by the static pointer
    // from then on.
    static auto* sdk = new tavibridge::NetSdkApi;
    return *sdk;
}

// Borrowed, not owned: nothing here deletes it, so the installed object must outlive its use. Null
// selects the real kit.
tavibridge::NetSdkApi* installed = nullptr;

// The pointer is looked up again on each call, so a switch of kits takes effect with the very next
// call and nobody may keep the returned reference across one.
tavibridge::NetSdkApi& sdk() {
    return installed ? *installed : realSdk();
}

// Allocated once for the life of the process and reused for every read.
char recvBuffer[NetSdkWrapper::kRecvBufferSize];

// Clears the shared buffer, lets `read` fill it, answers its text or "".
template <typename Read>
std::string readText(Read read) {
    // Ends the old text first: a read that reports success but writes nothing then yields "" and
    // not what the previous read left behind.
    recvBuffer[0] = '\0';
    const int rc = read(recvBuffer, NetSdkWrapper::kRecvBufferSize);
    // A negative code is failure. The caller gets the same "" as for an empty text and cannot tell
    // the two apart.
    if (rc < 0) return {};
    // Forces an end inside the buffer, so at most 262143 characters are taken whatever the kit
    // wrote. The text also stops at its first zero byte: the bytes "ab", 0, "c" come back as "ab".
    recvBuffer[NetSdkWrapper::kRecvBufferSize - 1] = '\0';
    return std::string(recvBuffer, strnlen(recvBuffer, NetSdkWrapper::kRecvBufferSize));
}

}  // namespace

// Swaps the pointer and nothing else: neither kit is started, shut down or told about the loops
// and headers set on the other. Install a replacement before the setup calls it is meant to
// receive.
void NetSdkWrapper::setSdk(tavibridge::NetSdkApi* replacement) {
    installed = replacement;
}

// The kit's own result code is handed back unchanged.
int NetSdkWrapper::init(const std::string& package, const std::string& key, const std::string& filesDir) {
    return sdk().init(package.c_str(), key.c_str(), filesDir.c_str());
}
void NetSdkWrapper::destroy() {
    sdk().destroy();
}
void NetSdkWrapper::pause() {
    sdk().pause();
}
void NetSdkWrapper::resume() {
    sdk().resume();
}

// The kit's result is dropped here, as in the other loop calls that return void, so a caller does
// not learn that one failed.
void NetSdkWrapper::createTaskLoop(const std::string& type, const std::string& loop) {
    sdk().createTaskLoop(type.c_str(), loop.c_str());
}
void NetSdkWrapper::runTaskLoop(const std::string& loop) {
    sdk().runTaskLoop(loop.c_str());
}
void NetSdkWrapper::quitTaskLoop(const std::string& loop) {
    sdk().quitTaskLoop(loop.c_str());
}
void NetSdkWrapper::destroyTaskLoop(const std::string& loop) {
    sdk().destroyTaskLoop(loop.c_str());
}
void NetSdkWrapper::pauseTaskLoop(const std::string& loop) {
    sdk().pauseTaskLoop(loop.c_str());
}
void NetSdkWrapper::resumeTaskLoop(const std::string& loop) {
    sdk().resumeTaskLoop(loop.c_str());
}
// The length arrives through the out parameter, which starts at 0, while the return value only
// signals failure. An answer of 0 therefore means either an empty queue or a failed call.
int NetSdkWrapper::getTaskLoopQueueSize(const std::string& loop) {
    int size = 0;
    return sdk().getTaskLoopQueueSize(loop.c_str(), &size) < 0 ? 0 : size;
}
void NetSdkWrapper::clearTaskLoopQueue(const std::string& loop) {
    sdk().clearTaskLoopQueue(loop.c_str());
}
bool NetSdkWrapper::isTaskLoopActive(const std::string& loop) {
    return sdk().isTaskLoopActive(loop.c_str());
}

void NetSdkWrapper::addHttpHeader(const std::string& loop, int type, const std::string& name,
                                  const std::string& value) {
    sdk().addHttpHeader(loop.c_str(), type, name.c_str(), value.c_str());
}
void NetSdkWrapper::clearHttpHeader(const std::string& loop, int type) {
    sdk().clearHttpHeader(loop.c_str(), type);
}
void NetSdkWrapper::setHttpTimeout(const std::string& loop, int connectMs, int totalMs) {
    sdk().setHttpTimeout(loop.c_str(), connectMs, totalMs);
}

// The body goes down as pointer and length, without being copied here. The id is written into a
// zeroed local array, not the shared receive buffer, so posting leaves that buffer alone.
std::string NetSdkWrapper::postHttpTask_Array(const std::string& loop, int type, const std::string& url,
                                              const char* body, int length, bool cached) {
    char taskId[kTaskIdSize] = {0};
    const int rc =
        sdk().postHttpTask_Array(loop.c_str(), type, url.c_str(), body, length, cached, taskId, kTaskIdSize);
    if (rc < 0) return {};
    // Keeps the conversion to a string inside the array: an id can have at most 255 characters.
    taskId[kTaskIdSize - 1] = '\0';
    return taskId;
}

std::string NetSdkWrapper::postImmediateHttpTask_Array(const std::string& loop, int type,
                                                       const std::string& url, const char* body, int length,
                                                       bool cached) {
    char taskId[kTaskIdSize] = {0};
    const int rc = sdk().postImmediateHttpTask_Array(loop.c_str(), type, url.c_str(), body, length, cached,
                                                     taskId, kTaskIdSize);
    if (rc < 0) {
        // Only a refused cached operation is reported, together with the kit's code, because the
        // empty id returned below no longer carries that code.
        if (cached) ReportUtil::ReportCache(ReportUtil::eCacheReport_SdkRefused, rc, "");
        return {};
    }
    taskId[kTaskIdSize - 1] = '\0';
    return taskId;
}

int NetSdkWrapper::getRecvTaskCount(const std::string& loopOrQueue) {
    return sdk().getRecvTaskCount(loopOrQueue.c_str());
}
// Looks at the first finished task without removing it. The returned id is what the success, code,
// error and content reads expect; until popRecvTask is called the task stays at the front.
std::string NetSdkWrapper::frontHttpRecvTask(const std::string& loop) {
    return readText(
        [&](char* buffer, int size) { return sdk().frontHttpRecvTask(loop.c_str(), buffer, size); });
}
bool NetSdkWrapper::frontHttpRecvTaskSuccess(const std::string& loop, const std::string& taskId) {
    return sdk().frontHttpRecvTask_success(loop.c_str(), taskId.c_str());
}
// Widens the kit's int to 64 bits, so the value still lies within the range of an int.
std::int64_t NetSdkWrapper::frontHttpRecvTaskResultCode(const std::string& loop, const std::string& taskId) {
    return static_cast<std::int64_t>(sdk().frontHttpRecvTask_resultCode(loop.c_str(), taskId.c_str()));
}
// The result is a copy, so it stays valid when the next read overwrites the shared buffer.
std::string NetSdkWrapper::frontHttpRecvTaskError(const std::string& loop, const std::string& taskId) {
    return readText([&](char* buffer, int size) {
        return sdk().frontHttpRecvTask_error(loop.c_str(), taskId.c_str(), buffer, size);
    });
}
std::string NetSdkWrapper::frontHttpRecvTaskContent(const std::string& loop, const std::string& taskId) {
    return readText([&](char* buffer, int size) {
        return sdk().frontHttpRecvTask_content(loop.c_str(), taskId.c_str(), buffer, size);
    });
}
// Comes last for a task: its id, code and text have to be read before this call takes it off the
// queue.
void NetSdkWrapper::popRecvTask(const std::string& loopOrQueue) {
    sdk().popRecvTask(loopOrQueue.c_str());
}

void NetSdkWrapper::setSyncUrl(const std::string& url) {
    sdk().setSyncUrl(url.c_str());
}
void NetSdkWrapper::addCacheHeader(const std::string& name, const std::string& value) {
    sdk().addCacheHeader(name.c_str(), value.c_str());
}
void NetSdkWrapper::clearCacheHeader() {
    sdk().clearCacheHeader();
}
void NetSdkWrapper::setHttpCacheSendable(bool sendable) {
    sdk().setHttpCacheSendable(sendable);
}
void NetSdkWrapper::switchAccount(const std::string& userId) {
    sdk().switchAccount(userId.c_str());
}
// The token is handed to the kit through its account id call; switchAccount passes the user id
// separately.
void NetSdkWrapper::setAccountToken(const std::string& token) {
    sdk().setAccountId(token.c_str());
}
bool NetSdkWrapper::needFix(const std::string& userId) {
    return sdk().needFix(userId.c_str());
}
void NetSdkWrapper::clearNeedFix(const std::string& userId) {
    sdk().clearNeedFix(userId.c_str());
}
// Operation and record travel in one kit call so that they are stored or refused together; two
// separate calls could leave one without the other. The body has an explicit length, while the
// record is passed as zero-terminated text.
std::string NetSdkWrapper::postCachedTask(const std::string& loop, int type, const std::string& path,
                                          const std::string& body, const std::string& record) {
    char taskId[kTaskIdSize] = {0};
    const int rc = sdk().postCachedTask(loop.c_str(), type, path.c_str(), body.c_str(),
                                        static_cast<int>(body.size()), record.c_str(), taskId, kTaskIdSize);
    // No test of a cached flag is needed before reporting, since this call posts nothing but
    // cached operations.
    if (rc < 0) {
        ReportUtil::ReportCache(ReportUtil::eCacheReport_SdkRefused, rc, "");
        return {};
    }
    taskId[kTaskIdSize - 1] = '\0';
    return taskId;
}
// Zero and positive codes both count as stored; only a negative one is failure.
bool NetSdkWrapper::setAccountRecord(const std::string& userId, const std::string& record) {
    return sdk().setAccountRecord(userId.c_str(), record.c_str()) >= 0;
}
std::string NetSdkWrapper::accountRecord(const std::string& userId) {
    return readText(
        [&](char* buffer, int size) { return sdk().getAccountRecord(userId.c_str(), buffer, size); });
}
bool NetSdkWrapper::isHttpCacheOutSync() {
    return sdk().isHttpCacheOutSync();
}
int NetSdkWrapper::getOutSyncCode() {
    return sdk().getOutSyncCode();
}
void NetSdkWrapper::clearHttpCacheOutSync() {
    sdk().clearHttpCacheOutSync();
}

void NetSdkWrapper::setWebSocketTimeout(const std::string& loop, unsigned connectMs, unsigned idleMs) {
    sdk().setWebSocketTimeout(loop.c_str(), connectMs, idleMs);
}
void NetSdkWrapper::setWebSocketThreshold(const std::string& loop, unsigned rise, unsigned drop,
                                          unsigned max) {
    sdk().setWebSocketThreshold(loop.c_str(), rise, drop, max);
}
void NetSdkWrapper::setWebSocketUrl(const std::string& loop, const std::string& url) {
    sdk().setWebSocketUrl(loop.c_str(), url.c_str());
}
void NetSdkWrapper::postWebSocketTask(const std::string& loop, const std::string& data, bool binary) {
    sdk().postWebSocketTask(loop.c_str(), data.c_str(), binary);
}
// Socket events follow the pattern of HTTP tasks: take the id at the front, read type and content
// by that id, then pop the loop's queue.
std::string NetSdkWrapper::frontWebSocketRecvTask(const std::string& loop) {
    return readText(
        [&](char* buffer, int size) { return sdk().frontWebSocketRecvTask(loop.c_str(), buffer, size); });
}
std::string NetSdkWrapper::frontWebSocketRecvTaskType(const std::string& loop, const std::string& eventId) {
    return readText([&](char* buffer, int size) {
        return sdk().frontWebSocketRecvTask_type(loop.c_str(), eventId.c_str(), buffer, size);
    });
}
std::string NetSdkWrapper::frontWebSocketRecvTaskContent(const std::string& loop,
                                                         const std::string& eventId) {
    return readText([&](char* buffer, int size) {
        return sdk().frontWebSocketRecvTask_content(loop.c_str(), eventId.c_str(), buffer, size);
    });
}

void NetSdkWrapper::setReport(bool report) {
    sdk().setReport(report);
}
bool NetSdkWrapper::isReport() {
    return sdk().isReport();
}
// Takes no loop name, unlike the HTTP and socket fronts. The id it returns is the key for the
// table and content reads below.
std::string NetSdkWrapper::frontStatRecvTask() {
    return readText([&](char* buffer, int size) { return sdk().frontStatRecvTask(buffer, size); });
}
std::string NetSdkWrapper::frontStatRecvTaskTable(const std::string& recordId) {
    return readText([&](char* buffer, int size) {
        return sdk().frontStatRecvTask_table(recordId.c_str(), buffer, size);
    });
}
std::string NetSdkWrapper::frontStatRecvTaskContent(const std::string& recordId) {
    return readText([&](char* buffer, int size) {
        return sdk().frontStatRecvTask_content(recordId.c_str(), buffer, size);
    });
}
