/* libtavinetsdk: the network kit behind the game's network bridge.
 *
 * A plain C interface. The kit runs named task loops on worker threads:
 * HTTP loops (requests answered by a server), one cache loop (a persistent
 * queue of small operations delivered on its own to a synchronisation URL),
 * socket loops (WebSocket connections). Every call returns at once; finished
 * work waits in per-loop receive queues until the caller polls it, so a
 * single-threaded caller only ever sees results on its own thread.
 *
 * Text arguments are NUL-terminated UTF-8. Functions that fill a buffer take
 * the buffer and its size, write NUL-terminated text and return its length,
 * or a negative TAVI_E_* value (the buffer then holds empty text when it has
 * room for one byte). Other int results are 0 or a negative TAVI_E_* value.
 * Every function may be called before tavi_init and after tavi_destroy; it
 * then fails with TAVI_E_NOT_STARTED or answers its empty value.
 *
 * Loop types: "OT_HttpTaskLoop", "OT_CacheTaskLoop", "OT_BridgeWsTaskLoop".
 * The queue of statistics records is named "ON_StatTaskLoop".
 *
 * Socket events (tavi_frontWebSocketRecvTask_type): "OT_WsOpenRST",
 * "OT_WsConnectErrorRST", "OT_WsCloseSelfRST", "OT_WsClosePauseRST",
 * "OT_WsCloseTimeoutRST", "OT_WsCloseElseRST" (content: the reason),
 * "OT_WsOverstockRiseRST", "OT_WsOverstockDropRST", and "OT_WsDataRST" for a
 * received message (content: the message).
 *
 * What goes over the wire to the game server is described in the project's
 * docs/protocol.md.
 */
#ifndef TAVI_H
#define TAVI_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVI_API __attribute__((visibility("default")))

enum {
    TAVI_OK = 0,
    TAVI_E_NOT_STARTED = -1, /* tavi_init has not run, or tavi_destroy has */
    TAVI_E_NO_LOOP = -2,     /* no loop of that name (or of the wrong type) */
    TAVI_E_ARGUMENT = -3,    /* a null or malformed argument */
    TAVI_E_BUFFER = -4,      /* the text does not fit the buffer */
    TAVI_E_EMPTY = -5,       /* nothing waiting, or no such task or record */
    TAVI_E_STORE = -6,       /* the operation cache could not be written */
    TAVI_E_STATE = -7        /* not possible now (already started, no account, not open…) */
};

/* ---- the kit ---- */

/* Starts the kit once. `filesDir` holds the operation cache ("tavi_cache.db");
 * the other two name the application and may be empty. */
TAVI_API int tavi_init(const char* packageName, const char* appKey, const char* filesDir);
/* Stops every loop (transfers in flight are broken off), closes the cache and
 * drops every result not yet taken. */
TAVI_API void tavi_destroy(void);
/* The application went to the background: loops start no new work, socket
 * loops close ("OT_WsClosePauseRST"). */
TAVI_API void tavi_pause(void);
/* Back in the foreground: work goes on, and the cache loop retries at once. */
TAVI_API void tavi_resume(void);

/* ---- task loops ---- */

/* A new loop of that type; it does no work until run. At most one cache loop. */
TAVI_API int tavi_createTaskLoop(const char* typeName, const char* loopName);
/* Starts the loop's work; a socket loop (re)connects. */
TAVI_API int tavi_runTaskLoop(const char* loopName);
/* Stops the loop's work; queued requests stay and go out when it runs again.
 * A request in flight is broken off and finishes as failed. */
TAVI_API int tavi_quitTaskLoop(const char* loopName);
/* Quits the loop and forgets it with everything it holds. */
TAVI_API int tavi_destroyTaskLoop(const char* loopName);
/* Holds and releases the loop's work without stopping its thread. */
TAVI_API int tavi_pauseTaskLoop(const char* loopName);
TAVI_API int tavi_resumeTaskLoop(const char* loopName);
/* Requests (HTTP), operations of the current account (cache) or messages
 * (socket) waiting to go out. */
TAVI_API int tavi_getTaskLoopQueueSize(const char* loopName, int* size);
/* Drops what waits to go out. Dropped HTTP requests finish as failed
 * ("cancelled"); the cache loop drops the current account's operations. */
TAVI_API int tavi_clearTaskLoopQueue(const char* loopName);
/* A socket loop whose connection is open. */
TAVI_API bool tavi_isTaskLoopActive(const char* loopName);

/* ---- HTTP ---- */

/* Sent with later requests of that type on that loop; a header of the same
 * name (any case) is replaced. "Content-Encoding: gzip" makes the kit compress
 * request bodies, "Accept-Encoding" makes it decompress answers. */
TAVI_API int tavi_addHttpHeader(const char* loopName, int requestType, const char* name, const char* value);
TAVI_API int tavi_clearHttpHeader(const char* loopName, int requestType);
/* Milliseconds to connect and for the whole request (defaults 5000 and
 * 15000); 0 or less keeps the current value. */
TAVI_API int tavi_setHttpTimeout(const char* loopName, int connectTimeoutMs, int requestTimeoutMs);
/* Posts a request (an HTTP POST of `body` to `url` with the loop's headers of
 * that type, as they are now) behind the loop's earlier requests and writes
 * its task id (at most 255 bytes). With `cached` set the request becomes an
 * operation of the persistent cache instead: `url` is then the operation's
 * path, the operation belongs to the current account and is on disk when the
 * call returns; it never appears in the loop's receive queue. */
TAVI_API int tavi_postHttpTask_Array(const char* loopName, int requestType, const char* url, const char* body,
                                     int bodyLength, bool cached, char* taskId, int taskIdSize);
/* The same, but the request goes out before the loop's queued ones. */
TAVI_API int tavi_postImmediateHttpTask_Array(const char* loopName, int requestType, const char* url,
                                              const char* body, int bodyLength, bool cached, char* taskId,
                                              int taskIdSize);
/* Finished tasks (or socket events, or statistics records for
 * "ON_StatTaskLoop") waiting to be taken; 0 for an unknown name. */
TAVI_API int tavi_getRecvTaskCount(const char* loopOrQueueName);
/* The id of the oldest finished task. */
TAVI_API int tavi_frontHttpRecvTask(const char* loopName, char* taskId, int size);
/* A finished task's outcome: success means the transfer completed with a 2xx
 * status. The result code is the HTTP status, or the negative libcurl code
 * when the transfer failed. The error text is set only on failure, the content
 * (the decompressed body) only on success. */
TAVI_API bool tavi_frontHttpRecvTask_success(const char* loopName, const char* taskId);
TAVI_API int tavi_frontHttpRecvTask_resultCode(const char* loopName, const char* taskId);
TAVI_API int tavi_frontHttpRecvTask_error(const char* loopName, const char* taskId, char* buffer, int size);
TAVI_API int tavi_frontHttpRecvTask_content(const char* loopName, const char* taskId, char* buffer, int size);
/* Drops the oldest finished task, socket event or statistics record. */
TAVI_API int tavi_popRecvTask(const char* loopOrQueueName);

/* ---- the operation cache ---- */

TAVI_API void tavi_setSyncUrl(const char* url);
/* Sent with every batch to the sync URL; same replacement rule as HTTP headers. */
TAVI_API void tavi_addCacheHeader(const char* name, const char* value);
TAVI_API void tavi_clearCacheHeader(void);
/* false holds the operations back; true lets the cache loop send them. */
TAVI_API void tavi_setHttpCacheSendable(bool sendable);
/* Later operations belong to this account, and only its operations are sent.
 * The account is remembered across starts. */
TAVI_API void tavi_switchAccount(const char* userId);
/* A credential sent as the "token" header of batches whose cache headers
 * carry none. Kept in memory only. */
TAVI_API void tavi_setAccountId(const char* accountId);
/* The server said this account has no record to apply operations to. */
TAVI_API bool tavi_needFix(const char* userId);
/* The account's record reached the server whole (a push it accepted): the
 * mark of tavi_needFix is cleared. */
TAVI_API int tavi_clearNeedFix(const char* userId);
/* A cached post (as tavi_postImmediateHttpTask_Array with `cached` set) that
 * also replaces the current account's record text, in the same step: when
 * the call returns both are on disk, and after a crash either both or
 * neither. The record is the caller's own text, kept across starts (the game
 * keeps there what the server's copy will be once every operation is
 * delivered) and never sent. */
TAVI_API int tavi_postCachedTask(const char* loopName, int requestType, const char* path, const char* body,
                                 int bodyLength, const char* record, char* taskId, int taskIdSize);
/* Replaces an account's record text on its own (a record pulled or pushed
 * whole), and reads it back ("" before the first). */
TAVI_API int tavi_setAccountRecord(const char* userId, const char* record);
TAVI_API int tavi_getAccountRecord(const char* userId, char* buffer, int size);
/* The server refused the current account's operations; nothing more is sent
 * until tavi_clearHttpCacheOutSync. The code is -999 for an account the
 * server does not know (its operations are kept), else the server's code. */
TAVI_API bool tavi_isHttpCacheOutSync(void);
TAVI_API int tavi_getOutSyncCode(void);
TAVI_API void tavi_clearHttpCacheOutSync(void);

/* ---- socket loops ---- */

/* Milliseconds to connect and of silence before the connection counts as
 * lost (the kit pings meanwhile; defaults 5000 and 30000). */
TAVI_API int tavi_setWebSocketTimeout(const char* loopName, unsigned connectTimeoutMs,
                                      unsigned idleTimeoutMs);
/* Outgoing messages waiting: at `rise` the loop reports overstock, at `drop`
 * or fewer it reports the overstock gone; beyond `max` posts are refused
 * (defaults 64, 16, 1024). */
TAVI_API int tavi_setWebSocketThreshold(const char* loopName, unsigned rise, unsigned drop, unsigned max);
/* "ws://host:port/path" or "wss://…"; used by the next run. */
TAVI_API int tavi_setWebSocketUrl(const char* loopName, const char* url);
/* Queues one message; `binary` sends a binary frame instead of text. */
TAVI_API int tavi_postWebSocketTask(const char* loopName, const char* data, bool binary);
TAVI_API int tavi_frontWebSocketRecvTask(const char* loopName, char* eventId, int size);
TAVI_API int tavi_frontWebSocketRecvTask_type(const char* loopName, const char* eventId, char* buffer,
                                              int size);
TAVI_API int tavi_frontWebSocketRecvTask_content(const char* loopName, const char* eventId, char* buffer,
                                                 int size);

/* ---- statistics ---- */

/* While on, the cache loop adds one record (table "kyx_an_cache") per
 * delivered or failed batch to the queue "ON_StatTaskLoop" (at most 1000
 * waiting; the oldest go first). Off by default. Its content:
 * "report_id=" 100 delivered, 101 failed and to be retried, 102 refused
 * (out of sync, or an operation the server cannot read, dropped);
 * "&err_code=" the HTTP status or the negative libcurl code; "&err_msg=" a
 * word or libcurl's text; "&ops=", "&first_seq=", "&last_seq=" the batch;
 * then "&acked=" and "&pending=" (delivered), "&retry_ms=" (failed), and
 * last "&elapsed_ms=" the request's duration. */
TAVI_API void tavi_setReport(bool report);
TAVI_API bool tavi_isReport(void);
TAVI_API int tavi_frontStatRecvTask(char* recordId, int size);
TAVI_API int tavi_frontStatRecvTask_table(const char* recordId, char* buffer, int size);
TAVI_API int tavi_frontStatRecvTask_content(const char* recordId, char* buffer, int size);

/* ---- settings of the kit itself (the game does not call these) ---- */

/* A PEM file of certificate authorities trusted besides the system's, for a
 * test server's own certificate, by the HTTP loops (https://) and the socket
 * loops (wss://) alike. Verification itself is never turned off.
 * The environment variable TAVI_CA_FILE sets the same at tavi_init. */
TAVI_API void tavi_setCaFile(const char* path);
/* The cache loop's retry delays: the first after `firstMs`, doubling up to
 * `capMs`, each with random jitter (defaults 250 and 30000). */
TAVI_API void tavi_setCacheRetry(unsigned firstMs, unsigned capMs);

#ifdef __cplusplus
}
#endif

#endif /* TAVI_H */
