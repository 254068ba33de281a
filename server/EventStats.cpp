/*
 * Adds event records up into the stat_* tables, through a SqlSession that the caller opens and
 * commits, so the sums stand or fall with the caller's transaction. A record's id yields its
 * device and session, its content yields the numbers, and its day has to be set before it is
 * counted. linkDevices hands a device's sums to an account, and countRecord then adds one record
 * for whoever playerOf names. countOlderRecords sends stored but uncounted rows down the same path
 * and marks them.
 */
#include "server/EventStats.h"

#include <charconv>
#include <set>

#include "base/Dates.h"
#include "server/Events.h"
#include "server/Sql.h"

namespace server {
namespace {

// 366 days, so that a record exactly a year old is still accepted across a leap day.
constexpr std::int64_t kYearMs = 366LL * 24 * 3600 * 1000;

const PgStatement kDeviceOwner = {"stat_device_owner", "SELECT user_id FROM stat_devices WHERE device = $1"};
// Changes no row when the device already has an owner; linkDevices reads that 0 as "nothing to
// move".
const PgStatement kClaimDevice = {
    "stat_claim_device", "INSERT INTO stat_devices (device, user_id) VALUES ($1, $2) ON CONFLICT DO NOTHING"};
// Adds to the account's row where there is one: 3 records under the device and 5 under the
// account, on the same day and version, become 8. The device's rows stay until kDropActivity
// removes them.
const PgStatement kMoveActivity = {
    "stat_move_activity",
    "INSERT INTO stat_activity (day, player, version, day_number, records)"
    " SELECT day, $2, version, day_number, records FROM stat_activity WHERE player = $1"
    " ON CONFLICT (day, player, version) DO UPDATE SET records = stat_activity.records + excluded.records"};
// A player's first day (and the version of its first record) is the earliest
// of its records'.
const PgStatement kAddPlayer = {
    "stat_add_player",
    "INSERT INTO stat_players (player, first_day, first_number, version) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (player) DO UPDATE SET first_day = excluded.first_day,"
    " first_number = excluded.first_number, version = excluded.version"
    " WHERE excluded.first_number < stat_players.first_number"};
// The earlier of the two first days wins; when both are equal, the account's own row stays as it
// is.
const PgStatement kMovePlayer = {
    "stat_move_player",
    "INSERT INTO stat_players (player, first_day, first_number, version)"
    " SELECT $2, first_day, first_number, version FROM stat_players WHERE player = $1"
    " ON CONFLICT (player) DO UPDATE SET first_day = excluded.first_day,"
    " first_number = excluded.first_number, version = excluded.version"
    " WHERE excluded.first_number < stat_players.first_number"};
const PgStatement kDropPlayer = {"stat_drop_player", "DELETE FROM stat_players WHERE player = $1"};
const PgStatement kDropActivity = {"stat_drop_activity", "DELETE FROM stat_activity WHERE player = $1"};
// Renames the player in place, so sessions need no drop step afterwards.
const PgStatement kMoveSessions = {"stat_move_sessions",
                                   "UPDATE stat_sessions SET player = $2 WHERE player = $1"};
// A row that conflicts with one the account has is skipped, and kDropReach then removes the
// device's copy.
const PgStatement kMoveReach = {
    "stat_move_reach",
    "INSERT INTO stat_stage_players (stage, player, day, version)"
    " SELECT stage, $2, day, version FROM stat_stage_players WHERE player = $1 ON CONFLICT DO NOTHING"};
const PgStatement kDropReach = {"stat_drop_reach", "DELETE FROM stat_stage_players WHERE player = $1"};

// The values come as day, version, player, day number, which is why $3 stands before $2 in the
// list.
const PgStatement kAddActivity = {
    "stat_add_activity",
    "INSERT INTO stat_activity (day, player, version, day_number, records) VALUES ($1, $3, $2, $4, 1)"
    " ON CONFLICT (day, player, version) DO UPDATE SET records = stat_activity.records + 1"};
const PgStatement kAddSession = {"stat_add_session",
                                 "INSERT INTO stat_sessions (session, player, day, version) VALUES ($1, $2, "
                                 "$3, $4) ON CONFLICT DO NOTHING"};
// The values are increments, so one statement serves a finished attempt (attempts 1, items 0) and
// an item's use (attempts 0, items 1), whichever arrives first.
const PgStatement kAddStageDay = {
    "stat_add_stage_day",
    "INSERT INTO stat_stage_days (day, version, stage, attempts, clears, stars, volleys, volley_games, items)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
    " ON CONFLICT (day, version, stage) DO UPDATE SET"
    " attempts = stat_stage_days.attempts + excluded.attempts,"
    " clears = stat_stage_days.clears + excluded.clears, stars = stat_stage_days.stars + excluded.stars,"
    " volleys = stat_stage_days.volleys + excluded.volleys,"
    " volley_games = stat_stage_days.volley_games + excluded.volley_games,"
    " items = stat_stage_days.items + excluded.items"};
const PgStatement kAddReach = {"stat_add_reach",
                               "INSERT INTO stat_stage_players (stage, player, day, version)"
                               " VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING"};
const PgStatement kAddCount = {
    "stat_add_count",
    "INSERT INTO stat_counts (day, version, name, n) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (day, version, name) DO UPDATE SET n = stat_counts.n + excluded.n"};

// Oldest first. Rows marked by kMarkCounted no longer match, so repeated calls work through the
// backlog.
const PgStatement kUncounted = {
    "stat_uncounted",
    "SELECT id, user_id, rid, tbl, content, client_ms, received_ms, version FROM events"
    " WHERE counted = 0 ORDER BY id LIMIT $1"};
const PgStatement kMarkCounted = {"stat_mark_counted",
                                  "UPDATE events SET day = $2, counted = 1 WHERE id = $1"};

// The "u" keeps account numbers apart from the "d" names of devices, which share the player
// column.
std::string accountPlayer(std::int64_t user) {
    return "u" + std::to_string(user);
}

// Whose record it is (see the header).
std::string playerOf(SqlSession& sql, const EventRow& row) {
    if (row.user > 0) return accountPlayer(row.user);
    const std::string device = recordDevice(row.rid);
    // With neither an account nor a device there is no player; countRecord then skips the tables
    // kept per player but still adds the totals.
    if (device.empty()) return "";
    // An anonymous record from a device that was claimed goes straight to its account, so
    // linkDevices only has to move what was counted before the claim.
    auto owner = sql.query(kDeviceOwner, {device});
    return owner.empty() ? "d" + device : accountPlayer(sqlNumber(owner[0][0]));
}

// What the rubies an item use cost went to: item 6 is the undo, 7 the continue.
const char* spendingOf(std::int64_t item) {
    return item == 6 ? "undo" : item == 7 ? "continues" : "items";
}

// Adds n to one named sum of the record's day and version.
void addCount(SqlSession& sql, const EventRow& row, const std::string& name, std::int64_t n) {
    sql.run(kAddCount, {row.day, row.version, name, n});
}

}  // namespace

std::string recordDay(std::int64_t clientMs, std::int64_t receivedMs) {
    // A client clock even a millisecond ahead of the arrival time makes the arrival time count, as
    // does a time of 0 or below.
    const std::int64_t ms =
        clientMs > 0 && clientMs <= receivedMs && clientMs >= receivedMs - kYearMs ? clientMs : receivedMs;
    return base::isoDate(base::utcDay(ms / 1000));
}

// Cuts at the last two dashes, so the device part may hold dashes itself: "ab-cd-5-12" gives
// "ab-cd", while "ab-5" has only one dash and gives "".
std::string recordDevice(const std::string& rid) {
    const std::size_t seq = rid.rfind('-');
    // Ruling out 0 here keeps seq - 1 below from wrapping round.
    if (seq == std::string::npos || seq == 0) return "";
    const std::size_t launch = rid.rfind('-', seq - 1);
    if (launch == std::string::npos || launch == 0) return "";
    return rid.substr(0, launch);
}

// Drops only the last part: "ab-cd-5-12" gives "ab-cd-5". The device check ensures that both
// dashes are there.
std::string recordSession(const std::string& rid) {
    if (recordDevice(rid).empty()) return "";
    return rid.substr(0, rid.rfind('-'));
}

// A match counts only at the start or after '&', so that a longer name ending in this one is
// passed over: "star" in "xstar=9&star=2" gives 2. Only the first proper match is read.
std::int64_t contentNumber(const std::string& content, const char* name, std::int64_t fallback) {
    const std::string key = std::string(name) + "=";
    std::size_t at = 0;
    for (;;) {
        at = content.find(key, at);
        if (at == std::string::npos) return fallback;
        if (at == 0 || content[at - 1] == '&') break;
        at += key.size();
    }
    const char* begin = content.data() + at + key.size();
    const char* end = content.data() + content.size();
    std::int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, n);
    // The digits have to run up to the next '&' or the end; "3x", an empty value or a number
    // beyond 64 bits gives the fallback.
    if (ec != std::errc() || (ptr != end && *ptr != '&')) return fallback;
    return n;
}

void linkDevices(SqlSession& sql, std::int64_t user, const std::vector<EventRow>& rows) {
    if (user <= 0) return;
    // A set, because the records of a batch usually repeat the same device and each needs one
    // claim.
    std::set<std::string> devices;
    for (const EventRow& row : rows) {
        const std::string device = recordDevice(row.rid);
        if (!device.empty()) devices.insert(device);
    }
    const std::string player = accountPlayer(user);
    for (const std::string& device : devices) {
        // Only the device's first account takes what it did before.
        if (sql.run(kClaimDevice, {device, user}) == 0) continue;
        const std::string before = "d" + device;
        // Each copy has to come before the drop of its source, and without the drops the device
        // would go on counting as a second player.
        sql.run(kMoveActivity, {before, player});
        sql.run(kDropActivity, {before});
        sql.run(kMovePlayer, {before, player});
        sql.run(kDropPlayer, {before});
        sql.run(kMoveSessions, {before, player});
        sql.run(kMoveReach, {before, player});
        sql.run(kDropReach, {before});
    }
}

// First counts who played (activity, first day, session), then what happened, by table. A table
// not named below counts as activity only.
void countRecord(SqlSession& sql, const EventRow& row) {
    const std::string player = playerOf(sql, row);
    if (!player.empty()) {
        // The parsed date is used directly, so row.day has to be a valid ISO date, as recordDay
        // writes it.
        const std::int64_t dayNumber = base::dayNumber(*base::parseIsoDate(row.day));
        sql.run(kAddActivity, {row.day, row.version, player, dayNumber});
        sql.run(kAddPlayer, {player, row.day, dayNumber, row.version});
        const std::string session = recordSession(row.rid);
        if (!session.empty()) sql.run(kAddSession, {session, player, row.day, row.version});
    }
    const std::string& c = row.content;
    if (row.table == "kyx_stage") {
        const std::int64_t state = contentNumber(c, "state"), stage = contentNumber(c, "level_name");
        // A missing field reads as -1 and so fails these tests too.
        if (contentNumber(c, "sort") != 1 || stage <= 0 || state < 1 || state > 3) return;
        const bool cleared = state == 1;
        // State 3 adds an attempt without a volley figure. "state=1&star=2&volleys=14" adds 1
        // attempt, 1 clear, 2 stars, 14 volleys and 1 volley game; with state=3 only the attempt
        // is added. Counting volley games apart keeps attempts without a figure out of an average.
        const std::int64_t volleys = state == 3 ? -1 : contentNumber(c, "volleys");
        sql.run(kAddStageDay, {row.day, row.version, stage, 1, cleared ? 1 : 0,
                               cleared ? std::max<std::int64_t>(0, contentNumber(c, "star", 0)) : 0,
                               std::max<std::int64_t>(0, volleys), volleys >= 0 ? 1 : 0, 0});
        if (!player.empty()) sql.run(kAddReach, {stage, player, row.day, row.version});
    } else if (row.table == "kyx_item") {
        if (contentNumber(c, "state") != 0) return;  // an attempt's summary, counted by its uses
        const std::int64_t item = contentNumber(c, "item_name"), ruby = contentNumber(c, "ruby", 0);
        if (item > 0) addCount(sql, row, "item:" + std::to_string(item), 1);
        // Item 7 with ruby=30 adds 1 to "item:7" and 30 to "spent:continues". Rubies are counted
        // even when the item's number is missing, then under "spent:items".
        if (ruby > 0) addCount(sql, row, std::string("spent:") + spendingOf(item), ruby);
        const std::int64_t stage = contentNumber(c, "level_name");
        // Only the items column grows; the attempt itself is counted by its kyx_stage record.
        if (contentNumber(c, "sort") == 1 && stage > 0)
            sql.run(kAddStageDay, {row.day, row.version, stage, 0, 0, 0, 0, 0, 1});
    } else if (row.table == "kyx_shop") {
        const std::int64_t action = contentNumber(c, "action");
        if (action == 1) addCount(sql, row, "shop:opened", 1);
        if (action == 2) addCount(sql, row, "shop:bought", 1);
    } else if (row.table == "kyx_check_in") {
        if (contentNumber(c, "click_check") == 1) addCount(sql, row, "checkin:collected", 1);
    }
}

// Goes into the same table as addCount's sums, but under no game version.
void countRubies(SqlSession& sql, const std::string& day, const std::string& name, std::int64_t rubies) {
    sql.run(kAddCount, {day, "", name, rubies});
}

std::size_t countOlderRecords(SqlSession& sql, std::size_t limit) {
    const auto rows = sql.query(kUncounted, {static_cast<std::int64_t>(limit)});
    for (const SqlRow& r : rows) {
        EventRow row;
        // The indexes follow the column order of kUncounted.
        row.id = sqlNumber(r[0]);
        row.user = sqlNumber(r[1]);
        row.rid = r[2];
        row.table = r[3];
        row.content = r[4];
        row.clientMs = sqlNumber(r[5]);
        row.receivedMs = sqlNumber(r[6]);
        row.version = r[7];
        row.day = recordDay(row.clientMs, row.receivedMs);
        // Each row is a batch of its own here. Rows come in id order, so what a device did
        // anonymously is counted for the device first and moves when the account's first row is
        // reached.
        linkDevices(sql, row.user, {row});
        countRecord(sql, row);
        // Has to be in the same transaction as the sums, or a later call would add the row again.
        sql.run(kMarkCounted, {row.id, row.day});
    }
    // Fewer than the limit means that no uncounted row was left.
    return rows.size();
}

}  // namespace server
