// NetSdkWrapper: one static function per call of the network kit, turning
// the kit's C buffers into text. Reads go through one shared receive buffer
// of 262144 bytes, so they are made one at a time on the main thread; a text
// the kit cannot fit into it (or a failed read) comes back empty.
#pragma once

#include <cstdint>
#include <string>

namespace tavibridge {
class NetSdkApi;
}

class NetSdkWrapper {
  public:
    static constexpr int kRecvBufferSize = 262144;
    static constexpr int kTaskIdSize = 256;

    // The kit the wrapper talks to; nullptr restores libtavinetsdk.
    static void setSdk(tavibridge::NetSdkApi* sdk);

    static int init(const std::string& package, const std::string& key, const std::string& filesDir);
    static void destroy();
    static void pause();
    static void resume();

    static void createTaskLoop(const std::string& type, const std::string& loop);
    static void runTaskLoop(const std::string& loop);
    static void quitTaskLoop(const std::string& loop);
    static void destroyTaskLoop(const std::string& loop);
    static void pauseTaskLoop(const std::string& loop);
    static void resumeTaskLoop(const std::string& loop);
    // The queue length, 0 on failure.
    static int getTaskLoopQueueSize(const std::string& loop);
    static void clearTaskLoopQueue(const std::string& loop);
    static bool isTaskLoopActive(const std::string& loop);

    static void addHttpHeader(const std::string& loop, int type, const std::string& name,
                              const std::string& value);
    static void clearHttpHeader(const std::string& loop, int type);
    static void setHttpTimeout(const std::string& loop, int connectMs, int totalMs);
    // The task id, or "" when the kit refused the task. A refused cached
    // operation is reported (report id 81).
    static std::string postHttpTask_Array(const std::string& loop, int type, const std::string& url,
                                          const char* body, int length, bool cached);
    static std::string postImmediateHttpTask_Array(const std::string& loop, int type, const std::string& url,
                                                   const char* body, int length, bool cached);
    static int getRecvTaskCount(const std::string& loopOrQueue);
    static std::string frontHttpRecvTask(const std::string& loop);
    static bool frontHttpRecvTaskSuccess(const std::string& loop, const std::string& taskId);
    static std::int64_t frontHttpRecvTaskResultCode(const std::string& loop, const std::string& taskId);
    static std::string frontHttpRecvTaskError(const std::string& loop, const std::string& taskId);
    static std::string frontHttpRecvTaskContent(const std::string& loop, const std::string& taskId);
    static void popRecvTask(const std::string& loopOrQueue);

    static void setSyncUrl(const std::string& url);
    static void addCacheHeader(const std::string& name, const std::string& value);
    static void clearCacheHeader();
    static void setHttpCacheSendable(bool sendable);
    static void switchAccount(const std::string& userId);
    static void setAccountToken(const std::string& token);
    static bool needFix(const std::string& userId);
    static void clearNeedFix(const std::string& userId);
    // A cached operation and the current account's record text as one step
    // (the task id, or "" when refused: then neither is stored; reported as
    // postImmediateHttpTask_Array reports).
    static std::string postCachedTask(const std::string& loop, int type, const std::string& path,
                                      const std::string& body, const std::string& record);
    static bool setAccountRecord(const std::string& userId, const std::string& record);
    // "" when there is none or it cannot be read.
    static std::string accountRecord(const std::string& userId);
    static bool isHttpCacheOutSync();
    static int getOutSyncCode();
    static void clearHttpCacheOutSync();

    static void setWebSocketTimeout(const std::string& loop, unsigned connectMs, unsigned idleMs);
    static void setWebSocketThreshold(const std::string& loop, unsigned rise, unsigned drop, unsigned max);
    static void setWebSocketUrl(const std::string& loop, const std::string& url);
    static void postWebSocketTask(const std::string& loop, const std::string& data, bool binary);
    static std::string frontWebSocketRecvTask(const std::string& loop);
    static std::string frontWebSocketRecvTaskType(const std::string& loop, const std::string& eventId);
    static std::string frontWebSocketRecvTaskContent(const std::string& loop, const std::string& eventId);

    static void setReport(bool report);
    static bool isReport();
    static std::string frontStatRecvTask();
    static std::string frontStatRecvTaskTable(const std::string& recordId);
    static std::string frontStatRecvTaskContent(const std::string& recordId);
};
