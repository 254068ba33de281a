// The network handler: the game's connection to its server. Until the
// account work exists it keeps its pause state and the out-of-sync state the
// server's answers would set; starting, connecting and the per-frame
// delivery do nothing yet.
#pragma once

class NetHandler {
  public:
    static NetHandler* getSingleton();

    void Pause() { paused_ = true; }
    void Resume() { paused_ = false; }
    bool isPaused() const { return paused_; }

    // Start-up: the network kit and its work loops, then the HTTP loop.
    void Start() {}
    void connectHttp() {}
    // Delivers finished network work to its callbacks; called once per frame
    // on the main thread by the overlay.
    void Update() {}

    // Set when the server refused the cached operations; the code says why:
    // kOutSyncUserIdInvalid for an account the server no longer knows, any
    // other value for a record inconsistent with the server's.
    bool isHttpCacheOutSync() const { return outSync_; }
    int getOutSyncCode() const { return outSyncCode_; }
    void clearHttpCacheOutSync() {
        outSync_ = false;
        outSyncCode_ = 0;
    }
    // What a refused cache answer records (tests and the runner stand in for
    // the server until the network kit is wired).
    void setHttpCacheOutSync(int code) {
        outSync_ = true;
        outSyncCode_ = code;
    }

    static constexpr int kOutSyncUserIdInvalid = -999;

  private:
    NetHandler() = default;
    bool paused_ = false;
    bool outSync_ = false;
    int outSyncCode_ = 0;
};
