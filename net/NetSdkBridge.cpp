/*
 * Sits between the game and the wrapper around the network kit: requests go down at once, while
 * answers come up when update() runs. createTaskLoop() records each loop's name and kind in
 * m_mapTaskLoop, and update() walks that map, giving HTTP answers to the callback stored under
 * their task id and socket events to the listener stored under the loop's name, then passes on
 * statistics records. Nothing is delivered before start(), and answers are collected just for
 * loops created through this class.
 */
#include "net/NetSdkBridge.h"

#include <utility>

#include "engine/Log.h"
#include "net/NetSdkWrapper.h"

namespace tavibridge {

// These texts are compared with the type given to createTaskLoop and are also what the kit
// receives, so both sides depend on their exact spelling.
const char* NetSdkBridge::HttpTaskLoop = "OT_HttpTaskLoop";
const char* NetSdkBridge::CacheTaskLoop = "OT_CacheTaskLoop";
const char* NetSdkBridge::BridgeWsTaskLoop = "OT_BridgeWsTaskLoop";
// Names a queue to count and pop, not a loop to create: createTaskLoop would reject it as an
// unknown type.
const char* NetSdkBridge::Stat_TaskLoop = "ON_StatTaskLoop";

NetSdkBridge* NetSdkBridge::msSingleton = nullptr;

namespace {

void zuLog(const std::string& line) {
    engine::log(engine::LogLevel::Debug, "[zu] " + line);
}

void zuWarn(const std::string& line) {
    engine::log(engine::LogLevel::Warning, "[zu] " + line);
}

}  // namespace

NetSdkBridge::NetSdkBridge() {
    msSingleton = this;
}

NetSdkBridge::~NetSdkBridge() {
    // Quitting first means the kit is shut down even if the owner never called onApplicationQuit.
    if (m_bStarted) onApplicationQuit();
    // Cleared only if it still points here, so destroying this object leaves a pointer to another
    // instance alone.
    if (msSingleton == this) msSingleton = nullptr;
}

void NetSdkBridge::start(const std::string& package, const std::string& key, const std::string& filesDir) {
    // A second start without a quit in between is ignored, along with its new package, key and
    // directory.
    if (m_bStarted) return;
    NetSdkWrapper::init(package, key, filesDir);
    m_bStarted = true;
    // Set again because onApplicationQuit clears it; without this, a bridge restarted after a quit
    // would not be found through the singleton.
    msSingleton = this;
}

void NetSdkBridge::onApplicationQuit() {
    // Makes a repeated quit harmless, and lets the destructor and an explicit call both use this
    // path.
    if (!m_bStarted) return;
    NetSdkWrapper::destroy();
    m_bStarted = false;
    msSingleton = nullptr;
}

void NetSdkBridge::onApplicationPause(bool paused) {
    if (!m_bStarted) return;
    if (paused)
        NetSdkWrapper::pause();
    else
        NetSdkWrapper::resume();
}

void NetSdkBridge::createTaskLoop(const std::string& type, const std::string& name) {
    // The first creation wins: asking for the same name again does nothing, even with a different
    // type.
    if (_registered(name)) return;
    eTaskLoopType kind = eTaskLoopType_Unknown;
    if (type == HttpTaskLoop)
        kind = eTaskLoopType_Http;
    else if (type == BridgeWsTaskLoop)
        kind = eTaskLoopType_Socket;
    else if (type == CacheTaskLoop)
        kind = eTaskLoopType_Cache;
    // Returning before the map is touched keeps unknown kinds out of it, so update() meets only
    // the three kinds above.
    if (kind == eTaskLoopType_Unknown) {
        zuWarn("unknown task loop type.");
        return;
    }
    NetSdkWrapper::createTaskLoop(type, name);
    // The kind is kept so that update() can pick the right reader. For example, a loop of type
    // "OT_HttpTaskLoop" is stored as eTaskLoopType_Http and goes to _updateHttp, while a cache
    // loop matches neither branch there and is not polled.
    m_mapTaskLoop[name] = kind;
}

void NetSdkBridge::destroyTaskLoop(const std::string& name) {
    if (!_registered(name)) return;
    NetSdkWrapper::destroyTaskLoop(name);
    // Once the name is gone, update() stops polling the loop, and callbacks still waiting for its
    // answers stay uncalled in m_mapHttpCallback.
    m_mapTaskLoop.erase(name);
}

void NetSdkBridge::runTaskLoop(const std::string& name) {
    if (_registered(name)) NetSdkWrapper::runTaskLoop(name);
}

void NetSdkBridge::quitTaskLoop(const std::string& name) {
    if (_registered(name)) NetSdkWrapper::quitTaskLoop(name);
}

void NetSdkBridge::pauseTaskLoop(const std::string& name) {
    if (_registered(name)) NetSdkWrapper::pauseTaskLoop(name);
}

void NetSdkBridge::resumeTaskLoop(const std::string& name) {
    if (_registered(name)) NetSdkWrapper::resumeTaskLoop(name);
}

void NetSdkBridge::addHttpHeader(const std::string& loop, int type, const std::string& name,
                                 const std::string& value) {
    if (_registered(loop)) NetSdkWrapper::addHttpHeader(loop, type, name, value);
}

void NetSdkBridge::clearHttpHeader(const std::string& loop, int type) {
    if (_registered(loop)) NetSdkWrapper::clearHttpHeader(loop, type);
}

void NetSdkBridge::setHttpTimeout(const std::string& loop, int connectMs, int totalMs) {
    if (_registered(loop)) NetSdkWrapper::setHttpTimeout(loop, connectMs, totalMs);
}

int NetSdkBridge::getTaskLoopQueueSize(const std::string& loop) {
    // An unregistered loop reports 0, the same as an empty one, so 0 doesn't prove that the loop
    // exists.
    return _registered(loop) ? NetSdkWrapper::getTaskLoopQueueSize(loop) : 0;
}

std::string NetSdkBridge::postHttpTask(const std::string& loop, int type, const std::string& url,
                                       const char* body, int length, HttpCallback callback, bool cached) {
    return _post(false, loop, type, url, body, length, std::move(callback), cached);
}

std::string NetSdkBridge::postImmediateHttpTask(const std::string& loop, int type, const std::string& url,
                                                const char* body, int length, HttpCallback callback,
                                                bool cached) {
    return _post(true, loop, type, url, body, length, std::move(callback), cached);
}

// Common path of both posts. An uncached task stores its callback under the task id until
// _invokeHttpCallback finds it there; a cached one is answered on the spot. The loop's
// registration isn't checked here, but update() polls registered loops only, so the loop must have
// been created first for an uncached callback to be reached.
std::string NetSdkBridge::_post(bool immediate, const std::string& loop, int type, const std::string& url,
                                const char* body, int length, HttpCallback callback, bool cached) {
    const std::string taskId =
        immediate ? NetSdkWrapper::postImmediateHttpTask_Array(loop, type, url, body, length, cached)
                  : NetSdkWrapper::postHttpTask_Array(loop, type, url, body, length, cached);
    if (!cached) {
        // A refused task registers under the empty id and is never answered,
        // so the caller's state stays where it was.
        if (m_mapHttpCallback.count(taskId))
            zuWarn("duplication http task id = " + taskId);
        else
            m_mapHttpCallback.emplace(taskId, std::move(callback));
    } else if (callback) {
        // For a cached task the callback runs inside the post, before the caller has the returned
        // id. The response carries success but no id, content or result code from the kit, so it
        // says nothing of the server's answer.
        HttpResponse* response = new HttpResponse();
        response->m_bSuccess = true;
        callback(response);
        // The response lives only as long as the call; a callback that needs its content later
        // must copy it.
        delete response;
    }
    return taskId;
}

bool NetSdkBridge::isHttpCacheOutSync() {
    return NetSdkWrapper::isHttpCacheOutSync();
}
void NetSdkBridge::clearHttpCacheOutSync() {
    NetSdkWrapper::clearHttpCacheOutSync();
}
int NetSdkBridge::getOutSyncCode() {
    return NetSdkWrapper::getOutSyncCode();
}
void NetSdkBridge::setHttpCacheSendable(bool sendable) {
    NetSdkWrapper::setHttpCacheSendable(sendable);
}
void NetSdkBridge::setSyncUrl(const std::string& url) {
    NetSdkWrapper::setSyncUrl(url);
}
void NetSdkBridge::addCacheHeader(const std::string& name, const std::string& value) {
    NetSdkWrapper::addCacheHeader(name, value);
}
void NetSdkBridge::clearCacheHeader() {
    NetSdkWrapper::clearCacheHeader();
}
void NetSdkBridge::setAccountToken(const std::string& token) {
    NetSdkWrapper::setAccountToken(token);
}
void NetSdkBridge::switchAccount(const std::string& userId) {
    NetSdkWrapper::switchAccount(userId);
}
bool NetSdkBridge::needFix(const std::string& userId) {
    return NetSdkWrapper::needFix(userId);
}

void NetSdkBridge::setStatReport(bool report) {
    NetSdkWrapper::setReport(report);
}

void NetSdkBridge::setWsCallBackListener(const std::string& loop, SocketListener* listener) {
    // Passing null unregisters the loop's listener. The bridge stores the bare pointer and doesn't
    // delete it, so the owner must unregister a listener before destroying it.
    if (listener)
        m_mapSocketListener[loop] = listener;
    else
        m_mapSocketListener.erase(loop);
}

void NetSdkBridge::setWsUrl(const std::string& loop, const std::string& url) {
    NetSdkWrapper::setWebSocketUrl(loop, url);
}

void NetSdkBridge::setWsTimeout(const std::string& loop, unsigned connectMs, unsigned idleMs) {
    NetSdkWrapper::setWebSocketTimeout(loop, connectMs, idleMs);
}

void NetSdkBridge::setWsThreshold(const std::string& loop, unsigned rise, unsigned drop, unsigned max) {
    NetSdkWrapper::setWebSocketThreshold(loop, rise, drop, max);
}

void NetSdkBridge::postWsTask(const std::string& loop, const std::string& data, bool binary) {
    // Data for an inactive loop is dropped without a log line or a result, so callers must track
    // the open state themselves.
    if (NetSdkWrapper::isTaskLoopActive(loop)) NetSdkWrapper::postWebSocketTask(loop, data, binary);
}

void NetSdkBridge::update() {
    if (!m_bStarted) return;
    // A callback may create or destroy loops: find the next loop by name
    // after each one rather than keep an iterator across the calls.
    for (auto it = m_mapTaskLoop.begin(); it != m_mapTaskLoop.end();) {
        // Copied, not referenced: a callback that destroys this loop also frees the key in the
        // map.
        const std::string name = it->first;
        const eTaskLoopType type = it->second;
        if (type == eTaskLoopType_Http)
            _updateHttp(name);
        else if (type == eTaskLoopType_Socket)
            _updateWs(name);
        // Works even if the loop just handled was erased. With "Kyx_Cache" and "Kyx_Http", the
        // step after "Kyx_Cache" finds "Kyx_Http". A loop added by a callback is polled in this
        // same pass if its name sorts later, otherwise at the next update.
        it = m_mapTaskLoop.upper_bound(name);
    }
    _updateStat();
}

void NetSdkBridge::_updateHttp(const std::string& loop) {
    // Counted once, so answers that arrive while the callbacks run wait for the next update
    // instead of prolonging this one.
    const int count = NetSdkWrapper::getRecvTaskCount(loop);
    for (int i = 0; i < count; ++i) {
        HttpResponse* response = new HttpResponse();
        response->m_sTaskId = NetSdkWrapper::frontHttpRecvTask(loop);
        // Content is read only on success and the error text only on failure; the result code is
        // read either way.
        if (NetSdkWrapper::frontHttpRecvTaskSuccess(loop, response->m_sTaskId)) {
            response->m_bSuccess = true;
            response->m_sContent = NetSdkWrapper::frontHttpRecvTaskContent(loop, response->m_sTaskId);
            response->m_llResultCode = NetSdkWrapper::frontHttpRecvTaskResultCode(loop, response->m_sTaskId);
        } else {
            response->m_bSuccess = false;
            response->m_llResultCode = NetSdkWrapper::frontHttpRecvTaskResultCode(loop, response->m_sTaskId);
            response->m_sError = NetSdkWrapper::frontHttpRecvTaskError(loop, response->m_sTaskId);
        }
        // Popped after all the reads, which need the task at the front, and before the callback,
        // so code run from there doesn't find this answer still queued.
        NetSdkWrapper::popRecvTask(loop);
        _invokeHttpCallback(response);
    }
}

// Takes ownership of the response and deletes it on both paths, so neither the caller nor the
// callback may use it afterwards.
void NetSdkBridge::_invokeHttpCallback(HttpResponse* response) {
    auto found = m_mapHttpCallback.find(response->m_sTaskId);
    // An answer whose id has no stored entry is dropped silently; this differs from an entry
    // holding an empty callback, which is logged below.
    if (found == m_mapHttpCallback.end()) {
        delete response;
        return;
    }
    // Taken out first: the callback may post further tasks.
    HttpCallback callback = std::move(found->second);
    // Erased before the call, so each stored callback runs at most once, and changes the callback
    // makes to the map can't invalidate found.
    m_mapHttpCallback.erase(found);
    if (!callback)
        zuWarn("no http callback, req task guid = " + response->m_sTaskId);
    else
        callback(response);
    delete response;
}

// Returns true when the loop was run again, in which case _updateWs skips the listener's error or
// close notice.
bool NetSdkBridge::_tryReconnect(const std::string& loop, SocketListener* listener,
                                 const std::string& reason) {
    // Allows one attempt per count. Starting from 0, the first failure raises the count to 1 and
    // asks the listener with times = 1; a second failure finds 1 and returns false, so the
    // listener is told of it. The count belongs to the bridge, not to a loop, so socket loops
    // share it.
    if (m_nReconnectTimes >= 1) return false;
    // Raised before the listener is asked, so a refusal uses up the attempt as well.
    ++m_nReconnectTimes;
    if (!listener->preSocketTryReconnect(loop, reason, m_nReconnectTimes)) return false;
    zuLog("ws reconnect, times = " + std::to_string(m_nReconnectTimes) + ", reason = " + reason);
    runTaskLoop(loop);
    return true;
}

void NetSdkBridge::_updateWs(const std::string& loop) {
    const int count = NetSdkWrapper::getRecvTaskCount(loop);
    if (count <= 0) return;
    auto found = m_mapSocketListener.find(loop);
    if (found == m_mapSocketListener.end() || !found->second) {
        zuWarn("no socket listener for '" + loop + "'");
        // Events are discarded when nobody listens; otherwise they would pile up and reach a
        // listener registered later as stale news.
        for (int i = 0; i < count; ++i) NetSdkWrapper::popRecvTask(loop);
        return;
    }
    // Looked up once for the whole batch, so a listener must stay alive until the batch ends, even
    // if it unregisters itself in one of these calls.
    SocketListener* listener = found->second;
    for (int i = 0; i < count; ++i) {
        const std::string id = NetSdkWrapper::frontWebSocketRecvTask(loop);
        const std::string type = NetSdkWrapper::frontWebSocketRecvTaskType(loop, id);
        const std::string content = NetSdkWrapper::frontWebSocketRecvTaskContent(loop, id);
        // The three strings above are copies, so the event can be popped before the listener runs.
        NetSdkWrapper::popRecvTask(loop);
        if (type == "OT_WsOpenRST") {
            zuLog("OT_WsOpenRST");
            listener->onSocketOpend(loop);
        } else if (type == "OT_WsConnectErrorRST") {
            // continue moves to the next event without onSocketConnectError: while a retry is
            // under way the listener knows only of the preSocketTryReconnect call.
            if (_tryReconnect(loop, listener, "WsConnectError")) continue;
            zuLog("OT_WsConnectErrorRST");
            listener->onSocketConnectError(loop);
        } else if (type == "OT_WsCloseSelfRST") {
            zuLog("OT_WsCloseSelfRST");
            listener->onSocketClosedBySelf(loop);
        } else if (type == "OT_WsClosePauseRST") {
            zuLog("OT_WsClosePauseRST");
            listener->onSocketClosedByPause(loop);
        } else if (type == "OT_WsCloseTimeoutRST") {
            zuLog("OT_WsCloseTimeoutRST");
            listener->onSocketClosedByTimeout(loop);
        } else if (type == "OT_WsCloseElseRST") {
            // Here the close reason is the event's content, whereas a connect error uses a fixed
            // text. Closes by self, pause or timeout don't try to reconnect.
            if (_tryReconnect(loop, listener, content)) continue;
            zuLog("OT_WsCloseElseRST, reason = " + content);
            listener->onSocketClosedByElse(loop, content);
        } else if (type == "OT_WsOverstockRiseRST") {
            zuLog("OT_WsOverstockRiseRST");
            listener->onSocketOverstockRise(loop);
        } else if (type == "OT_WsOverstockDropRST") {
            zuLog("OT_WsOverstockDropRST");
            listener->onSocketOverstockDrop(loop);
        } else {
            // Any type not matched above is treated as received data, so a new control event needs
            // its own branch or its content reaches the game as a message. The pointer is valid
            // only during the call.
            listener->onSocketRecieveData(loop, content.c_str(), static_cast<int>(content.size()));
        }
    }
}

void NetSdkBridge::_updateStat() {
    // Returns without popping, so while reporting is off or no listener is set the records are
    // left in the queue.
    if (!NetSdkWrapper::isReport() || !m_pStatListener) return;
    const int count = NetSdkWrapper::getRecvTaskCount(Stat_TaskLoop);
    for (int i = 0; i < count; ++i) {
        const std::string id = NetSdkWrapper::frontStatRecvTask();
        const std::string table = NetSdkWrapper::frontStatRecvTaskTable(id);
        const std::string content = NetSdkWrapper::frontStatRecvTaskContent(id);
        m_pStatListener->onStatRecieveData(table, content);
        // Popped after the listener returns, unlike HTTP answers and socket events, so the record
        // is still at the front of the queue during the call.
        NetSdkWrapper::popRecvTask(Stat_TaskLoop);
    }
}

}  // namespace tavibridge
