/*
 * Turns map files, the rule file and random draws into plain block entries that a board can be
 * filled from. Loading goes through the m_aMapData of hGameControl: a load replaces those cells,
 * and the stock builders then read them backwards into one queue per column. The current game mode
 * and stage number come from the same shared object, so they must be set before a load. Classic
 * rows use no map; they depend on the turn, two counters the caller keeps between calls, and a
 * random source.
 */
#include "game/LevelSource.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/mapRuleInfo.h"
#include "progress/hGameControl.h"

namespace {

// Block kinds the generator and the map stocks name.
constexpr int kKindNormal = 1;
constexpr int kKindDouble = 2;
// The generator adds 0 to 3 to this, giving kinds 3 to 6, so the four values below kKindRayH must
// stay together.
constexpr int kKindTriangleFirst = 3;
constexpr int kKindRayH = 7;
constexpr int kKindRayV = 8;
constexpr int kKindAddBall = 21;

constexpr int kFirstProbedStage = 3000;
constexpr int kLastHundredBallMap = 10;

// 10 + 20 + ... + 10 n: the combo points of breaking n blocks in one volley.
int comboPoints(int blocks) {
    // The product of two neighbouring numbers is even, so halving is exact: 4 blocks give 10 * 4 *
    // 5 / 2 = 100.
    return blocks > 0 ? 10 * blocks * (blocks + 1) / 2 : 0;
}

// Replaces hGameControl's m_aMapData with the named map; empty when refused.
bool loadMapFile(const std::string& name) {
    hGameControl* control = hGameControl::getInstance();
    // Cleared before reading, so a refused map leaves no cells of the previous one behind for a
    // later start without loading.
    control->m_aMapData.clear();
    std::optional<MapData> map = MapReader::readMap(name);
    if (!map) return false;
    control->m_aMapData = std::move(map->cells);
    return true;
}

// Needs 11 * 11 = 121 cells, enough for the rows placed at the start. This matters mostly when no
// load precedes it, since m_aMapData may then be empty.
bool isStartable(const std::vector<MapCell>& cells) {
    return cells.size() >= static_cast<std::size_t>(kMapColumns * kMapMinRows);
}

}  // namespace

namespace LevelSource {

bool loadMapData(int stage) {
    const bool hundredBall = hGameControl::getInstance()->m_nGameMode == eGameMode_100Ball;
    return loadMapFile(hundredBall ? MapReader::hundredBallMapName(stage) : MapReader::stageMapName(stage));
}

namespace {
std::string& ruleFolder() {
    // Built on first use and shared by the setter, the getter and saving. The getter hands out a
    // reference, so a later change of folder shows through it.
    static std::string folder;
    return folder;
}
}  // namespace

void setStageRuleFolder(const std::string& dir) {
    // The trailing slash is needed because saveStageRule joins folder and file name directly. An
    // empty folder stays empty, which is the mark for saving being off.
    ruleFolder() = dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

const std::string& stageRuleFolder() {
    return ruleFolder();
}

// High stages share entries: saving stage 1234 writes entry 1234 % 500 + 500 = 734, which changes
// stage 734 as well.
bool saveStageRule(int stage, const mapRuleInfo& rule) {
    const int ruleStage = ruleStageOf(stage);
    if (ruleFolder().empty()) {
        engine::logError("[kyx] stage rule %d not saved: no rule folder (--edit-stages DIR)", ruleStage);
        return false;
    }
    engine::FileUtil& files = engine::FileUtil::instance();
    const std::string name = MapReader::stageRuleFileName();
    const bool known = files.isFileExist(name);
    // A missing file starts from empty text, but one that exists and cannot be read stops the
    // save. Treating it as empty would write a file holding this single entry and lose the others.
    const std::optional<std::string> text = known ? files.readText(name, engine::FileUtil::kMaxDocumentBytes)
                                                  : std::optional<std::string>(std::string());
    if (!text) {
        engine::logError("[kyx] stage rule %d not saved: the rule file %s cannot be read", ruleStage,
                         name.c_str());
        return false;
    }
    const StageRule values{rule.m_nInitBall, rule.m_nInitDurability, rule.m_nDurabilityStep,
                           rule.m_nRowsPerTurn};
    const std::string path = ruleFolder() + name;
    std::error_code ec;
    // The file name carries a map/ subfolder that may not exist yet. The error code is not checked
    // here; without the folder the write below fails and returns false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!files.writeFileAtomic(path, MapReader::withStageRule(*text, ruleStage, values))) return false;
    engine::logf("[kyx] stage rule %d saved to %s: %d,%d,%d,%d", ruleStage, path.c_str(), values.initBall,
                 values.initDurability, values.durabilityStep, values.rowsPerTurn);
    return true;
}

mapRuleInfo* loadStageLv(int stage) {
    const int ruleStage = ruleStageOf(stage);
    const std::optional<std::string> text = engine::FileUtil::instance().readText(
        MapReader::stageRuleFileName(), engine::FileUtil::kMaxDocumentBytes);
    if (!text || text->empty()) return nullptr;
    const std::optional<StageRule> values = MapReader::parseStageRule(*text, ruleStage);
    if (!values) return nullptr;
    // Created after parsing has succeeded, and just four fields are overwritten, so everything
    // else keeps what create() set.
    mapRuleInfo* rule = mapRuleInfo::create();
    rule->m_nInitBall = values->initBall;
    rule->m_nInitDurability = values->initDurability;
    rule->m_nDurabilityStep = values->durabilityStep;
    rule->m_nRowsPerTurn = values->rowsPerTurn;
    return rule;
}

int getMaxStage() {
    hGameControl* control = hGameControl::getInstance();
    // Zero means not probed yet. Probing stops at the first missing number, so a gap hides later
    // maps: with 3000, 3001 and 3003 present the result is 3001.
    if (control->m_nMaxStage == 0) {
        int stage = kFirstProbedStage;
        while (engine::FileUtil::instance().isFileExist(MapReader::stageMapName(stage))) ++stage;
        control->m_nMaxStage = stage - 1;
    }
    return control->m_nMaxStage;
}

ColumnStocks stocksFromMap(const std::vector<MapCell>& cells, int cols, int initDurability,
                           int durabilityStep) {
    ColumnStocks stocks(static_cast<std::size_t>(std::max(cols, 0)));
    // Must come before the loop, which divides by cols.
    if (cols <= 0) return stocks;
    const int count = static_cast<int>(cells.size());
    for (int i = 0; i < count; ++i) {
        const int n = count - 1 - i;
        const MapCell& cell = cells[n];
        // i / cols counts rows from the bottom. With 121 cells, 11 columns, initDurability 5 and
        // step 2, a zero cell in the last row gets 5 + 0 + 1 = 6 and one in the row above 5 + 2 +
        // 1 = 8. A nonzero value is taken as it is.
        const int durability =
            cell.m_nValue != 0 ? cell.m_nValue : initDurability + (i / cols) * durabilityStep + 1;
        stocks[n % cols].push_back(StockEntry{cell.m_eKind, durability});
    }
    return stocks;
}

std::optional<ColumnStocks> getStageInfo(int stage, bool load, const mapRuleInfo& rule, int cols) {
    if (load && !loadMapData(stage)) return std::nullopt;
    const std::vector<MapCell>& cells = hGameControl::getInstance()->m_aMapData;
    if (!isStartable(cells)) {
        engine::logError("[kyx] stage %d has no map loaded to start from", stage);
        return std::nullopt;
    }
    return stocksFromMap(cells, cols, rule.m_nInitDurability, rule.m_nDurabilityStep);
}

std::optional<ColumnStocks> get100BallInfo(const mapRuleInfo& rule, int cols) {
    hGameControl* control = hGameControl::getInstance();
    int chosen = 0;
    bool firstMapRefused = false;
    // From stage 4 with map 4 missing, 5 broken and 6 readable, map 6 is loaded and m_nNowStage
    // becomes 6. A start above 10 skips the loop and falls back to map 1.
    for (int i = std::max(control->m_nNowStage, 0); i <= kLastHundredBallMap; ++i) {
        // Missing numbers are skipped quietly; a present but broken map is
        // logged by the reader and skipped too.
        if (!engine::FileUtil::instance().isFileExist(MapReader::hundredBallMapName(i))) continue;
        if (i == 0) break;  // there is no map 0 to play: map 1 stands in
        if (loadMapFile(MapReader::hundredBallMapName(i))) {
            chosen = i;
            break;
        }
        // Remembers that map 1 was already refused, so the fallback does not read it and log the
        // refusal a second time.
        firstMapRefused = firstMapRefused || i == 1;
    }
    if (chosen == 0) {
        control->m_nNowStage = 1;
        if (firstMapRefused || !loadMapFile(MapReader::hundredBallMapName(1))) return std::nullopt;
    } else {
        control->m_nNowStage = chosen;
    }
    return stocksFromMap(control->m_aMapData, cols, rule.m_nInitDurability, rule.m_nDurabilityStep);
}

int startRows(int gameMode) {
    return gameMode == eGameMode_Classic7 || gameMode == eGameMode_Classic11 ? 1 : kMapMinRows;
}

std::vector<int> initialFillRows(int rows, int boardRows) {
    std::vector<int> result;
    // With 11 rows on a board of 14 this gives rows 3 to 13; asking for more rows than the board
    // has starts at row 0.
    for (int row = std::max(boardRows - rows, 0); row < boardRows; ++row) result.push_back(row);
    return result;
}

ClassicRow getClassicInfo(int turn, int cols, int& bombCounter, int& doubleCounter) {
    return getClassicInfo(turn, cols, bombCounter, doubleCounter, engine::Random::instance());
}

// The order and number of random draws decide the row, so adding, removing or moving one changes
// what a given random sequence produces.
ClassicRow getClassicInfo(int turn, int cols, int& bombCounter, int& doubleCounter, engine::Random& random) {
    ++bombCounter;
    ++doubleCounter;
    const int maxBlocks = std::min(turn / 20 + 7, 10);

    // A line bomb every fourth or fifth row.
    bool bomb = false;
    if (bombCounter > 4 || (bombCounter == 4 && random.range(0, 1) == 0)) {
        bomb = true;
        bombCounter = 0;
    }

    std::vector<int> kinds = {kKindAddBall};
    if (bomb) kinds.push_back(random.range(0, 100) < 30 ? kKindRayV : kKindRayH);

    // A coin toss on the fourth and fifth call since the last reset, certain on the sixth. The
    // counter resets even when the draw below yields no doubles, which can happen before turn 50.
    if (doubleCounter > 3 && (doubleCounter > 5 || random.range(0, 1) == 0)) {
        doubleCounter = 0;
        const int doubles = std::min(random.range(0, 1) + turn / 50, 4);
        kinds.insert(kinds.end(), static_cast<std::size_t>(std::max(doubles, 0)), kKindDouble);
    }

    const int listed = static_cast<int>(kinds.size());
    if (listed < maxBlocks) {
        const int minBlocks = std::min(turn / 30 + 4, 7);
        // Tops the list up to a total between minBlocks and maxBlocks. On turn 1 with one entry
        // listed, the limits are 4 and 7, so 3 to 6 blocks are added.
        int blocks = minBlocks < listed ? random.range(0, maxBlocks - listed)
                                        : random.range(0, maxBlocks - minBlocks) + (minBlocks - listed);
        if (blocks == 0) blocks = cols >= listed ? 1 : 0;
        for (int i = 0; i < blocks; ++i)
            kinds.push_back(random.range(0, 100) < 66 ? kKindNormal
                                                      : kKindTriangleFirst + random.range(0, 3));
    }

    ClassicRow row(static_cast<std::size_t>(std::max(cols, 0)));
    std::vector<int> freeColumns;
    for (int col = 0; col < cols; ++col) freeColumns.push_back(col);
    // List order is priority: on a narrow board the columns may run out, and the plain blocks at
    // the end are dropped before the extra ball, bomb and doubles.
    for (int kind : kinds) {
        if (freeColumns.empty()) break;
        if (freeColumns.size() == 1) {
            // The last free column goes to this entry and the rest of the list gets none.
            row[freeColumns.front()] = StockEntry{kind, turn};
            break;
        }
        const int pick = random.range(0, static_cast<int>(freeColumns.size()) - 1);
        row[freeColumns[pick]] = StockEntry{kind, turn};
        freeColumns.erase(freeColumns.begin() + pick);
    }
    return row;
}

// Adds the board's share to an average row score for each stock depth holding breakables. With 20
// on the board and 15 waiting over 2 depths, 12 blocks give 780, 15 / 2 = 7 blocks give 280, and
// the target is 2 * 280 + 780 = 1340.
int getTargetScore(int boardBreakables, const std::vector<std::vector<bool>>& stockBreakable) {
    int waiting = 0;
    int depthsWithBlocks = 0;
    const std::size_t depth = stockBreakable.empty() ? 0 : stockBreakable.front().size();
    for (std::size_t i = 0; i < depth; ++i) {
        int atDepth = 0;
        for (const std::vector<bool>& column : stockBreakable)
            if (i < column.size() && column[i]) ++atDepth;
        waiting += atDepth;
        if (atDepth > 0) ++depthsWithBlocks;
    }
    // 60 % of the board broken in one volley, integer arithmetic so it floors exactly.
    const int boardScore = comboPoints(boardBreakables * 6 / 10);
    const int rowScore = depthsWithBlocks > 0 ? comboPoints(waiting / depthsWithBlocks) : 0;
    return depthsWithBlocks * rowScore + boardScore;
}

}  // namespace LevelSource
