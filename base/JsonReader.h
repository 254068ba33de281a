// The one way the server reads JSON from outside (request bodies, the
// operations inside a batch, the stored record, relay messages), and the way
// the game reads the record it pulls. Parsing is
// iterative (no recursion, however deep the input), and the input is refused
// before parsing when it is longer than the cap or nested deeper than the
// limit, so that nothing that later walks the document recursively (a
// writer, a checker) can be made to run out of stack.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string_view>

namespace base::json {

// The largest text read by default: the server's cap on request bodies.
constexpr std::size_t kMaxBytes = 1 << 20;

struct Limits {
    std::size_t maxBytes = kMaxBytes;
    // Arrays and objects inside one another; the game's deepest body (an
    // event batch) nests three.
    unsigned maxDepth = 32;
    // Refuse strings that are not UTF-8 (what the stores keep as text).
    bool utf8 = false;
};

enum class Error { None, TooLarge, TooDeep, NotUtf8, Syntax };

// Parses `text` into `doc`; Error::None when it is one JSON value within the
// limits. On an error `doc` holds no usable value.
Error read(std::string_view text, rapidjson::Document& doc, const Limits& limits = {});

// A short English reason for the access log ("not JSON", "nested too deep").
const char* describe(Error error);

}  // namespace base::json
