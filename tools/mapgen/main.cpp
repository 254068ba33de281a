// mapgen OUTPUT_DIR: writes the stage maps, the stage rules and the
// hundred-ball maps into OUTPUT_DIR.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "Generate.h"

// Exit code 2 means wrong usage, 1 a failed generation or write, 0 success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    // A steady clock keeps the elapsed time right even if the system time is changed during the
    // run.
    auto start = std::chrono::steady_clock::now();
    try {
        std::vector<mapgen::GeneratedFile> files = mapgen::generateAll();
        std::string error;
        // Generation has finished by now, so a map that fails its check leaves the output
        // directory untouched.
        if (!mapgen::writeAll(files, argv[1], error)) {
            std::fprintf(stderr, "mapgen: %s\n", error.c_str());
            return 1;
        }
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("mapgen: %zu files in %s (%.2f s)\n", files.size(), argv[1], elapsed);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mapgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
