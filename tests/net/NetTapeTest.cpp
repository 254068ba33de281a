// The tape a replay keeps of the server's side: which requests it knows,
// and that no token reaches it.
#include <gtest/gtest.h>

#include <string>

#include "net/NetTape.h"

namespace {

TEST(NetTapeTest, RequestsAreKnownByPathAndNumberAndReportsAreNotKept) {
    EXPECT_EQ(nettape::nextKey("http://127.0.0.1:8787/kyx/operation"), "/kyx/operation#1");
    EXPECT_EQ(nettape::nextKey("https://game.example:443/kyx/operation?x=1"), "/kyx/operation#2");
    EXPECT_EQ(nettape::nextKey("http://127.0.0.1:8787/login"), "/login#1");
    // What a replay never sends takes no number, so it moves no other answer.
    for (const char* report : {"http://h/event", "http://h/crash", "http://h/daily/submit"})
        EXPECT_EQ(nettape::nextKey(report), "") << report;
    EXPECT_EQ(nettape::nextKey("http://h/kyx/operation"), "/kyx/operation#3");
}

TEST(NetTapeTest, NoTokenIsKeptAndOnlyWholeLinesAreRead) {
    const std::string secret = "65a5917955f24243be6f42e24cbe9823";
    for (const std::string& answer : {R"({"status":"ok","id":1,"token":")" + secret + R"("})",
                                      R"({"code":0,"data":{"account":{"token":")" + secret + R"("}}})",
                                      R"([{"token":")" + secret + R"("}])"}) {
        const std::string kept = nettape::withoutTokens(answer);
        EXPECT_EQ(kept.find(secret), std::string::npos) << kept;
        EXPECT_NE(kept.find("\"token\""), std::string::npos) << kept;
    }
    // Anything else keeps its bytes.
    for (const std::string& answer :
         {std::string(R"({"code":0, "nowTime": 5})"), std::string("<html>"), std::string()})
        EXPECT_EQ(nettape::withoutTokens(answer), answer);

    const struct {
        const char* line;
        bool valid;
    } lines[] = {
        {"answer /login#1 ok 200 eyJpZCI6MX0=", true},
        {"answer /login#1 fail -7 -", true},
        {"read outsync MQ==", true},
        {"read record:12 -", true},
        {"answer /login ok 200 eyJpZCI6MX0=", false},  // no number
        {"answer /login#1 maybe 200 -", false},        // neither ok nor fail
        {"answer /login#1 ok 200 not*base64", false},  // not base64
        {"answer /login#1 ok 200", false},             // cut short
        {"read outsync", false},
        {"open /etc/passwd", false},
    };
    for (const auto& c : lines) EXPECT_EQ(nettape::validLine(c.line), c.valid) << c.line;
}

}  // namespace
