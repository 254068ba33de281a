// The account's network side over the game's network front: what
// hGameControl's login, sync and checks send goes through NetHandler.
// Start-up installs one for the life of the process.
#pragma once

#include "progress/AccountNetwork.h"

class AccountLink : public AccountNetwork {
  public:
    // The process's link.
    static AccountLink* instance();

    void setLoginHttpHeader() override;
    void setGameHttpHeader() override;
    void addGameHeader(const std::string& name, const std::string& value) override;
    bool postLogin(AccountCallback callback) override;
    bool postGame(const std::string& key, const std::string& body, AccountCallback callback) override;
    bool postCached(const std::string& path, const std::string& body, const std::string& record) override;
    std::string syncedRecord(const std::string& userId) override;
    void setSyncedRecord(const std::string& userId, const std::string& record) override;
    void switchAccount(const std::string& userId) override;
    void setHttpCacheSendable(bool sendable) override;
    void connectCache() override;
    bool needFix(const std::string& userId) override;
    void clearNeedFix(const std::string& userId) override;
    int dropPendingOperations() override;
};
