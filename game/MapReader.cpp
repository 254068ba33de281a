#include "game/MapReader.h"

#include <cstddef>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "util/StringUtil.h"

namespace {

constexpr std::string_view kLayer1 = "Tile Layer 1";
constexpr std::string_view kLayer2 = "Tile Layer 2";
// What separates a layer's name from its first row.
constexpr std::string_view kDataKey = "\r\ndata=";
// A comma further in than this is not in the current row line: the layer
// has ended (a row line starts with its CR LF, so this allows three digits).
constexpr std::size_t kMaxValueEnd = 5;
// More digits than this might not fit an int.
constexpr std::size_t kMaxDigits = 9;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The whole token as a decimal integer, white space around it allowed; an
// optional minus sign only when `signedValue`.
std::optional<int> wholeInteger(std::string_view token, bool signedValue) {
    std::size_t at = 0;
    while (at < token.size() && isSpace(token[at])) ++at;
    bool negative = false;
    if (signedValue && at < token.size() && token[at] == '-') {
        negative = true;
        ++at;
    }
    // The length is checked before each digit is taken in, so a long token
    // is refused before the value could overflow.
    std::size_t digits = 0;
    int value = 0;
    while (at < token.size() && isDigit(token[at])) {
        if (++digits > kMaxDigits) return std::nullopt;
        value = value * 10 + (token[at++] - '0');
    }
    if (digits == 0) return std::nullopt;
    while (at < token.size() && isSpace(token[at])) ++at;
    if (at != token.size()) return std::nullopt;
    return negative ? -value : value;
}

std::string_view upTo(std::string_view text, char stop) {
    return text.substr(0, text.find(stop));
}

// The text from the layer's first row line on (starting at the line break
// before it), or nullopt when the layer or its data line is missing.
std::optional<std::string_view> layerData(std::string_view text, std::string_view layerName) {
    const std::size_t at = text.find(layerName);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + layerName.size());
    if (rest.substr(0, kDataKey.size()) != kDataKey) return std::nullopt;
    return rest.substr(kDataKey.size());
}

MapHeader readHeader(std::string_view text) {
    MapHeader header;
    const std::size_t start = text.find("[header]");
    if (start == std::string_view::npos) return header;
    std::string_view section = text.substr(start);
    section = section.substr(0, section.find("\r\n\r\n"));
    for (const std::string& line : StringUtil::split(std::string(section), "\r\n")) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "width")
            header.width = StringUtil::parseInt(value);
        else if (key == "height")
            header.height = StringUtil::parseInt(value);
        else if (key == "tilewidth")
            header.tileWidth = StringUtil::parseInt(value);
        else if (key == "tileheight")
            header.tileHeight = StringUtil::parseInt(value);
        else if (key == "orientation")
            header.orientation = value;
    }
    return header;
}

std::nullopt_t refuse(const std::string& what, const std::string& reason) {
    engine::logError("[kyx] map %s refused: %s", what.c_str(), reason.c_str());
    return std::nullopt;
}

}  // namespace

namespace MapReader {

std::string stageMapName(int stage) {
    return "map/mapdata" + std::to_string(stage) + ".txt";
}

std::string hundredBallMapName(int number) {
    return "map/mapdata100ball_" + std::to_string(number) + ".txt";
}

std::string stageRuleFileName() {
    return "map/gamedata_savelv.txt";
}

std::optional<MapData> parseMap(std::string_view text, const std::string& what) {
    const std::optional<std::string_view> layer1 = layerData(text, kLayer1);
    if (!layer1) return refuse(what, "it has no \"Tile Layer 1\" with a data line");
    const std::optional<std::string_view> layer2 = layerData(text, kLayer2);
    if (!layer2) return refuse(what, "it has no \"Tile Layer 2\" with a data line");

    MapData map;
    map.header = readHeader(text);
    std::string_view kinds = *layer1;
    std::string_view values = *layer2;
    for (;;) {
        const std::size_t kindEnd = kinds.find(',');
        const bool lastKind = kindEnd == std::string_view::npos || kindEnd > kMaxValueEnd;
        const std::size_t valueEnd = values.find(',');
        if (!lastKind && valueEnd == std::string_view::npos)
            return refuse(what, "layer 2 has fewer values than layer 1");

        const std::string_view kindText = lastKind ? upTo(kinds, '\r') : kinds.substr(0, kindEnd);
        // Layer 2 may run on past layer 1's last value; only its own value counts.
        const std::string_view valueText =
            lastKind ? upTo(upTo(values, '\r'), ',') : values.substr(0, valueEnd);
        const std::string position = " at cell " + std::to_string(map.cells.size() + 1);
        const std::optional<int> kind = wholeInteger(kindText, false);
        if (!kind) return refuse(what, "layer 1 holds no number" + position);
        const std::optional<int> value = wholeInteger(valueText, false);
        if (!value) return refuse(what, "layer 2 holds no number" + position);
        map.cells.push_back(MapCell{*kind, *value});

        if (lastKind) break;
        kinds.remove_prefix(kindEnd + 1);
        values.remove_prefix(valueEnd + 1);
    }
    if (map.cells.size() < static_cast<std::size_t>(kMapColumns * kMapMinRows)) {
        return refuse(what, std::to_string(map.cells.size()) + " cells, fewer than " +
                                std::to_string(kMapMinRows) + " rows of " + std::to_string(kMapColumns));
    }
    return map;
}

std::optional<MapData> readMap(const std::string& name) {
    const std::optional<std::string> text =
        engine::FileUtil::instance().readText(name, engine::FileUtil::kMaxDocumentBytes);
    if (!text) return refuse(name, "the file cannot be read");
    return parseMap(*text, name);
}

namespace {

// Where the entry "stageinfo<stage>" begins (not the entry of stage 10 for
// stage 1), or npos.
std::size_t findStageEntry(std::string_view text, int stage) {
    const std::string key = "stageinfo" + std::to_string(stage);
    std::size_t at = text.find(key);
    while (at != std::string_view::npos && at + key.size() < text.size() && isDigit(text[at + key.size()]))
        at = text.find(key, at + 1);
    return at;
}

}  // namespace

std::string withStageRule(std::string_view text, int stage, const StageRule& rule) {
    const std::string entry = "stageinfo" + std::to_string(stage) + "=" + std::to_string(rule.initBall) +
                              "," + std::to_string(rule.initDurability) + "," +
                              std::to_string(rule.durabilityStep) + "," + std::to_string(rule.rowsPerTurn) +
                              ",";
    std::string out(text);
    if (const std::size_t at = findStageEntry(text, stage); at != std::string_view::npos) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        return out.replace(at, end - at, entry);
    }
    // The first entry of a higher stage.
    constexpr std::string_view kKey = "stageinfo";
    for (std::size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
        std::size_t digits = at + kKey.size();
        int other = 0;
        bool any = false;
        while (digits < text.size() && isDigit(text[digits]) && other < 100000000) {
            other = other * 10 + (text[digits++] - '0');
            any = true;
        }
        if (any && other > stage) return out.insert(at, entry + "\r\n");
    }
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out + entry + "\r\n";
}

std::optional<StageRule> parseStageRule(std::string_view text, int stage) {
    const std::string key = "stageinfo" + std::to_string(stage);
    // "stageinfo1" must not be taken from the entry of stage 10.
    const std::size_t at = findStageEntry(text, stage);
    if (at == std::string_view::npos) return std::nullopt;

    std::string_view rest = text.substr(std::min(text.size(), at + key.size() + 1));
    int numbers[4] = {};
    for (int& number : numbers) {
        const std::size_t comma = rest.find(',');
        const std::optional<int> value =
            comma == std::string_view::npos ? std::nullopt : wholeInteger(rest.substr(0, comma), true);
        if (!value) {
            engine::logError(
                "[kyx] stage rule %d refused: its entry is not four numbers each ended by a comma", stage);
            return std::nullopt;
        }
        number = *value;
        rest.remove_prefix(comma + 1);
    }
    return StageRule{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace MapReader
