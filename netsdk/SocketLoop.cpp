/*
 * Holds outgoing socket messages for a writer and reports queue pressure as events on the receive
 * queue. A message enters through post() while the socket is open; the writer copies it with
 * front() and removes it with sent(), so it stays queued while it is being written. The rise and
 * drop thresholds share the overstocked_ flag, which keeps the two announcements alternating. The
 * free functions at the end check the loop's type before they cast it down.
 */
#include "netsdk/detail/SocketLoop.h"

#include "netsdk/tavi.h"

namespace tavi {

// Zero leaves that time-out as it was, so one can be changed without knowing the other.
int SocketLoop::setTimeout(unsigned connectMs, unsigned idleMs) {
    std::lock_guard lock(mutex_);
    if (connectMs) connectMs_ = connectMs;
    if (idleMs) idleMs_ = idleMs;
    return TAVI_OK;
}

// Needs drop < rise <= max. A rise above max could never be reached, as post() stops at max: with
// rise 4 and max 4 the fourth message still announces the rise.
int SocketLoop::setThreshold(unsigned rise, unsigned drop, unsigned max) {
    if (drop >= rise || rise > max) return TAVI_E_ARGUMENT;
    std::lock_guard lock(mutex_);
    rise_ = rise;
    drop_ = drop;
    max_ = max;
    return TAVI_OK;
}

int SocketLoop::setUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    url_ = url;
    return TAVI_OK;
}

int SocketLoop::post(std::string data, bool binary) {
    if (!open_.load()) return TAVI_E_STATE;
    {
        std::lock_guard lock(mutex_);
        if (outgoing_.size() >= max_) return TAVI_E_STATE;
        outgoing_.emplace_back(std::move(data), binary);
        // Announced under the lock: the writer could otherwise empty the
        // queue and announce the drop first.
        if (!overstocked_ && outgoing_.size() >= rise_) {
            overstocked_ = true;
            event("OT_WsOverstockRiseRST", {});
        }
    }
    posted();
    return TAVI_OK;
}

// The flag is set before the close, and the lock is released first, so close() does not run under
// mutex_.
void SocketLoop::appPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        appPaused_ = paused;
    }
    if (paused) close(Closing::Pause);
}

std::string SocketLoop::closedByServer(int code, const std::string& reason) {
    std::string text = "closed by the server, code " + std::to_string(code);
    if (!reason.empty()) text += ": " + reason;
    return text;
}

int SocketLoop::queueSize() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(outgoing_.size());
}

void SocketLoop::clearQueue() {
    std::lock_guard lock(mutex_);
    outgoing_.clear();
}

void SocketLoop::event(const char* type, std::string content) {
    RecvItem item;
    item.id = sdk_.newTaskId(name_);
    item.success = true;
    item.kind = type;
    item.content = std::move(content);
    received_.push(std::move(item));
}

bool SocketLoop::front(Message& message) {
    std::lock_guard lock(mutex_);
    if (outgoing_.empty()) return false;
    message = outgoing_.front();
    return true;
}

// With rise 100 and drop 20, the rise is announced at 100 messages and the drop only once 20
// remain; sizes in between announce nothing.
void SocketLoop::sent() {
    std::lock_guard lock(mutex_);
    if (!outgoing_.empty()) outgoing_.pop_front();
    if (overstocked_ && outgoing_.size() <= drop_) {
        overstocked_ = false;
        event("OT_WsOverstockDropRST", {});
    }
}

int wsSetTimeout(Loop& loop, unsigned connectMs, unsigned idleMs) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).setTimeout(connectMs, idleMs);
}

int wsSetThreshold(Loop& loop, unsigned rise, unsigned drop, unsigned max) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).setThreshold(rise, drop, max);
}

int wsSetUrl(Loop& loop, const std::string& url) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).setUrl(url);
}

int wsPost(Loop& loop, std::string data, bool binary) {
    if (loop.type() != LoopType::Socket) return TAVI_E_NO_LOOP;
    return static_cast<SocketLoop&>(loop).post(std::move(data), binary);
}

}  // namespace tavi
