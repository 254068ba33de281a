// artgen: draws every picture the manifest lists into the package.
//
//   artgen MANIFEST PACKAGE_DIR
//   artgen --sheet MANIFEST OUT.png REGEX   contact sheet of the matching
//                                           pictures, for looking at the art
//
// PNG for ".png" names, lossless WebP for ".webp" names; non-image entries
// (sounds) are left to their own generator. Also writes the expanded manifest
// as PACKAGE_DIR/asset_manifest.txt. Exits non-zero, naming the file, when the
// manifest is bad, a name has no drawer or a file cannot be written.
#include <cairo.h>
#include <webp/encode.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tools/artgen/Art.h"
#include "tools/artgen/AssetManifest.h"

namespace fs = std::filesystem;

namespace {

// The size test runs first because the subtraction in the compare would wrap around for a name
// shorter than the suffix. The match is case-sensitive, so ".PNG" does not count as ".png".
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Cairo keeps premultiplied pixels in native byte order; WebP wants straight RGBA.
std::vector<uint8_t> straightRgba(cairo_surface_t* surface, int width, int height) {
    // Finishes any pending drawing, so that the bytes read directly below are the final picture.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so source rows are found through the stride, while the output is
    // packed tightly at width * 4 bytes per row.
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            uint8_t* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Divides the alpha back out, rounding to nearest: a stored 64 at alpha 128 gives (64
            // * 255 + 64) / 128 = 128. Alpha 0 is answered first to avoid dividing by zero, and
            // the cap keeps a channel larger than its alpha from overflowing the byte.
            auto unpremultiply = [a](uint32_t c) {
                return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a);
            };
            // The shifts work on the pixel as a 32-bit number with alpha on top, then red, green
            // and blue, so the result is the same on either byte order.
            out[0] = static_cast<uint8_t>(unpremultiply((p >> 16) & 0xff));
            out[1] = static_cast<uint8_t>(unpremultiply((p >> 8) & 0xff));
            out[2] = static_cast<uint8_t>(unpremultiply(p & 0xff));
            out[3] = static_cast<uint8_t>(a);
        }
    }
    return rgba;
}

// Encodes into memory first and then writes the file; returns an error text, empty on success.
std::string writeWebp(cairo_surface_t* surface, int width, int height, const fs::path& file) {
    std::vector<uint8_t> rgba = straightRgba(surface, width, height);
    WebPConfig config;
    // Level 0 is the fastest lossless preset, at the price of larger files.
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0)) return "webp configuration failed";
    config.exact = 1;  // keep the colour under transparent pixels: tints and blending read it
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return "webp picture init failed";
    // Must be set before the import: without it the pixels would be converted to subsampled YUV,
    // which is not lossless.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    std::string error;
    if (!WebPPictureImportRGBA(&picture, rgba.data(), width * 4))
        error = "webp import failed";
    else if (!WebPEncode(&config, &picture))
        error = "webp encoding failed (" + std::to_string(picture.error_code) + ")";
    // The file is opened only after the encoding succeeded, so a failed encode leaves an existing
    // file untouched.
    if (error.empty()) {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(writer.mem), static_cast<std::streamsize>(writer.size));
        if (!out) error = "cannot write";
    }
    // The picture owns the imported pixels and the writer owns the encoded bytes; failures after
    // the import step fall through to here instead of returning, so both are released.
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return error;
}

// Draws and writes one picture; returns an error text, empty on success.
std::string generate(const artgen::ManifestEntry& entry, const fs::path& packageDir) {
    bool webp = endsWith(entry.path, ".webp");
    // Refused before the surface exists, so this early return has nothing to release.
    if (!webp && !endsWith(entry.path, ".png")) return "only .png and .webp pictures can be drawn";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, entry.width, entry.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    bool known = artgen::drawPicture(cr, entry.path, entry.width, entry.height);
    std::string error = known ? "" : "no drawer knows this name";
    // Cairo errors stick to the context, so one check after drawing also catches a surface that
    // could not be created.
    if (known && cairo_status(cr) != CAIRO_STATUS_SUCCESS) error = cairo_status_to_string(cairo_status(cr));
    if (error.empty()) {
        fs::path file = packageDir / entry.path;
        std::error_code ec;
        // The error code overload does not throw; a folder that could not be made shows up as a
        // failed write below.
        fs::create_directories(file.parent_path(), ec);
        if (webp) {
            error = writeWebp(surface, entry.width, entry.height, file);
        } else if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
            error = "cannot write";
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return error;
}

// Lays the matching pictures out in rows on a grey ground, each under its
// size, so a person can review a family of pictures at once.
int contactSheet(const artgen::Manifest& manifest, const char* out, const std::regex& filter) {
    const double width = 1400, gap = 12;
    std::vector<const artgen::ManifestEntry*> chosen;
    for (const auto& entry : manifest.entries)
        if (entry.isImage() && std::regex_search(entry.path, filter)) chosen.push_back(&entry);
    double scale = 1.0;
    // First pass: only places are worked out, because the sheet's height must be known before its
    // surface is created.
    double x = gap, y = gap, rowHeight = 0;
    std::vector<std::pair<double, double>> places;
    for (auto* entry : chosen) {
        double w = std::min(entry->width * scale, width - 2 * gap), h = entry->height * scale;
        // Starts a new row when the picture would cross the right margin at 1388. Pictures 400
        // wide land at x = 12, 424 and 836; the fourth would end at 1648, so it wraps to 12.
        if (x + w > width - gap) x = gap, y += rowHeight + gap, rowHeight = 0;
        places.push_back({x, y});
        x += w + gap;
        rowHeight = std::max(rowHeight, h);
    }
    double height = y + rowHeight + gap;
    cairo_surface_t* sheet =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.62);
    cairo_paint(cr);
    for (size_t i = 0; i < chosen.size(); ++i) {
        // Each picture gets its own surface, so its drawer works from the origin and cannot paint
        // over its neighbours. Unpainted parts stay transparent and show the grey ground.
        cairo_surface_t* picture =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, chosen[i]->width, chosen[i]->height);
        cairo_t* pc = cairo_create(picture);
        artgen::drawPicture(pc, chosen[i]->path, chosen[i]->width, chosen[i]->height);
        cairo_destroy(pc);
        cairo_set_source_surface(cr, picture, places[i].first, places[i].second);
        cairo_paint(cr);
        cairo_surface_destroy(picture);
    }
    cairo_status_t status = cairo_surface_write_to_png(sheet, out);
    cairo_destroy(cr);
    cairo_surface_destroy(sheet);
    return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

}  // namespace

// Exit codes: 0 on success, 1 when the work failed, 2 for wrong arguments.
int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--sheet") {
        artgen::Manifest manifest = artgen::loadManifest(argv[2]);
        return manifest.ok() ? contactSheet(manifest, argv[3], std::regex(argv[4])) : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANIFEST PACKAGE_DIR\n", argv[0]);
        return 2;
    }
    auto started = std::chrono::steady_clock::now();
    artgen::Manifest manifest = artgen::loadManifest(argv[1]);
    for (const auto& error : manifest.errors)
        std::fprintf(stderr, "artgen: %s: %s\n", argv[1], error.c_str());
    if (!manifest.ok()) return 1;
    fs::path packageDir = argv[2];

    // These point into manifest.entries, which must not change while the workers run.
    std::vector<const artgen::ManifestEntry*> images;
    for (const auto& entry : manifest.entries)
        if (entry.isImage()) images.push_back(&entry);

    // Two workers: the build machine is shared and CI has two cores.
    std::atomic<size_t> next{0};
    std::mutex reportLock;
    std::vector<std::string> failures;
    // Each pass takes a fresh index from the atomic counter, so no picture is drawn twice. With
    // five pictures, the workers stop on drawing indexes 5 and 6.
    auto work = [&] {
        for (size_t i = next++; i < images.size(); i = next++) {
            std::string error = generate(*images[i], packageDir);
            if (!error.empty()) {
                // Both workers append here; the lock is held only for the report, not while
                // drawing.
                std::lock_guard lock(reportLock);
                failures.push_back(images[i]->path + ": " + error);
            }
        }
    };
    std::thread helper(work);
    work();
    // Both workers must be done before failures is read without the lock. Its order follows
    // whichever picture failed first, not the manifest.
    helper.join();
    for (const auto& failure : failures) std::fprintf(stderr, "artgen: %s\n", failure.c_str());

    // Written even when some pictures failed, and from all entries, sounds included; the failures
    // still decide the exit code at the end.
    std::ofstream list(packageDir / "asset_manifest.txt", std::ios::binary);
    list << artgen::formatManifest(manifest.entries);
    if (!list) {
        std::fprintf(stderr, "artgen: cannot write %s\n", (packageDir / "asset_manifest.txt").c_str());
        return 1;
    }
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("artgen: %zu pictures in %lld ms\n", images.size(), static_cast<long long>(ms.count()));
    return failures.empty() ? 0 : 1;
}
