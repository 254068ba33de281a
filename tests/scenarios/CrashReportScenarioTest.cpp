// A crash on purpose through the real program: the report it leaves, and the
// process ending as the signal says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scenarios/RunVortalin.h"

namespace {

// With the error code passed in, a folder that cannot be opened gives an empty list instead of an
// exception, so a missing report shows up as a failed count. The order of the entries is
// unspecified, which does not matter while callers expect a single one.
std::vector<std::filesystem::path> reports(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) out.push_back(entry.path());
    return out;
}

// A file that cannot be opened reads as an empty string, and the searches in the report then fail
// with a message.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(CrashReportScenario, EachKindOfCrashLeavesItsReport) {
    struct Case {
        const char* kind;
        const char* line;    // what the report says about the crash
        const char* suffix;  // ".txt" complete, ".part" cut short
    };
    // The "handler" report is expected to stop early: it still has the signal, version and scene,
    // but neither the log lines nor the closing line, and keeps the suffix ".part".
    const Case cases[] = {
        {"segv", "signal: 11 (SIGSEGV)\naddress: 0x0\n", ".txt"},
        {"abort", "signal: 6 (SIGABRT)\n", ".txt"},
        {"exception", "uncaught exception: a crash test's uncaught exception\n", ".txt"},
        {"handler", "signal: 11 (SIGSEGV)\n", ".part"},
    };
    const std::filesystem::path script = scenarios::scratchDir() / "crash-frames.txt";
    std::ofstream(script) << "frames 30\n";
    const std::string run = "--headless --script " + script.string() + " --data ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::filesystem::path data = scenarios::scratchDir() / (std::string("crash-") + c.kind);
        // A report left by an earlier run of the test would break the count of one below.
        std::filesystem::remove_all(data);
        scenarios::Result r = scenarios::runProgram(run + data.string() + " --crash-test=" + c.kind);
        EXPECT_NE(r.status, 0) << r.out;
        const auto found = reports(data / "crashes");
        ASSERT_EQ(found.size(), 1u) << r.out;
        EXPECT_EQ(found[0].extension().string(), c.suffix);
        const std::string report = readAll(found[0]);
        EXPECT_NE(report.find(c.line), std::string::npos) << report;
        EXPECT_NE(report.find("version: "), std::string::npos);
        EXPECT_NE(report.find("scene: IntroScene\n"), std::string::npos) << report;
        // Both checks below compare two truths, so they also fail if a ".part" report turns out to
        // hold the log lines or the end.
        const bool complete = std::string(c.suffix) == ".txt";
        EXPECT_EQ(report.find("[crash] crashing on purpose: ") != std::string::npos, complete)
            << "the last log lines";
        EXPECT_EQ(report.find("end of report") != std::string::npos, complete);

        // With no server to take it, the next launch keeps it for later.
        scenarios::Result again = scenarios::runProgram(run + data.string() + " --server http://127.0.0.1:1");
        // This launch has no --crash-test, so it adds no report of its own; a count of one means
        // the old report was neither dropped nor copied.
        EXPECT_EQ(reports(data / "crashes").size(), 1u) << again.out;
    }
}

}  // namespace
