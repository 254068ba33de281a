// Map texts for the level tests, in the layout the package's maps use: a
// header, two tile layers, CR LF line ends, every row but a layer's last
// ending in a comma.
#pragma once

#include <string>
#include <vector>

namespace level_testing {

using Layer = std::vector<std::vector<int>>;  // top row first

// A layer of `rows` rows of 11 cells, all `value`.
inline Layer filledLayer(int rows, int value = 0) {
    return Layer(rows, std::vector<int>(11, value));
}

inline std::string layerText(const Layer& rows) {
    std::string text;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            text += std::to_string(rows[r][c]);
            if (c + 1 < rows[r].size() || r + 1 < rows.size()) text += ",";
        }
        text += "\r\n";
    }
    return text;
}

inline std::string mapText(const Layer& kinds, const Layer& values) {
    return "[header]\r\nwidth=11\r\nheight=" + std::to_string(kinds.size()) +
           "\r\ntilewidth=64\r\ntileheight=64\r\norientation=orthogonal\r\n\r\n"
           "[layer]\r\ntype=Tile Layer 1\r\ndata=\r\n" +
           layerText(kinds) + "\r\n[layer]\r\ntype=Tile Layer 2\r\ndata=\r\n" + layerText(values);
}

// A stage of one block of durability 1 right above the launch point, which
// one volley straight up clears.
inline std::string oneBlockStage() {
    Layer kinds = filledLayer(11), values = filledLayer(11);
    kinds[10][5] = 1;
    values[10][5] = 1;
    return mapText(kinds, values);
}

}  // namespace level_testing
