/*
 * Passes each call straight to the network kit's C function of the same name, with arguments and
 * result unchanged, so this layer holds no state and adds no checks or conversions. Incoming items
 * are read in several calls: a front call writes the id of the item at the head of a queue, the
 * accessors named after it read that item's parts by id, and popRecvTask removes it. Where text
 * comes back, the caller supplies the buffer and its size.
 */
#include "net/NetSdkApi.h"

#include "netsdk/tavi.h"

namespace tavibridge {

// The result is handed up untouched, so a negative value from a failed start has to be noticed by
// the caller.
int NetSdkApi::init(const char* package, const char* key, const char* filesDir) {
    return tavi_init(package, key, filesDir);
}

void NetSdkApi::destroy() {
    // Has no result to pass on, so the caller learns nothing from it about how the shutdown went.
    tavi_destroy();
}

void NetSdkApi::pause() {
    // Takes no loop name, unlike pauseTaskLoop, which names the one loop it is for.
    tavi_pause();
}

void NetSdkApi::resume() {
    tavi_resume();
}

int NetSdkApi::createTaskLoop(const char* type, const char* loop) {
    // The type text goes to the kit as it is; NetSdkBridge::createTaskLoop filters out the types
    // it doesn't know before the call gets this far.
    return tavi_createTaskLoop(type, loop);
}

int NetSdkApi::runTaskLoop(const char* loop) {
    return tavi_runTaskLoop(loop);
}

int NetSdkApi::quitTaskLoop(const char* loop) {
    return tavi_quitTaskLoop(loop);
}

int NetSdkApi::destroyTaskLoop(const char* loop) {
    return tavi_destroyTaskLoop(loop);
}

int NetSdkApi::pauseTaskLoop(const char* loop) {
    return tavi_pauseTaskLoop(loop);
}

int NetSdkApi::resumeTaskLoop(const char* loop) {
    return tavi_resumeTaskLoop(loop);
}

int NetSdkApi::getTaskLoopQueueSize(const char* loop, int* size) {
    // The size comes back through the pointer, while the return value is the status; reading the
    // return value as the size would be a mistake.
    return tavi_getTaskLoopQueueSize(loop, size);
}

int NetSdkApi::clearTaskLoopQueue(const char* loop) {
    return tavi_clearTaskLoopQueue(loop);
}

bool NetSdkApi::isTaskLoopActive(const char* loop) {
    // Answers with a plain bool, so there is no error code to tell a failure from an inactive
    // loop.
    return tavi_isTaskLoopActive(loop);
}

int NetSdkApi::addHttpHeader(const char* loop, int type, const char* name, const char* value) {
    return tavi_addHttpHeader(loop, type, name, value);
}

int NetSdkApi::clearHttpHeader(const char* loop, int type) {
    return tavi_clearHttpHeader(loop, type);
}

int NetSdkApi::setHttpTimeout(const char* loop, int connectMs, int totalMs) {
    return tavi_setHttpTimeout(loop, connectMs, totalMs);
}

int NetSdkApi::postHttpTask_Array(const char* loop, int type, const char* url, const char* body, int length,
                                  bool cached, char* taskId, int size) {
    // taskId is an output: the kit writes the new task's id into the caller's buffer of size
    // bytes. length travels beside body, so the body's extent doesn't have to be found from a
    // terminator.
    return tavi_postHttpTask_Array(loop, type, url, body, length, cached, taskId, size);
}

int NetSdkApi::postImmediateHttpTask_Array(const char* loop, int type, const char* url, const char* body,
                                           int length, bool cached, char* taskId, int size) {
    // Same arguments and same output buffer as postHttpTask_Array; only the kit function differs,
    // which lets the bridge choose between the two with one flag.
    return tavi_postImmediateHttpTask_Array(loop, type, url, body, length, cached, taskId, size);
}

int NetSdkApi::getRecvTaskCount(const char* loopOrQueue) {
    // Serves several kinds of queue: the bridge passes the name of an HTTP loop, a socket loop, or
    // "ON_StatTaskLoop" for the statistics records.
    return tavi_getRecvTaskCount(loopOrQueue);
}

int NetSdkApi::frontHttpRecvTask(const char* loop, char* buffer, int size) {
    // Writes the id of the front answer, which the success, result code, error and content calls
    // below need as their taskId.
    return tavi_frontHttpRecvTask(loop, buffer, size);
}

bool NetSdkApi::frontHttpRecvTask_success(const char* loop, const char* taskId) {
    return tavi_frontHttpRecvTask_success(loop, taskId);
}

int NetSdkApi::frontHttpRecvTask_resultCode(const char* loop, const char* taskId) {
    // The code is the return value itself, not a buffer, so it shares its int with any failure
    // value of the kit.
    return tavi_frontHttpRecvTask_resultCode(loop, taskId);
}

int NetSdkApi::frontHttpRecvTask_error(const char* loop, const char* taskId, char* buffer, int size) {
    return tavi_frontHttpRecvTask_error(loop, taskId, buffer, size);
}

int NetSdkApi::frontHttpRecvTask_content(const char* loop, const char* taskId, char* buffer, int size) {
    return tavi_frontHttpRecvTask_content(loop, taskId, buffer, size);
}

int NetSdkApi::popRecvTask(const char* loopOrQueue) {
    // Removes the front item of the named queue. The parts of an item must be read before this
    // call, since the reads are for the item in front.
    return tavi_popRecvTask(loopOrQueue);
}

void NetSdkApi::setSyncUrl(const char* url) {
    tavi_setSyncUrl(url);
}

void NetSdkApi::addCacheHeader(const char* name, const char* value) {
    tavi_addCacheHeader(name, value);
}

void NetSdkApi::clearCacheHeader() {
    tavi_clearCacheHeader();
}

void NetSdkApi::setHttpCacheSendable(bool sendable) {
    tavi_setHttpCacheSendable(sendable);
}

void NetSdkApi::switchAccount(const char* userId) {
    tavi_switchAccount(userId);
}

void NetSdkApi::setAccountId(const char* accountId) {
    tavi_setAccountId(accountId);
}

bool NetSdkApi::needFix(const char* userId) {
    return tavi_needFix(userId);
}

int NetSdkApi::clearNeedFix(const char* userId) {
    return tavi_clearNeedFix(userId);
}

int NetSdkApi::postCachedTask(const char* loop, int type, const char* path, const char* body, int length,
                              const char* record, char* taskId, int size) {
    // record is passed in the same call as the operation, so the kit gets both in one step; two
    // separate calls could leave one stored without the other.
    return tavi_postCachedTask(loop, type, path, body, length, record, taskId, size);
}

int NetSdkApi::setAccountRecord(const char* userId, const char* record) {
    return tavi_setAccountRecord(userId, record);
}

int NetSdkApi::getAccountRecord(const char* userId, char* buffer, int size) {
    // The record is written to buffer; the int returned is the kit's result and not the text.
    return tavi_getAccountRecord(userId, buffer, size);
}

bool NetSdkApi::isHttpCacheOutSync() {
    return tavi_isHttpCacheOutSync();
}

int NetSdkApi::getOutSyncCode() {
    return tavi_getOutSyncCode();
}

void NetSdkApi::clearHttpCacheOutSync() {
    tavi_clearHttpCacheOutSync();
}

int NetSdkApi::setWebSocketTimeout(const char* loop, unsigned connectMs, unsigned idleMs) {
    return tavi_setWebSocketTimeout(loop, connectMs, idleMs);
}

int NetSdkApi::setWebSocketThreshold(const char* loop, unsigned rise, unsigned drop, unsigned max) {
    // rise, drop and max share one type, so swapped arguments would compile without complaint;
    // keep them in this order.
    return tavi_setWebSocketThreshold(loop, rise, drop, max);
}

int NetSdkApi::setWebSocketUrl(const char* loop, const char* url) {
    return tavi_setWebSocketUrl(loop, url);
}

int NetSdkApi::postWebSocketTask(const char* loop, const char* data, bool binary) {
    return tavi_postWebSocketTask(loop, data, binary);
}

int NetSdkApi::frontWebSocketRecvTask(const char* loop, char* buffer, int size) {
    // Gives the id of the front event; its type and content are then fetched separately with that
    // id.
    return tavi_frontWebSocketRecvTask(loop, buffer, size);
}

int NetSdkApi::frontWebSocketRecvTask_type(const char* loop, const char* eventId, char* buffer, int size) {
    return tavi_frontWebSocketRecvTask_type(loop, eventId, buffer, size);
}

int NetSdkApi::frontWebSocketRecvTask_content(const char* loop, const char* eventId, char* buffer, int size) {
    return tavi_frontWebSocketRecvTask_content(loop, eventId, buffer, size);
}

void NetSdkApi::setReport(bool report) {
    tavi_setReport(report);
}

bool NetSdkApi::isReport() {
    return tavi_isReport();
}

int NetSdkApi::frontStatRecvTask(char* buffer, int size) {
    // Takes no queue name, although counting and popping the same records go through
    // getRecvTaskCount and popRecvTask, which do need one.
    return tavi_frontStatRecvTask(buffer, size);
}

int NetSdkApi::frontStatRecvTask_table(const char* recordId, char* buffer, int size) {
    return tavi_frontStatRecvTask_table(recordId, buffer, size);
}

int NetSdkApi::frontStatRecvTask_content(const char* recordId, char* buffer, int size) {
    return tavi_frontStatRecvTask_content(recordId, buffer, size);
}

}  // namespace tavibridge
