// vortalin-server-versus-load: bounded versus loads against servers on this
// machine, for the benchmarks (scripts/bench-server).
//
//   vortalin-server-versus-load --pairing --ports A,B,C [--players 500]
//     Signs in that many accounts, spread over the processes, then has all
//     of them ask for a match (POST /versus) at once, each on another
//     process than it signed in on; prints the answers' latencies (the
//     pairing is made inside that request) and how many were sent to a
//     relay that was not the one of the process they asked.
//
//   vortalin-server-versus-load --relay --port P [--pairs 500] [--seconds 10] [--rate 10]
//     Pairs that many matches on the process's relay, then each side sends
//     `rate` score messages a second for `seconds`; prints the latencies from
//     a message's sending to its arrival at the opponent.
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Credentials of one signed-in account, kept as text because they are sent as header values and
// inside JSON strings.
struct Account {
    std::string user, token;
};

// Signs in over a connection of its own and fills `out` only on success; a failed request, a
// status other than 200 or a body that is no JSON object gives false.
bool login(int port, Account& out) {
    httplib::Client http("127.0.0.1", port);
    http.set_tcp_nodelay(true);
    auto r = http.Post("/login", {{"gameid", "1264"}, {"protocol", "1"}, {"platform", "11"}}, "",
                       "application/x-www-form-urlencoded");
    rapidjson::Document json;
    if (!r || r->status != 200 || json.Parse(r->body.c_str()).HasParseError() || !json.IsObject())
        return false;
    out.user = std::to_string(json["id"].GetInt64());
    out.token = json["token"].GetString();
    return true;
}

// The answer of POST /versus: the relay's port, or -1.
int ask(httplib::Client& http, const Account& a, std::string* url = nullptr) {
    auto r = http.Post("/versus", {{"userId", a.user}, {"token", a.token}}, "{}", "application/json");
    rapidjson::Document json;
    if (!r || r->status != 200 || json.Parse(r->body.c_str()).HasParseError() || !json.IsObject() ||
        !json.HasMember("port"))
        return -1;
    if (url) *url = json["url"].GetString();
    return json["port"].GetInt();
}

// Sorts the caller's vector in place and picks the value at index p * size, capped at the last
// one. With 500 values, p 0.5 reads index 250, 0.99 reads 495, and 1.0 gives 500, capped to 499,
// which is the maximum. An empty vector gives 0.
double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at =
        std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Runs one thread per account and holds them all at a common start, so that the requests for a
// match go out together. Returns the process's exit code.
int pairing(const std::vector<int>& ports, int players) {
    std::vector<Account> accounts(static_cast<std::size_t>(players));
    std::vector<double> ms(accounts.size(), -1);
    // Each thread writes only its own index of these vectors, and they are read after the join, so
    // they need no lock. The -1 marks a request without an answer.
    std::vector<int> relayPorts(accounts.size(), -1);
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const std::size_t n = ports.size();
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        threads.emplace_back([&, i] {
            // With three ports, account 2 signs in on ports[2] and asks ports[0]; with a single
            // port both steps use the same process.
            if (!login(ports[i % n], accounts[i])) failed = true;
            httplib::Client http("127.0.0.1", ports[(i + 1) % n]);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_read_timeout(30, 0);
            // A first request opens the connection before the start.
            http.Get("/health");
            // A thread counts itself even when its sign-in failed. The failure flag is set before
            // the count, so once the count is full every thread sees any failure.
            ready.fetch_add(1);
            // The failure flag also ends the wait, so the others don't go on waiting for a start
            // that has become pointless.
            while (ready.load() < players && !failed.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (failed) return;
            const auto start = Clock::now();
            relayPorts[i] = ask(http, accounts[i]);
            ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        });
    }
    for (std::thread& t : threads) t.join();
    if (failed) {
        std::fprintf(stderr, "versus-load: a sign-in failed\n");
        return 1;
    }
    std::vector<double> answered;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        // A single unanswered request fails the whole run, so the percentiles are never taken over
        // a partial set.
        if (relayPorts[i] < 0) {
            std::fprintf(stderr, "versus-load: a request for a match failed\n");
            return 1;
        }
        answered.push_back(ms[i]);
    }
    std::printf("players %d\np50_ms %.3f\np99_ms %.3f\nmax_ms %.3f\n", players, percentile(answered, 0.5),
                percentile(answered, 0.99), percentile(answered, 1.0));
    return 0;
}

// One side of a match under load, on the load's one thread.
struct Side {
    explicit Side(asio::io_context& io) : ws(io), timer(io) {}
    websocket::stream<tcp::socket> ws;
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    std::string user, token, out;
    std::int64_t match = 0;
    bool writing = false;
};

// Blocks for one message. An error and an empty message both give "", which callers treat as the
// end of the connection.
std::string readText(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws.read(buffer, ec);
    return ec ? std::string() : beast::buffers_to_string(buffer.data());
}

// Reads until a message containing `part`; "" when none comes.
std::string until(websocket::stream<tcp::socket>& ws, const char* part) {
    // The limit of 50 messages keeps a peer that sends only other messages from holding the load
    // here forever.
    for (int i = 0; i < 50; ++i) {
        const std::string text = readText(ws);
        if (text.empty()) return text;
        if (text.find(part) != std::string::npos) return text;
    }
    return {};
}

// Signs in, connects and pairs every side with blocking calls first, then runs the timed load
// asynchronously on this thread. Returns 0 when at least one score arrived.
int relayLoad(int port, int pairs, int seconds, int rate) {
    asio::io_context io;
    std::vector<std::unique_ptr<Side>> sides;
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    const auto origin = Clock::now();
    // Microseconds since `origin`, masked to 31 bits to stay a non-negative int. The value wraps
    // after about 2147 seconds. Sender and receiver live in this process and share the clock, so
    // their stamps can be subtracted directly.
    auto micros = [origin] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - origin).count() &
            0x7fffffff);
    };
    for (int i = 0; i < 2 * pairs; ++i) {
        auto side = std::make_unique<Side>(io);
        Account account;
        if (!login(port, account)) return std::fprintf(stderr, "versus-load: a sign-in failed\n"), 1;
        side->user = account.user;
        side->token = account.token;
        const int relay = ask(http, account);
        if (relay < 0) return std::fprintf(stderr, "versus-load: no relay\n"), 1;
        tcp::resolver resolver(io);
        asio::connect(side->ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(relay)));
        side->ws.next_layer().set_option(tcp::no_delay(true));
        side->ws.handshake("127.0.0.1", "/versus");
        // The temporary string lives until the end of this statement, which is enough because the
        // write is synchronous.
        side->ws.write(asio::buffer("{\"op\":\"hello\",\"userId\":\"" + side->user + "\",\"token\":\"" +
                                    side->token + "\"}"));
        if (until(side->ws, "welcome").empty()) return std::fprintf(stderr, "versus-load: no welcome\n"), 1;
        side->ws.write(asio::buffer(std::string("{\"op\":\"match\"}")));
        // Sides join strictly in turn: an even one must be told it is waiting before the next
        // connects, and the odd one after it is then expected to complete the pair. The current
        // side is not in the vector yet, so back() is its opponent.
        if (i % 2 == 1) {
            Side& first = *sides.back();
            const std::string toSecond = until(side->ws, "matched"), toFirst = until(first.ws, "matched");
            rapidjson::Document a, b;
            if (a.Parse(toFirst.c_str()).HasParseError() || b.Parse(toSecond.c_str()).HasParseError() ||
                !a.IsObject() || !b.IsObject())
                return std::fprintf(stderr, "versus-load: a pair was not matched\n"), 1;
            first.match = a["match"].GetInt64();
            side->match = b["match"].GetInt64();
        } else if (until(side->ws, "waiting").empty()) {
            return std::fprintf(stderr, "versus-load: not waiting\n"), 1;
        }
        sides.push_back(std::move(side));
    }

    std::vector<double> latencies;
    // Room for every score that could be sent, 100000 with the defaults (2 * 500 * 10 * 10), so
    // the vector needn't grow while latencies are being measured.
    latencies.reserve(static_cast<std::size_t>(2 * pairs * seconds * rate));
    long sent = 0, skipped = 0;
    const auto period = std::chrono::microseconds(1000000 / rate);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // Keeps one read pending per side: each completion handles its message and starts the next
    // read, and an error ends the chain. The handlers hold raw Side pointers, which stay valid
    // because the vector stores unique_ptrs.
    std::function<void(Side&)> read = [&](Side& s) {
        s.ws.async_read(s.buffer, [&, sp = &s](beast::error_code ec, std::size_t) {
            if (ec) return;
            const std::string text = beast::buffers_to_string(sp->buffer.data());
            sp->buffer.consume(sp->buffer.size());
            const std::size_t at = text.find("\"a\":");
            if (text.find("\"relay\"") != std::string::npos && at != std::string::npos) {
                // Skips the four characters of "a": and lets atoi stop at the first non-digit. A
                // stamp of 1500 read at 4250 records 2.75 ms.
                const int then = std::atoi(text.c_str() + at + 4);
                const int now = micros();
                // A clock that wrapped between sending and arrival would give a negative latency;
                // that sample is dropped.
                if (now >= then) latencies.push_back((now - then) / 1000.0);
            }
            read(*sp);
        });
    };
    // Waits one period, sends a score if the side is free, then arms itself again. The chain ends
    // at the first expiry past `end`, so no score is started after it.
    std::function<void(Side&)> tick = [&](Side& s) {
        s.timer.expires_after(period);
        s.timer.async_wait([&, sp = &s](beast::error_code ec) {
            if (ec || Clock::now() >= end) return;
            // A websocket stream allows one write at a time, and `out` must stay unchanged until
            // that write completes. A tick that finds the last write unfinished is counted as
            // skipped, not queued.
            if (sp->writing) {
                ++skipped;
            } else {
                sp->out = "{\"op\":\"relay\",\"match\":" + std::to_string(sp->match) +
                          ",\"msg\":\"score\",\"a\":" + std::to_string(micros()) + "}";
                sp->writing = true;
                ++sent;
                sp->ws.async_write(asio::buffer(sp->out),
                                   [sp](beast::error_code, std::size_t) { sp->writing = false; });
            }
            tick(*sp);
        });
    };
    for (std::size_t i = 0; i < sides.size(); ++i) {
        read(*sides[i]);
        // Spread the sides' ticks over the period.
        sides[i]->timer.expires_after(period * static_cast<long>(i) / static_cast<long>(sides.size()));
        // tick() waits a full period itself before sending. At 10 messages a second and 1000
        // sides, side 250 starts after 25 ms and sends its first score at about 125 ms.
        sides[i]->timer.async_wait([&, sp = sides[i].get()](beast::error_code) { tick(*sp); });
    }
    asio::steady_timer stop(io);
    // The extra half second lets scores still under way arrive. The explicit stop is needed
    // because the pending reads would keep run() from returning.
    stop.expires_at(end + std::chrono::milliseconds(500));
    stop.async_wait([&](beast::error_code) { io.stop(); });
    // All handlers run inside this call on one thread, so the sides, counters and latencies need
    // no lock.
    io.run();
    const std::size_t arrived = latencies.size();
    std::printf("pairs %d\nsent %ld\narrived %zu\nskipped %ld\np50_ms %.3f\np99_ms %.3f\nmax_ms %.3f\n",
                pairs, sent, arrived, skipped, percentile(latencies, 0.5), percentile(latencies, 0.99),
                percentile(latencies, 1.0));
    return arrived > 0 ? 0 : 1;
}

}  // namespace

// Exits with 2 for wrong usage, otherwise with the result of the chosen load.
int main(int argc, char** argv) {
    std::vector<int> ports;
    int players = 500, pairs = 500, seconds = 10, rate = 10, port = 0;
    bool pairingMode = false, relayMode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option at the end of the line gets an empty value, which atoi reads as 0: --players
        // then becomes 2 through the clamp, and --port leads to the usage text.
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--pairing") {
            pairingMode = true;
        } else if (arg == "--relay") {
            relayMode = true;
        } else if (arg == "--ports") {
            // atoi stops at the comma and the pointer moves past it, so "9001,9002" yields two
            // ports and an empty value yields none.
            for (const char* p = next; *p;) {
                ports.push_back(std::atoi(p));
                const char* comma = std::strchr(p, ',');
                p = comma ? comma + 1 : p + std::strlen(p);
            }
            ++i;
        } else if (arg == "--port") {
            port = std::atoi(next), ++i;
        } else if (arg == "--players") {
            players = std::atoi(next), ++i;
        } else if (arg == "--pairs") {
            pairs = std::atoi(next), ++i;
        } else if (arg == "--seconds") {
            seconds = std::atoi(next), ++i;
        } else if (arg == "--rate") {
            rate = std::atoi(next), ++i;
        } else {
            std::fprintf(stderr, "versus-load: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    // The bounds keep later arithmetic valid: a rate of at least 1 avoids a division by zero in
    // the period, and the largest product for the reserve, 2 * 5000 * 120 * 20 = 24000000, fits an
    // int.
    players = std::clamp(players, 2, 5000);
    pairs = std::clamp(pairs, 1, 5000);
    seconds = std::clamp(seconds, 1, 120);
    rate = std::clamp(rate, 1, 20);
    // Pairing wins when both modes are given with their ports.
    if (pairingMode && !ports.empty()) return pairing(ports, players);
    if (relayMode && port > 0) return relayLoad(port, pairs, seconds, rate);
    std::fprintf(
        stderr,
        "usage: vortalin-server-versus-load --pairing --ports A,B,C [--players N]\n"
        "       vortalin-server-versus-load --relay --port P [--pairs N] [--seconds S] [--rate R]\n");
    return 2;
}
