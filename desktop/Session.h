// One run of the game as a program plays it, shared by the window program
// and the page: the replay recorder (the run's inputs and the server's
// answers), the replays a finished game keeps, the daily's own replay and
// its score sent to the server, and the versus match a start asks for.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/GameHooks.h"
#include "desktop/Options.h"
#include "desktop/Replay.h"

class DesktopHost;

namespace desktop {

// What one run of the program records or plays back.
struct Session {
    Options options;
    DesktopHost* host = nullptr;
    // The game's own hooks, for dumps and checks; `hooks` wraps them so that
    // what passes through them is recorded.
    GameHooks gameHooks;
    GameHooks hooks;
    std::function<bool(const std::string&, std::string&)> press;
    std::unique_ptr<ReplayRecorder> recorder;
    std::ofstream recordStream;
    std::optional<Replay> replay;
    // The scratch writable directory a replay plays in, so that playing never
    // touches the player's own record.
    std::string scratchData;
    bool resultSeen = false;
    bool shareAsked = false;
    // Where the last daily began: its replay alone is what the server verifies.
    std::optional<ReplayStart> dailyStart;
};

// "start versus" enters the versus screen and asks for a quick match (or,
// started as the bot's peer, awaits the player), "start versus bot" plays the
// host's own bot: wraps `session.gameHooks.start` so that it asks
// `session.host`'s relay. Call before wrapHooks.
void addVersusStart(Session& session);
// Asks the host's relay for the match a versus start names.
void askVersus(DesktopHost& host, const Options& options, bool bot);

// `session.hooks` and `session.press`: the game's, with what passes through
// them recorded (a daily's start also marks where its own replay begins).
void wrapHooks(Session& session);
// The menu's Daily button starts the day through `session.hooks`, so that
// the start is recorded; a replay plays its recorded start itself.
void installDailyStarter(Session& session);

// Before the launch: the recorder, when --record names a file or
// `keepGames` (every finished game keeps its replay), with the game clock
// running with the frames. False with a message when the file cannot be written.
bool startRecording(Session& session, bool keepGames);
// After the launch: the recorder taps the input; with `keepGames` every
// game that reaches its result keeps its replay, and a scored daily sends
// its score with its replay to the server.
void afterLaunch(Session& session, bool keepGames);
// Writes the --record file; false with a message when it cannot be.
bool finishRecording(Session& session);
// The recorder and its frame listener and share hook removed.
void endRecording(Session& session);

// The game clock runs with the frames from `start`, so a replay sees the
// times the recording saw.
void installFrameClock(std::int64_t start);
// The daily's day: --date, else today by the game clock.
std::string dailyDate(const Session& session);
std::string joinWords(const std::vector<std::string>& words);

}  // namespace desktop
