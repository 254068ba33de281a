// Socket loops in the browser: one WebSocket of the page each. Every change
// of the connection and every message received becomes an event in the
// loop's receive queue, as natively; a close asked for by the caller is
// reported at once and the browser finishes the handshake on its own. The
// browser answers the server's pings itself and shows them to nobody, so
// the idle time-out is the browser's own; the connect time-out is the kit's.
#include "netsdk/detail/SocketLoop.h"
#include "netsdk/tavi.h"
#include "netsdk/web/Browser.h"

namespace tavi {

namespace {

class BrowserSocketLoop final : public SocketLoop {
  public:
    BrowserSocketLoop(Sdk& sdk, std::string name) : SocketLoop(sdk, std::move(name)) {}
    ~BrowserSocketLoop() override {
        if (socket_) browser::closeSocket(socket_);
    }

    int run() override {
        if (socket_) return TAVI_OK;
        std::string url;
        unsigned connectMs = 0;
        {
            std::lock_guard lock(mutex_);
            if (appPaused_) return TAVI_E_STATE;
            url = url_;
            connectMs = connectMs_;
            outgoing_.clear();
            overstocked_ = false;
        }
        if (url.rfind("ws://", 0) != 0 && url.rfind("wss://", 0) != 0) {
            event("OT_WsConnectErrorRST", "not a ws:// or wss:// URL");
            return TAVI_OK;
        }
        browser::SocketEvents events;
        events.opened = [this] {
            open_ = true;
            event("OT_WsOpenRST", {});
            posted();
        };
        events.received = [this](std::string data) { event("OT_WsDataRST", std::move(data)); };
        events.closed = [this](bool wasOpen, int code, std::string reason, std::string error) {
            socket_ = 0;
            open_ = false;
            if (!wasOpen) return event("OT_WsConnectErrorRST", std::move(error));
            event("OT_WsCloseElseRST", closedByServer(code, reason));
        };
        socket_ = browser::openSocket(url, connectMs, std::move(events));
        return TAVI_OK;
    }

  private:
    // Everything waiting goes to the browser, which buffers it.
    void posted() override {
        if (!socket_ || !open_.load()) return;
        Message message;
        while (front(message)) {
            browser::sendOnSocket(socket_, message.first, message.second);
            sent();
        }
    }

    int close(Closing how) override {
        if (!socket_) return TAVI_OK;
        browser::closeSocket(socket_);
        socket_ = 0;
        open_ = false;
        event(how == Closing::Self ? "OT_WsCloseSelfRST" : "OT_WsClosePauseRST", {});
        return TAVI_OK;
    }

    int socket_ = 0;
};

}  // namespace

std::shared_ptr<Loop> makeSocketLoop(Sdk& sdk, const std::string& name) {
    return std::make_shared<BrowserSocketLoop>(sdk, name);
}

}  // namespace tavi
