/*
 * Finds and reads files, writes them through atomic replacement, and converts value trees to and
 * from XML property lists. Names are resolved against the search paths; documents are then read
 * under a size limit and parsed by PlistReader, while writers build the whole text in memory
 * before any file is touched. The writable directory is chosen on first use or by
 * setWritableDir(), and from then on reads, appends and ordinary writes refuse paths that pass
 * through a symbolic link below it. Failures come back as nullopt, false or an empty value, mostly
 * with a log line.
 */
#include "engine/FileUtil.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <pugixml.hpp>

#include "base/AtomicFile.h"
#include "base/Numbers.h"
#include "engine/Log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// Deeper documents are refused rather than walked, so a damaged file cannot
// exhaust the stack.
constexpr int kMaxDepth = 256;

// An empty name stays empty, because adding a slash would turn it into the root folder.
std::string withTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    // The error_code form makes a missing or unreachable path simply false instead of throwing.
    // Links are followed, so a link to a regular file counts as one.
    return fs::is_regular_file(path, error);
}

// Relative names would be taken against whatever folder the process runs
// in, and reads resolve relative names against the search paths instead, so
// every writable path is made absolute once, where it is chosen.
std::string absoluteDir(const std::string& dir) {
    std::error_code error;
    fs::path absolute = fs::absolute(dir, error);
    if (error) return dir;
    // Normalising works on the text alone, so the folder need not exist yet: "/data/./a/../b"
    // becomes "/data/b".
    return absolute.lexically_normal().string();
}

bool isAbsolute(const char* path) {
    // Accepts null because getenv returns it for a variable that is not set.
    return path && path[0] == '/';
}

// The user's home folder: $HOME when it is an absolute path, else the
// account's entry.
std::string homeDir() {
    if (const char* home = std::getenv("HOME"); isAbsolute(home)) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && isAbsolute(entry->pw_dir))
        return entry->pw_dir;
    return {};
}

// Tries the temporary folder if asked for, then XDG_DATA_HOME, then the home folder, and last a
// folder below the current one. With the app folder "game", a temporary run as process 42 under
// /tmp gets /tmp/game-test-42, so runs at the same time stay apart.
std::string defaultWritableDir(const WritableDirDefault& settings) {
    const std::string name = settings.appFolder.empty() ? "writable" : settings.appFolder;
    if (settings.temporary) {
        std::error_code error;
        fs::path temp = fs::temp_directory_path(error);
        if (error) temp = "/tmp";
        return (temp / (name + "-test-" + std::to_string(::getpid()))).string();
    }
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); isAbsolute(xdg)) return std::string(xdg) + "/" + name;
    if (const std::string home = homeDir(); !home.empty()) return home + "/.local/share/" + name;
    return absoluteDir(name + "-data");
}

// --- writing property lists ---

void appendEscaped(std::string_view text, std::string& out) {
    for (char c : text) {
        // Plain char may be signed; without the cast the bytes of a multi-byte UTF-8 character
        // would be negative, fall below 0x20 and be escaped one by one.
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                // Tab and newline stay as they are, but a carriage return becomes &#13; because
                // XML parsers turn a literal one into a newline.
                if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
                    out += "&#" + std::to_string(byte) + ";";
                } else {
                    out += c;
                }
        }
    }
}

std::string realText(double d) {
    // realValue() reads these words back: from_chars knows nan and infinity, and the plus sign is
    // stripped there first.
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // such as 0.1. That form is far shorter than the buffer, so the result carries no error to
    // check.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

// Declared ahead because maps, vectors and values write each other recursively.
void appendValue(const Value& value, int depth, std::string& out);

void appendIndent(int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth), '\t');
}

void appendMap(const ValueMap& map, int depth, std::string& out) {
    appendIndent(depth, out);
    if (map.empty()) {
        out += "<dict/>\n";
        return;
    }
    out += "<dict>\n";
    for (const auto& [key, item] : map) {
        appendIndent(depth + 1, out);
        out += "<key>";
        appendEscaped(key, out);
        out += "</key>\n";
        // Key and value are siblings paired by order alone, which is how PlistReader::convert()
        // matches them again. Nothing may be written between the two.
        appendValue(item, depth + 1, out);
    }
    appendIndent(depth, out);
    out += "</dict>\n";
}

void appendVector(const ValueVector& vector, int depth, std::string& out) {
    appendIndent(depth, out);
    if (vector.empty()) {
        out += "<array/>\n";
        return;
    }
    out += "<array>\n";
    for (const auto& item : vector) appendValue(item, depth + 1, out);
    appendIndent(depth, out);
    out += "</array>\n";
}

// Containers return early since they write their own indentation and line end; the scalar kinds
// share the ones below.
void appendValue(const Value& value, int depth, std::string& out) {
    switch (value.type()) {
        case Value::Type::Map:
            appendMap(value.asValueMap(), depth, out);
            return;
        case Value::Type::Vector:
            appendVector(value.asValueVector(), depth, out);
            return;
        default:
            break;
    }
    appendIndent(depth, out);
    switch (value.type()) {
        case Value::Type::Bool:
            out += value.asBool() ? "<true/>" : "<false/>";
            break;
        case Value::Type::Int:
            out += "<integer>" + value.asString() + "</integer>";
            break;
        case Value::Type::Double:
            out += "<real>" + realText(value.asDouble()) + "</real>";
            break;
        // A type without a case of its own is stored as its text, so it reads back as a string and
        // not as the original type.
        default:
            out += "<string>";
            appendEscaped(value.asString(), out);
            out += "</string>";
            break;
    }
    out += '\n';
}

// The body must end with a newline, as appendMap() and appendVector() leave it, for the closing
// tag to start its own line.
std::string documentAround(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "</plist>\n";
}

// --- reading property lists ---

std::string_view trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    // Blank text has to leave here, as substr throws when asked to start at npos.
    if (first == std::string_view::npos) return {};
    // For "  42\n" the first kept position is 2 and the last is 3, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// All character data of an element (text split by CDATA sections included).
std::string elementText(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

// An <integer> beyond the int range becomes a double while that is exact;
// text that is no number at all stays text, so nothing is lost.
Value integerValue(const std::string& raw) {
    std::string_view text = trimmed(raw);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    long long number = 0;
    // The fallback returns the raw text, blanks and sign included, and not the trimmed view used
    // for parsing.
    if (!base::parseNumber(digits, number)) return Value(raw);
    if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        return Value(static_cast<int>(number));
    // Up to 2^53 a double holds every integer exactly. So 2147483647 stays an int, 2147483648
    // becomes a double and 9007199254740993 is kept as text.
    constexpr long long exactLimit = 1LL << 53;
    if (number >= -exactLimit && number <= exactLimit) return Value(static_cast<double>(number));
    return Value(raw);
}

Value realValue(const std::string& raw) {
    std::string_view text = trimmed(raw);
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double number = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    // The number must use up the whole text: "1.5x" stops at the x and stays text, and so does
    // 1e999, which is out of range for a double.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return Value(raw);
    return Value(negative ? -number : number);
}

// Parses one document: read() finds the root container and convert() builds the value recursively.
// The first problem is kept in problem_ while false passes up through the recursion, so read()
// logs it once, under the name in what_.
class PlistReader {
  public:
    explicit PlistReader(const std::string& what) : what_(what) {}

    std::optional<Value> read(std::string_view xml, Value::Type expected) {
        pugi::xml_document document;
        // parse_ws_pcdata keeps text made of blanks alone, so a string of spaces survives. The
        // price is blank text nodes between the elements, which the container loops must skip.
        pugi::xml_parse_result parsed =
            document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        if (!parsed)
            return fail(std::string("not a property list (") + parsed.description() + " at byte " +
                        std::to_string(parsed.offset) + ")");
        pugi::xml_node root = document.document_element();
        // The plist wrapper is optional: a bare <dict> or <array> as the document element is
        // accepted too. Inside a wrapper the first child element counts, past any blank text.
        if (std::strcmp(root.name(), "plist") == 0)
            root = root.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        const char* wanted = expected == Value::Type::Map ? "dict" : "array";
        if (!root || std::strcmp(root.name(), wanted) != 0)
            return fail(std::string("the property list does not hold a <") + wanted + ">");
        Value value;
        if (!convert(root, 0, value)) return fail(problem_);
        return value;
    }

  private:
    // Returning nullopt_t lets read() log and give its empty result in one statement.
    std::nullopt_t fail(const std::string& reason) const {
        logError("[FileUtil] %s: %s; read as empty", what_.c_str(), reason.c_str());
        return std::nullopt;
    }

    bool refuse(std::string reason) {
        problem_ = std::move(reason);
        return false;
    }

    bool convert(const pugi::xml_node& node, int depth, Value& out) {
        // The root has depth 0, and scalars count as a level too, since they also come through
        // here. An element at depth 256 is still read; one at 257 makes the whole document fail.
        if (depth > kMaxDepth) return refuse("containers nested too deeply");
        std::string_view name = node.name();
        if (name == "dict") {
            ValueMap& map = out.map();
            // Holds a key that is waiting for its value. While it is empty the next element must
            // be a <key>; once it is set, the next element is taken as the value.
            std::optional<std::string> key;
            for (pugi::xml_node child : node.children()) {
                if (child.type() != pugi::node_element) continue;
                if (!key) {
                    if (std::string_view(child.name()) != "key")
                        return refuse(std::string("<") + child.name() + "> where a <key> belongs");
                    key = elementText(child);
                    continue;
                }
                Value item;
                if (!convert(child, depth + 1, item)) return false;
                // A key that appears twice keeps the later value.
                map.insert_or_assign(std::move(*key), std::move(item));
                key.reset();
            }
            if (key) return refuse("<key>" + *key + "</key> has no value");
        } else if (name == "array") {
            ValueVector& vector = out.vector();
            for (pugi::xml_node child : node.children()) {
                if (child.type() != pugi::node_element) continue;
                // The element is added first and filled in place. The reference from back() stays
                // valid because the nested call adds to the containers inside it, not to this
                // vector.
                vector.emplace_back();
                if (!convert(child, depth + 1, vector.back())) return false;
            }
        } else if (name == "true" || name == "false") {
            out = Value(name == "true");
        } else if (name == "integer") {
            out = integerValue(elementText(node));
        } else if (name == "real") {
            out = realValue(elementText(node));
        } else if (name == "key") {
            return refuse("a <key> outside a <dict>");
        } else {
            // <string>, and the kinds kept as their text (<data>, <date>).
            out = Value(elementText(node));
        }
        return true;
    }

    // A reference, so the string must outlive the reader. The callers meet this by using the
    // reader as a temporary within one statement.
    const std::string& what_;
    std::string problem_;
};

}  // namespace

FileUtil& FileUtil::instance() {
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static FileUtil fileUtil;
    return fileUtil;
}

// --- search paths and reads ---

void FileUtil::setSearchPaths(std::vector<std::string> paths) {
    searchPaths_.clear();
    // Goes through addSearchPath() for the trailing slash and the removal of duplicates. A folder
    // listed twice keeps its last place: a, b, a becomes b/, a/.
    for (auto& path : paths) addSearchPath(path);
}

void FileUtil::addSearchPath(const std::string& dir, bool front) {
    std::string path = withTrailingSlash(dir);
    // Adding a known folder moves it instead of listing it twice. The slash is added first so that
    // "res" and "res/" compare equal.
    std::erase(searchPaths_, path);
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), std::move(path));
    } else {
        searchPaths_.push_back(std::move(path));
    }
}

std::string FileUtil::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    // An absolute name skips the search paths. With no search paths set, a relative name is tried
    // against the process's current folder.
    if (name.front() == '/' || searchPaths_.empty()) return isRegularFile(name) ? name : std::string();
    for (const auto& dir : searchPaths_) {
        std::string candidate = dir + name;
        // The first match wins, so a file in an earlier folder hides one of the same name in a
        // later folder.
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

std::optional<std::string> FileUtil::readText(const std::string& name) const {
    return readText(name, std::numeric_limits<std::size_t>::max());
}

std::optional<std::string> FileUtil::readText(const std::string& name, std::size_t maxBytes) const {
    std::string path = fullPathForFilename(name);
    // The check is made on the resolved path, before the file is opened.
    if (path.empty() || !isLinkFree(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) {
        in.seekg(0, std::ios::end);
        auto size = in.tellg();
        in.seekg(0, std::ios::beg);
        // tellg() gives -1 on failure, so the sign is tested before the cast; otherwise a failure
        // would look like a huge file. The limit is applied before any memory is set aside.
        if (size > 0 && static_cast<std::uint64_t>(size) > maxBytes) {
            logError("[FileUtil] %s is larger than %zu bytes; refused", path.c_str(), maxBytes);
            return std::nullopt;
        }
        if (size > 0) text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        // A file that shrank while being read keeps what was there.
        text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    // A read that came up short sets the end-of-file bit and is accepted with what it got. A file
    // that did not open, or another read error, has no such bit and is reported.
    if (!in && !in.eof()) {
        logError("[FileUtil] cannot read %s: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> FileUtil::readBytes(const std::string& name) const {
    auto text = readText(name);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

// --- the writable directory ---

void FileUtil::setWritableDirDefault(WritableDirDefault settings) {
    // Takes effect only while no writable directory is settled, because writableDir() keeps its
    // first choice.
    writableDefault_ = std::move(settings);
}

const std::string& FileUtil::writableDir() {
    if (writableDir_.empty()) {
        std::string dir = defaultWritableDir(writableDefault_);
        std::error_code error;
        fs::create_directories(dir, error);
        if (error)
            logError("[FileUtil] cannot create the writable directory %s: %s", dir.c_str(),
                     error.message().c_str());
        // Kept even when the folder could not be created, so that failure is logged once here and
        // not on each later call.
        writableDir_ = withTrailingSlash(absoluteDir(dir));
    }
    return writableDir_;
}

// writableDir_ is replaced after all the checks have passed, so a refused folder leaves the former
// one in use. The reason goes to `problem` when the caller gives one and to the log otherwise.
bool FileUtil::setWritableDir(const std::string& dir, std::string* problem) {
    auto refuse = [&](const std::string& reason) {
        if (problem)
            *problem = reason;
        else
            logError("[FileUtil] %s", reason.c_str());
        return false;
    };
    if (dir.empty()) return refuse("the writable directory cannot be an empty path");
    const std::string absolute = absoluteDir(dir);
    std::error_code error;
    fs::create_directories(absolute, error);
    if (error || !fs::is_directory(absolute, error))
        return refuse("cannot use " + dir + " as the writable directory: " +
                      (error ? error.message() : std::string("not a directory")));
    // A folder that takes no file (read-only, or one of the kernel's) would
    // lose every save without a word: it is refused here instead.
    const std::string probe = withTrailingSlash(absolute) + ".vortalin-probe-" + std::to_string(::getpid());
    // O_EXCL makes the open fail if the name already exists, so the probe can neither overwrite
    // nor later delete a file that was there before.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return refuse("cannot use " + dir + " as the writable directory: no file can be written there (" +
                      std::strerror(errno) + ")");
    // Creating a file may work where storing bytes does not, as on a full disk, so two bytes are
    // written as well. The outcome is saved first so that the probe is closed and removed either
    // way.
    const bool written = ::write(fd, "ok", 2) == 2;
    ::close(fd);
    ::unlink(probe.c_str());
    if (!written)
        return refuse("cannot use " + dir + " as the writable directory: no file can be written there");
    writableDir_ = withTrailingSlash(absolute);
    return true;
}

// Looks at each component below the writable directory in turn: with "/w/" and "/w/a/b.txt" it
// tests "/w/a" and then "/w/a/b.txt". Paths elsewhere pass untested, as does everything while no
// directory is set. The stored directory ends in a slash, so "/w2/x" is not mistaken for a path
// inside "/w/".
bool FileUtil::isLinkFree(const std::string& path) const {
    if (writableDir_.empty() || path.compare(0, writableDir_.size(), writableDir_) != 0) return true;
    std::string partial = writableDir_;
    std::string_view rest(path);
    rest.remove_prefix(writableDir_.size());
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        // When no slash is left, substr(0, npos) takes the whole rest, so the file name itself is
        // tested too.
        partial.append(rest.substr(0, slash));
        struct stat status {};
        if (::lstat(partial.c_str(), &status) != 0) return true;  // missing: nothing to follow
        if (S_ISLNK(status.st_mode)) {
            // The const read functions also reach this shared set, hence the lock. Inserting the
            // path tells whether it was reported before, so repeated attempts log once.
            std::lock_guard lock(refusedMutex_);
            if (refusedLinks_.insert(path).second)
                logError(
                    "[FileUtil] %s is a symbolic link in the writable directory; %s is not opened through it",
                    partial.c_str(), path.c_str());
            return false;
        }
        if (slash == std::string_view::npos) break;
        partial += '/';
        rest.remove_prefix(slash + 1);
    }
    return true;
}

bool FileUtil::appendText(const std::string& path, std::string_view text) {
    if (!isLinkFree(path)) return false;
    // Creates a missing file but not a missing folder. O_NOFOLLOW makes the open itself fail if
    // the last component is a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    const bool ok = fd >= 0 && base::writeAll(fd, text);
    if (fd >= 0) ::close(fd);
    if (!ok) {
        std::lock_guard lock(refusedMutex_);
        // Uses the same set as isLinkFree(), so a path that keeps failing is logged once and not
        // on each append.
        if (refusedLinks_.insert(path).second)
            logError("[FileUtil] cannot append to %s: %s", path.c_str(), std::strerror(errno));
    }
    return ok;
}

bool FileUtil::createDirectories(const std::string& dir) {
    // Checked before creating, so that no folder is made through a link. The check stops at the
    // first missing component, which is why it runs again below once all of them exist.
    if (!isLinkFree(dir)) return false;
    std::error_code error;
    fs::create_directories(dir, error);
    return !error && isLinkFree(dir);
}

// --- writes ---

bool FileUtil::writeFileAtomic(const std::string& path, std::string_view bytes) {
    // Imitates a write that is cut off: the first bytes go to a temporary file that is left
    // behind, the target is not replaced, and the caller gets false. With a setting of 10 and 100
    // bytes to write, 10 are written.
    if (interruptAfter_) {
        std::string temporary;
        const int fd = base::createTemporaryBeside(path, temporary);
        if (fd < 0) {
            logError("[FileUtil] cannot write %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        std::size_t written = std::min(*interruptAfter_, bytes.size());
        // Cleared so that one write is interrupted and the next goes through normally.
        interruptAfter_.reset();
        bool ok = base::writeAll(fd, bytes.substr(0, written));
        ::close(fd);
        log(LogLevel::Warning, "[FileUtil] write of " + path + " interrupted after " +
                                   std::to_string(written) + " bytes" + (ok ? "" : " (and failed)"));
        return false;
    }
    if (!isLinkFree(path)) return false;
    // An empty string means success; anything else is the reason for the failure.
    if (const std::string why = base::writeFileAtomically(path, bytes); !why.empty()) {
        logError("[FileUtil] cannot write %s: %s", path.c_str(), why.c_str());
        return false;
    }
    // Runs after a successful write, and removeFile() calls it as well, so the hook learns of both
    // kinds of change.
    if (afterWrite_) afterWrite_();
    return true;
}

bool FileUtil::writeFileAtomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool FileUtil::removeFile(const std::string& path) {
    std::error_code error;
    // A file that does not exist is no error for fs::remove, so removing it counts as success and
    // still runs the hook.
    fs::remove(path, error);
    if (error) {
        logError("[FileUtil] cannot remove %s: %s", path.c_str(), error.message().c_str());
        return false;
    }
    if (afterWrite_) afterWrite_();
    return true;
}

std::vector<std::string> FileUtil::listFiles(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error on the way ends the loop
    // with the names found so far.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's own error, so an entry whose type cannot be read is skipped
        // without ending the listing.
        std::error_code typeError;
        if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// --- dictionary files ---

std::string FileUtil::valueMapToXml(const ValueMap& map) {
    std::string body;
    appendMap(map, 0, body);
    return documentAround(body);
}

std::string FileUtil::valueVectorToXml(const ValueVector& vector) {
    std::string body;
    appendVector(vector, 0, body);
    return documentAround(body);
}

std::optional<ValueMap> FileUtil::valueMapFromXml(std::string_view xml, const std::string& what) {
    auto value = PlistReader(what).read(xml, Value::Type::Map);
    if (!value) return std::nullopt;
    // The optional is local, so the map is moved out of it instead of being copied.
    return std::move(value->map());
}

std::optional<ValueVector> FileUtil::valueVectorFromXml(std::string_view xml, const std::string& what) {
    auto value = PlistReader(what).read(xml, Value::Type::Vector);
    if (!value) return std::nullopt;
    return std::move(value->vector());
}

// No value covers a missing file, one above kMaxDocumentBytes and one that does not parse; an
// empty map means the file really held an empty <dict>.
std::optional<ValueMap> FileUtil::tryReadValueMap(const std::string& name) const {
    auto text = readText(name, kMaxDocumentBytes);
    if (!text) return std::nullopt;
    // The path is resolved again just to name the file in a log message.
    return valueMapFromXml(*text, fullPathForFilename(name));
}

std::optional<ValueVector> FileUtil::tryReadValueVector(const std::string& name) const {
    auto text = readText(name, kMaxDocumentBytes);
    if (!text) return std::nullopt;
    return valueVectorFromXml(*text, fullPathForFilename(name));
}

ValueMap FileUtil::readValueMap(const std::string& name) const {
    // Here a missing or damaged file looks the same as an empty one; callers that must tell them
    // apart need tryReadValueMap().
    return tryReadValueMap(name).value_or(ValueMap{});
}

ValueVector FileUtil::readValueVector(const std::string& name) const {
    return tryReadValueVector(name).value_or(ValueVector{});
}

bool FileUtil::writeValueMap(const ValueMap& map, const std::string& path) {
    // The document is complete in memory before writing starts, and a failed write is passed on as
    // false.
    return writeFileAtomic(path, valueMapToXml(map));
}

bool FileUtil::writeValueVector(const ValueVector& vector, const std::string& path) {
    return writeFileAtomic(path, valueVectorToXml(vector));
}

}  // namespace engine
