// vortalin: the game on the desktop, in a window or headless.
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/Automation.h"
#include "desktop/GameHooks.h"
#include "desktop/Options.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/Random.h"

namespace {

// Until the game's start-up is linked in, the runner shows an empty scene.
desktop::GameHooks defaultHooks() {
    desktop::GameHooks hooks;
    hooks.launch = [] { engine::Director::instance().runWithScene(engine::Scene::create()); };
    return hooks;
}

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
    director.setDesignResolution({720, 1280}, engine::ResolutionPolicy::FixedHeight);
    std::uint64_t seed = options.seed.value_or(
        options.headless ? 1
                         : static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    engine::Random::instance().seed(seed);
}

int runHeadless(const desktop::Options& options, const desktop::GameHooks& hooks) {
    if (options.script.empty()) {
        std::cerr << "vortalin: --headless needs --script FILE"
                  << (options.autoplay.empty() ? "" : " (this build has no bot for --autoplay)") << "\n";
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
    services.press = [](const std::string& data, std::string& error) {
        std::intptr_t value = 0;
        auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), value);
        if (ec != std::errc() || end != data.data() + data.size()) {
            error = "press takes an integer user data, not \"" + data + "\"";
            return false;
        }
        if (engine::pressMenuItem(value)) return true;
        error = "no visible, enabled menu item has user data " + data;
        return false;
    };
    desktop::Automation automation(std::move(services), std::cout);
    if (hooks.launch) hooks.launch();
    return automation.run(text.str(), options.script, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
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
    desktop::GameHooks hooks = defaultHooks();

    int status = 0;
    if (options->headless) {
        status = runHeadless(*options, hooks);
    } else {
        std::cerr << "vortalin: this build has no window backend yet; use --headless --script FILE\n";
        status = 1;
    }
    engine::Director::instance().reset();
    return status;
}
