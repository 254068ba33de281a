// vortalin-server-load: a bounded load of cached-operation batches against a
// server on this machine, for the benchmarks. Each client is one account on
// one keep-alive connection that logs in, pushes a fresh record, then sends
// batches of "/ruby" operations until the total is reached. Prints the
// operations applied per second and the request latencies.
//
//   vortalin-server-load --port N [--clients 8] [--ops 40000] [--batch 10] [--seconds 60]
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The Ruby value here must equal the starting count in runClient, because the later batches state
// totals that build on it.
const char* const kFreshRecord =
    "{\"StageInfos\":\"0\",\"Props\":\"2,2,2,2,2,2\",\"Ruby\":300,\"BonusCount\":0,\"Review\":-1,\"Sound\":"
    "true,"
    "\"ClassicBestScore11\":0,\"OwnedBall\":\"8\",\"UsingBall\":8,\"SkinId\":1,\"TodayBonusId\":1,"
    "\"BonusOrder\":0,"
    "\"LastTodayBonusDate\":\"\"}";

struct ClientResult {
    std::vector<double> latenciesMs;
    long long ops = 0;
    std::string error;
};

// Runs on a thread of its own and reports through `out`: a failure sets out.error and ends this
// client, while the others go on. The budget is the one thing the clients share.
void runClient(int port, int batchSize, std::atomic<long long>& budget,
               std::chrono::steady_clock::time_point deadline, ClientResult& out) {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_read_timeout(30, 0);
    auto login = http.Post("/login", "", "application/json");
    rapidjson::Document json;
    // The order matters: the reply is dereferenced once it is known to exist, and the parse inside
    // the condition also fills `json` for the headers below.
    if (!login || login->status != 200 || json.Parse(login->body.c_str()).HasParseError()) {
        out.error = "login failed";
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
        return;
    }
    // Headers is a multimap, so without the erase the emplace would send both request keys.
    headers.erase("requestKey");
    headers.emplace("requestKey", "1003");
    long long seq = 0, ruby = 300;
    // The deadline is checked between batches; a request already sent is still waited for.
    while (std::chrono::steady_clock::now() < deadline) {
        // fetch_sub returns the budget before the subtraction, so no two clients take the same
        // share. With 15 left and batches of 10, one client gets 15 and sends 10, the next gets 5
        // and sends 5, and a third sees -5 and stops.
        long long take = budget.fetch_sub(batchSize);
        if (take <= 0) break;
        int n = static_cast<int>(std::min<long long>(take, batchSize));
        std::string body = "{\"ops\":[";
        for (int i = 0; i < n; ++i) {
            // Each operation adds one ruby and states the total after it, so the first, seq 1,
            // claims 301. The operation's body is JSON inside a JSON string, hence the doubled
            // escaping.
            ++ruby;
            if (i) body += ',';
            body += "{\"seq\":" + std::to_string(++seq) +
                    ",\"path\":\"/ruby\",\"body\":\"{\\\"deltaRuby\\\":1,\\\"Result\\\":{\\\"Ruby\\\":" +
                    std::to_string(ruby) + "}}\"}";
        }
        body += "]}";
        auto start = std::chrono::steady_clock::now();
        auto reply = http.Post("/kyx/operation", headers, body, "application/json");
        auto end = std::chrono::steady_clock::now();
        // Status 200 alone is not success: the answer must also contain code 0. A failed batch
        // adds neither operations nor a latency.
        if (!reply || reply->status != 200 || reply->body.find("\"code\":0") == std::string::npos) {
            out.error = reply ? "answer " + std::to_string(reply->status) + " " + reply->body : "no answer";
            return;
        }
        out.latenciesMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        out.ops += n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, clients = 8, batchSize = 10, seconds = 60;
    long long total = 40000;
    // Arguments are read in pairs; an unknown name is skipped with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        long long value = std::atoll(argv[i + 1]);
        if (arg == "--port")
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
    if (port <= 0 || clients <= 0 || batchSize <= 0 || batchSize > 50 || total <= 0 || total > 10000000) {
        std::fprintf(stderr,
                     "usage: vortalin-server-load --port N [--clients 8] [--ops 40000] [--batch 10]\n");
        return 2;
    }
    std::atomic<long long> budget{total};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Sized before the threads start and not resized after, so each thread's reference to its own
    // slot stays valid and needs no lock.
    std::vector<ClientResult> results(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(runClient, port, batchSize, std::ref(budget), deadline, std::ref(results[i]));
    for (auto& t : threads) t.join();
    // The wall time includes the logins and first pushes, so operations per second counts that
    // setup too; the latencies do not.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<double> latencies;
    long long ops = 0;
    // One failed client voids the run: its error is printed and no figures follow.
    for (const ClientResult& r : results) {
        if (!r.error.empty()) {
            std::fprintf(stderr, "vortalin-server-load: %s\n", r.error.c_str());
            return 1;
        }
        latencies.insert(latencies.end(), r.latenciesMs.begin(), r.latenciesMs.end());
        ops += r.ops;
    }
    // With no batch sent, as with --seconds 0, there is nothing to report, and the indexing below
    // needs at least one entry.
    if (latencies.empty()) return 1;
    std::sort(latencies.begin(), latencies.end());
    // Picks a sorted entry without interpolating: of 10 latencies, 0.5 gives index 5 and 0.99
    // gives index 9, the largest.
    auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(q * latencies.size()))];
    };
    std::printf("ops %lld\nseconds %.3f\nops_per_s %.0f\np50_ms %.3f\np99_ms %.3f\nmax_ms %.3f\n", ops, wall,
                static_cast<double>(ops) / wall, at(0.5), at(0.99), latencies.back());
    return 0;
}
