// The network front of the game: one instance for the life of the process,
// created on first use. It starts the network kit with the game's names,
// keeps the game's two task loops ("Kyx_Http" for requests, "Kyx_Cache" for
// the operation cache), sets their headers from the account state, and
// offers the two ways to send: a game request answered through a callback,
// and a cached operation that the kit delivers on its own. Everything runs
// on the main thread; answers arrive during Update().
#pragma once

#include <string>

#include "net/NetSdkBridge.h"

class NetHandler : public tavibridge::SocketListener, public tavibridge::StatListener {
  public:
    static NetHandler* getSingleton();

    // The game server's base URL (a build setting, or the --server option);
    // set before Start(). Every URL of the game is formed from it.
    static void setServerUrl(const std::string& url);
    static const std::string& getServerUrl();

    static constexpr const char* kHttpLoop = "Kyx_Http";
    static constexpr const char* kCacheLoop = "Kyx_Cache";
    static constexpr const char* kAppKey = "kyx";
    static constexpr const char* kGameId = "1264";
    // The out-of-sync code of an account the server no longer knows; any
    // other code means the record disagrees with the server's.
    static constexpr int kOutSyncUserIdInvalid = -999;

    void Start();
    void connectHttp();
    void connectCache();
    void disconnectHttp();
    // Destroys the task loops, joining their threads (a request in flight is
    // abandoned), and stops the kit; Start() may begin again afterwards.
    void Quit();
    void Pause();
    void Resume();
    // Between Pause and Resume: the task loops hold their requests.
    bool isPaused() const { return m_bPaused; }
    // The per-frame poll, from the overlay.
    void Update();

    // The guest login's headers (the game always passes 0).
    void setLoginHttpHeader(int eUdidType);
    // The game requests' headers and the cache headers.
    void setGameHttpHeader();

    std::string postImmediateHttpTask(const std::string& loop, int type, const std::string& url,
                                      const char* body, int length, tavibridge::HttpCallback callback,
                                      bool cached);
    std::string postHttpTask(const std::string& loop, int type, const std::string& url, const char* body,
                             int length, tavibridge::HttpCallback callback, bool cached);
    void addHttpHeader(const std::string& loop, int type, const std::string& name, const std::string& value);
    void clearHttpHeader(const std::string& loop, int type);
    void setHttpTimeout(const std::string& loop, int connectMs, int totalMs);

    // A game request to the base URL + "/kyx/operation" with header
    // "requestKey" = key, answered through the callback.
    std::string postGameImmediateHttpTask(int type, const std::string& key, const char* body, int length,
                                          tavibridge::HttpCallback callback);
    // A cached operation under its path ("/ruby"); its task id, or "" when
    // it was refused (no account token yet, or the kit refused it).
    std::string postCachedHttpTask(int type, const std::string& path, const char* body, int length);
    // The same, storing the account's record text with the operation in one
    // step (see tavi_postCachedTask).
    std::string postCachedHttpTask(int type, const std::string& path, const std::string& body,
                                   const std::string& record);

    bool isHttpCacheOutSync();
    void clearHttpCacheOutSync();
    int getOutSyncCode();
    void setHttpCacheSendable(bool sendable);
    void switchAccount(const std::string& userId);
    bool needFix(const std::string& userId);
    void setAccountToken(const std::string& token);
    // Cached operations of the current account still waiting in the kit.
    int getCachePending();

    bool isSocketOpen() const { return m_bSocketOpen; }
    tavibridge::NetSdkBridge* bridge() { return m_pBridge; }

    // StatListener: forwards the kit's records to the event service.
    void onStatRecieveData(const std::string& table, const std::string& content) override;
    // SocketListener.
    void onSocketOpend(const std::string& loop) override;
    void onSocketClosedBySelf(const std::string& loop) override;
    void onSocketClosedByPause(const std::string& loop) override;
    void onSocketClosedByTimeout(const std::string& loop) override;
    void onSocketClosedByElse(const std::string& loop, const std::string& reason) override;
    void onSocketConnectError(const std::string& loop) override;
    void onSocketOverstockRise(const std::string& loop) override;
    void onSocketOverstockDrop(const std::string& loop) override;
    bool preSocketTryReconnect(const std::string& loop, const std::string& reason, int times) override;
    void onSocketRecieveData(const std::string& loop, const char* data, int length) override;

    ~NetHandler() override;

  private:
    NetHandler();

    bool m_bSocketOpen = false;
    bool m_bPaused = false;
    tavibridge::NetSdkBridge* m_pBridge = nullptr;
    bool m_bWritable = false;
    std::string m_sOperationUrl;
};
