/*
 * Turns the game's host calls into desktop effects and sends the answers back through
 * hNetworkMessage. A numbered message enters at doJniMessage, which offers it to the versus relay
 * first and then records it, schedules a purchase result or shows a toast. Answers that have to
 * wait go through later(), which puts them on the director's scheduler with this object as target,
 * so the destructor can drop them. The video and the toasts are nodes on overlayParent(), and the
 * video ends through its own action sequence. Reminders, game-service lines, the device id and
 * saved-game slots are files under folder().
 */
#include "host/desktop/DesktopHost.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Event.h"
#include "engine/FileUtil.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "i18n/CLanguageManager.h"
#include "native/NativeUtil.h"
#include "native/hNetworkMessage.h"

#ifndef VORTALIN_VERSION_NAME
// Fallback for a build that does not define the version itself.
#define VORTALIN_VERSION_NAME "0.0.0"
#endif
#ifndef VORTALIN_VERSION_CODE
#define VORTALIN_VERSION_CODE 0
#endif

namespace {

constexpr const char* kPackageName = "com.quenlo.marrowpin";
constexpr int kVideoTag = 7771;

// What each host message means on a phone, for the log.
const char* messageMeaning(int code) {
    switch (code) {
        case 30:
            return "back key on the main menu";
        case 31:
            return "versus: declined";
        case 51:
            return "purchase";
        case 64:
            return "versus: invitation accepted";
        case 65:
            return "versus: quick match asked";
        case 66:
            return "versus: nobody matched";
        case 73:
        case 74:
        case 75:
            return "leaderboard";
        case 78:
            return "achievement";
        case 90:
            return "community page";
        case 92:
            return "share";
        case 102:
            return "rate the game";
        case 115:
            return "quit dialog";
        default:
            // Codes 21 to 28 share one meaning; any other code without a case is logged as a plain
            // "message".
            return code >= 21 && code <= 28 ? "versus" : "message";
    }
}

// What the desktop shows for the messages that take a phone out of the
// game; nullptr for the others.
const char* linkToast(int code) {
    // doJniMessage uses a null result as the sign that the code is no link and needs no toast, so
    // a new case here is enough to make a message show one.
    switch (code) {
        case 90:
            return "Community page (a phone opens it)";
        case 92:
            return "Share (a phone opens its share sheet)";
        case 102:
            return "Rate the game (a phone opens the store page)";
        default:
            return nullptr;
    }
}

constexpr int kUserIdMessage = 53;

// The node toasts and the video cover hang on: the top layer stays across
// scene changes, so a video survives the screen that started it.
engine::Node* overlayParent() {
    // The result can be null when there is no top layer and no scene runs, so showVideo and
    // doMsgToast both test it before they add a node.
    engine::Director& director = engine::Director::instance();
    if (engine::Node* top = director.topLayer()) return top;
    return director.runningScene();
}

// What the host does goes to the log's debug level (shown with
// VORTALIN_DEBUG=1), so that scripts' output stays the runner's own.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    // vsnprintf cuts a longer line to 1023 characters and the terminator. Only the log entry is
    // shortened: a report's content, for example, still reaches the sink whole.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    engine::log(engine::LogLevel::Debug, line);
}

// Makes 16 lower-case hex digits: four random words give four digits each, taken from their low 16
// bits with the lowest digit first. A word ending in 1a2b adds "b2a1". The digits must stay within
// the set that getAndroidID accepts, or the id would be made anew on the next run.
std::string hexId() {
    std::random_device device;
    std::ostringstream id;
    id << std::hex;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int nibble = 0; nibble < 4; ++nibble, word >>= 4) id << (word & 0xF);
    }
    return id.str();
}

}  // namespace

// The entries are separated by "|" and go to the hub as one string. They are not sorted by price
// and the first and last are equal, so an entry is known by its place: keep the order when
// changing a price.
const char* const DesktopHost::kPrices =
    "US$0.99|US$1.99|US$2.99|US$4.99|US$9.99|US$29.99|US$49.99|US$99.99|US$39.99|US$79.99|US$0.99";

DesktopHost::DesktopHost(Settings settings) : settings_(std::move(settings)) {}

// Calls still waiting from later() hold lambdas that may capture this object. Unscheduling them
// here keeps them from running after it is gone.
DesktopHost::~DesktopHost() {
    engine::Director::instance().scheduler().unscheduleAllForTarget(this);
}

std::string DesktopHost::folder() {
    return engine::FileUtil::instance().writableDir() + "host/";
}

// The id is looked for in memory, then in the file, and made only when both fail. The file is
// therefore read at most once after an id has been found, and the id stays the same for the whole
// run even if the file cannot be written.
std::string DesktopHost::getAndroidID() {
    if (!deviceId_.empty()) return deviceId_;
    const std::string path = folder() + "device_id.txt";
    if (std::optional<std::string> kept = engine::FileUtil::instance().readText(path)) {
        std::string id = *kept;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        // The text must be non-empty and made of lower-case hex digits once the line end is cut
        // off; its length is not checked. "12AB" is refused for its capitals and replaced by a new
        // id.
        if (!id.empty() && id.find_first_not_of("0123456789abcdef") == std::string::npos)
            return deviceId_ = id;
        engine::logf("[host] %s is not a device id: a new one is made", path.c_str());
    }
    // An identity, not a game draw: it must differ between machines, so it
    // comes from the system's entropy rather than the seeded game source.
    deviceId_ = hexId();
    // The folder may not exist on a first run, so it is created before the write. A failed write
    // is only logged: this run goes on with the id, and the next one makes another.
    engine::FileUtil::instance().createDirectories(folder());
    if (!engine::FileUtil::instance().writeFileAtomic(path, deviceId_ + "\n")) {
        engine::logf("[host] cannot keep the device id in %s", path.c_str());
    }
    return deviceId_;
}

std::string DesktopHost::getVersionName() {
    return VORTALIN_VERSION_NAME;
}
int DesktopHost::getVersionCode() {
    return VORTALIN_VERSION_CODE;
}
std::string DesktopHost::getPackageName() {
    return kPackageName;
}
std::string DesktopHost::getFilesDir() {
    return engine::FileUtil::instance().writableDir();
}
std::string DesktopHost::getLanguage() {
    return settings_.language.empty() ? CLanguageManager::deviceLanguage() : settings_.language;
}

// ---- reminders and game services ----

void DesktopHost::setNotify(int id, const std::string& title, const std::string& text,
                            std::int64_t delayMillis, int flag) {
    note("[host] reminder %d in %lld ms (flag %d): %s / %s", id, static_cast<long long>(delayMillis), flag,
         title.c_str(), text.c_str());
    // The delay becomes an absolute due time, so the stored value still holds after a restart. A
    // second reminder with the same id replaces the first.
    reminders_[id] = {title, text, NativeUtil::getCurrentTimestamp() + delayMillis};
    writeReminders();
}

// reminders_ starts empty and is not filled from the file, so a write leaves just what this run
// has set. That is how a reminder of an earlier run disappears although erase() finds nothing.
// With no such id and no file there is nothing to do.
void DesktopHost::cancelNotification(int id) {
    // A reminder kept by an earlier run is withdrawn from the file as well.
    if (reminders_.erase(id) > 0 || std::filesystem::exists(folder() + "reminders.txt")) writeReminders();
}

// Batches may nest: the counter holds the depth, and writeReminders puts the file off while it is
// above zero.
void DesktopHost::beginNotifications() {
    ++notificationBatch_;
}

void DesktopHost::endNotifications() {
    // Only the end that brings the depth back to 0 writes, and only if a change was put off
    // meanwhile. The first test ignores an end without a begin, which would otherwise make the
    // depth negative.
    if (notificationBatch_ > 0 && --notificationBatch_ == 0 && remindersPending_) writeReminders();
}

void DesktopHost::writeReminders() {
    // Inside a batch this records that a write is owed and returns. Outside one it clears the mark
    // and goes on, so the call from endNotifications settles the debt.
    remindersPending_ = notificationBatch_ > 0;
    if (remindersPending_) return;
    std::ostringstream out;
    for (const auto& [id, reminder] : reminders_) {
        // One line for each reminder: id, due time in milliseconds, title and text, separated by
        // tabs. The map keeps the ids sorted, so the same reminders give the same text whatever
        // order they were set in, which the comparison below relies on.
        out << id << '\t' << reminder.dueMillis << '\t' << reminder.title << '\t' << reminder.text << '\n';
    }
    engine::FileUtil& files = engine::FileUtil::instance();
    const std::string path = folder() + "reminders.txt";
    // Every launch withdraws the reminders and sets them again: a file that
    // already says the same is not written (and synced) again.
    if (remindersFile_.path != path) remindersFile_ = {path, files.readText(path)};
    // A missing or unreadable file is held as nullopt, which equals no string, so even an empty
    // list is then written once.
    if (remindersFile_.text == out.str()) return;
    files.createDirectories(folder());
    if (files.writeFileAtomic(path, out.str())) {
        remindersFile_.text = out.str();
    } else {
        // After a failed write the file's content is no longer taken as known. The emptied path
        // differs from the real one, so the next call reads the file again before it compares.
        remindersFile_ = {};
        engine::logf("[host] cannot keep the reminders in %sreminders.txt", folder().c_str());
    }
}

// Adds a line to the end and leaves earlier ones in place: the current timestamp, a tab, then the
// text.
void DesktopHost::appendGameService(const std::string& line) const {
    engine::FileUtil& files = engine::FileUtil::instance();
    files.createDirectories(folder());
    if (!files.appendText(folder() + "game_services.txt",
                          std::to_string(NativeUtil::getCurrentTimestamp()) + '\t' + line + '\n'))
        engine::logf("[host] cannot keep \"%s\" in %sgame_services.txt", line.c_str(), folder().c_str());
}

std::string DesktopHost::nationOfLocale(const std::string& locale) {
    // language[_COUNTRY][.charset][@modifier]
    const std::size_t underscore = locale.find('_');
    // Two characters must follow the underscore. "C" has no underscore and "de_D" is too short, so
    // both give "zz".
    if (underscore == std::string::npos || underscore + 3 > locale.size()) return "zz";
    const char a = locale[underscore + 1], b = locale[underscore + 2];
    // The two letters must end the name or be followed by a charset or modifier. "de_DE.UTF-8"
    // passes and gives "de", while "es_419" fails because a third character follows.
    const bool tail =
        underscore + 3 == locale.size() || locale[underscore + 3] == '.' || locale[underscore + 3] == '@';
    if (!std::isalpha(static_cast<unsigned char>(a)) || !std::isalpha(static_cast<unsigned char>(b)) || !tail)
        return "zz";
    // The casts to unsigned char matter: the character functions are undefined for a negative char
    // other than EOF.
    return {static_cast<char>(std::tolower(static_cast<unsigned char>(a))),
            static_cast<char>(std::tolower(static_cast<unsigned char>(b)))};
}

void DesktopHost::tellNation() {
    if (nationSent_) return;
    // Set before the hub is called, so a call that comes back here while the nation is being
    // delivered does not send it twice.
    nationSent_ = true;
    std::string nation = settings_.nation;
    if (nation.empty()) {
        const char* locale = nullptr;
        // The usual order of precedence for message locales: the first variable that is set and
        // not empty wins. If none is, the name counts as empty and the nation becomes "zz".
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if ((locale = std::getenv(name)) && *locale) break;
        nation = nationOfLocale(locale ? locale : "");
    }
    hNetworkMessage::getInstance()->setMeNation(nation);
}

void DesktopHost::doJniMessage(int code, int a, int b) {
    note("[host] message %d (%s) %d %d", code, messageMeaning(code), a, b);
    // Comes before the relay sees the message, so the hub knows the player's nation before a match
    // can start from it.
    tellNation();
    if (versusRelay_.onMessage(code, a, b)) return;
    if (code == hNetworkMessage::kHostQuickMatch) {
        // Reached only when the relay did not take the message itself. Whatever it was engaged in
        // is left before a new match is asked for.
        versusRelay_.leave();
        versusRelay_.ask();
        return;
    }
    if (code >= 73 && code <= 75) {
        // The three codes become boards 0 to 2 with the score-like value a after them: code 74
        // with a = 1500 is kept as "leaderboard 1 1500".
        appendGameService("leaderboard " + std::to_string(code - 73) + " " + std::to_string(a));
    } else if (code == 78) {
        appendGameService("achievement " + std::to_string(a));
    } else if (code == 51) {
        const int product = a;
        // Only the Test store succeeds; Fail and None both end in a failed purchase.
        const bool success = settings_.store == Store::Test;
        // Signed now, not when the delay is over, so the receipt carries the time of the request.
        // It stays empty for a failed purchase, without a signer, or when signing fails.
        const std::string receipt = success && settings_.signer ? settings_.signer->receiptFor(product) : "";
        // The lambda holds copies, since the arguments are gone when it runs. The receipt goes to
        // the hub before message 122, so it is already there when the result arrives; in that
        // message 0 means completed and 1 failed.
        later(kPurchaseSeconds, [product, success, receipt] {
            note("[host] test purchase of product %d: %s", product, success ? "completed" : "failed");
            hNetworkMessage* hub = hNetworkMessage::getInstance();
            if (!receipt.empty()) hub->ReceivePurchaseReceipt(receipt);
            hub->ReceiveIntMessage(122, product, success ? 0 : 1);
        });
    } else if (const char* shown = linkToast(code)) {
        // A phone leaves the game for these; the desktop says what it would open.
        doMsgToast(shown);
    }
}

void DesktopHost::doStringMessage(int code, const std::string& text) {
    note("[host] text message %d: %s", code, text.c_str());
    if (code == kUserIdMessage) doMsgToast("User id " + text + " (a phone copies it)");
}

void DesktopHost::doEmail() {
    note("[host] mail to the makers");
    doMsgToast("Mail to the makers (a phone opens the mail app)");
}

void DesktopHost::reportData(const std::string& table, const std::string& content) {
    note("[host] report %s: %s", table.c_str(), content.c_str());
    // The sink is optional, and calling an empty std::function would throw.
    if (reportSink_) reportSink_(table, content);
}

// ---- saved-game slots ----

void DesktopHost::doSaveGame_SaveInfo(int kind, const std::string& name, const std::string& path) {
    namespace fs = std::filesystem;
    // Reading and writing report success without an error code, so either failure is turned into
    // one io_error here for the log line below.
    std::error_code ec;
    engine::FileUtil& files = engine::FileUtil::instance();
    files.createDirectories(folder() + "savedgames");
    // Only the last part of the name is used: "a/b.sav" becomes savedgames/b.sav. Loading must
    // shorten names in the same way to find the slot, and two names with the same last part share
    // one.
    const std::string slot = folder() + "savedgames/" + fs::path(name).filename().string();
    // Copied through the file utility, which opens nothing through a link.
    const std::optional<std::string> bytes = files.isLinkFree(path) ? files.readText(path) : std::nullopt;
    if (!bytes || !files.writeFileAtomic(slot, *bytes)) ec = std::make_error_code(std::errc::io_error);
    if (ec)
        engine::logf("[host] saved-game slot %d (%s): cannot copy %s: %s", kind, name.c_str(), path.c_str(),
                     ec.message().c_str());
    else
        note("[host] saved-game slot %d (%s) keeps %s", kind, name.c_str(), path.c_str());
}

void DesktopHost::doSaveGame_LoadInfo(int kind, const std::string& name, const std::string& path) {
    namespace fs = std::filesystem;
    const std::string slot = folder() + "savedgames/" + fs::path(name).filename().string();
    std::error_code ec;
    // An empty slot leaves the file at path untouched, so the game keeps what it has. With the
    // error-code form a failed lookup does not throw and counts as empty too.
    if (!fs::exists(slot, ec)) {
        note("[host] saved-game slot %d (%s) is empty", kind, name.c_str());
        return;
    }
    fs::copy_file(slot, path, fs::copy_options::overwrite_existing, ec);
    note("[host] saved-game slot %d (%s) restored to %s%s", kind, name.c_str(), path.c_str(),
         ec ? (": " + ec.message()).c_str() : "");
}

// ---- store and videos ----

void DesktopHost::later(float delay, std::function<void()> fn) {
    // The counter gives each call its own key ("host0", "host1" and so on), so several can wait on
    // the same target at once without being taken for one another.
    const std::string key = "host" + std::to_string(laterCount_++);
    engine::Director::instance().scheduler().scheduleOnce([fn = std::move(fn)](float) { fn(); }, this, delay,
                                                          key);
}

void DesktopHost::getProduceInfos() {
    // Only None withholds the prices: with Fail the list arrives as usual and the purchase itself
    // fails later.
    const std::string list = settings_.store == Store::None ? "-1" : kPrices;
    later(0.2f, [list] { hNetworkMessage::getInstance()->RiceiveInappList(list); });
}

void DesktopHost::showVideo() {
    // A request while a video plays is refused like one with videos switched off: the hub gets 0
    // for it, and the running video still reports its own result.
    if (!settings_.videos || videoRunning_) {
        note("[host] no reward video to show");
        later(0.1f, [] { hNetworkMessage::getInstance()->ReceiveVideoMsg(0); });
        return;
    }
    engine::Node* parent = overlayParent();
    if (!parent) {
        // With nothing to draw on, the result comes after the same number of seconds but without
        // cover or countdown.
        later(kVideoSeconds, [this] { finishVideo(2); });
        return;
    }
    videoRunning_ = true;
    const engine::Size win = engine::Director::instance().winSize();
    auto* cover = engine::LayerColor::create({0, 0, 0, 220}, win.width, win.height);
    auto* title = engine::Label::createWithSystemFont("Reward video", "Arial", 40);
    title->setPosition({win.width / 2, win.height / 2 + 80});
    cover->addChild(title);
    auto* count = engine::Label::createWithSystemFont(std::to_string(kVideoSeconds), "Arial", 120);
    count->setPosition({win.width / 2, win.height / 2 - 40});
    cover->addChild(count);
    // The order 10000 lies just under the toasts' 10001, so a toast shown during a video appears
    // in front of it.
    parent->addChild(cover, 10000, kVideoTag);

    // The video takes every touch while it plays.
    auto* swallow = engine::EventListenerTouchOneByOne::create();
    swallow->setSwallowTouches(true);
    // Returning true claims the touch, and with swallowing on a claimed touch goes no further.
    swallow->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    engine::Director::instance().eventDispatcher().addEventListenerWithFixedPriority(swallow, -1000);

    std::vector<engine::FiniteTimeAction*> steps;
    // The label starts at 3. The loop waits a second and shows 2, then waits another and shows 1;
    // the delay after the loop gives that last number its second, so the steps take three seconds
    // in all.
    for (int left = kVideoSeconds - 1; left >= 1; --left) {
        steps.push_back(engine::DelayTime::create(1.0f));
        steps.push_back(engine::CallFunc::create([count, left] { count->setString(std::to_string(left)); }));
    }
    steps.push_back(engine::DelayTime::create(1.0f));
    // The closing step holds this counted reference, so the listener still exists when it is
    // removed.
    engine::Ptr<engine::EventListenerTouchOneByOne> listener(swallow);
    // Touches are given back before the result is reported, so whatever the game shows in answer
    // can be pressed. RemoveSelf stays last because the cover is the node that runs the sequence.
    steps.push_back(engine::CallFunc::create([this, listener] {
        engine::Director::instance().eventDispatcher().removeEventListener(listener.get());
        finishVideo(2);
    }));
    steps.push_back(engine::RemoveSelf::create());
    cover->runAction(engine::Sequence::create(steps));
}

void DesktopHost::finishVideo(int result) {
    // Cleared before the hub is told: a game that asks for the next video from inside that call
    // would otherwise be refused.
    videoRunning_ = false;
    note("[host] reward video watched to the end");
    hNetworkMessage::getInstance()->ReceiveVideoMsg(result);
}

// ---- toasts ----

void DesktopHost::doMsgToast(const std::string& text) {
    note("[host] toast: %s", text.c_str());
    // Recorded before the parent is looked up, so a toast is listed even when there is nowhere to
    // draw it.
    toasts_.push_back(text);
    engine::Node* parent = overlayParent();
    if (!parent) return;
    // One toast at a time, the newest in front, as a phone shows them.
    parent->removeChildByTag(kToastTag);
    const engine::Size win = engine::Director::instance().winSize();
    auto* label =
        engine::Label::createWithSystemFont(text, "Arial", 28, {560, 0}, engine::TextAlignH::Center);
    const engine::Size textSize = label->contentSize();
    // The box leaves 24 units beside the text and 14 above and below. A text of 300 by 34 gets a
    // box of 348 by 62, which in a window 640 wide starts at x = 146.
    auto* toast = engine::LayerColor::create({30, 30, 30, 200}, textSize.width + 48, textSize.height + 28);
    // Low over the bottom bar, as a phone shows it: above that a toast would
    // cover the result panels' lowest buttons (the versus rematch) while the
    // player may want to press them.
    toast->setPosition({(win.width - (textSize.width + 48)) / 2, kToastBottom});
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition({(textSize.width + 48) / 2, (textSize.height + 28) / 2});
    toast->addChild(label);
    // Without this the fade would change the box alone and leave the label at full strength until
    // it is removed.
    toast->setCascadeOpacityEnabled(true);
    parent->addChild(toast, 10001, kToastTag);
    toast->runAction(engine::Sequence::create({engine::DelayTime::create(kToastSeconds),
                                               engine::FadeOut::create(0.3f), engine::RemoveSelf::create()}));
}

std::vector<std::string> DesktopHost::toasts(bool take) {
    if (!take) return toasts_;
    std::vector<std::string> shown;
    // The swap hands over the list and leaves an empty one behind, without copying the texts.
    shown.swap(toasts_);
    return shown;
}
