/*
 * Turns a rapidjson value into compact JSON by walking it depth first and appending to one string
 * that the whole walk shares. Strings and object keys go through the same escaping, and numbers
 * are formatted by how the value stores them. Containers call back into appendJsonText, so call
 * depth grows with the nesting of the document.
 */
#include "util/JsonText.h"

#include <rapidjson/internal/dtoa.h>

#include <charconv>
#include <cmath>

namespace util {
namespace {

void appendString(const char* text, rapidjson::SizeType length, std::string& out) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '"';
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and fall into the
        // control character branch below.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

template <typename Number>
void appendInteger(Number number, std::string& out) {
    // The longest 64-bit values take 20 characters, sign included. to_chars writes no terminator,
    // so the end comes from result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void appendDouble(double number, std::string& out) {
    // Must come before dtoa, which produces digits for finite numbers only.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    char buffer[32];
    char* end = rapidjson::internal::dtoa(number, buffer);
    out.append(buffer, end);
}

}  // namespace

// Appends without clearing out, so text already in it stays in front.
void appendJsonText(const rapidjson::Value& value, std::string& out) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            out += "null";
            return;
        case rapidjson::kFalseType:
            out += "false";
            return;
        case rapidjson::kTrueType:
            out += "true";
            return;
        case rapidjson::kStringType:
            appendString(value.GetString(), value.GetStringLength(), out);
            return;
        case rapidjson::kArrayType: {
            out += '[';
            // A comma goes before each item except the first, so an empty array gives [] and there
            // is no trailing comma.
            bool first = true;
            for (const rapidjson::Value& item : value.GetArray()) {
                if (!first) out += ',';
                first = false;
                appendJsonText(item, out);
            }
            out += ']';
            return;
        }
        case rapidjson::kObjectType: {
            out += '{';
            bool first = true;
            for (const auto& member : value.GetObject()) {
                if (!first) out += ',';
                first = false;
                appendString(member.name.GetString(), member.name.GetStringLength(), out);
                out += ':';
                appendJsonText(member.value, out);
            }
            out += '}';
            return;
        }
        case rapidjson::kNumberType:
            // Doubles are tested first so that 5.0 keeps its fraction instead of printing as 5.
            // The integer tests then widen step by step: 3000000000 fails IsInt and is taken by
            // IsUint, and only values above the signed 64-bit range reach the last branch.
            if (value.IsDouble())
                appendDouble(value.GetDouble(), out);
            else if (value.IsInt())
                appendInteger(value.GetInt(), out);
            else if (value.IsUint())
                appendInteger(value.GetUint(), out);
            else if (value.IsInt64())
                appendInteger(value.GetInt64(), out);
            else
                appendInteger(value.GetUint64(), out);
            return;
    }
}

std::string jsonText(const rapidjson::Value& value) {
    std::string out;
    appendJsonText(value, out);
    return out;
}

}  // namespace util
