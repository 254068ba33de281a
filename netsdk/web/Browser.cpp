/*
 * Runs HTTP posts, WebSocket connections and timers on the browser's own functions, and hands
 * their results to C++ callbacks. A call takes a new handle, stores its callback in a C++ table
 * under that handle, then starts the JavaScript half, which later calls an exported C function
 * with the same handle. That function takes ownership of the buffers, looks the callback up and
 * runs it. Both sides drop their entry on cancel or close, so a late answer finds nothing and is
 * ignored. A callback runs after the starting call has returned, so the caller already holds the
 * handle.
 */
#include "netsdk/web/Browser.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

// The JavaScript halves. Each keeps its live handles in a table on Module,
// so that a cancelled or closed one calls back no more; text crosses as
// UTF-8 in memory the C side allocates (tavi_web_alloc) and frees.

// clang-format off
EM_JS(void, tavi_js_fetch, (int handle, const char* url, const char* headers, const char* body, int bodyLength,
                            int timeoutMs, int maxBytes), {
    Module.taviFetches = Module.taviFetches || {};
    var entry = { controller: null, timer: 0 };
    Module.taviFetches[handle] = entry;
    var done = function(status, bytes, error, code) {
        // The entry is gone once the request was answered or cancelled, so whichever of answer,
        // timeout and failure comes first is the only one reported.
        if (Module.taviFetches[handle] !== entry) return;
        delete Module.taviFetches[handle];
        clearTimeout(entry.timer);
        var size = bytes ? bytes.length : 0;
        // One byte more than the data, so an empty answer still gets a real block to free.
        var data = _tavi_web_alloc(size + 1);
        if (size) HEAPU8.set(bytes, data);
        var errorLength = lengthBytesUTF8(error) + 1;
        var errorText = _tavi_web_alloc(errorLength);
        stringToUTF8(error, errorText, errorLength);
        _tavi_web_fetched(handle, status, data, size, errorText, code);
    };
    if (typeof fetch !== 'function' || typeof AbortController !== 'function') {
        // Reported from a timer, not directly, because the caller does not have its handle yet.
        setTimeout(function() { done(0, null, 'this host has no fetch', 2); }, 0);
        return;
    }
    var controller = new AbortController();
    var timedOut = false;
    entry.controller = controller;
    entry.timer = setTimeout(function() { timedOut = true; controller.abort(); }, timeoutMs);
    var list = new Headers();
    var lines = UTF8ToString(headers).split('\n');
    for (var i = 0; i + 1 < lines.length; i += 2) {
        // Lines come in pairs: "A\n1\n" splits into "A", "1" and an empty rest, and the loop stops
        // after one pair. A header the browser rejects throws and is skipped; the others still go
        // out.
        try { list.append(lines[i], lines[i + 1]); } catch (e) { }
    }
    var tooLarge = 'the answer exceeds ' + maxBytes + ' bytes';
    fetch(UTF8ToString(url), { method: 'POST', headers: list, body: HEAPU8.slice(body, body + bodyLength),
                               signal: controller.signal, credentials: 'same-origin', cache: 'no-store' })
        .then(function(response) {
            // Refuses an answer that declares itself too large before its body is read. A missing
            // length counts as 0 and passes here, so the real size is checked again below.
            if (Number(response.headers.get('Content-Length') || 0) > maxBytes) {
                // Reported before the abort: this removes the entry, so nothing the abort sets off
                // can report a second outcome.
                done(0, null, tooLarge, 23);
                controller.abort();
                return;
            }
            return response.arrayBuffer().then(function(buffer) {
                if (buffer.byteLength > maxBytes) done(0, null, tooLarge, 23);
                else done(response.status, new Uint8Array(buffer), "", 0);
            });
        })
        .catch(function(e) {
            // An abort by the timer and a network failure both arrive here as a rejection; the
            // flag tells them apart. The codes end up in curlCode, so they follow libcurl's
            // numbering: 28 for a timeout, 7 for no connection.
            if (timedOut) done(0, null, 'timed out after ' + timeoutMs + ' ms', 28);
            else done(0, null, 'the server could not be reached: ' + e, 7);
        });
});

// The entry goes before the abort, so the rejection that follows is not reported as a failure.
EM_JS(void, tavi_js_cancel_fetch, (int handle), {
    var entry = Module.taviFetches && Module.taviFetches[handle];
    if (!entry) return;
    delete Module.taviFetches[handle];
    clearTimeout(entry.timer);
    if (entry.controller) entry.controller.abort();
});

EM_JS(void, tavi_js_open_socket, (int handle, const char* url, int connectMs), {
    Module.taviSockets = Module.taviSockets || {};
    var entry = { ws: null, opened: false, timer: 0 };
    Module.taviSockets[handle] = entry;
    /* kind: 0 opened, 1 text, 2 binary, 3 closed after opening, 4 never opened */
    var report = function(kind, code, payload) {
        if (Module.taviSockets[handle] !== entry) return;
        // Kinds 3 and 4 are final: the entry goes, and later events of this socket are ignored.
        if (kind >= 3) {
            delete Module.taviSockets[handle];
            clearTimeout(entry.timer);
        }
        // The payload is a string, a byte array or null; null is sent on as empty text.
        var bytes = typeof payload === 'string' ? null : payload;
        var size = bytes ? bytes.length : (payload ? lengthBytesUTF8(payload) : 0);
        var data = _tavi_web_alloc(size + 1);
        if (bytes) HEAPU8.set(bytes, data);
        else stringToUTF8(payload || "", data, size + 1);
        _tavi_web_socket_event(handle, kind, code, data, size);
    };
    var ws;
    try {
        ws = new WebSocket(UTF8ToString(url));
    } catch (e) {
        setTimeout(function() { report(4, 0, 'not a WebSocket URL: ' + e.message); }, 0);
        return;
    }
    entry.ws = ws;
    ws.binaryType = 'arraybuffer';
    entry.timer = setTimeout(function() {
        if (entry.opened) return;
        // Removes the entry first, so the close event caused by the next line is not reported
        // again.
        report(4, 0, 'timed out connecting after ' + connectMs + ' ms');
        try { ws.close(); } catch (e) { }
    }, connectMs);
    ws.onopen = function() {
        entry.opened = true;
        clearTimeout(entry.timer);
        report(0, 0, null);
    };
    ws.onmessage = function(e) {
        if (typeof e.data === 'string') report(1, 0, e.data);
        else report(2, 0, new Uint8Array(e.data));
    };
    ws.onclose = function(e) {
        // Before opening, a close means the attempt failed, so one handler covers both a refused
        // connection and a lost one.
        if (entry.opened) report(3, e.code, e.reason || "");
        else report(4, e.code, 'the connection failed (code ' + e.code + ')');
    };
});

// A message for a closed, unknown or not yet opened socket is dropped silently; callers wait for
// the opened event.
EM_JS(void, tavi_js_send, (int handle, const char* data, int length, int binary), {
    var entry = Module.taviSockets && Module.taviSockets[handle];
    if (!entry || !entry.opened) return;
    if (binary) entry.ws.send(HEAPU8.slice(data, data + length));
    else entry.ws.send(UTF8ToString(data, length));
});

EM_JS(void, tavi_js_close_socket, (int handle), {
    var entry = Module.taviSockets && Module.taviSockets[handle];
    if (!entry) return;
    delete Module.taviSockets[handle];
    clearTimeout(entry.timer);
    try { if (entry.ws) entry.ws.close(1000); } catch (e) { }
});
// clang-format on

namespace tavi::browser {

namespace {

// Shared by requests, sockets and timers, so a number is not used twice among them. The first
// handle is 1.
int lastHandle = 0;

std::map<int, Fetched>& fetches() {
    static std::map<int, Fetched> table;
    return table;
}

std::map<int, SocketEvents>& sockets() {
    static std::map<int, SocketEvents> table;
    return table;
}

// The browser's timer and the function it runs, by the handle given out.
std::map<int, std::pair<long, std::function<void()>>>& timers() {
    static std::map<int, std::pair<long, std::function<void()>>> table;
    return table;
}

// Copies the bytes and frees the buffer that JavaScript allocated. The length is explicit, so the
// data may contain zero bytes.
std::string takeText(char* data, int size) {
    std::string text(data, static_cast<std::size_t>(size));
    std::free(data);
    return text;
}

// "name\nvalue\n" for each header the browser lets a page set: it sends
// Accept-Encoding itself and decompresses the answer on its own.
std::string headerLines(const HeaderList& headers) {
    std::string lines;
    for (const auto& [name, value] : headers) {
        if (sameName(name, "Accept-Encoding")) continue;
        lines += name + "\n" + value + "\n";
    }
    return lines;
}

}  // namespace

int fetch(const HttpRequest& request, Fetched done) {
    const int handle = ++lastHandle;
    fetches().emplace(handle, std::move(done));
    const bool compress = gzipRequested(request.headers);
    const std::string body = compress ? gzipCompress(request.body) : request.body;
    // Even an empty input gives a gzip stream with a header, so empty output here means the
    // compression failed.
    if (compress && body.empty()) {
        // Delivered through a timer to keep the callback out of this call. If the request is
        // cancelled meanwhile, the lookup finds nothing.
        later(0, [handle] {
            auto found = fetches().find(handle);
            if (found == fetches().end()) return;
            Fetched failed = std::move(found->second);
            fetches().erase(found);
            HttpResult result;
            result.curlCode = kTransferBadEncoding;
            result.error = "the request body could not be compressed";
            failed(std::move(result));
        });
        return handle;
    }
    // The temporary strings live only until this call ends, which is enough because the JavaScript
    // copies them before it returns. The total timeout also covers reading the body.
    tavi_js_fetch(handle, request.url.c_str(), headerLines(request.headers).c_str(), body.data(),
                  static_cast<int>(body.size()), static_cast<int>(request.totalTimeoutMs),
                  static_cast<int>(kMaxAnswerBytes));
    return handle;
}

void cancelFetch(int handle) {
    fetches().erase(handle);
    tavi_js_cancel_fetch(handle);
}

int openSocket(const std::string& url, unsigned connectMs, SocketEvents events) {
    const int handle = ++lastHandle;
    sockets().emplace(handle, std::move(events));
    tavi_js_open_socket(handle, url.c_str(), static_cast<int>(connectMs));
    return handle;
}

void sendOnSocket(int handle, const std::string& data, bool binary) {
    tavi_js_send(handle, data.data(), static_cast<int>(data.size()), binary ? 1 : 0);
}

void closeSocket(int handle) {
    sockets().erase(handle);
    tavi_js_close_socket(handle);
}

long later(double ms, std::function<void()> fn) {
    const int handle = ++lastHandle;
    // References into a std::map survive later insertions, so this one stays valid until the
    // timer's id is stored.
    long& timer = timers()[handle].first;
    timers()[handle].second = std::move(fn);
    timer = emscripten_set_timeout(
        [](void* user) {
            auto found = timers().find(static_cast<int>(reinterpret_cast<std::intptr_t>(user)));
            if (found == timers().end()) return;
            // Moved out and erased before it runs, so the function may set new timers or cancel
            // its own handle.
            std::function<void()> fn = std::move(found->second.second);
            timers().erase(found);
            fn();
        },
        ms, reinterpret_cast<void*>(static_cast<std::intptr_t>(handle)));
    return handle;
}

void cancelLater(long handle) {
    auto found = timers().find(static_cast<int>(handle));
    if (found == timers().end()) return;
    emscripten_clear_timeout(found->second.first);
    timers().erase(found);
}

}  // namespace tavi::browser

extern "C" {

EMSCRIPTEN_KEEPALIVE void* tavi_web_alloc(int size) {
    return std::malloc(static_cast<std::size_t>(size));
}

// Both buffers are freed before the lookup, so an answer to a cancelled request does not leak
// them.
EMSCRIPTEN_KEEPALIVE void tavi_web_fetched(int handle, int status, char* body, int size, char* error,
                                           int code) {
    using namespace tavi::browser;
    std::string answer = takeText(body, size);
    std::string why(error);
    std::free(error);
    auto found = fetches().find(handle);
    if (found == fetches().end()) return;
    Fetched done = std::move(found->second);
    fetches().erase(found);
    tavi::HttpResult result;
    if (code == 0) {
        result.completed = true;
        result.status = status;
        result.body = std::move(answer);
        // A refused status still counts as a completed transfer: 404 keeps its body and gets the
        // error "HTTP 404".
        if (!result.success()) result.error = "HTTP " + std::to_string(status);
    } else {
        result.curlCode = code;
        result.error = std::move(why);
    }
    done(std::move(result));
}

EMSCRIPTEN_KEEPALIVE void tavi_web_socket_event(int handle, int kind, int code, char* data, int size) {
    using namespace tavi::browser;
    std::string payload = takeText(data, size);
    auto found = sockets().find(handle);
    if (found == sockets().end()) return;
    // Copies: a handler may close the socket, which drops its entry.
    if (kind == 0) {
        if (auto opened = found->second.opened) opened();
    } else if (kind == 1 || kind == 2) {
        if (auto received = found->second.received) received(std::move(payload));
    } else {
        // Taken out of the table before the call, so the handler may open a new socket or close
        // this handle again.
        SocketEvents events = std::move(found->second);
        sockets().erase(found);
        if (events.closed) {
            // The text is the close reason for a connection that had opened, and the error for one
            // that never did.
            if (kind == 3)
                events.closed(true, code, std::move(payload), {});
            else
                events.closed(false, code, {}, std::move(payload));
        }
    }
}

}  // extern "C"
