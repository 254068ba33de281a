// printf-style text for the game's image names and labels ("x%d", "game_img_block%d_%d").
#pragma once

#include <cstdio>
#include <string>

namespace game_detail {

template <class... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace game_detail
