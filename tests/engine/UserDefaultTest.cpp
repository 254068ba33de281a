/*
 * Checks that the key-value store writes each change through to its file, reads it back with the
 * right type, and copes with damaged files, failed writes and a changed folder. The store is a
 * single shared instance, so the fixture points the writable directory at a temporary folder and
 * reloads before each test, then undoes both afterwards. Calling reloadFromDisk stands in for a
 * restart: what survives it must have reached the file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/UserDefault.h"
#include "tests/engine/TempDir.h"

namespace engine {
namespace {

using testing::TempDir;

class UserDefaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedWritable_ = FileUtil::instance().writableDir();
        // The directory changes before the reload; the other way round, the store would load the
        // previous folder's values.
        ASSERT_TRUE(FileUtil::instance().setWritableDir(temp.dir()));
        store().reloadFromDisk();
    }
    void TearDown() override {
        FileUtil::instance().setWritableDir(savedWritable_);
        store().reloadFromDisk();
    }
    static UserDefault& store() { return UserDefault::instance(); }

    // Built before SetUp and destroyed after TearDown, so the folder exists for as long as the
    // store may use it.
    TempDir temp;

  private:
    std::string savedWritable_;
};

TEST_F(UserDefaultTest, ValuesSurviveARestart) {
    store().setInt("int", -12);
    store().setBool("WenhaoHongdian", true);
    store().setFloat("float", 0.1f);
    store().setDouble("double", 1.0 / 3.0);
    store().setString("exit_time", "1700000000");
    store().setString("empty", "");

    // Written through at once, typed, without a flush.
    ValueMap onDisk = FileUtil::instance().readValueMap(store().filePath());
    EXPECT_EQ(onDisk["int"], Value(-12));
    EXPECT_EQ(onDisk["WenhaoHongdian"], Value(true));
    // The literal is the double 0.1, while 0.1f widened to a double is about 0.1000000015. Reading
    // it back below must still give exactly 0.1f.
    EXPECT_EQ(onDisk["float"], Value(0.1));
    EXPECT_EQ(onDisk["exit_time"], Value("1700000000"));

    store().reloadFromDisk();
    EXPECT_EQ(store().getInt("int"), -12);
    EXPECT_TRUE(store().getBool("WenhaoHongdian"));
    EXPECT_EQ(store().getFloat("float"), 0.1f);
    // Exact equality needs enough digits in the file; 17 significant ones are enough for any
    // double.
    EXPECT_EQ(store().getDouble("double"), 1.0 / 3.0);
    EXPECT_EQ(store().getString("exit_time", "0"), "1700000000");
    EXPECT_TRUE(store().has("empty"));
    // A stored empty string counts as present, so the default must not replace it.
    EXPECT_EQ(store().getString("empty", "default"), "");
}

TEST_F(UserDefaultTest, MissingKeysGiveTheDefaultAndStoredTextConverts) {
    EXPECT_EQ(store().getString("buffer_time", "0"), "0");
    EXPECT_EQ(store().getInt("missing", 7), 7);
    EXPECT_FALSE(store().getBool("missing"));
    EXPECT_TRUE(store().getBool("missing", true));
    EXPECT_EQ(store().getDouble("missing", 2.5), 2.5);
    EXPECT_FALSE(store().has("missing"));

    store().setString("exit_time", "1700000000");
    // Text converts to a number on reading; 1700000000 still fits a 32-bit int, whose top is
    // 2147483647.
    EXPECT_EQ(store().getInt("exit_time"), 1700000000);
    store().setInt("count", 12);
    EXPECT_EQ(store().getString("count"), "12");
    EXPECT_TRUE(store().getBool("count"));

    store().remove("count");
    EXPECT_EQ(store().getInt("count", -1), -1);
    // The reload shows that the removal itself reached the file, and that the other key was left
    // alone.
    store().reloadFromDisk();
    EXPECT_FALSE(store().has("count"));
    EXPECT_TRUE(store().has("exit_time"));
}

TEST_F(UserDefaultTest, UnreadableStoreLoadsEmptyWithOneErrorLineAndIsKept) {
    store().setInt("a", 1);
    const std::string good = temp.read(UserDefault::kFileName);
    // A file cut short by 20 bytes, text that is no XML, well-formed XML whose root is an array
    // instead of a dictionary, and an empty file.
    const std::string cases[] = {
        good.substr(0, good.size() - 20),
        "not xml at all",
        "<plist><array/></plist>",
        "",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        temp.write(UserDefault::kFileName, bytes);
        LogCapture capture;
        store().reloadFromDisk();
        EXPECT_FALSE(store().has("a"));
        EXPECT_EQ(store().getInt("a", 5), 5);
        EXPECT_EQ(capture.lines().size(), 1u);
        // The damaged file is set aside, not overwritten by the next write.
        EXPECT_EQ(temp.read(std::string(UserDefault::kFileName) + ".corrupt"), bytes);
        // A write after the damage must start a good file again, so the second reload adds no log
        // line. The next round then damages that file, and its bytes must replace the earlier
        // ".corrupt" copy.
        store().setInt("b", 2);
        store().reloadFromDisk();
        EXPECT_EQ(store().getInt("b"), 2);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

TEST_F(UserDefaultTest, FailedWriteIsRetriedByTheNextFlush) {
    store().setInt("kept", 1);
    FileUtil::instance().interruptNextWriteAfter(10);
    // This write is the one that breaks off: the file must not hold "late", while memory does. The
    // flush then has to write the pending value and report success.
    store().setInt("late", 2);
    EXPECT_EQ(store().getInt("late"), 2);  // memory keeps the new value
    EXPECT_FALSE(FileUtil::instance().readValueMap(store().filePath()).contains("late"));

    EXPECT_TRUE(store().flush());
    store().reloadFromDisk();
    EXPECT_EQ(store().getInt("kept"), 1);
    EXPECT_EQ(store().getInt("late"), 2);
}

TEST_F(UserDefaultTest, FollowsTheWritableDirectory) {
    store().setString("who", "first");
    TempDir other;
    ASSERT_TRUE(FileUtil::instance().setWritableDir(other.dir()));
    // No reload is called here: the store itself must notice the new directory. Switching back
    // finds "first" because it was written to the first folder at once.
    EXPECT_FALSE(store().has("who"));
    store().setString("who", "second");

    ASSERT_TRUE(FileUtil::instance().setWritableDir(temp.dir()));
    EXPECT_EQ(store().getString("who"), "first");
    EXPECT_EQ(FileUtil::instance().readValueMap(other.file(UserDefault::kFileName))["who"], Value("second"));
}

}  // namespace
}  // namespace engine
