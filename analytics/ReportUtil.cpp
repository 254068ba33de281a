/*
 * Turns game reports into debug log lines, calls on the installed kit and "name=value" records for
 * the event service. The kit reports format their arguments, log them and then forward them if a
 * kit is present. The record builders end in ReportVantic, which logs the record and passes it to
 * the host's sink. What the host installed is shared by all of this without a lock.
 */
#include "analytics/ReportUtil.h"

#include <chrono>
#include <utility>

#include "analytics/AnalyticsKit.h"
#include "engine/Log.h"

namespace {

// Empty until setChannels runs, so earlier reports reach no kit and no sink.
ReportUtil::Channels installed;
// This flag and the next change even while no kit is installed, and installing one later does not
// replay them to it.
bool logEnabled = true;
bool timing = false;

void debug(const std::string& line) {
    engine::log(engine::LogLevel::Debug, line);
}

// Building a std::string from a null pointer is undefined, so null C strings from callers become
// empty text here.
std::string text(const char* value) {
    return value ? value : "";
}

// Without an installed clock this is milliseconds since the system clock's epoch, not since
// launch.
std::string uptime() {
    if (installed.clockMillis) return std::to_string(installed.clockMillis());
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

std::string network() {
    return std::to_string(installed.network ? installed.network() : 0);
}

// The clock and the network state are read where their fields come, so each
// record carries the moment it was built.
std::string uptimeAndNetwork() {
    // Two statements fix the order, clock before network, which a single + expression would not
    // guarantee. The leading "&" lets the result follow other fields, as in
    // "&uptime=5000&network=1".
    std::string fields = "&uptime=" + uptime();
    return fields + "&network=" + network();
}

}  // namespace

// Replaces the whole set: a member left empty clears the one installed before. The old kit is not
// deleted, so its owner should install a set without it before destroying it.
void ReportUtil::setChannels(Channels channels) {
    installed = std::move(channels);
}

// Refers to the live set, so a later setChannels changes what the caller sees through it.
const ReportUtil::Channels& ReportUtil::channels() {
    return installed;
}

void ReportUtil::ReportLogEnable(bool enable) {
    logEnabled = enable;
    if (installed.kit) installed.kit->setLogEnabled(enable);
}

void ReportUtil::ReportCounterEvent(const char* eventId, const char* label) {
    debug("[MobclickAgent], Counter, eventId = " + text(eventId) + ", label = " + text(label));
    if (!installed.kit) return;
    // The kit receives a pointer to this local, valid only during the call. A null label arrives
    // as null and an empty one as a pointer to "", though both look the same in the debug line.
    const std::string labelText = text(label);
    installed.kit->counter(text(eventId), label ? &labelText : nullptr);
}

void ReportUtil::ReportStartGameTimestamp() {
    timing = true;
    if (installed.kit) installed.kit->beginPage("Game");
}

void ReportUtil::ReportEndGameTimestamp() {
    timing = false;
    if (installed.kit) installed.kit->endPage("End");
}

void ReportUtil::ReportStartLevel(const char* level) {
    debug("[MobclickAgent], StartLevel, level = " + text(level));
    if (installed.kit) installed.kit->startLevel(text(level));
}

void ReportUtil::ReportFinishLevel(const char* level) {
    debug("[MobclickAgent], FinishLevel, level = " + text(level));
    if (installed.kit) installed.kit->finishLevel(text(level));
}

void ReportUtil::ReportFailLevel(const char* level) {
    debug("[MobclickAgent], FailLevel, level = " + text(level));
    if (installed.kit) installed.kit->failLevel(text(level));
}

void ReportUtil::ReportUseProp(const char* prop, int amount, int price) {
    debug("[MobclickAgent], UseProp, prop = " + text(prop) + ", amount = " + std::to_string(amount) +
          ", price = " + std::to_string(price));
    if (installed.kit) installed.kit->use(text(prop), amount, static_cast<double>(price));
}

void ReportUtil::ReportBuyProp(const char* prop, int amount, int price) {
    debug("[MobclickAgent], BuyProp, prop = " + text(prop) + ", amount = " + std::to_string(amount) +
          ", price = " + std::to_string(price));
    if (installed.kit) installed.kit->buy(text(prop), amount, static_cast<double>(price));
}

void ReportUtil::ReportBonusRuby(int count, int source) {
    debug("[MobclickAgent], Bonus, count = " + std::to_string(count) +
          ", source = " + std::to_string(source));
    if (installed.kit) installed.kit->bonus(static_cast<double>(count), source);
}

void ReportUtil::ReportComputeEvent(const char* eventId,
                                    const std::map<std::string, std::string>& attributes) {
    std::string line = "[MobclickAgent], Compute, eventId = " + text(eventId) + ", ";
    // Attributes come out in key order, each followed by a separator: event "x" with a=1 logs
    // "eventId = x, a = 1, ".
    for (const auto& [key, value] : attributes) line += key + " = " + value + ", ";
    debug(line);
    if (installed.kit) installed.kit->event(text(eventId), attributes);
}

// Logged before the hand-over, so the debug log shows the record even when no sink is installed.
void ReportUtil::ReportVantic(const std::string& table, const std::string& content) {
    debug("[Vantic] table: " + table + ", content: " + content);
    if (installed.vantic) installed.vantic(table, content);
}

void ReportUtil::ReportCache(eCacheReportId id, int code, const std::string& message) {
    // The enumerator's number is what goes out: eCacheReport_NoToken with code 5 starts
    // "report_id=80&err_code=5".
    std::string content = "report_id=" + std::to_string(static_cast<int>(id));
    content += "&err_code=" + std::to_string(code);
    content += "&err_msg=" + message;
    content += uptimeAndNetwork();
    // The facade does not know the host's writable state; the network kit's
    // own "_cache" records carry it.
    content += "&writable=0";
    ReportVantic("kyx_an_cache", content);
}

void ReportUtil::ReportQiandao(int popUp, int clickCheck, int clickVideo) {
    // The first field carries no "&", since the shared clock and network fields come last here.
    std::string content = "pop_up=" + std::to_string(popUp);
    content += "&click_check=" + std::to_string(clickCheck);
    content += "&click_video=" + std::to_string(clickVideo);
    content += uptimeAndNetwork();
    ReportVantic("kyx_check_in", content);
}

void ReportUtil::ReportVanticStage(int state, int sort, int level, int star, int firstTime, int passed,
                                   int duration, int score, int volleys) {
    // Here the shared fields come first, so the text itself opens with "&uptime=" and the clock is
    // read before the rest is built.
    std::string content = uptimeAndNetwork();
    content += "&state=" + std::to_string(state);
    content += "&sort=" + std::to_string(sort);
    content += "&level_name=" + std::to_string(level);
    content += "&star=" + std::to_string(star);
    content += "&first_time=" + std::to_string(firstTime);
    content += "&passed=" + std::to_string(passed);
    content += "&duration=" + std::to_string(duration);
    content += "&score=" + std::to_string(score);
    // A negative count leaves the field out altogether, while 0 is still written as "&volleys=0".
    if (volleys >= 0) content += "&volleys=" + std::to_string(volleys);
    ReportVantic("kyx_stage", content);
}

void ReportUtil::ReportVanticUseProp(int state, int sort, int level, int item, int num, int ruby) {
    std::string content = uptimeAndNetwork();
    content += "&state=" + std::to_string(state);
    content += "&sort=" + std::to_string(sort);
    content += "&level_name=" + std::to_string(level);
    content += "&item_name=" + std::to_string(item);
    content += "&num=" + std::to_string(num);
    content += "&ruby=" + std::to_string(ruby);
    ReportVantic("kyx_item", content);
}

void ReportUtil::ReportVanticShop(int action, int shopCode, bool first, int gameTime, int stage) {
    std::string content = uptimeAndNetwork();
    content += "&action=" + std::to_string(action);
    content += "&shop_name=" + std::to_string(shopCode);
    // Two string literals cannot be added, hence the std::string; the parentheses make the choice
    // cover only the digit.
    content += std::string("&first=") + (first ? "1" : "0");
    content += "&gametime=" + std::to_string(gameTime);
    content += "&stage=" + std::to_string(stage);
    ReportVantic("kyx_shop", content);
}

// Answers from the flag kept here, without asking the kit; it is true until ReportLogEnable is
// first called.
bool ReportUtil::kitLogEnabled() {
    return logEnabled;
}
// True between a start and the next end report; repeated starts are not counted, so one end clears
// them.
bool ReportUtil::pageTimingRunning() {
    return timing;
}
