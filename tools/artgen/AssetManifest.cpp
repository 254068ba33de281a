/*
 * Turns manifest text into a checked list of files, and such a list back into text. Loading reads
 * the whole file and hands it to the parser, which cuts comments, splits each line into words,
 * expands the braces of the first word and tests each resulting path against those already seen. A
 * bad line adds an error and parsing goes on, so callers have to look at the errors as well as the
 * entries.
 */
#include "tools/artgen/AssetManifest.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

namespace artgen {
namespace {

// The number must fill the whole text: "12px" fails because parsing stops before the end, and a
// value too big for an int fails through `ec`. A minus sign is accepted, so callers check the
// range themselves.
bool parseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// One choice of a brace group: a plain word or a numeric range "a..b".
bool expandChoice(std::string_view choice, std::vector<std::string>& out) {
    auto dots = choice.find("..");
    if (dots == std::string_view::npos) {
        out.emplace_back(choice);
        return true;
    }
    std::string_view first = choice.substr(0, dots), last = choice.substr(dots + 2);
    int from = 0, to = 0;
    if (!parseInt(first, from) || !parseInt(last, to) || from > to || from < 0) return false;
    // Only a leading zero on the first number asks for padding: "08..10" gives 08, 09, 10, while
    // "8..10" gives 8, 9, 10. Numbers already wider than that are left whole.
    size_t width = first.size() > 1 && first[0] == '0' ? first.size() : 0;
    for (int i = from; i <= to; ++i) {
        std::string number = std::to_string(i);
        if (number.size() < width) number.insert(0, width - number.size(), '0');
        out.push_back(std::move(number));
    }
    return true;
}

}  // namespace

std::vector<std::string> expandBraces(std::string_view pattern) {
    auto open = pattern.find('{');
    if (open == std::string_view::npos) {
        if (pattern.find('}') != std::string_view::npos) return {};
        // Ends the recursion. An empty pattern yields one empty string, not an empty list, so a
        // pattern that ends in a brace group still has a tail to combine with.
        return {std::string(pattern)};
    }
    auto close = pattern.find('}', open);
    if (close == std::string_view::npos) return {};
    std::string_view group = pattern.substr(open + 1, close - open - 1);
    if (group.empty() || group.find('{') != std::string_view::npos) return {};

    std::vector<std::string> choices;
    size_t start = 0;
    // The `<=` gives a trailing comma one more round, where the empty choice in "{a,}" is
    // rejected. After the last real choice `start` is one past the size and the loop ends.
    while (start <= group.size()) {
        size_t comma = group.find(',', start);
        if (comma == std::string_view::npos) comma = group.size();
        std::string_view choice = group.substr(start, comma - start);
        if (choice.empty() || !expandChoice(choice, choices)) return {};
        start = comma + 1;
    }

    // The rest of the pattern expands by itself, and an empty list from it means an error further
    // right, which fails the whole pattern.
    std::vector<std::string> tails = expandBraces(pattern.substr(close + 1));
    if (tails.empty()) return {};
    std::string_view head = pattern.substr(0, open);
    // Catches a closing brace before the first opening one, as in "a}b{1,2}".
    if (head.find('}') != std::string_view::npos) return {};
    std::vector<std::string> result;
    result.reserve(choices.size() * tails.size());
    for (const auto& choice : choices)
        for (const auto& tail : tails) result.push_back(std::string(head) + choice + tail);
    return result;
}

Manifest parseManifest(std::string_view text) {
    Manifest manifest;
    std::set<std::string> seen;
    std::istringstream lines{std::string(text)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::vector<std::string> words;
        // Splitting on whitespace also drops the '\r' of a CRLF line.
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.empty()) continue;

        auto fail = [&](const std::string& why) {
            manifest.errors.push_back("line " + std::to_string(number) + ": " + why);
        };
        int width = 0, height = 0;
        // A single word leaves the size at 0 × 0, which marks a file that is not an image; two
        // words are an error.
        if (words.size() == 3) {
            if (!parseInt(words[1], width) || !parseInt(words[2], height) || width < 1 || height < 1) {
                fail("the size must be two positive integers");
                continue;
            }
        } else if (words.size() != 1) {
            fail("expected \"path [width height]\"");
            continue;
        }
        std::vector<std::string> paths = expandBraces(words[0]);
        if (paths.empty()) {
            fail("malformed braces in \"" + words[0] + "\"");
            continue;
        }
        // The tests run on expanded paths, so the dots of a range like "{1..3}" are gone by now.
        // No expanded path is empty, which `front()` relies on. One bad path does not drop the
        // others from its line.
        for (auto& path : paths) {
            if (path.front() == '/' || path.find("..") != std::string::npos) {
                fail("\"" + path + "\" leaves the package");
            } else if (!seen.insert(path).second) {
                fail("\"" + path + "\" is listed twice");
            } else {
                // `seen` keeps its own copy, so the path can be moved from here.
                manifest.entries.push_back({std::move(path), width, height});
            }
        }
    }
    return manifest;
}

Manifest loadManifest(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Manifest manifest;
        manifest.errors.push_back("cannot read " + file);
        return manifest;
    }
    std::ostringstream text;
    // An empty file gives empty text and so a manifest with neither entries nor errors.
    text << in.rdbuf();
    return parseManifest(text.str());
}

std::string formatManifest(const std::vector<ManifestEntry>& entries) {
    std::string out;
    for (const auto& entry : entries) {
        out += entry.path;
        if (entry.isImage()) out += " " + std::to_string(entry.width) + " " + std::to_string(entry.height);
        out += '\n';
    }
    return out;
}

}  // namespace artgen
