// The event service and the crash reports: the game's Vantic records arrive
// in batches at POST /event, crash reports one at a time at POST /crash.
// Both are kept in tables of their own beside the accounts (SQLite or
// PostgreSQL), with the account that sent them, or 0 ("anonymous") for a
// record made before the player had an account. A request that names an
// account must prove it with the account's token, as a game request does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Http.h"
#include "server/Store.h"

namespace server {

struct EventRow {
    std::int64_t id = 0;
    std::int64_t user = 0;
    std::string rid;  // the game's own id of the record ("": none)
    std::string table;
    std::string content;
    std::int64_t clientMs = 0;  // when the game made the record (0: unknown)
    std::int64_t receivedMs = 0;
    std::string version;  // the sending build's ("": an older game that sent none)
    std::string day;      // recordDay(): set by insertEvents
};

struct CrashRow {
    std::int64_t id = 0;
    std::int64_t user = 0;
    std::string name;  // the report's file name on the device
    std::string device;
    std::string version;
    std::string report;
    std::int64_t receivedMs = 0;
};

// Every statement binds its values.
class EventStore {
  public:
    virtual ~EventStore() = default;
    // All of the batch or nothing; a record whose id is already stored (a
    // batch resent after its answer was lost) is kept once. Answers how many
    // were new. The new ones are counted in the dashboard's tables
    // (server/EventStats.h) in the same transaction; all rows are one user's.
    virtual std::size_t insertEvents(const std::vector<EventRow>& rows) = 0;
    // Counts a share of the records an older server stored without counting
    // them; answers how many (0: none is left).
    virtual std::size_t countOlderRecords() = 0;
    // In the order they arrived; an empty table or a user below 0 matches all.
    virtual std::vector<EventRow> events(const std::string& table, std::int64_t user) = 0;
    // False when the device already sent a report of that name (a resend
    // after a lost answer): it is kept once.
    virtual bool insertCrash(const CrashRow& row) = 0;
    virtual std::vector<CrashRow> crashes() = 0;
};

class Database;
// The records kept in `db` (whose schema Database::migrate made).
std::unique_ptr<EventStore> openEventStore(Database& db);

struct EventLimits {
    std::size_t maxRecords = 500;        // per batch
    std::size_t maxContent = 8 * 1024;   // bytes of one record's content
    std::size_t maxReport = 256 * 1024;  // bytes of one crash report
};

class EventService {
  public:
    EventService(Store& accounts, EventStore& events, EventLimits limits = {})
        : accounts_(accounts), events_(events), limits_(limits) {}

    // POST /event: {"records":[{"id":ID,"table":T,"content":C,"time":MS},…],"version":V}.
    Answer event(Call& call);
    // POST /crash: {"name":N,"device":D,"version":V,"report":TEXT}.
    Answer crash(Call& call);

    // The operator's listings: one JSON object a line.
    std::string adminEvents(const std::string& table, std::int64_t user);
    std::string adminCrashes();

  private:
    // The account the headers prove (0 when they name none); nullopt after
    // answering 401 into `refusal`.
    std::optional<std::int64_t> caller(Call& call, Answer& refusal);

    Store& accounts_;
    EventStore& events_;
    EventLimits limits_;
};

void registerEventEndpoints(Router& router, EventService& service);

// A table name as the game writes them: letters, digits and "_", 1 to 64.
bool isEventTable(const std::string& text);

}  // namespace server
