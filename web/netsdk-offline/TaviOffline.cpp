// The network kit of a page that has none: every call answers as the kit
// does before tavi_init (netsdk/tavi.h), and tavi_init refuses to start, so
// the game plays offline as on a device without a network. A page with a
// network builds its own kit instead (VORTALIN_WEB_NETSDK_DIR, web/Web.cmake).
#include "netsdk/tavi.h"

namespace {

// Empty text in a buffer that has room for it, and the kit's answer.
int emptyText(char* buffer, int size) {
    // Size is tested along with the pointer, so a null buffer or one of size 0 is left alone, and
    // one byte of room is enough. The terminator means that a caller who reads the text before
    // looking at the answer finds an empty string instead of whatever the buffer held.
    if (buffer && size > 0) buffer[0] = '\0';
    // The code is the same whether or not the buffer could be written.
    return TAVI_E_NOT_STARTED;
}

}  // namespace

extern "C" {

// The one refusal here that differs from TAVI_E_NOT_STARTED. Nothing is recorded, so a repeated
// call gets the same answer and no later call behaves as if the kit had started.
int tavi_init(const char*, const char*, const char*) {
    return TAVI_E_STATE;
}
// There is no state to release or suspend, so these three may be called in any order and any
// number of times.
void tavi_destroy(void) {}
void tavi_pause(void) {}
void tavi_resume(void) {}
// The arguments are not kept. Running, quitting or pausing a loop is therefore refused for any
// name, including one just passed here.
int tavi_createTaskLoop(const char*, const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_runTaskLoop(const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_quitTaskLoop(const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_destroyTaskLoop(const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_pauseTaskLoop(const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_resumeTaskLoop(const char*) {
    return TAVI_E_NOT_STARTED;
}
// The output number is not written, unlike the text buffers, so a caller must check the answer
// before reading its variable.
int tavi_getTaskLoopQueueSize(const char*, int*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_clearTaskLoopQueue(const char*) {
    return TAVI_E_NOT_STARTED;
}
// A bool has no room for an error code; false agrees with createTaskLoop, which never makes a
// loop.
bool tavi_isTaskLoopActive(const char*) {
    return false;
}
int tavi_addHttpHeader(const char*, int, const char*, const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_clearHttpHeader(const char*, int) {
    return TAVI_E_NOT_STARTED;
}
int tavi_setHttpTimeout(const char*, int, int) {
    return TAVI_E_NOT_STARTED;
}
// The request is neither queued nor sent. Only the buffer for the task id is touched: it becomes
// empty text, so no id exists to look up later.
int tavi_postHttpTask_Array(const char*, int, const char*, const char*, int, bool, char* taskId,
                            int taskIdSize) {
    return emptyText(taskId, taskIdSize);
}
int tavi_postImmediateHttpTask_Array(const char*, int, const char*, const char*, int, bool, char* taskId,
                                     int taskIdSize) {
    return emptyText(taskId, taskIdSize);
}
// This is the error code and not a count of zero, so a caller has to tell the two apart before
// using it as a number of tasks.
int tavi_getRecvTaskCount(const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_frontHttpRecvTask(const char*, char* taskId, int size) {
    return emptyText(taskId, size);
}
// False whatever the task id, in line with frontHttpRecvTask, which never hands one out.
bool tavi_frontHttpRecvTask_success(const char*, const char*) {
    return false;
}
int tavi_frontHttpRecvTask_resultCode(const char*, const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_frontHttpRecvTask_error(const char*, const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
int tavi_frontHttpRecvTask_content(const char*, const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
int tavi_popRecvTask(const char*) {
    return TAVI_E_NOT_STARTED;
}
// These settings are dropped, and no function here reads them back.
void tavi_setSyncUrl(const char*) {}
void tavi_addCacheHeader(const char*, const char*) {}
void tavi_clearCacheHeader(void) {}
void tavi_setHttpCacheSendable(bool) {}
void tavi_switchAccount(const char*) {}
void tavi_setAccountId(const char*) {}
bool tavi_needFix(const char*) {
    return false;
}
int tavi_clearNeedFix(const char*) {
    return TAVI_E_NOT_STARTED;
}
// Nothing is cached for a later send either; the caller gets an empty id and the error code.
int tavi_postCachedTask(const char*, int, const char*, const char*, int, const char*, char* taskId,
                        int taskIdSize) {
    return emptyText(taskId, taskIdSize);
}
int tavi_setAccountRecord(const char*, const char*) {
    return TAVI_E_NOT_STARTED;
}
// setAccountRecord stores nothing, so this gives empty text even right after a record was set.
int tavi_getAccountRecord(const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
// False here goes with an error code from getOutSyncCode, so the code means something only after
// this has answered true.
bool tavi_isHttpCacheOutSync(void) {
    return false;
}
int tavi_getOutSyncCode(void) {
    return TAVI_E_NOT_STARTED;
}
void tavi_clearHttpCacheOutSync(void) {}
int tavi_setWebSocketTimeout(const char*, unsigned, unsigned) {
    return TAVI_E_NOT_STARTED;
}
int tavi_setWebSocketThreshold(const char*, unsigned, unsigned, unsigned) {
    return TAVI_E_NOT_STARTED;
}
int tavi_setWebSocketUrl(const char*, const char*) {
    return TAVI_E_NOT_STARTED;
}
int tavi_postWebSocketTask(const char*, const char*, bool) {
    return TAVI_E_NOT_STARTED;
}
int tavi_frontWebSocketRecvTask(const char*, char* eventId, int size) {
    return emptyText(eventId, size);
}
int tavi_frontWebSocketRecvTask_type(const char*, const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
int tavi_frontWebSocketRecvTask_content(const char*, const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
void tavi_setReport(bool) {}
// Stays false even after tavi_setReport(true), since that call keeps nothing.
bool tavi_isReport(void) {
    return false;
}
int tavi_frontStatRecvTask(char* recordId, int size) {
    return emptyText(recordId, size);
}
int tavi_frontStatRecvTask_table(const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
int tavi_frontStatRecvTask_content(const char*, char* buffer, int size) {
    return emptyText(buffer, size);
}
void tavi_setCaFile(const char*) {}
void tavi_setCacheRetry(unsigned, unsigned) {}

}  // extern "C"
