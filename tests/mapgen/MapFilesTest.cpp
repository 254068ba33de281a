// Runs the generator program and reads everything it wrote back with a reader
// of its own, strict about the text layout, so that a slip in the writer shows
// up here rather than as a stage the game reads wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Designer.h"
#include "Kinds.h"
#include "Reach.h"

namespace {

namespace fs = std::filesystem;
using namespace mapgen;

// Binary mode keeps CR LF as it stands in the file on platforms that would translate it. A file
// that cannot be opened yields an empty string, which parseMap then rejects for its missing
// header.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on CR LF; a lone CR or LF is a layout fault.
bool splitCrLf(const std::string& text, std::vector<std::string>& lines, std::string& fault) {
    // Each pass takes the text up to the next CR LF. An empty text has no lines and is accepted,
    // so callers check the line count or the first line themselves.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            fault = "text does not end with CR LF";
            return false;
        }
        std::string line = text.substr(start, end - start);
        // The piece ends at the first full CR LF, so a CR or LF still inside it stands alone. The
        // line number in the message counts from 1.
        if (line.find_first_of("\r\n") != std::string::npos) {
            fault = "bare CR or LF in line " + std::to_string(lines.size() + 1);
            return false;
        }
        lines.push_back(line);
        start = end + 2;
    }
    return true;
}

// One map file taken apart: header entries by key, and two layers in which kinds[line][col] and
// values[line][col] describe the same cell. parseMap does not compare the sizes of the layers or
// the width of the rows; EveryMapHasWholeRowsOfValidCells does.
struct ParsedMap {
    std::map<std::string, std::string> header;
    std::vector<std::vector<int>> kinds, values;  // top row first
};

// Reads one layer's rows after its "data=" line; stops at a blank line.
bool readLayer(const std::vector<std::string>& lines, size_t& at, std::vector<std::vector<int>>& rows,
               std::string& fault) {
    // On return, at is the index of the blank line or the number of lines, so the caller can tell
    // what follows the layer. The loop condition keeps empty lines out, which makes line.back()
    // valid below.
    for (; at < lines.size() && !lines[at].empty(); ++at) {
        std::string line = lines[at];
        bool last = at + 1 == lines.size() || lines[at + 1].empty();
        // A row ends with a comma unless it is the layer's last, so the two conditions must
        // differ; when they are equal, the comma is either missing or one too many.
        if (last == (line.back() == ',')) {
            fault = "row line " + std::to_string(at + 1) + (last ? " ends with a comma" : " lacks its comma");
            return false;
        }
        if (line.back() == ',') line.pop_back();
        std::vector<int> row;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            // Digits alone are accepted, so a sign or a space is a fault. The limit of six digits
            // keeps std::stoi within int, with 999999 as the largest value.
            if (cell.empty() || cell.find_first_not_of("0123456789") != std::string::npos ||
                cell.size() > 6) {
                fault = "bad value '" + cell + "' in line " + std::to_string(at + 1);
                return false;
            }
            row.push_back(std::stoi(cell));
        }
        rows.push_back(row);
    }
    return true;
}

bool parseMap(const std::string& text, ParsedMap& map, std::string& fault) {
    std::vector<std::string> lines;
    if (!splitCrLf(text, lines, fault)) return false;
    size_t at = 0;
    // The comma operator stores the message and then returns false. at++ also steps past the title
    // line, so the loop below starts at the first header entry.
    if (lines.empty() || lines[at++] != "[header]") return fault = "no [header]", false;
    for (; at < lines.size() && !lines[at].empty(); ++at) {
        size_t eq = lines[at].find('=');
        if (eq == std::string::npos) return fault = "header line without '='", false;
        // A key given twice keeps its last value.
        map.header[lines[at].substr(0, eq)] = lines[at].substr(eq + 1);
    }
    const char* names[2] = {"type=Tile Layer 1", "type=Tile Layer 2"};
    for (int layer = 0; layer < 2; ++layer) {
        ++at;  // the blank line between sections
        // The bound is tested first, so that the three title lines can be indexed. A file that
        // ends early, even without the blank line, fails here.
        if (at + 3 > lines.size() || lines[at] != "[layer]" || lines[at + 1] != names[layer] ||
            lines[at + 2] != "data=")
            return fault = std::string("missing or malformed layer: ") + names[layer], false;
        at += 3;
        if (!readLayer(lines, at, layer == 0 ? map.kinds : map.values, fault)) return false;
    }
    // readLayer also stops at a blank line, so an extra empty line at the end of the file counts
    // as text left over.
    if (at != lines.size()) return fault = "text after the second layer", false;
    return true;
}

// How many cells the game takes from a map: it reads both layers in lock
// step and takes the first comma more than five characters away as the end
// of the first layer.
size_t cellsAsGameCounts(const std::string& text) {
    // 19 characters lead from the start of the name to the first cell: 12 for the name, 2 for CR
    // LF and 5 for "data=".
    size_t a = text.find("Tile Layer 1") + 19;
    size_t count = 0;
    for (;;) {
        size_t comma = text.find(',', a);
        ++count;
        // A row break adds CR LF to the distance, so a first column of three digits is exactly 5
        // away and still counts, while four digits would end the layer too soon. After the last
        // cell the next comma lies beyond the second layer's title; that cell has already been
        // counted by then.
        if (comma == std::string::npos || comma - a > 5) return count;
        a = comma + 1;
    }
}

StageMap toStageMap(const ParsedMap& parsed) {
    int rows = static_cast<int>(parsed.kinds.size());
    StageMap map(rows);
    for (int line = 0; line < rows; ++line)
        for (int col = 0; col < kColumns; ++col)
            map.at(col, rows - 1 - line) = {parsed.kinds[line][col], parsed.values[line][col]};
    return map;
}

bool isNumbered(int kind) {
    return isBreakable(kind);
}

// Runs the generator once for the whole suite and shares its output folder through dir_. The tests
// only read that folder, so they do not depend on their order.
class GeneratedFiles : public ::testing::Test {
  protected:
    static fs::path runGenerator(const std::string& name) {
        // The process number keeps test programs running side by side apart, and the name
        // separates two runs within one program. Old contents are removed, but the folder is not
        // created here; that is left to the generator.
        fs::path dir = fs::temp_directory_path() / ("mapgen_test_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        std::string command = std::string("\"") + MAPGEN_BIN + "\" \"" + dir.string() + "\" > /dev/null";
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // After a failed run the tests still go on and report what they cannot read.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dir;
    }
    static void SetUpTestSuite() { dir_ = new fs::path(runGenerator("a")); }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }

    // Parses one map file, failing the test with the reader's complaint.
    static ParsedMap load(const std::string& name) {
        ParsedMap parsed;
        std::string text = readFile(*dir_ / name), fault;
        EXPECT_TRUE(parseMap(text, parsed, fault)) << name << ": " << fault;
        // Ties the strict reader to the game's looser one: both must find the same number of cells
        // in the first layer.
        EXPECT_EQ(cellsAsGameCounts(text), parsed.kinds.size() * kColumns) << name;
        return parsed;
    }

    static std::vector<std::string> mapNames() {
        std::vector<std::string> names;
        for (int stage = 1; stage <= kStageCount; ++stage)
            names.push_back("mapdata" + std::to_string(stage) + ".txt");
        for (int i = 1; i <= kHundredBallMaps; ++i)
            names.push_back("mapdata100ball_" + std::to_string(i) + ".txt");
        return names;
    }

    static fs::path* dir_;
};
fs::path* GeneratedFiles::dir_ = nullptr;

TEST_F(GeneratedFiles, EveryMapHasWholeRowsOfValidCells) {
    for (const std::string& name : mapNames()) {
        SCOPED_TRACE(name);
        ParsedMap map = load(name);
        ASSERT_GE(map.kinds.size(), static_cast<size_t>(kInitialRows));
        EXPECT_EQ(map.values.size(), map.kinds.size());
        // A missing key reads as an empty string through operator[], so it fails the comparison
        // like a wrong value.
        EXPECT_EQ(map.header["width"], "11");
        EXPECT_EQ(map.header["height"], std::to_string(map.kinds.size()));
        int breakable = 0;
        for (size_t line = 0; line < map.kinds.size(); ++line) {
            ASSERT_EQ(map.kinds[line].size(), static_cast<size_t>(kColumns)) << "row line " << line;
            ASSERT_EQ(map.values[line].size(), static_cast<size_t>(kColumns)) << "row line " << line;
            for (int col = 0; col < kColumns; ++col) {
                int kind = map.kinds[line][col], value = map.values[line][col];
                EXPECT_TRUE(kind >= 0 && kind <= 24 && kind != 14 && kind != 15) << "kind " << kind;
                // Only numbered blocks carry a durability of their own.
                if (!isNumbered(kind)) {
                    EXPECT_EQ(value, 0) << "kind " << kind << " line " << line;
                }
                breakable += isBreakable(kind);
            }
        }
        EXPECT_GT(breakable, 0);
    }
}

TEST_F(GeneratedFiles, NoBlockIsWalledOffByIron) {
    for (const std::string& name : mapNames()) {
        std::string fault;
        ParsedMap parsed;
        ASSERT_TRUE(parseMap(readFile(*dir_ / name), parsed, fault)) << name << ": " << fault;
        EXPECT_TRUE(isWinnable(toStageMap(parsed))) << name;
    }
}

TEST_F(GeneratedFiles, RuleFileListsStagesOneToAThousandInOrder) {
    std::vector<std::string> lines;
    std::string fault;
    ASSERT_TRUE(splitCrLf(readFile(*dir_ / "gamedata_savelv.txt"), lines, fault)) << fault;
    ASSERT_EQ(lines.size(), static_cast<size_t>(kRuleCount));
    for (int stage = 1; stage <= kRuleCount; ++stage) {
        const std::string& line = lines[static_cast<size_t>(stage - 1)];
        int number = 0, balls = -1, base = -1, step = -1, perTurn = -1, consumed = 0;
        // %n stores how many characters were read without adding to the result, so 5 stands for
        // the five numbers. It is reached only if the final comma is there; otherwise consumed
        // stays 0, and the length check below catches that as well as any trailing text.
        ASSERT_EQ(std::sscanf(line.c_str(), "stageinfo%d=%d,%d,%d,%d,%n", &number, &balls, &base, &step,
                              &perTurn, &consumed),
                  5)
            << line;
        EXPECT_EQ(static_cast<size_t>(consumed), line.size()) << line;
        EXPECT_EQ(number, stage);
        EXPECT_GE(balls, 1);
        EXPECT_GE(base, 0);
        EXPECT_GE(step, 0);
        EXPECT_EQ(perTurn, 1);
    }
}

// Every stage, with the rule the game plays it with, leaves its blocks the
// volleys they need before they reach the bottom line.
TEST_F(GeneratedFiles, EveryStageFitsItsTimeBudget) {
    std::vector<std::string> lines;
    std::string fault;
    ASSERT_TRUE(splitCrLf(readFile(*dir_ / "gamedata_savelv.txt"), lines, fault)) << fault;
    ASSERT_EQ(lines.size(), static_cast<size_t>(kRuleCount));
    std::vector<Rule> rules;
    for (const std::string& line : lines) {
        Rule rule;
        int number = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "stageinfo%d=%d,%d,%d,%d,", &number, &rule.balls,
                              &rule.baseDurability, &rule.durabilityStep, &rule.rowsPerTurn),
                  5)
            << line;
        rules.push_back(rule);
    }
    // The tutorial stages are left out of the budget. ruleStageOf gives a rule number that counts
    // from 1, hence the minus one for the vector.
    for (int stage = kTutorialStages + 1; stage <= kStageCount; ++stage) {
        std::string name = "mapdata" + std::to_string(stage) + ".txt";
        ParsedMap parsed;
        ASSERT_TRUE(parseMap(readFile(*dir_ / name), parsed, fault)) << name << ": " << fault;
        const Rule& rule = rules[static_cast<size_t>(ruleStageOf(stage) - 1)];
        // The excess is the hits the blocks need divided by the hits the volleys can give, so 1.0
        // is just enough. The small margin absorbs rounding.
        EXPECT_LE(timeBudgetExcess(toStageMap(parsed), rule), 1.0 + 1e-9) << name;
    }
}

TEST_F(GeneratedFiles, TwoRunsWriteIdenticalBytes) {
    // The second run is a process of its own with another output folder, so output that depends on
    // the time, on addresses or on the path can show up as a difference.
    fs::path second = runGenerator("b");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(*dir_)) {
        ++files;
        fs::path other = second / entry.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        // Compared inside EXPECT_TRUE so that a difference names the file instead of printing both
        // contents.
        EXPECT_TRUE(readFile(entry.path()) == readFile(other)) << entry.path().filename();
    }
    // One file for each stage, one for each hundred-ball map, and the rule file.
    EXPECT_EQ(files, static_cast<size_t>(kStageCount + 1 + kHundredBallMaps));
    fs::remove_all(second);
}

// Stage n of the first ten shows block family n and nothing a player has not met.
TEST_F(GeneratedFiles, TutorialStagesIntroduceOneFamilyEach) {
    for (int stage = 1; stage <= kTutorialStages; ++stage) {
        ParsedMap map = load("mapdata" + std::to_string(stage) + ".txt");
        bool shown = false;
        for (const auto& row : map.kinds)
            for (int kind : row) {
                // Earlier families may come back, later ones may not; the check on shown below
                // adds that the stage's own family appears at least once.
                EXPECT_LE(familyOf(kind), stage) << "stage " << stage << " kind " << kind;
                shown |= familyOf(kind) == stage;
            }
        EXPECT_TRUE(shown) << "stage " << stage;
    }
}

// ---------------------------------------------------------------------------
// The time budget on one-row fixtures: ten balls, every block 10 hits.

TEST(TimeBudget, WeighsBlocksByTheVolleysThatCanHurtThem) {
    struct Case {
        const char* what;
        int row, kind, count;
        double excess;
    };
    // By the expected values, a block on row 0 is open to two volleys and one on row 1 to three,
    // and a volley gives kHitsPerBallEarly hits for each of the ten balls.
    const double twoVolleys = 10 * (2 * kHitsPerBallEarly), threeVolleys = 10 * (3 * kHitsPerBallEarly);
    // The numerators are hits: a full row needs 11 x 10 = 110, a double 2 x 10 = 20, and the blind
    // block's 10 count three times because it misses two volleys of three.
    const Case cases[] = {
        {"one plain block on the bottom row", 0, kNormal, 1, 10 / twoVolleys},
        {"a full bottom row", 0, kNormal, 11, 110 / twoVolleys},
        {"a double needs twice the hits", 0, kDouble, 1, 20 / twoVolleys},
        {"a blind block is open once in three volleys", 1, kBlind, 1, 30 / threeVolleys},
        {"bolted blocks never reach the bottom", 0, kBoltNormal, 11, 0.0},
        {"iron neither", 0, kIron, 3, 0.0},
    };
    const Rule rule{10, 9, 0, 1};
    for (const Case& c : cases) {
        StageMap map(kInitialRows);
        for (int col = 0; col < c.count; ++col) map.at(col, c.row).kind = c.kind;
        EXPECT_NEAR(timeBudgetExcess(map, rule), c.excess, 1e-9) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The reachability check on small fixtures, drawn top row first.

StageMap drawn(const std::vector<std::string>& art) {
    // Each string must have at least kColumns characters. Letters other than # and o become empty
    // cells, and only the kind of a cell is set.
    StageMap map(static_cast<int>(art.size()));
    for (size_t line = 0; line < art.size(); ++line)
        for (int col = 0; col < kColumns; ++col)
            map.at(col, map.rows() - 1 - static_cast<int>(line)).kind = art[line][col] == '#'   ? kIron
                                                                        : art[line][col] == 'o' ? kNormal
                                                                                                : kEmpty;
    return map;
}

const std::vector<std::string> kBlank(kInitialRows, "...........");

// The keys count rows from the bottom, from 0 to kInitialRows - 1, as StageMap does, so the row
// numbers in the fixtures can be used directly with kind(col, row).
std::vector<std::string> withRows(std::map<int, std::string> rowsFromBottom) {
    std::vector<std::string> art = kBlank;
    for (const auto& [row, text] : rowsFromBottom) art[static_cast<size_t>(kInitialRows - 1 - row)] = text;
    return art;
}

TEST(Reachability, FindsSealedFieldCells) {
    struct Case {
        const char* what;
        std::vector<std::string> art;
        bool winnable;
    };
    // The full iron row has no block above it and still fails, so empty cells must be reachable as
    // well as blocks. In the corner case each gap of row 2 lies under iron of row 3, which shows
    // that there is no way through diagonally.
    const Case cases[] = {
        {"open field", withRows({{3, "..o.#.o...."}}), true},
        {"a full iron row seals everything above it", withRows({{2, "###########"}}), false},
        {"a one-cell gap keeps it open", withRows({{2, "#####.#####"}}), true},
        {"iron touching only at corners still seals", withRows({{2, "#.#.#.#.#.#"}, {3, ".#.#.#.#.#."}}),
         false},
        {"an iron box around a block", withRows({{2, "...###....."}, {3, "...#o#....."}, {4, "...###....."}}),
         false},
        {"iron above the highest iron row", withRows({{kHighestIronRow + 1, "....#......"}}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isWinnable(drawn(c.art)), c.winnable) << c.what;
}

TEST(Reachability, RepairOpensTheFewestWallsNeeded) {
    StageMap boxed = drawn(withRows({{2, "...###....."}, {3, "...#o#....."}, {4, "...###....."}}));
    EXPECT_EQ(repairIron(boxed), 1);
    EXPECT_TRUE(isWinnable(boxed));
    EXPECT_EQ(boxed.kind(4, 3), kNormal);  // the block inside is kept

    StageMap doubleWall = drawn(withRows({{2, "###########"}, {3, "###########"}}));
    // The two openings must share a column, since gaps that touch only at a corner would leave the
    // field sealed.
    EXPECT_EQ(repairIron(doubleWall), 2);
    EXPECT_TRUE(isWinnable(doubleWall));

    StageMap sound = drawn(withRows({{2, "#####.#####"}}));
    StageMap before = sound;
    EXPECT_EQ(repairIron(sound), 0);
    // A map that needs no repair must come back unchanged, not merely with a count of 0.
    EXPECT_EQ(sound, before);
}

}  // namespace
