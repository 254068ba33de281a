#include "base/JsonReader.h"

namespace base::json {
namespace {

// The deepest nesting of arrays and objects, counted outside strings; stops
// counting once past `limit`. Run before the parser so that a body that is
// only a run of brackets costs one pass and no allocation.
bool deeperThan(std::string_view text, unsigned limit) {
    unsigned depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

Error read(std::string_view text, rapidjson::Document& doc, const Limits& limits) {
    doc.SetNull();
    if (text.size() > limits.maxBytes) return Error::TooLarge;
    if (deeperThan(text, limits.maxDepth)) return Error::TooDeep;
    constexpr unsigned kIterative = rapidjson::kParseIterativeFlag;
    constexpr unsigned kIterativeUtf8 = kIterative | rapidjson::kParseValidateEncodingFlag;
    if (limits.utf8)
        doc.Parse<kIterativeUtf8>(text.data(), text.size());
    else
        doc.Parse<kIterative>(text.data(), text.size());
    if (!doc.HasParseError()) return Error::None;
    const bool encoding = doc.GetParseError() == rapidjson::kParseErrorStringInvalidEncoding;
    doc.SetNull();
    return encoding ? Error::NotUtf8 : Error::Syntax;
}

const char* describe(Error error) {
    switch (error) {
        case Error::None:
            return "ok";
        case Error::TooLarge:
            return "too large";
        case Error::TooDeep:
            return "nested too deep";
        case Error::NotUtf8:
            return "not UTF-8 text";
        case Error::Syntax:
            break;
    }
    return "not JSON";
}

}  // namespace base::json
