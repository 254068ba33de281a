/*
 * Turns an asset name into a file on disk and reads its bytes. Absolute names are checked as they
 * stand; others are tried under each search directory in order, and the first regular file wins. A
 * name that matches nothing gives an empty path, which the reader turns into nullopt.
 */
#include "engine/detail/AssetFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine::detail {
namespace {

std::vector<std::string>& searchPaths() {
    static std::vector<std::string> paths = [] {
        std::vector<std::string> p{""};
        if (const char* dir = std::getenv("VORTALIN_PACKAGE_DIR")) p.emplace_back(dir);
        return p;
    }();
    return paths;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string fullPathForAsset(const std::string& name) {
    if (name.empty()) return {};
    if (name.front() == '/') return isRegularFile(name) ? name : std::string{};
    for (const std::string& dir : searchPaths()) {
        // Both "pkg" and "pkg/" give "pkg/a.png"; an empty entry tries the name relative to the
        // working directory.
        std::string candidate = dir.empty() ? name : dir + (dir.back() == '/' ? "" : "/") + name;
        if (isRegularFile(candidate)) return candidate;
    }
    return {};
}

std::optional<std::string> readAsset(const std::string& name) {
    std::string path = fullPathForAsset(name);
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

void setAssetSearchPaths(std::vector<std::string> paths) { searchPaths() = std::move(paths); }

}  // namespace engine::detail
