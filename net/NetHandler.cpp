/*
 * Runs the game's HTTP traffic through one NetSdkBridge with two task loops, one for requests and
 * one for cached operations. Start must come first, as it creates the loops that connectHttp and
 * connectCache then run; disconnectHttp ends them and Quit destroys them. The header setters fill
 * per-type header sets from hGameControl, and later posts of that type use them, so the headers
 * must be set before posting. The bridge reports statistics and socket events back through the
 * on... callbacks, and the statistics go on to ReportUtil.
 */
#include "net/NetHandler.h"

#include <algorithm>
#include <cctype>

#include "analytics/ReportUtil.h"
#include "engine/Log.h"
#include "native/NativeUtil.h"
#include "net/NetSdkWrapper.h"
#include "progress/hGameControl.h"
#include "util/Globals.h"

#ifndef VORTALIN_SERVER_URL
#define VORTALIN_SERVER_URL "http://127.0.0.1:8787"
#endif

namespace {

// Held inside a function so that the string is built on first use, whatever the order in which
// static objects of other files are initialised.
std::string& serverUrl() {
    static std::string url = VORTALIN_SERVER_URL;
    return url;
}

constexpr const char* kRequestKeyCache = "1003";

void wsLog(const std::string& line) {
    engine::log(engine::LogLevel::Debug, "[ws] " + line);
}

}  // namespace

NetHandler* NetHandler::getSingleton() {
    // Destroyed at process exit, which shuts the kit down.
    static NetHandler handler;
    return &handler;
}

void NetHandler::setServerUrl(const std::string& url) {
    std::string trimmed = url;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    serverUrl() = trimmed;
}

const std::string& NetHandler::getServerUrl() {
    return serverUrl();
}

NetHandler::NetHandler() : m_pBridge(new tavibridge::NetSdkBridge()) {}

NetHandler::~NetHandler() {
    delete m_pBridge;
    m_pBridge = nullptr;
}

void NetHandler::Start() {
    // Read once here; onStatRecieveData adds this stored value to the cache reports, so a later
    // change of the permission does not show in them.
    m_bWritable = NativeUtil::isWritable();
    // The listener is set before start() so that it is in place for whatever the kit reports while
    // starting.
    m_pBridge->setStatCallBackListener(this);
    m_pBridge->start(NativeUtil::getPackageName(), kAppKey, NativeUtil::getFilesDir());
    m_pBridge->createTaskLoop(tavibridge::NetSdkBridge::HttpTaskLoop, kHttpLoop);
    m_pBridge->createTaskLoop(tavibridge::NetSdkBridge::CacheTaskLoop, kCacheLoop);
}

void NetHandler::connectHttp() {
    m_pBridge->runTaskLoop(kHttpLoop);
}

void NetHandler::connectCache() {
    // Sending is switched off before the loop runs, so cached operations wait until
    // setHttpCacheSendable(true). The sync address is also set before the loop can need it.
    m_pBridge->setHttpCacheSendable(false);
    m_pBridge->setSyncUrl(getServerUrl() + "/kyx/operation");
    m_pBridge->runTaskLoop(kCacheLoop);
}

void NetHandler::disconnectHttp() {
    // Takes the loops down in the reverse of the order in which Start creates them, as Quit does.
    m_pBridge->quitTaskLoop(kCacheLoop);
    m_pBridge->quitTaskLoop(kHttpLoop);
}

void NetHandler::Quit() {
    m_pBridge->destroyTaskLoop(kCacheLoop);
    m_pBridge->destroyTaskLoop(kHttpLoop);
    m_pBridge->onApplicationQuit();
}

void NetHandler::Pause() {
    m_bPaused = true;
    m_pBridge->onApplicationPause(true);
}

void NetHandler::Resume() {
    m_bPaused = false;
    m_pBridge->onApplicationPause(false);
}

void NetHandler::Update() {
    m_pBridge->update();
}

void NetHandler::setLoginHttpHeader(int eUdidType) {
    (void)eUdidType;
    const hGameControl* control = hGameControl::getInstance();
    // Both sets are cleared, not just the login one, so no token of an earlier account stays
    // behind. Game posts need setGameHttpHeader again after this.
    m_pBridge->clearHttpHeader(kHttpLoop, tavibridge::eHttpReqType_Login);
    m_pBridge->clearHttpHeader(kHttpLoop, tavibridge::eHttpReqType_Game);
    const int type = tavibridge::eHttpReqType_Login;
    m_pBridge->addHttpHeader(kHttpLoop, type, "device", NativeUtil::getDeviceId());
    m_pBridge->addHttpHeader(kHttpLoop, type, "platform", "11");
    // The time is taken now and not when the request goes out, so set these headers anew for each
    // login.
    m_pBridge->addHttpHeader(kHttpLoop, type, "timestamp", std::to_string(NativeUtil::getCurrentTimestamp()));
    m_pBridge->addHttpHeader(kHttpLoop, type, "scene", control->getLoginScene());
    m_pBridge->addHttpHeader(kHttpLoop, type, "protocol", "1");
    m_pBridge->addHttpHeader(kHttpLoop, type, "gameid", kGameId);
    m_pBridge->addHttpHeader(kHttpLoop, type, "platformkind", "1");
}

void NetHandler::setGameHttpHeader() {
    const hGameControl* control = hGameControl::getInstance();
    const std::string version = std::to_string(NativeUtil::getVersionCode());
    const std::string& token = control->getToken();
    const std::string& userId = control->getUserId();
    m_pBridge->clearHttpHeader(kHttpLoop, tavibridge::eHttpReqType_Login);
    m_pBridge->clearHttpHeader(kHttpLoop, tavibridge::eHttpReqType_Game);
    const int type = tavibridge::eHttpReqType_Game;
    m_pBridge->addHttpHeader(kHttpLoop, type, "Content-Type",
                             "application/x-www-form-urlencoded;charset=UTF-8");
    m_pBridge->addHttpHeader(kHttpLoop, type, "Content-Encoding", "gzip");
    m_pBridge->addHttpHeader(kHttpLoop, type, "Accept-Encoding", "gzip");
    m_pBridge->addHttpHeader(kHttpLoop, type, "Connection", "keep-alive");
    m_pBridge->addHttpHeader(kHttpLoop, type, "version", version);
    m_pBridge->addHttpHeader(kHttpLoop, type, "protocolVer", "1");
    m_pBridge->addHttpHeader(kHttpLoop, type, "channelId", ChannelId);
    m_pBridge->addHttpHeader(kHttpLoop, type, "scene", control->getLoginScene());
    m_pBridge->addHttpHeader(kHttpLoop, type, "gameid", kGameId);
    // Without a login these are empty, and the header is then left out rather than sent with an
    // empty value. After a login, call this method again so that the token gets in.
    if (!token.empty()) m_pBridge->addHttpHeader(kHttpLoop, type, "token", token);
    if (!userId.empty()) m_pBridge->addHttpHeader(kHttpLoop, type, "userId", userId);

    // Cached operations have a header set of their own, rebuilt here so that both carry the same
    // version, token and user. Their requestKey is the fixed kRequestKeyCache, while
    // postGameImmediateHttpTask sets one per request.
    m_pBridge->clearCacheHeader();
    m_pBridge->addCacheHeader("version", version);
    m_pBridge->addCacheHeader("protocolVer", "1");
    m_pBridge->addCacheHeader("channelId", ChannelId);
    m_pBridge->addCacheHeader("requestKey", kRequestKeyCache);
    m_pBridge->addCacheHeader("scene", control->getLoginScene());
    m_pBridge->addCacheHeader("gameid", kGameId);
    if (!token.empty()) m_pBridge->addCacheHeader("token", token);
    if (!userId.empty()) m_pBridge->addCacheHeader("userId", userId);
}

std::string NetHandler::postImmediateHttpTask(const std::string& loop, int type, const std::string& url,
                                              const char* body, int length, tavibridge::HttpCallback callback,
                                              bool cached) {
    return m_pBridge->postImmediateHttpTask(loop, type, url, body, length, std::move(callback), cached);
}

std::string NetHandler::postHttpTask(const std::string& loop, int type, const std::string& url,
                                     const char* body, int length, tavibridge::HttpCallback callback,
                                     bool cached) {
    return m_pBridge->postHttpTask(loop, type, url, body, length, std::move(callback), cached);
}

void NetHandler::addHttpHeader(const std::string& loop, int type, const std::string& name,
                               const std::string& value) {
    m_pBridge->addHttpHeader(loop, type, name, value);
}

void NetHandler::clearHttpHeader(const std::string& loop, int type) {
    m_pBridge->clearHttpHeader(loop, type);
}

void NetHandler::setHttpTimeout(const std::string& loop, int connectMs, int totalMs) {
    m_pBridge->setHttpTimeout(loop, connectMs, totalMs);
}

std::string NetHandler::postGameImmediateHttpTask(int type, const std::string& key, const char* body,
                                                  int length, tavibridge::HttpCallback callback) {
    // Built on the first game post and then kept. setServerUrl does not touch it, so the server
    // address must be set before that post.
    if (m_sOperationUrl.empty()) m_sOperationUrl = getServerUrl() + "/kyx/operation";
    // Headers belong to the loop and the type, not to a single request, so the key is written
    // right before the post it is meant for.
    m_pBridge->addHttpHeader(kHttpLoop, type, "requestKey", key);
    return m_pBridge->postImmediateHttpTask(kHttpLoop, type, m_sOperationUrl, body, length,
                                            std::move(callback), false);
}

namespace {

// A cached operation needs the account's token; without it is reported, not kept.
bool refusedWithoutToken(const std::string& path) {
    // True tells the caller to stop; both postCachedHttpTask forms then return an empty id, which
    // AccountLink::postCached turns into false.
    if (!hGameControl::getInstance()->getToken().empty()) return false;
    ReportUtil::ReportCache(ReportUtil::eCacheReport_NoToken, 0, path);
    return true;
}

}  // namespace

std::string NetHandler::postCachedHttpTask(int type, const std::string& path, const char* body, int length) {
    if (refusedWithoutToken(path)) return {};
    // Building a string from a null pointer is undefined, and a negative length would become a
    // huge size, so both cases log an empty text.
    engine::log(engine::LogLevel::Debug, "[kyx] cache, path = " + path + ", content= " +
                                             std::string(body ? body : "", body && length > 0 ? length : 0));
    // The last two arguments make this a cached task without a callback: the caller learns the
    // task id but gets no answer from the server.
    return m_pBridge->postImmediateHttpTask(kHttpLoop, type, path, body, length, nullptr, true);
}

std::string NetHandler::postCachedHttpTask(int type, const std::string& path, const std::string& body,
                                           const std::string& record) {
    if (refusedWithoutToken(path)) return {};
    engine::log(engine::LogLevel::Debug, "[kyx] cache, path = " + path + ", content= " + body);
    // Goes through NetSdkWrapper because this form also hands over the record that belongs to the
    // operation.
    return NetSdkWrapper::postCachedTask(kHttpLoop, type, path, body, record);
}

bool NetHandler::isHttpCacheOutSync() {
    return m_pBridge->isHttpCacheOutSync();
}
void NetHandler::clearHttpCacheOutSync() {
    m_pBridge->clearHttpCacheOutSync();
}
int NetHandler::getOutSyncCode() {
    return m_pBridge->getOutSyncCode();
}
void NetHandler::setHttpCacheSendable(bool sendable) {
    m_pBridge->setHttpCacheSendable(sendable);
}
void NetHandler::switchAccount(const std::string& userId) {
    m_pBridge->switchAccount(userId);
}
bool NetHandler::needFix(const std::string& userId) {
    return m_pBridge->needFix(userId);
}
void NetHandler::setAccountToken(const std::string& token) {
    m_pBridge->setAccountToken(token);
}
int NetHandler::getCachePending() {
    // Counts on the cache loop, the same one that AccountLink::dropPendingOperations clears.
    return m_pBridge->getTaskLoopQueueSize(kCacheLoop);
}

void NetHandler::onStatRecieveData(const std::string& table, const std::string& content) {
    // The content must already be in name=value form, since the fields are joined on with "&":
    // "a=1" becomes "a=1&uptime=1700000000&network=1" for those two values.
    std::string text = content + "&uptime=" + std::to_string(NativeUtil::getCurrentTimestamp()) +
                       "&network=" + std::to_string(NativeUtil::getNetwork());
    std::string lower = table;
    // Only this copy is lowered, for the suffix test; the report keeps the table name as given.
    // The unsigned char parameter matters because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string suffix = "_cache";
    // The size test must come first, as the unsigned subtraction would wrap for a shorter name.
    // "Op_Cache" has 8 characters and the suffix 6, so the comparison starts at 2 and matches;
    // "log" stops at the size test.
    if (lower.size() >= suffix.size() &&
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
        text += std::string("&writable=") + (m_bWritable ? "1" : "0");
    ReportUtil::ReportVantic(table, text);
}

void NetHandler::onSocketOpend(const std::string&) {
    m_bSocketOpen = true;
}
void NetHandler::onSocketClosedBySelf(const std::string&) {
    m_bSocketOpen = false;
}
void NetHandler::onSocketClosedByPause(const std::string&) {
    m_bSocketOpen = false;
}
void NetHandler::onSocketClosedByTimeout(const std::string&) {
    m_bSocketOpen = false;
}
void NetHandler::onSocketClosedByElse(const std::string&, const std::string&) {
    m_bSocketOpen = false;
}
// Leaves m_bSocketOpen as it is; the flag follows the open event and the four closed events.
void NetHandler::onSocketConnectError(const std::string&) {
    wsLog("onSocketConnectError");
}
void NetHandler::onSocketOverstockRise(const std::string&) {
    wsLog("onSocketOverstockRise");
}
void NetHandler::onSocketOverstockDrop(const std::string&) {
    wsLog("onSocketOverstockDrop");
}
bool NetHandler::preSocketTryReconnect(const std::string&, const std::string&, int) {
    wsLog("preSocketTryReconnect");
    // True whatever the attempt number, so no limit on reconnecting is set here.
    return true;
}
void NetHandler::onSocketRecieveData(const std::string&, const char* data, int length) {
    // The length bounds the text because the data need not end in a zero byte; null data or a
    // length of 0 or less logs an empty text.
    wsLog("szContext = " + std::string(data ? data : "", data && length > 0 ? length : 0));
}
