// The dashboard's views over a million event records (VORTALIN_TEST: twenty
// thousand, for the smoke test; VORTALIN_BENCH_RECORDS: another number),
// 150,000 daily scores and 2,500 crash reports: the records go in through the
// event store, as the server stores them, in one SQLite database
// (VORTALIN_BENCH_DB: another, e.g. a PostgreSQL cluster's); then every view
// is timed over the sixty days they span, by AdminService itself (no HTTP).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Dates.h"
#include "engine/Random.h"
#include "server/Admin.h"
#include "server/Daily.h"
#include "server/Database.h"
#include "server/Events.h"

namespace {

// The record count is split evenly over these players, and each gets one insert call for its
// events.
constexpr int kPlayers = 5000;
constexpr int kDays = 60;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// VORTALIN_BENCH_RECORDS wins over VORTALIN_TEST. Text that does not start with a number reads as
// 0, which leaves the event tables without rows from this run.
std::size_t recordCount() {
    if (const char* n = std::getenv("VORTALIN_BENCH_RECORDS")) return static_cast<std::size_t>(std::atoll(n));
    return std::getenv("VORTALIN_TEST") ? 20000 : 1000000;
}

// Owns the filled database and the service being timed. The event store and the service are both
// made from *db, so db is opened before them and closed after them.
struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<server::Database> db;
    std::unique_ptr<server::EventStore> events;
    std::unique_ptr<server::AdminService> admin;
    server::ViewQuery query;

    Fixture() {
        const std::filesystem::path shm = "/dev/shm";
        // /dev/shm is memory-backed on Linux, which keeps disk speed out of the timings; where it
        // cannot be written, the temporary directory serves. The process id in the name keeps runs
        // at the same time apart.
        const auto base = ::access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::temp_directory_path();
        dir = base / ("vortalin-adminbench-" + std::to_string(::getpid()));
        // A kept directory from an earlier process with the same id would otherwise bring its old
        // database along.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const char* url = std::getenv("VORTALIN_BENCH_DB");
        db =
            server::Database::open(url && *url ? std::string(url) : "sqlite:" + (dir / "server.db").string());
        db->migrate();
        events = server::openEventStore(*db);
        fill();
        admin = std::make_unique<server::AdminService>(*db, "", nullptr, nullptr);
        const std::int64_t now = nowMs();
        // Both end days count, so going back 59 days from today covers sixty dates.
        query.from = base::isoDate(base::utcDay(now / 1000 - (kDays - 1) * 86400LL));
        query.to = base::isoDate(base::utcDay(now / 1000));
    }
    ~Fixture() {
        // The users of the database go first, then the database itself, and the directory is
        // removed only once nothing here has its files open.
        admin.reset();
        events.reset();
        db.reset();
        if (!std::getenv("VORTALIN_BENCH_KEEP")) std::filesystem::remove_all(dir);
    }

    // Each player's records as its batches would carry them: stage ends
    // (stages 1 to 300, the low ones most), item uses, the shop, check-ins;
    // a tenth of the players never sign in.
    void fill() {
        // A fixed seed, so runs with the same record count draw the same values; only the dates
        // move with the clock. Adding or removing a draw shifts all the later ones.
        engine::Random random(7);
        const std::int64_t now = nowMs();
        // Whole division: 1,000,000 gives 200 records a player and 20,000 gives 4, while fewer
        // than 5,000 gives none.
        const std::size_t perPlayer = recordCount() / kPlayers;
        // Counts across all players, so no two record ids are alike.
        std::int64_t seq = 0;
        for (int p = 0; p < kPlayers; ++p) {
            std::vector<server::EventRow> rows;
            const std::int64_t user = p % 10 == 0 ? 0 : p + 1;
            for (std::size_t k = 0; k < perPlayer; ++k) {
                server::EventRow row;
                row.user = user;
                const int daysAgo = random.range(0, kDays - 1);
                row.clientMs = now - daysAgo * 86400000LL - random.range(0, 3600000);
                row.receivedMs = now;
                // Taken from clientMs and not from daysAgo, because the extra time of up to an
                // hour can carry a record into the previous UTC day.
                row.day = base::isoDate(base::utcDay(row.clientMs / 1000));
                row.version = "1.0." + std::to_string(p % 3);
                row.rid =
                    "dev" + std::to_string(p) + "-" + std::to_string(daysAgo) + "-" + std::to_string(++seq);
                // The product of two draws leans towards low stages. It must be multiplied before
                // the whole division: 299 and 49 give 1 + 14651 / 99 = 148, whereas 49 / 99 alone
                // would be 0.
                const int stage = 1 + random.range(0, 299) * random.range(0, 99) / 99;
                const int kind = random.range(0, 9);
                // Stage ends take kinds 0 to 4, items 5 to 7, the shop 8 and check-ins the rest,
                // so stage ends are the largest share.
                if (kind < 5) {
                    const int state = random.range(1, 3);
                    row.table = "kyx_stage";
                    row.content = "&uptime=1&network=1&state=" + std::to_string(state) +
                                  "&sort=1&level_name=" + std::to_string(stage) +
                                  "&star=" + std::to_string(random.range(0, 3)) +
                                  "&first_time=0&passed=0&duration=60&score=500&volleys=" +
                                  std::to_string(random.range(3, 40));
                } else if (kind < 8) {
                    row.table = "kyx_item";
                    row.content = "&uptime=1&network=1&state=0&sort=1&level_name=" + std::to_string(stage) +
                                  "&item_name=" + std::to_string(random.range(1, 7)) +
                                  "&num=0&ruby=" + std::to_string(random.range(0, 2) * 30);
                } else if (kind < 9) {
                    row.table = "kyx_shop";
                    row.content = "&uptime=1&network=1&action=" + std::to_string(random.range(1, 2)) +
                                  "&shop_name=1&first=0&gametime=0&stage=1";
                } else {
                    row.table = "kyx_check_in";
                    row.content = "pop_up=1&click_check=1&click_video=0&uptime=1&network=1";
                }
                rows.push_back(std::move(row));
            }
            events->insertEvents(rows);
        }
        // Every player's daily score on every other day.
        auto scores = server::openDailyStore(*db);
        // Every second day of sixty is 30 dates, times 5,000 players: 150,000 scores.
        for (int day = 0; day < kDays; day += 2) {
            const std::string date = base::isoDate(base::utcDay(now / 1000 - day * 86400LL));
            for (int p = 0; p < kPlayers; ++p) scores->insert(date, p + 1, random.range(0, 5000), now);
        }
        // A crash report from every other player, of ten kinds.
        for (int p = 0; p < kPlayers; p += 2) {
            server::CrashRow crash;
            crash.user = p + 1;
            crash.name = "crash-" + std::to_string(p) + ".txt";
            crash.device = "dev" + std::to_string(p);
            crash.version = "1.0." + std::to_string(p % 3);
            // Unlike the events, which all arrive now, the reports get arrival times spread over
            // the whole span.
            crash.receivedMs = now - random.range(0, kDays - 1) * 86400000LL;
            crash.report = "Vortalin crash report\nsignal: 11 (SIGSEGV)\nbacktrace:\nvortalin(_ZN4Game" +
                           std::to_string(p % 10) + "Ev+0x10) [0x55" + std::to_string(p) +
                           "]\nlast log lines:\nend of report\n";
            events->insertCrash(crash);
        }
    }
};

// Built on the first call and shared by all the benchmarks after it, so the slow filling happens
// once; it is destroyed at normal exit, which removes the directory.
Fixture& fixture() {
    static Fixture f;
    return f;
}

using ViewFn = server::View (server::AdminService::*)(const server::ViewQuery&);

void timeView(benchmark::State& state, ViewFn view, bool oneVersion) {
    // Fetched before the timed loop, so that building the fixture is not measured.
    Fixture& f = fixture();
    // A copy, so that the version filter does not carry over to the other benchmarks.
    server::ViewQuery q = f.query;
    // Matches the players with p % 3 == 1, about a third of the records.
    if (oneVersion) q.version = "1.0.1";
    std::size_t rows = 0;
    for (auto _ : state) {
        const server::View v = ((*f.admin).*view)(q);
        rows = v.empty() ? 0 : v.front().rows.size();
        // Keeps the compiler from dropping the result as unused.
        benchmark::DoNotOptimize(rows);
    }
    state.counters["records"] = static_cast<double>(recordCount());
    // Rows in the view's first table on the last pass; 0 also stands for a view with no tables.
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_AdminFunnel(benchmark::State& s) {
    timeView(s, &server::AdminService::funnel, false);
}
void BM_AdminFunnelVersion(benchmark::State& s) {
    timeView(s, &server::AdminService::funnel, true);
}
void BM_AdminPlayers(benchmark::State& s) {
    timeView(s, &server::AdminService::players, false);
}
void BM_AdminEconomy(benchmark::State& s) {
    timeView(s, &server::AdminService::economy, false);
}
void BM_AdminDaily(benchmark::State& s) {
    timeView(s, &server::AdminService::daily, false);
}
void BM_AdminCrashes(benchmark::State& s) {
    timeView(s, &server::AdminService::crashes, false);
}
// Five passes are set by hand, in place of the library's own search for a count, which bounds the
// run time when a view is slow.
BENCHMARK(BM_AdminFunnel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AdminFunnelVersion)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AdminPlayers)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AdminEconomy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AdminDaily)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AdminCrashes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace; the benchmarks above register
// themselves before main runs.
BENCHMARK_MAIN();
