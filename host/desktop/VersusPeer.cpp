/*
 * Keeps two programs in step by exchanging lines over one descriptor. On each frame it sends a
 * frame mark, then reads until the other side is at most lag_ frames behind, and passes the JSON
 * lines it collected to receive_. A failed read or write sets failed_, which frame() reports once
 * through lost_.
 */
#include "host/desktop/VersusPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "engine/Director.h"
#include "engine/Log.h"

VersusPeer::VersusPeer(int fd, int lag, int waitMs, int firstWaitMs)
    : fd_(fd), lag_(lag), waitMs_(waitMs), firstWaitMs_(firstWaitMs) {
    engine::Director::instance().addFrameListener(this, [this](float) { frame(); });
}

VersusPeer::~VersusPeer() {
    *alive_ = false;
    engine::Director::instance().removeFrameListener(this);
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<VersusPeer> VersusPeer::onStandardStreams() {
    // The bot's side waits for each frame of the player's: nothing of its own
    // may run ahead. The player's program may be slow to draw a frame (a
    // window being moved): the bot waits for it rather long.
    const int fd = ::dup(STDIN_FILENO);
    // The descriptor is a duplicate, so the destructor's close leaves standard input itself open.
    // Both directions use it, which needs a two-way stream there.
    if (fd < 0) return nullptr;
    return std::make_unique<VersusPeer>(fd, 0, 30000, 30000);
}

void VersusPeer::post(const std::string& text) {
    if (failed_) return;
    // A line is one message: the JSON writer escapes every line break.
    if (text.size() >= kMaxLine || text.find('\n') != std::string::npos) {
        engine::log(engine::LogLevel::Warning, "[host] versus: a message too long for the peer is dropped");
        return;
    }
    writeLine(text);
}

void VersusPeer::writeLine(const std::string& line) {
    const std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size() && !failed_) {
        // send may take only part of the line, so the loop goes on from done. MSG_NOSIGNAL turns a
        // vanished reader into an error instead of a fatal SIGPIPE; a descriptor that is no socket
        // is written with write.
        ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

bool VersusPeer::readSome(int waitMs, std::string& why) {
    pollfd p{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        why = "the other side stopped answering";
        return false;
    }
    char chunk[4096];
    ssize_t n = 0;
    do {
        n = ::read(fd_, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        why = "the other side is gone";
        return false;
    }
    // A chunk may end in the middle of a line; the rest stays in buffer_ until its line break
    // arrives.
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

void VersusPeer::frame() {
    if (reported_) return;
    writeLine(kFrameLine);
    ++framesSent_;
    std::vector<std::string> lines;
    std::string why;
    // With a lag of 6 the first six frames never wait; the seventh needs one mark from the other
    // side (0 < 7 - 6). With a lag of 0 every frame waits for its counterpart.
    while (!failed_ && framesSeen_ < framesSent_ - lag_) {
        std::size_t end = buffer_.find('\n');
        if (end == std::string::npos) {
            if (buffer_.size() > kMaxLine) {
                why = "the other side sent a line too long";
                failed_ = true;
            } else if (!readSome(framesSeen_ == 0 ? firstWaitMs_ : waitMs_, why)) {
                failed_ = true;
            }
            continue;
        }
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line == kFrameLine) {
            ++framesSeen_;
        } else if (!line.empty() && line.front() == '{') {
            // Anything else the program prints (its result lines) is not
            // the match's.
            lines.push_back(std::move(line));
        }
    }
    // readSome gives a reason whenever it fails, so an empty one means that a write failed.
    if (failed_ && why.empty()) why = "the other side cannot be written to";
    // A callback may destroy this peer. The shared flag and the copied callbacks outlive it, and
    // once the flag is false no member may be touched.
    const std::shared_ptr<bool> alive = alive_;
    Receive receive = receive_;
    Lost lost = lost_;
    for (const std::string& line : lines) {
        if (receive) receive(line);
        if (!*alive) return;
    }
    if (failed_) {
        // Set before the call, so the loss is told once and later frames do nothing. Lines that
        // arrived before the failure have already been delivered.
        reported_ = true;
        if (lost) lost(why);
    }
}
