/*
 * Compares the project's JSON text with that of RapidJSON's writer, byte for byte, over one
 * document of awkward numbers, strings and nested values. Non-finite numbers are tested apart with
 * a literal expectation, because the library's writer in its default setting refuses them and
 * gives nothing to compare with.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/Json.h"

namespace {

// What the JSON library's own writer makes of the value: the text the dump
// and the result lines have always had.
std::string libraryText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

TEST(Json, WritesWhatTheLibraryWriterWrites) {
    rapidjson::Document doc(rapidjson::kObjectType);
    auto& alloc = doc.GetAllocator();
    rapidjson::Value numbers(rapidjson::kArrayType);
    for (int i : {0, 1, -1, 42, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
        numbers.PushBack(i, alloc);
    numbers.PushBack(std::numeric_limits<unsigned>::max(), alloc);
    numbers.PushBack(std::numeric_limits<std::int64_t>::min(), alloc);
    numbers.PushBack(std::numeric_limits<std::uint64_t>::max(), alloc);
    for (double d : {0.0, -0.0, 720.0, 1280.0, 0.1, 1.0 / 3, 1e-300, 1e21, 123456789012345678.0, -2.5})
        numbers.PushBack(d, alloc);
    // AddMember moves its value and leaves the source null, so from here on the numbers have to be
    // read through doc.
    doc.AddMember("numbers", numbers, alloc);
    // The NUL is appended as a character, since building a std::string from a literal stops at the
    // first NUL. The explicit size passed below carries it into the document.
    const std::string text =
        std::string("plain \"quoted\" back\\slash /\b\f\n\r\t\x01\x1f\x7f 가日本 ") + '\0' + "end";
    doc.AddMember(
        "text", rapidjson::Value(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), alloc), alloc);
    rapidjson::Value nested(rapidjson::kObjectType);
    nested.AddMember("empty list", rapidjson::Value(rapidjson::kArrayType), alloc);
    nested.AddMember("empty object", rapidjson::Value(rapidjson::kObjectType), alloc);
    nested.AddMember("null", rapidjson::Value(), alloc);
    nested.AddMember("yes", true, alloc);
    nested.AddMember("no", false, alloc);
    doc.AddMember("nested", nested, alloc);

    EXPECT_EQ(base::jsonText(doc), libraryText(doc));
    // Index 9 is the first double: six ints take 0 to 5, then the unsigned, the signed 64-bit and
    // the unsigned 64-bit limits take 6 to 8. A whole double keeps its ".0".
    EXPECT_EQ(base::jsonText(doc["numbers"][9]), "0.0");
    EXPECT_EQ(base::jsonText(doc["nested"]),
              R"({"empty list":[],"empty object":{},"null":null,"yes":true,"no":false})");
}

TEST(Json, NumbersJsonCannotHoldAreNull) {
    rapidjson::Value list(rapidjson::kArrayType);
    rapidjson::Document doc;
    for (double d :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        list.PushBack(d, doc.GetAllocator());
    EXPECT_EQ(base::jsonText(list), "[null,null,null]");
}

}  // namespace
