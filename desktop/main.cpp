// vortalin: the game on the desktop, in a window or headless.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analytics/AnalyticsKit.h"
#include "analytics/ReportUtil.h"
#include "analytics/VanticQueue.h"
#include "app/AppDelegate.h"
#include "app/CrashReport.h"
#include "app/IntroScene.h"
#include "base/Dates.h"
#include "bot/Autoplay.h"
#include "desktop/Automation.h"
#include "desktop/GameHooks.h"
#include "desktop/Options.h"
#include "desktop/Program.h"
#include "desktop/Replay.h"
#include "desktop/Session.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Random.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"
#include "engine/UserDefault.h"
#include "game/Daily.h"
#include "game/GameAutomation.h"
#include "game/VortalinGame.h"
#include "host/desktop/DesktopHost.h"
#include "host/desktop/VersusBot.h"
#include "hud/ResultLayer.h"
#include "i18n/CLanguageManager.h"
#include "menus/MainMenuScene.h"
#include "native/NativeUtil.h"
#include "net/NetHandler.h"
#include "net/NetTape.h"
#include "progress/hGameControl.h"
#include "sound/hSound.h"
#include "util/Globals.h"

#ifdef VORTALIN_HAVE_SDL
#include <SDL.h>

#include "engine/backend/sdl/SdlBackend.h"
#endif

namespace {

using desktop::afterLaunch;
using desktop::askVersus;
using desktop::dailyDate;
using desktop::finishRecording;
using desktop::installFrameClock;
using desktop::joinWords;
using desktop::pressItem;
using desktop::Session;
using desktop::startRecording;

// A script is a regular file of at most this size: a device, a directory or
// an endless file is refused before anything runs.
constexpr std::uintmax_t kMaxScriptBytes = 1u << 20;

bool readScript(const std::string& name, std::string& text, std::string& error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(name, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "cannot read script \"" + name + "\"";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "script \"" + name + "\" is not a regular file";
        return false;
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        error = "cannot read script \"" + name + "\"";
        return false;
    }
    char block[4096];
    while (file) {
        file.read(block, sizeof block);
        text.append(block, static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxScriptBytes) {
            error = "script \"" + name + "\" is larger than " + std::to_string(kMaxScriptBytes) + " bytes";
            return false;
        }
    }
    return true;
}

// --autoplay: the bot plays the --start game and prints its result line.
// Exit status 0 when the game reached its end or the turn limit, 1 when the
// game could not be played.
// `beforePlay`, when given, sees the launched game and the words of the
// game the bot is about to start (a recording takes them as its first input).
int runAutoplay(const desktop::Options& options, const desktop::GameHooks& hooks,
                const std::function<void(std::vector<std::string>&)>& beforePlay = {}) {
    std::string error;
    if (hooks.launch && !hooks.launch(error)) {
        std::cerr << "vortalin: " << error << "\n";
        return 1;
    }
    bot::AutoplayOptions play;
    play.policy = options.autoplay;
    std::istringstream words(options.start);
    for (std::string word; words >> word;) play.start.push_back(word);
    if (beforePlay) beforePlay(play.start);
    play.seed = options.seed.value_or(1);
    play.maxVolleys = options.turns;
    play.matches = options.matches;
    play.level = options.botLevel;
    if (auto* host = dynamic_cast<DesktopHost*>(&NativeUtil::host()))
        play.matchLostReason = [host] { return host->versusRelay().lostBeforeMatch(); };
    const auto result = bot::autoplay(play, error);
    if (!result) {
        std::cerr << "vortalin: --autoplay: " << error << "\n";
        return 1;
    }
    std::cout << bot::toJsonLine(*result) << std::endl;
    return 0;
}

// Two programs started for a versus match on one machine would share the
// default data folder, and with it the account, which the relay lets play
// one match at a time: each takes the first of the default folder,
// "<default>-2", … that no other such program holds. Answers the open lock
// (kept until the program ends), or -1 when none could be taken.
int takeVersusFolder() {
    engine::FileUtil& files = engine::FileUtil::instance();
    std::string base = files.writableDir();
    while (!base.empty() && base.back() == '/') base.pop_back();
    for (int n = 1; n <= 9; ++n) {
        const std::string dir = n == 1 ? base : base + "-" + std::to_string(n);
        if (n > 1 && !files.setWritableDir(dir)) break;
        const std::string lock = files.writableDir() + "versus.lock";
        const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) break;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (n > 1)
                engine::logf("[host] versus: another program plays from %s: this one from %s", base.c_str(),
                             dir.c_str());
            return fd;
        }
        ::close(fd);
    }
    files.setWritableDir(base);
    return -1;
}

bool launch(Session& session) {
    std::string error;
    // The Daily button starts the day as the D key does, so the start is
    // recorded and the daily's replay begins there. A replay plays that
    // recorded start itself: the button's press in it starts nothing.
    desktop::installDailyStarter(session);
    IntroScene::setVersusAsked(session.options.versus || session.options.versusBot);
    if (session.hooks.launch && !session.hooks.launch(error)) {
        std::cerr << "vortalin: " << error << "\n";
        return false;
    }
    if (!session.options.crashTest.empty()) CrashReport::crashForTest(session.options.crashTest);
    if (session.host && (session.options.versusBot || session.options.versus))
        askVersus(*session.host, session.options, session.options.versusBot);
    // A game named on the command line, or by the replay's header.
    std::string start = session.replay ? session.replay->start : "";
    if (!session.replay && session.options.daily)
        start = session.recorder ? session.recorder->header().start : "daily " + dailyDate(session);
    if (!start.empty()) {
        std::istringstream words(start);
        std::vector<std::string> list;
        for (std::string word; words >> word;) list.push_back(word);
        if (!session.gameHooks.start || !session.gameHooks.start(list, error)) {
            std::cerr << "vortalin: start " << start << ": " << error << "\n";
            return false;
        }
        // A daily of the command line is the run's: its account, known once
        // launched, is bound from here on.
        if (!session.replay && session.options.daily && session.recorder)
            session.recorder->bindAccount(hGameControl::getInstance()->getUserId());
    }
    return true;
}

desktop::ReplayPlayer::Services playerServices(const Session& session) {
    desktop::ReplayPlayer::Services services;
    services.game = session.gameHooks;
    services.press = pressItem;
    return services;
}

int reportReplay(const Session& session, const desktop::ReplayPlayer& player) {
    if (player.ended() && !player.dump().empty()) std::cout << player.dump() << std::endl;
    if (player.diverged()) {
        std::cerr << "vortalin: replay \"" << session.options.replay << "\" " << player.divergence() << "\n";
        return 1;
    }
    if (!player.ended()) {
        std::cerr << "vortalin: replay \"" << session.options.replay << "\" was stopped before its end\n";
        return 1;
    }
    return 0;
}

// The start-up benchmark sets VORTALIN_STARTED_AT_NS to the steady clock's
// reading (nanoseconds) when it started the program; the program then says
// on standard error, once, how long it took until its first frame was done.
// The key of the headless frame listener that reports it.
constexpr char kFirstFrameListener = 0;

void reportFirstFrame() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    const char* startedAt = std::getenv("VORTALIN_STARTED_AT_NS");
    long long started = 0;
    if (!startedAt ||
        std::from_chars(startedAt, startedAt + std::char_traits<char>::length(startedAt), started).ec !=
            std::errc())
        return;
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    std::cerr << "vortalin: first frame done " << static_cast<double>(now - started) / 1e6
              << " ms after start\n";
}

int runHeadless(Session& session) {
    const desktop::Options& options = session.options;
#ifdef VORTALIN_HAVE_SDL
    engine::installSdlTextMeasurer();
#endif
    // Headless frames follow one another at once: the second one starting
    // is the first one done.
    if (std::getenv("VORTALIN_STARTED_AT_NS")) {
        engine::Director::instance().addFrameListener(&kFirstFrameListener, [](float) {
            if (engine::Director::instance().frameCount() >= 2) reportFirstFrame();
        });
    }
    if (session.replay) {
        if (!launch(session)) return 1;
        desktop::ReplayPlayer player(*session.replay, playerServices(session));
        player.runToEnd();
        return reportReplay(session, player);
    }
    if (!options.autoplay.empty()) {
        if (!startRecording(session, false)) return 1;
        const int status =
            runAutoplay(options, session.gameHooks, [&session](std::vector<std::string>& words) {
                if (words.size() == 1 && words[0] == "daily") words.push_back(dailyDate(session));
                if (!words.empty() && words[0] == "versus" && session.host) {
                    const bool bot = words.size() == 2 && words[1] == "bot";
                    askVersus(*session.host, session.options, bot);
                    if (bot) words.pop_back();
                }
                afterLaunch(session, false);
                if (session.recorder) session.recorder->input("start " + joinWords(words));
            });
        return finishRecording(session) ? status : 1;
    }
    if (options.script.empty()) {
        std::cerr << "vortalin: --headless needs --script FILE, --replay FILE or --autoplay POLICY\n";
        return 2;
    }
    std::string script, error;
    if (!readScript(options.script, script, error)) {
        std::cerr << "vortalin: " << error << "\n";
        return 1;
    }

    desktop::Automation::Services services;
    services.game = session.hooks;
    services.press = session.press;
#ifdef VORTALIN_HAVE_SDL
    services.screenshot = [](const std::string& file, std::string& why) {
        return engine::renderScreenshot(file, why);
    };
#endif
    if (!startRecording(session, false)) return 1;
    if (!launch(session)) return 1;
    // A recorded script keeps its games' replays as the desktop does.
    afterLaunch(session, !options.record.empty());
    desktop::Automation automation(std::move(services), std::cout);
    const int status = automation.run(script, options.script, std::cerr);
    return finishRecording(session) ? status : 1;
}

#ifdef VORTALIN_HAVE_SDL
// The window of a replay: the recorded inputs at real speed, a progress bar
// along the top, Space to pause, Right to skip ten seconds, Q to stop. The
// window closes three seconds after the end unless paused.
int runReplayWindow(Session& session) {
    if (!launch(session)) return 1;
    desktop::ReplayPlayer player(*session.replay, playerServices(session));
    bool paused = false, reported = false;
    int skip = 0, status = 0, afterEnd = 0;
    engine::WindowOptions window;
    window.title = "Vortalin replay";
    window.playerInput = false;
    window.onKey = [&](int key) {
        if (key == SDLK_SPACE) paused = !paused;
        if (key == SDLK_RIGHT) skip = 600;
        if (key == SDLK_q || key == SDLK_ESCAPE) engine::Director::instance().end();
    };
    window.framesThisPass = [&] {
        if (player.ended() || player.diverged()) {
            if (!reported) {
                reported = true;
                status = reportReplay(session, player);
            }
            // The last picture stays three seconds, or until Space.
            if (!paused && ++afterEnd >= 180) engine::Director::instance().end();
            return 0;
        }
        if (paused) return 0;
        // A skip stops at the replay's end, so the last picture is the end's.
        const std::uint64_t left = session.replay->endFrame - engine::Director::instance().frameCount();
        const int frames =
            static_cast<int>(std::min<std::uint64_t>(skip > 0 ? skip : 1, std::max<std::uint64_t>(left, 1)));
        skip = 0;
        return frames;
    };
    window.beforeFrame = [&](float) { player.beforeFrame(); };
    window.drawOverlay = [&](engine::Canvas& canvas) {
        const engine::Size win = engine::Director::instance().winSize();
        const engine::AffineTransform identity = engine::AffineTransform::identity();
        canvas.fillRect(identity, {0, win.height - 10, win.width, 10}, {0, 0, 0, 160});
        const engine::Color4B colour = player.diverged() ? engine::Color4B{230, 60, 40, 255}
                                       : paused          ? engine::Color4B{240, 200, 40, 255}
                                                         : engine::Color4B{80, 200, 240, 255};
        canvas.fillRect(identity, {0, win.height - 10, win.width * player.progress(), 10}, colour);
    };
    const int windowStatus = engine::runWindow(window);
    if (!reported) status = reportReplay(session, player);
    return windowStatus != 0 ? windowStatus : status;
}
#endif

int runWindowed(Session& session) {
#ifdef VORTALIN_HAVE_SDL
    engine::installSdlTextMeasurer();
    engine::installSdlAudio();
    if (session.replay) return runReplayWindow(session);
    if (!startRecording(session, true)) return 1;
    if (!launch(session)) return 1;
    afterLaunch(session, true);
    engine::WindowOptions window;
    window.title = "Vortalin";
    window.programName = "vortalin";
    // D on the main menu: the day's challenge.
    window.onKey = [&session](int key) {
        if (key != SDLK_d) return;
        engine::Scene* scene = engine::Director::instance().runningScene();
        if (!scene || !scene->getChildByTag(MainMenuScene::kSceneTag)) return;
        std::string error;
        if (!session.hooks.start({"daily"}, error))
            engine::logError("[kyx] no daily challenge: %s", error.c_str());
    };
    window.onBackground = session.hooks.onBackground;
    window.onForeground = session.hooks.onForeground;
    // After the first frame is drawn, before it is shown.
    if (std::getenv("VORTALIN_STARTED_AT_NS"))
        window.drawOverlay = [](engine::Canvas&) { reportFirstFrame(); };
    const int status = engine::runWindow(window);
    return finishRecording(session) ? status : 1;
#else
    (void)session;
    std::cerr << "vortalin: this build has no window backend; use --headless --script FILE\n";
    return 1;
#endif
}

// A batch of the event service's records to the game server's "/event", on
// the network front's request loop with the game requests' headers (the
// account's id and token once there is one); answered on a later frame.
void postEvents(const std::string& body, VanticQueue::Done done) {
    NetHandler* net = NetHandler::getSingleton();
    const std::string id = net->postImmediateHttpTask(
        NetHandler::kHttpLoop, tavibridge::eHttpReqType_Game, NetHandler::getServerUrl() + "/event",
        body.data(), static_cast<int>(body.size()),
        [done](tavibridge::HttpResponse* response) {
            done(response && response->m_bSuccess &&
                 response->m_sContent.find("\"code\":0") != std::string::npos);
        },
        false);
    if (id.empty()) done(false);
}

// How long the end of the program waits for the event service and the crash
// reports, in wall-clock seconds: a loopback or a nearby server answers in
// milliseconds; a network that swallows packets costs the player this once.
constexpr double kSettleSeconds = 3.0;

// Before the program ends, the records still queued for the event service go
// out at once and the answers to them and to the crash reports already posted
// are awaited for a bounded while: a headless run, or a short session, ends
// sooner than the network answers, and the request loop abandons whatever is
// in flight when it quits, so a report made in the last seconds would
// otherwise wait for a later launch, or for ever if none follows. Only the
// network front's poll runs meanwhile; no frame is played. A batch that is
// refused or lost stays queued for the next launch.
void settleReports(VanticQueue& queue) {
    NetHandler* net = NetHandler::getSingleton();
    if (net->isPaused()) return;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(kSettleSeconds);
    bool sending = true;
    bool awaited = queue.inFlight();
    while (clock::now() < deadline) {
        if (sending && !queue.inFlight()) {
            if ((awaited && queue.lastBatchFailed()) || !queue.sendNow()) {
                sending = false;
            } else {
                awaited = true;
            }
        }
        if (!sending && !queue.inFlight() && CrashReport::sendsInFlight() == 0) return;
        net->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    engine::log(engine::LogLevel::Info, "[Vantic] the program ends before the server answered; " +
                                            std::to_string(queue.size()) +
                                            " record(s) wait for the next launch");
}

// A replay plays in a scratch writable directory holding the record files
// it was recorded from, with the seed, size and language it was recorded with.
bool prepareReplay(Session& session) {
    desktop::Replay replay;
    std::string error;
    if (!desktop::loadReplay(session.options.replay, replay, error)) {
        std::cerr << "vortalin: replay \"" << session.options.replay << "\" refused: " << error << "\n";
        return false;
    }
    if (replay.version != desktop::kBuildVersion) {
        engine::logf("[kyx] replay recorded by version %s, played by version %s", replay.version.c_str(),
                     desktop::kBuildVersion);
    }
    // In the temporary directory ($TMPDIR): whoever runs the replay can have
    // it removed with theirs should the run be killed.
    std::error_code ec;
    std::string scratch = (std::filesystem::temp_directory_path(ec) / "vortalin-replay-XXXXXX").string();
    const bool made = !ec && mkdtemp(scratch.data());
    if (!made || !desktop::writeRecordFiles(replay.files, scratch, error)) {
        if (made) std::filesystem::remove_all(scratch, ec);
        std::cerr << "vortalin: replay \"" << session.options.replay << "\": no scratch folder to play in "
                  << error << "\n";
        return false;
    }
    session.scratchData = scratch;
    session.options.dataDir = session.scratchData;
    session.options.seed = replay.seed;
    session.options.frameWidth = replay.width;
    session.options.frameHeight = replay.height;
    session.options.language = replay.language;
    session.options.online = replay.online;
    // The run talks to no server: the replay's answers are its network.
    std::vector<std::pair<std::uint64_t, std::string>> answers;
    for (const desktop::Replay::Event& e : replay.events)
        if (e.line.rfind("net ", 0) == 0) answers.emplace_back(e.frame, e.line.substr(4));
    nettape::replay(std::move(answers));
    session.replay = std::move(replay);
    return true;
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
    Session session;
    session.options = *options;
    if (!session.options.replay.empty() && !prepareReplay(session)) return 1;
    if (!desktop::configureFiles(session.options, desktop::packageDirBesideProgram())) return 2;
    const int versusLock =
        session.options.versus && session.options.dataDir.empty() ? takeVersusFolder() : -1;
    desktop::configureEngine(session.options);
    if (session.replay) installFrameClock(session.replay->clock);
    DesktopHost::Settings settings = desktop::hostSettings(session.options);
    if (!session.options.storeKey.empty()) {
        std::string why;
        std::shared_ptr<const StoreSigner> signer = StoreSigner::load(session.options.storeKey, why);
        if (!signer) {
            std::cerr << "vortalin: " << why << "\n";
            return 2;
        }
        settings.signer = std::move(signer);
    }
    DesktopHost host(std::move(settings));
    NativeUtil::setHost(&host);
    JsonLinesKit analyticsKit(engine::FileUtil::instance().writableDir());
    ReportUtil::Channels reportChannels = ReportUtil::channels();
    reportChannels.kit = &analyticsKit;
    ReportUtil::setChannels(reportChannels);
    VanticQueue::Settings queueSettings;
    queueSettings.file = engine::FileUtil::instance().writableDir() + "vantic_queue.jsonl";
    queueSettings.idPrefix =
        NativeUtil::getDeviceId() + "-" + std::to_string(NativeUtil::getCurrentTimestamp()) + "-";
    queueSettings.version = NativeUtil::getVersionName();
    // A replay plays acts already reported once: its records stay in the log.
    VanticQueue vanticQueue(queueSettings, session.replay ? VanticQueue::Post() : postEvents);
    host.setReportSink([&vanticQueue](const std::string& table, const std::string& content) {
        vanticQueue.add(table, content, NativeUtil::getCurrentTimestamp());
    });
    engine::Director::instance().addFrameListener(&vanticQueue,
                                                  [&vanticQueue](float dt) { vanticQueue.tick(dt); });
    session.gameHooks = desktop::gameHooks();
    session.host = &host;
    // The bot playing through a server (the server's fill-in) says what it is.
    if (!session.options.autoplay.empty() && !session.options.botLevel.empty())
        host.versusRelay().setOwnName(VersusBot::nameFor(session.options.botLevel));
    desktop::addVersusStart(session);
    // A match through the relay runs against the other program's clock: a
    // headless run keeps to the clock's pace while one is asked for or under
    // way, as a window does.
    struct Pace {
        std::chrono::steady_clock::time_point next;
        bool on = false;
    } pace;
    if (session.options.headless) {
        engine::Director::instance().addFrameListener(&pace, [&pace, &host](float) {
            using namespace std::chrono;
            if (!host.versusRelay().paced()) {
                pace.on = false;
                return;
            }
            const steady_clock::time_point now = steady_clock::now();
            if (!pace.on || now - pace.next > milliseconds(250)) pace.next = now;
            pace.on = true;
            pace.next += microseconds(1000000 / 60);
            if (pace.next > now) std::this_thread::sleep_until(pace.next);
        });
    }
    session.gameHooks.toasts = [&host](bool take) { return host.toasts(take); };
    wrapHooks(session);
    int status = session.options.headless ? runHeadless(session) : runWindowed(session);
    // A game still running is left as a player leaves it, so that its
    // break-off is reported while the event queue still takes records.
    if (VortalinGame::isInstance()) VortalinGame::destroyInstance();
    settleReports(vanticQueue);
    desktop::endRecording(session);
    engine::Director::instance().removeFrameListener(&vanticQueue);
    engine::Director::instance().removeFrameListener(&pace);
    engine::Director::instance().removeFrameListener(&kFirstFrameListener);
    host.setReportSink(nullptr);
    desktop::shutdown();
    ReportUtil::setChannels({});
    NativeUtil::setHost(nullptr);
    if (versusLock >= 0) ::close(versusLock);
    if (!session.scratchData.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(session.scratchData, ec);
    }
    return status;
}
