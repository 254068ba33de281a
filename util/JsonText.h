// JSON text of a document value, written here rather than by the JSON
// library's writer: that writer's internal stack applies an offset to a null
// pointer on its first write, which the undefined-behaviour sanitizer stops
// at. The text is the library writer's own, byte for byte (numbers in their
// shortest exact form, doubles with ".0", the same escapes, UTF-8 passed
// through), so dumps, result lines and what scripts compare stay as they
// were; a NaN or an infinity, which JSON cannot hold, is written as null.
#pragma once

#include <rapidjson/document.h>

#include <string>

namespace util {

// One line: no spaces, no line breaks.
std::string jsonText(const rapidjson::Value& value);
void appendJsonText(const rapidjson::Value& value, std::string& out);

}  // namespace util
