// VanticQueue: the event service's records on their way to the game server.
// Records wait in a bounded queue (past the cap the oldest is dropped and
// counted) kept in a file of the writable directory, so that what was made
// while the server could not be reached goes out later, also at a later
// launch. The file is a journal a thread of the queue's own appends to and
// syncs: each record a line as it comes, each stored batch a line naming
// its last record; only when nothing waits or most of its lines are spent
// is it replaced, whole, by the records still waiting. The game thread never waits for the
// disk. Every few seconds, or as soon as a batch is full, one batch goes
// out through the post function the program gives (an HTTP loop that answers
// on a later frame); nothing ever waits for it. A batch the server refuses
// or that does not arrive stays queued and is tried again after a pause
// that doubles up to a minute. Owned by the program; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class VanticQueue {
  public:
    struct Settings {
        std::string file;  // "" keeps the queue in memory only
        // Begins the id of every record made by this queue (the program
        // gives the device and the launch), so that the server keeps a
        // batch resent after a lost answer only once.
        std::string idPrefix;
        std::size_t cap = 2000;
        std::size_t batch = 50;
        float intervalSeconds = 5.0f;
        float maxRetrySeconds = 60.0f;
        // The build's version, told with every batch ("": not told).
        std::string version{};
    };
    // Sends the body; `done(true)` once the server has stored it, `done(false)`
    // otherwise. `done` may be called from inside post or on a later frame.
    using Done = std::function<void(bool stored)>;
    using Post = std::function<void(const std::string& body, Done done)>;

    VanticQueue(Settings settings, Post post);
    ~VanticQueue();

    void add(const std::string& table, const std::string& content, std::int64_t timeMs);
    // The frame's time; sends a batch when one is due and none is in flight.
    void tick(float dt);
    // Sends the next batch at once, whatever the interval or the pause after
    // a failure (as the program ends); false when nothing went out: the
    // queue is empty, a batch is already out, or there is no post function.
    bool sendNow();
    // Whether the last batch that came back was refused or lost.
    bool lastBatchFailed() const { return lastFailed_; }

    std::size_t size() const { return records_.size(); }
    // Records dropped because the queue was full, since this queue was made.
    std::size_t dropped() const { return dropped_; }
    bool inFlight() const { return inFlight_; }

    // The body of a batch of the oldest `count` records:
    // {"records":[{"id":…,"table":…,"content":…,"time":…},…],"dropped":N,"version":V}.
    std::string batchBody(std::size_t count) const;

  private:
    struct Record {
        std::uint64_t seq;
        std::string id, table, content;
        std::int64_t timeMs;
    };
    class Journal;
    void load();
    static std::string line(const Record& record);
    void send();
    void finished(std::uint64_t lastSeq, bool stored);

    Settings settings_;
    Post post_;
    std::deque<Record> records_;
    std::uint64_t nextSeq_ = 1;
    std::size_t dropped_ = 0;
    float waited_ = 0.0f;
    float pause_;
    bool inFlight_ = false;
    bool lastFailed_ = false;
    // Cleared by the destructor, so that an answer arriving after the queue
    // is gone does nothing.
    std::shared_ptr<VanticQueue*> self_;
    std::unique_ptr<Journal> journal_;  // null when the queue is in memory only
};
