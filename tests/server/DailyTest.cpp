// The daily leaderboard: a score goes in only with a replay that plays back
// to it, once per account and day, for today only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ServerProcess.h"

namespace {

using servertest::Client;
using servertest::Reply;
using servertest::ServerProcess;

std::string utcDate(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &utc);
    return buffer;
}

// The server takes today from its own clock, which a test cannot pin: a
// test that plays a day's game and submits it starts with at least
// `seconds` of the UTC day left, waiting for the next day when closer to
// midnight, so that the day it plays is the day the server takes scores for.
void clearOfMidnight(std::time_t seconds = 120) {
    const std::time_t left = 86400 - std::time(nullptr) % 86400;
    if (left < seconds) std::this_thread::sleep_for(std::chrono::seconds(left + 1));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

std::string body(const std::string& date, long long score, const std::string& replay) {
    return "{\"date\":\"" + date + "\",\"score\":" + std::to_string(score) +
           ",\"replay\":" + jsonString(replay) + "}";
}

std::string base64(const std::string& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// A record far richer than a new player's: rubies, fifty of every item, and
// another ball in use.
const char* kRichGameRecord =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>eSaveKind_Ruby</key><string>99999</string>\n"
    "<key>eSaveKind_ItemNum1</key><string>50</string>\n<key>eSaveKind_ItemNum2</key><string>50</string>\n"
    "<key>eSaveKind_ItemNum3</key><string>50</string>\n<key>eSaveKind_ItemNum4</key><string>50</string>\n"
    "<key>eSaveKind_ItemNum5</key><string>50</string>\n"
    "<key>eSaveKind_GetBallList3</key><string>get</string>\n"
    "<key>eSaveKind_GetBallList8</key><string>get</string>\n</dict>\n</plist>\n";
const char* kRichSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "<key>eSaveKind_NowBallKind</key><string>3</string>\n</dict>\n</plist>\n";

// The replay with the account its header binds edited to `user`.
std::string renamed(std::string replay, const std::string& user) {
    const auto at = replay.find("\naccount ");
    if (at == std::string::npos) return replay;
    const auto end = replay.find(' ', at + 9);
    replay.replace(at + 9, end - (at + 9), user);
    return replay;
}

// The replay's final dump, parsed.
rapidjson::Document finalDumpOf(const std::string& replay) {
    rapidjson::Document dump;
    const auto at = replay.rfind("\ndump ");
    if (at != std::string::npos) dump.Parse(replay.substr(at + 6).c_str());
    return dump;
}

// Today's daily, played to its end by aiming every volley into the same
// wall, recorded by the game itself.
class DailyServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        clearOfMidnight();
        dir_ = servertest::makeTempDir();
        std::string game, rich;
        for (int i = 0; i < 60; ++i) {
            const std::string volley =
                "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
            game += volley;
            // Every item, greyed out in a daily, tapped before every volley.
            for (int x : {170, 290, 410, 530, 650})
                rich += "touch down " + std::to_string(x) + " 70\ntouch up " + std::to_string(x) + " 70\n";
            rich += volley;
        }
        // Five volleys, then the scored attempt left from the pause panel
        // (pause, leave, yes), or the run simply stopped there.
        std::string five;
        for (int i = 0; i < 5; ++i)
            five += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
        five = "start daily\nuntil game.order=3\n" + five + "until game.order=3\n";
        left_ = record("left", five + "press 7\nframes 5\npress 8\nframes 5\npress 2\nseconds 2\n", "1");
        stopped_ = record("stopped", five + "seconds 2\n", "2");
        game = "start daily\nuntil game.order=3\n" + game + "until game.order=12 within 60\nseconds 1\n";
        rich = "start daily\nuntil game.order=3\n" + rich + "until game.order=12 within 60\nseconds 1\n";
        // Each test's server is fresh: its first account is user 1, its second user 2.
        replay_ = record("daily", game, "1");
        replay2_ = record("daily2", game, "2");
        // The same game played again the same day: practice.
        practice_ = record("practice", "start daily\nframes 30\n" + game, "2");
        // The day's first daily, after a classic game in the same run.
        afterClassic_ = record("after", "start classic\nuntil game.order=3\n" + game, "2");
        std::filesystem::create_directories(dir_ + "/rich");
        std::ofstream(dir_ + "/rich/savedGameData_1.txt") << kRichGameRecord;
        std::ofstream(dir_ + "/rich/etcGameData_1.txt") << kRichSettings;
        rich_ = record("rich", rich, "1");
        const auto at = replay_.find("\"daily\":{");
        ASSERT_NE(at, std::string::npos);
        const auto scoreAt = replay_.find("\"score\":", at) + 8;
        score_ = std::stoll(replay_.substr(scoreAt));
        today_ = replay_.substr(at + 17, 10);
    }
    // Played as the account `user` that an earlier launch signed in (its
    // account file), with no server to answer.
    static std::string record(const std::string& name, const std::string& script, const std::string& user) {
        std::ofstream(dir_ + "/" + name + ".txt") << script;
        std::filesystem::create_directories(dir_ + "/" + name);
        std::ofstream(dir_ + "/" + name + "/accountData.txt")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>UserId</key><string>"
            << user << "</string>\n<key>Token</key><string>" << std::string(32, 'a')
            << "</string>\n<key>AccountType</key><string>guest</string>\n<key>Merged</key><string>1</"
               "string>\n"
               "</dict>\n</plist>\n";
        int status = 0;
        servertest::shell(std::string(VORTALIN_BIN) + " --headless --data " + dir_ + "/" + name +
                              " --script " + dir_ + "/" + name + ".txt --record " + dir_ + "/" + name +
                              ".rep --server http://127.0.0.1:1",
                          &status);
        EXPECT_EQ(status, 0) << name;
        return readFile(dir_ + "/" + name + ".rep");
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Reply submit(Client& c, const std::string& text) {
        return c.post("/daily/submit", text, {{"userId", c.user}, {"token", c.token}});
    }
    void playTheBoard(const std::string& db);
    static std::string dir_, replay_, replay2_, practice_, afterClassic_, rich_, left_, stopped_, today_;
    static long long score_;
};
std::string DailyServer::dir_, DailyServer::replay_, DailyServer::replay2_, DailyServer::practice_,
    DailyServer::afterClassic_, DailyServer::rich_, DailyServer::left_, DailyServer::stopped_,
    DailyServer::today_;
long long DailyServer::score_ = 0;

// On either database: a verified score enters the board once; tampered,
// repeated, other days' and unauthenticated ones do not.
void DailyServer::playTheBoard(const std::string& db) {
    ASSERT_GT(score_, 0);
    ASSERT_EQ(today_, utcDate(std::time(nullptr)));
    ServerProcess server(db, {"--game", VORTALIN_BIN});
    ASSERT_GT(server.port(), 0) << server.log();
    Client player(server.port()), cheat(server.port());
    ASSERT_EQ(player.login().status, 200);
    ASSERT_EQ(cheat.login().status, 200);

    Reply first = submit(player, body(today_, score_, replay_));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json["rank"].GetInt64(), 1);
    ASSERT_EQ(first.json["top"].Size(), 1u);
    EXPECT_EQ(first.json["top"][0]["score"].GetInt64(), score_);

    std::string edited = replay2_;
    const std::string from = "\"score\":" + std::to_string(score_);
    edited.replace(edited.rfind(from), from.size(), "\"score\":" + std::to_string(score_ + 50));
    const std::time_t now = std::time(nullptr);
    struct Case {
        std::string name;
        Client* client;
        std::string body;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"twice", &player, body(today_, score_, replay_), 409, "already in"},
        {"a higher score than the replay's", &cheat, body(today_, score_ + 50, replay2_), 422,
         "does not reach that score"},
        {"another account's replay", &cheat, body(today_, score_, replay_), 422, "not this account's"},
        {"another account's replay under the cheat's name", &cheat,
         body(today_, score_, renamed(replay_, "2")), 422, "does not play back"},
        {"a score edited in the replay", &cheat, body(today_, score_ + 50, edited), 422,
         "does not play back"},
        {"a practice attempt", &cheat, body(today_, score_, practice_), 422, "practice attempt"},
        {"a run that played before its daily", &cheat, body(today_, score_, afterClassic_), 422,
         "does not start with the day's daily"},
        {"another day", &cheat, body(utcDate(now - 86400), score_, replay_), 400, "only today's"},
        {"a date in the future", &cheat, body(utcDate(now + 86400), score_, replay_), 400, "in the future"},
        {"no replay", &cheat, R"({"date":")" + today_ + R"(","score":3})", 400, "not {date, score, replay}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = submit(*c.client, c.body);
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    }
    Reply stranger = Client(server.port())
                         .post("/daily/submit", body(today_, score_, replay_),
                               {{"userId", cheat.user}, {"token", std::string(32, 'a')}});
    EXPECT_EQ(stranger.status, 401);

    auto board = player.http().Get(("/daily/leaderboard?date=" + today_).c_str());
    ASSERT_TRUE(board);
    EXPECT_NE(board->body.find("\"user\":" + player.user + ",\"score\":" + std::to_string(score_)),
              std::string::npos)
        << board->body;
    EXPECT_EQ(board->body.find("\"user\":" + cheat.user), std::string::npos) << board->body;
    server.stop();

    int status = 0;
    const std::string listing = servertest::shell(
        std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' daily " + today_, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "1 " + player.user + " " + std::to_string(score_) + "\n");
}

// The daily plays from the standard kit: a record rich in items, rubies and
// another ball plays today's game as a new player does and spends nothing;
// record files put into a replay after it was recorded do not play back.
TEST_F(DailyServer, EveryRecordPlaysTheDailyFromTheSameKit) {
    rapidjson::Document rich = finalDumpOf(rich_);
    ASSERT_TRUE(rich.IsObject()) << rich_.substr(0, 400);
    EXPECT_EQ(rich["game"]["daily"]["score"].GetInt64(), score_);
    EXPECT_EQ(rich["record"]["ruby"].GetInt(), 99999);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(rich["record"]["items"][i].GetInt(), 50) << "item " << i;
    EXPECT_EQ(rich["record"]["ballKind"].GetInt(), 3);

    ServerProcess server("sqlite:" + dir_ + "/kit.db", {"--game", VORTALIN_BIN});
    ASSERT_GT(server.port(), 0) << server.log();
    Client richPlayer(server.port()), cheat(server.port());
    ASSERT_EQ(richPlayer.login().status, 200);
    ASSERT_EQ(cheat.login().status, 200);
    Reply taken = submit(richPlayer, body(today_, score_, rich_));
    EXPECT_EQ(taken.status, 200) << taken.body;

    std::string edited = replay2_;
    const auto play = edited.find("\nplay\n");
    ASSERT_NE(play, std::string::npos);
    // In place of the record the run read: the account's (user 2's), after its own.
    edited.insert(play + 1, "file savedGameData_2.txt " + base64(kRichGameRecord) + "\n");
    Reply refused = submit(cheat, body(today_, score_, edited));
    EXPECT_EQ(refused.status, 422) << refused.body;
    EXPECT_NE(refused.body.find("does not play back"), std::string::npos) << refused.body;
}

// The scored attempt left from the pause panel ends where it stands: its
// replay ranks the score reached there and not a point more, while a replay
// that only stops before the attempt's end ranks nothing.
TEST_F(DailyServer, AnAttemptLeftFromThePauseRanksTheScoreItReachedAndNoMore) {
    rapidjson::Document left = finalDumpOf(left_), stopped = finalDumpOf(stopped_);
    ASSERT_TRUE(left.IsObject() && stopped.IsObject());
    EXPECT_TRUE(left["game"]["daily"]["left"].GetBool());
    EXPECT_EQ(left["game"]["order"].GetInt(), 12);
    bool result = false;
    for (const auto& popup : left["popups"].GetArray())
        result = result || (popup.IsInt() && popup.GetInt() == 105);
    EXPECT_TRUE(result) << "the left attempt shows its result";
    const long long reached = left["game"]["daily"]["score"].GetInt64();
    ASSERT_GT(reached, 0);
    ASSERT_LT(reached, score_);
    EXPECT_FALSE(stopped["game"]["daily"].HasMember("left"));

    ServerProcess server("sqlite:" + dir_ + "/left.db", {"--game", VORTALIN_BIN});
    ASSERT_GT(server.port(), 0) << server.log();
    Client player(server.port()), other(server.port());
    ASSERT_EQ(player.login().status, 200);
    ASSERT_EQ(other.login().status, 200);
    Reply more = submit(player, body(today_, reached + 1, left_));
    EXPECT_EQ(more.status, 422) << more.body;
    EXPECT_NE(more.body.find("does not reach that score"), std::string::npos) << more.body;
    Reply cut = submit(other, body(today_, stopped["game"]["daily"]["score"].GetInt64(), stopped_));
    EXPECT_EQ(cut.status, 422) << cut.body;
    EXPECT_NE(cut.body.find("ends before its game is over"), std::string::npos) << cut.body;
    Reply taken = submit(player, body(today_, reached, left_));
    ASSERT_EQ(taken.status, 200) << taken.body;
    EXPECT_EQ(taken.json["rank"].GetInt64(), 1);
    ASSERT_EQ(taken.json["top"].Size(), 1u);
    EXPECT_EQ(taken.json["top"][0]["score"].GetInt64(), reached);
}

TEST_F(DailyServer, OnSqlite) {
    playTheBoard("sqlite:" + dir_ + "/server.db");
}

TEST_F(DailyServer, OnPostgresql) {
    servertest::PgCluster cluster;
    ASSERT_FALSE(cluster.url().empty()) << "no PostgreSQL cluster";
    playTheBoard(cluster.url());
}

}  // namespace

namespace {

// TMPDIR for the processes the test starts from here on, as a server host
// would give its server.
class TempDirFor {
  public:
    explicit TempDirFor(const std::string& dir) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        std::filesystem::create_directories(dir);
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TempDirFor() {
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> old_;
};

bool isEmptyDir(const std::string& dir) {
    std::error_code ec;
    return std::filesystem::is_empty(dir, ec) && !ec;
}

// A program in place of the game: a shell script.
std::string writeProgram(const std::string& path, const std::string& text) {
    std::ofstream(path) << "#!/bin/sh\n" << text;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The server judges the state the verifying program ends in, not the
// program: a daily played with the player's own kit is refused, and a run
// killed on the time limit leaves no scratch folder, its own or the game's.
TEST(DailyVerification, TheKitAndTheTimeLimitHold) {
    clearOfMidnight();
    const std::string dir = servertest::makeTempDir(), tmp = dir + "/tmp";
    const std::string today = utcDate(std::time(nullptr));
    const std::string end = "{\"frame\":9,\"game\":{\"order\":12,\"daily\":{\"date\":\"" + today +
                            "\",\"scored\":true,\"score\":5";
    struct Case {
        std::string name, program;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"the standard kit", "echo '" + end + ",\"kit\":\"standard\"}}}'\n", 200, "\"rank\":1"},
        {"the player's own kit", "echo '" + end + ",\"kit\":\"own\"}}}'\n", 422,
         "not played from the standard kit"},
        {"no kit named", "echo '" + end + "}}}'\n", 422, "not played from the standard kit"},
        {"too slow", "mkdir \"$TMPDIR/vortalin-replay-stub\" && exec sleep 30\n", 422, "takes too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = writeProgram(dir + "/game.sh", c.program);
        TempDirFor scoped(tmp);
        ServerProcess server("sqlite:" + dir + "/server.db",
                             {"--game", program, "--verify-seconds", "1", "--quiet"});
        ASSERT_GT(server.port(), 0) << server.log();
        Client player(server.port());
        ASSERT_EQ(player.login().status, 200);
        Reply r = player.post(
            "/daily/submit",
            body(today, 5,
                 "vortalin-replay 1\nstart daily " + today + "\naccount " + player.user + " 0\nplay\n"),
            {{"userId", player.user}, {"token", player.token}});
        EXPECT_EQ(r.status, c.status) << r.body;
        EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
        EXPECT_TRUE(isEmptyDir(tmp)) << "left in " << tmp;
    }
    std::filesystem::remove_all(dir);
}

// Verification is a bounded queue served by several verifiers: one account's
// replays that never end hold at most one verifier and one place, another
// player's genuine one is answered meanwhile, and a full queue turns a
// submission away at once with when to come back.
TEST(DailyVerification, OneAccountCannotHoldUpAnotherAndAFullQueueSaysWhenToComeBack) {
    clearOfMidnight();
    const std::string dir = servertest::makeTempDir(), tmp = dir + "/tmp";
    const std::string today = utcDate(std::time(nullptr));
    // A replay that says "slow" plays until the time limit; others end at once.
    const std::string program =
        writeProgram(dir + "/game.sh",
                     "grep -q slow \"$3\" && exec sleep 30\necho '{\"frame\":9,\"game\":{\"order\":12,"
                     "\"daily\":{\"date\":\"" +
                         today + "\",\"scored\":true,\"score\":5,\"kit\":\"standard\"}}}'\n");
    TempDirFor scoped(tmp);
    ServerProcess server(
        "sqlite:" + dir + "/server.db",
        {"--game", program, "--verify-seconds", "4", "--verifiers", "2", "--verify-queue", "3", "--quiet"});
    ASSERT_GT(server.port(), 0) << server.log();
    auto login = [&] {
        Client c(server.port());
        EXPECT_EQ(c.login().status, 200);
        return c;
    };
    const std::string slow = "play\n5 check slow\n", genuine = "play\n";
    // Each submission on a connection of its own, as from another device.
    auto submit = [&](const Client& account, const std::string& play) {
        Client c(server.port());
        const std::string replay =
            "vortalin-replay 1\nstart daily " + today + "\naccount " + account.user + " 0\n" + play;
        return c.post("/daily/submit", body(today, 5, replay),
                      {{"userId", account.user}, {"token", account.token}});
    };
    Client cheat = login(), player = login(), second = login(), third = login(), late = login();
    std::vector<std::thread> slowOnes;
    std::vector<int> slowStatus(3, 0);
    auto submitSlow = [&](const Client& c, int i) {
        slowOnes.emplace_back([&, i] { slowStatus[static_cast<std::size_t>(i)] = submit(c, slow).status; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    submitSlow(cheat, 0);
    Reply again = submit(cheat, slow);
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_NE(again.body.find("being verified already"), std::string::npos) << again.body;

    const auto start = std::chrono::steady_clock::now();
    Reply fair = submit(player, genuine);
    EXPECT_EQ(fair.status, 200) << fair.body;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
        << "a genuine replay waited for another account's";

    submitSlow(second, 1);
    submitSlow(third, 2);
    auto full = late.http().Post(
        "/daily/submit", {{"userId", late.user}, {"token", late.token}},
        body(today, 5, "vortalin-replay 1\nstart daily " + today + "\naccount " + late.user + " 0\nplay\n"),
        "application/json");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 503) << full->body;
    EXPECT_EQ(full->get_header_value("Retry-After"), "30");
    for (auto& t : slowOnes) t.join();
    EXPECT_EQ(slowStatus, (std::vector<int>{422, 422, 422}));
    EXPECT_EQ(submit(late, genuine).status, 200);
    std::filesystem::remove_all(dir);
}

// End to end: the game's own login makes a guest account, which plays a
// classic game; at its next launch, past the menu's check-in, it plays the
// day's daily headless; the score reaches the board through the server's
// replay check and the result screen shows the rank; the same replay with
// its score edited is refused.
TEST(DailyEndToEnd, AGuestPlaysTheDayAndFindsItsScoreOnTheBoard) {
    clearOfMidnight();
    const std::string dir = servertest::makeTempDir(), tmp = dir + "/tmp";
    TempDirFor scoped(tmp);
    const std::string db = "sqlite:" + dir + "/server.db";
    ServerProcess server(db, {"--game", VORTALIN_BIN, "--quiet"});
    ASSERT_GT(server.port(), 0) << server.log();

    std::string volleys;
    for (int i = 0; i < 60; ++i)
        volleys += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
    // Frames run far faster headless than the network answers: the waits
    // for the server are long in game time.
    const std::string signedIn =
        "until record.loginState=2 within 3000\nuntil scene=MainMenuScene within 30\n";
    const std::string game = std::string(VORTALIN_BIN) + " --headless --data " + dir +
                             "/data --server http://127.0.0.1:" + std::to_string(server.port());
    // A new player may be taken straight into the first stage rather than the
    // menu, depending on when the login is answered: the classic game starts
    // from wherever the sign-in leaves it.
    std::ofstream(dir + "/first.txt")
        << "until record.loginState=2 within 3000\nstart classic\nuntil game.order=3\n"
        << volleys << "until popups=105 within 60\nseconds 3\n";
    int status = -1;
    servertest::shell(game + " --script " + dir + "/first.txt >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    // The day begun with a tap on the menu's Daily button, once the
    // check-in that opens by itself on this launch is closed.
    std::ofstream(dir + "/play.txt")
        << signedIn
        << "wait popups=15 within 10\npress 0\nframes 10\n"
           "touch down 216 1008\nframes 2\ntouch up 216 1008\nuntil game.order=3\n"
        << volleys
        << "until game.order=12 within 60\nuntil dailyBoard.state=ranked within "
           "3000\ndump\n";
    const std::string out = servertest::shell(
        game + " --script " + dir + "/play.txt --record " + dir + "/run.rep 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    rapidjson::Document dump;
    dump.Parse(out.substr(out.rfind("\n{\"frame\"") + 1).c_str());
    ASSERT_TRUE(dump.IsObject());
    const std::string user = dump["record"]["userId"].GetString();
    const long long score = dump["game"]["daily"]["score"].GetInt64();
    ASSERT_FALSE(user.empty());
    EXPECT_GT(score, 0);
    EXPECT_EQ(dump["dailyBoard"]["rank"].GetInt64(), 1);
    bool shown = false;
    for (const auto& label : dump["labels"].GetArray())
        shown = shown || std::string(label.GetString()) == "#" + user + "  (You)";
    EXPECT_TRUE(shown) << "the result screen marks the player in the top 10";

    Client other(server.port());
    auto board = other.http().Get("/daily/leaderboard");
    ASSERT_TRUE(board);
    EXPECT_NE(board->body.find("{\"user\":" + user + ",\"score\":" + std::to_string(score) + "}"),
              std::string::npos)
        << board->body;

    // The replay the game sent, as it kept it, plays back; with its score
    // edited it does not, and another account cannot enter it.
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/data/replays"))
        if (entry.path().string().ends_with("-daily.txt")) kept = entry.path().string();
    ASSERT_FALSE(kept.empty());
    const std::string replay = readFile(kept);
    servertest::shell(std::string(VORTALIN_BIN) + " --headless --replay " + kept + " >/dev/null 2>&1",
                      &status);
    EXPECT_EQ(status, 0);
    std::string edited = replay;
    const std::string from = "\"score\":" + std::to_string(score) + ",";
    const auto at = edited.rfind(from);
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, from.size(), "\"score\":" + std::to_string(score + 50) + ",");
    ASSERT_EQ(other.login().status, 200);
    // The day the game played, taken once: not the clock read again.
    const std::string day = dump["game"]["daily"]["date"].GetString();
    Reply refused = other.post("/daily/submit", body(day, score + 50, edited),
                               {{"userId", other.user}, {"token", other.token}});
    EXPECT_EQ(refused.status, 422) << refused.body;
    server.stop();

    // The whole run, from its sign-in and check-in through the tap to the
    // result, plays back with the server gone: its answers are in it.
    const std::string whole = servertest::shell(
        std::string(VORTALIN_BIN) + " --headless --replay " + dir + "/run.rep 2>&1", &status);
    EXPECT_EQ(status, 0) << whole.substr(0, 1000);

    const std::string listing =
        servertest::shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' daily", &status);
    EXPECT_EQ(listing, "1 " + user + " " + std::to_string(score) + "\n");
    EXPECT_TRUE(isEmptyDir(tmp)) << "verification leaves nothing in " << tmp;
    std::filesystem::remove_all(dir);
}

}  // namespace
