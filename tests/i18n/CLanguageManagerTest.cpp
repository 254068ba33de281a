/*
 * Checks how CLanguageManager turns three CSV tables into the texts, fonts, sizes and label styles
 * of the device's language. A typical test writes its tables into a package folder, calls load()
 * with a device code and then looks entries up in the manager it gets back. The search paths, the
 * writable folder and the device language are process-wide, so the fixture restores the first two
 * and sets the third back to English. Where log lines are counted, the capture is opened just
 * before the load it watches. The last two tests read the repository's own files instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "i18n/CLanguageManager.h"
#include "i18n/CsvReader.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"

namespace {

using engine::testing::TempDir;

// The text key stands in the fifth column, TID, and the languages follow it. textRow() writes its
// cells by position, so the two must keep the same order.
const char* const kLanguageHeader = "Group,Context,,,TID,zh_CN,zh_TW,en,es,ru,pt,de,ko,ja,fr,it,id\n";

// Builds a row that lines up with kLanguageHeader: four empty cells, the key, then twelve texts
// made of the prefix and the column's own name. textRow("title", "T-") puts "T-ko" under ko, so an
// expected text also tells which column it was read from.
std::string textRow(const std::string& key, const std::string& prefix) {
    std::string row = ",,,," + key;
    for (const char* language :
         {"zh_CN", "zh_TW", "en", "es", "ru", "pt", "de", "ko", "ja", "fr", "it", "id"}) {
        row += "," + prefix + language;
    }
    return row + "\n";
}

// Two tables in one file: font names by id, then a second header row that starts the sizes. The
// Chinese, Korean and Japanese fonts differ from "Latin", and 42 (en) and 46 (ko) each occur once
// in the size row, so reading a neighbouring column would show.
const std::string kFonts =
    "font_name_id,zh_CN,zh_TW,en,es,ru,pt,de,ko,ja,fr,it,id\n"
    "font_main,SC,TC,Latin,Latin,Latin,Latin,Latin,KR,JP,Latin,Latin,Latin\n"
    "font_scale_id,zh_CN,zh_TW,en,es,ru,pt,de,ko,ja,fr,it,id\n"
    "size_title,44,44,42,38,38,38,38,46,44,38,38,38\n";

// The label key differs from the text id on purpose of the lookup: a text for "title_label" can be
// found only by going through the style's textId.
const std::string kLabels =
    "label_key,text_id,font_name_id,font_size_id\n"
    "title_label,title,font_main,size_title\n";

// A package folder and a writable folder, with the file utility pointed at
// them for the length of the test.
class CLanguageManagerTest : public engine::testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The old values have to be read before the two setters below replace them, or TearDown()
        // would have nothing to go back to.
        previousPaths = engine::FileUtil::instance().searchPaths();
        previousWritable = engine::FileUtil::instance().writableDir();
        engine::FileUtil::instance().setSearchPaths({package.dir()});
        engine::FileUtil::instance().setWritableDir(writable.dir());
    }
    void TearDown() override {
        engine::FileUtil::instance().setSearchPaths(previousPaths);
        engine::FileUtil::instance().setWritableDir(previousWritable);
        // load() leaves its last device code behind in static state, and a later test must not
        // inherit it.
        CLanguageManager::setDeviceLanguage("en");
        EngineTest::TearDown();
    }

    void writeTables(const std::string& fonts, const std::string& labels, const std::string& texts) {
        package.write("csv/fontname.csv", fonts);
        package.write("csv/labelfontdata.csv", labels);
        package.write("csv/language.csv", texts);
    }

    // Sets the device code before the manager is built and loaded. Each call answers a separate
    // manager, so one test can load the same tables for several languages.
    CLanguageManager load(const std::string& deviceLanguage) {
        CLanguageManager::setDeviceLanguage(deviceLanguage);
        CLanguageManager manager;
        manager.loadData();
        return manager;
    }

    TempDir package;
    TempDir writable;
    std::vector<std::string> previousPaths;
    std::string previousWritable;
};

// Codes arrive with a hyphen or an underscore, with or without a region and an encoding. For most
// languages the first part decides, but Chinese needs the rest: CN and Hans give Simplified, while
// TW, HK, MO and Hant give Traditional. "in" is the older code for Indonesian and must match like
// "id". A language without a column, and an empty code, fall back to English.
TEST(CLanguageManagerLanguageTest, DeviceLanguageChoosesTheTableColumn) {
    const struct {
        const char* device;
        eLanguage expected;
    } cases[] = {
        {"ko", eLanguage_Korean},
        {"ja_JP.UTF-8", eLanguage_Japanese},
        {"ru-RU", eLanguage_Russian},
        {"fr", eLanguage_French},
        {"it", eLanguage_Italian},
        {"de_AT", eLanguage_German},
        {"es-419", eLanguage_Spanish},
        {"pt_BR.UTF-8", eLanguage_Portuguese},
        {"in", eLanguage_Indonesian},
        {"id_ID.UTF-8", eLanguage_Indonesian},
        {"zh_CN.UTF-8", eLanguage_ChineseSimplified},
        {"zh-Hans", eLanguage_ChineseSimplified},
        {"zh-Hant", eLanguage_ChineseTraditional},
        {"zh_TW.UTF-8", eLanguage_ChineseTraditional},
        {"zh-HK", eLanguage_ChineseTraditional},
        {"zh_MO", eLanguage_ChineseTraditional},
        {"en_US.UTF-8", eLanguage_English},
        {"nl_NL", eLanguage_English},
        {"tr", eLanguage_English},
        {"", eLanguage_English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLanguageManager::languageForDevice(c.device), c.expected) << c.device;
    }
}

// LC_ALL comes before LANG, and an empty LC_ALL is passed over. "C" is not: in the third row it
// gives "en" although LANG names German.
TEST(CLanguageManagerLanguageTest, ProcessLocaleStandsInUntilTheRunnerSetsOne) {
    const struct {
        const char* lcAll;
        const char* lang;
        std::string expected;
    } cases[] = {
        {"ko_KR.UTF-8", "fr_FR.UTF-8", "ko_KR.UTF-8"},
        {"", "ru_RU.UTF-8", "ru_RU.UTF-8"},
        {"C", "de_DE.UTF-8", "en"},
        {"", "POSIX", "en"},
        {"", "", "en"},
    };
    // An empty code clears the one set earlier. With a code in place, the loop would read that
    // back instead of the environment.
    CLanguageManager::setDeviceLanguage("");
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.lcAll, 1);
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(CLanguageManager::deviceLanguage(), c.expected) << c.lcAll << " / " << c.lang;
    }
    ::unsetenv("LC_ALL");
    // LC_ALL is unset and LANG is still empty from the last row, so the environment alone would
    // give "en". "zh-Hant" can only come from the setter.
    CLanguageManager::setDeviceLanguage("zh-Hant");
    EXPECT_EQ(CLanguageManager::deviceLanguage(), "zh-Hant");
    // This test has no fixture to put the language back, so it does so itself.
    CLanguageManager::setDeviceLanguage("en");
}

TEST_F(CLanguageManagerTest, LooksUpTextFontAndSizeInTheDeviceLanguage) {
    writeTables(kFonts, kLabels,
                "notes before the header are ignored,,,,title,x,x,x,x,x,x,x,x,x,x,x,x\n" +
                    std::string(kLanguageHeader) + textRow("title", "T-") + textRow("greeting", "old-") +
                    textRow("greeting", "Hi-"));
    // "ko_KR.UTF-8" selects the ko column in all tables: "T-ko", the font "KR" and the size 46,
    // where English would give "T-en", "Latin" and 42.
    CLanguageManager korean = load("ko_KR.UTF-8");
    EXPECT_EQ(korean.getCurrentLanguage(), eLanguage_Korean);
    EXPECT_EQ(korean.getLanguageTextByKey("title"), "T-ko");
    EXPECT_EQ(korean.getLanguageTextByKey("greeting"), "Hi-ko");  // the later row wins
    EXPECT_EQ(korean.getFontNameById("font_main"), "KR");
    EXPECT_EQ(korean.getFontSizeById("size_title"), 46u);

    // The style holds ids, not resolved values. A caller passes them on to getLanguageTextByKey(),
    // getFontNameById() and getFontSizeById().
    const CLanguageManager::stFontData& style = korean.getFontDataByLabelKey("title_label");
    EXPECT_EQ(style.textId, "title");
    EXPECT_EQ(style.fontNameId, "font_main");
    EXPECT_EQ(style.fontSizeId, "size_title");

    CLanguageManager traditional = load("zh-Hant-TW");
    EXPECT_EQ(traditional.getLanguageTextByKey("title"), "T-zh_TW");
    EXPECT_EQ(traditional.getFontNameById("font_main"), "TC");
}

TEST_F(CLanguageManagerTest, MissingEntriesAnswerEmpty) {
    writeTables(kFonts, kLabels, std::string(kLanguageHeader) + textRow("title", "T-"));
    CLanguageManager manager = load("en");
    // Compares addresses, not contents: a missing key must answer the shared BLANK itself, and a
    // missing label further down the shared EmptyFontData. Both lookups return references, so they
    // need an object that outlives the call.
    EXPECT_EQ(&manager.getLanguageTextByKey("no_such_key"), &CLanguageManager::BLANK);
    EXPECT_EQ(manager.getFontNameById("no_such_font"), "");
    EXPECT_EQ(manager.getFontSizeById("no_such_size"), 0u);
    EXPECT_EQ(&manager.getFontDataByLabelKey("no_such_label"), &CLanguageManager::stFontData::EmptyFontData);

    // Dutch has no column: the English texts show, and the choice is logged.
    engine::LogCapture log;
    CLanguageManager dutch = load("nl_NL");
    EXPECT_EQ(dutch.getLanguageTextByKey("title"), "T-en");
    EXPECT_EQ(log.count("[kyx]"), 1);
    EXPECT_EQ(log.count("nl_NL"), 1);
}

TEST_F(CLanguageManagerTest, TablesAreCopiedToTheWritableDirectory) {
    writeTables(kFonts, kLabels, std::string(kLanguageHeader) + textRow("title", "T-"));
    // The manager is dropped at once; this load matters for the copies it leaves in the writable
    // folder.
    load("en");
    // The copy lies directly in the writable folder, without the "csv/" part of the package path.
    // Binary mode keeps line ends untouched, so the comparison is byte for byte.
    std::ifstream copy(writable.dir() + "fontname.csv", std::ios::binary);
    std::stringstream bytes;
    bytes << copy.rdbuf();
    EXPECT_EQ(bytes.str(), kFonts);

    // Without a packaged table the copy of the earlier launch is read.
    std::filesystem::remove(package.dir() + "csv/language.csv");
    // Opened after the first load, so the one line counted below belongs to the load that finds no
    // packaged table.
    engine::LogCapture log;
    CLanguageManager manager = load("en");
    EXPECT_EQ(manager.getLanguageTextByKey("title"), "T-en");
    EXPECT_EQ(log.count("[kyx] csv/language.csv"), 1);
}

// A copy that cannot be written (here a folder stands in its place, which
// stops even a privileged process) must not cost the texts.
TEST_F(CLanguageManagerTest, TablesThatCannotBeCopiedAreReadFromThePackage) {
    writeTables(kFonts, kLabels, std::string(kLanguageHeader) + textRow("title", "T-"));
    // The folders take the very names the copies would have, so opening those names for writing
    // fails.
    for (const char* name : {"fontname.csv", "labelfontdata.csv", "language.csv"})
        std::filesystem::create_directories(writable.dir() + name);
    engine::LogCapture log;
    CLanguageManager manager = load("en");
    EXPECT_EQ(manager.getLanguageTextByKey("title"), "T-en");
    EXPECT_EQ(manager.getFontNameById("font_main"), "Latin");
    EXPECT_EQ(manager.getFontDataByLabelKey("title_label").textId, "title");
    // One line for each of the three tables, as all three copies are blocked.
    EXPECT_EQ(log.count("read from the package"), 3);
}

TEST_F(CLanguageManagerTest, TablesAboveTheSizeLimitAreRefusedWithOneLine) {
    // Adds whole rows until the size is strictly above the limit, so the file passes it by less
    // than one row.
    std::string texts = kLanguageHeader;
    while (texts.size() <= mini::csv::ifstream::kMaxFileBytes) texts += textRow("title", "T-");
    writeTables(kFonts, kLabels, texts);
    engine::LogCapture log;
    CLanguageManager manager = load("en");
    // The file is full of valid title rows. An empty answer therefore shows that it is refused as
    // a whole, not read up to the limit.
    EXPECT_EQ(manager.getLanguageTextByKey("title"), "");
    EXPECT_EQ(log.count("[kyx] csv/language.csv"), 1);
    EXPECT_EQ(log.count("refused"), 1);
    EXPECT_EQ(manager.getFontNameById("font_main"), "Latin") << "the other tables still load";
}

TEST_F(CLanguageManagerTest, NoTablesAtAllLeaveEverythingEmpty) {
    // Nothing was written to the package, and the writable folder holds no copy of an earlier load
    // either, so both sources fail for each table.
    engine::LogCapture log;
    CLanguageManager manager = load("ja");
    // The language comes from the device code alone and is right even when there is no table to
    // read.
    EXPECT_EQ(manager.getCurrentLanguage(), eLanguage_Japanese);
    EXPECT_EQ(manager.getLanguageTextByKey("title"), "");
    EXPECT_EQ(manager.getFontSizeById("size_title"), 0u);
    EXPECT_EQ(log.count("[kyx]"), 3);  // one line per table
}

// Each damaged table still gives what it can, and costs one log line.
TEST_F(CLanguageManagerTest, DamagedTablesLoadWhatTheyCanAndLogOneLineEach) {
    // The damage here is Windows line ends throughout and the word "big" where the English size of
    // size_title should be a number.
    const std::string fonts =
        "font_name_id,zh_CN,zh_TW,en,es,ru,pt,de,ko,ja,fr,it,id\r\n"
        "font_main,SC,TC,Latin,Latin,Latin,Latin,Latin,KR,JP,Latin,Latin,Latin\r\n"
        "font_scale_id,zh_CN,zh_TW,en,es,ru,pt,de,ko,ja,fr,it,id\r\n"
        "size_title,44,44,big,38,38,38,38,46,44,38,38,38\r\n"
        "size_body,20,20,24,20,20,20,20,20,20,20,20,20\r\n";
    // A byte order mark stands before the first header cell, and the title_label row ends after
    // its text id.
    const std::string labels =
        "\xEF\xBB\xBFlabel_key,text_id,font_name_id,font_size_id\n"
        "title_label,title\n"
        "body_label,body,font_main,size_body\n";
    // The title row opens a quote that is not closed on its line, and the "short" row stops after
    // the English cell. The body row between them must come through unharmed.
    const std::string texts = std::string(kLanguageHeader) + ",,,,title,\"unclosed,T-zh_TW,T-en\n" +
                              textRow("body", "B-") + ",,,,short,S-zh_CN,S-zh_TW,S-en\n";
    writeTables(fonts, labels, texts);

    engine::LogCapture log;
    CLanguageManager manager = load("en");
    EXPECT_EQ(log.count("[kyx]"), 3);
    EXPECT_EQ(log.count("[kyx] csv/fontname.csv"), 1);
    EXPECT_EQ(log.count("Conversion error"), 1);

    // Zero is also the answer for an unknown id, so a caller cannot tell a bad cell from a missing
    // row.
    EXPECT_EQ(manager.getFontSizeById("size_title"), 0u);  // the bad cell only
    EXPECT_EQ(manager.getFontSizeById("size_body"), 24u);
    EXPECT_EQ(manager.getFontNameById("font_main"), "Latin");
    EXPECT_EQ(manager.getFontDataByLabelKey("title_label").textId, "title");
    // The cells missing from the short row read as empty ids, while the text id in front of them
    // is kept.
    EXPECT_EQ(manager.getFontDataByLabelKey("title_label").fontSizeId, "");
    EXPECT_EQ(manager.getFontDataByLabelKey("body_label").fontSizeId, "size_body");
    EXPECT_EQ(manager.getLanguageTextByKey("body"), "B-en");
    EXPECT_EQ(manager.getLanguageTextByKey("short"), "S-en");
    EXPECT_EQ(manager.getLanguageTextByKey("title"), "");  // swallowed by its stray quote

    // Spanish is the column right after English. The "short" row has no cell for it, and its
    // size_title cell is a good 38, which shows that "big" costs the English size alone.
    CLanguageManager spanish = load("es");
    EXPECT_EQ(spanish.getLanguageTextByKey("short"), "");  // no column, no text
    EXPECT_EQ(spanish.getFontSizeById("size_title"), 38u);
}

TEST_F(CLanguageManagerTest, LabelsTakeTheirStyleFromTheKey) {
    // The title has a text in the eighth language column, ko, and nowhere else, so the label below
    // can get its text only from the Korean column.
    writeTables(kFonts, kLabels + "plain_label,plain,font_main,size_title\n",
                std::string(kLanguageHeader) + ",,,,title,,,,,,,,Two|lines,,,,\n" + textRow("plain", "P-"));
    CLanguageManager::setDeviceLanguage("ko");
    // createLabel() is static and reads the shared instance, so that one must be loaded; a manager
    // from load() would not reach it.
    CLanguageManager::GetInstance()->loadData();

    engine::Label* label = CLanguageManager::createLabel("title_label", {300, 0}, engine::TextAlignH::Center);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->string(), "Two\nlines");
    EXPECT_EQ(label->fontName(), "KR");
    EXPECT_EQ(label->fontSize(), 46.0f);
    EXPECT_TRUE(label->textDraw().bold);
    EXPECT_EQ(label->dimensions().width, 300.0f);
    EXPECT_EQ(label->horizontalAlignment(), engine::TextAlignH::Center);

    // This variant keeps the bar in the text, where createLabel() turned the same "|" into a line
    // break.
    engine::Label* dialog = CLanguageManager::createLabelWithWidth("title_label", {450, 0});
    EXPECT_EQ(dialog->string(), "Two|lines");
    EXPECT_EQ(dialog->dimensions().width, 450.0f);
    EXPECT_TRUE(dialog->textDraw().bold);

    // An unknown key still gives a label, with no text and size 0, so a caller gets an object to
    // add to its scene instead of null.
    engine::Label* unknown = CLanguageManager::createLabel("no_such_label");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->string(), "");
    EXPECT_EQ(unknown->fontSize(), 0.0f);
}

// The shipped tables: every label key has a text in every language, a font
// and a size, and they load without a single complaint.
TEST_F(CLanguageManagerTest, ShippedTablesAreCompleteInEveryLanguage) {
    // The real assets take the place of the temporary package folder, while the writable folder
    // stays temporary, so the copies do not land in the source tree.
    engine::FileUtil::instance().setSearchPaths({std::string(VORTALIN_SOURCE_DIR) + "/assets/"});
    // These labels have a font and a size but no text, so the loop below checks their style and
    // then skips them.
    const std::set<std::string> textlessLabels = {"common_30", "common_50"};
    // Kept by hand: a key is checked only if it is listed here, so a new label needs its own
    // entry.
    const char* const keysTheGameUses[] = {
        "toast_tip",
        "toast_network_err",
        "toast_syn_err",
        "toast_gp_error",
        "toast_save_err",
        "toast_useid_error",
        "toast_retry",
        "toast_ok",
        "exit_exit",
        "yes",
        "no",
        "pause_exit",
        "pause_replay",
        "loading_syn",
        "game_start",
        "skill_tittle",
        "skill_iron",
        "skill_balls",
        "skill_delete",
        "skill_ray",
        "skill_quake",
        "game_preview",
        "result_result",
        "result_delete_three",
        "result_100ball",
        "result_stage",
        "result_fail",
        "result_clear",
        "result_win",
        "rate",
        "text_buy",
        "text_buy_success",
        "text_buy_cancelled",
        "game_name",
        "text_push_provocation1",
        "text_push_provocation3",
        "text_push_five1",
        "text_push_five3",
        "mainmenu_class",
        "mainmenu_100ball",
        "mainmenu_shop",
        "mainmenu_ball",
        "common_50",
        "common_30",
        "shop_title",
        "shop_tab_ruby",
        "shop_tab_ball",
        "shop_tab_pack",
        "shop_goods",
        "video_text_free",
        "video_text_be_ready",
        "shop_banner",
        "shop_buy",
        "shop_in_use",
        "shop_not_use",
        "shop_package_buy",
        "daily_tittle",
        "daily_text_day1",
        "daily_text_day7",
        "daily_text_check_info",
        "daily_text_get",
        "daily_text_loading",
        "video_text_received",
        "text_double",
        "video_text_video_ready",
        "option_sound_on",
        "option_sound_off",
        "option_facebook",
        "option_user",
        "option_shop_comment",
        "option_connect_us",
        "option_share",
        "text_sound_on",
        "text_sound_off",
        "notice_enemy_exit",
        "notice_invited",
        "notice_match_ended",
        "notice_buy_ball",
        "notice_leave_match",
        "notice_no_server",
        "notice_no_opponent",
        "result_gauge",
        "mainmenu_daily",
        "mainmenu_versus",
        "daily_practice",
    };
    const char* const devices[] = {"zh_CN", "zh_TW", "en", "es", "ru", "pt",
                                   "de",    "ko",    "ja", "fr", "it", "id"};
    // The distinct texts of each key over all languages. A set drops repeats, so its size falls
    // short of twelve by the number of languages that share a wording.
    std::map<std::string, std::set<std::string>> textsSeen;
    for (const char* device : devices) {
        // A fresh capture per language, so a complaint is reported with the device code that
        // caused it.
        engine::LogCapture log;
        CLanguageManager manager = load(device);
        EXPECT_EQ(log.lines().size(), 0u) << device << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        for (const char* key : keysTheGameUses) {
            const CLanguageManager::stFontData& style = manager.getFontDataByLabelKey(key);
            EXPECT_FALSE(manager.getFontNameById(style.fontNameId).empty()) << device << " " << key;
            EXPECT_GT(manager.getFontSizeById(style.fontSizeId), 0u) << device << " " << key;
            if (textlessLabels.count(key)) continue;
            const std::string& text = manager.getLanguageTextByKey(style.textId);
            EXPECT_FALSE(text.empty()) << device << " " << key;
            EXPECT_EQ(manager.getLanguageTextByKey(key), text) << key;  // text ids match label keys
            textsSeen[key].insert(text);
        }
    }
    // The languages are really translated: "Yes" is not English everywhere.
    EXPECT_GE(textsSeen["yes"].size(), 10u);
    // Twelve languages are loaded, so at least twelve distinct texts means that no two share this
    // one. The short "yes" above may repeat twice.
    EXPECT_GE(textsSeen["toast_network_err"].size(), 12u);
}

// The gallery of `make screens` shows a language only when the tables have
// its texts: a language that falls back to English adds a copy of the
// English picture and nothing to look at.
TEST(ScreensGallery, EveryLanguageStateHasTextsOfItsOwn) {
    std::ifstream in(std::string(VORTALIN_SOURCE_DIR) + "/scripts/screens");
    // Without this stop a missing script would give a loop that runs zero times and checks
    // nothing.
    ASSERT_TRUE(in) << "scripts/screens";
    std::string line;
    int languages = 0;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("--lang ");
        if (at == std::string::npos || line.find('|') == std::string::npos) continue;
        // Seven is the length of "--lang ", so the stream starts at the code and reads up to the
        // next space.
        std::istringstream words(line.substr(at + 7));
        std::string code;
        words >> code;
        ++languages;
        // "en" itself would fail here too, so a line that matches has to name another language.
        EXPECT_NE(CLanguageManager::languageForDevice(code), eLanguage_English)
            << "\"" << code << "\" falls back to English: " << line;
    }
    // Guards against a script whose lines no longer match the two patterns above, which would
    // otherwise pass unchecked.
    EXPECT_GT(languages, 0);
}

}  // namespace
