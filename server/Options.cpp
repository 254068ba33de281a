/*
 * Turns a table of option rows into settings, from configuration files and the command line alike,
 * and lays out the same rows as help text. parse() applies files first and arguments second, so a
 * later setter call overwrites an earlier one. Setters answer nullopt or a reason without the
 * option's name, which the caller puts in front. Parsing stops at the first refusal, and what was
 * set before it stays set.
 */
#include "server/Options.h"

#include <fstream>

#include "base/Numbers.h"

namespace server {

// Both bounds are inclusive. `out` goes straight to base::parseNumber, so it may hold an
// out-of-range number when the answer is false.
bool parseInteger(const std::string& text, std::int64_t& out, std::int64_t min, std::int64_t max) {
    return base::parseNumber(text, out) && out >= min && out <= max;
}

std::function<std::optional<std::string>(const std::string&)> textOption(std::string& out) {
    // Keeps a reference, so the target must outlive the setter and the table holding it.
    return [&out](const std::string& value) -> std::optional<std::string> {
        out = value;
        return std::nullopt;
    };
}

std::function<std::optional<std::string>(const std::string&)> switchOption(bool& out) {
    // The value is ignored: a file's "true" and an empty value both switch on, and nothing here
    // switches off.
    return [&out](const std::string&) -> std::optional<std::string> {
        out = true;
        return std::nullopt;
    };
}

std::function<std::optional<std::string>(const std::string&)> numberOption(
    std::int64_t min, std::int64_t max, std::function<void(std::int64_t)> set) {
    return [min, max, set = std::move(set)](const std::string& value) -> std::optional<std::string> {
        std::int64_t n = 0;
        // `set` sees only numbers in range. With 1 to 10, "11" for --size ends as "--size takes a
        // whole number from 1 to 10".
        if (!parseInteger(value, n, min, max))
            return "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
        set(n);
        return std::nullopt;
    };
}

// The pointer reaches into rows_ and is valid only while the table lives; of two rows with one
// name the first wins.
const Option* OptionTable::find(const std::string& name) const {
    for (const Option& row : rows_)
        if (row.name == name) return &row;
    return nullptr;
}

std::optional<std::string> OptionTable::parse(const std::vector<std::string>& args, bool& help) const {
    help = false;
    // A --config without a file after it is passed over here and refused by the second loop.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--config") {
            if (auto bad = readFile(args[i + 1])) return bad;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            help = true;
            return std::nullopt;
        }
        // The file was applied above, so only its name is skipped.
        if (name == "--config") {
            if (i + 1 >= args.size()) return std::string("--config takes FILE");
            ++i;
            continue;
        }
        const Option* row = find(name);
        if (!row) return "unknown option " + name;
        std::string value;
        if (!row->value.empty()) {
            if (i + 1 >= args.size()) return name + " takes " + row->value;
            // The next argument is taken as the value even if it starts with dashes.
            value = args[++i];
        }
        if (auto bad = row->set(value)) return name + " " + *bad;
    }
    return std::nullopt;
}

std::optional<std::string> OptionTable::readFile(const std::string& path) const {
    std::ifstream in(path);
    if (!in) return "cannot read the configuration file " + path;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        auto trim = [](std::string text) {
            const std::size_t first = text.find_first_not_of(" \t\r");
            if (first == std::string::npos) return std::string();
            return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
        };
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        // For "size = 8" the split is at 4: the name becomes "--size", the rest trims to "= 8",
        // and dropping one "=" leaves "8".
        const std::size_t split = line.find_first_of(" \t=");
        const std::string name = "--" + line.substr(0, split);
        std::string value = split == std::string::npos ? std::string() : trim(line.substr(split));
        if (!value.empty() && value[0] == '=') value = trim(value.substr(1));
        const Option* row = find(name);
        // Refusing --config here keeps one file from naming another.
        if (!row || name == "--config") return where + "unknown option " + name.substr(2);
        if (row->value.empty() && !value.empty() && value != "true")
            return where + name.substr(2) + " is a switch: it takes no value (or true)";
        if (!row->value.empty() && value.empty()) return where + name.substr(2) + " takes " + row->value;
        if (auto bad = row->set(value)) return where + name.substr(2) + " " + *bad;
    }
    return std::nullopt;
}

std::string OptionTable::help() const {
    std::string out = "options (also as \"name value\" lines of a --config FILE):\n";
    auto add = [&out](const std::string& left, const std::string& text) {
        std::string head = "  " + left;
        std::size_t at = 0;
        bool first = true;
        while (true) {
            const std::size_t end = text.find('\n', at);
            const std::string piece =
                text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            std::string column = first ? head : std::string();
            // "  --help" has 8 characters and is padded to 26; a head of 26 or more gets its own
            // line, and the text starts below it.
            if (column.size() < 26)
                column.resize(26, ' ');
            else
                out += column + "\n", column.assign(26, ' ');
            out += column + piece + "\n";
            first = false;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    };
    add("--config FILE", "read options from FILE first (the command line wins)");
    for (const Option& row : rows_) add(row.name + (row.value.empty() ? "" : " " + row.value), row.help);
    add("--help", "this text");
    return out;
}

}  // namespace server
