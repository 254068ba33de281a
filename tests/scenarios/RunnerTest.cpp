// Drives the real program, as CI and a player's scripts do.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Result {
    int status = -1;
    std::string out;
};

Result runVortalin(const std::string& args, const std::string& script) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vortalin-runner-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path scriptPath = dir / "s.txt";
    std::ofstream(scriptPath) << script;
    std::string command = std::string(VORTALIN_BIN) + " --headless --data " + (dir / "data").string() +
                          " --script " + scriptPath.string() + " " + args + " 2>&1";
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

TEST(RunnerTest, TheSameSeedAndScriptGiveByteIdenticalOutput) {
    const std::string script = "frames 10\ndump\nseconds 1\ntouch down 360 200\ntouch up 360 900\ndump\n";
    Result first = runVortalin("--seed 7", script);
    Result second = runVortalin("--seed 7", script);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.out.rfind("{\"frame\":10,", 0), 0u) << first.out;
    // One JSON line per dump.
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 2);
}

TEST(RunnerTest, AScriptErrorExitsWithStatusOneNamingTheLine) {
    Result r = runVortalin("", "frames 1\nframes lots\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("s.txt:2:"), std::string::npos) << r.out;
}

}  // namespace
