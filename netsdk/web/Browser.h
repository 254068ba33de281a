// The browser's network under the kit's web build: fetch for HTTP and the
// page's WebSocket, both same-origin with the server that served the page
// when their URLs name it. Everything runs on the page's one thread: a
// call returns at once, and its outcome arrives later from the browser's
// event loop. A handle that is cancelled or closed calls nothing more.
#pragma once

#include <functional>
#include <string>

#include "netsdk/detail/Http.h"

namespace tavi::browser {

using Fetched = std::function<void(HttpResult)>;

// POSTs the request; `done` runs once with the outcome (an answer beyond
// kMaxAnswerBytes, a time-out, no network and no fetch at all, as under
// node, are failures). Returns the fetch's handle.
int fetch(const HttpRequest& request, Fetched done);
// Breaks the fetch off; its `done` never runs.
void cancelFetch(int handle);

struct SocketEvents {
    std::function<void()> opened;
    std::function<void(std::string data)> received;
    // The connection ended: it never opened (`error` says why), or closed
    // (`code` and `reason` from the close frame, 1006 when there was none).
    std::function<void(bool wasOpen, int code, std::string reason, std::string error)> closed;
};

// Connects to a ws:// or wss:// URL, giving up after `connectMs`. Returns
// the socket's handle.
int openSocket(const std::string& url, unsigned connectMs, SocketEvents events);
void sendOnSocket(int handle, const std::string& data, bool binary);
// Starts the close handshake and forgets the socket: its events stop.
void closeSocket(int handle);

// Runs `fn` from the event loop after `ms` milliseconds; 0 runs it after
// the current call. Returns the timer's handle.
long later(double ms, std::function<void()> fn);
void cancelLater(long handle);

}  // namespace tavi::browser
