/*
 * Drives hGameControl through login, record exchange and cached operations against a fake network
 * that holds each request until the test answers it. A guest login is followed by request "1002",
 * which pulls the server's record; when the server has none, "1001" pushes the local one, and only
 * then does the login succeed. The fixture gives each test an empty writable directory and writes
 * down the posted notifications as text, so a test can compare states, request bodies, files and
 * notices after each answer. A restart is played by destroying the singleton and initialising a
 * new one on the same directory, which shows what was really stored on disk. Later tests keep the
 * kit's own storage across that restart too, to see which side wins when files and operations
 * disagree.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/UserDefault.h"
#include "engine/Value.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/progress/FakeAccountNetwork.h"

namespace {

using accounttest::FakeAccountNetwork;

// The id is a number and the token must stay equal to kToken below, because tests look for kToken
// in the request headers, in the pushed body, in the log and in the files after logging in with
// this answer.
constexpr const char* kLoginOk = R"({"status":"ok","id":7,"token":"0123456789abcdef0123456789abcdef"})";
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Builds a successful pull answer. The server sends the record as JSON text inside a JSON string,
// so it is parsed twice: {"Ruby":5} goes in and "data":"{\"Ruby\":5}" comes out. Only quotes and
// backslashes are escaped, so a record passed in must hold no raw line breaks or other control
// characters.
std::string pullAnswer(const std::string& record) {
    std::string escaped;
    for (char c : record) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return R"({"code":0,"data":")" + escaped + "\"}";
}

// An initialised game control on an empty writable directory whose account
// speaks to the fake network; notifications of the login are counted.
class AccountTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Read before the switch, since TearDown puts this value back even when the assertion on
        // the next line ends SetUp early.
        savedWritable_ = engine::FileUtil::instance().writableDir();
        ASSERT_TRUE(engine::FileUtil::instance().setWritableDir(temp.dir()));
        engine::UserDefault::instance().reloadFromDisk();
        auto& notices = engine::NotificationCenter::instance();
        for (const char* name : {hGameControl::kAfterLoginSuc, hGameControl::kAfterLoginFail,
                                 hGameControl::kOnReInitOver, hGameControl::kUpdateQiaodao}) {
            // Each notice becomes one string: the bare name when it carries no value, otherwise
            // the name, a space and the value, as in "onReInitOver false" or "afterLoginFail 1". A
            // value that is neither null nor boolean is read as an integer. Registering with the
            // fixture as the owner lets TearDown remove all of them with one call.
            notices.addObserver(this, name, [this, name](engine::Ref* data) {
                const engine::Value& value = engine::unbox(data);
                posted.push_back(std::string(name) +
                                 (value.isNull()
                                      ? ""
                                      : " " + (value.isBool() ? std::string(value.asBool() ? "true" : "false")
                                                              : std::to_string(value.asInt()))));
            });
        }
    }
    void TearDown() override {
        // Observers go first, so nothing posted while the control is destroyed reaches the
        // fixture. The control goes next, while the writable directory is still the temporary one
        // and before the member net it points to is destroyed.
        engine::NotificationCenter::instance().removeAllObservers(this);
        hGameControl::destroyInstance();
        engine::FileUtil::instance().setWritableDir(savedWritable_);
        engine::UserDefault::instance().reloadFromDisk();
        EngineTest::TearDown();
    }

    // A new process: a fresh game control started on this directory; with
    // `keepKit` the kit keeps what it stores on disk (the synced records and
    // the marks of accounts to fix).
    hGameControl* launch(bool keepKit = false) {
        // The old control holds a pointer to net, so it must be gone before the contents of net
        // are replaced. Requests still waiting are dropped together with their callbacks, as they
        // would be when a process ends. A fresh network also resets refuse and refuseCached to
        // false, so a test that needs a refusal during init has to start the control by hand.
        hGameControl::destroyInstance();
        FakeAccountNetwork fresh;
        if (keepKit) {
            fresh.syncedRecords = net.syncedRecords;
            fresh.needFixUsers = net.needFixUsers;
        }
        net = std::move(fresh);
        posted.clear();
        control = hGameControl::getInstance();
        control->setAccountNetwork(&net);
        // A true result says only that the game control started. How the login went is read from
        // getLoginState and the notices.
        EXPECT_TRUE(control->init());
        return control;
    }

    // A first launch through to a logged-in account 7.
    void firstLogin() {
        launch();
        // The fake runs the callback before answer returns, so the follow-up request is already
        // waiting when the next line answers it. Code -1 on the pull means that the server has no
        // record for this account, which makes the control push its own.
        net.answer("login", true, kLoginOk);
        net.answer("1002", true, R"({"code":-1})");
        net.answer("1001", true, R"({"code":0})");
        ASSERT_EQ(control->getLoginState(), eLoginState_Success);
    }

    // A file that does not exist reads as empty text, so a test that cares about presence asks
    // exists instead.
    std::string file(const std::string& name) const {
        std::ifstream in(temp.dir() + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives "(missing)" both when accountData.txt cannot be parsed and when it lacks the key,
    // which keeps either case apart from a key stored with an empty value.
    std::string accountKey(const std::string& key) const {
        auto keys = engine::FileUtil::valueMapFromXml(file("accountData.txt"), "accountData.txt");
        if (!keys || !keys->count(key)) return "(missing)";
        return keys->at(key).asString();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(temp.dir() + "/" + name); }

    engine::testing::TempDir temp;
    // Stays at one address for the whole test because the control keeps a pointer to it; launch
    // therefore assigns new contents instead of making a new object. Its answer method takes the
    // oldest waiting request and fails the test if the key differs, so answers must be given in
    // the order of the requests.
    FakeAccountNetwork net;
    // Dangles after destroyInstance until it is fetched again with getInstance; launch does both.
    hGameControl* control = nullptr;
    std::vector<std::string> posted;

  private:
    std::string savedWritable_;
};

TEST_F(AccountTest, FirstLaunchLogsInPushesTheClearedRecordAndAdoptsTheAccount) {
    launch();
    EXPECT_EQ(control->getLoginState(), eLoginState_Logging);
    net.answer("login", true, kLoginOk);
    // The pull names the new account in its own headers.
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_EQ(net.requests.front().key, "1002");
    EXPECT_EQ(net.requests.front().headers,
              (std::vector<std::pair<std::string, std::string>>{{"userId", "7"}, {"token", kToken}}));
    net.answer("1002", true, R"({"code":-1})");

    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_EQ(net.requests.front().key, "1001");
    // The body is compared as one text, so the order of the fields counts as well as their values.
    // This is the record of a player who has not played yet: one stage entry of 0, two of each of
    // the six props, 300 rubies and ball 8 both owned and in use.
    EXPECT_EQ(net.requests.front().body,
              std::string(R"({"Token":")") + kToken +
                  R"(","StageInfos":"0","Props":"2,2,2,2,2,2","Ruby":300,"BonusCount":0,"Review":-1,)"
                  R"("Sound":true,"ClassicBestScore11":0,"OwnedBall":"8","UsingBall":8,"SkinId":1,)"
                  R"("TodayBonusId":1,"BonusOrder":0,"LastTodayBonusDate":""})");
    EXPECT_TRUE(exists("mapcleardata_7.txt"));
    EXPECT_TRUE(exists("savedGameData_7.txt"));
    EXPECT_TRUE(exists("etcGameData_7.txt"));
    // Not merged until the server holds the record.
    EXPECT_EQ(accountKey("Merged"), "0");
    EXPECT_EQ(control->getLoginState(), eLoginState_Logging);
    EXPECT_TRUE(posted.empty());

    net.answer("1001", true, R"({"code":0})");
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
    EXPECT_EQ(posted, std::vector<std::string>{"afterLoginSuc"});
    EXPECT_EQ(control->getUserId(), "7");
    EXPECT_EQ(control->m_aHaveBallList, std::vector<int>{8});
    EXPECT_TRUE(control->m_bAfterLogin);
    EXPECT_EQ(accountKey("Merged"), "1");
    EXPECT_EQ(accountKey("UserId"), "7");
    EXPECT_EQ(accountKey("AccountType"), "guest");
    // Connecting the cache holds it back, so sending is switched on after it.
    auto at = [&](const std::string& call) {
        // Gives the position of the first such call, or the length of the list if it was never
        // made. A missing switchAccount or connectCache therefore fails the comparisons below,
        // because the length is never less than another position.
        return std::find(net.calls.begin(), net.calls.end(), call) - net.calls.begin();
    };
    EXPECT_LT(at("switchAccount 7"), at("connectCache"));
    EXPECT_LT(at("connectCache"), at("sendable 1"));
    EXPECT_EQ(net.calls.back(), "sendable 1");
}

TEST_F(AccountTest, SecondLaunchLogsInWithoutARequestUnlessTheRecordNeedsFixing) {
    firstLogin();
    control->m_nRuby = 240;
    control->gameData_Save(eSaveKind_Ruby, 240);

    // The kit starts empty here, so the 240 rubies and the user id can only come from the files.
    // An account already merged logs in during init itself, without a request.
    launch();
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
    EXPECT_TRUE(net.requests.empty());
    EXPECT_EQ(control->m_nRuby, 240);
    EXPECT_EQ(control->getUserId(), "7");
    EXPECT_EQ(posted, std::vector<std::string>{"afterLoginSuc"});

    // Done by hand instead of through launch because the mark that account 7 needs fixing must be
    // in place before init looks for it, and launch would replace the network with an unmarked
    // one.
    hGameControl::destroyInstance();
    control = hGameControl::getInstance();
    net = FakeAccountNetwork();
    net.needFixUsers = {"7"};
    control->setAccountNetwork(&net);
    control->init();
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_EQ(net.requests.front().key, "1001");
    EXPECT_NE(net.requests.front().body.find("\"Ruby\":240"), std::string::npos);
    EXPECT_EQ(control->getLoginState(), eLoginState_Logging);
    // The transport's success is enough for a push: an empty body is accepted just like
    // {"code":0}.
    net.answer("1001", true, "");
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
}

TEST_F(AccountTest, AFailedFirstPushIsPushedAgainAtTheNextStart) {
    launch();
    net.answer("login", true, kLoginOk);
    net.answer("1002", true, R"({"code":-1})");
    // The account files were already written when the push failed, with Merged still at 0. The
    // next start therefore skips the login and the pull and goes straight to "1001"; once that
    // succeeds, a third start sends nothing.
    net.answer("1001", false, "");
    EXPECT_EQ(control->getLoginState(), eLoginState_Fail);

    launch();
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_EQ(net.requests.front().key, "1001");
    net.answer("1001", true, "");
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
    launch();
    EXPECT_TRUE(net.requests.empty());
}

struct FailureCase {
    const char* name;
    // The answers before the failing one succeed as on a first launch.
    int answered;  // 0 login, 1 pull, 2 push
    bool success;
    const char* content;
    // The number posted with afterLoginFail. In the table below, 1 is a transport failure at any
    // step, 2 a login answer that is empty or reports a failure, 3 a login answer that cannot be
    // used, 4 a pull code other than 0 or -1, and 5 a pull answer or record that cannot be read.
    int code;
};

class LoginFailureTest : public AccountTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailureTest, EndsInStateThreeWithItsCodeAndLeavesTheRecord) {
    const FailureCase& c = GetParam();
    launch();
    // Set in memory only, after init, as a marker: if a failing answer had been applied even in
    // part, the 123 or the single stage entry of 0 checked below would have changed.
    control->m_nRuby = 123;
    const char* keys[] = {"login", "1002", "1001"};
    const char* good[] = {kLoginOk, R"({"code":-1})", R"({"code":0})"};
    // With answered at 2, for example, the login and the pull get good answers and the push is the
    // one that fails; with 0 the login itself fails.
    for (int i = 0; i < c.answered; ++i) net.answer(keys[i], true, good[i]);
    net.answer(keys[c.answered], c.success, c.content);
    EXPECT_EQ(control->getLoginState(), eLoginState_Fail);
    EXPECT_EQ(posted, std::vector<std::string>{"afterLoginFail " + std::to_string(c.code)});
    EXPECT_EQ(control->m_nRuby, 123);
    EXPECT_EQ(control->m_aStageResultInfo, std::vector<int>{0});
    EXPECT_TRUE(net.requests.empty());
}

// A record is refused whole when one field has the wrong type: a Ruby given as the text "5" or a
// stage list of "3,x" ends in code 5. The token with \r\n is an escape that JSON decodes into real
// line breaks, and since the token is sent as a request header it is refused with code 3. The data
// field must be text that holds JSON, so a nested object fails as well.
INSTANTIATE_TEST_SUITE_P(
    Codes, LoginFailureTest,
    ::testing::Values(
        FailureCase{"LoginTransport", 0, false, "", 1}, FailureCase{"LoginEmpty", 0, true, "", 2},
        FailureCase{"LoginStatusFail", 0, true, R"({"status":"fail"})", 2},
        FailureCase{"LoginNotJson", 0, true, "<html>", 3},
        FailureCase{"LoginIdNotANumber", 0, true, R"({"status":"ok","id":"7","token":"t"})", 3},
        FailureCase{"LoginTokenWithNewline", 0, true, R"({"status":"ok","id":7,"token":"a\r\nb"})", 3},
        FailureCase{"PullTransport", 1, false, "", 1},
        FailureCase{"PullCodeFive", 1, true, R"({"code":5})", 4},
        FailureCase{"PullNotJson", 1, true, "not json", 5},
        FailureCase{"PullCodeIsText", 1, true, R"({"code":"0"})", 5},
        FailureCase{"PullDataNotJson", 1, true, R"({"code":0,"data":"{oops"})", 5},
        FailureCase{"PullDataNotText", 1, true, R"({"code":0,"data":{"Ruby":5}})", 5},
        FailureCase{"PullRubyIsText", 1, true, R"({"code":0,"data":"{\"Ruby\":\"5\"}"})", 5},
        FailureCase{"PullStagesNotNumbers", 1, true, R"({"code":0,"data":"{\"StageInfos\":\"3,x\"}"})", 5},
        FailureCase{"PushTransport", 2, false, "", 1}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

TEST_F(AccountTest, APulledRecordReplacesTheFieldsItCarries) {
    launch();
    // Neither this date nor the score below is in the pulled record, so both must survive it. Ruby
    // is absent too but falls to 0, so an absent field is not always kept.
    control->m_sLastTodayBonusDate = "2026 - 12 - 01";
    control->m_nClassicBestScore7 = 44;
    net.answer("login", true, kLoginOk);
    // Props carries seven numbers for six slots, and the seventh is dropped. The unknown field
    // with a list as its value is skipped without spoiling the rest. As the server did hold a
    // record, the login succeeds on this answer and nothing is pushed.
    net.answer(
        "1002", true,
        pullAnswer(R"({"Token":"secret","StageInfos":"3,2,0","Props":"1,2,3,4,5,6,7","BonusCount":40,)"
                   R"("Review":5,"Sound":false,"ClassicBestScore11":90,"OwnedBall":"8,3","UsingBall":3,)"
                   R"("SkinId":0,"TodayBonusId":4,"BonusOrder":2,"Unknown":[1,2]})"));
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(control->m_aItemNum, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(control->m_nRuby, 0);  // absent from the record
    EXPECT_EQ(control->m_nBonusPoint, 40);
    EXPECT_EQ(control->m_nReviewCount, 5);
    EXPECT_FALSE(hSound::getInstance()->m_bSoundOn);
    EXPECT_EQ(control->m_nClassicBestScore11, 90);
    EXPECT_EQ(control->m_aHaveBallList, (std::vector<int>{8, 3}));
    EXPECT_EQ(control->m_nNowBallKind, 3);
    EXPECT_EQ(control->m_nSkin, 0);
    EXPECT_EQ(control->m_nTodayBonusCount, 4);
    EXPECT_EQ(control->m_nBonusOrder, 2);
    EXPECT_EQ(control->m_sLastTodayBonusDate, "2026 - 12 - 01");
    EXPECT_EQ(control->m_nClassicBestScore7, 44);
    // Saved under the account: the next launch shows the same.
    launch();
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(control->m_nRuby, 0);
    // The pulled record switched the sound off in hSound, which is a singleton of its own. Other
    // tests expect "Sound":true in the body, so the flag is put back by hand.
    hSound::getInstance()->m_bSoundOn = true;
}

TEST_F(AccountTest, ARecordOfTenThousandStagesIsTakenWhole) {
    std::string stages;
    // Makes "3,3,...,3": 10000 digits and 9999 commas, 19999 characters in all. Turning the parsed
    // list back into text must give exactly this string, which shows that nothing was cut off on
    // the way in or out.
    for (int i = 0; i < 10000; ++i) stages += (i ? ",3" : "3");
    launch();
    net.answer("login", true, kLoginOk);
    net.answer("1002", true, pullAnswer(R"({"StageInfos":")" + stages + R"(","Ruby":9})"));
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
    EXPECT_EQ(control->m_aStageResultInfo.size(), 10000u);
    EXPECT_EQ(control->_stageInfos2String(), stages);
}

TEST_F(AccountTest, FilesFromBeforeAccountsAreCarriedOverAndRemoved) {
    // A device that played without an account: its files have no user id.
    {
        hGameControl::destroyInstance();
        hGameControl* old = hGameControl::getInstance();
        old->init();
        // Clearing stage 1 with 3 stars gives the list 3,0: the first entry takes the stars and a
        // 0 is added for the following stage. The pushed body and the last launch below expect
        // this same list.
        old->saveStageClearInfo(1, 3);
        old->m_nRuby = 777;
        old->gameData_Save(eSaveKind_Ruby, 777);
    }
    ASSERT_TRUE(exists("mapcleardata.txt"));
    // The plain files still exist when this launch begins. They are gone once the pull has
    // answered that the server has no record, by which time their contents are in the body waiting
    // to be pushed.
    launch();
    net.answer("login", true, kLoginOk);
    net.answer("1002", true, R"({"code":-1})");
    EXPECT_FALSE(exists("mapcleardata.txt"));
    EXPECT_FALSE(exists("savedGameData.txt"));
    EXPECT_FALSE(exists("etcGameData.txt"));
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_NE(net.requests.front().body.find(R"("StageInfos":"3,0")"), std::string::npos);
    EXPECT_NE(net.requests.front().body.find(R"("Ruby":777)"), std::string::npos);
    net.answer("1001", true, "");
    launch();
    EXPECT_EQ(control->m_nRuby, 777);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{3, 0}));
}

TEST_F(AccountTest, TheTokenReachesNeitherTheLogNorTheRecordFiles) {
    // Capture starts before the login so that the lines logged while the token arrives are counted
    // as well.
    engine::LogCapture log;
    firstLogin();
    EXPECT_NE(control->_buildRecord2Json().find(kToken), std::string::npos);
    control->reInit();
    // The token is put inside the pulled record too, so taking over a record must not carry it
    // into the record files either.
    net.answer("1002", true, pullAnswer(std::string(R"({"Token":")") + kToken + R"(","Ruby":3})"));
    launch();
    // Shows that the capture works and that the record was logged at all; without it, a count of
    // zero for the token would prove nothing.
    ASSERT_GT(log.count("_buildRecord2Json"), 0);
    EXPECT_EQ(log.count(kToken), 0);
    for (const char* name : {"mapcleardata_7.txt", "savedGameData_7.txt", "etcGameData_7.txt"})
        EXPECT_EQ(file(name).find(kToken), std::string::npos) << name;
    EXPECT_NE(file("accountData.txt").find(kToken), std::string::npos);
}

TEST_F(AccountTest, ReInitReplacesTheRecordByTheServersAndAnnouncesIt) {
    firstLogin();
    control->m_nRuby = 50;
    control->gameData_Save(eSaveKind_Ruby, 50);
    posted.clear();

    control->reInit();
    EXPECT_EQ(control->getLoginState(), eLoginState_Logging);
    // In a reInit an account without a server record is a failure with code 6, while in a first
    // login the same answer leads to a push. An unreadable answer gives 7 here instead of 5, and a
    // transport failure stays 1. Each failure posts two notices in this order and leaves the 50
    // rubies alone.
    net.answer("1002", true, R"({"code":-1})");
    EXPECT_EQ(posted, (std::vector<std::string>{"afterLoginFail 6", "onReInitOver false"}));
    posted.clear();
    control->reInit();
    net.answer("1002", false, "");
    EXPECT_EQ(posted, (std::vector<std::string>{"afterLoginFail 1", "onReInitOver false"}));
    posted.clear();
    control->reInit();
    net.answer("1002", true, "{");
    EXPECT_EQ(posted, (std::vector<std::string>{"afterLoginFail 7", "onReInitOver false"}));
    EXPECT_EQ(control->m_nRuby, 50);

    posted.clear();
    control->reInit();
    net.answer("1002", true,
               pullAnswer(R"({"StageInfos":"1,0","Props":"0,0,0,0,0,0","Ruby":5,"OwnedBall":"8"})"));
    EXPECT_EQ(posted, (std::vector<std::string>{"afterLoginSuc", "onReInitOver true"}));
    EXPECT_EQ(control->m_nRuby, 5);
    EXPECT_EQ(net.calls.back(), "sendable 1");
    launch();
    EXPECT_EQ(control->m_nRuby, 5);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{1, 0}));
}

TEST_F(AccountTest, ReLoginKeepsTheRecordUnderANewGuestAccount) {
    firstLogin();
    control->saveStageClearInfo(1, 2);
    control->m_nRuby = 410;
    control->gameData_Save(eSaveKind_Ruby, 410);

    // Drops account 7 and its files but keeps the progress, then logs in again at once. The server
    // gives id 8 and has no record for it, so the push carries what account 7 had reached: stages
    // 2,0 and 410 rubies.
    control->reLoginAccount();
    EXPECT_TRUE(control->getUserId().empty());
    EXPECT_FALSE(exists("mapcleardata_7.txt"));
    EXPECT_FALSE(exists("accountData.txt"));
    net.answer("login", true, R"({"status":"ok","id":8,"token":"feedfeedfeedfeedfeedfeedfeedfeed"})");
    net.answer("1002", true, R"({"code":-1})");
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_NE(net.requests.front().body.find(R"("StageInfos":"2,0")"), std::string::npos);
    EXPECT_NE(net.requests.front().body.find(R"("Ruby":410)"), std::string::npos);
    net.answer("1001", true, "");
    EXPECT_EQ(control->getUserId(), "8");
    EXPECT_FALSE(exists("mapcleardata.txt"));
    launch();
    EXPECT_EQ(control->getUserId(), "8");
    EXPECT_EQ(control->m_nRuby, 410);
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{2, 0}));
}

TEST_F(AccountTest, AFirstLaunchWithoutNetworkKeepsWhatItPlaysForTheNextStart) {
    launch();
    net.answer("login", false, "");
    EXPECT_EQ(posted, std::vector<std::string>{"afterLoginFail 1"});
    // Played after the login failed, so it is stored without an account. The next launch shows it
    // before any answer has come, and the first account then receives it in its push.
    control->saveStageClearInfo(1, 1);
    launch();
    EXPECT_EQ(control->m_aStageResultInfo, (std::vector<int>{1, 0}));
    net.answer("login", true, kLoginOk);
    net.answer("1002", true, R"({"code":-1})");
    EXPECT_NE(net.requests.front().body.find(R"("StageInfos":"1,0")"), std::string::npos);
}

TEST_F(AccountTest, ARequestTheKitRefusesFailsAtOnceRatherThanWaitForAnAnswer) {
    hGameControl::destroyInstance();
    // Set before the control starts, because init already posts the login. The fake returns false
    // without keeping the callback, so no answer could ever arrive and the control has to report
    // code 1 itself.
    net.refuse = true;
    posted.clear();
    control = hGameControl::getInstance();
    control->setAccountNetwork(&net);
    ASSERT_TRUE(control->init());
    EXPECT_EQ(control->getLoginState(), eLoginState_Fail);
    EXPECT_EQ(posted, std::vector<std::string>{"afterLoginFail 1"});

    posted.clear();
    control->reInit();
    EXPECT_EQ(posted, (std::vector<std::string>{"afterLoginFail 1", "onReInitOver false"}));
    posted.clear();
    // A refused check-in still posts its notice, so that a waiting screen is refreshed, and leaves
    // the state unknown.
    control->checkTodayBonus();
    EXPECT_EQ(posted, std::vector<std::string>{"updateQiaodao"});
    EXPECT_EQ(control->getTodayBonusState(), eTodayBonus_Unknown);
    EXPECT_TRUE(net.requests.empty());
}

// ---- cached operations ----

TEST_F(AccountTest, CachedOperationsPostTheirBodiesUnderTheirPaths) {
    firstLogin();
    // The operations take the change as an argument but read the result from these fields, so a
    // caller must update the fields first: _cacheRuby(-200) reports the 1300 set here, not 1100.
    // Most fields get a value of their own so that a mix-up shows in the body.
    control->m_nRuby = 1300;
    control->m_aItemNum = {0, 2, 2, 1, 2, 2};
    control->m_aStageResultInfo = {3, 2, 0};
    control->m_aHaveBallList = {8, 12};
    control->m_nNowBallKind = 12;
    control->m_nNowStage = 2;
    control->m_nBonusPoint = 40;
    control->m_nBonusOrder = 1;
    control->m_nClassicBestScore11 = 77;
    control->m_nReviewCount = 9;
    control->m_nSkin = 0;
    control->m_nTodayBonusCount = 3;
    control->m_llNowTime = 1766000000123;
    hSound::getInstance()->m_bSoundOn = true;
    net.cached.clear();

    struct Case {
        std::function<void()> post;
        const char* path;
        const char* body;
    };
    const std::vector<Case> cases = {
        {[&] { control->_cacheRuby(-200); }, "/ruby", R"({"deltaRuby":-200,"Result":{"Ruby":1300}})"},
        {[&] { control->_cacheGetRubyBonus(5); }, "/getRubyBonus", R"({"Ruby":5,"Result":{"Ruby":1300}})"},
        {[&] { control->_cacheBonusCount(); }, "/bonusCount",
         R"({"Result":{"BonusCount":40,"BonusOrder":1}})"},
        {[&] { control->_cacheClassicBestScore11(); }, "/classicBestScore11",
         R"({"Result":{"ClassicBestScore11":77}})"},
        {[&] { control->_cacheReview(); }, "/review", R"({"Result":{"Review":9}})"},
        {[&] { control->_cacheSkin(); }, "/skin", R"({"Result":{"SkinId":0}})"},
        {[&] { control->_cacheSound(); }, "/sound", R"({"Result":{"Sound":true}})"},
        {[&] { control->_cacheClearStage(2); }, "/clearStage",
         R"({"Stage":2,"Star":2,"Result":{"StageInfos":"3,2,0"}})"},
        {[&] { control->_cacheBuyBall(12); }, "/buyBall",
         R"({"BallId":12,"Result":{"Ruby":1300,"OwnedBall":"8,12","UsingBall":12}})"},
        {[&] { control->_cacheUseBall(12); }, "/useBall",
         R"({"BallId":12,"Result":{"OwnedBall":"8,12","UsingBall":12}})"},
        {[&] { control->_cacheUseProp(13); }, "/useProp",
         R"({"UsedPropId":13,"Result":{"Ruby":1300,"Props":"0,2,2,1,2,2"}})"},
        {[&] { control->_cacheGetItemBonus(11, 1); }, "/getItemBonus",
         R"({"ItemId":11,"DeltaCount":1,"Result":{"Props":"0,2,2,1,2,2"}})"},
        {[&] { control->_cacheRuby(300, "cGF5bG9hZA.c2ln"); }, "/ruby",
         R"({"deltaRuby":300,"receipt":"cGF5bG9hZA.c2ln","Result":{"Ruby":1300}})"},
        {[&] { control->_cacheBuyPackage(2, "cGF5bG9hZA.c2ln"); }, "/buyPackage",
         R"({"giftId":2,"receipt":"cGF5bG9hZA.c2ln","Result":{"Ruby":1300,"Props":"0,2,2,1,2,2"}})"},
        {[&] { control->_cacheTodayBonus(3); }, "/todayBonus",
         R"({"CheckedTs":1766000000123,"TodayBonusId":3,"Result":{"Ruby":1300,"Props":"0,2,2,1,2,2",)"
         R"("TodayBonusId":3}})"},
    };
    // The list is emptied before each case, so exactly one operation must come from each call, and
    // it is compared as text, including the order of its fields.
    for (const Case& c : cases) {
        net.cached.clear();
        c.post();
        ASSERT_EQ(net.cached.size(), 1u) << c.path;
        EXPECT_EQ(net.cached[0].path, c.path);
        EXPECT_EQ(net.cached[0].body, c.body);
    }
}

TEST_F(AccountTest, SoundAndReviewSavesPostTheirOperations) {
    firstLogin();
    net.cached.clear();
    // The saved 0 reaches the operation as the boolean false. Only two operations are expected for
    // the three saves, since saving the skin posts none.
    control->gameData_Save(eSaveKind_SoundOption, 0);
    control->m_nReviewCount = 4;
    control->gameData_Save(eSaveKind_ReviewCount, 4);
    control->gameData_Save(eSaveKind_Skin, 1);  // the skin switch posts its own
    ASSERT_EQ(net.cached.size(), 2u);
    EXPECT_EQ(net.cached[0].body, R"({"Result":{"Sound":false}})");
    EXPECT_EQ(net.cached[1].body, R"({"Result":{"Review":4}})");
    hSound::getInstance()->m_bSoundOn = true;
}

// ---- server checks ----

struct CheckInCase {
    const char* name;
    bool success;
    std::string content;
    eTodayBonusState state;
    std::int64_t nowTime;  // m_llNowTime after the answer
    int remain;            // -1: not checked
};

class CheckInTest : public AccountTest, public ::testing::WithParamInterface<CheckInCase> {};

// 2026-12-24 10:00:00 UTC, milliseconds.
constexpr std::int64_t kMorning = 1798106400000;

TEST_P(CheckInTest, AnswerSetsTheStateAndAlwaysRefreshesTheScreen) {
    const CheckInCase& c = GetParam();
    firstLogin();
    // The day the bonus was last taken, which the control compares with the day in the server's
    // answer. The clock value 5 and the Available state are starting marks that show whether an
    // answer replaced them or left them alone.
    control->m_sLastTodayBonusDate = "2026 - 12 - 24";
    control->m_llNowTime = 5;
    control->m_eTodayBonusState = eTodayBonus_Available;
    posted.clear();
    control->checkTodayBonus();
    net.answer("1007", c.success, c.content);
    EXPECT_EQ(control->getTodayBonusState(), c.state);
    EXPECT_EQ(control->m_llNowTime, c.nowTime);
    if (c.remain >= 0) {
        EXPECT_EQ(control->m_nTodayRemain, c.remain);
    }
    EXPECT_EQ(posted, std::vector<std::string>{"updateQiaodao"});
}

// From 10:00 to midnight UTC is 14 hours, hence 14 * 3600 = 50400 seconds remaining; one day
// later, 86400000 milliseconds on, the rest is the same but the bonus is available again. With
// code 1 the clock stays at 5 while the remaining time is still worked out from the answer's
// nowTime.
INSTANTIATE_TEST_SUITE_P(
    Answers, CheckInTest,
    ::testing::Values(CheckInCase{"SameDayIsTaken", true, R"({"code":0,"data":{"nowTime":1798106400000}})",
                                  eTodayBonus_Taken, kMorning, 14 * 3600},
                      CheckInCase{"LaterDayIsAvailable", true,
                                  R"({"code":0,"data":{"nowTime":1798192800000}})", eTodayBonus_Available,
                                  kMorning + 86400000, 14 * 3600},
                      CheckInCase{"CodeOneIsTakenAndKeepsTheTime", true,
                                  R"({"code":1,"data":{"nowTime":1798106400000}})", eTodayBonus_Taken, 5,
                                  14 * 3600},
                      CheckInCase{"CodeZeroWithoutTimeChangesNothing", true, R"({"code":0,"data":{}})",
                                  eTodayBonus_Available, 5, -1},
                      CheckInCase{"TransportFailure", false, "", eTodayBonus_Unknown, 5, -1},
                      CheckInCase{"NotJson", true, "oops", eTodayBonus_Unknown, 5, -1}),
    [](const ::testing::TestParamInfo<CheckInCase>& test) { return std::string(test.param.name); });

// Argument 0 asks for both counts, 1 uses up a play video and 2 a sign video. Counts arrive as
// text; an unknown key is skipped, and the second playVideo entry, with "x" as its value, leaves
// the 5 already read.
TEST_F(AccountTest, VideoCountsAreReadFromTheirAnswer) {
    firstLogin();
    control->checkVideoNum(0);
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_EQ(net.requests.front().body,
              R"([{"key":"signVideo","commond":"status"},{"key":"playVideo","commond":"status"}])");
    posted.clear();
    net.answer("1008", true,
               R"({"code":0,"data":[{"key":"signVideo","value":"2"},{"key":"playVideo","value":"5"},)"
               R"({"key":"other","value":"9"},{"key":"playVideo","value":"x"}]})");
    EXPECT_EQ(control->m_nSignVideoNum, 2);
    EXPECT_EQ(control->m_nPlayVideoNum, 5);
    EXPECT_EQ(control->m_nVideoNumChecked, 1);
    EXPECT_EQ(posted, std::vector<std::string>{"updateQiaodao"});

    control->checkVideoNum(1);
    EXPECT_EQ(net.requests.front().body, R"([{"key":"playVideo","commond":"consume"}])");
    // Code 1 on a consume request sets the play count to 0 but still counts as a completed check.
    // The transport failure further down resets the checked mark to 0 and posts no notice.
    net.answer("1008", true, R"({"code":1})");
    EXPECT_EQ(control->m_nPlayVideoNum, 0);
    EXPECT_EQ(control->m_nVideoNumChecked, 1);

    posted.clear();
    control->checkVideoNum(2);
    EXPECT_EQ(net.requests.front().body, R"([{"key":"signVideo","commond":"consume"}])");
    net.answer("1008", false, "");
    EXPECT_EQ(control->m_nVideoNumChecked, 0);
    EXPECT_TRUE(posted.empty());
}

}  // namespace

// A kill between a change's record files and its cached operation leaves
// the two telling different stories; the next launch makes the record the
// one the server will hear, the synced record the cache keeps with the
// operations. Each case is the state such a kill leaves behind.
TEST_F(AccountTest, ALaunchAfterAKillBetweenFilesAndOperationFollowsTheOperationCache) {
    firstLogin();
    ASSERT_NE(net.syncedRecord("7").find("\"Ruby\":300"), std::string::npos) << "the pushed record";
    struct Case {
        const char* name;
        std::function<void(hGameControl&)> cutOff;
        int ruby;
        std::vector<int> balls;
    };
    // The cases run on one account, each from where the last one ended. First the files say 200
    // rubies and balls 8 and 3 while the synced record still says 300 and 8, so the launch goes
    // back to 300 and 8. Then the operation stores 300 + 550 = 850 while the files say 300, so the
    // launch moves on to 850.
    const std::vector<Case> cases = {
        {"the files written, the operation not",
         [](hGameControl& c) {
             c.m_nRuby -= 100;
             c.m_aHaveBallList.push_back(3);
             c.gameData_Save(eSaveKind_Ruby, c.m_nRuby);
             c.gameData_Save(eSaveKind_GetBallList, 0);
         },
         300,
         {8}},
        {"the operation stored, the files not",
         [](hGameControl& c) {
             c.m_nRuby += 550;
             c._cacheRuby(550);
         },
         850,
         {8}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        one.cutOff(*control);
        launch(true);
        EXPECT_EQ(control->m_nRuby, one.ruby);
        EXPECT_EQ(control->m_aHaveBallList, one.balls);
        // The files say so too: a run without the kit finds the same.
        hGameControl::destroyInstance();
        control = hGameControl::getInstance();
        control->init();
        EXPECT_EQ(control->m_nRuby, one.ruby);
        EXPECT_EQ(control->m_aHaveBallList, one.balls);
        // Connects the kit again after the run without it, so that the next case can store an
        // operation. The synced records are still in net because that run did not replace it.
        launch(true);
    }
}

TEST_F(AccountTest, AStoredOperationLaysItsResultOverTheSyncedRecord) {
    firstLogin();
    control->m_nRuby = 1300;
    control->_cacheRuby(1000);
    control->m_aItemNum = {0, 1, 2, 2, 2, 2};
    // The result of this operation holds only rubies and props, yet the synced record still lists
    // ball 8 from the first push: a result replaces its own fields and leaves the others. The
    // synced record is also kept without the token.
    control->_cacheUseProp(11);
    const std::string synced = net.syncedRecord("7");
    EXPECT_NE(synced.find(R"("Props":"0,1,2,2,2,2","Ruby":1300)"), std::string::npos) << synced;
    EXPECT_NE(synced.find(R"("OwnedBall":"8")"), std::string::npos) << synced;
    EXPECT_EQ(synced.find("Token"), std::string::npos) << synced;

    // An operation the kit cannot store leaves the synced record as it was.
    net.refuseCached = true;
    control->m_nRuby = 100;
    control->_cacheRuby(-1200);
    EXPECT_EQ(net.syncedRecord("7"), synced);
}

TEST_F(AccountTest, APushTheServerAcceptedClearsTheNeedToFix) {
    firstLogin();
    net.needFixUsers = {"7"};
    // The mark survives only because the kit is kept. It makes an account that was already merged
    // push its record again, and the accepted answer must erase the mark, or the launch below
    // would push once more.
    launch(true);
    ASSERT_EQ(net.requests.size(), 1u);
    net.answer("1001", true, R"({"code":0})");
    EXPECT_TRUE(net.needFixUsers.empty());

    launch(true);
    EXPECT_TRUE(net.requests.empty()) << "nothing is pushed again";
    EXPECT_EQ(control->getLoginState(), eLoginState_Success);
}

// A first launch without network plays on the device's own files; the
// record those files take to the first account owns the ball in use, as
// the device then does.
TEST_F(AccountTest, TheRecordOfAnOfflineFirstLaunchGoesUpWithTheBallInUse) {
    launch();
    net.answer("login", false, "");
    control->saveStageClearInfo(1, 2);
    ASSERT_TRUE(exists("mapcleardata.txt"));
    // Starts with an empty kit, so only the plain files cross over from the offline run. The
    // pushed list must still name ball 8, although this test never saved a ball list itself.
    launch();
    net.answer("login", true, kLoginOk);
    net.answer("1002", true, R"({"code":-1})");
    ASSERT_EQ(net.requests.size(), 1u);
    EXPECT_NE(net.requests.front().body.find(R"("OwnedBall":"8")"), std::string::npos)
        << net.requests.front().body;
    net.answer("1001", true, "");
    EXPECT_EQ(control->m_aHaveBallList, std::vector<int>{8});
}

// A full disk refuses cached operations: the player is told that progress
// is not being saved, and each one waits in memory to be stored, in order,
// once the kit takes operations again.
TEST_F(AccountTest, OperationsTheKitCannotStoreWaitAndTheSaveFailureIsShown) {
    firstLogin();
    int tips = 0;
    // Counts into a local variable, so the observer must not outlive the test by long; it is
    // registered under the fixture, and TearDown removes it before the control is destroyed.
    engine::NotificationCenter::instance().addObserver(this, hGameControl::kRecordSaveFailed,
                                                       [&](engine::Ref*) { ++tips; });
    net.refuseCached = true;
    control->m_nRuby = 400;
    control->_cacheRuby(100);
    control->m_nRuby = 500;
    control->_cacheRuby(100);
    EXPECT_TRUE(net.cached.empty());
    EXPECT_EQ(tips, 1) << "once a run";

    net.refuseCached = false;
    control->m_nRuby = 600;
    // The kit accepts operations again, and this call stores the two that were waiting before its
    // own. Each body was fixed when its operation was made, so they read 400, 500 and 600 in that
    // order, and the synced record ends at the last of them.
    control->_cacheRuby(100);
    ASSERT_EQ(net.cached.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(net.cached[i].body.find("\"Ruby\":" + std::to_string(400 + 100 * i)), std::string::npos);
    EXPECT_NE(net.syncedRecord("7").find("\"Ruby\":600"), std::string::npos);
}
