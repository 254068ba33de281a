// The game in a web page: the same wiring as the desktop's window program
// (desktop/Program.h) on the browser backend (engine/backend/web). The
// writable folder is kept in IndexedDB and loaded before the game starts;
// the page's script (web/page.js) drives the game through the exports below.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "desktop/Automation.h"
#include "desktop/Options.h"
#include "desktop/Program.h"
#include "desktop/Session.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/web/WebBackend.h"
#include "host/desktop/DesktopHost.h"
#include "native/NativeUtil.h"
#include "progress/hGameControl.h"

namespace {

// Where the page's files are: the package packed with the page, and the
// writable folder in IndexedDB.
constexpr char kPackageDir[] = "/package/";
constexpr char kDataDir[] = "/data";

struct Page {
    // The run as the window program's: its options, the game's hooks and
    // the recorder that keeps each game's replay and sends a daily's score.
    desktop::Session session;
    std::unique_ptr<DesktopHost> host;
    engine::WindowOptions window;
    std::ostringstream printed;
    std::unique_ptr<desktop::Automation> runner;
    bool started = false;
    // Plays without an account, as a headless run without a server does
    // (the page's ?offline, or a kit that never starts).
    bool offline = false;
};
Page* s_page = nullptr;

void startGame(Page& page) {
    desktop::Session& session = page.session;
    if (!desktop::configureFiles(session.options, kPackageDir)) return;
    desktop::configureEngine(session.options);
#ifdef VORTALIN_NETSDK_OFFLINE
    page.offline = true;
#endif
    if (page.offline) hGameControl::getInstance()->setAccountNetwork(nullptr);
    page.host = std::make_unique<DesktopHost>(desktop::hostSettings(session.options));
    NativeUtil::setHost(page.host.get());
    session.host = page.host.get();
    session.gameHooks = desktop::gameHooks();
    session.gameHooks.toasts = [&page](bool take) { return page.host->toasts(take); };
    desktop::addVersusStart(session);
    desktop::wrapHooks(session);
    desktop::Automation::Services services = desktop::automationServices(session.hooks);
    services.press = session.press;
    page.runner = std::make_unique<desktop::Automation>(std::move(services), page.printed);
    engine::installSdlTextMeasurer();
    engine::installSdlAudio();
    if (!desktop::startRecording(session, true)) return;
    desktop::installDailyStarter(session);
    std::string error;
    if (!session.hooks.launch(error)) {
        std::cerr << "vortalin: " << error << "\n";
        return;
    }
    desktop::afterLaunch(session, true);
    page.window.title = "Vortalin";
    page.window.programName = "vortalin";
    page.window.onBackground = session.hooks.onBackground;
    page.window.onForeground = session.hooks.onForeground;
    if (engine::web::runPage(page.window) != 0) return;
    page.started = true;
    EM_ASM({
        if (Module.onGameStarted) Module.onGameStarted();
    });
}

}  // namespace

// One line of the automation language (README "Automation scripts"), as the
// runner of a script runs it: what it prints, without the last line break,
// or "error: " and why.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vortalin_command(const char* line) {
    static std::string answer;
    if (!s_page || !s_page->started) {
        answer = "error: the game has not started";
        return answer.c_str();
    }
    s_page->printed.str({});
    std::string error;
    if (!s_page->runner->runLine(line ? line : "", error)) {
        answer = "error: " + error;
        return answer.c_str();
    }
    answer = s_page->printed.str();
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer.c_str();
}

// Holds the browser's frames (1) or lets them step the game again (0).
extern "C" EMSCRIPTEN_KEEPALIVE void vortalin_hold(int held) {
    engine::web::holdFrames(held != 0);
}

// The durations of the loop's passes since the last call, in milliseconds,
// as a JSON list.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vortalin_pass_times() {
    static std::string answer;
    answer = "[";
    for (double ms : engine::web::takePassTimes()) {
        if (answer.size() > 1) answer += ',';
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", ms);
        answer += number;
    }
    answer += ']';
    return answer.c_str();
}

// Whether every save has reached IndexedDB.
extern "C" EMSCRIPTEN_KEEPALIVE int vortalin_saved() {
    return engine::web::persisting() ? 0 : 1;
}

// The arguments are the desktop program's options that a page takes (its
// address's query, see web/page.js): --seed, --lang, --store, --video,
// --nation, --server.
int main(int argc, char** argv) {
    engine::showDebugLines(std::getenv("VORTALIN_DEBUG") != nullptr);
    std::string error;
    std::vector<std::string> args(argv + 1, argv + argc);
    // "--offline VALUE" is the page's own (web/page.js), not the program's.
    bool offline = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it != "--offline") {
            ++it;
            continue;
        }
        offline = true;
        it = args.erase(it, it + (it + 1 != args.end() ? 2 : 1));
    }
    auto options = desktop::parseOptions(args, error);
    if (!options) {
        std::cerr << "vortalin: " << error << "\n";
        return 2;
    }
    s_page = new Page;
    s_page->session.options = *options;
    s_page->session.options.dataDir = kDataDir;
    // The game server is the one that served the page, unless ?server= names another.
    const std::string origin = emscripten_run_script_string("location.origin");
    if (s_page->session.options.server.empty() && origin.rfind("http", 0) == 0)
        s_page->session.options.server = origin;
    s_page->offline = offline;
    engine::web::mountPersistentFolder(kDataDir, [](bool) { startGame(*s_page); });
    // The runtime stays after main: the folder's loading and the frames
    // call back into the game.
    return 0;
}
