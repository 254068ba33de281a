// The facade through which the game reports what players do, to the
// analytics kit and to the event service (Vantic records: a table name and
// one content text "name=value&name=value…"). Reports are fire-and-forget:
// nothing returns a result and nothing waits for delivery. Each report writes
// one line to the debug log, except the log switch and the page timing.
//
// The facade keeps no state of its own; what it reaches (the kit, the
// host's clock, network state and event service) is installed once at
// launch with setChannels, because the host bridge sits above this folder.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class AnalyticsKit;

class ReportUtil {
  public:
    // The report id of a "kyx_an_cache" record.
    enum eCacheReportId {
        eCacheReport_NoToken = 80,      // a cached operation asked for while no token is set
        eCacheReport_SdkRefused = 81,   // the network kit refused to take a cached operation
        eCacheReport_UseItem = 82,      // building a cached operation's body failed: item use
        eCacheReport_BuyBall = 83,      // ball purchase
        eCacheReport_SelectBall = 84,   // ball selection
        eCacheReport_RubyBonus = 85,    // ruby bonus
        eCacheReport_ItemBonus = 86,    // item bonus
        eCacheReport_BonusCount = 87,   // bonus gauge count
        eCacheReport_ClassicBest = 88,  // classic best score
        eCacheReport_ClearStage = 89,   // a stage result
        eCacheReport_BuyPackage = 90,   // a package purchase
        eCacheReport_Ruby = 91,         // a ruby change
        eCacheReport_ReviewCount = 92,  // the review count
        eCacheReport_Skin = 93,         // the skin
        eCacheReport_Sound = 94,        // the sound option
        eCacheReport_CheckIn = 95,      // the daily check-in
    };

    // What the reports reach. Any member left empty is skipped: without a
    // clock the system clock is read, without a network state 0 is written,
    // without a Vantic sink records only reach the log, without a kit the
    // kit's calls only reach the log.
    struct Channels {
        std::function<std::int64_t()> clockMillis;
        std::function<int()> network;
        std::function<void(const std::string& table, const std::string& content)> vantic;
        AnalyticsKit* kit = nullptr;  // not owned; it must outlive its use
    };
    static void setChannels(Channels channels);
    static const Channels& channels();

    // --- the analytics kit ---
    // Switches the kit's own log output on or off.
    static void ReportLogEnable(bool enable);
    // A counter event with an optional label (null for none).
    static void ReportCounterEvent(const char* eventId, const char* label = nullptr);
    // Page timing begins under the page "Game" / ends under the page "End".
    static void ReportStartGameTimestamp();
    static void ReportEndGameTimestamp();
    // Level start, finish and fail of the level named `level` ("Level_3").
    static void ReportStartLevel(const char* level);
    static void ReportFinishLevel(const char* level);
    static void ReportFailLevel(const char* level);
    // An item used or bought: its name, the amount and its price.
    static void ReportUseProp(const char* prop, int amount, int price);
    static void ReportBuyProp(const char* prop, int amount, int price);
    // A bonus of `count` rubies from `source`.
    static void ReportBonusRuby(int count, int source);
    // An event with attributes; an empty dictionary sends none.
    static void ReportComputeEvent(const char* eventId,
                                   const std::map<std::string, std::string>& attributes = {});

    // --- the event service ---
    // Logs "[Vantic] table: …, content: …" and hands the record to the host.
    static void ReportVantic(const std::string& table, const std::string& content);
    // "kyx_an_cache": what went wrong with a cached operation.
    static void ReportCache(eCacheReportId id, int code, const std::string& message);
    // "kyx_check_in": the check-in popup's codes when it closes.
    static void ReportQiandao(int popUp, int clickCheck, int clickVideo);
    // "kyx_stage": a game's end; state 1 ended well, 2 lost, 3 broken off;
    // sort 1 stage, 2 classic, 3 hundred-ball; a stage's end that was played
    // out (state 1 or 2) also tells the volleys fired (-1: not told).
    static void ReportVanticStage(int state, int sort, int level, int star, int firstTime, int passed,
                                  int duration, int score, int volleys = -1);
    // "kyx_item": state 0 for one use, or 1…3 for an attempt's summary.
    static void ReportVanticUseProp(int state, int sort, int level, int item, int num, int ruby);
    // "kyx_shop": action 1 started, 2 succeeded, 3 no prices.
    static void ReportVanticShop(int action, int shopCode, bool first, int gameTime, int stage);

    // What the kit was last told, for tests and the runner.
    static bool kitLogEnabled();
    static bool pageTimingRunning();
};
