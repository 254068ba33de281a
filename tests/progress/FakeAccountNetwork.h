// The account's network side for tests: every request is kept with its
// callback until the test answers it, and every cached operation is kept.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "progress/AccountNetwork.h"

namespace accounttest {

class FakeAccountNetwork : public AccountNetwork {
  public:
    struct Request {
        std::string key;  // "login" for the guest login
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        AccountCallback callback;
    };
    struct Cached {
        std::string path, body;
    };

    void setLoginHttpHeader() override { calls.push_back("setLoginHttpHeader"); }
    void setGameHttpHeader() override {
        calls.push_back("setGameHttpHeader");
        headers.clear();
    }
    void addGameHeader(const std::string& name, const std::string& value) override {
        headers.emplace_back(name, value);
    }
    bool postLogin(AccountCallback callback) override {
        calls.push_back("postLogin");
        if (refuse) return false;
        requests.push_back({"login", "", {}, std::move(callback)});
        return true;
    }
    bool postGame(const std::string& key, const std::string& body, AccountCallback callback) override {
        calls.push_back("postGame " + key);
        if (refuse) return false;
        requests.push_back({key, body, headers, std::move(callback)});
        return true;
    }
    bool postCached(const std::string& path, const std::string& body, const std::string& record) override {
        if (refuseCached) return false;
        cached.push_back({path, body});
        syncedRecords[currentAccount] = record;
        return true;
    }
    std::string syncedRecord(const std::string& userId) override {
        auto it = syncedRecords.find(userId);
        return it == syncedRecords.end() ? std::string() : it->second;
    }
    void setSyncedRecord(const std::string& userId, const std::string& record) override {
        syncedRecords[userId] = record;
    }
    void switchAccount(const std::string& userId) override {
        calls.push_back("switchAccount " + userId);
        currentAccount = userId;
    }
    void setHttpCacheSendable(bool sendable) override {
        calls.push_back(std::string("sendable ") + (sendable ? "1" : "0"));
    }
    void connectCache() override { calls.push_back("connectCache"); }
    bool needFix(const std::string& userId) override { return needFixUsers.count(userId) > 0; }
    void clearNeedFix(const std::string& userId) override { needFixUsers.erase(userId); }
    int dropPendingOperations() override {
        calls.push_back("dropPending");
        return 0;
    }

    // Answers the oldest request, which must have the key.
    void answer(const std::string& key, bool success, const std::string& content) {
        ASSERT_FALSE(requests.empty()) << "no request waits for an answer to " << key;
        // The request leaves the queue before its callback runs, so a callback that posts again
        // simply lines up behind the requests still waiting.
        Request request = std::move(requests.front());
        requests.pop_front();
        // On a wrong key the request is already gone and its callback is not run. The assertion
        // ends this helper, not the test that called it.
        ASSERT_EQ(request.key, key);
        AccountAnswer a;
        a.success = success;
        // A failure drops the given content and fills error instead, so an answer never carries
        // both.
        a.resultCode = success ? 200 : -7;
        if (success)
            a.content = content;
        else
            a.error = "transport failed";
        request.callback(a);
    }

    std::deque<Request> requests;
    std::vector<Cached> cached;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> headers;
    std::set<std::string> needFixUsers;
    // The synced record of each account, and the account operations go to.
    std::map<std::string, std::string> syncedRecords;
    std::string currentAccount;
    // Cached operations are refused, as a full disk refuses them.
    bool refuseCached = false;
    // Every request is refused, as a kit that is not running refuses it.
    bool refuse = false;
};

}  // namespace accounttest
