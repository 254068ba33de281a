// A socket loop as the C interface sees it, whatever carries the connection
// (Boost.Beast natively, the browser's WebSocket in the web build): its
// settings, the queue of outgoing messages with its overstock events, and
// the events of the receive queue.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "netsdk/detail/Sdk.h"

namespace tavi {

// Who is closing the connection: nobody yet, the caller, the application's pause.
enum class Closing { No, Self, Pause };

class SocketLoop : public Loop {
  public:
    SocketLoop(Sdk& sdk, std::string name) : Loop(sdk, std::move(name), LoopType::Socket) {}

    int quit() override { return close(Closing::Self); }
    void hold(bool) override {}
    // A pause closes the connection; the next run after it opens a new one.
    void appPaused(bool paused) override;

    int setTimeout(unsigned connectMs, unsigned idleMs);
    int setThreshold(unsigned rise, unsigned drop, unsigned max);
    int setUrl(const std::string& url);
    // Queues a message; only while the connection is open, and up to the
    // threshold's maximum.
    int post(std::string data, bool binary);

    int queueSize() override;
    void clearQueue() override;
    bool active() const override { return open_.load(); }

  protected:
    using Message = std::pair<std::string, bool>;  // the data, and whether it is binary

    // A message joined the queue (called without the lock).
    virtual void posted() = 0;
    // Closes the connection, if any, reporting it as `how` says.
    virtual int close(Closing how) = 0;
    // The event text of a connection the server closed.
    static std::string closedByServer(int code, const std::string& reason);
    void event(const char* type, std::string content);
    // The oldest message waiting, when there is one.
    bool front(Message& message);
    // The oldest message went out.
    void sent();

    // Settings and the outgoing queue, shared with the caller's thread.
    std::mutex mutex_;
    std::string url_;
    unsigned connectMs_ = 5000;
    unsigned idleMs_ = 30000;
    unsigned rise_ = 64, drop_ = 16, max_ = 1024;
    std::deque<Message> outgoing_;
    bool overstocked_ = false;
    bool appPaused_ = false;

    std::atomic<bool> open_{false};
};

}  // namespace tavi
