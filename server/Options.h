// The server's command-line options as one table: each row names an option,
// its value, its help line and what it sets. The same table parses the
// command line, reads a configuration file (--config FILE: one "name value"
// or "name = value" a line, names without the dashes, "#" starts a comment;
// the command line wins over the file) and prints the help, so a new option
// is one row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Option {
    std::string name;   // "--listen"
    std::string value;  // "HOST:PORT"; empty for a switch
    std::string help;   // may hold "\n" for more lines
    // Takes the value (empty for a switch); why it is refused, or nullopt.
    std::function<std::optional<std::string>(const std::string&)> set;
};

// Setters for the common kinds of value.
std::function<std::optional<std::string>(const std::string&)> textOption(std::string& out);
std::function<std::optional<std::string>(const std::string&)> switchOption(bool& out);
std::function<std::optional<std::string>(const std::string&)> numberOption(
    std::int64_t min, std::int64_t max, std::function<void(std::int64_t)> set);

class OptionTable {
  public:
    explicit OptionTable(std::vector<Option> rows) : rows_(std::move(rows)) {}

    // Applies the file named by --config (when given), then the command
    // line. Why it failed, or nullopt; `help` is set by --help or -h.
    std::optional<std::string> parse(const std::vector<std::string>& args, bool& help) const;
    // Applies one configuration file.
    std::optional<std::string> readFile(const std::string& path) const;
    // The options part of the usage text.
    std::string help() const;

  private:
    const Option* find(const std::string& name) const;
    std::vector<Option> rows_;
};

bool parseInteger(const std::string& text, std::int64_t& out, std::int64_t min, std::int64_t max);

}  // namespace server
