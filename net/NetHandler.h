// The network handler: the game's connection to its server. Until the
// account work exists it only keeps its pause state.
#pragma once

class NetHandler {
public:
    static NetHandler* getSingleton();

    void Pause() { paused_ = true; }
    void Resume() { paused_ = false; }
    bool isPaused() const { return paused_; }

private:
    NetHandler() = default;
    bool paused_ = false;
};
