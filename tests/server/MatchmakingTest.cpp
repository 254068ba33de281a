// Versus matchmaking shared by several server processes on one PostgreSQL
// database: players who ask on different processes meet on one relay, an
// account is in one match at a time however it asks, a relay killed
// mid-match has its match ended in the store, and the database going away
// while players wait is a clear answer that passes once it is back.
#include <chrono>
#include <map>
#include <thread>

#include "tests/server/RelayPlayer.h"

namespace {

using servertest::matchOf;
using servertest::PgCluster;
using servertest::Player;
using servertest::relayed;
using servertest::ServerProcess;
using Clock = std::chrono::steady_clock;

class SharedMatchmaking : public ::testing::Test {
  protected:
    void SetUp() override {
        cluster_ = std::make_unique<PgCluster>();
        ASSERT_FALSE(cluster_->url().empty()) << "no PostgreSQL cluster";
    }
    void TearDown() override {
        servers_.clear();
        cluster_.reset();
    }

    // Another server process on the shared database; its HTTP port.
    int startServer() {
        servers_.push_back(std::make_unique<ServerProcess>(
            cluster_->url(), std::vector<std::string>{"--bot-after", "0", "--relay-silence", "3"}));
        EXPECT_GT(servers_.back()->port(), 0) << servers_.back()->log();
        return servers_.back()->port();
    }

    // One value of a query on the shared database ("" when it fails).
    std::string sql(const std::string& query) {
        std::string out = servertest::shell("psql '" + cluster_->url() + "' -tAc \"" + query + "\" 2>&1");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Polls `query` until it answers `expected`, for at most `seconds`.
    bool eventually(const std::string& query, const std::string& expected, int seconds) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < until) {
            if (sql(query) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Both signed in and asking; the match each was told.
    static std::pair<std::int64_t, std::int64_t> meet(Player& a, Player& b) {
        a.hello();
        b.hello();
        EXPECT_NE(a.until("welcome"), "");
        EXPECT_NE(b.until("welcome"), "");
        a.send(R"({"op":"match","name":"Ann"})");
        b.send(R"({"op":"match","name":"Bob"})");
        return {matchOf(a.until("matched")), matchOf(b.until("matched"))};
    }

    std::unique_ptr<PgCluster> cluster_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
};

TEST_F(SharedMatchmaking, PlayersWhoAskOnTwoProcessesMeetOnTheRelayOfTheOneWhoWaited) {
    const int first = startServer(), second = startServer();
    Player a(first);
    ASSERT_TRUE(a.open);
    a.hello();
    ASSERT_NE(a.until("welcome"), "");
    a.send(R"({"op":"match","name":"Ann"})");
    ASSERT_NE(a.until("waiting"), "");

    // Signed in and asking on the second process, sent to the first's relay.
    Player b(second);
    ASSERT_TRUE(b.open);
    EXPECT_EQ(b.url, a.url);
    b.hello();
    ASSERT_NE(b.until("welcome"), "");
    b.send(R"({"op":"match","name":"Bob"})");
    const std::int64_t toB = matchOf(b.until("matched")), toA = matchOf(a.until("matched"));
    ASSERT_GT(toA, 0);
    EXPECT_EQ(toA, toB);

    // Asked again, on either process: the same match's relay, and no second match.
    for (int port : {first, second}) {
        servertest::Reply again = a.ask(port);
        ASSERT_EQ(again.code(), 0) << again.body;
        EXPECT_EQ(std::string(again.json["url"].GetString()), a.url);
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM versus_matches"), "1");
    EXPECT_EQ(sql("SELECT COUNT(DISTINCT match_id) FROM versus_players"), "1");

    a.send(relayed(toA, R"("msg":"score","a":4)"));
    EXPECT_NE(b.until("relay").find(R"("a":4)"), std::string::npos);
    a.send(R"({"op":"leave"})");
    EXPECT_NE(b.until("left"), "");
    EXPECT_TRUE(eventually("SELECT ended_why FROM versus_matches", "left", 5));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM versus_players"), "0");
}

// Players signing in on one process and asking on another, all at once over
// three processes: each is paired exactly once, with someone else, and both
// of a pair are told the same match.
TEST_F(SharedMatchmaking, ManyAskingAtOnceOnThreeProcessesAreEachPairedOnceAndNeverWithThemselves) {
    const int ports[] = {startServer(), startServer(), startServer()};
    constexpr int kPlayers = 40;
    std::vector<std::unique_ptr<Player>> players(kPlayers);
    std::vector<std::int64_t> matchOfPlayer(kPlayers, -1), opponentOf(kPlayers, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i) {
        threads.emplace_back([&, i] {
            players[i] = std::make_unique<Player>(ports[i % 3], 10000, ports[(i + 1) % 3]);
            Player& p = *players[i];
            if (!p.open) return;
            p.hello();
            if (p.until("welcome").empty()) return;
            p.send(R"({"op":"match"})");
            const std::string told = p.until("matched");
            rapidjson::Document json;
            json.Parse(told.c_str());
            if (!json.IsObject()) return;
            matchOfPlayer[i] = json["match"].GetInt64();
            opponentOf[i] = json["opponent"].GetInt64();
        });
    }
    for (std::thread& t : threads) t.join();
    std::map<std::int64_t, std::vector<int>> byMatch;
    for (int i = 0; i < kPlayers; ++i) {
        ASSERT_GT(matchOfPlayer[i], 0) << "player " << i << " was never paired";
        EXPECT_NE(std::to_string(opponentOf[i]), players[i]->user());
        byMatch[matchOfPlayer[i]].push_back(i);
    }
    EXPECT_EQ(byMatch.size(), static_cast<std::size_t>(kPlayers / 2));
    for (const auto& [match, pair] : byMatch) {
        ASSERT_EQ(pair.size(), 2u) << "match " << match;
        EXPECT_EQ(std::to_string(opponentOf[pair[0]]), players[pair[1]]->user());
        EXPECT_EQ(std::to_string(opponentOf[pair[1]]), players[pair[0]]->user());
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM versus_matches WHERE ended_ms IS NULL"),
              std::to_string(kPlayers / 2));
}

TEST_F(SharedMatchmaking, ARelayKilledMidMatchIsEndedInTheStoreAndItsPlayersCanPlayOnAnother) {
    const int doomed = startServer(), survivor = startServer();
    Player a(doomed), b(doomed);
    ASSERT_TRUE(a.open && b.open);
    const auto [match, same] = meet(a, b);
    ASSERT_GT(match, 0);
    ASSERT_EQ(match, same);

    const auto killed = Clock::now();
    servers_[0]->kill();
    // The players' sockets close with the process: their games are told at once.
    EXPECT_EQ(a.next(), "");
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(2));
    // The process that lives ends the dead relay's match and frees its players.
    EXPECT_TRUE(eventually("SELECT ended_why FROM versus_matches WHERE id = " + std::to_string(match),
                           "relay lost", 15));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM versus_players"), "0");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM versus_relays"), "1");

    // Asking again is answered with the living relay, where they meet again.
    ASSERT_TRUE(a.askAndConnect(survivor));
    ASSERT_TRUE(b.askAndConnect(survivor));
    EXPECT_EQ(a.url, b.url);
    const auto [again, againToo] = meet(a, b);
    EXPECT_GT(again, match);
    EXPECT_EQ(again, againToo);
}

TEST_F(SharedMatchmaking, TheDatabaseGoneWhileWaitingIsAClearAnswerAndMatchmakingComesBack) {
    const int port = startServer();
    Player a(port), b(port, 3000, -1);
    ASSERT_TRUE(a.open);
    a.hello();
    ASSERT_NE(a.until("welcome"), "");

    // What is committed so far outlives the stop (the throwaway cluster
    // commits without waiting for its log).
    sql("CHECKPOINT");
    cluster_->stop();
    servertest::Reply refused = b.ask(port);
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(refused.code(), -3);
    EXPECT_NE(refused.body.find("matchmaking is unavailable"), std::string::npos) << refused.body;
    a.send(R"({"op":"match"})");
    EXPECT_NE(a.until("refused").find("matchmaking is unavailable"), std::string::npos);

    ASSERT_TRUE(cluster_->start()) << cluster_->log();
    // The process lived through it; once the database answers, both are paired.
    const auto until = Clock::now() + std::chrono::seconds(20);
    std::string heard;
    while (Clock::now() < until && heard.find("waiting") == std::string::npos) {
        a.send(R"({"op":"match"})");
        heard = a.next();
        if (heard.find("refused") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_NE(heard.find("waiting"), std::string::npos) << heard << cluster_->log();
    ASSERT_TRUE(b.askAndConnect(port));
    b.hello();
    ASSERT_NE(b.until("welcome"), "");
    b.send(R"({"op":"match"})");
    const std::int64_t match = matchOf(b.until("matched"));
    EXPECT_GT(match, 0);
    EXPECT_EQ(matchOf(a.until("matched")), match);
}

}  // namespace
