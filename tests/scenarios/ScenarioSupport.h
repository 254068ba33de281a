// What scenario tests share: the dumps of a run read back as JSON, and a
// folder of small maps handed to the program with --assets.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scenarios/RunVortalin.h"

namespace scenarios {

// The lines of the output that begin with `start`, each read as JSON.
inline std::vector<rapidjson::Document> jsonLinesOf(const std::string& out, const std::string& start) {
    std::vector<rapidjson::Document> lines;
    for (std::size_t at = 0, next; (next = out.find('\n', at)) != std::string::npos; at = next + 1) {
        const std::string line = out.substr(at, next - at);
        if (line.rfind(start, 0) != 0) continue;
        lines.emplace_back();
        lines.back().Parse(line.c_str());
    }
    return lines;
}

inline std::vector<rapidjson::Document> dumpsOf(const std::string& out) {
    return jsonLinesOf(out, "{\"frame\"");
}

inline bool hasPopup(const rapidjson::Document& dump, int tag) {
    for (const auto& popup : dump["popups"].GetArray()) {
        if (popup.IsInt() && popup.GetInt() == tag) return true;
    }
    return false;
}

inline const rapidjson::Value& cell(const rapidjson::Document& dump, int col, int row) {
    return dump["game"]["board"][row][col];
}

// A folder of maps and a rule file handed to the runner with --assets.
class StageAssets {
  public:
    StageAssets() {
        dir_ = scenarios::scratchDir() / "assets";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "map");
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / "map" / name, std::ios::binary) << text;
    }
    std::string arg() const { return "--assets " + dir_.string(); }

  private:
    std::filesystem::path dir_;
};

// A value written back as compact JSON, for comparing parts of two dumps.
inline std::string toJson(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

}  // namespace scenarios
