/*
 * Starts this same program as a second process and ties it to a VersusPeer through a socket pair.
 * start() gathers the program's path, a scratch folder and the sockets in turn, and each later
 * failure undoes what was made before it. On success the VersusBot owns the process, the folder
 * and one socket end, and its destructor releases them.
 */
#include "host/desktop/VersusBot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/Log.h"

extern char** environ;

namespace {

// How long the bot's program may take to start and draw its first frame,
// and then each later one.
constexpr int kFirstFrameMs = 20000;
constexpr int kFrameMs = 10000;

// Reads the link that Linux keeps to the running executable; an empty result means that it could
// not be read.
std::string ownProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

std::string scratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vortalin-bot-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer with a
    // terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

}  // namespace

std::string VersusBot::nameFor(const std::string& level) {
    return "Bot (" + level + ")";
}

std::unique_ptr<VersusBot> VersusBot::start(const std::string& level, std::uint64_t seed,
                                            const std::string& logFile, std::string& error) {
    const std::string program = ownProgram();
    if (program.empty()) {
        error = "the game's own program cannot be found";
        return nullptr;
    }
    const std::string data = scratchFolder();
    if (data.empty()) {
        error = std::string("no scratch folder for the bot: ") + std::strerror(errno);
        return nullptr;
    }
    int pair[2];
    // Close-on-exec keeps both original descriptors out of the new program.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::string("no socket pair for the bot: ") + std::strerror(errno);
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
        return nullptr;
    }
    std::vector<std::string> args = {
        program,      "--headless", "--data",       data,  "--seed",  std::to_string(seed),
        "--autoplay", "default",    "--bot-level",  level, "--start", "versus",
        "--matches",  "100",        "--versus-peer"};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not inherit close-on-exec, so the bot keeps the socket as both
    // its input and its output.
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // By now this process has closed its copy of the bot's end; otherwise the bot's exit would not
    // show up as an end of stream. posix_spawn returns the error number itself, which is why
    // strerror gets failed and not errno.
    if (failed != 0) {
        ::close(pair[0]);
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
        error = std::string("the bot's program cannot be started: ") + std::strerror(failed);
        return nullptr;
    }
    engine::logf("[host] versus: the bot (%s) plays as process %d", level.c_str(), static_cast<int>(pid));
    return std::unique_ptr<VersusBot>(new VersusBot(pair[0], pid, data));
}

VersusBot::VersusBot(int fd, pid_t pid, std::string dataDir)
    : VersusPeer(fd, kLagFrames, kFrameMs, kFirstFrameMs), pid_(pid), dataDir_(std::move(dataDir)) {}

VersusBot::~VersusBot() {
    // Its match is over whatever it was doing: nothing of it is kept.
    ::kill(pid_, SIGKILL);
    // Waiting reaps the process and makes sure that it no longer writes to the folder removed
    // next. A signal can interrupt the wait, so it is repeated.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
}
