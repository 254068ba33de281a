/*
 * Compresses and inflates whole in-memory bodies with zlib. Compression sizes its output up front
 * and finishes in one call. Inflation goes through a fixed chunk, so the size limit is tested
 * before each piece joins the result.
 */
#include "base/Gzip.h"

#include <zlib.h>

namespace base {

std::string gzip(std::string_view text) {
    z_stream z{};
    // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // With all the input present and room for the worst case, one call can finish the stream; any
    // other outcome yields an empty string.
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

Inflated inflate(std::string_view compressed, std::size_t cap, std::string& out) {
    out.clear();
    z_stream z{};
    // 15 + 32: a zlib or a gzip header, told apart by the stream itself.
    if (inflateInit2(&z, 15 + 32) != Z_OK) return Inflated::Corrupt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char chunk[16384];
    int rc = Z_OK;
    Inflated result = Inflated::Ok;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = ::inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            result = Inflated::Corrupt;
            break;
        }
        const std::size_t produced = sizeof chunk - z.avail_out;
        // Tested before appending, so the result stays within the cap. With a cap of 20000, a
        // first full chunk of 16384 fits and a second ends as TooLarge; exactly 20000 bytes pass.
        if (out.size() + produced > cap) {
            result = Inflated::TooLarge;
            break;
        }
        out.append(chunk, produced);
        // Used-up input alone proves nothing, since zlib may still hold output for the next round;
        // without new output as well, the stream is cut short.
        if (rc == Z_OK && z.avail_in == 0 && produced == 0) {
            result = Inflated::Corrupt;  // the stream ends before its end
            break;
        }
    }
    inflateEnd(&z);
    if (result != Inflated::Ok) out.clear();
    return result;
}

}  // namespace base
