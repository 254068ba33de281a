// The dashboard's API on the real server, on both databases: its numbers
// against a small set of records whose answers are known (a device's records
// from before its account, a record whose bytes were not UTF-8, a batch sent
// twice), the operator's token, the checks of its parameters, and CSV.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Dates.h"
#include "server/Admin.h"
#include "server/Daily.h"
#include "server/Database.h"
#include "tests/server/ServerProcess.h"

namespace {

using namespace servertest;

// Wall-clock time in milliseconds since the Unix epoch, the unit of the `time` field in the
// records below. A test reads it once and offsets from that value, so its records keep a fixed
// order and distance.
std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
// The UTC date, as YYYY-MM-DD, of a time in milliseconds. The division drops the milliseconds
// because utcDay is given seconds here.
std::string dayOf(std::int64_t ms) {
    return base::isoDate(base::utcDay(ms / 1000));
}
constexpr std::int64_t kDayMs = 86400000;

// One record of a batch.
std::string record(const std::string& id, const std::string& table, const std::string& content,
                   std::int64_t time) {
    // The strings go in unescaped, so a caller must pass text that is already valid inside a JSON
    // string. That also lets raw bytes through untouched, which the UTF-8 cases below depend on.
    return "{\"id\":\"" + id + "\",\"table\":\"" + table + "\",\"content\":\"" + content +
           "\",\"time\":" + std::to_string(time) + "}";
}
// Wraps finished records in one body. The version belongs to the batch and not to a record, so
// records of two versions need two batches.
std::string batchOf(const std::vector<std::string>& records, const std::string& version) {
    std::string body = "{\"version\":\"" + version + "\",\"records\":[";
    for (std::size_t i = 0; i < records.size(); ++i) body += (i ? "," : "") + records[i];
    return body + "]}";
}
// Content of one stage attempt. In the expected funnel below, state 1 counts as a clear, while 2
// and 3 count as attempts that were not cleared. A negative `volleys` leaves the field out
// altogether, which differs from sending 0: such an attempt must not pull the average down.
std::string stage(int state, int level, int star, int volleys) {
    std::string c = "&uptime=5&network=1&state=" + std::to_string(state) +
                    "&sort=1&level_name=" + std::to_string(level) + "&star=" + std::to_string(star) +
                    "&first_time=1&passed=0&duration=30&score=100";
    if (volleys >= 0) c += "&volleys=" + std::to_string(volleys);
    return c;
}

// Gives each test a fresh directory, database, server process and operator token, and runs each
// test once per backend. The tests write through the game's endpoints or the store and read back
// through the admin API.
class AdminTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        dir = makeTempDir();
        // Also hands cluster_ over to be filled, since a PostgreSQL database needs its cluster
        // alive for the whole test. An empty string means no database could be had, and the test
        // stops there.
        db = testDatabase(GetParam(), dir, cluster_);
        ASSERT_FALSE(db.empty()) << "no PostgreSQL cluster";
        server = std::make_unique<ServerProcess>(db);
        ASSERT_GT(server->port(), 0);
        // The command prints the token followed by a newline, which is stripped before the length
        // check; left on, it would also end up inside the Authorization header.
        token = admin("token");
        while (!token.empty() && token.back() == '\n') token.pop_back();
        ASSERT_EQ(token.size(), 64u);
    }
    void TearDown() override {
        // googletest runs TearDown even after a fatal failure in SetUp, so the server may never
        // have been created.
        if (server) {
            EXPECT_EQ(server->stop(), 0);
        }
        // The order matters: the server goes before the cluster it is connected to, and the files
        // go last. Left to the destructors, cluster_ would go first, because members are destroyed
        // in reverse order of declaration and it is declared last.
        server.reset();
        cluster_.reset();
        std::filesystem::remove_all(dir);
    }
    // Runs the server binary's admin command on the same database as the running server and
    // returns what it printed. Error output is dropped, so a refused command yields an empty
    // string and shows only in `status`. The quotes keep the shell from interpreting characters in
    // the database address.
    std::string admin(const std::string& args, int* status = nullptr) {
        return shell(std::string(VORTALIN_SERVER_BIN) + " admin --db '" + db + "' " + args + " 2>/dev/null",
                     status);
    }
    // Fetches a path over a connection of its own; an empty `bearer` sends no Authorization header
    // at all. If the request gets no answer, the Reply comes back as constructed. The body is
    // always parsed as JSON, so for a CSV answer only `body` and `status` are of use.
    Reply get(const std::string& path, const std::string& bearer) {
        Client c(server->port());
        httplib::Headers headers;
        if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
        auto result = c.http().Get(path.c_str(), headers);
        Reply reply;
        if (!result) return reply;
        reply.status = result->status;
        reply.body = result->body;
        reply.json.Parse(reply.body.c_str());
        return reply;
    }
    // Posts a batch as `client` (signed in or not) and answers how many were new.
    int send(Client& client, const std::string& body) {
        // Without an account the batch goes out with no identity headers, which is how a device
        // plays before it signs in.
        httplib::Headers headers;
        if (!client.user.empty()) headers = {{"userId", client.user}, {"token", client.token}};
        Reply r = client.post("/event", body, headers);
        EXPECT_EQ(r.status, 200) << r.body;
        // -1 can match no expected count, so a refused batch also fails the caller's assertion,
        // and `stored` is not read from an error body.
        return r.status == 200 ? r.json["stored"].GetInt() : -1;
    }

    // `db` is the database address given to both the server and the admin command, so both work on
    // the same data. `token` is the operator's token, not a player's.
    std::string dir, db, token;
    std::unique_ptr<ServerProcess> server;

  private:
    std::unique_ptr<PgCluster> cluster_;
};

// Three players make up the data: A, whose records begin before its account; B, with a record from
// a week ago; and C, who never signs in. The ids matter as well: devA-1, devA-2, devB-0, devB-1
// and devC-1 are the five sessions expected further down.
TEST_P(AdminTest, ViewsAddUpTheRecordsOncePerPlayer) {
    const std::int64_t now = nowMs();
    Client a(server->port()), b(server->port()), c(server->port());
    // Device A plays before it has an account: one lost attempt, a continue bought.
    ASSERT_EQ(
        send(a, batchOf({record("devA-1-1", "kyx_stage", stage(2, 1, 0, 10), now - 5000),
                         record("devA-1-2", "kyx_item",
                                "&uptime=5&network=1&state=0&sort=1&level_name=1&item_name=7&num=0&ruby=30",
                                now - 4000)},
                        "1.0.0")),
        2);
    // Then signs in and plays on: its first records become the account's.
    ASSERT_EQ(a.login().status, 200);
    // Kept in a variable so that the second send repeats the very same ids; new ids would count as
    // new records.
    const std::string played = batchOf({record("devA-2-1", "kyx_stage", stage(1, 1, 3, 8), now - 3000),
                                        record("devA-2-2", "kyx_stage", stage(2, 2, 0, 12), now - 2000)},
                                       "1.0.0");
    ASSERT_EQ(send(a, played), 2);
    // The same batch again (its answer was lost) counts nothing.
    ASSERT_EQ(send(a, played), 0);
    // Player B, on a newer build, first seen a week ago.
    ASSERT_EQ(b.login().status, 200);
    ASSERT_EQ(send(b, batchOf({record("devB-0-1", "kyx_check_in", "pop_up=1&click_check=1&click_video=0",
                                      now - 7 * kDayMs)},
                              "1.1.0")),
              1);
    // A record whose bytes were not UTF-8 reaches the server with U+FFFD in
    // their place and counts; a body that still holds such bytes is refused
    // whole and counts nothing.
    ASSERT_EQ(
        send(b, batchOf({record("devB-1-1", "kyx_stage", stage(1, 1, 2, 6), now - 1000),
                         record("devB-1-2", "kyx_stage", stage(3, 1, 0, -1), now - 900),
                         record("devB-1-3", "kyx_stage", stage(1, 2, 1, 9) + "&name=\xEF\xBF\xBD", now - 800),
                         record("devB-1-4", "kyx_shop", "&action=1&shop_name=1", now - 700),
                         record("devB-1-5", "kyx_shop", "&action=1&shop_name=1", now - 600),
                         record("devB-1-6", "kyx_shop", "&action=2&shop_name=2", now - 500)},
                        "1.1.0")),
        6);
    // The bad record is for stage 3, which no other record mentions. Had it been counted, the
    // exact funnel comparison below would show a third stage.
    Reply raw = b.post(
        "/event", batchOf({record("devB-1-7", "kyx_stage", stage(1, 3, 3, 5) + "&name=\xff", now)}, "1.1.0"),
        {{"userId", b.user}, {"token", b.token}});
    EXPECT_EQ(raw.status, 400);
    // Device C never signs in: it is a player of its own.
    ASSERT_EQ(send(c, batchOf({record("devC-1-1", "kyx_stage", stage(2, 1, 0, 20), now - 100)}, "1.0.0")), 1);

    Reply funnel = get("/admin/api/funnel", token);
    ASSERT_EQ(funnel.status, 200) << funnel.body;
    // Stage 1 has five attempts with states 2, 1, 1, 3 and 2: two clears, so failRate is 3/5 =
    // 0.6, and stars average over the clears, (3+2)/2 = 2.5. Volleys average over the four
    // attempts that report them, (10+8+6+20)/4 = 11. The one continue bought gives 1/5 = 0.2 items
    // per attempt.
    EXPECT_EQ(
        funnel.body,
        "{\"stages\":[{\"stage\":1,\"players\":3,\"attempts\":5,\"clears\":2,\"failRate\":0.6,\"stars\":2.5,"
        "\"volleys\":11.0,\"items\":0.2},{\"stage\":2,\"players\":2,\"attempts\":2,\"clears\":1,"
        "\"failRate\":0.5,\"stars\":1.0,\"volleys\":10.5,\"items\":0.0}]}");
    const std::string today = dayOf(now);
    // Only B played on 1.1.0. Its stage 1 attempts are one clear with 6 volleys and one attempt
    // without the field, so the average is 6.0 and not 3.0.
    EXPECT_EQ(
        get("/admin/api/funnel?version=1.1.0&from=" + today + "&to=" + today, token).body,
        "{\"stages\":[{\"stage\":1,\"players\":1,\"attempts\":2,\"clears\":1,\"failRate\":0.5,\"stars\":2.0,"
        "\"volleys\":6.0,\"items\":0.0},{\"stage\":2,\"players\":1,\"attempts\":1,\"clears\":1,"
        "\"failRate\":0.0,\"stars\":1.0,\"volleys\":9.0,\"items\":0.0}]}");
    EXPECT_EQ(get("/admin/api/funnel?from=2020-01-01&to=2020-01-31", token).body, "{\"stages\":[]}");

    Reply players = get("/admin/api/players", token);
    ASSERT_EQ(players.status, 200) << players.body;
    const auto& days = players.json["days"];
    // Without a range the view covers 30 days, including those with no records, with the newest
    // last. That is why Size() - 8 below is the day exactly seven days before today.
    ASSERT_EQ(days.Size(), 30u);
    const auto& last = days[days.Size() - 1];
    EXPECT_EQ(std::string(last["day"].GetString()), today);
    // Only A and B signed in. C is active without being a new account.
    EXPECT_EQ(last["newAccounts"].GetInt(), 2);
    EXPECT_EQ(last["active"].GetInt(), 3);  // A with its records from before, B, C
    EXPECT_EQ(last["sessions"].GetInt(), 4);
    EXPECT_EQ(days[days.Size() - 8]["active"].GetInt(), 1);
    // Today's four sessions plus B's from a week ago make five, over three players: 5/3, which the
    // server gives rounded to four decimals as 1.6667.
    EXPECT_EQ(players.json["summary"][0]["sessions"].GetInt(), 5);
    EXPECT_DOUBLE_EQ(players.json["summary"][0]["sessionsPerPlayer"].GetDouble(), 1.6667);
    const auto& retention = players.json["retention"];
    // One row for each first day that has players. B was first seen a week ago, did not return the
    // day after (day1 is 0) and did on the seventh day (day7 is 1). A and C share today's row.
    ASSERT_EQ(retention.Size(), 2u);
    EXPECT_EQ(std::string(retention[0]["firstDay"].GetString()), dayOf(now - 7 * kDayMs));
    EXPECT_EQ(retention[0]["players"].GetInt(), 1);
    EXPECT_DOUBLE_EQ(retention[0]["day1"].GetDouble(), 0.0);
    EXPECT_DOUBLE_EQ(retention[0]["day7"].GetDouble(), 1.0);
    EXPECT_EQ(retention[1]["players"].GetInt(), 2);

    Reply economy = get("/admin/api/economy", token);
    ASSERT_EQ(economy.status, 200) << economy.body;
    // Unlike the players view, this one lists only days that have something to show: index 0 is
    // B's check-in a week ago and index 1 is today, with the 30 rubies A paid for its continue.
    ASSERT_EQ(economy.json["days"].Size(), 2u);
    EXPECT_EQ(economy.json["days"][1]["spentContinues"].GetInt(), 30);
    EXPECT_EQ(economy.json["days"][0]["checkIns"].GetInt(), 1);
    EXPECT_EQ(std::string(economy.json["items"][0]["name"].GetString()), "continue");
    // Two records with action=1 count as opened and one with action=2 as bought, so conversion is
    // 1/2.
    EXPECT_EQ(economy.json["shop"][0]["opened"].GetInt(), 2);
    EXPECT_EQ(economy.json["shop"][0]["bought"].GetInt(), 1);
    EXPECT_DOUBLE_EQ(economy.json["shop"][0]["conversion"].GetDouble(), 0.5);

    // The CSV of a table.
    Reply csv = get("/admin/api/funnel?format=csv", token);
    // The same figures as the JSON above, but with fractions written to four decimals and rows
    // ended by CRLF.
    EXPECT_EQ(csv.body,
              "stage,players,attempts,clears,failRate,stars,volleys,items\r\n"
              "1,3,5,2,0.6000,2.5000,11.0000,0.2000\r\n2,2,2,1,0.5000,1.0000,10.5000,0.0000\r\n");
}

TEST_P(AdminTest, CrashesGroupBySignatureWithTheNewestInFull) {
    Client anonymous(server->port());
    // Posts one report without an account. The lambda returns nothing because ASSERT_EQ needs a
    // void function, and a failure there leaves only the lambda, not the test.
    auto crash = [&](const std::string& name, const std::string& version, const std::string& device,
                     const std::string& frames) {
        // The doubled backslashes put the two characters \n into the JSON text, and decoding turns
        // them into line breaks. A real line break inside a JSON string would be invalid.
        const std::string report = "Vortalin crash report\\nsignal: 11 (SIGSEGV)\\nbacktrace:\\n" + frames +
                                   "last log lines:\\n" + name + "\\nend of report\\n";
        Reply r = anonymous.post("/crash",
                                 "{\"name\":\"" + name + "\",\"device\":\"" + device + "\",\"version\":\"" +
                                     version + "\",\"report\":\"" + report + "\"}",
                                 {});
        ASSERT_EQ(r.status, 200) << r.body;
    };
    // The first two crashes share their frames and offsets and differ only in the absolute
    // addresses in brackets, so they must fall into one group. The third stops in another function
    // and forms its own.
    crash("c1", "1.0.0", "d1", "vortalin(_ZN4Game4stepEv+0x10) [0x5555aaaa]\\nlibc.so.6(+0x2a) [0x7f01]\\n");
    crash("c2", "1.1.0", "=HYPERLINK(\\\"x\\\")",
          "vortalin(_ZN4Game4stepEv+0x10) [0x5555bbbb]\\nlibc.so.6(+0x2a) [0x7f02]\\n");
    crash("c3", "1.1.0", "d3", "vortalin(_ZN4Menu4openEv+0x44) [0x5555cccc]\\n");
    Reply crashes = get("/admin/api/crashes", token);
    ASSERT_EQ(crashes.status, 200) << crashes.body;
    const auto& groups = crashes.json["groups"];
    ASSERT_EQ(groups.Size(), 2u);
    EXPECT_EQ(groups[0]["count"].GetInt(), 2);
    // The versions a group was seen in are joined by a space. Groups come with the largest count
    // first, which puts the pair before the later single crash.
    EXPECT_EQ(std::string(groups[0]["versions"].GetString()), "1.0.0 1.1.0");
    EXPECT_NE(std::string(groups[0]["crash"].GetString()).find("_ZN4Game4stepEv"), std::string::npos);
    EXPECT_EQ(groups[1]["count"].GetInt(), 1);
    // The newest of the first group, in full.
    EXPECT_NE(std::string(crashes.json["newest"][0]["report"].GetString()).find("c2\nend of report"),
              std::string::npos);
    // Only c1 came from 1.0.0, so the group of the Menu crash disappears under this filter.
    EXPECT_EQ(get("/admin/api/crashes?version=1.0.0", token).json["groups"].Size(), 1u);
    // A cell a spreadsheet would take for a formula stays text.
    const std::string csv = get("/admin/api/crashes?format=csv&table=newest", token).body;
    // Two rules meet in this cell: an apostrophe goes in front of the leading equals sign, and the
    // field is quoted with its inner quotes doubled because it contains quotes.
    EXPECT_NE(csv.find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << csv;
}

// What the server's copy of a record earned and spent, by the operations it
// applied: a refused operation counts nothing.
TEST_P(AdminTest, RubiesOfTheAppliedOperationsBySource) {
    Client c(server->port());
    ASSERT_EQ(c.login().status, 200);
    ASSERT_EQ(c.request("1001", recordWithRubies(1500)).code(), 0);
    // The balances run on from the 1500 uploaded: the ball leaves 500, so it cost 1000; then +10
    // makes 510 and -30 makes 480. Each operation has to state the balance that results from the
    // ones before it.
    Reply applied = c.request(
        "1003",
        batch({{1, "/buyBall", R"({"BallId":12,"Result":{"Ruby":500,"OwnedBall":"8,12","UsingBall":12}})"},
               {2, "/ruby", rubyOp(10, 510)},
               {3, "/ruby", rubyOp(-30, 480)}}));
    ASSERT_EQ(applied.code(), 0) << applied.body;
    // 50 rubies are no reward video: refused, with what follows it.
    EXPECT_NE(c.request("1003", batch({{4, "/ruby", rubyOp(50, 530)}})).code(), 0);
    Reply economy = get("/admin/api/economy", token);
    ASSERT_EQ(economy.json["days"].Size(), 1u) << economy.body;
    const auto& day = economy.json["days"][0];
    EXPECT_EQ(day["spentBalls"].GetInt(), 1000);
    // Still 10 after the refused operation; had its 50 been counted, this would be 60.
    EXPECT_EQ(day["earnedRewards"].GetInt(), 10);
    EXPECT_EQ(day["earnedStore"].GetInt(), 0);
    EXPECT_EQ(day["earnedCheckIn"].GetInt(), 0);
}

// The bot's curve beside the players': the game's own program plays each
// stage the players reached; without the program the view says so.
TEST_P(AdminTest, TheBotsVolleysBesideThePlayersOrWhyNone) {
    Client c(server->port());
    ASSERT_EQ(send(c, batchOf({record("devC-1-1", "kyx_stage", stage(1, 1, 3, 2), nowMs())}, "1.0.0")), 1);
    std::string bot;
    // The curve is worked out in the background while the view answers "playing". The loop allows
    // 300 tries 100 ms apart, about 30 seconds, and any state other than these two ends the test
    // at once.
    for (int i = 0; i < 300; ++i) {
        Reply r = get("/admin/api/difficulty", token);
        ASSERT_EQ(r.status, 200) << r.body;
        bot = r.json["summary"][0]["bot"].GetString();
        if (bot == "ready") {
            // Checked before GetInt, which requires the value to be an integer.
            ASSERT_TRUE(r.json["stages"][0]["botVolleys"].IsInt()) << r.body;
            EXPECT_GT(r.json["stages"][0]["botVolleys"].GetInt(), 0);
            break;
        }
        ASSERT_EQ(bot, "playing");
        ::usleep(100000);
    }
    EXPECT_EQ(bot, "ready");
    if (GetParam() == Backend::Sqlite) {
        // Kept for the next start, for this build of the program.
        server.reset();
        server = std::make_unique<ServerProcess>(db);
        // Asked once, with no polling: "ready" on the first answer means the curve was read from
        // the kept file and not played again.
        Reply again = get("/admin/api/difficulty", token);
        EXPECT_EQ(std::string(again.json["summary"][0]["bot"].GetString()), "ready") << again.body;
        std::ifstream kept(dir + "/server.db.bot-curve");
        std::string first;
        std::getline(kept, first);
        // rfind with position 0 can match only at the start, so this tests that the first line
        // begins with "program ".
        EXPECT_EQ(first.rfind("program ", 0), 0u) << first;
    }

    // A second server on the same database, while the first is still up. The get helper is tied to
    // `server`, so the request goes through a client of its own.
    ServerProcess without(db, {"--game", dir + "/no-such-program"});
    ASSERT_GT(without.port(), 0);
    Client other(without.port());
    auto result = other.http().Get("/admin/api/difficulty", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find("cannot be run: no curve of the bot"), std::string::npos) << result->body;
}

TEST_P(AdminTest, DailyScoresPerDayTheirSpreadAndTheTopTen) {
    const std::int64_t now = nowMs();
    Client a(server->port()), b(server->port());
    ASSERT_EQ(a.login().status, 200);
    ASSERT_EQ(b.login().status, 200);
    // Gives B a record from version 1.1.0 today. A sends none, and the version filter at the end
    // tells the two apart by this.
    ASSERT_EQ(send(b, batchOf({record("devB-1-1", "kyx_stage", stage(1, 1, 3, 4), now)}, "1.1.0")), 1);
    {
        // The scores as verified submissions leave them.
        auto database = server::Database::open(db);
        auto scores = server::openDailyStore(*database);
        scores->insert(dayOf(now), std::stoll(a.user), 50, now);
        scores->insert(dayOf(now), std::stoll(b.user), 120, now);
        scores->insert(dayOf(now - kDayMs), std::stoll(a.user), 10, now);
    }
    Reply daily = get("/admin/api/daily", token);
    ASSERT_EQ(daily.status, 200) << daily.body;
    const auto& days = daily.json["days"];
    ASSERT_EQ(days.Size(), 2u);
    EXPECT_EQ(days[0]["players"].GetInt(), 1);
    EXPECT_EQ(days[1]["players"].GetInt(), 2);
    EXPECT_EQ(days[1]["best"].GetInt(), 120);
    EXPECT_EQ(days[1]["lowest"].GetInt(), 50);
    const auto& top = daily.json["top"];
    // The top list runs over all days in the range, highest score first: 120 and 50 from today,
    // then 10 from yesterday. A appears in it twice, once for each day.
    ASSERT_EQ(top.Size(), 3u);
    EXPECT_EQ(top[0]["score"].GetInt(), 120);
    EXPECT_EQ(std::to_string(top[0]["user"].GetInt64()), b.user);
    EXPECT_EQ(top[2]["score"].GetInt(), 10);
    std::int64_t spread = 0;
    for (const auto& bucket : daily.json["distribution"].GetArray()) spread += bucket["players"].GetInt64();
    // Every score must land in exactly one bucket, so the buckets add up to the three scores
    // whatever their bounds are.
    EXPECT_EQ(spread, 3);
    // A version keeps the scores of its players that day.
    Reply newer = get("/admin/api/daily?version=1.1.0", token);
    ASSERT_EQ(newer.json["top"].Size(), 1u);
    EXPECT_EQ(newer.json["top"][0]["score"].GetInt(), 120);
}

TEST_P(AdminTest, TheTokenIsRequiredAndEveryParameterChecked) {
    EXPECT_EQ(get("/admin/api/funnel", "").status, 401);
    EXPECT_EQ(get("/admin/api/funnel", std::string(64, '0')).status, 401);
    // The real token with one character added: a check that compared only the beginning would
    // accept it.
    EXPECT_EQ(get("/admin/api/server", token + "0").status, 401);
    // Only the hash is kept, so the token is not printed again.
    int status = 0;
    EXPECT_EQ(admin("token", &status), "");
    EXPECT_EQ(status, 1);
    std::string rotated = admin("token --rotate");
    while (!rotated.empty() && rotated.back() == '\n') rotated.pop_back();
    ASSERT_EQ(rotated.size(), 64u);
    // The running server honours the rotation without a restart: the old token stops working and
    // the new one works at once.
    EXPECT_EQ(get("/admin/api/funnel", token).status, 401);
    EXPECT_EQ(get("/admin/api/funnel", rotated).status, 200);
    if (GetParam() == Backend::Sqlite) {
        // grep -c prints the number of matching lines, so "0" means the token's text is nowhere in
        // the database file.
        const std::string dump = shell("grep -c " + rotated + " " + dir + "/server.db");
        EXPECT_EQ(dump, "0\n") << "the token itself is stored";
    }

    // Each query goes into the URL as written, percent escapes included, and each error is a
    // fragment looked for in the raw JSON body. That is why the raw literals keep the backslash
    // before a quote. Bytes that are not UTF-8 are echoed as one question mark each, so the answer
    // stays valid JSON. February 30 has the right shape and is still refused.
    const struct {
        const char* query;
        const char* error;
    } bad[] = {
        {"from=2027-02-30", "from is not a date YYYY-MM-DD"},
        {"to=yesterday", "to is not a date YYYY-MM-DD"},
        {"from=2027-01-10&to=2027-01-01", "is after to"},
        {"version=1.0%20or%201=1", "version is not"},
        {"days=3", "unknown parameter"},
        {"%ff%fe=1", R"(unknown parameter \"??\")"},
        {"to=%ff", R"(to is not a date YYYY-MM-DD: \"?\")"},
        {"format=xml", "format is json or csv"},
        {"format=csv&table=nothing", "has no table"},
    };
    for (const auto& b : bad) {
        Reply r = get(std::string("/admin/api/funnel?") + b.query, rotated);
        EXPECT_EQ(r.status, 400) << b.query;
        EXPECT_NE(r.body.find(b.error), std::string::npos) << b.query << ": " << r.body;
    }
    // The other views accept the same date range; the funnel's was exercised above.
    for (const char* view : {"players", "economy", "daily", "crashes", "server", "difficulty"})
        EXPECT_EQ(get(std::string("/admin/api/") + view + "?from=2026-01-01&to=2026-12-31", rotated).status,
                  200)
            << view;
}

// Runs every TEST_P of the fixture on both databases; backendName supplies the suffix that tells
// the two runs apart in the output.
INSTANTIATE_TEST_SUITE_P(Backends, AdminTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// The apostrophe depends on the cell's type as well as its first character: the text "-3" gets
// one, while the integer -4 stays a plain number. A leading =, +, @ or tab in text is treated like
// the minus. Quotes appear only where the field holds a comma, quote or line break, a double takes
// four decimals, and an empty Cell leaves its field empty.
TEST(AdminCsvTest, QuotesFieldsAndKeepsFormulasText) {
    server::Table t{"t", {"a", "b"}, {}};
    t.rows.push_back({std::string("=1+2"), std::string("plain")});
    t.rows.push_back({std::string("-3"), std::string("say \"hi\", then\nleave")});
    t.rows.push_back({std::string("@SUM(A1)"), std::int64_t{-4}});
    t.rows.push_back({std::string("+x"), 0.25});
    t.rows.push_back({std::string("\tTab"), server::Cell{}});
    EXPECT_EQ(server::tableCsv(t),
              "a,b\r\n'=1+2,plain\r\n'-3,\"say \"\"hi\"\", then\nleave\"\r\n'@SUM(A1),-4\r\n'+x,0.2500\r\n"
              "'\tTab,\r\n");
}

}  // namespace
