// vortalin: the game on the desktop, in a window or headless.
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "bot/Autoplay.h"
#include "desktop/Automation.h"
#include "desktop/GameHooks.h"
#include "desktop/Options.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "game/GameAutomation.h"
#include "i18n/CLanguageManager.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

#ifdef VORTALIN_HAVE_SDL
#include "engine/backend/sdl/SdlBackend.h"
#endif

namespace {

// The package sits beside the program's folder: build/bin/vortalin reads
// build/package/.
std::string packageDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "package/";
    return (exe.parent_path().parent_path() / "package").string() + "/";
}

bool configureFiles(const desktop::Options& options) {
    engine::FileUtil& files = engine::FileUtil::instance();
    // Under the test runner (VORTALIN_TEST set) the records go to a folder of
    // this process in the temporary directory, never to a player's.
    files.setWritableDirDefault({"vortalin", std::getenv("VORTALIN_TEST") != nullptr});
    std::vector<std::string> paths = options.assetDirs;
    paths.push_back(packageDir());
    files.setSearchPaths(paths);
    if (!options.dataDir.empty() && !files.setWritableDir(options.dataDir)) {
        std::cerr << "vortalin: cannot use \"" << options.dataDir << "\" as the data folder\n";
        return false;
    }
    return true;
}

void configureEngine(const desktop::Options& options) {
    engine::Director& director = engine::Director::instance();
    director.setFrameSize({static_cast<float>(options.frameWidth), static_cast<float>(options.frameHeight)});
    std::uint64_t seed = options.seed.value_or(
        options.headless
            ? 1
            : static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    engine::Random::instance().seed(seed);
    if (!options.language.empty()) CLanguageManager::setDeviceLanguage(options.language);
}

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
    record.AddMember("loginState", static_cast<int>(control->getLoginState()), alloc);
    record.AddMember("userId", rapidjson::Value(control->getUserId().c_str(), alloc), alloc);
    dump["record"] = record;
}

desktop::GameHooks gameHooks() {
    desktop::GameHooks hooks;
    hooks.launch = [](std::string& error) {
        AppDelegate* app = appInit();
        if (app->applicationDidFinishLaunching()) return true;
        error = app->launchError();
        return false;
    };
    hooks.onBackground = [] {
        if (AppDelegate* app = appDelegate()) app->applicationDidEnterBackground();
    };
    hooks.onForeground = [] {
        if (AppDelegate* app = appDelegate()) app->applicationWillEnterForeground();
    };
    hooks.addToDump = [](rapidjson::Value& dump, rapidjson::Document::AllocatorType& alloc) {
        rapidjson::Value& globals = dump["globals"];
        globals.AddMember("CollisionBottom", CollisionBottom, alloc);
        globals.AddMember("CollisionTop", CollisionTop, alloc);
        globals.AddMember("DeltaFrameRateY", DeltaFrameRateY, alloc);
        addRecordToDump(dump, alloc);
        addGameToDump(dump, alloc);
    };
    hooks.start = startGameFromScript;
    return hooks;
}

bool pressItem(const std::string& data, std::string& error) {
    std::intptr_t value = 0;
    auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), value);
    if (ec != std::errc() || end != data.data() + data.size()) {
        error = "press takes an integer user data, not \"" + data + "\"";
        return false;
    }
    if (engine::pressMenuItem(value)) return true;
    error = "no visible, enabled menu item has user data " + data;
    return false;
}

// --autoplay: the bot plays the --start game and prints its result line.
// Exit status 0 when the game reached its end or the turn limit, 1 when the
// game could not be played.
int runAutoplay(const desktop::Options& options, const desktop::GameHooks& hooks) {
    std::string error;
    if (hooks.launch && !hooks.launch(error)) {
        std::cerr << "vortalin: " << error << "\n";
        return 1;
    }
    bot::AutoplayOptions play;
    play.policy = options.autoplay;
    std::istringstream words(options.start);
    for (std::string word; words >> word;) play.start.push_back(word);
    play.seed = options.seed.value_or(1);
    play.maxVolleys = options.turns;
    const auto result = bot::autoplay(play, error);
    if (!result) {
        std::cerr << "vortalin: --autoplay: " << error << "\n";
        return 1;
    }
    std::cout << bot::toJsonLine(*result) << std::endl;
    return 0;
}

int runHeadless(const desktop::Options& options, const desktop::GameHooks& hooks) {
    if (!options.autoplay.empty()) return runAutoplay(options, hooks);
    if (options.script.empty()) {
        std::cerr << "vortalin: --headless needs --script FILE or --autoplay POLICY\n";
        return 2;
    }
    std::ifstream file(options.script, std::ios::binary);
    if (!file) {
        std::cerr << "vortalin: cannot read script \"" << options.script << "\"\n";
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();

    desktop::Automation::Services services;
    services.game = hooks;
    services.press = pressItem;
#ifdef VORTALIN_HAVE_SDL
    engine::installSdlTextMeasurer();
    services.screenshot = [](const std::string& file, std::string& error) {
        return engine::renderScreenshot(file, error);
    };
#endif
    std::string error;
    if (hooks.launch && !hooks.launch(error)) {
        std::cerr << "vortalin: " << error << "\n";
        return 1;
    }
    desktop::Automation automation(std::move(services), std::cout);
    return automation.run(text.str(), options.script, std::cerr);
}

int runWindowed(const desktop::Options& options, const desktop::GameHooks& hooks) {
#ifdef VORTALIN_HAVE_SDL
    (void)options;
    engine::installSdlTextMeasurer();
    engine::installSdlAudio();
    std::string error;
    if (hooks.launch && !hooks.launch(error)) {
        std::cerr << "vortalin: " << error << "\n";
        return 1;
    }
    engine::WindowOptions window;
    window.title = "Vortalin";
    window.onBackground = hooks.onBackground;
    window.onForeground = hooks.onForeground;
    return engine::runWindow(window);
#else
    (void)options;
    (void)hooks;
    std::cerr << "vortalin: this build has no window backend; use --headless --script FILE\n";
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    engine::showDebugLines(std::getenv("VORTALIN_DEBUG") != nullptr);
    std::string error;
    auto options = desktop::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "vortalin: " << error << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << desktop::usage();
        return 0;
    }
    if (!configureFiles(*options)) return 1;
    configureEngine(*options);
    desktop::GameHooks hooks = gameHooks();
    int status = options->headless ? runHeadless(*options, hooks) : runWindowed(*options, hooks);
    // Scenes first, then the caches they drew from, so nothing is left for
    // the leak checker of the sanitizer build.
    engine::Director::instance().reset();
    hSound::destroyInstance();
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAll();
    return status;
}
