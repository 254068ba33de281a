// Runs the real program headless on a script, as CI and a player's scripts do.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace scenarios {

struct Result {
    int status = -1;
    std::string out;  // standard output and standard error together
};

// A fresh folder per test program run, for data folders and pictures,
// removed when the run ends. It is made new rather than named after the
// process: process ids come round again, and a folder left by an earlier
// run with the same id would hand a test that run's data.
inline std::filesystem::path scratchDir() {
    struct Scratch {
        std::filesystem::path dir;
        Scratch() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "vortalin-scenario-XXXXXX").string();
            if (::mkdtemp(pattern.data())) dir = pattern;
        }
        ~Scratch() {
            std::error_code ignored;
            if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Scratch scratch;
    if (scratch.dir.empty()) throw std::runtime_error("no scratch folder could be made");
    std::filesystem::create_directories(scratch.dir);
    return scratch.dir;
}

// The program with exactly these arguments (shell words), run in `workDir`;
// `env` is put before the program (e.g. "env -u HOME").
inline Result runProgram(const std::string& args, const std::filesystem::path& workDir = scratchDir(),
                         const std::string& env = "") {
    std::string command =
        "cd '" + workDir.string() + "' && " + env + " " + std::string(VORTALIN_BIN) + " " + args + " 2>&1";
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline Result runVortalin(const std::string& args, const std::string& script) {
    const std::filesystem::path dir = scratchDir();
    const std::filesystem::path scriptPath = dir / "s.txt";
    std::ofstream(scriptPath) << script;
    return runProgram("--headless --data " + (dir / "data").string() + " --script " + scriptPath.string() +
                      " " + args);
}

}  // namespace scenarios
