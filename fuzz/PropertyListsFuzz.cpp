// Dictionary files (XML property lists): the parse, and a write-read round
// trip of whatever parses, which must give the same document again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/FileUtil.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using engine::FileUtil;
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    engine::LogCapture quiet;
    if (auto map = FileUtil::valueMapFromXml(xml, "fuzz")) {
        const std::string written = FileUtil::valueMapToXml(*map);
        auto again = FileUtil::valueMapFromXml(written, "fuzz again");
        if (!again || FileUtil::valueMapToXml(*again) != written) std::abort();
    }
    if (auto vector = FileUtil::valueVectorFromXml(xml, "fuzz")) {
        const std::string written = FileUtil::valueVectorToXml(*vector);
        auto again = FileUtil::valueVectorFromXml(written, "fuzz again");
        if (!again || FileUtil::valueVectorToXml(*again) != written) std::abort();
    }
    return 0;
}
