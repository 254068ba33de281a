// How the widgets find and read package files. One seam, so that the whole
// engine resolves names the same way the file utility does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine::detail {

// The full path of a package file: an absolute name when the file exists, else
// the first search path holding it; "" when nothing matches.
std::string fullPathForAsset(const std::string& name);
// The whole file found as above; nullopt when it is missing or unreadable.
std::optional<std::string> readAsset(const std::string& name);

// Directories tried in order for relative names. Until set: the working
// directory, then the build's package directory when VORTALIN_PACKAGE_DIR is
// in the environment.
void setAssetSearchPaths(std::vector<std::string> paths);

}  // namespace engine::detail
