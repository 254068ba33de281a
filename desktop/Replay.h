// Replay files: a run of the game kept as the inputs that made it, so that
// the same build plays it again frame for frame.
//
// A replay is a small versioned text file. The header holds what changes
// play besides the inputs (the build's version, the seed, the frame size,
// the language, the game clock at the start, the game the command line
// started, and the record files the run started from); then one line per
// input with the frame it came before ("120 touch down 360 400"), a state
// check once a second ("180 check 9f…"), and last the end frame with its
// check and the final state dump. Frames count from the program's launch.
//
// ReplayRecorder collects a run as it is played; parseReplay reads a file
// back and refuses anything that is not a whole, well-formed replay of a
// known format; ReplayPlayer feeds a parsed replay to the engine frame by
// frame and says where the run stops agreeing with the recording.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/GameHooks.h"
#include "engine/Event.h"

namespace desktop {

// The version a replay records: raised with every release whose play
// differs, so a replay of an older build says so before it diverges.
constexpr const char* kBuildVersion = "1.0.0";

struct Replay {
    static constexpr int kFormat = 1;
    // Longer files are refused before they are read.
    static constexpr std::size_t kMaxBytes = 8u << 20;

    std::string version;
    std::uint64_t seed = 1;
    int width = 720, height = 1280;
    std::string language;
    // The game clock (seconds since 1970) at frame 0; it then runs with the
    // frames, so a replay sees the same times.
    std::int64_t clock = 0;
    // The game the command line started ("daily 2026-12-24"), or empty.
    std::string start;
    struct File {
        std::string name;
        std::string bytes;
    };
    std::vector<File> files;
    // The user id of the signed-in account that played a daily in the run
    // (never its token), or empty, and the frame after which every check
    // covers it: a replay whose account is edited does not play back.
    std::string account;
    std::uint64_t accountFrom = 0;
    // The run spoke to a game server: its account signed in, and the
    // server's answers are among its events ("net ..." lines, which the
    // replay's network plays back; it reaches no server).
    bool online = false;

    struct Event {
        std::uint64_t frame = 0;
        // An input: "touch down X Y", "touch move X Y", "touch up X Y",
        // "touch cancel", "key back down", "key back up", "press DATA",
        // "background", "foreground", "start MODE [ARG]"; a server's answer
        // or what the game read of the operation cache, "net ..."
        // (net/NetTape.h); or "check HASH".
        std::string line;
        bool isCheck() const { return line.rfind("check ", 0) == 0; }
    };
    std::vector<Event> events;

    std::uint64_t endFrame = 0;
    std::string endCheck;
    std::string finalDump;
};

// The whole file as text.
std::string toText(const Replay& replay);

// Reads a replay. False with a one-line reason for a file that is too long,
// not a replay, of an unknown format, truncated, or with inputs out of
// frame order or not understood.
bool parseReplay(const std::string& text, Replay& replay, std::string& error);

// Reads the file at `path` (refusing one longer than Replay::kMaxBytes
// before reading it) and parses it.
bool loadReplay(const std::string& path, Replay& replay, std::string& error);

// What a check compares: a 64-bit hash, as 16 hex digits, of the dump's
// scene, game, record and popups, and of `account` when one is given.
std::string stateCheck(const GameHooks& hooks, const std::string& account = {});

// The final dump a replay ends with: the state dump without the sounds,
// which depend on the audio device rather than on the play.
// `frame` stands for the dump's frame (a recorder finishing at the start of
// a frame ends at the one before).
std::string finalDump(const GameHooks& hooks, std::optional<std::uint64_t> frame = {});

// The record files of the writable directory that a run starts from (the
// progress records and the key-value store; not the account).
std::vector<Replay::File> recordFiles(const std::string& writableDir);
// The record files as a run without an account reads them: those of the
// account `uid` under the plain names, none of another account's; all as
// they are when `uid` is empty. A replay carries no account (its token is a
// secret), and a run without a server reads the plain names.
std::vector<Replay::File> recordFilesAs(const std::vector<Replay::File>& files, const std::string& uid);
// Writes them into `dir`; false with the reason when a name is not one
// recordFiles() could have produced or a file cannot be written.
bool writeRecordFiles(const std::vector<Replay::File>& files, const std::string& dir, std::string& error);

// Written beside, then moved over, so a reader never sees half a file.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error);

// Writes a replay as `name` into `dir` (made when missing) and keeps only
// the newest kKeptReplays "replay-*.txt" files there, by name (names start
// with the time). Returns the path, or empty with the reason.
constexpr std::size_t kKeptReplays = 20;
std::string keepReplay(const std::string& dir, const std::string& name, const std::string& text,
                       std::string& error);

// Where a game began within a recorded run, and what a replay of that game
// alone starts from: the record files and the game clock of that moment.
struct ReplayStart {
    std::size_t event = 0;  // the index its start input takes among the events
    std::uint64_t frame = 0;
    std::int64_t clock = 0;
    std::vector<Replay::File> files;
};

// Collects a run: install() taps the engine's input and frames; the
// program reports what does not pass through the engine (press, start,
// lifecycle) with input(). When a stream is given, every line goes to it as
// it is made, so a run that is killed keeps what it played.
class ReplayRecorder {
  public:
    ReplayRecorder(Replay header, const GameHooks& hooks, std::ostream* stream = nullptr);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Before install(): the record files the header names.
    void setFiles(std::vector<Replay::File> files) { replay_.files = std::move(files); }
    // Writes the header to the stream (the first time) and taps the engine.
    void install();
    void uninstall();
    // One input line at the current frame.
    void input(const std::string& line);
    // Takes back the last input when it is `line` (an input that turned out
    // to do nothing); a stream has written it already.
    void retract(const std::string& line);
    // While muted, the engine's input is not recorded: what an input the
    // program recorded does inside the engine happens again when it is played.
    void mute(bool muted) { muted_ += muted ? 1 : -1; }
    // The replay up to now, with its end and final dump. From a frame
    // listener pass `beforeThisFrame`: the state there is the previous
    // frame's end, which is where a replay of it stops.
    Replay finish(bool beforeThisFrame = false) const;
    // Taken just before a game's start input is recorded. A daily names the
    // signed-in account (empty: none), which bindAccount() binds.
    ReplayStart markStart(std::int64_t clock, std::vector<Replay::File> files,
                          const std::string& account = {});
    // The checks after this frame cover `account` (the first one bound: a
    // run plays as one account).
    void bindAccount(const std::string& account);
    // The replay of the game begun at `start`, alone, up to now: the run's
    // header with the mark's record files and clock and the game's start
    // line; its frames count from the mark. What the run did before (menus,
    // the server's answers there) takes no part, as the game's own start
    // builds it anew.
    Replay finishFrom(const ReplayStart& start, bool beforeThisFrame = false) const;
    const Replay& header() const { return replay_; }

    static std::string inputLine(const engine::InputRecord& input);

  private:
    void add(Replay::Event event);
    // The account a check at `frame` covers.
    std::string accountAt(std::uint64_t frame) const;

    Replay replay_;
    const GameHooks& hooks_;
    std::ostream* stream_;
    bool installed_ = false;
    bool headerWritten_ = false;
    int muted_ = 0;
};

// Plays a replay on the running engine; the program has launched the game
// with the replay's seed, size, language, clock and record files.
class ReplayPlayer {
  public:
    struct Services {
        GameHooks game;
        std::function<bool(const std::string& data, std::string& error)> press;
    };
    ReplayPlayer(const Replay& replay, Services services);
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Applies the inputs due before the next frame; call once before every
    // frame. False once the run has diverged or ended.
    bool beforeFrame();
    // Headless: every frame to the end at full speed. True when the run
    // agreed with the recording to its last frame.
    bool runToEnd();

    bool diverged() const { return !divergence_.empty(); }
    // "diverges at frame F: why", or empty.
    const std::string& divergence() const { return divergence_; }
    bool ended() const { return ended_; }
    // Frames played of the replay's endFrame.
    float progress() const;
    // The final dump of this run (once ended).
    const std::string& dump() const { return dump_; }

  private:
    bool apply(const std::string& line, std::string& error);
    void diverge(std::uint64_t frame, const std::string& why);
    void check();

    const Replay& replay_;
    Services services_;
    std::size_t next_ = 0;
    std::string divergence_;
    bool ended_ = false;
    std::string dump_;
};

}  // namespace desktop
