/*
 * Turns a crash into a text file and sends that file to the server later. At init it copies what a
 * report needs into fixed buffers and hooks the signals, std::terminate, the log and the frame
 * loop; the last two keep the recent log lines and the scene's name current. A crash then goes
 * through onSignal or onTerminate into writeReport, which shares one inHandler flag between both
 * ways in. Files wait in the crash folder until sendPending posts them and the server's answer
 * allows their removal. The folder is set by init, so sending before it finds nothing.
 */
#include "app/CrashReport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/Director.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "native/NativeUtil.h"
#include "net/NetHandler.h"

#ifndef VORTALIN_CRASH_APP_ID
#define VORTALIN_CRASH_APP_ID ""
#endif

namespace {

// ---- what the handler reads: fixed buffers filled before any crash ----

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
constexpr std::size_t kLogLines = 40;
constexpr std::size_t kLogLineBytes = 240;
constexpr std::size_t kAltStackBytes = 64 * 1024;

bool initialised = false;
// Read by install() while it hooks the signals, which happens once; a later change has no effect.
bool keepHostHandlers = false;
char crashFolder[1024];  // ends in "/"
char headerText[1024];   // version, device, app id
char sceneName[128];
// Line n sits in slot n % 40. logNext counts the lines kept since the start and is not a slot
// index, so a reader can tell a full ring from one still filling.
char logRing[kLogLines][kLogLineBytes];
std::atomic<std::size_t> logNext{0};
std::atomic<bool> inHandler{false};
volatile sig_atomic_t faultInHandler = 0;  // the "handler" test
// The folder again as a string, for the code that runs outside a crash; the handler reads
// crashFolder.
std::string folderText;
std::string appIdText;
// An address of our own serves as the key under which the frame listener is added and removed.
const void* const kSceneListener = &sceneName;

// Cuts the text at size - 1 bytes, which can fall inside a UTF-8 character, and terminates it.
// `size` must be at least 1, or the subtraction wraps.
void copyInto(char* out, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// ---- async-signal-safe writing ----

struct Out {
    int fd = -1;
    bool ok = true;
    void raw(const char* text, std::size_t n) {
        while (ok && n > 0) {
            // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
            const ssize_t w = ::write(fd, text, n);
            if (w <= 0) {
                ok = false;  // a full disk: the report stays as far as it got
                return;
            }
            text += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    void text(const char* s) { raw(s, std::strlen(s)); }
    void number(unsigned long long value, unsigned base = 10) {
        char digits[24];
        int i = 0;
        // Digits come out lowest first and are turned round below: 26 in base 16 gives 'a', then
        // '1', and is written "1a". The do-while makes 0 print as "0". A 64-bit value needs at
        // most 20 decimal digits, so 24 places suffice for bases 10 and 16.
        do {
            const unsigned d = static_cast<unsigned>(value % base);
            digits[i++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value > 0 && i < 24);
        char reversed[24];
        for (int j = 0; j < i; ++j) reversed[j] = digits[i - 1 - j];
        raw(reversed, static_cast<std::size_t>(i));
    }
};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        default:
            return "signal";
    }
}

// The report's text; `what` is the exception's text when `sig` is 0.
void writeBody(Out& out, unsigned long long millis, int sig, const void* address, const char* what) {
    out.text("Vortalin crash report\n");
    out.text(headerText);
    out.text("time: ");
    out.number(millis);
    out.text("\npid: ");
    out.number(static_cast<unsigned long long>(::getpid()));
    out.text("\nscene: ");
    out.text(sceneName);
    out.text("\n");
    if (sig != 0) {
        out.text("signal: ");
        out.number(static_cast<unsigned long long>(sig));
        out.text(" (");
        out.text(signalName(sig));
        out.text(")\naddress: 0x");
        out.number(reinterpret_cast<unsigned long long>(address), 16);
        out.text("\n");
    } else {
        out.text("uncaught exception: ");
        out.text(what ? what : "");
        out.text("\n");
    }
    if (faultInHandler) {
        // The test of a fault inside the handler: the report stays cut short.
        *static_cast<volatile int*>(nullptr) = 2;
    }
    out.text("backtrace:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // This call writes straight to the descriptor without allocating, unlike backtrace_symbols. It
    // goes round Out, so `ok` is checked first and a failure inside it is not noticed.
    if (out.ok) ::backtrace_symbols_fd(frames, count, out.fd);
    out.text("last log lines:\n");
    const std::size_t next = logNext.load();
    // Oldest line first. With next = 45 it runs from 5 to 44, that is slots 5 to 39 and then 0 to
    // 4; with next = 3 it reads slots 0 to 2.
    for (std::size_t i = next > kLogLines ? next - kLogLines : 0; i < next; ++i) {
        out.text(logRing[i % kLogLines]);
        out.text("\n");
    }
    out.text("end of report\n");
}

// Writes the whole report into a file of its own.
void writeReport(int sig, const void* address, const char* what) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds joined as milliseconds: 1700000000 s and 250000000 ns give
    // 1700000000250.
    const unsigned long long millis = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                                      static_cast<unsigned long long>(now.tv_nsec / 1000000);
    // crash-<ms>-<pid>.txt, written as .part until complete.
    char path[1200], done[1200];
    {
        // Build the path in a buffer by hand: no snprintf here.
        std::size_t at = 0;
        auto put = [&](const char* s) {
            // Stops one byte before the end, so the terminator has room even when the path is cut.
            for (; *s && at + 1 < sizeof path; ++s) path[at++] = *s;
        };
        auto putNumber = [&](unsigned long long v) {
            char digits[24];
            int i = 0;
            do {
                digits[i++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v > 0 && i < 24);
            while (i > 0 && at + 1 < sizeof path) path[at++] = digits[--i];
        };
        put(crashFolder);
        put("crash-");
        putNumber(millis);
        put("-");
        putNumber(static_cast<unsigned long long>(::getpid()));
        put(".txt");
        path[at] = '\0';
        // The final name is copied before ".part" is added, so both come from one build:
        // crash-1700000000250-4321.txt, and the same with .part behind it.
        std::memcpy(done, path, at + 1);
        put(".part");
        path[at] = '\0';
    }
    Out out;
    // O_NOFOLLOW refuses a symbolic link in the file's place, and mode 0600 leaves the report to
    // the app's own user.
    out.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0) return;
    writeBody(out, millis, sig, address, what);
    ::close(out.fd);
    // Renamed only when every write through Out succeeded. A report cut short keeps its .part
    // name, and pendingReports() still finds it.
    if (out.ok) ::rename(path, done);
}

void onSignal(int sig, siginfo_t* info, void*) {
    // A fault while the report is written: end at once, with what was written.
    if (inHandler.exchange(true)) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        ::_exit(128 + sig);
    }
    writeReport(sig, info ? info->si_addr : nullptr, nullptr);
    // The handler was reset on entry; the signal's default action follows:
    // a fault faults again on return, a raised signal is raised once more.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Throws the current exception again just to read its text. std::terminate can also be called with
// no exception active, and then the text stays "unknown".
[[noreturn]] void onTerminate() {
    std::string what = "unknown";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "not a std::exception";
        }
    }
    // Signal 0 makes writeBody take its exception branch. The flag stays set and SIGABRT goes back
    // to its default, so the abort() below does not write a second report.
    if (!inHandler.exchange(true)) writeReport(0, nullptr, CrashReport::maskSecrets(what).c_str());
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void keepLogLine(engine::LogLevel, const std::string& line) {
    // Masked before the cut to 239 bytes: cut first, a long hex run could end up shorter than 32
    // digits and slip past the mask.
    const std::string kept = CrashReport::maskSecrets(line);
    const std::size_t slot = logNext.load() % kLogLines;
    copyInto(logRing[slot], kLogLineBytes, kept);
    // Counted after the copy, so a line counts as kept only once its text is in its slot.
    logNext.fetch_add(1);
}

// These types say nothing about which screen is showing, so runningSceneName() passes over them.
bool isPlainEngineType(const std::string& type) {
    static const char* const kTypes[] = {"Node",           "Layer",          "LayerColor",    "Scene",
                                         "Sprite",         "Label",          "Menu",          "MenuItem",
                                         "MenuItemSprite", "MenuItemImage",  "MenuItemLabel", "Scale9Sprite",
                                         "ProgressTimer",  "ParticleSystem", "ScrollView",    "TableView",
                                         "EditBox",        "PhysicsSprite",  "SkeletonNode"};
    for (const char* t : kTypes) {
        if (type == t) return true;
    }
    return false;
}

// The running scene's main layer, as the dump names it.
std::string runningSceneName() {
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return "";
    for (engine::Node* child : scene->children()) {
        const std::string type = child->typeName();
        if (!isPlainEngineType(type)) return type;
    }
    // Reached when the scene has no children or just plain engine ones. With children of types
    // Layer and GameUI, the loop above has already returned "GameUI".
    return scene->typeName();
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Writes the body to the caller's descriptor with time 0 and a null address; it makes no file and
// leaves the descriptor open.
bool CrashReport::writeReportForTest(int fd, int sig) {
    Out out;
    out.fd = fd;
    writeBody(out, 0, sig, nullptr, nullptr);
    return out.ok;
}

std::string CrashReport::maskSecrets(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t j = i;
        while (j < line.size() && isHex(line[j])) ++j;
        // A run of 32 or more hex digits is replaced whole, whatever its length; a run of 31 is
        // copied as it is. Ordinary words pass through here too, since letters a to f count as
        // hex.
        if (j - i >= 32) {
            out += "<masked>";
            i = j;
        } else if (j > i) {
            out.append(line, i, j - i);
            i = j;
        } else {
            out += line[i++];
        }
    }
    return out;
}

// Each call refreshes the folder and the header, but the hooks below are set on the first call
// only. appIdText must be filled before, because the header takes it in.
void CrashReport::install(const std::string& folder, const std::string& version,
                          const std::string& deviceId) {
    folderText = folder;
    if (!folderText.empty() && folderText.back() != '/') folderText += '/';
    std::error_code ec;
    // The error code keeps a failure from throwing at launch; without the folder, writeReport
    // cannot open its file and gives up.
    std::filesystem::create_directories(folderText, ec);
    copyInto(crashFolder, sizeof crashFolder, folderText);
    copyInto(headerText, sizeof headerText,
             "version: " + version + "\ndevice: " + deviceId + "\napp id: " + appIdText + "\n");
    if (initialised) return;
    initialised = true;

    // Loads what backtrace needs now, not inside the handler.
    void* warm[2];
    ::backtrace(warm, 2);
    // A stack of its own, so that a stack overflow is reported too.
    static char* altStack = new char[kAltStackBytes];
    // The stack is never freed, since the handler may need it until the process ends. sigaltstack
    // sets it for the calling thread only, so it matters which thread installs.
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = kAltStackBytes;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    // No other signals are blocked while the handler runs, so a fault of another kind during the
    // report enters onSignal again and meets the inHandler check.
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) {
        struct sigaction there {};
        // Anything but the default action counts as the host's, an ignored signal included. Each
        // signal is decided by itself, so the host may keep some while the others are hooked here.
        if (keepHostHandlers && ::sigaction(sig, nullptr, &there) == 0 &&
            ((there.sa_flags & SA_SIGINFO) ? there.sa_sigaction != nullptr : there.sa_handler != SIG_DFL)) {
            engine::log(engine::LogLevel::Info,
                        std::string("[crash] ") + ::sigabbrev_np(sig) +
                            " stays with the host's handler; the host reports its crashes");
            continue;
        }
        ::sigaction(sig, &action, nullptr);
    }
    // Set whatever the host keeps, so uncaught exceptions are reported here even when the signals
    // are not.
    std::set_terminate(onTerminate);
    engine::setLogTap(keepLogLine);
}

// Must be called before the first initCrashReport() to have an effect.
void CrashReport::keepHostSignalHandlers(bool keep) {
    keepHostHandlers = keep;
}

void CrashReport::initCrashReport(const std::string& appId, bool debug) {
    appIdText = appId;
    install(engine::FileUtil::instance().writableDir() + "crashes/", NativeUtil::getVersionName(),
            NativeUtil::getDeviceId());
    // Removed first, so a second init leaves one listener and not two.
    engine::Director::instance().removeFrameListener(kSceneListener);
    engine::Director::instance().addFrameListener(kSceneListener, [](float) {
        static engine::Scene* seen = nullptr;
        engine::Scene* scene = engine::Director::instance().runningScene();
        // The name is looked up only when the scene pointer changes, which spares the walk over
        // its children on the other calls.
        if (scene == seen) return;
        seen = scene;
        noteScene(runningSceneName());
    });
    engine::log(engine::LogLevel::Debug, "[crash] init app id " +
                                             (appId.empty() ? std::string("(unset)") : appId) +
                                             (debug ? " debug" : "") + ", reports in " + folderText);
}

bool CrashReport::isInitialised() {
    return initialised;
}

std::string CrashReport::defaultAppId() {
    return VORTALIN_CRASH_APP_ID;
}

const std::string& CrashReport::folder() {
    return folderText;
}

void CrashReport::noteScene(const std::string& name) {
    // The handler may read it at any moment: the new text goes in behind a
    // terminator and the first byte is written last.
    sceneName[0] = '\0';
    // Written one byte further on and then moved down; the two ranges overlap, hence memmove.
    // Names are cut at 126 bytes.
    copyInto(sceneName + 1, sizeof sceneName - 1, name);
    std::memmove(sceneName, sceneName + 1, std::strlen(sceneName + 1) + 1);
}

// The sanitizers are off here so that the null write raises a real signal. `volatile` keeps the
// compiler from dropping that write. Any kind not named below ends in it.
__attribute__((no_sanitize("address", "undefined"))) void CrashReport::crashForTest(const std::string& kind) {
    engine::log(engine::LogLevel::Info, "[crash] crashing on purpose: " + kind);
    noteScene(runningSceneName());
    if (kind == "abort") std::abort();
    if (kind == "exception") throw std::runtime_error("a crash test's uncaught exception");
    // The write below causes the first fault; writeBody then sees this flag and faults again,
    // which tests the nested case.
    if (kind == "handler") faultInHandler = 1;
    *static_cast<volatile int*>(nullptr) = 1;
    std::abort();
}

std::vector<std::string> CrashReport::pendingReports() {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    if (folderText.empty() || !fs::is_directory(folderText, ec)) return out;
    for (const auto& entry : fs::directory_iterator(folderText, ec)) {
        const std::string name = entry.path().filename().string();
        // The prefix alone decides, so a .part file left by a report that was cut short is sent as
        // well.
        if (name.rfind("crash-", 0) != 0) continue;
        if (!entry.is_regular_file(ec)) continue;
        out.push_back(entry.path().string());
    }
    // Names begin with the time in milliseconds, so sorting by name puts the oldest first:
    // crash-1700000000250-4321.txt comes before crash-1700000000900-77.txt.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
// Goes up before each post and down once for its answer or its refusal, so 0 means no post is
// still waiting.
int postsAwaitingAnswer = 0;
}  // namespace

int CrashReport::sendsInFlight() {
    return postsAwaitingAnswer;
}

void CrashReport::sendPending() {
    namespace fs = std::filesystem;
    for (const std::string& path : pendingReports()) {
        std::ifstream in(path, std::ios::binary);
        std::string report((std::istreambuf_iterator<char>(in)), {});
        std::error_code ec;
        if (report.empty()) {
            // Nothing was written before the disk or the process gave out.
            fs::remove(path, ec);
            continue;
        }
        // The server keeps text: a log line cut inside a character, or bytes
        // that never were text, would have the report refused at every launch.
        report = base::validUtf8(report);
        rapidjson::Document body(rapidjson::kObjectType);
        auto& alloc = body.GetAllocator();
        const std::string name = fs::path(path).filename().string();
        const std::string device = base::validUtf8(NativeUtil::getDeviceId());
        const std::string version = base::validUtf8(NativeUtil::getVersionName());
        body.AddMember("name", rapidjson::Value(base::validUtf8(name).c_str(), alloc), alloc);
        body.AddMember("device", rapidjson::Value(device.c_str(), alloc), alloc);
        body.AddMember("version", rapidjson::Value(version.c_str(), alloc), alloc);
        // Given with its length, so a zero byte inside the report does not cut it off.
        body.AddMember(
            "report", rapidjson::Value(report.data(), static_cast<rapidjson::SizeType>(report.size()), alloc),
            alloc);
        const std::string text = base::jsonText(body);
        NetHandler* net = NetHandler::getSingleton();
        // Counted before the post, so the count holds even if the answer should come from inside
        // the call.
        ++postsAwaitingAnswer;
        const std::string id = net->postImmediateHttpTask(
            NetHandler::kHttpLoop, tavibridge::eHttpReqType_Game, NetHandler::getServerUrl() + "/crash",
            text.data(), static_cast<int>(text.size()),
            [path](tavibridge::HttpResponse* response) {
                // `path` is captured by value because the loop has moved on by the time a later
                // answer arrives.
                --postsAwaitingAnswer;
                // Taken as stored only if the request succeeded and the body has exactly "code":0;
                // with a space after the colon it would count as refused, and the file would be
                // posted again.
                if (!response || !response->m_bSuccess ||
                    response->m_sContent.find("\"code\":0") == std::string::npos) {
                    engine::log(engine::LogLevel::Info,
                                "[crash] report not taken yet, kept for the next launch: " +
                                    fs::path(path).filename().string());
                    return;
                }
                std::error_code removeError;
                fs::remove(path, removeError);
                engine::log(engine::LogLevel::Info,
                            "[crash] report sent: " + fs::path(path).filename().string());
            },
            false);
        if (id.empty()) {
            // A refused post is never answered.
            --postsAwaitingAnswer;
            engine::log(engine::LogLevel::Info, "[crash] no network for the report " + name + "; kept");
        }
    }
}
