/*
 * Formats maps and rules as text in memory; nothing here touches a file. A map becomes a header
 * with its size, then two passes over the same cells, first kinds and then values. Rules become
 * one numbered line each. The durability formula stands apart from the writers, which store a
 * value of 0 unchanged.
 */
#include "MapText.h"

#include <cstdio>

namespace mapgen {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLayer1 = "Tile Layer 1";
constexpr std::string_view kLayer2 = "Tile Layer 2";

void writeLayer(std::string& out, const StageMap& map, std::string_view name, bool values) {
    out += "[layer]";
    out += kCrLf;
    out += "type=";
    out += name;
    out += kCrLf;
    out += "data=";
    out += kCrLf;
    // The top row goes first, since row 0 is the bottom of the board.
    for (int row = map.rows() - 1; row >= 0; --row) {
        for (int col = 0; col < kColumns; ++col) {
            const Cell& cell = map.at(col, row);
            out += std::to_string(values ? cell.value : cell.kind);
            // Every value but the map's very last one is followed by a comma:
            // a comma after the last would read as one cell more.
            if (col + 1 < kColumns || row > 0) out += ',';
        }
        out += kCrLf;
    }
}

}  // namespace

// With base 10 and step 2, a 0 cell on row 4 gets 10 + 4 * 2 + 1 = 19.
int durabilityOf(const Cell& cell, int row, const Rule& rule) {
    if (cell.value != 0) return cell.value;
    return rule.baseDurability + row * rule.durabilityStep + 1;
}

std::string writeMapText(const StageMap& map) {
    std::string out;
    // Only an estimate: longer values just make the string grow.
    out.reserve(static_cast<size_t>(map.rows()) * kColumns * 6 + 200);
    out += "[header]";
    out += kCrLf;
    out += "width=" + std::to_string(kColumns);
    out += kCrLf;
    out += "height=" + std::to_string(map.rows());
    out += kCrLf;
    out += "tilewidth=64";
    out += kCrLf;
    out += "tileheight=64";
    out += kCrLf;
    out += "orientation=orthogonal";
    out += kCrLf;
    out += kCrLf;
    writeLayer(out, map, kLayer1, false);
    out += kCrLf;
    writeLayer(out, map, kLayer2, true);
    return out;
}

std::string writeRuleText(const std::vector<Rule>& rules) {
    std::string out;
    char line[96];
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule& r = rules[i];
        // With 32-bit ints and a 64-bit index the longest line is 80 characters, so it fits the
        // buffer with its terminator.
        std::snprintf(line, sizeof line, "stageinfo%zu=%d,%d,%d,%d,\r\n", i + 1, r.balls, r.baseDurability,
                      r.durabilityStep, r.rowsPerTurn);
        out += line;
    }
    return out;
}

}  // namespace mapgen
