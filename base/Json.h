// The one JSON writer of the game, the network kit and the server: the JSON
// library's own compact writer (numbers in their shortest exact form,
// doubles with ".0", UTF-8 passed through), with one difference: a NaN or
// an infinity, which JSON cannot hold, is written as null rather than
// ending the text.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <string>
#include <string_view>

namespace base {

namespace detail {
struct JsonBuffer {
    rapidjson::StringBuffer buffer;
};
}  // namespace detail

// Writes into its own buffer; text() is what it wrote so far.
class JsonWriter : private detail::JsonBuffer, public rapidjson::Writer<rapidjson::StringBuffer> {
    using Base = rapidjson::Writer<rapidjson::StringBuffer>;

  public:
    JsonWriter() : Base(buffer) {}

    using Base::Key;
    using Base::String;
    bool Key(std::string_view text) {
        return Base::Key(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    bool String(std::string_view text) {
        return Base::String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    bool Double(double number) { return std::isfinite(number) ? Base::Double(number) : Base::Null(); }

    std::string text() const { return std::string(buffer.GetString(), buffer.GetSize()); }
};

// One line: no spaces, no line breaks.
inline std::string jsonText(const rapidjson::Value& value) {
    JsonWriter writer;
    value.Accept(writer);
    return writer.text();
}

// `text` as a JSON string, quotes included.
inline std::string jsonString(std::string_view text) {
    JsonWriter writer;
    writer.String(text);
    return writer.text();
}

}  // namespace base
