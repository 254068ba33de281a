// The network kit's calls as the bridge makes them. The default object
// forwards every call to libtavinetsdk; tests install a double in its place
// (NetSdkWrapper::setSdk) to play the kit's side of an exchange exactly.
// The signatures are the kit's own: C buffers, negative results on failure.
#pragma once

namespace tavibridge {

// A set of virtual methods with no data members, so a test double can override just the calls it
// needs and inherit the forwarding for the others. A signature changed here must change in the
// doubles too: an override that no longer matches either fails to compile or, without the override
// keyword, merely hides the base method and is not called.
class NetSdkApi {
  public:
    // Virtual so that deleting a derived object through a NetSdkApi pointer runs the derived
    // destructor.
    virtual ~NetSdkApi() = default;

    virtual int init(const char* package, const char* key, const char* filesDir);
    virtual void destroy();
    virtual void pause();
    virtual void resume();

    // type selects the kind of loop and loop is the name by which the later calls refer to it.
    virtual int createTaskLoop(const char* type, const char* loop);
    virtual int runTaskLoop(const char* loop);
    virtual int quitTaskLoop(const char* loop);
    virtual int destroyTaskLoop(const char* loop);
    virtual int pauseTaskLoop(const char* loop);
    virtual int resumeTaskLoop(const char* loop);
    // Reports through size; the returned int is the status.
    virtual int getTaskLoopQueueSize(const char* loop, int* size);
    virtual int clearTaskLoopQueue(const char* loop);
    virtual bool isTaskLoopActive(const char* loop);

    virtual int addHttpHeader(const char* loop, int type, const char* name, const char* value);
    virtual int clearHttpHeader(const char* loop, int type);
    virtual int setHttpTimeout(const char* loop, int connectMs, int totalMs);
    // taskId and size describe a buffer owned by the caller that receives the id, not an id passed
    // in.
    virtual int postHttpTask_Array(const char* loop, int type, const char* url, const char* body, int length,
                                   bool cached, char* taskId, int size);
    virtual int postImmediateHttpTask_Array(const char* loop, int type, const char* url, const char* body,
                                            int length, bool cached, char* taskId, int size);
    // The argument may be a loop's name or a queue's, and the same name goes to popRecvTask.
    virtual int getRecvTaskCount(const char* loopOrQueue);
    // Yields the id that the four calls below expect as taskId.
    virtual int frontHttpRecvTask(const char* loop, char* buffer, int size);
    virtual bool frontHttpRecvTask_success(const char* loop, const char* taskId);
    virtual int frontHttpRecvTask_resultCode(const char* loop, const char* taskId);
    virtual int frontHttpRecvTask_error(const char* loop, const char* taskId, char* buffer, int size);
    virtual int frontHttpRecvTask_content(const char* loop, const char* taskId, char* buffer, int size);
    // Shared by the HTTP, socket and statistics queues, which have separate front calls but no pop
    // of their own.
    virtual int popRecvTask(const char* loopOrQueue);

    virtual void setSyncUrl(const char* url);
    virtual void addCacheHeader(const char* name, const char* value);
    virtual void clearCacheHeader();
    virtual void setHttpCacheSendable(bool sendable);
    virtual void switchAccount(const char* userId);
    virtual void setAccountId(const char* accountId);
    virtual bool needFix(const char* userId);
    virtual int clearNeedFix(const char* userId);
    // Takes a path, not a full URL as the two HTTP posts do, and takes the account's record along
    // with the operation.
    virtual int postCachedTask(const char* loop, int type, const char* path, const char* body, int length,
                               const char* record, char* taskId, int size);
    virtual int setAccountRecord(const char* userId, const char* record);
    virtual int getAccountRecord(const char* userId, char* buffer, int size);
    virtual bool isHttpCacheOutSync();
    virtual int getOutSyncCode();
    virtual void clearHttpCacheOutSync();

    virtual int setWebSocketTimeout(const char* loop, unsigned connectMs, unsigned idleMs);
    virtual int setWebSocketThreshold(const char* loop, unsigned rise, unsigned drop, unsigned max);
    virtual int setWebSocketUrl(const char* loop, const char* url);
    virtual int postWebSocketTask(const char* loop, const char* data, bool binary);
    // Yields the event id that the type and content calls take.
    virtual int frontWebSocketRecvTask(const char* loop, char* buffer, int size);
    virtual int frontWebSocketRecvTask_type(const char* loop, const char* eventId, char* buffer, int size);
    virtual int frontWebSocketRecvTask_content(const char* loop, const char* eventId, char* buffer, int size);

    virtual void setReport(bool report);
    virtual bool isReport();
    // The statistics counterpart of the front calls above, without a loop argument.
    virtual int frontStatRecvTask(char* buffer, int size);
    virtual int frontStatRecvTask_table(const char* recordId, char* buffer, int size);
    virtual int frontStatRecvTask_content(const char* recordId, char* buffer, int size);
};

}  // namespace tavibridge
