// The bridge over the network kit: which task loops exist, which callback
// waits for which HTTP task, and the per-frame poll that takes finished work
// out of the kit and hands it to callbacks and listeners on the main thread.
// Owned by the network front (NetHandler); one instance per process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace tavibridge {

// One finished HTTP task. The content is set only on success, the error text
// only on failure.
struct HttpResponse {
    std::string m_sTaskId;
    bool m_bSuccess = false;
    std::int64_t m_llResultCode = 0;
    std::string m_sError;
    std::string m_sContent;
};

// Request types: the guest login (no body) and every game request and cached
// operation (a body, with the form and gzip headers). Headers are kept per
// loop and per request type.
enum eHttpReqType {
    eHttpReqType_Login = 0,
    eHttpReqType_Game = 1,
};

enum eTaskLoopType {
    eTaskLoopType_Unknown = 0,
    eTaskLoopType_Http = 1,
    eTaskLoopType_Socket = 2,
    eTaskLoopType_Cache = 4,
};

// Receives the events of a socket loop, on the main thread during the poll.
class SocketListener {
  public:
    virtual void onSocketOpend(const std::string& loop) = 0;
    virtual void onSocketClosedBySelf(const std::string& loop) = 0;
    virtual void onSocketClosedByPause(const std::string& loop) = 0;
    virtual void onSocketClosedByTimeout(const std::string& loop) = 0;
    virtual void onSocketClosedByElse(const std::string& loop, const std::string& reason) = 0;
    virtual void onSocketConnectError(const std::string& loop) = 0;
    virtual void onSocketOverstockRise(const std::string& loop) = 0;
    virtual void onSocketOverstockDrop(const std::string& loop) = 0;
    // Asked before the bridge reconnects on its own; true lets it.
    virtual bool preSocketTryReconnect(const std::string& loop, const std::string& reason, int times) = 0;
    virtual void onSocketRecieveData(const std::string& loop, const char* data, int length) = 0;
    virtual ~SocketListener() = default;
};

// Receives the kit's statistics records.
class StatListener {
  public:
    virtual void onStatRecieveData(const std::string& table, const std::string& content) = 0;
    virtual ~StatListener() = default;
};

// Runs with the finished task; the response is deleted when it returns.
using HttpCallback = std::function<void(HttpResponse*)>;

class NetSdkBridge {
  public:
    static const char* HttpTaskLoop;
    static const char* CacheTaskLoop;
    static const char* BridgeWsTaskLoop;
    static const char* Stat_TaskLoop;

    // The bridge of the process; set by the constructor, cleared when the
    // kit is shut down.
    static NetSdkBridge* msSingleton;

    NetSdkBridge();
    // Shuts the kit down when it still runs.
    ~NetSdkBridge();
    NetSdkBridge(const NetSdkBridge&) = delete;
    NetSdkBridge& operator=(const NetSdkBridge&) = delete;

    // Starts the kit; only the first call does anything.
    void start(const std::string& package, const std::string& key, const std::string& filesDir);
    void onApplicationQuit();
    void onApplicationPause(bool paused);
    bool isStarted() const { return m_bStarted; }

    void createTaskLoop(const std::string& type, const std::string& name);
    // These act only on loops created through the bridge.
    void destroyTaskLoop(const std::string& name);
    void runTaskLoop(const std::string& name);
    void quitTaskLoop(const std::string& name);
    void pauseTaskLoop(const std::string& name);
    void resumeTaskLoop(const std::string& name);
    void addHttpHeader(const std::string& loop, int type, const std::string& name, const std::string& value);
    void clearHttpHeader(const std::string& loop, int type);
    void setHttpTimeout(const std::string& loop, int connectMs, int totalMs);
    // What waits to go out on the loop (for a cache loop, the current
    // account's operations); 0 for a loop the bridge did not create.
    int getTaskLoopQueueSize(const std::string& loop);

    // Posts a request and answers its task id ("" when the kit refused it).
    // Not cached: the callback runs once the answer has arrived, during a
    // later update(). Cached: nothing is waited for; a given callback runs at
    // once with a successful, empty response.
    std::string postHttpTask(const std::string& loop, int type, const std::string& url, const char* body,
                             int length, HttpCallback callback, bool cached);
    std::string postImmediateHttpTask(const std::string& loop, int type, const std::string& url,
                                      const char* body, int length, HttpCallback callback, bool cached);

    bool isHttpCacheOutSync();
    void clearHttpCacheOutSync();
    int getOutSyncCode();
    void setHttpCacheSendable(bool sendable);
    void setSyncUrl(const std::string& url);
    void addCacheHeader(const std::string& name, const std::string& value);
    void clearCacheHeader();
    void setAccountToken(const std::string& token);
    void switchAccount(const std::string& userId);
    bool needFix(const std::string& userId);

    void setStatCallBackListener(StatListener* listener) { m_pStatListener = listener; }
    void setStatReport(bool report);

    void setWsCallBackListener(const std::string& loop, SocketListener* listener);
    void setWsUrl(const std::string& loop, const std::string& url);
    void setWsTimeout(const std::string& loop, unsigned connectMs, unsigned idleMs);
    void setWsThreshold(const std::string& loop, unsigned rise, unsigned drop, unsigned max);
    // Sends only while the loop's connection is open.
    void postWsTask(const std::string& loop, const std::string& data, bool binary);

    // The per-frame poll: finished HTTP tasks, socket events, then the
    // statistics records. Reads only as much as the kit reports waiting.
    void update();

  private:
    bool _registered(const std::string& name) const { return m_mapTaskLoop.count(name) != 0; }
    std::string _post(bool immediate, const std::string& loop, int type, const std::string& url,
                      const char* body, int length, HttpCallback callback, bool cached);
    void _updateHttp(const std::string& loop);
    void _updateWs(const std::string& loop);
    void _updateStat();
    void _invokeHttpCallback(HttpResponse* response);
    // One automatic reconnect in the bridge's life; true when it was made.
    bool _tryReconnect(const std::string& loop, SocketListener* listener, const std::string& reason);

    bool m_bStarted = false;
    std::map<std::string, eTaskLoopType> m_mapTaskLoop;
    std::map<std::string, HttpCallback> m_mapHttpCallback;
    StatListener* m_pStatListener = nullptr;
    std::map<std::string, SocketListener*> m_mapSocketListener;
    int m_nReconnectTimes = 0;
};

}  // namespace tavibridge
