/*
 * Records a run as text, reads such text back and plays it again to see whether the game reaches
 * the same states. ReplayRecorder collects input lines and periodic state hashes, stamped with the
 * director's frame count, and finish() seals them with an end check and a dump. toText() and
 * parseReplay() convert between that Replay and the file. ReplayPlayer applies the inputs in
 * beforeFrame(), which must run before each drawFrame(), and compares the hashes in a frame
 * listener. Both sides share stateCheck(), finalDump() and the same input grammar, so a change to
 * one of these changes recording and playing together.
 */
#include "desktop/Replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/Base64.h"
#include "base/Fnv.h"
#include "base/Numbers.h"
#include "desktop/Dump.h"
#include "engine/Director.h"
#include "net/NetTape.h"

namespace desktop {
namespace {

constexpr const char* kMagic = "vortalin-replay";
// A longer line is no line a recorder writes (the final dump aside).
constexpr std::size_t kMaxLine = 512;
// In frames: one check a second at 60 frames a second. The player compares whatever checks the
// file holds and does not use this number, so older replays still play after it changes.
constexpr std::uint64_t kCheckEvery = 60;
// This limit and the next hold on both sides: recordFiles() leaves out what exceeds them and
// parseReplay() refuses it. Lowering one makes existing replays unreadable.
constexpr std::size_t kMaxFiles = 16;
constexpr std::size_t kMaxFileBytes = 256u << 10;

// Splits on whitespace; runs of it count as one gap, and a blank line gives an empty list.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// to_chars without a precision writes the shortest text that reads back as the same float, so a
// replayed touch lands on the very coordinates recorded. It also ignores the locale: 0.5 does not
// become "0,5".
std::string floatText(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

// The lines a recorder writes for inputs, and nothing else.
bool validInput(const std::string& line) {
    // ReplayPlayer::apply() indexes the words without counting them and relies on the counts
    // tested here. A new kind of input needs a branch in both places.
    const std::vector<std::string> w = words(line);
    if (w.empty()) return false;
    float f = 0;
    long n = 0;
    if (w[0] == "touch") {
        if (w.size() == 2) return w[1] == "cancel";
        return w.size() == 4 && (w[1] == "down" || w[1] == "move" || w[1] == "up") &&
               base::parseNumber(w[2], f) && base::parseNumber(w[3], f);
    }
    if (w[0] == "key") return w.size() == 3 && w[1] == "back" && (w[2] == "down" || w[2] == "up");
    if (w[0] == "press") return w.size() == 2 && base::parseNumber(w[1], n);
    if (w[0] == "background" || w[0] == "foreground") return w.size() == 1;
    if (w[0] == "start") return w.size() >= 2 && w.size() <= 3;
    // 16 is the length hex16() writes. The digits are not examined: a wrong check shows up as a
    // divergence when it is played.
    if (w[0] == "check") return w.size() == 2 && w[1].size() == 16;
    // The tape's own line begins after the four characters of "net ", and something must follow
    // them.
    if (w[0] == "net") return line.size() > 4 && nettape::validLine(line.substr(4));
    return false;
}

// The record files a run starts from. Only these names are ever written
// back, so a replay cannot name a path of its own.
bool isRecordFileName(const std::string& name) {
    // The whole name must match, so no path separator gets through. "savedGameData_42.txt" is a
    // record file, "savedGameData_.txt" and "../UserDefault.xml" are not.
    static const std::regex kNames(
        "UserDefault\\.xml|issavedGameData\\.txt|accountData\\.txt|"
        "(mapcleardata|savedGameData|etcGameData)(_[0-9]{1,20})?\\.txt");
    return std::regex_match(name, kNames);
}

// Fills the buffer from the right, lowest four bits first, and keeps leading zeros: 255 gives
// "00000000000000ff". The parser counts on the fixed 16 characters.
std::string hex16(std::uint64_t value) {
    char buffer[17];
    for (int i = 15; i >= 0; --i) {
        buffer[i] = "0123456789abcdef"[value & 15];
        value >>= 4;
    }
    buffer[16] = 0;
    return buffer;
}

// The clock that recorder and player share. Time in a replay is counted in frames, not in seconds.
std::uint64_t frameNow() {
    return engine::Director::instance().frameCount();
}

}  // namespace

// Writes the grammar parseReplay() reads, so the two must change together. Lines with an empty
// value are left out, as the parser would refuse a key without its word. The last line ends in a
// newline too, since the parser takes a missing one as a sign of a cut file.
std::string toText(const Replay& r) {
    std::ostringstream out;
    out << kMagic << " " << Replay::kFormat << "\n";
    out << "version " << r.version << "\n";
    out << "seed " << r.seed << "\n";
    out << "size " << r.width << "x" << r.height << "\n";
    if (!r.language.empty()) out << "lang " << r.language << "\n";
    out << "clock " << r.clock << "\n";
    if (!r.start.empty()) out << "start " << r.start << "\n";
    if (!r.account.empty()) out << "account " << r.account << " " << r.accountFrom << "\n";
    if (r.online) out << "online\n";
    // Base64 turns a file's bytes, newlines included, into one word on one line.
    for (const Replay::File& file : r.files)
        out << "file " << file.name << " " << base::toBase64(file.bytes) << "\n";
    out << "play\n";
    for (const Replay::Event& e : r.events) out << e.frame << " " << e.line << "\n";
    out << "end " << r.endFrame << " " << r.endCheck << "\n";
    out << "dump " << r.finalDump << "\n";
    return out.str();
}

// Reads in three stages: header lines up to "play", timed inputs up to "end", then one dump with
// nothing after it. `replay` is reset first and filled along the way, so after a failure it may
// hold part of a file and must not be used.
bool parseReplay(const std::string& text, Replay& replay, std::string& error) {
    replay = Replay();
    if (text.size() > Replay::kMaxBytes) {
        error = "longer than " + std::to_string(Replay::kMaxBytes >> 20) + " MB";
        return false;
    }
    // Applies to text that starts like a replay. Other text falls through to the clearer message
    // that it is no replay file.
    if (text.rfind(kMagic, 0) == 0 && (text.empty() || text.back() != '\n')) {
        error = "truncated: its last line is cut off";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Returns false so that a caller can write `return fail(...)`. It holds `number` by reference
    // and so names the line being read at the time of the call.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    if (!std::getline(in, line) || line.rfind(std::string(kMagic) + " ", 0) != 0) {
        error = "not a replay file (it does not start with \"" + std::string(kMagic) + "\")";
        return false;
    }
    ++number;
    int format = 0;
    if (!base::parseNumber(line.substr(std::string(kMagic).size() + 1), format) ||
        format != Replay::kFormat) {
        // The quoted text is cut to 20 characters, so that a damaged file cannot flood the
        // message.
        error = "unknown replay format \"" + line.substr(std::string(kMagic).size() + 1).substr(0, 20) +
                "\" (this build reads format " + std::to_string(Replay::kFormat) + ")";
        return false;
    }
    bool sawVersion = false, sawSeed = false, sawPlay = false, sawEnd = false, sawDump = false;
    std::uint64_t lastFrame = 0;
    while (std::getline(in, line)) {
        ++number;
        if (sawDump) return fail("text after the final dump");
        // Taken before the length test and the split into words, because a dump may be far longer
        // than kMaxLine and contain spaces.
        if (line.rfind("dump ", 0) == 0) {
            if (!sawEnd) return fail("a dump before the end line");
            replay.finalDump = line.substr(5);
            if (replay.finalDump.empty() || replay.finalDump[0] != '{')
                return fail("the final dump is not JSON");
            sawDump = true;
            continue;
        }
        // File lines are exempt too; their own size limit is tested in their branch below.
        if (line.size() > kMaxLine && line.rfind("file ", 0) != 0)
            return fail("a line too long for a replay");
        const std::vector<std::string> w = words(line);
        if (w.empty()) return fail("an empty line");
        if (sawEnd) return fail("text between the end line and the final dump");
        // Header lines may come in any order. A key with the wrong number of words or a bad number
        // matches no branch and ends as "no header line". A repeated key keeps its last value,
        // while file lines add up.
        if (!sawPlay) {
            const std::string& key = w[0];
            if (key == "version" && w.size() == 2) {
                replay.version = w[1];
                sawVersion = true;
            } else if (key == "seed" && w.size() == 2 && base::parseNumber(w[1], replay.seed)) {
                sawSeed = true;
            } else if (key == "size" && w.size() == 2) {
                const auto x = w[1].find('x');
                if (x == std::string::npos || !base::parseNumber(w[1].substr(0, x), replay.width) ||
                    !base::parseNumber(w[1].substr(x + 1), replay.height) || replay.width < 64 ||
                    replay.height < 64 || replay.width > 16384 || replay.height > 16384)
                    return fail("a bad size \"" + w[1].substr(0, 40) + "\"");
            } else if (key == "lang" && w.size() == 2 && w[1].size() <= 32) {
                replay.language = w[1];
            } else if (key == "clock" && w.size() == 2 && base::parseNumber(w[1], replay.clock)) {
            } else if (key == "start" && w.size() >= 2 && w.size() <= 3) {
                // Cuts off "start ", so "start stage 12" is kept as "stage 12", the form toText()
                // puts behind the key again.
                replay.start = line.substr(6);
            } else if (key == "account" && w.size() == 3 && !w[1].empty() && w[1].size() <= 20 &&
                       w[1].find_first_not_of("0123456789") == std::string::npos &&
                       base::parseNumber(w[2], replay.accountFrom)) {
                replay.account = w[1];
            } else if (key == "online" && w.size() == 1) {
                replay.online = true;
            } else if (key == "file" && w.size() == 3) {
                Replay::File file;
                file.name = w[1];
                if (!isRecordFileName(file.name))
                    return fail("\"" + w[1].substr(0, 60) + "\" is no record file");
                // Base64 needs four characters for three bytes: 262144 bytes take 349528, and the
                // limit comes to 349529. The length is tested before decoding, so an oversized
                // word is not decoded at all.
                if (replay.files.size() >= kMaxFiles || w[2].size() > kMaxFileBytes * 4 / 3 + 4 ||
                    !base::fromBase64(w[2], file.bytes))
                    return fail("a record file that cannot be read");
                replay.files.push_back(std::move(file));
            } else if (key == "play" && w.size() == 1) {
                // The version and the seed are required; the other header lines may be missing and
                // leave their defaults.
                if (!sawVersion || !sawSeed) return fail("the header lacks the version or the seed");
                sawPlay = true;
            } else {
                return fail("\"" + line.substr(0, 60) + "\" is no header line");
            }
            continue;
        }
        std::uint64_t frame = 0;
        if (w[0] == "end") {
            if (w.size() != 3 || !base::parseNumber(w[1], frame) || w[2].size() != 16)
                return fail("a bad end line");
            // An end on the same frame as the last input is allowed, as the player applies that
            // frame's inputs before it ends.
            if (frame < lastFrame) return fail("the end comes before the last input");
            replay.endFrame = frame;
            replay.endCheck = w[2];
            sawEnd = true;
            continue;
        }
        if (!base::parseNumber(w[0], frame)) return fail("\"" + line.substr(0, 60) + "\" is no input line");
        // "120 touch down 3 4" leaves "touch down 3 4". With no space in the line, npos + 1 wraps
        // to 0 and the whole line is kept, which validInput() then refuses as it is a bare number.
        const std::string rest = line.substr(line.find(' ') + 1);
        if (!validInput(rest)) return fail("\"" + rest.substr(0, 60) + "\" is no input");
        // Equal frames are fine and keep their order in the file. The player depends on the rising
        // order: its loops stop at the first event of a later frame.
        if (frame < lastFrame) {
            return fail("inputs out of frame order (frame " + std::to_string(frame) + " after frame " +
                        std::to_string(lastFrame) + ")");
        }
        lastFrame = frame;
        replay.events.push_back({frame, rest});
    }
    // Names the first part that is missing; a file cut in its header is reported as lacking its
    // inputs.
    if (!sawPlay || !sawEnd || !sawDump) {
        error = "truncated: the file ends before its " + std::string(!sawPlay  ? "inputs"
                                                                     : !sawEnd ? "end line"
                                                                               : "final dump");
        return false;
    }
    return true;
}

// The size is asked first, so that an oversized file is refused without being read into memory.
// The errors do not name the path; the caller has it.
bool loadReplay(const std::string& path, Replay& replay, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read it";
        return false;
    }
    if (size > Replay::kMaxBytes) {
        error = "longer than " + std::to_string(Replay::kMaxBytes >> 20) + " MB";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // Catches a file that would not open. An empty file passes here and is refused by the parser
    // as no replay.
    if (!file) {
        error = "cannot read it";
        return false;
    }
    return parseReplay(text.str(), replay, error);
}

namespace {

// The parts of a dump that play decides: what the checks compare. The
// labels, the node tree and the toasts may also hold what the program shows
// beside the game (a leaderboard's answer, a host's message). The record's
// account members are the server's answers, which a replay, played without
// a server, never sees.
std::string playPart(const rapidjson::Value& dump) {
    // Gives one JSON line for each field present, in the fixed order of the list. A missing field
    // adds nothing, and a dump that is not an object gives an empty text.
    std::string text;
    if (!dump.IsObject()) return text;
    for (const char* field : {"scene", "game", "record", "popups"}) {
        if (!dump.HasMember(field)) continue;
        if (std::strcmp(field, "record") != 0 || !dump[field].IsObject()) {
            text += toJsonLine(dump[field]) + "\n";
            continue;
        }
        rapidjson::Document record;
        // The dump is const and belongs to the caller, so the members are removed from a deep
        // copy.
        record.CopyFrom(dump[field], record.GetAllocator());
        for (const char* account : {"loginState", "loginError", "userId"}) record.RemoveMember(account);
        text += toJsonLine(record) + "\n";
    }
    return text;
}

}  // namespace

// Recorder and player must pass the account that covers the same frame, or equal states would hash
// differently. An empty account adds no line, so a run without one hashes play alone.
std::string stateCheck(const GameHooks& hooks, const std::string& account) {
    std::string text = playPart(buildDump(hooks, false));
    if (!account.empty()) text += "account " + account + "\n";
    return hex16(base::fnv1a64(text));
}

// With `frame` given, the dump reports that frame and not the current one. finish() needs this
// when it ends the replay one frame back.
std::string finalDump(const GameHooks& hooks, std::optional<std::uint64_t> frame) {
    rapidjson::Document dump = buildDump(hooks, false);
    dump.RemoveMember("sounds");
    if (frame && dump.HasMember("frame")) dump["frame"].SetUint64(*frame);
    return toJsonLine(dump);
}

// A folder that cannot be opened gives an empty list, since the iterator then starts at its end.
// Files over the size limit, or beyond the sixteenth accepted, are passed over without an error.
std::vector<Replay::File> recordFiles(const std::string& writableDir) {
    std::vector<Replay::File> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(writableDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ec) || !isRecordFileName(name)) continue;
        if (entry.file_size(ec) > kMaxFileBytes || files.size() >= kMaxFiles) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The account, so that a replay signs in as the run did, but never
        // its token (a secret): the replay's requests reach no server.
        static const std::regex kToken("(<key>Token</key>\\s*<string>)[^<]*(</string>)");
        files.push_back({name, name == "accountData.txt"
                                   ? std::regex_replace(bytes.str(), kToken, "$1replay$2")
                                   : bytes.str()});
    }
    // Directory order is unspecified; sorting gives the same replay text for the same files.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return files;
}

// Picks one account's records and gives them the names of a player without an account. For uid
// "42", "savedGameData_42.txt" becomes "savedGameData.txt", while "savedGameData_7.txt" and the
// plain "savedGameData.txt" are dropped. Files outside the three account kinds pass unchanged. An
// empty uid keeps everything but accountData.txt.
std::vector<Replay::File> recordFilesAs(const std::vector<Replay::File>& files, const std::string& uid) {
    if (uid.empty()) {
        std::vector<Replay::File> out = files;
        std::erase_if(out, [](const Replay::File& file) { return file.name == "accountData.txt"; });
        return out;
    }
    static const std::regex kAccountFile("(mapcleardata|savedGameData|etcGameData)(_([0-9]{1,20}))?\\.txt");
    std::vector<Replay::File> out;
    for (const Replay::File& file : files) {
        std::smatch m;
        if (file.name == "accountData.txt") continue;
        if (!std::regex_match(file.name, m, kAccountFile)) {
            out.push_back(file);
        } else if (m[3].matched && m[3].str() == uid) {
            out.push_back({m[1].str() + ".txt", file.bytes});
        }
    }
    // Losing the suffix can change the order of the names, so they are sorted again.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

// The names are checked here as well, because a list need not come from parseReplay(). It stops at
// the first failure, and files written before that stay in place.
bool writeRecordFiles(const std::vector<Replay::File>& files, const std::string& dir, std::string& error) {
    for (const Replay::File& file : files) {
        if (!isRecordFileName(file.name)) {
            error = "\"" + file.name + "\" is no record file";
            return false;
        }
        std::ofstream out(std::filesystem::path(dir) / file.name, std::ios::binary | std::ios::trunc);
        out << file.bytes;
        if (!out) {
            error = "cannot write " + file.name;
            return false;
        }
    }
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string why = base::writeFileAtomically(path, text);
    if (!why.empty()) error = "cannot write \"" + path + "\": " + why;
    return why.empty();
}

// Returns the path written, or an empty string with `error` set. A folder that could not be
// created is not reported here: the write that follows fails and gives the reason.
std::string keepReplay(const std::string& dir, const std::string& name, const std::string& text,
                       std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = (fs::path(dir) / name).string();
    if (!writeFileAtomically(path, text, error)) return {};
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string file = entry.path().filename().string();
        // Files of other names in the folder are neither counted nor removed.
        if (file.rfind("replay-", 0) == 0 && entry.path().extension() == ".txt") kept.push_back(entry.path());
    }
    std::sort(kept.begin(), kept.end());
    // The names decide what counts as oldest: the lowest in sort order go first. With seven files
    // and a limit of five, i is 0 and 1, and two are removed. Written as a sum, the test cannot
    // wrap below zero when there are fewer files than the limit.
    for (std::size_t i = 0; i + kKeptReplays < kept.size(); ++i) fs::remove(kept[i], ec);
    return path;
}

// ---- recording ----

ReplayRecorder::ReplayRecorder(Replay header, const GameHooks& hooks, std::ostream* stream)
    : replay_(std::move(header)), hooks_(hooks), stream_(stream) {}

// The tap and the frame listener hold `this`, so they must be gone before the object is.
ReplayRecorder::~ReplayRecorder() {
    uninstall();
}

// A second call does nothing while installed. After uninstall() it resumes the same recording,
// without writing the header to the stream again.
void ReplayRecorder::install() {
    if (installed_) return;
    installed_ = true;
    if (stream_ && !headerWritten_) {
        headerWritten_ = true;
        std::string text = toText(replay_);
        // Everything up to and including "play"; inputs follow as they come.
        text.resize(text.find("play\n") + 5);
        *stream_ << text;
        // Events added before this call were kept in memory, since add() does not stream before
        // the header is out. They are written now, ahead of later ones.
        for (const Replay::Event& e : replay_.events) *stream_ << e.frame << " " << e.line << "\n";
        *stream_ << std::flush;
    }
    engine::Director& director = engine::Director::instance();
    // While muted_ is above zero, inputs from the dispatcher are not recorded; input() called
    // directly still is.
    director.eventDispatcher().setInputTap([this](const engine::InputRecord& input) {
        if (muted_ > 0) return;
        std::string line = inputLine(input);
        if (!line.empty()) this->input(line);
    });
    director.addFrameListener(this, [this](float) {
        const std::uint64_t frame = frameNow();
        // Frame 0 counts as well, so the checks fall on frames 0, 60, 120 and so on.
        if (frame % kCheckEvery == 0) add({frame, "check " + stateCheck(hooks_, accountAt(frame))});
    });
}

// Does nothing unless this recorder is installed, so it does not clear a tap that someone else has
// set.
void ReplayRecorder::uninstall() {
    if (!installed_) return;
    installed_ = false;
    engine::Director& director = engine::Director::instance();
    director.eventDispatcher().setInputTap(nullptr);
    director.removeFrameListener(this);
}

void ReplayRecorder::input(const std::string& line) {
    add({frameNow(), line});
}

// Takes back the newest event if its text is `line`. If something else was recorded since, the
// list stays as it is.
void ReplayRecorder::retract(const std::string& line) {
    if (!replay_.events.empty() && replay_.events.back().line == line) replay_.events.pop_back();
}

namespace {

// The account a check at `frame` of `replay` covers (empty: none).
std::string accountCovered(const Replay& replay, std::uint64_t frame) {
    // Strictly later, because a check on the frame of the binding may have been taken before the
    // account was known. With accountFrom 120, the check of frame 120 covers no account and that
    // of 180 does.
    return frame > replay.accountFrom ? replay.account : std::string();
}

}  // namespace

std::string ReplayRecorder::accountAt(std::uint64_t frame) const {
    return accountCovered(replay_, frame);
}

// The first account stays for the whole recording; later calls and empty names are ignored.
void ReplayRecorder::bindAccount(const std::string& account) {
    if (!replay_.account.empty() || account.empty()) return;
    replay_.account = account;
    replay_.accountFrom = frameNow();
}

// Each streamed line is flushed, so the inputs up to that point have left the program's buffer if
// it dies right after.
void ReplayRecorder::add(Replay::Event event) {
    // Before install(), the header is still to come: the lines follow it.
    if (stream_ && headerWritten_) *stream_ << event.frame << " " << event.line << "\n" << std::flush;
    replay_.events.push_back(std::move(event));
}

// Works on a copy, so recording can go on afterwards. The check and the dump are taken from the
// game as it stands at the call, whichever end frame is written.
Replay ReplayRecorder::finish(bool beforeThisFrame) const {
    Replay replay = replay_;
    // At frame 100 with beforeThisFrame the end is 99; at frame 0 it stays 0, as the unsigned
    // count would wrap.
    replay.endFrame = frameNow() - (beforeThisFrame && frameNow() > 0 ? 1 : 0);
    // The parser refuses an end that lies before the last input, so events past the end frame have
    // to go.
    std::erase_if(replay.events, [&](const Replay::Event& e) { return e.frame > replay.endFrame; });
    replay.endCheck = stateCheck(hooks_, accountAt(replay.endFrame));
    replay.finalDump = finalDump(hooks_, replay.endFrame);
    return replay;
}

// Notes the index the next recorded event will get. Call it just before the game's "start" line is
// recorded: finishFrom() expects that line at this index.
ReplayStart ReplayRecorder::markStart(std::int64_t clock, std::vector<Replay::File> files,
                                      const std::string& account) {
    bindAccount(account);
    return {replay_.events.size(), frameNow(), clock, std::move(files)};
}

// Cuts the part from one start onwards out of the recording, as a replay of its own with frames
// counted from that start. Version, seed, size, language and end check are kept from the whole.
Replay ReplayRecorder::finishFrom(const ReplayStart& start, bool beforeThisFrame) const {
    Replay whole = finish(beforeThisFrame);
    // If no "start" line stands at the noted index, as after a retract(), or the end lies before
    // the start, the whole recording is returned instead.
    if (start.event >= whole.events.size() || whole.events[start.event].line.rfind("start ", 0) != 0 ||
        whole.endFrame < start.frame)
        return whole;
    Replay game = whole;
    game.online = false;
    game.files = start.files;
    game.clock = start.clock;
    // The start line becomes the header's start value, and the loop below begins one event after
    // it, so the game is not started twice.
    game.start = whole.events[start.event].line.substr(6);
    game.events.clear();
    // Rebased like the events: with the start at frame 300, 420 becomes 120, while 200 becomes 0
    // and does not wrap.
    game.accountFrom = whole.accountFrom > start.frame ? whole.accountFrom - start.frame : 0;
    for (std::size_t i = start.event + 1; i < whole.events.size(); ++i) {
        Replay::Event e = whole.events[i];
        // Events are in frame order and these follow the start, so the difference is not negative:
        // frame 360 of the run becomes 60 for a start at 300.
        e.frame -= start.frame;
        // A game alone covers its account from its first frame on: a check of
        // the start's own frame, before the account counted, says nothing yet.
        if (!game.account.empty() && e.frame == 0 && e.isCheck()) continue;
        // The game alone plays with no answers of a server (the server that
        // verifies a daily has none to give), as it began with none.
        if (e.line.rfind("net ", 0) == 0) continue;
        game.events.push_back(std::move(e));
    }
    game.endFrame = whole.endFrame - start.frame;
    // Taken again because the dump names its frame, which now counts from the start.
    game.finalDump = finalDump(hooks_, game.endFrame);
    return game;
}

// Gives the text validInput() accepts, or an empty string for an input that is not recorded, such
// as a key other than Back. A touch reads like "touch down 360 640.5".
std::string ReplayRecorder::inputLine(const engine::InputRecord& input) {
    using Kind = engine::InputRecord::Kind;
    switch (input.kind) {
        case Kind::CancelAll:
            return "touch cancel";
        case Kind::Key:
            if (input.key != engine::KeyCode::Back) return {};
            return std::string("key back ") + (input.pressed ? "down" : "up");
        case Kind::Touch:
            break;
    }
    // One finger on the desktop; the others are no input this game takes.
    if (input.id != 0) return {};
    const char* phase = input.phase == engine::TouchPhase::Began   ? "down"
                        : input.phase == engine::TouchPhase::Moved ? "move"
                        : input.phase == engine::TouchPhase::Ended ? "up"
                                                                   : nullptr;
    // A phase other than the three above is recorded as a cancel, which cancels all touches on
    // playback.
    if (!phase) return "touch cancel";
    return std::string("touch ") + phase + " " + floatText(input.location.x) + " " +
           floatText(input.location.y);
}

// ---- playing ----

ReplayPlayer::ReplayPlayer(const Replay& replay, Services services)
    : replay_(replay), services_(std::move(services)) {
    // Checks are taken where the recorder took them: at the start of the
    // frame, before the frame's step.
    engine::Director::instance().addFrameListener(this, [this](float) { check(); });
}

// The listener holds `this` and must not outlive the player.
ReplayPlayer::~ReplayPlayer() {
    engine::Director::instance().removeFrameListener(this);
}

// Compares the recorded checks of the current frame with the live state. It reads next_ without
// moving it; beforeFrame() advances it over inputs and checks alike, so an input passed over here
// is still applied.
void ReplayPlayer::check() {
    if (diverged() || ended_) return;
    const std::uint64_t frame = frameNow();
    // Skip past the inputs the previous frame applied; the next checks of
    // this frame are compared here.
    for (std::size_t i = next_; i < replay_.events.size() && replay_.events[i].frame <= frame; ++i) {
        const Replay::Event& e = replay_.events[i];
        if (!e.isCheck() || e.frame != frame) continue;
        if (e.line.substr(6) != stateCheck(services_.game, accountCovered(replay_, frame))) {
            diverge(frame, "the game's state is not the recording's");
            return;
        }
    }
}

// Call it before each drawFrame() and stop when it returns false. That means either the end or a
// divergence, and diverged() tells which. Further calls then keep returning false.
bool ReplayPlayer::beforeFrame() {
    if (diverged() || ended_) return false;
    // The tape's own message is taken over as it is, without the frame prefix diverge() adds.
    if (!nettape::divergence().empty()) {
        divergence_ = nettape::divergence();
        return false;
    }
    const std::uint64_t frame = frameNow();
    while (next_ < replay_.events.size() && replay_.events[next_].frame <= frame) {
        // next_ moves on before the event is applied, so an input is not applied twice.
        const Replay::Event& e = replay_.events[next_++];
        if (e.isCheck()) continue;
        std::string error;
        if (!apply(e.line, error)) {
            diverge(e.frame, "\"" + e.line + "\": " + error);
            return false;
        }
    }
    // Reached after this frame's inputs are applied, so those recorded on the end frame count
    // towards the final state.
    if (frame >= replay_.endFrame) {
        ended_ = true;
        dump_ = finalDump(services_.game);
        rapidjson::Document recorded;
        recorded.Parse(replay_.finalDump.c_str());
        rapidjson::Document played;
        played.Parse(dump_.c_str());
        // The hash also covers the account. The texts are compared through playPart() after
        // parsing both dumps, so a difference in other members, such as the frame or the labels,
        // is no divergence.
        if (stateCheck(services_.game, accountCovered(replay_, frame)) != replay_.endCheck ||
            playPart(recorded) != playPart(played)) {
            diverge(frame, "the final state is not the recording's");
        }
        return false;
    }
    return true;
}

// Steps by a fixed sixtieth of a second without waiting for real time, so the speed of the machine
// does not change the steps the game sees.
bool ReplayPlayer::runToEnd() {
    engine::Director& director = engine::Director::instance();
    while (beforeFrame()) {
        // A director that has ended while inputs or the end frame are still to come means that
        // play took another course.
        if (director.hasEnded()) {
            diverge(frameNow(), "the game ended before the recording did");
            break;
        }
        director.drawFrame(1.0f / 60.0f);
    }
    return !diverged();
}

// From 0 to 1: frame 150 of 600 gives 0.25. A replay that ends on frame 0 counts as done, which
// also avoids a division by zero, and frames past the end stay at 1.
float ReplayPlayer::progress() const {
    if (replay_.endFrame == 0) return 1;
    return std::min(1.0f, static_cast<float>(frameNow()) / static_cast<float>(replay_.endFrame));
}

// The first reason is kept, as later differences are likely to follow from it.
void ReplayPlayer::diverge(std::uint64_t frame, const std::string& why) {
    if (diverged()) return;
    divergence_ = "diverges at frame " + std::to_string(frame) + ": " + why;
}

// Feeds one recorded line to the game through the dispatcher or the hooks. False with `error` set
// makes beforeFrame() report a divergence.
bool ReplayPlayer::apply(const std::string& line, std::string& error) {
    const std::vector<std::string> w = words(line);
    auto& dispatcher = engine::Director::instance().eventDispatcher();
    if (w[0] == "touch") {
        if (w[1] == "cancel") {
            dispatcher.cancelAllTouches();
            return true;
        }
        float x = 0, y = 0;
        // The results are not tested: validInput() has parsed the same words when the file was
        // read.
        base::parseNumber(w[2], x);
        base::parseNumber(w[3], y);
        const engine::TouchPhase phase = w[1] == "down"   ? engine::TouchPhase::Began
                                         : w[1] == "move" ? engine::TouchPhase::Moved
                                                          : engine::TouchPhase::Ended;
        // Finger 0 is the one inputLine() records.
        dispatcher.dispatchTouch(phase, 0, {x, y});
        return true;
    }
    if (w[0] == "key") {
        dispatcher.dispatchKey(engine::KeyCode::Back, w[2] == "down");
        return true;
    }
    if (w[0] == "press") {
        if (!services_.press) {
            error = "this build has no menus to press";
            return false;
        }
        return services_.press(w[1], error);
    }
    if (w[0] == "background" || w[0] == "foreground") {
        // An empty hook counts as success here, unlike `press` and `start` whose absence is an
        // error: a game without lifecycle hooks has nothing to do for these lines.
        auto& hook = w[0] == "background" ? services_.game.onBackground : services_.game.onForeground;
        if (hook) hook();
        return true;
    }
    // The server's answers are the tape's, which the run's kit plays.
    if (w[0] == "net") return true;
    if (w[0] == "start") {
        if (!services_.game.start) {
            error = "this build has no game to start";
            return false;
        }
        // The words after "start" go to the hook: "start stage 12" passes "stage" and "12".
        return services_.game.start(std::vector<std::string>(w.begin() + 1, w.end()), error);
    }
    error = "not an input";
    return false;
}

}  // namespace desktop
