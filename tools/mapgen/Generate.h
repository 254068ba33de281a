// Every file the generator ships, by its name inside the package's map folder,
// and the one call that writes them all.
#pragma once

#include <string>
#include <vector>

namespace mapgen {

struct GeneratedFile {
    std::string name;  // e.g. "mapdata12.txt"
    std::string text;
};

// The 3000 stage maps, the rule file and the hundred-ball maps, in that order.
std::vector<GeneratedFile> generateAll();

// Writes the files into `directory` (created if missing). On failure returns
// false with a message naming the file; files already written stay.
bool writeAll(const std::vector<GeneratedFile>& files, const std::string& directory, std::string& error);

}  // namespace mapgen
