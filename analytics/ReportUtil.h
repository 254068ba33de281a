// The facade through which the game reports what players do. Reports are
// fire-and-forget: nothing returns a result and nothing waits for delivery.
// Each writes one line to the debug log.
#pragma once

#include <map>
#include <string>

class ReportUtil {
  public:
    // Switches the analytics kit's own log output on or off.
    static void ReportLogEnable(bool enable);
    // A counter event with an optional label (null for none).
    static void ReportCounterEvent(const char* eventId, const char* label = nullptr);
    // Page timing of the "Game" page begins.
    static void ReportStartGameTimestamp();
    // Page timing ends.
    static void ReportEndGameTimestamp();

    // Level start, finish and fail of the level named `level` ("Level_3").
    static void ReportStartLevel(const char* level);
    static void ReportFinishLevel(const char* level);
    static void ReportFailLevel(const char* level);
    // An event with attributes.
    static void ReportComputeEvent(const char* eventId, const std::map<std::string, std::string>& attributes);
    // The event service's record of a game's end: state 1 cleared, 2 failed,
    // 3 broken off; sort 1 stage, 2 classic, 3 hundred-ball.
    static void ReportVanticStage(int state, int sort, int level, int star, int firstTime, int passed,
                                  int duration, int score);

    // An item used: its report name, the amount and the rubies it cost.
    static void ReportUseProp(const char* prop, int amount, int price);
    // The event service's record of item use ("kyx_item"): state 0 for one
    // use or the outcome of an attempt; sort 1 stage, 2 classic, 3 hundred-ball.
    static void ReportVanticUseProp(int state, int sort, int level, int item, int num, int ruby);

    // A record of the event service: its table and its content text
    // ("name=value&…"); logged as "[Vantic] table: …, content: …".
    static void ReportVantic(const std::string& table, const std::string& content);
    // A record of the table "kyx_an_cache": the report id (80 and up), a
    // code and a message, sent through ReportVantic.
    static void ReportCache(int id, int code, const std::string& message);

    // What the kit was last told, for tests and the runner.
    static bool kitLogEnabled();
    static bool pageTimingRunning();
};
