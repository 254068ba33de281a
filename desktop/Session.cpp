#include "desktop/Session.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <utility>

#include "base/Dates.h"
#include "desktop/Program.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/UserDefault.h"
#include "game/Daily.h"
#include "game/VortalinGame.h"
#include "host/desktop/DesktopHost.h"
#include "host/desktop/VersusBot.h"
#include "hud/ResultLayer.h"
#include "i18n/CLanguageManager.h"
#include "menus/MainMenuScene.h"
#include "net/NetTape.h"
#include "progress/hGameControl.h"

#ifdef VORTALIN_HAVE_SDL
#include "engine/backend/sdl/SdlBackend.h"
#endif

namespace desktop {

// A versus match from a script or the command line: against the host's bot,
// or a quick match against another player through the game server.
// A program started as the bot (--versus-peer) plays the player's program
// on its standard streams.
void askVersus(DesktopHost& host, const desktop::Options& options, bool bot) {
    // The request may come before any host message: the opponent would see
    // the hub's default nation.
    host.tellNation();
    host.versusRelay().leave();
    if (options.versusPeer) {
        host.versusRelay().awaitPeer();
    } else if (bot) {
        host.versusRelay().playBot(options.botLevel.empty() ? VersusBot::kDefaultLevel : options.botLevel);
    } else {
        host.versusRelay().ask();
    }
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

namespace {

std::int64_t wallSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string timeStamp() {
    return base::fileTimestamp(wallSeconds());
}

// Saves `replay` (by default the run so far) among the kept replays; returns
// its path, or empty. Called at the start of a frame, from the frame listener.
std::string keepRunReplay(Session& session, const std::string& what,
                          std::optional<desktop::Replay> replay = {}) {
    if (!session.recorder) return {};
    const std::string name = "replay-" + timeStamp() + "-" +
                             std::to_string(engine::Director::instance().frameCount()) + "-" + what + ".txt";
    std::string error;
    const std::string path = desktop::keepReplay(
        (std::filesystem::path(engine::FileUtil::instance().writableDir()) / "replays").string(), name,
        desktop::toText(replay ? *replay : session.recorder->finish(true)), error);
    if (path.empty()) engine::logError("[kyx] replay not kept: %s", error.c_str());
    return path;
}

}  // namespace

// The daily's day: --date, else today by the game clock.
std::string dailyDate(const Session& session) {
    return session.options.date.empty() ? daily::today() : session.options.date;
}

void wrapHooks(Session& session) {
    session.hooks = session.gameHooks;
    // Each records its own line; what it does to the engine's input inside
    // is not recorded apart, since playing the line does it again.
    auto muted = [&session](auto&& fn) {
        if (session.recorder) session.recorder->mute(true);
        const bool ok = fn();
        if (session.recorder) session.recorder->mute(false);
        return ok;
    };
    auto record = [&session](const std::string& line) {
        if (session.recorder) session.recorder->input(line);
    };
    session.hooks.start = [&session, muted, record](const std::vector<std::string>& given,
                                                    std::string& error) {
        // The day is part of what is recorded, so a replay plays that day's board.
        std::vector<std::string> words = given;
        if (words.size() == 1 && words[0] == "daily") words.push_back(dailyDate(session));
        // The record as the daily finds it, before its start marks the day's attempt.
        std::optional<desktop::ReplayStart> mark;
        if (session.recorder && !words.empty() && words[0] == "daily") {
            engine::UserDefault::instance().flush();
            const std::string& account = hGameControl::getInstance()->getUserId();
            mark = session.recorder->markStart(
                hGameControl::getInstance()->nowSeconds(),
                desktop::recordFilesAs(desktop::recordFiles(engine::FileUtil::instance().writableDir()),
                                       account),
                account);
        }
        if (!session.gameHooks.start || !muted([&] { return session.gameHooks.start(words, error); }))
            return false;
        session.dailyStart = std::move(mark);
        record("start " + joinWords(words));
        return true;
    };
    session.hooks.onBackground = [&session, muted, record] {
        record("background");
        if (session.gameHooks.onBackground) muted([&] { return session.gameHooks.onBackground(), true; });
    };
    session.hooks.onForeground = [&session, muted, record] {
        record("foreground");
        if (session.gameHooks.onForeground) muted([&] { return session.gameHooks.onForeground(), true; });
    };
    // A press's line comes before the lines of what it sets off (the Daily
    // button records its game's start after it): a replay plays them in the
    // order they happened, and the daily's replay, from its start on, holds
    // no press of the menu that came before it. A press that finds nothing
    // did nothing, and its line is taken back.
    session.press = [&session, muted, record](const std::string& data, std::string& error) {
        const std::string line = "press " + data;
        record(line);
        if (muted([&] { return pressItem(data, error); })) return true;
        if (session.recorder) session.recorder->retract(line);
        return false;
    };
}

namespace {

// Before the launch: everything a replay must know to start the same way.
desktop::Replay replayHeader(const Session& session) {
    desktop::Replay header;
    header.version = desktop::kBuildVersion;
    header.seed = engine::Random::instance().seedValue();
    header.width = session.options.frameWidth;
    header.height = session.options.frameHeight;
    header.language = CLanguageManager::deviceLanguage();
    header.clock = wallSeconds();
    if (session.options.daily)
        header.start =
            "daily " + (session.options.date.empty() ? daily::utcDate(header.clock) : session.options.date);
    header.files = desktop::recordFiles(engine::FileUtil::instance().writableDir());
    // A daily of the command line plays as the game alone, with no answers.
    header.online = desktop::speaksToServer(session.options) && !session.options.daily;
    return header;
}

}  // namespace

// The game clock runs with the frames from the run's first second, so a
// replay sees the times the recording saw.
void installFrameClock(std::int64_t start) {
    hGameControl::getInstance()->setClock([start] {
        return start + static_cast<std::int64_t>(engine::Director::instance().frameCount() / 60);
    });
}

bool startRecording(Session& session, bool keepGames) {
    if (session.options.record.empty() && !keepGames) return true;
    desktop::Replay header = replayHeader(session);
    installFrameClock(header.clock);
    std::ostream* stream = nullptr;
    if (!session.options.record.empty()) {
        session.recordStream.open(session.options.record, std::ios::binary | std::ios::trunc);
        if (!session.recordStream) {
            std::cerr << "vortalin: cannot write the replay \"" << session.options.record << "\"\n";
            return false;
        }
        stream = &session.recordStream;
    }
    session.recorder =
        std::make_unique<desktop::ReplayRecorder>(std::move(header), session.gameHooks, stream);
    // What the server answers becomes part of the replay, from the launch
    // on. A daily started by the command line is the game alone, which
    // plays with no answers (as the server that verifies it has none).
    if (!session.options.daily)
        nettape::record([&session](const std::string& line) { session.recorder->input("net " + line); });
    return true;
}

namespace {

void shareReplay(Session& session) {
    const std::string replay = keepRunReplay(session, "shared");
    if (replay.empty()) return;
    std::string error;
    const std::string picture = replay.substr(0, replay.size() - 4) + ".png";
#ifdef VORTALIN_HAVE_SDL
    if (!engine::renderScreenshot(picture, error))
        engine::logError("[kyx] no picture shared: %s", error.c_str());
#endif
    engine::logf("[kyx] shared the replay %s", replay.c_str());
}

}  // namespace

// After the launch: the recorder taps the input, and on the desktop every
// game that reaches its result keeps its replay.
void afterLaunch(Session& session, bool keepGames) {
    if (session.recorder) {
        // A daily of the command line plays as a run without an account:
        // the launch has read the account, whose record files are the ones
        // played, under the plain names. Any other run keeps its account
        // (without its token), so that a replay signs in as it did, with
        // the server's answers it got.
        if (session.options.daily)
            session.recorder->setFiles(desktop::recordFilesAs(session.recorder->header().files,
                                                              hGameControl::getInstance()->getUserId()));
        session.recorder->install();
    }
    if (!keepGames || !session.recorder) return;
    engine::Director::instance().addFrameListener(&session, [&session](float) {
        if (session.shareAsked) {
            session.shareAsked = false;
            shareReplay(session);
        }
        const bool showing = VortalinGame::isInstance() && VortalinGame::getInstance()->resultLayer();
        if (showing && !session.resultSeen) {
            VortalinGame* game = VortalinGame::getInstance();
            if (!game->isDaily()) {
                keepRunReplay(session, "game");
            } else {
                // The daily's replay from its own start (a run started with
                // --daily begins there): what came before in the run (menus,
                // popups of the server's answers) would not play back where
                // the server verifies, with no server to answer.
                const desktop::Replay replay = session.dailyStart
                                                   ? session.recorder->finishFrom(*session.dailyStart, true)
                                                   : session.recorder->finish(true);
                keepRunReplay(session, "daily", replay);
                if (game->m_bDailyScored)
                    daily::submitScore(game->m_sDailyDate, std::max(game->m_nTurnCount - 1, 0),
                                       desktop::toText(replay));
            }
        }
        session.resultSeen = showing;
    });
    // Sharing on the desktop: the replay of the game and a picture of its
    // result, at the start of the next frame, where a replay can end.
    ResultLayer::setShareHook([&session] { session.shareAsked = true; });
}

bool finishRecording(Session& session) {
    nettape::record({});
    if (!session.recorder || session.options.record.empty()) return true;
    const desktop::Replay replay = session.recorder->finish();
    session.recorder->uninstall();
    session.recordStream.close();
    std::string error;
    if (!desktop::writeFileAtomically(session.options.record, desktop::toText(replay), error)) {
        std::cerr << "vortalin: " << error << "\n";
        return false;
    }
    return true;
}

void addVersusStart(Session& session) {
    session.gameHooks.start = [&session, start = session.gameHooks.start](
                                  const std::vector<std::string>& words, std::string& why) {
        const bool versus = !words.empty() && words[0] == "versus";
        const bool bot = versus && words.size() == 2 && words[1] == "bot";
        if (!start || !start(bot ? std::vector<std::string>{"versus"} : words, why)) return false;
        if (versus && session.host) askVersus(*session.host, session.options, bot);
        return true;
    };
}

void installDailyStarter(Session& session) {
    if (session.replay)
        MainMenuScene::setDailyStarter([](std::string&) { return true; });
    else
        MainMenuScene::setDailyStarter([&session](std::string& failure) {
            return session.hooks.start ? session.hooks.start({"daily"}, failure)
                                       : daily::startDaily(daily::today(), failure);
        });
}

void endRecording(Session& session) {
    session.recorder.reset();
    engine::Director::instance().removeFrameListener(&session);
    ResultLayer::setShareHook(nullptr);
}

}  // namespace desktop
