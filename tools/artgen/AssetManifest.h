// AssetManifest: the list of files the generators put into the package and,
// for images, the pixel size each one promises. The generators, the
// completeness test and the game's start-up check all read this one list
// (the game reads the expanded copy the build writes into the package).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace artgen {

struct ManifestEntry {
    std::string path;  // package-relative, e.g. "game/game_img_block1_1.png"
    int width = 0;     // 0 × 0 for files that are not images
    int height = 0;

    bool isImage() const { return width > 0 && height > 0; }
    bool operator==(const ManifestEntry&) const = default;
};

struct Manifest {
    std::vector<ManifestEntry> entries;
    std::vector<std::string> errors;  // one per bad line, "line N: why"

    bool ok() const { return errors.empty(); }
};

// Parses manifest text: one "path [width height]" per line, '#' comments,
// braces expanded (see expandBraces). Bad lines and repeated paths are
// reported in `errors` and left out; the rest of the list is still returned.
Manifest parseManifest(std::string_view text);

// Reads and parses a manifest file; an unreadable file is one error.
Manifest loadManifest(const std::string& file);

// Expands every brace group of a pattern, left to right:
// "a{1..3}" → a1 a2 a3, "{x,y}_{0,1}" → x_0 x_1 y_0 y_1, "{01..03}" keeps the
// zero padding. A choice may itself be a range ("{1..3,9}"). Returns an empty
// list when a brace is unbalanced or a range is malformed.
std::vector<std::string> expandBraces(std::string_view pattern);

// The expanded list in the manifest's own syntax, one entry a line.
std::string formatManifest(const std::vector<ManifestEntry>& entries);

}  // namespace artgen
