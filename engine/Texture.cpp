/*
 * Finds the pixel size of image files and caches one texture object per resolved path. addImage()
 * reads the file, readImageSize() picks a parser by the leading signature, and the result becomes
 * a Texture holding path and size but no pixels. The cache owns one reference to each texture and
 * returns plain pointers, so users that keep one must retain it. The parsers read headers only,
 * and each checks the length before it touches a byte.
 */
#include "engine/Texture.h"

#include <cstdint>

#include "engine/FileUtil.h"
#include "engine/Log.h"

namespace engine {

Texture* Texture::create(const std::string& fullPath, int width, int height) {
    return createObject<Texture>(fullPath, width, height);
}

bool Texture::init(const std::string& fullPath, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    path_ = fullPath;
    width_ = width;
    height_ = height;
    return true;
}

// ---- cache ----

TextureCache& TextureCache::instance() {
    static TextureCache cache;
    return cache;
}

Texture* TextureCache::addImage(const std::string& file) {
    std::string path = FileUtil::instance().fullPathForFilename(file);
    // Textures are stored under the full path, so different names that resolve to the same file
    // share one texture.
    if (auto it = textures_.find(path.empty() ? file : path); it != textures_.end()) return it->second;

    std::optional<std::string> bytes = path.empty() ? std::nullopt : FileUtil::instance().readText(path);
    int width = 0, height = 0;
    if (!bytes || !readImageSize(*bytes, width, height)) {
        // Logged once per name: a screen that asks for a missing picture every
        // frame must not flood the log.
        if (reported_.insert(file).second)
            logError("[TextureCache] %s image: %s", bytes ? "unreadable" : "missing", file.c_str());
        return nullptr;
    }
    auto* texture = new Texture();
    // Cannot fail here, because readImageSize() has already refused sizes of 0.
    texture->init(path, width, height);
    textures_.emplace(path, texture);  // the cache keeps the creation reference
    return texture;
}

Texture* TextureCache::textureForKey(const std::string& file) const {
    auto it = textures_.find(file);
    // The name is tried as a stored path first and resolved only on a miss. Nothing is loaded or
    // logged.
    if (it == textures_.end()) it = textures_.find(FileUtil::instance().fullPathForFilename(file));
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 means that the cache is the sole owner. Cached sprite frames also retain
        // their textures, so drop unneeded frames first if their textures should go too.
        if (it->second->referenceCount() == 1) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAll() {
    for (auto& [path, texture] : textures_) texture->release();
    textures_.clear();
    // Forgetting the reported names means a picture that is still missing is logged once more.
    reported_.clear();
}

// ---- image headers ----

namespace {

std::uint32_t byteAt(const std::string& s, std::size_t i) {
    // Where plain char is signed, 0xFF would widen to 0xFFFFFFFF and spoil the shifts below. There
    // is no bounds check, so callers test the size first.
    return static_cast<unsigned char>(s[i]);
}
std::uint32_t bigEndian16(const std::string& s, std::size_t i) {
    return byteAt(s, i) << 8 | byteAt(s, i + 1);
}
std::uint32_t bigEndian32(const std::string& s, std::size_t i) {
    return bigEndian16(s, i) << 16 | bigEndian16(s, i + 2);
}
std::uint32_t littleEndian16(const std::string& s, std::size_t i) {
    return byteAt(s, i) | byteAt(s, i + 1) << 8;
}
std::uint32_t littleEndian24(const std::string& s, std::size_t i) {
    return littleEndian16(s, i) | byteAt(s, i + 2) << 16;
}
std::uint32_t littleEndian32(const std::string& s, std::size_t i) {
    return littleEndian16(s, i) | littleEndian16(s, i + 2) << 16;
}

bool readPngSize(const std::string& b, std::uint32_t& w, std::uint32_t& h) {
    // 24 bytes cover the signature (8), chunk length (4), chunk type (4), width (4) and height
    // (4). The size test must come first, as compare() throws when its start lies past the end.
    if (b.size() < 24 || b.compare(12, 4, "IHDR") != 0) return false;
    w = bigEndian32(b, 16);
    h = bigEndian32(b, 20);
    return true;
}

bool readWebpSize(const std::string& b, std::uint32_t& w, std::uint32_t& h) {
    // The chunk name is at byte 12, its length at 16 and its data from 20 on, so the offsets below
    // count from 20.
    if (b.size() < 20) return false;
    if (b.compare(12, 4, "VP8 ") == 0) {
        // Lossy: a 3-byte frame tag, the start code, then 14-bit dimensions.
        if (b.size() < 30 || byteAt(b, 23) != 0x9D || byteAt(b, 24) != 0x01 || byteAt(b, 25) != 0x2A)
            return false;
        // The mask drops the upper two bits, which hold a scaling hint and not part of the size.
        w = littleEndian16(b, 26) & 0x3FFF;
        h = littleEndian16(b, 28) & 0x3FFF;
        return true;
    }
    if (b.compare(12, 4, "VP8L") == 0) {
        // Lossless: a signature byte, then width − 1 and height − 1 in 14 bits each.
        if (b.size() < 25 || byteAt(b, 20) != 0x2F) return false;
        // Both fields share one 32-bit word: a 100x50 image stores 99 | 49 << 14 = 802915, and
        // adding 1 to each part gives the size back.
        std::uint32_t bits = littleEndian32(b, 21);
        w = (bits & 0x3FFF) + 1;
        h = ((bits >> 14) & 0x3FFF) + 1;
        return true;
    }
    if (b.compare(12, 4, "VP8X") == 0) {
        // Extended: flags, then the canvas width − 1 and height − 1 in 24 bits each.
        if (b.size() < 30) return false;
        w = littleEndian24(b, 24) + 1;
        h = littleEndian24(b, 27) + 1;
        return true;
    }
    return false;
}

bool isJpegStartOfFrame(std::uint32_t marker) {
    // The three excluded codes lie within the range but mark tables, a reserved code and coding
    // settings, not a frame with dimensions.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool readJpegSize(const std::string& b, std::uint32_t& w, std::uint32_t& h) {
    // Starts after the two-byte start marker and hops from segment to segment until a frame header
    // turns up.
    std::size_t i = 2;
    while (i + 1 < b.size()) {
        if (byteAt(b, i) != 0xFF) return false;
        std::uint32_t marker = byteAt(b, i + 1);
        if (marker == 0xFF) {  // fill byte
            // Moves one byte only, so the second 0xFF can serve as the lead byte of the real
            // marker.
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        // Image data or the end of the file came before a frame header, or the length field is cut
        // off.
        if (marker == 0xD9 || marker == 0xDA || i + 2 > b.size()) return false;
        std::uint32_t length = bigEndian16(b, i);
        // The length counts its own two bytes, so a smaller value is invalid, and 0 would not move
        // forward at all.
        if (length < 2) return false;
        if (isJpegStartOfFrame(marker)) {
            // Length (2), sample precision (1), height (2) and width (2) make 7 bytes; height
            // comes before width.
            if (i + 7 > b.size()) return false;
            h = bigEndian16(b, i + 3);
            w = bigEndian16(b, i + 5);
            return true;
        }
        // From i = 4, a length of 16 leads to 20, where the next marker begins.
        i += length;
    }
    return false;
}

}  // namespace

bool readImageSize(const std::string& bytes, int& width, int& height) {
    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    std::uint32_t w = 0, h = 0;
    bool ok = false;
    // The signature length is passed explicitly, and a shorter input simply compares unequal.
    // width and height are written only on success, so callers keep their old values on failure.
    if (bytes.compare(0, 8, kPngSignature, 8) == 0)
        ok = readPngSize(bytes, w, h);
    else if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0)
        ok = readWebpSize(bytes, w, h);
    else if (bytes.size() >= 3 && byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xD8)
        ok = readJpegSize(bytes, w, h);
    // Sizes past 2^24 are no picture this game ships; refusing them keeps the
    // int conversion safe.
    if (!ok || w == 0 || h == 0 || w > (1u << 24) || h > (1u << 24)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace engine
