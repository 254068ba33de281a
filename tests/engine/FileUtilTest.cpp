/*
 * Checks the file layer against real folders on disk: how names are looked up, how whole files are
 * read and replaced, and how value maps and lists become property list XML and come back. The
 * object under test is one process-wide instance, so the fixture points it at a fresh writable
 * folder before each test. Tests plant files through TempDir, call the instance and often look at
 * the disk by another route. Many also hold a LogCapture, because the number of lines a failure
 * logs is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "tests/engine/TempDir.h"

namespace engine {
namespace {

using testing::TempDir;

class FileUtilTest : public ::testing::Test {
  protected:
    // The old settings are read before setWritableDir replaces the folder. If the ASSERT fails,
    // gtest skips the test body, so no test runs against a folder other than its own.
    void SetUp() override {
        savedPaths_ = files().searchPaths();
        savedWritable_ = files().writableDir();
        ASSERT_TRUE(files().setWritableDir(temp.dir()));
    }
    void TearDown() override {
        files().setSearchPaths(savedPaths_);
        files().setWritableDir(savedWritable_);
    }
    static FileUtil& files() { return FileUtil::instance(); }

    TempDir temp;

  private:
    std::vector<std::string> savedPaths_;
    std::string savedWritable_;
};

TEST_F(FileUtilTest, SearchPathsAreTriedInOrder) {
    temp.write("extra/shared.txt", "extra");
    temp.write("package/shared.txt", "package");
    temp.write("package/only.txt", "only");
    files().setSearchPaths({temp.file("package"), temp.file("extra")});
    EXPECT_EQ(files().fullPathForFilename("shared.txt"), temp.file("package") + "/shared.txt");
    EXPECT_EQ(files().fullPathForFilename("only.txt"), temp.file("package") + "/only.txt");

    // Moving a known directory to the front does not list it twice.
    files().addSearchPath(temp.file("extra"), true);
    // The list was package, extra and becomes extra, package: still two entries, and the read
    // below now finds the other copy.
    EXPECT_EQ(files().searchPaths().size(), 2u);
    EXPECT_EQ(files().readText("shared.txt"), "extra");

    EXPECT_EQ(files().fullPathForFilename("missing.txt"), "");
    EXPECT_FALSE(files().readText("missing.txt"));
    // A directory is not a file.
    EXPECT_FALSE(files().isFileExist("extra"));
    // Absolute names bypass the search paths.
    EXPECT_TRUE(files().isFileExist(temp.file("extra/shared.txt")));
    EXPECT_FALSE(files().isFileExist(temp.file("nowhere.txt")));
}

TEST_F(FileUtilTest, WholeFileReadsKeepEveryByte) {
    // The explicit length 6 keeps the bytes after the NUL; building from the bare literal would
    // stop after the first letter. CR LF and 0xff would show up a text-mode conversion or a
    // decoding step.
    const std::string bytes("a\0b\r\n\xff", 6);
    temp.write("blob.bin", bytes);
    EXPECT_EQ(files().readText(temp.file("blob.bin")), bytes);
    auto read = files().readBytes(temp.file("blob.bin"));
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), bytes);

    temp.write("empty.txt", "");
    // Comparing with "" also requires a value to be present: an empty file is a successful read of
    // no bytes, unlike a missing one.
    EXPECT_EQ(files().readText(temp.file("empty.txt")), "");
}

TEST_F(FileUtilTest, WritableDirIsCreatedAndEndsInSlash) {
    std::string nested = temp.file("a/b/c");
    ASSERT_TRUE(files().setWritableDir(nested));
    EXPECT_EQ(files().writableDir(), nested + "/");
    EXPECT_TRUE(std::filesystem::is_directory(nested));

    // A directory that cannot be made keeps the old one.
    temp.write("plain", "x");
    LogCapture capture;
    // plain is a file, so no directory can be made beneath it. No problem string is passed, so the
    // reason goes to the log.
    EXPECT_FALSE(files().setWritableDir(temp.file("plain/sub")));
    EXPECT_EQ(files().writableDir(), nested + "/");
    EXPECT_EQ(capture.lines().size(), 1u);
}

// Relative names are made absolute where they are chosen: a read of a
// written record must not depend on the folder the process runs in, nor be
// taken against the search paths.
TEST_F(FileUtilTest, ARelativeWritableDirIsKeptAbsolute) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.dir());
    // The result is kept and asserted only after the old working directory is back: an ASSERT
    // failing in between would leave the test early and the whole process in the temporary folder.
    const bool set = files().setWritableDir("relative/data");
    std::filesystem::current_path(before);
    ASSERT_TRUE(set);
    EXPECT_EQ(files().writableDir(), temp.file("relative/data") + "/");

    files().setSearchPaths({temp.file("package")});
    const std::string record = files().writableDir() + "record.txt";
    ASSERT_TRUE(files().writeFileAtomic(record, "progress"));
    EXPECT_EQ(files().readText(record), "progress");

    std::string problem;
    LogCapture capture;
    EXPECT_FALSE(files().setWritableDir("", &problem));
    EXPECT_NE(problem.find("empty"), std::string::npos);
    EXPECT_TRUE(capture.lines().empty()) << "the reason went to the caller";
}

// A name planted where the temporary file would go is never written
// through: not a hard link to a file outside the folder, not a symbolic link.
TEST_F(FileUtilTest, APlantedTemporaryFileIsNeitherWrittenThroughNorABlock) {
    TempDir outside;
    const std::string victim = outside.write("victim.txt", "precious");
    const std::string record = temp.file("record.txt");
    // A hard link is an ordinary directory entry for the victim's own data, so a check for
    // symbolic links would not notice it, and truncating it would wipe victim.txt. The name has to
    // be removed, not opened.
    std::filesystem::create_hard_link(victim, record + ".tmp");
    ASSERT_TRUE(files().writeFileAtomic(record, "first"));
    EXPECT_EQ(outside.read("victim.txt"), "precious");
    EXPECT_EQ(temp.read("record.txt"), "first");

    // create_symlink throws if the name is taken, so this step also needs the first write to have
    // cleared the hard link.
    std::filesystem::create_symlink(victim, record + ".tmp");
    std::filesystem::create_symlink(outside.file("elsewhere.txt"), record + ".tmp.1.0");
    ASSERT_TRUE(files().writeFileAtomic(record, "second"));
    EXPECT_EQ(temp.read("record.txt"), "second");
    EXPECT_EQ(outside.read("victim.txt"), "precious");
    EXPECT_FALSE(std::filesystem::exists(outside.file("elsewhere.txt")));
    EXPECT_EQ(files().listFiles(temp.dir()), std::vector<std::string>{"record.txt"})
        << "the planted names are gone after a successful write";
}

// A link placed in the writable directory, to a folder or to a file, sends
// nothing outside it: reads, writes and appends through it are refused, each
// path with one line.
TEST_F(FileUtilTest, ALinkInTheWritableDirectoryIsNotFollowed) {
    TempDir outside;
    outside.write("secret.txt", "outside");
    const std::string log = outside.write("an.jsonl", "");
    std::filesystem::create_directory_symlink(outside.dir(), temp.file("host"));
    std::filesystem::create_symlink(log, temp.file("analytics.jsonl"));
    engine::LogCapture lines;
    // The same path is tried twice: five refused calls over four distinct paths give the four log
    // lines counted below.
    EXPECT_FALSE(files().writeFileAtomic(temp.file("host") + "/device_id.txt", "id"));
    EXPECT_FALSE(files().writeFileAtomic(temp.file("host") + "/device_id.txt", "id"));
    // Here the link is a parent folder and secret.txt itself is a plain file, so testing only the
    // last name would let the read through.
    EXPECT_FALSE(files().readText(temp.file("host") + "/secret.txt"));
    EXPECT_FALSE(files().appendText(temp.file("analytics.jsonl"), "{}\n"));
    EXPECT_FALSE(files().createDirectories(temp.file("host") + "/savedgames"));
    EXPECT_FALSE(std::filesystem::exists(outside.file("device_id.txt")));
    EXPECT_FALSE(std::filesystem::exists(outside.file("savedgames")));
    EXPECT_EQ(outside.read("an.jsonl"), "");
    EXPECT_EQ(lines.count("symbolic link"), 4) << "one line per path";

    // What is not a link goes on as before, and a path outside the writable
    // directory is the caller's own.
    EXPECT_TRUE(files().appendText(temp.file("plain.jsonl"), "a\n"));
    EXPECT_TRUE(files().appendText(temp.file("plain.jsonl"), "b\n"));
    EXPECT_EQ(temp.read("plain.jsonl"), "a\nb\n");
    EXPECT_TRUE(files().readText(outside.file("secret.txt")));
}

// A folder that takes no file is refused rather than losing every save.
TEST_F(FileUtilTest, AWritableDirectoryThatTakesNoFileIsRefused) {
    std::string problem;
    // On Linux /proc/self exists and is a directory, but no file can be created in it. Checking
    // that the folder exists is therefore not enough; only trying to create a file shows it.
    EXPECT_FALSE(files().setWritableDir("/proc/self", &problem));
    EXPECT_NE(problem.find("no file can be written"), std::string::npos) << problem;
    EXPECT_EQ(files().writableDir(), temp.dir() + (temp.dir().back() == '/' ? "" : "/"));
}

TEST_F(FileUtilTest, DocumentsAboveTheSizeLimitAreRefusedWithOneLine) {
    // The blanks alone pass the limit by one byte. Between the tags they are mere white space, so
    // it is the size and not the content that causes the refusal.
    const std::string big(FileUtil::kMaxDocumentBytes + 1, ' ');
    temp.write("big.plist", "<plist><dict>" + big + "</dict></plist>");
    temp.write("small.txt", "small");
    LogCapture capture;
    EXPECT_FALSE(files().tryReadValueMap(temp.file("big.plist")));
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.count("larger than"), 1);
    EXPECT_FALSE(files().readText(temp.file("big.plist"), FileUtil::kMaxDocumentBytes));
    // The limit is inclusive: small.txt has exactly 5 bytes and is read with a limit of 5.
    EXPECT_EQ(files().readText(temp.file("small.txt"), 5), "small");
    EXPECT_TRUE(files().readText(temp.file("big.plist"))) << "plain reads have no limit";
}

TEST_F(FileUtilTest, AtomicWriteReplacesTheFileAndLeavesNothingBeside) {
    std::string path = files().writableDir() + "record.txt";
    ASSERT_TRUE(files().writeFileAtomic(path, "first version"));
    // The second text is shorter, 6 bytes against 13, so writing over the old bytes in place would
    // leave a tail behind.
    ASSERT_TRUE(files().writeFileAtomic(path, "second"));
    EXPECT_EQ(files().readText(path), "second");
    EXPECT_EQ(files().listFiles(files().writableDir()), std::vector<std::string>{"record.txt"});
}

TEST_F(FileUtilTest, InterruptedWriteLeavesThePreviousFileWhole) {
    std::string path = files().writableDir() + "record.txt";
    ASSERT_TRUE(files().writeFileAtomic(path, "the old record"));

    // The write breaks off after 5 bytes, and the target must not have been touched by then.
    // Writing straight into record.txt would leave just "the n" there.
    files().interruptNextWriteAfter(5);
    EXPECT_FALSE(files().writeFileAtomic(path, "the new record, much longer"));
    EXPECT_EQ(files().readText(path), "the old record");

    // The aid is one-shot, and the next write removes the stale temporary file.
    ASSERT_TRUE(files().writeFileAtomic(path, "recovered"));
    EXPECT_EQ(files().readText(path), "recovered");
    EXPECT_EQ(files().listFiles(files().writableDir()), std::vector<std::string>{"record.txt"});
}

TEST_F(FileUtilTest, FailedWritesReportFalseAndKeepTheTarget) {
    LogCapture capture;
    EXPECT_FALSE(files().writeFileAtomic(temp.file("no/such/dir/file.txt"), "x"));
    EXPECT_EQ(capture.lines().size(), 1u);

    // The rename cannot replace a non-empty directory: the temporary file goes.
    temp.write("busy/inside.txt", "keep");
    EXPECT_FALSE(files().writeFileAtomic(temp.file("busy"), "x"));
    EXPECT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(temp.read("busy/inside.txt"), "keep");
    // busy is a directory and so is not listed; an entry here would be a temporary file left over
    // from the failed rename.
    EXPECT_TRUE(files().listFiles(temp.dir()).empty());
}

TEST_F(FileUtilTest, RemoveAndList) {
    temp.write("b.txt", "b");
    temp.write("a.txt", "a");
    temp.write("sub/c.txt", "c");
    // Names come back sorted although b.txt was written first, and neither the folder sub nor the
    // file in it is included.
    EXPECT_EQ(files().listFiles(temp.dir()), (std::vector<std::string>{"a.txt", "b.txt"}));

    EXPECT_TRUE(files().removeFile(temp.file("a.txt")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("a.txt")));
    EXPECT_TRUE(files().removeFile(temp.file("a.txt")));  // already gone
    EXPECT_EQ(files().listFiles(temp.dir()), std::vector<std::string>{"b.txt"});
    EXPECT_TRUE(files().listFiles(temp.file("missing")).empty());
}

// Builds one map of values that XML can easily damage, used by the round-trip and the bad-file
// tests. The smallest int is written as a subtraction because 2147483648 does not fit an int.
// Blanks must not be trimmed, and a carriage return needs escaping because XML parsers turn CR LF
// into LF. The spaces after \x07, \x1b and \x96 end those escapes: the letter that follows is a
// hex digit and would be swallowed.
ValueMap everyKindOfValue() {
    ValueMap inner{{"flag", false}, {"list", ValueVector{1, 2.5, "three", ValueVector{}, ValueMap{}}}};
    return ValueMap{
        {"int", 42},
        {"negative", -2147483647 - 1},
        {"double", 0.1},
        {"whole double", 3.0},
        {"tiny", 1e-300},
        {"true", true},
        {"false", false},
        {"text", "hello"},
        {"empty", ""},
        {"markup <&> \"quoted\" 'single'", "<b>&amp;</b>"},
        {"blanks", "  padded\tline\nnext  "},
        {"only blanks", "   "},
        {"carriage", "one\r\ntwo\r"},
        {"control", std::string("bell\x07 esc\x1b del\x7f")},
        {"unicode", "\xe4\xb8\xad\xd0\x96 caf\xc3\xa9"},
        {"", "empty key"},
        {"nested", inner},
        {"vectors", ValueVector{ValueVector{ValueMap{{"deep", 7}}}}},
    };
}

TEST_F(FileUtilTest, DictionaryFilesRoundTripEveryTypeByteForByte) {
    const ValueMap original = everyKindOfValue();
    std::string path = files().writableDir() + "dict.plist";
    ASSERT_TRUE(files().writeValueMap(original, path));
    std::string firstBytes = temp.read("dict.plist");

    ValueMap read = files().readValueMap(path);
    EXPECT_EQ(Value(read), Value(original)) << Value(read).describe();

    // Writing the map that was read must give the same bytes. A value that came back as another
    // type, say 3.0 as an integer, would get a different tag and show up here.
    ASSERT_TRUE(files().writeValueMap(read, path));
    EXPECT_EQ(temp.read("dict.plist"), firstBytes);

    const ValueVector vector{1, "two", ValueMap{{"three", 3.5}}, true};
    std::string vectorPath = files().writableDir() + "list.plist";
    ASSERT_TRUE(files().writeValueVector(vector, vectorPath));
    EXPECT_EQ(files().readValueVector(vectorPath), vector);
}

TEST_F(FileUtilTest, NullAndSpecialNumbersHaveAPropertyListForm) {
    ValueMap map{{"null", Value()}, {"inf", HUGE_VAL}, {"minus inf", -HUGE_VAL}, {"nan", std::nan("")}};
    auto read = FileUtil::valueMapFromXml(FileUtil::valueMapToXml(map), "test");
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)["null"], Value(""));
    EXPECT_EQ((*read)["inf"], Value(HUGE_VAL));
    EXPECT_EQ((*read)["minus inf"], Value(-HUGE_VAL));
    // NaN is unequal to itself, so the type and isnan are checked instead of comparing two values.
    EXPECT_TRUE((*read)["nan"].isDouble() && std::isnan((*read)["nan"].asDouble()));
}

TEST_F(FileUtilTest, WrittenDocumentIsAStandardPropertyList) {
    ValueMap map{{"a", 1}, {"b", ValueVector{true, 2.5}}, {"c", ValueMap{}}, {"d", "x&y"}};
    EXPECT_EQ(FileUtil::valueMapToXml(map),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>a</key>\n"
              "\t<integer>1</integer>\n"
              "\t<key>b</key>\n"
              "\t<array>\n"
              "\t\t<true/>\n"
              "\t\t<real>2.5</real>\n"
              "\t</array>\n"
              "\t<key>c</key>\n"
              "\t<dict/>\n"
              "\t<key>d</key>\n"
              "\t<string>x&amp;y</string>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST_F(FileUtilTest, ForeignDocumentsAreReadLeniently) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><!-- written elsewhere -->
<dict>
  <key>data</key> <data>
    AAEC
  </data>
  <key>date</key><date>2020-01-02T03:04:05Z</date>
  <key>big</key><integer>4294967296</integer>
  <key>plus</key><integer>+7</integer>
  <key>odd</key><integer>12px</integer>
  <key>real</key><real> -1.5e3 </real>
  <key>inf</key><real>+infinity</real>
  <key>cdata</key><string>a<![CDATA[<b>]]>c</string>
  <key>dup</key><string>first</string>
  <key>dup</key><string>second</string>
  <key>self-closed</key><string/>
</dict>
</plist>)";
    auto map = FileUtil::valueMapFromXml(xml, "foreign");
    ASSERT_TRUE(map);
    // The content of data and date elements is not interpreted: it is kept as a string, line
    // breaks and blanks included.
    EXPECT_EQ((*map)["data"], Value("\n    AAEC\n  "));
    EXPECT_EQ((*map)["date"], Value("2020-01-02T03:04:05Z"));
    // 4294967296 is 2 to the power 32, too large for a 32-bit int, so it becomes a double, which
    // holds it exactly.
    EXPECT_EQ((*map)["big"], Value(4294967296.0));
    EXPECT_EQ((*map)["plus"], Value(7));
    // Trailing letters make this no integer, so the whole text is kept rather than a partial 12.
    EXPECT_EQ((*map)["odd"], Value("12px"));
    EXPECT_EQ((*map)["real"], Value(-1500.0));
    EXPECT_EQ((*map)["inf"], Value(HUGE_VAL));
    EXPECT_EQ((*map)["cdata"], Value("a<b>c"));
    EXPECT_EQ((*map)["dup"], Value("second"));
    EXPECT_EQ((*map)["self-closed"], Value(""));

    // Some tools write the container without the <plist> wrapper.
    EXPECT_EQ(FileUtil::valueMapFromXml("<dict><key>k</key><true/></dict>", "bare"), (ValueMap{{"k", true}}));
}

// Builds a well-formed document with the given number of arrays inside one another, so depth is
// the only thing a reader can object to. With depth 2, k holds an array that holds an empty array.
std::string nested(int depth) {
    std::string xml = "<plist><dict><key>k</key>";
    for (int i = 0; i < depth; ++i) xml += "<array>";
    for (int i = 0; i < depth; ++i) xml += "</array>";
    return xml + "</dict></plist>";
}

TEST_F(FileUtilTest, BadDictionaryFilesReadAsEmptyWithOneErrorLine) {
    const std::string good = FileUtil::valueMapToXml(everyKindOfValue());
    // The 9 bytes cut in the second row are exactly the closing plist tag and its newline, so
    // every value is intact and only the end is missing. The length 11 in the binary row keeps the
    // NUL and the two bytes after it.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"cut before the end tag", good.substr(0, good.size() - 9)},
        {"empty file", ""},
        {"not xml", "eSaveKind_Ruby=10\n"},
        {"binary", std::string("bplist00\0\x01\x02", 11)},
        {"array root", "<plist><array><integer>1</integer></array></plist>"},
        {"empty plist", "<plist version=\"1.0\"></plist>"},
        {"other root", "<html><body/></html>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"key in array", "<plist><dict><key>a</key><array><key>b</key></array></dict></plist>"},
        {"nested too deeply", nested(1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp.write("bad.plist", c.bytes);
        LogCapture capture;
        EXPECT_TRUE(files().readValueMap(temp.file("bad.plist")).empty());
        EXPECT_FALSE(files().tryReadValueMap(temp.file("bad.plist")));
        // One line from each of the two reads, and both must name the file.
        ASSERT_EQ(capture.lines().size(), 2u);
        EXPECT_EQ(capture.count(temp.file("bad.plist")), 2);
    }
}

TEST_F(FileUtilTest, MissingDictionaryFileReadsAsEmptySilently) {
    LogCapture capture;
    // Absence is told apart from damage: the result is just as empty, but nothing is logged.
    EXPECT_TRUE(files().readValueMap(temp.file("absent.plist")).empty());
    EXPECT_FALSE(files().tryReadValueMap(temp.file("absent.plist")));
    EXPECT_TRUE(files().readValueVector(temp.file("absent.plist")).empty());
    EXPECT_TRUE(capture.lines().empty());

    // An empty dictionary is not a failure.
    temp.write("empty.plist", FileUtil::valueMapToXml({}));
    EXPECT_EQ(files().tryReadValueMap(temp.file("empty.plist")), ValueMap{});
    // A dictionary is not a list.
    LogCapture second;
    EXPECT_FALSE(files().tryReadValueVector(temp.file("empty.plist")));
    EXPECT_EQ(second.lines().size(), 1u);
}

TEST_F(FileUtilTest, UnreadableFileIsLoggedOnce) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    temp.write("locked.plist", FileUtil::valueMapToXml({{"a", 1}}));
    // Clearing all permission bits stops even the owner from opening the file, yet it still
    // exists. That counts as a failure, not as the silent case of an absent file.
    std::filesystem::permissions(temp.file("locked.plist"), std::filesystem::perms::none);
    LogCapture capture;
    EXPECT_FALSE(files().tryReadValueMap(temp.file("locked.plist")));
    EXPECT_EQ(capture.lines().size(), 1u);
}

}  // namespace
}  // namespace engine
