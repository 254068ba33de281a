// The file utility: the one place the game touches files. It finds package
// assets through an ordered list of search paths, reads whole files, knows the
// writable directory (records, the key-value store, copied tables), writes
// files atomically, and reads and writes dictionary files (Apple XML property
// lists) as Values. One process-wide instance, owned by nobody and alive for
// the whole run; main thread only.
//
// Paths: a read takes a name relative to the search paths or an absolute path
// used as it is. A write, removal or listing takes a path as the operating
// system does (the game passes absolute paths built from writableDir()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Value.h"

namespace engine {

// Where the writable directory is until the application names one. The
// engine knows no program, so the application passes its folder name; a
// program that passes nothing (a test, a benchmark) gets a temporary folder.
struct WritableDirDefault {
    // The per-user data folder: $XDG_DATA_HOME/<appFolder>, else
    // ~/.local/share/<appFolder>.
    std::string appFolder;
    // A folder of this process in the system's temporary directory instead
    // ("<appFolder>-test-<pid>"), so test runs never touch a player's records.
    bool temporary = true;
};

class FileUtil {
  public:
    static FileUtil& instance();

    // Replaces the search paths. Each is a directory; a trailing "/" is added
    // when missing. An empty list means names are tried relative to the
    // working directory.
    void setSearchPaths(std::vector<std::string> paths);
    // Adds one directory, first or last in the order; a directory already in
    // the list is moved rather than duplicated.
    void addSearchPath(const std::string& dir, bool front = false);
    const std::vector<std::string>& searchPaths() const { return searchPaths_; }

    // The first search path holding a regular file of that name, joined with
    // the name; an absolute name when the file exists; "" when nothing matches.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

    // The whole file, found as fullPathForFilename finds it; nullopt when the
    // file is missing or unreadable (an unreadable existing file is logged).
    std::optional<std::string> readText(const std::string& name) const;
    // The same, refusing (nullopt and one logged line) a file larger than
    // maxBytes, for documents the game parses whole on every use.
    std::optional<std::string> readText(const std::string& name, std::size_t maxBytes) const;
    // The limit of records, tables, maps and dictionary files: far above any
    // the game writes or ships, far below what would stall a save.
    static constexpr std::size_t kMaxDocumentBytes = 4u << 20;
    std::optional<std::vector<std::uint8_t>> readBytes(const std::string& name) const;

    // Always ends in "/". Until set, the folder the writable-directory default
    // names (see WritableDirDefault), created on first use.
    const std::string& writableDir();
    // Takes effect at the first writableDir() call that finds no directory
    // set, so the application passes it before anything reads or writes.
    void setWritableDirDefault(WritableDirDefault settings);
    // Creates the directory (and its parents) when missing and keeps it as an
    // absolute path, so what is written there is read back from there
    // whatever the working folder. False when that fails, in which case the
    // old directory stays: the reason goes to `problem` when given, else to
    // one log line.
    bool setWritableDir(const std::string& dir, std::string* problem = nullptr);

    // Writes a fresh temporary file beside the target (a unique name, created
    // exclusively, never through a link), flushes it to disk, then renames it
    // over the target, so readers see the old file or the new one, never a
    // part. On failure the old file stays whole, the temporary file is
    // removed, one line is logged and the result is false. A success also
    // removes the temporary files earlier interrupted writes left.
    bool writeFileAtomic(const std::string& path, std::string_view bytes);
    bool writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes);

    // True when the file is gone afterwards (also when it never existed).
    bool removeFile(const std::string& path);

    // Called after every successful atomic write and removal, for a host
    // whose files need copying on to last (a browser's IndexedDB); empty
    // by default.
    void setAfterWrite(std::function<void()> hook) { afterWrite_ = std::move(hook); }

    // Inside the writable directory nothing is opened through a symbolic
    // link, so that a link placed there cannot send a read or a write to a
    // file outside it: false (and one log line per path) when a part of
    // `path` below the writable directory is a link. A path outside it is
    // the caller's own choice and passes. Reads and writes of this class
    // check it; so do the two calls below.
    bool isLinkFree(const std::string& path) const;
    // Appends to a file of the writable directory (created when missing);
    // false when it cannot, logged once per path.
    bool appendText(const std::string& path, std::string_view text);
    // Creates a directory of the writable directory and its parents.
    bool createDirectories(const std::string& dir);
    // Names (not paths) of the regular files directly in dir, sorted; empty
    // when dir is missing.
    std::vector<std::string> listFiles(const std::string& dir) const;

    // Dictionary files, found as fullPathForFilename finds them. A missing
    // file reads as empty silently; a file that is truncated, not XML, or
    // whose root is not the expected container reads as empty with exactly
    // one logged error line. Elements the reader does not know as values
    // (<data>, <date>) are kept as their text.
    ValueMap readValueMap(const std::string& name) const;
    ValueVector readValueVector(const std::string& name) const;
    // The same reads for callers that must tell "missing or unreadable"
    // (nullopt) from "an empty dictionary"; they log as the reads above do.
    std::optional<ValueMap> tryReadValueMap(const std::string& name) const;
    std::optional<ValueVector> tryReadValueVector(const std::string& name) const;
    // Written atomically with writeFileAtomic. A null Value is written as an
    // empty <string>, since property lists have no null.
    bool writeValueMap(const ValueMap& map, const std::string& path);
    bool writeValueVector(const ValueVector& vector, const std::string& path);

    // The XML text writeValueMap writes, and the parse tryReadValueMap does,
    // for callers that hold the bytes themselves. Output is deterministic:
    // keys in order, tab indentation, numbers in their shortest exact form.
    // Characters XML cannot carry raw (control characters, carriage returns)
    // are written as character references, so text comes back unchanged;
    // only a NUL byte, which XML cannot hold at all, ends the text on reading.
    static std::string valueMapToXml(const ValueMap& map);
    static std::string valueVectorToXml(const ValueVector& vector);
    // nullopt and one error line naming `what` for a bad document.
    static std::optional<ValueMap> valueMapFromXml(std::string_view xml, const std::string& what);
    static std::optional<ValueVector> valueVectorFromXml(std::string_view xml, const std::string& what);

    // Testing aid: the next atomic write stops after `bytes` bytes of its
    // temporary file as if the process had died there: no rename, the
    // temporary file is left behind, the call returns false.
    void interruptNextWriteAfter(std::size_t bytes) { interruptAfter_ = bytes; }

  private:
    FileUtil() = default;

    std::vector<std::string> searchPaths_;
    std::string writableDir_;
    WritableDirDefault writableDefault_;
    std::optional<std::size_t> interruptAfter_;
    std::function<void()> afterWrite_;
    mutable std::mutex refusedMutex_;
    mutable std::set<std::string> refusedLinks_;
};

}  // namespace engine
