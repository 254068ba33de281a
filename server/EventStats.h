// What the game's event records add up to, kept as they arrive in the
// dashboard's tables (Schema.cpp: stat_*), so that a view adds up a few rows
// per day instead of reading a million records. A record is counted once,
// in the transaction that stores it: a batch sent again adds nothing.
//
// Records a device made before its player had an account carry user 0; they
// count for the device ("d" + its id, taken from the record's id) until a
// batch of the account arrives from that device, which moves them to the
// account ("u" + its id), so that a player is counted once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server {

class SqlSession;
struct EventRow;

// The UTC day a record belongs to: the game's time when it is plausible
// (not after its arrival, at most a year before), else its arrival.
std::string recordDay(std::int64_t clientMs, std::int64_t receivedMs);

// The device and the launch of a record id "DEVICE-LAUNCH-SEQ" ("" when the
// id is not of that form).
std::string recordDevice(const std::string& rid);
std::string recordSession(const std::string& rid);

// The integer of field `name` in a content "a=1&b=2…", or `fallback`.
std::int64_t contentNumber(const std::string& content, const char* name, std::int64_t fallback = -1);

// Before the account's records of a batch are counted: the devices they name
// become the account's, with what those devices counted before.
void linkDevices(SqlSession& sql, std::int64_t user, const std::vector<EventRow>& rows);
// One stored record (its day and version set).
void countRecord(SqlSession& sql, const EventRow& row);
// The rubies an applied operation earned or spent, by what for (a count of
// the dashboard's economy: "earned:store", "spent:balls", …), on the server's day.
void countRubies(SqlSession& sql, const std::string& day, const std::string& name, std::int64_t rubies);

// Counts up to `limit` records stored before the dashboard's tables existed;
// answers how many.
std::size_t countOlderRecords(SqlSession& sql, std::size_t limit);

}  // namespace server
