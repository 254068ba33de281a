// VersusPeer: a versus match played straight with the other side's program,
// without the game server's relay. The two sides exchange the relay's own
// match messages (docs/protocol.md), one JSON text a line over a stream
// socket, in step with their frames: a side ends each frame's lines with a
// line "frame", and before going on waits until the other side is no more
// than `lag` frames behind. Both sides thus see every message on the same
// frame of their own, whatever either machine's speed, and a match between
// two seeded programs plays the same way every time.
//
// Main thread only; it runs from a frame listener of the director. The
// callbacks may destroy the peer.
#pragma once

#include <functional>
#include <memory>
#include <string>

class VersusPeer {
  public:
    using Receive = std::function<void(const std::string& text)>;
    using Lost = std::function<void(const std::string& why)>;

    // Takes `fd` (closed by the destructor). `lag`: frames the other side
    // may be behind; `waitMs`: how long it may take to catch up before it
    // counts as lost, `firstWaitMs` for its first frame (its start-up).
    VersusPeer(int fd, int lag, int waitMs, int firstWaitMs);
    virtual ~VersusPeer();
    VersusPeer(const VersusPeer&) = delete;
    VersusPeer& operator=(const VersusPeer&) = delete;

    void setReceive(Receive receive) { receive_ = std::move(receive); }
    void setLost(Lost lost) { lost_ = std::move(lost); }
    // One message of this frame.
    void post(const std::string& text);

    // The peer of a program started as the versus bot: its standard input
    // and output are one end of a stream socket.
    static std::unique_ptr<VersusPeer> onStandardStreams();

    static constexpr const char* kFrameLine = "frame";
    static constexpr std::size_t kMaxLine = 4096;

  private:
    void frame();
    void fail(const std::string& why);
    // Reads what has arrived, waiting up to `waitMs`; false on the end of
    // the stream or the time-out.
    bool readSome(int waitMs, std::string& why);
    void writeLine(const std::string& line);

    int fd_;
    int lag_, waitMs_, firstWaitMs_;
    long framesSent_ = 0, framesSeen_ = 0;
    std::string buffer_;
    bool failed_ = false;
    bool reported_ = false;
    Receive receive_;
    Lost lost_;
    // Cleared by the destructor: a frame that delivered a line that ended
    // the peer stops touching it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
