// The level files of the package: a stage or hundred-ball map, and the stage
// rule file, both parsed from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Log.h"
#include "game/MapReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::LogCapture quiet;
    if (auto map = MapReader::parseMap(text, "fuzz")) {
        // A map that is taken is whole: at least the rows a stage places.
        if (map->rowCount() < kMapMinRows) std::abort();
        (void)map->at(kMapColumns - 1, kMapMinRows - 1);
    }
    for (int stage : {1, 2, 10, 123}) (void)MapReader::parseStageRule(text, stage);
    return 0;
}
