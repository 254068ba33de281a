// The dashboard for the game's designers and operators: the page at /admin/
// (its files from the server's package folder) and its JSON API under
// /admin/api/, every request of which must carry the operator's token as
// "Authorization: Bearer TOKEN" (401 otherwise). The token is made by
// `vortalin-server admin --db URL token` and only its SHA-256 is stored.
//
// Every view answers tables: JSON {"TABLE":[{COLUMN:VALUE,…},…],…}, or one
// table as CSV with format=csv (table=NAME picks it, the first by default).
// Every view takes from=YYYY-MM-DD, to=YYYY-MM-DD (default: the last 30
// days) and version=V (default: every version). docs/admin-api.md has them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "server/Http.h"

namespace server {

class Database;
class SqlSession;

// --- the operator's token ---
// Makes a token when there is none (or `rotate`: always, replacing it) and
// answers it; nullopt when one exists already (it cannot be shown again).
std::optional<std::string> issueAdminToken(Database& db, bool rotate);
// Whether `token` is the stored one (constant time).
bool adminTokenMatches(Database& db, const std::string& token);

// --- what the views answer ---
using Cell = std::variant<std::monostate, std::int64_t, double, std::string>;
struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
};
using View = std::vector<Table>;

std::string viewJson(const View& view);
// RFC 4180 quoting; a text cell that a spreadsheet would read as a formula
// (it begins with = + - @, a tab or a carriage return) is prefixed with '.
std::string tableCsv(const Table& table);

// The filters every view takes.
struct ViewQuery {
    std::string from, to;  // YYYY-MM-DD, inclusive
    std::string version;   // "" for all
};
// The query of a request, or the reason for a 400.
std::variant<ViewQuery, std::string> readViewQuery(const Request& request, const std::string& today);

// The figures of /metrics, sampled every few seconds for the last hour.
class ServerSamples {
  public:
    struct Sample {
        std::int64_t ms = 0;
        double requests = 0, errors = 0, latencySum = 0, latencyCount = 0;
        double queue = 0, busy = 0, connections = 0;
    };
    // Reads the exposition text of the metrics (Registry::text()).
    explicit ServerSamples(std::function<std::string()> scrape,
                           std::chrono::seconds every = std::chrono::seconds(10));
    ~ServerSamples();
    // A sample now, unless the last one is more recent than `unlessWithin`.
    void sampleNow(std::chrono::seconds unlessWithin = std::chrono::seconds(0));
    std::vector<Sample> samples() const;

  private:
    std::function<std::string()> scrape_;
    std::chrono::seconds every_;
    mutable std::mutex mutex_;
    std::deque<Sample> ring_;
    std::size_t capacity_;
    bool stop_ = false;
    std::condition_variable wake_;
    std::thread thread_;
};

// The autoplay bot's volleys per stage, played by the game's own program
// once per stage and kept (in memory and in a cache file beside the database
// when there is one, for that build of the program only).
class BotCurve {
  public:
    BotCurve(std::string gameProgram, std::string cacheFile);
    ~BotCurve();
    // The stages known so far and what is still to come; starts the program
    // for stages 1 … `stages` not yet played.
    struct State {
        std::vector<std::pair<std::int64_t, std::int64_t>> volleys;  // stage, volleys
        std::string status;                                          // "ready", "playing", or why none
    };
    State state(std::int64_t stages);

  private:
    void run(std::int64_t stages);
    std::string program_, cacheFile_;
    std::string programKey_;     // the program's size and time, the cache's first line
    bool cacheCurrent_ = false;  // the cache file is of this program
    std::mutex mutex_;
    std::map<std::int64_t, std::int64_t> volleys_;
    std::string failure_;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};

class AdminService {
  public:
    AdminService(Database& db, std::string assetDir, ServerSamples* samples, BotCurve* bot);
    ~AdminService();

    // The views, as the API answers them.
    View funnel(const ViewQuery& q);
    View players(const ViewQuery& q);
    View economy(const ViewQuery& q);
    View daily(const ViewQuery& q);
    View crashes(const ViewQuery& q);
    View serverView(const ViewQuery& q);
    View difficulty(const ViewQuery& q);

    Answer api(Call& call, View (AdminService::*view)(const ViewQuery&));
    Answer asset(Call& call, const std::string& file);

  private:
    void transact(const std::function<void(SqlSession&)>& work);
    struct Connection;
    Database& db_;
    std::string assetDir_;
    ServerSamples* samples_;
    BotCurve* bot_;
    std::unique_ptr<Connection> sqlite_;
};

void registerAdminEndpoints(Router& router, AdminService& service);

}  // namespace server
