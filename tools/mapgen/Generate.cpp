/*
 * Builds the whole output in memory as name and text pairs, then writes it to disk in a separate
 * step. Each map passes from the designer through the winnable check to its text form, and the
 * list of files is all that links the two steps. A map that fails the check throws, so no list is
 * returned to write.
 */
#include "Generate.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "Designer.h"
#include "Reach.h"

namespace mapgen {

std::vector<GeneratedFile> generateAll() {
    std::vector<GeneratedFile> files;
    files.reserve(kStageCount + 1 + kHundredBallMaps);
    for (int stage = 1; stage <= kStageCount; ++stage) {
        StageMap map = designStage(stage);
        if (!isWinnable(map)) throw std::logic_error("stage " + std::to_string(stage) + " is not winnable");
        files.push_back({"mapdata" + std::to_string(stage) + ".txt", writeMapText(map)});
    }
    // Position gives a rule its stage number in the text, so they must be pushed in order from
    // stage 1.
    std::vector<Rule> rules;
    rules.reserve(kRuleCount);
    for (int stage = 1; stage <= kRuleCount; ++stage) rules.push_back(stageRule(stage));
    files.push_back({"gamedata_savelv.txt", writeRuleText(rules)});
    for (int index = 1; index <= kHundredBallMaps; ++index) {
        StageMap map = designHundredBall(index);
        if (!isWinnable(map))
            throw std::logic_error("hundred-ball map " + std::to_string(index) + " is sealed");
        files.push_back({"mapdata100ball_" + std::to_string(index) + ".txt", writeMapText(map)});
    }
    return files;
}

bool writeAll(const std::vector<GeneratedFile>& files, const std::string& directory, std::string& error) {
    namespace fs = std::filesystem;
    // With an error code the call reports failure instead of throwing; a directory that already
    // exists is no error.
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        error = "cannot create " + directory + ": " + ec.message();
        return false;
    }
    for (const GeneratedFile& file : files) {
        fs::path path = fs::path(directory) / file.name;
        // Binary mode keeps CR LF as it is where text mode would expand the LF again.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.text.data(), static_cast<std::streamsize>(file.text.size()));
        // Closing flushes the buffer, so the test below catches a failed open, write or flush
        // alike.
        out.close();
        if (!out) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace mapgen
