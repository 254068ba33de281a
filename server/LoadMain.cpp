// vortalin-server-load: a bounded load of cached-operation batches against a
// server on this machine, for the benchmarks. Each client is one account on
// one keep-alive connection that logs in, pushes a fresh record, then sends
// batches of "/ruby" operations (or, with --op best, of best classic
// scores) until the total is reached. Prints the operations applied per
// second (from the moment every client is signed in) and the request
// latencies.
//
//   vortalin-server-load --port N [--clients 8] [--ops 40000] [--batch 10] [--seconds 60] [--op ruby|best]
//
// With --sqlite-floor FILE it measures what the server's SQLite figures are
// held against instead: --ops transactions of one UPDATE each, one after the
// other, on a database of its own in WAL mode with every commit synced, as
// the server keeps its own.
#include <httplib.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// A player's first record with the rubies every batch spends one by one (the
// server takes a first record whatever it holds, and grants none).
const char* const kFreshRecord =
    "{\"StageInfos\":\"0\",\"Props\":\"2,2,2,2,2,2\",\"Ruby\":2000000000,\"BonusCount\":0,\"Review\":-1,"
    "\"Sound\":"
    "true,"
    "\"ClassicBestScore11\":0,\"OwnedBall\":\"8\",\"UsingBall\":8,\"SkinId\":1,\"TodayBonusId\":1,"
    "\"BonusOrder\":0,"
    "\"LastTodayBonusDate\":\"\"}";

struct ClientResult {
    std::vector<double> latenciesMs;
    long long ops = 0;
    std::string error;
};

// Every client signs in before the clock starts.
struct StartLine {
    std::atomic<int> ready{0};
    int clients = 0;
    std::atomic<bool> failed{false};
    void arrive() {
        ready.fetch_add(1);
        while (ready.load() < clients && !failed.load()) std::this_thread::yield();
    }
};

void runClient(int port, int batchSize, bool bestScores, StartLine& line, std::atomic<long long>& budget,
               std::chrono::steady_clock::time_point deadline, ClientResult& out) {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(30, 0);
    auto login = http.Post("/login", "", "application/json");
    rapidjson::Document json;
    if (!login || login->status != 200 || json.Parse(login->body.c_str()).HasParseError()) {
        out.error = "login failed";
        line.failed = true;
        return;
    }
    httplib::Headers headers = {{"userId", std::to_string(json["id"].GetInt64())},
                                {"token", json["token"].GetString()},
                                {"gameid", "1264"},
                                {"protocolVer", "1"}};
    headers.emplace("requestKey", "1001");
    auto push = http.Post("/kyx/operation", headers, kFreshRecord, "application/json");
    if (!push || push->status != 200) {
        out.error = "push failed";
        line.failed = true;
        return;
    }
    line.arrive();
    headers.erase("requestKey");
    headers.emplace("requestKey", "1003");
    long long seq = 0, ruby = 2000000000;
    while (std::chrono::steady_clock::now() < deadline) {
        long long take = budget.fetch_sub(batchSize);
        if (take <= 0) break;
        int n = static_cast<int>(std::min<long long>(take, batchSize));
        std::string body = "{\"ops\":[";
        for (int i = 0; i < n; ++i) {
            --ruby;
            if (i) body += ',';
            body += "{\"seq\":" + std::to_string(++seq);
            if (bestScores)
                body +=
                    ",\"path\":\"/"
                    "classicBestScore11\",\"body\":\"{\\\"Result\\\":{\\\"ClassicBestScore11\\\":" +
                    std::to_string(seq) + "}}\"}";
            else
                body += ",\"path\":\"/ruby\",\"body\":\"{\\\"deltaRuby\\\":-1,\\\"Result\\\":{\\\"Ruby\\\":" +
                        std::to_string(ruby) + "}}\"}";
        }
        body += "]}";
        auto start = std::chrono::steady_clock::now();
        auto reply = http.Post("/kyx/operation", headers, body, "application/json");
        auto end = std::chrono::steady_clock::now();
        if (!reply || reply->status != 200 || reply->body.find("\"code\":0") == std::string::npos) {
            out.error = reply ? "answer " + std::to_string(reply->status) + " " + reply->body : "no answer";
            return;
        }
        out.latenciesMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        out.ops += n;
    }
}

}  // namespace

// The SQLite floor: `count` synced WAL transactions, one after the other.
int sqliteFloor(const std::string& path, long long count) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "vortalin-server-load: cannot open %s\n", path.c_str());
        return 1;
    }
    const char* setup =
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
        "CREATE TABLE IF NOT EXISTS floor (id INTEGER PRIMARY KEY, v INTEGER NOT NULL);"
        "INSERT OR IGNORE INTO floor (id, v) VALUES (1, 0)";
    sqlite3_stmt *begin = nullptr, *update = nullptr, *commit = nullptr;
    bool ok = sqlite3_exec(db, setup, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "UPDATE floor SET v = v + 1 WHERE id = 1", -1, &update, nullptr) ==
                  SQLITE_OK &&
              sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
    const auto start = std::chrono::steady_clock::now();
    for (long long i = 0; ok && i < count; ++i) {
        for (sqlite3_stmt* s : {begin, update, commit}) {
            ok = ok && sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (sqlite3_stmt* s : {begin, update, commit}) sqlite3_finalize(s);
    if (!ok) std::fprintf(stderr, "vortalin-server-load: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    if (!ok) return 1;
    std::printf("ops %lld\nseconds %.3f\nops_per_s %.0f\n", count, wall, static_cast<double>(count) / wall);
    return 0;
}

int main(int argc, char** argv) {
    int port = 0, clients = 8, batchSize = 10, seconds = 60;
    long long total = 40000;
    bool bestScores = false;
    std::string floorPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        long long value = std::atoll(argv[i + 1]);
        if (arg == "--sqlite-floor")
            floorPath = argv[i + 1];
        else if (arg == "--op")
            bestScores = std::string(argv[i + 1]) == "best";
        else if (arg == "--port")
            port = static_cast<int>(value);
        else if (arg == "--clients")
            clients = static_cast<int>(value);
        else if (arg == "--ops")
            total = value;
        else if (arg == "--batch")
            batchSize = static_cast<int>(value);
        else if (arg == "--seconds")
            seconds = static_cast<int>(value);
    }
    if (!floorPath.empty()) return total > 0 && total <= 10000000 ? sqliteFloor(floorPath, total) : 2;
    if (port <= 0 || clients <= 0 || batchSize <= 0 || batchSize > 50 || total <= 0 || total > 10000000) {
        std::fprintf(stderr,
                     "usage: vortalin-server-load --port N [--clients 8] [--ops 40000] [--batch 10]\n");
        return 2;
    }
    std::atomic<long long> budget{total};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<ClientResult> results(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    StartLine line;
    line.clients = clients;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(runClient, port, batchSize, bestScores, std::ref(line), std::ref(budget),
                             deadline, std::ref(results[static_cast<std::size_t>(i)]));
    while (line.ready.load() < clients && !line.failed.load()) std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    for (auto& t : threads) t.join();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> latencies;
    long long ops = 0;
    for (const ClientResult& r : results) {
        if (!r.error.empty()) {
            std::fprintf(stderr, "vortalin-server-load: %s\n", r.error.c_str());
            return 1;
        }
        latencies.insert(latencies.end(), r.latenciesMs.begin(), r.latenciesMs.end());
        ops += r.ops;
    }
    if (latencies.empty()) return 1;
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf("ops %lld\nseconds %.3f\nops_per_s %.0f\np50_ms %.3f\np99_ms %.3f\nmax_ms %.3f\n", ops, wall,
                static_cast<double>(ops) / wall, at(0.5), at(0.99), latencies.back());
    return 0;
}
