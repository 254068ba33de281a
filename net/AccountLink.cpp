/*
 * Puts the AccountNetwork interface on top of NetHandler and NetSdkWrapper and keeps no state of
 * its own. Login and game posts go out with a callback wrapped by answerTo, which turns the kit's
 * response into an AccountAnswer. The post methods return true when the network side gave back a
 * non-empty task id, which says nothing yet about the server's answer.
 */
#include "net/AccountLink.h"

#include "engine/Log.h"
#include "net/NetHandler.h"
#include "net/NetSdkWrapper.h"

namespace {

tavibridge::HttpCallback answerTo(AccountCallback callback) {
    // The lambda owns the callback, as the answer comes after the post has returned. The fields
    // are copied into an answer of our own, so callers need no kit types. A null response is
    // dropped without calling back.
    return [callback = std::move(callback)](tavibridge::HttpResponse* response) {
        if (!callback || !response) return;
        AccountAnswer answer;
        answer.success = response->m_bSuccess;
        answer.resultCode = response->m_llResultCode;
        answer.error = response->m_sError;
        answer.content = response->m_sContent;
        callback(answer);
    };
}

}  // namespace

AccountLink* AccountLink::instance() {
    static AccountLink link;
    return &link;
}

void AccountLink::setLoginHttpHeader() {
    NetHandler::getSingleton()->setLoginHttpHeader(0);
}

void AccountLink::setGameHttpHeader() {
    NetHandler::getSingleton()->setGameHttpHeader();
}

void AccountLink::addGameHeader(const std::string& name, const std::string& value) {
    // Call this after setGameHttpHeader, which clears the game headers and would drop this one.
    NetHandler::getSingleton()->addHttpHeader(NetHandler::kHttpLoop, tavibridge::eHttpReqType_Game, name,
                                              value);
}

bool AccountLink::postLogin(AccountCallback callback) {
    // The body is empty: what identifies the login travels in the headers, so setLoginHttpHeader
    // must have run before.
    return !NetHandler::getSingleton()
                ->postImmediateHttpTask(NetHandler::kHttpLoop, tavibridge::eHttpReqType_Login,
                                        NetHandler::getServerUrl() + "/login", "", 0,
                                        answerTo(std::move(callback)), false)
                .empty();
}

bool AccountLink::postGame(const std::string& key, const std::string& body, AccountCallback callback) {
    return !NetHandler::getSingleton()
                ->postGameImmediateHttpTask(tavibridge::eHttpReqType_Game, key, body.c_str(),
                                            static_cast<int>(body.size()), answerTo(std::move(callback)))
                .empty();
}

bool AccountLink::postCached(const std::string& path, const std::string& body, const std::string& record) {
    // The id is also empty, and the result false, when the account has no token.
    return !NetHandler::getSingleton()
                ->postCachedHttpTask(tavibridge::eHttpReqType_Game, path, body, record)
                .empty();
}

std::string AccountLink::syncedRecord(const std::string& userId) {
    return NetSdkWrapper::accountRecord(userId);
}

void AccountLink::setSyncedRecord(const std::string& userId, const std::string& record) {
    if (!NetSdkWrapper::setAccountRecord(userId, record))
        engine::logError("[kyx] the synced record of account %s could not be stored", userId.c_str());
}

void AccountLink::switchAccount(const std::string& userId) {
    NetHandler::getSingleton()->switchAccount(userId);
}

void AccountLink::setHttpCacheSendable(bool sendable) {
    NetHandler::getSingleton()->setHttpCacheSendable(sendable);
}

void AccountLink::connectCache() {
    NetHandler::getSingleton()->connectCache();
}

bool AccountLink::needFix(const std::string& userId) {
    return NetHandler::getSingleton()->needFix(userId);
}

void AccountLink::clearNeedFix(const std::string& userId) {
    NetSdkWrapper::clearNeedFix(userId);
}

int AccountLink::dropPendingOperations() {
    // Read before the queue is cleared, since the result is the number of operations given up.
    const int pending = NetHandler::getSingleton()->getCachePending();
    NetSdkWrapper::clearTaskLoopQueue(NetHandler::kCacheLoop);
    return pending;
}
