// The network side of the account: what hGameControl's login, record sync,
// cached operations and server checks need from the network front. The
// front sits above this folder, so start-up installs an implementation
// (net/AccountLink.h over NetHandler); a test installs a recording one.
// Every call happens on the main thread, and answers arrive later through
// the front's per-frame poll, never from inside the posting call. A request
// the kit refuses is never answered: the post says so by answering false.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// One finished request, as the front hands it over.
struct AccountAnswer {
    bool success = false;
    std::int64_t resultCode = 0;
    // Filled only when success is false.
    std::string error;
    // Filled only when success is true.
    std::string content;

    // What a caller takes for a request the kit refused: a transport
    // failure, so that no step waits for an answer that never comes.
    static AccountAnswer refused() {
        AccountAnswer answer;
        answer.error = "the network kit refused the request";
        return answer;
    }
};

using AccountCallback = std::function<void(const AccountAnswer&)>;

class AccountNetwork {
  public:
    virtual ~AccountNetwork() = default;

    // The guest login's headers and the game requests' headers (read from
    // hGameControl's account texts).
    virtual void setLoginHttpHeader() = 0;
    virtual void setGameHttpHeader() = 0;
    // One more header of the game requests.
    virtual void addGameHeader(const std::string& name, const std::string& value) = 0;
    // The guest login to the base URL + "/login"; false when refused.
    virtual bool postLogin(AccountCallback callback) = 0;
    // A game request with header "requestKey" = key; false when refused.
    virtual bool postGame(const std::string& key, const std::string& body, AccountCallback callback) = 0;
    // A cached operation under its path, stored in one step with the
    // account's synced record (what the server's copy will be once every
    // stored operation is delivered); false when it was refused, and then
    // neither is stored.
    virtual bool postCached(const std::string& path, const std::string& body, const std::string& record) = 0;
    // The synced record kept with an account ("" none), and replacing it on
    // its own (a record pulled or pushed whole).
    virtual std::string syncedRecord(const std::string& userId) = 0;
    virtual void setSyncedRecord(const std::string& userId, const std::string& record) = 0;

    virtual void switchAccount(const std::string& userId) = 0;
    virtual void setHttpCacheSendable(bool sendable) = 0;
    virtual void connectCache() = 0;
    virtual bool needFix(const std::string& userId) = 0;
    // The server accepted the account's whole record.
    virtual void clearNeedFix(const std::string& userId) = 0;
    // Forgets the cached operations of the current account still waiting;
    // answers how many there were.
    virtual int dropPendingOperations() = 0;
};
