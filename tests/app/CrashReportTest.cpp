/*
 * Checks that tokens are masked and that a crash report is written whole or fails cleanly.
 * install, noteScene and an ordinary log call supply the facts first, then writeReportForTest puts
 * them on a file descriptor, once on a real file and once on a device that accepts no data.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/CrashReport.h"
#include "engine/Log.h"
#include "tests/engine/TempDir.h"

namespace {

TEST(CrashReportTest, TokensNeverReachTheReportsLogLines) {
    struct Case {
        std::string line, kept;
    };
    // Length decides: 32 hex digits are masked in either letter case, while the 16-digit device
    // value stays. The full stop or quote after a token is kept.
    const Case cases[] = {
        {"[kyx] login ok", "[kyx] login ok"},
        {"token 0123456789abcdef0123456789ABCDEF.", "token <masked>."},
        {"{\"Token\":\"ffffffffffffffffffffffffffffffffff\",\"Ruby\":300}",
         "{\"Token\":\"<masked>\",\"Ruby\":300}"},
        {"device 51755eb56ca02635 short hex stays", "device 51755eb56ca02635 short hex stays"},
    };
    for (const Case& c : cases) EXPECT_EQ(CrashReport::maskSecrets(c.line), c.kept);
}

TEST(CrashReportTest, AReportCarriesItsFactsAndAFullDiskEndsItQuietly) {
    engine::testing::TempDir dir;
    CrashReport::install(dir.dir() + "crashes", "9.9.9", "device-7");
    CrashReport::noteScene("VortalinGame");
    engine::log(engine::LogLevel::Info, "[kyx] push with token 00112233445566778899aabbccddeeff");

    const std::string file = dir.file("report.txt");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(CrashReport::writeReportForTest(fd, 11));
    ::close(fd);
    std::ifstream in(file);
    const std::string report((std::istreambuf_iterator<char>(in)), {});
    for (const char* part :
         {"version: 9.9.9\n", "device: device-7\n", "scene: VortalinGame\n", "signal: 11 (SIGSEGV)\n",
          "backtrace:\n", "[kyx] push with token <masked>\n", "end of report\n"})
        EXPECT_NE(report.find(part), std::string::npos) << part;
    // Finding the masked line does not prove that the raw token is absent elsewhere in the report,
    // so that is checked separately.
    EXPECT_EQ(report.find("00112233445566778899aabbccddeeff"), std::string::npos);

    // On Linux this device opens normally but fails writes with "no space left", so the failure
    // has to show in the return value.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(CrashReport::writeReportForTest(full, 6));
    ::close(full);
}

}  // namespace
