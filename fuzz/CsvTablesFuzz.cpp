// The text and font tables as the language manager reads them: every row,
// every cell, and the font sizes through the number extractor.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "i18n/CsvReader.h"

namespace {

// The reader takes a file; one per process, rewritten for every input.
const std::string& tablePath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("vortalin-fuzz-" + std::to_string(::getpid()) + ".csv"))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(tablePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    mini::csv::ifstream in(tablePath());
    in.set_delimiter(',', size % 2 ? "##" : "");
    while (in.read_line()) {
        const std::size_t cells = in.cell_count();
        for (std::size_t i = 0; i < cells; ++i) {
            if (i % 3 == 2) {
                try {
                    unsigned number = 0;
                    in >> number;
                } catch (const mini::csv::conversion_error&) {
                }
            } else {
                (void)in.get_delimited_str();
            }
        }
    }
    return 0;
}
