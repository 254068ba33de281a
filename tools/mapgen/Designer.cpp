#include "Designer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "Kinds.h"
#include "Pcg32.h"
#include "Reach.h"

namespace mapgen {

namespace {

// ---------------------------------------------------------------------------
// Hand-drawn tutorial stages. One string per row, top row first, one
// character per column.

int kindOfGlyph(char glyph) {
    switch (glyph) {
        case '.':
            return kEmpty;
        case 'o':
            return kNormal;
        case 'D':
            return kDouble;
        case 'L':
            return kTriBL;  // the filled half sits lower left
        case 'J':
            return kTriBR;
        case '7':
            return kTriTR;
        case 'F':
            return kTriTL;
        case '-':
            return kRayH;
        case '|':
            return kRayV;
        case '*':
            return kFireBomb;
        case 'B':
            return kBoltNormal;
        case 'x':
            return kBlind;
        case 'X':
            return kBlindInv;
        case '#':
            return kIron;
        case '+':
            return kAddBall1;
        case '%':
            return kAddBall2;
        case '&':
            return kAddBall3;
        case '?':
            return kRandom;
        default:
            throw std::logic_error(std::string("unknown map glyph '") + glyph + "'");
    }
}

struct DrawnStage {
    Rule rule;
    std::array<const char*, kInitialRows> art;
};

// Each stage shows its new kind where it cannot be missed and leaves two
// empty rows at the bottom, so a beginner has time to learn what it does.
// clang-format off
const std::array<DrawnStage, kTutorialStages> kDrawnStages = {{
    // 1: plain blocks, one hit each: a smile.
    {{4, 0, 0, 1},
     {
         "...........",
         "...........",
         "...........",
         "..o.....o..",
         "..o.....o..",
         "...........",
         ".o.......o.",
         "..o.....o..",
         "...ooooo...",
         "...........",
         "...........",
     }},
    // 2: triangles turn a ball aside: a diamond with sloped faces.
    {{5, 0, 0, 1},
     {
         "...........",
         "...........",
         "...........",
         "....JoL....",
         "...JoooL...",
         "..JoooooL..",
         "..7oooooF..",
         "...7oooF...",
         "....7oF....",
         "...........",
         "...........",
     }},
    // 3: doubles show twice the number: a bar of them in a frame.
    {{6, 1, 0, 1},
     {
         "...........",
         "...........",
         "...........",
         "...ooooo...",
         "..oDDDDDo..",
         "...ooooo...",
         "...........",
         ".D.......D.",
         "...........",
         "...........",
         "...........",
     }},
    // 4: line bombs hit their whole row or column on every touch.
    {{6, 1, 0, 1},
     {
         "...........",
         "...........",
         "o.........o",
         "o.ooo-ooo.o",
         "o.........o",
         "|.ooo-ooo.|",
         "...........",
         "...ooooo...",
         "...........",
         "...........",
         "...........",
     }},
    // 5: add-ball pickups inside an arch.
    {{5, 2, 0, 1},
     {
         "...........",
         "...........",
         "..ooooooo..",
         ".oo.....oo.",
         ".o..+.%..o.",
         ".o.......o.",
         "...&...+...",
         "...........",
         "...........",
         "...........",
         "...........",
     }},
    // 6: a fire bomb clears its row when it breaks.
    {{8, 2, 0, 1},
     {
         "...........",
         "...........",
         "ooooo*ooooo",
         "...........",
         ".oooo*oooo.",
         "...........",
         "..ooo*ooo..",
         "....+.+....",
         "...........",
         "...........",
         "...........",
     }},
    // 7: blind blocks close every other turn, the two kinds in turn.
    {{8, 2, 0, 1},
     {
         "...........",
         "...........",
         "..xXxXxXx..",
         "...........",
         "..XxXxXxX..",
         "...........",
         "...ooooo...",
         "....+.+....",
         "...........",
         "...........",
         "...........",
     }},
    // 8: bolted blocks stay put and hold up what sits on them.
    {{8, 2, 0, 1},
     {
         "...........",
         ".ooo...ooo.",
         ".ooo...ooo.",
         ".BBB...BBB.",
         "...........",
         "....ooo....",
         "....BBB....",
         "...+...+...",
         "...........",
         "...........",
         "...........",
     }},
    // 9: iron never breaks: a funnel that leads the balls up the middle.
    {{9, 2, 0, 1},
     {
         "..ooooooo..",
         "..ooooooo..",
         "...........",
         "##.......##",
         ".##.....##.",
         "..##...##..",
         "....+.+....",
         "...........",
         "...........",
         "...........",
         "...........",
     }},
    // 10: random deflectors send a ball off in a new direction.
    {{10, 2, 0, 1},
     {
         "ooooooooooo",
         ".ooooooooo.",
         "...........",
         "..?.....?..",
         "...........",
         ".....?.....",
         "...+...+...",
         "...........",
         "...........",
         "...........",
         "...........",
     }},
}};
// clang-format on

StageMap drawnMap(const DrawnStage& drawn) {
    StageMap map(kInitialRows);
    for (int line = 0; line < kInitialRows; ++line) {
        std::string_view text = drawn.art[static_cast<size_t>(line)];
        if (text.size() != static_cast<size_t>(kColumns))
            throw std::logic_error("map art row of wrong width");
        for (int col = 0; col < kColumns; ++col)
            map.at(col, kInitialRows - 1 - line).kind = kindOfGlyph(text[static_cast<size_t>(col)]);
    }
    return map;
}

// ---------------------------------------------------------------------------
// The curve. Within every ten stages the pressure rises to a peak on the
// tenth and drops right after; a smaller dip sits at the sixth.

constexpr std::array<double, 10> kCycle = {1.2, 0.7, 0.85, 0.95, 1.0, 1.1, 0.8, 0.95, 1.0, 1.05};

bool isBreather(int stage) {
    return stage % 10 == 1 || stage % 10 == 6;
}
bool isPeak(int stage) {
    return stage % 10 == 0;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * std::clamp(t, 0.0, 1.0);
}

// Durability relative to the ball count, before the cycle.
double trend(int stage) {
    if (stage <= 300) return lerp(0.3, 0.6, (stage - 10) / 290.0);
    return lerp(0.6, 0.8, (stage - 300) / 700.0);
}

int ballsOf(int stage) {
    return 5 + stage / 10;
}

int rowsOf(int stage) {
    int rows = stage <= 1000 ? 11 + (stage - 10) / 100 : 20 + (stage - 1000) / 500;
    if (isBreather(stage)) rows -= 2;
    if (isPeak(stage)) rows += 1;
    return std::clamp(rows, kInitialRows, 24);
}

// ---------------------------------------------------------------------------
// Shape bands: roles on an 11-wide strip, row 0 at the bottom.

enum Role : std::uint8_t { kGap = 0, kBody = 1, kAccent = 2, kWall = 3 };

struct Band {
    int rows = 0;
    bool symmetric = true;
    std::vector<std::uint8_t> roles;

    explicit Band(int height, bool mirrored = true)
        : rows(height), symmetric(mirrored), roles(static_cast<size_t>(height) * kColumns, kGap) {}
    std::uint8_t& at(int col, int row) { return roles[static_cast<size_t>(row) * kColumns + col]; }
};

Band diamond(int rows, Pcg32& rng) {
    Band band(rows);
    int radius = std::min(5, (rows - 1) / 2);
    int centre = rows / 2;
    bool hollow = rng.chance(1, 2);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            int d = std::abs(col - 5) + std::abs(row - centre);
            if (d == radius)
                band.at(col, row) = kAccent;
            else if (d < radius && !(hollow && d < radius - 1))
                band.at(col, row) = kBody;
        }
    return band;
}

// Concentric frames, each with a door at the bottom so the inside is open.
Band rings(int rows, Pcg32&) {
    Band band(rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            int depth = std::min({col, kColumns - 1 - col, row, rows - 1 - row});
            if (depth % 2 != 0) continue;
            bool door = col == 5 && row <= depth;
            if (!door) band.at(col, row) = depth == 0 ? kAccent : kBody;
        }
    return band;
}

// Three letters, three columns each, one column apart.
constexpr std::array<std::array<const char*, 5>, 26> kFont = {{
    {"010", "101", "111", "101", "101"}, {"110", "101", "110", "101", "110"},
    {"011", "100", "100", "100", "011"}, {"110", "101", "101", "101", "110"},
    {"111", "100", "110", "100", "111"}, {"111", "100", "110", "100", "100"},
    {"011", "100", "101", "101", "011"}, {"101", "101", "111", "101", "101"},
    {"111", "010", "010", "010", "111"}, {"001", "001", "001", "101", "010"},
    {"101", "101", "110", "101", "101"}, {"100", "100", "100", "100", "111"},
    {"101", "111", "111", "101", "101"}, {"110", "101", "101", "101", "101"},
    {"010", "101", "101", "101", "010"}, {"110", "101", "110", "100", "100"},
    {"010", "101", "101", "110", "011"}, {"110", "101", "110", "101", "101"},
    {"011", "100", "010", "001", "110"}, {"111", "010", "010", "010", "010"},
    {"101", "101", "101", "101", "111"}, {"101", "101", "101", "101", "010"},
    {"101", "101", "111", "111", "101"}, {"101", "101", "010", "101", "101"},
    {"101", "101", "010", "010", "010"}, {"111", "001", "010", "100", "111"},
}};

constexpr std::array<const char*, 32> kWords = {"WIN", "TOP", "ACE", "ZAP", "POW", "FUN", "YES", "JOY",
                                                "MAX", "HIT", "AIM", "BOX", "ORB", "SKY", "RUN", "GEM",
                                                "KEY", "ZIG", "ZAG", "HOP", "BIG", "WOW", "SUN", "FOX",
                                                "OWL", "BEE", "CUP", "ART", "TEN", "GOD", "RAY", "VOW"};

Band word(int rows, Pcg32& rng) {
    Band band(rows, false);
    std::string_view text = kWords[rng.below(kWords.size())];
    int top = std::min(rows - 1, 4 + (rows - 5) / 2);
    for (int letter = 0; letter < 3; ++letter) {
        const auto& glyph = kFont[static_cast<size_t>(text[static_cast<size_t>(letter)] - 'A')];
        for (int line = 0; line < 5; ++line)
            for (int x = 0; x < 3; ++x)
                if (glyph[static_cast<size_t>(line)][x] == '1' && top - line >= 0)
                    band.at(letter * 4 + x, top - line) = line == 0 ? kAccent : kBody;
    }
    return band;
}

// One period of a sine in 32 steps, in thousandths: a table rather than the
// maths library so that the shapes cannot depend on how a platform rounds.
constexpr std::array<int, 32> kSine = {0,    195,  383,   556,  707,  831,  924,  981,  1000, 981,  924,
                                       831,  707,  556,   383,  195,  0,    -195, -383, -556, -707, -831,
                                       -924, -981, -1000, -981, -924, -831, -707, -556, -383, -195};

// A ribbon two blocks thick; neighbouring columns overlap so it reads as one line.
Band wave(int rows, Pcg32& rng) {
    Band band(rows, false);
    int phase = rng.range(0, 11) * 3;
    int amplitude = std::max(2, rows - 3);  // in half rows
    int previous = -1;
    for (int col = 0; col < kColumns; ++col) {
        int offset = amplitude * kSine[static_cast<size_t>((col * 3 + phase) % 32)];  // half rows × 1000
        int crest = ((rows - 2) * 1000 + offset + 1000) / 2000;  // nearest row; never negative
        int low = previous < 0 ? crest : std::min(crest, previous + 1);
        int high = previous < 0 ? crest + 1 : std::max(crest + 1, previous);
        for (int row = low; row <= high; ++row)
            if (row >= 0 && row < rows) band.at(col, row) = row == high ? kAccent : kBody;
        previous = crest;
    }
    return band;
}

// Lanes between walls with a crossing every few rows.
Band corridors(int rows, Pcg32& rng) {
    Band band(rows);
    int crossing = rng.range(3, 4);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            bool wallColumn = col == 2 || col == 8;
            if (wallColumn) {
                if (row % crossing != 1) band.at(col, row) = kWall;
            } else if (row % 2 == 0 && col != 5) {
                band.at(col, row) = (col == 0 || col == 10) ? kAccent : kBody;
            }
        }
    return band;
}

Band checker(int rows, Pcg32&) {
    Band band(rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col)
            if ((col + row) % 2 == 0) band.at(col, row) = (col == 5 || row == rows / 2) ? kAccent : kBody;
    return band;
}

// Arrow heads pointing up.
Band chevrons(int rows, Pcg32&) {
    Band band(rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            int phase = ((row - std::abs(col - 5)) % 4 + 4) % 4;
            if (phase == 0)
                band.at(col, row) = kAccent;
            else if (phase == 1)
                band.at(col, row) = kBody;
        }
    return band;
}

Band pyramid(int rows, Pcg32& rng) {
    Band band(rows);
    bool stepped = rng.chance(1, 2);
    for (int row = 0; row < rows; ++row) {
        int half = 5 - row * 5 / std::max(1, rows - 1);
        for (int col = 5 - half; col <= 5 + half; ++col)
            band.at(col, row) = (row == 0 || (stepped && row % 3 == 0)) ? kAccent : kBody;
    }
    return band;
}

Band pillars(int rows, Pcg32& rng) {
    Band band(rows);
    std::array<int, 3> heights = {rng.range(2, rows), rng.range(2, rows), rng.range(2, rows)};
    const int columns[5] = {1, 3, 5, 7, 9};
    for (int i = 0; i < 5; ++i) {
        int height = heights[static_cast<size_t>(std::min(i, 4 - i))];
        for (int row = 0; row < height; ++row)
            band.at(columns[i], row) = row == height - 1 ? kAccent : (row == 0 ? kWall : kBody);
    }
    return band;
}

Band heart(int rows, Pcg32&) {
    constexpr std::array<const char*, 8> kHeart = {".oo...oo.", "oooo.oooo", "ooooooooo", "ooooooooo",
                                                   ".ooooooo.", "..ooooo..", "...ooo...", "....o...."};
    Band band(rows);
    for (int line = 0; line < 8 && line < rows; ++line)
        for (int x = 0; x < 9; ++x)
            if (kHeart[static_cast<size_t>(line)][x] == 'o')
                band.at(x + 1, rows - 1 - line) = line == 0 || line == 7 ? kAccent : kBody;
    return band;
}

Band circle(int rows, Pcg32&) {
    Band band(rows);
    double cy = (rows - 1) / 2.0, radius = std::min(5.0, cy + 0.5);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < kColumns; ++col) {
            double dx = col - 5.0, dy = row - cy, d2 = dx * dx + dy * dy;
            auto within = [d2](double r) { return d2 <= r * r; };
            if (within(radius) && !within(radius - 1.2))
                band.at(col, row) = kAccent;
            else if (within(radius - 2.2) && !within(radius - 3.4))
                band.at(col, row) = kBody;
        }
    return band;
}

using Motif = Band (*)(int, Pcg32&);
struct MotifEntry {
    Motif make;
    int minRows;
};
constexpr std::array<MotifEntry, 11> kMotifs = {{{diamond, 5},
                                                 {rings, 5},
                                                 {word, 5},
                                                 {wave, 4},
                                                 {corridors, 4},
                                                 {checker, 3},
                                                 {chevrons, 4},
                                                 {pyramid, 4},
                                                 {pillars, 4},
                                                 {heart, 8},
                                                 {circle, 7}}};

// ---------------------------------------------------------------------------
// Painting roles with kinds.

struct Features {
    bool triangles = false, doubles = false, lineBombs = false, pickups = true, fireBombs = false;
    bool blind = false, bolted = false, iron = false, deflectors = false;
};

Features pickFeatures(int stage, Pcg32& rng) {
    Features f;
    int wanted = stage <= 40    ? 1 + (stage % 2)
                 : stage <= 150 ? 2 + (stage % 2)
                                : 2 + static_cast<int>(rng.below(3));
    if (isBreather(stage)) wanted = std::max(1, wanted - 1);
    bool* pool[] = {&f.triangles, &f.doubles, &f.lineBombs, &f.fireBombs,
                    &f.blind,     &f.bolted,  &f.iron,      &f.deflectors};
    for (int i = 0; i < wanted; ++i) *pool[rng.below(std::size(pool))] = true;
    return f;
}

bool isBlock(int kind) {
    return kind != kEmpty && !isSensor(kind);
}

struct Painter {
    StageMap& map;
    Pcg32& rng;
    const Features& f;

    int roleKind(std::uint8_t role, int row) const {
        switch (role) {
            case kBody:
                return kNormal;
            case kAccent:
                if (f.blind)
                    return (f.doubles ? kBlindDouble : kBlind) + row % 2;  // the two phases alternate by row
                if (f.doubles) return kDouble;
                if (f.bolted) return kBoltNormal;
                return kNormal;
            case kWall:
                if (f.iron && row <= kHighestIronRow) return kIron;
                if (f.bolted) return f.doubles ? kBoltDouble : kBoltNormal;
                return kNormal;
            default:
                return kEmpty;
        }
    }

    // Rounds off the outer corners of shapes with triangles.
    void smoothCorners() {
        StageMap before = map;
        auto open = [&](int c, int r) {
            return c >= 0 && c < kColumns && r >= 0 && r < before.rows() && before.kind(c, r) == kEmpty;
        };
        for (int row = 0; row < map.rows(); ++row)
            for (int col = 0; col < kColumns; ++col) {
                if (before.kind(col, row) != kNormal) continue;
                bool up = open(col, row + 1), down = open(col, row - 1);
                bool left = open(col - 1, row), right = open(col + 1, row);
                if (up && down) continue;  // a one-row line stays square
                if (up && left && !right)
                    map.at(col, row).kind = kTriBR;
                else if (up && right && !left)
                    map.at(col, row).kind = kTriBL;
                else if (down && left && !right)
                    map.at(col, row).kind = kTriTR;
                else if (down && right && !left)
                    map.at(col, row).kind = kTriTL;
            }
    }

    int blocksInRow(int row) const {
        int count = 0;
        for (int col = 0; col < kColumns; ++col) count += isBlock(map.kind(col, row));
        return count;
    }

    void placeLineBombs() {
        int placed = 0;
        for (int row = 1; row < map.rows(); row += 1) {
            if (blocksInRow(row) < 5 || map.kind(5, row) == kIron) continue;
            if (placed++ % 3 != 0) continue;
            map.at(5, row) = {kRayH, 0};
        }
        // A vertical one below the fullest column pair.
        int bestCol = -1, bestCount = 2;
        for (int col = 0; col < 5; ++col) {
            int count = 0;
            for (int row = 0; row < map.rows(); ++row) count += isBlock(map.kind(col, row));
            if (count > bestCount) bestCol = col, bestCount = count;
        }
        if (bestCol < 0) return;
        for (int row = 0; row < map.rows(); ++row)
            if (isBlock(map.kind(bestCol, row))) {
                for (int below = row - 1; below >= 0; --below)
                    if (map.kind(bestCol, below) == kEmpty) {
                        map.at(bestCol, below) = {kRayV, 0};
                        map.at(kColumns - 1 - bestCol, below) = {kRayV, 0};
                        return;
                    }
                return;
            }
    }

    void placeFireBombs() {
        int placed = 0;
        for (int row = map.rows() - 1; row >= 0 && placed < 2; --row)
            if (blocksInRow(row) >= 7 && isBreakable(map.kind(5, row))) {
                map.at(5, row) = {kFireBomb, 0};
                ++placed;
                row -= 2;
            }
    }

    // Free cells next to a block, nearer the bottom first.
    std::vector<int> cellsBesideBlocks(int fromRow, int toRow) const {
        std::vector<int> cells;
        for (int row = fromRow; row <= toRow && row < map.rows(); ++row)
            for (int col = 0; col < kColumns; ++col) {
                if (map.kind(col, row) != kEmpty) continue;
                bool beside = (row + 1 < map.rows() && isBlock(map.kind(col, row + 1))) ||
                              (col > 0 && isBlock(map.kind(col - 1, row))) ||
                              (col + 1 < kColumns && isBlock(map.kind(col + 1, row)));
                if (beside) cells.push_back(row * kColumns + col);
            }
        return cells;
    }

    void scatter(int count, int fromRow, int toRow, auto kindFor) {
        std::vector<int> cells = cellsBesideBlocks(fromRow, toRow);
        for (int i = 0; i < count && !cells.empty(); ++i) {
            size_t pick = rng.below(static_cast<std::uint32_t>(cells.size()));
            int cell = cells[pick];
            map.at(cell % kColumns, cell / kColumns) = {kindFor(), 0};
            cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(pick));
        }
    }
};

// Mirrors the left half of the given rows onto the right half.
void mirrorRows(StageMap& map, int fromRow, int toRow) {
    for (int row = fromRow; row <= toRow && row < map.rows(); ++row)
        for (int col = 0; col < kColumns / 2; ++col) {
            Cell left = map.at(col, row);
            left.kind = mirrorKind(left.kind);
            map.at(kColumns - 1 - col, row) = left;
        }
}

int countBreakable(const StageMap& map) {
    int count = 0;
    for (int row = 0; row < map.rows(); ++row)
        for (int col = 0; col < kColumns; ++col) count += isBreakable(map.kind(col, row));
    return count;
}

struct BandPlacement {
    int bottom, rows;
    bool symmetric;
};

// Fills rows from `margin` up with bands and paints them.
StageMap composeMap(int rows, int margin, int bandLimit, const Features& f, Pcg32& rng) {
    StageMap map(rows);
    std::vector<BandPlacement> placements;
    int lastMotif = -1;
    for (int bottom = margin; bottom < rows;) {
        int space = rows - bottom;
        int height = std::min(space, static_cast<int>(rng.range(5, bandLimit)));
        if (space - height < 5) height = space;  // no sliver of a band at the top
        int motif;
        do motif = static_cast<int>(rng.below(kMotifs.size()));
        while (motif == lastMotif || kMotifs[static_cast<size_t>(motif)].minRows > height);
        lastMotif = motif;
        Band band = kMotifs[static_cast<size_t>(motif)].make(height, rng);
        Painter painter{map, rng, f};
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < kColumns; ++col)
                map.at(col, bottom + row).kind = painter.roleKind(band.at(col, row), bottom + row);
        placements.push_back({bottom, height, band.symmetric});
        bottom += height + 1;
    }
    Painter painter{map, rng, f};
    if (f.triangles) painter.smoothCorners();
    if (f.lineBombs) painter.placeLineBombs();
    if (f.fireBombs) painter.placeFireBombs();
    if (f.pickups) {
        int count = std::clamp(rows / 3, 2, 6);
        painter.scatter(count, margin, rows - 1, [&] { return kAddBall1 + static_cast<int>(rng.below(3)); });
    }
    if (f.deflectors)
        painter.scatter(1 + static_cast<int>(rng.below(3)), margin + 1, rows - 1, [] { return kRandom; });
    for (const BandPlacement& p : placements)
        if (p.symmetric) mirrorRows(map, p.bottom, p.bottom + p.rows - 1);
    return map;
}

// A map that would have nothing to break gets a plain bar: never expected,
// but a stage without a target would be cleared before it starts.
void ensureSomethingToBreak(StageMap& map, int row) {
    if (countBreakable(map) > 0) return;
    for (int col = 2; col <= 8; ++col) map.at(col, row) = {kNormal, 0};
}

// Past the last rule the rules repeat, so later stages grow stronger through
// their own numbers on every block that is not a plain one.
void strengthenLateStage(StageMap& map, int stage) {
    if (stage <= kRuleCount) return;
    Rule rule = stageRule(ruleStageOf(stage));
    double factor = 1.0 + (stage - kRuleCount) / 2000.0;
    for (int row = 0; row < map.rows(); ++row)
        for (int col = 0; col < kColumns; ++col) {
            int kind = map.kind(col, row);
            if (!isBreakable(kind) || kind == kNormal) continue;
            map.at(col, row).value = static_cast<int>(durabilityOf({kind, 0}, row, rule) * factor);
        }
}

// Hits per ball that the given number of volleys land in all.
double volleyCapacity(int volleys) {
    int early = std::min(volleys, kEarlyVolleys);
    return kHitsPerBallEarly * early + kHitsPerBallLater * (volleys - early);
}

// Scales the durability of the lowest rows down until every row fits the
// time budget (see timeBudgetExcess); a uniform factor keeps the rise from
// row to row that the rule gives. Cells that change carry their own number.
void fitTimeBudget(StageMap& map, const Rule& rule) {
    for (int pass = 0; pass <= map.rows(); ++pass) {
        int worstRow = -1;
        double worst = timeBudgetExcess(map, rule, &worstRow);
        if (worst <= 1.0) return;
        for (int row = 0; row <= worstRow; ++row)
            for (int col = 0; col < kColumns; ++col) {
                Cell& cell = map.at(col, row);
                if (!isBreakable(cell.kind) || isBolted(cell.kind)) continue;
                cell.value = std::max(1, static_cast<int>(durabilityOf(cell, row, rule) / worst));
            }
    }
}

}  // namespace

double timeBudgetExcess(const StageMap& map, const Rule& rule, int* worstRow) {
    double worst = 0.0, load = 0.0;
    for (int row = 0; row < map.rows(); ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const Cell& cell = map.at(col, row);
            // Bolted blocks never move, so they cannot end a game.
            if (!isBreakable(cell.kind) || isBolted(cell.kind)) continue;
            double hits = durabilityOf(cell, row, rule);
            if (isDoubled(cell.kind)) hits *= 2;
            // Blind blocks open on every other turn only: within the k + 2
            // volleys, as few as (k + 2) / 2 of them can hurt one.
            if (isBlind(cell.kind)) hits *= static_cast<double>(row + kFirstRow) / ((row + kFirstRow) / 2);
            load += hits;
        }
        double capacity = rule.balls * volleyCapacity(row + kFirstRow);
        if (load / capacity > worst) {
            worst = load / capacity;
            if (worstRow) *worstRow = row;
        }
    }
    return worst;
}

Rule stageRule(int stage) {
    if (stage >= 1 && stage <= kTutorialStages) return kDrawnStages[static_cast<size_t>(stage - 1)].rule;
    int balls = ballsOf(stage);
    double pressure = trend(stage) * kCycle[static_cast<size_t>(stage % 10)];
    if (stage % 50 == 0) pressure *= 1.1;
    int base = std::max(0, static_cast<int>(std::lround(balls * pressure)) - 1);
    return {balls, base, base / 16, 1};
}

StageMap designStage(int stage) {
    if (stage < 1 || stage > kStageCount) throw std::out_of_range("no such stage");
    if (stage <= kTutorialStages) {
        StageMap map = drawnMap(kDrawnStages[static_cast<size_t>(stage - 1)]);
        repairIron(map);
        return map;
    }
    Pcg32 rng(static_cast<std::uint64_t>(stage) * 7919u + 17u);
    Features f = pickFeatures(stage, rng);
    int rows = rowsOf(stage);
    int margin = stage < 100 || isBreather(stage) ? 2 : 1;
    int bandLimit = stage < 60 ? 7 : 9;
    StageMap map = composeMap(rows, margin, bandLimit, f, rng);
    ensureSomethingToBreak(map, margin + 1);
    strengthenLateStage(map, stage);
    repairIron(map);
    fitTimeBudget(map, stageRule(ruleStageOf(stage)));
    return map;
}

StageMap designHundredBall(int index) {
    if (index < 1 || index > kHundredBallMaps) throw std::out_of_range("no such hundred-ball map");
    Pcg32 rng(static_cast<std::uint64_t>(index) * 104729u + 3u);
    // One volley of a hundred balls against a crowded board: every kind at once.
    Features f;
    f.triangles = index % 2 == 1;
    f.doubles = index % 3 != 0;
    f.lineBombs = true;
    f.fireBombs = index % 2 == 0;
    f.blind = index % 4 == 3;
    f.bolted = index % 3 == 0;
    f.iron = index % 5 == 4;
    f.deflectors = true;
    int rows = 13 + index % 4;
    StageMap map = composeMap(rows, 0, 9, f, rng);
    ensureSomethingToBreak(map, 1);
    // The game's default rule for this mode gives a block its row plus two;
    // highlighted blocks carry their own, heavier numbers.
    for (int row = 0; row < map.rows(); ++row)
        for (int col = 0; col < kColumns; ++col) {
            int kind = map.kind(col, row);
            if (isBreakable(kind) && kind != kNormal && !isTriangle(kind))
                map.at(col, row).value = 10 + 2 * row + index;
        }
    repairIron(map);
    return map;
}

}  // namespace mapgen
