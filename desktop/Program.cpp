#include "desktop/Program.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/AppDelegate.h"
#include "base/Numbers.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Menu.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "game/Daily.h"
#include "game/GameAutomation.h"
#include "game/LevelSource.h"
#include "i18n/CLanguageManager.h"
#include "net/AccountLink.h"
#include "net/NetHandler.h"
#include "net/NetTape.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

#ifdef VORTALIN_HAVE_SDL
#include "engine/backend/sdl/SdlBackend.h"
#endif

namespace desktop {
namespace {

// The player's record as the dump shows it.
void addRecordToDump(rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
    const hGameControl* control = hGameControl::getInstance();
    rapidjson::Value record(rapidjson::kObjectType);
    record.AddMember("ruby", control->m_nRuby, alloc);
    rapidjson::Value items(rapidjson::kArrayType);
    for (int count : control->m_aItemNum) items.PushBack(count, alloc);
    record.AddMember("items", items, alloc);
    rapidjson::Value stages(rapidjson::kArrayType);
    for (int result : control->m_aStageResultInfo) stages.PushBack(result, alloc);
    record.AddMember("stages", stages, alloc);
    record.AddMember("classicBest", control->m_nClassicBestScore11, alloc);
    record.AddMember("ballKind", control->m_nNowBallKind, alloc);
    record.AddMember("skin", control->m_nSkin, alloc);
    record.AddMember("colorBlind", control->m_bColorBlind, alloc);
    // The replay comparison removes `loginState`, `loginError` and `userId` by name, so renaming
    // one of them here would make server answers count as a difference in play.
    record.AddMember("loginState", static_cast<int>(control->getLoginState()), alloc);
    record.AddMember("loginError", control->getLoginErrCode(), alloc);
    // Passing the allocator makes RapidJSON copy the characters, so the dump does not depend on
    // how long the id string lives.
    record.AddMember("userId", rapidjson::Value(control->getUserId().c_str(), alloc), alloc);
    // Replaces a `record` member that must already exist, as RapidJSON's operator[] does not
    // insert. The assignment moves the value and leaves `record` null.
    dump["record"] = record;
}

// What the network kit holds: cached operations of the current account still
// to be delivered, and whether the server refused them (and why).
void addNetToDump(rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
    NetHandler* net = NetHandler::getSingleton();
    rapidjson::Value state(rapidjson::kObjectType);
    state.AddMember("cachePending", net->getCachePending(), alloc);
    state.AddMember("outOfSync", net->isHttpCacheOutSync(), alloc);
    state.AddMember("outSyncCode", net->getOutSyncCode(), alloc);
    state.AddMember("awaiting", static_cast<std::uint64_t>(nettape::awaiting()), alloc);
    dump.AddMember("net", state, alloc);
}

// The daily leaderboard's last answer in this run (outside the checks of a
// replay: it comes from the server, not from play).
void addDailyBoardToDump(rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
    const daily::BoardAnswer& answer = daily::lastBoardAnswer();
    rapidjson::Value board(rapidjson::kObjectType);
    board.AddMember("state", rapidjson::Value(answer.state.c_str(), alloc), alloc);
    board.AddMember("rank", answer.rank, alloc);
    dump.AddMember("dailyBoard", board, alloc);
}

}  // namespace

bool pressItem(const std::string& data, std::string& error) {
    std::intptr_t value = 0;
    if (!base::parseNumber(data, value)) {
        error = "press takes an integer user data, not \"" + data + "\"";
        return false;
    }
    if (engine::pressMenuItem(value)) return true;
    error = "no visible, enabled menu item that a tap could reach has user data " + data;
    return false;
}

// Goes up two levels from the program: /x/build/bin/vortalin gives /x/build/package/. When the
// link cannot be read, the result is relative to the working directory. Inside another host
// program the link names that host's executable.
std::string packageDirBesideProgram() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "package/";
    return (exe.parent_path().parent_path() / "package").string() + "/";
}

bool configureFiles(const Options& options, const std::string& packageDir) {
    engine::FileUtil& files = engine::FileUtil::instance();
    // Under the test runner (VORTALIN_TEST set) the records go to a folder of
    // this process in the temporary directory, never to a player's.
    files.setWritableDirDefault({"vortalin", std::getenv("VORTALIN_TEST") != nullptr});
    std::vector<std::string> paths = options.assetDirs;
    // The rules a designer saved are the ones played, here and at the next launch.
    if (!options.editStagesDir.empty()) paths.insert(paths.begin(), options.editStagesDir);
    paths.push_back(packageDir);
    files.setSearchPaths(paths);
    std::string problem;
    if (!options.dataDir.empty() && !files.setWritableDir(options.dataDir, &problem)) {
        std::cerr << "vortalin: --data: " << problem << "\n";
        return false;
    }
    return true;
}

void configureEngine(const Options& options) {
    engine::Director& director = engine::Director::instance();
    director.setFrameSize({static_cast<float>(options.frameWidth), static_cast<float>(options.frameHeight)});
    std::uint64_t seed = options.seed.value_or(
        options.headless
            ? 1
            : static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    engine::Random::instance().seed(seed);
    if (!options.language.empty()) CLanguageManager::setDeviceLanguage(options.language);
    if (!options.server.empty()) NetHandler::setServerUrl(options.server);
    hGameControl::getInstance()->setAccountNetwork(speaksToServer(options) ? AccountLink::instance()
                                                                           : nullptr);
    hGameControl::getInstance()->m_bEditMode = !options.editStagesDir.empty();
    LevelSource::setStageRuleFolder(options.editStagesDir);
}

DesktopHost::Settings hostSettings(const Options& options) {
    DesktopHost::Settings settings;
    if (options.store == "fail") settings.store = DesktopHost::Store::Fail;
    if (options.store == "none") settings.store = DesktopHost::Store::None;
    settings.videos = options.video != "none";
    settings.language = options.language;
    settings.nation = options.nation;
    return settings;
}

// The callbacks capture nothing, so the returned struct can be copied and kept without tying it to
// any object's lifetime.
GameHooks gameHooks() {
    GameHooks hooks;
    hooks.launch = [](std::string& error) {
        AppDelegate* app = appInit();
        if (app->applicationDidFinishLaunching()) return true;
        error = app->launchError();
        return false;
    };
    hooks.onBackground = [] {
        // With no delegate there is nothing to notify, and the hook does nothing.
        if (AppDelegate* app = appDelegate()) app->applicationDidEnterBackground();
    };
    hooks.onForeground = [] {
        if (AppDelegate* app = appDelegate()) app->applicationWillEnterForeground();
    };
    hooks.addToDump = [](rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
        // `globals` must already be in the dump. Finish with this reference before the calls
        // below: adding members to `dump` may move its storage and leave the reference dangling.
        rapidjson::Value& globals = dump["globals"];
        globals.AddMember("CollisionBottom", CollisionBottom, alloc);
        globals.AddMember("CollisionTop", CollisionTop, alloc);
        globals.AddMember("DeltaFrameRateY", DeltaFrameRateY, alloc);
        addRecordToDump(dump, alloc);
        addNetToDump(dump, alloc);
        addDailyBoardToDump(dump, alloc);
        addGameToDump(dump, alloc);
    };
    hooks.start = startGameFromScript;
    return hooks;
}

// Besides filling the struct, an SDL build installs the SDL text measurer here as a side effect.
// Without SDL the screenshot service stays at its default.
Automation::Services automationServices(const GameHooks& hooks) {
    Automation::Services services;
    services.game = hooks;
    services.press = pressItem;
#ifdef VORTALIN_HAVE_SDL
    engine::installSdlTextMeasurer();
    services.screenshot = [](const std::string& file, std::string& error) {
        return engine::renderScreenshot(file, error);
    };
#endif
    return services;
}

void shutdown() {
    engine::Director::instance().reset();
    // The kit's threads may still be sending (a login, a certificate being
    // loaded): they are stopped and joined here, while the process's
    // libraries are whole, never left to the exit-time clean-up of the TLS
    // library they use. A later launch in the same process starts the kit anew.
    NetHandler::getSingleton()->Quit();
    // A later launch in this process (a JVM's next nativeInit) reads the
    // record of its own writable directory, not the one left in memory.
    hGameControl::destroyInstance();
    hSound::destroyInstance();
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAll();
}

}  // namespace desktop
