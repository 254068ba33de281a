/*
 * Converts a variant-held value between types and renders it as text. Each accessor switches on
 * type(), which is the variant's index, so the std::get in a case matches what is held. Text goes
 * through textToInt() and textToDouble(), and doubles become text through numberText(). The
 * container accessors hand out references instead of copies. BoxedValue and unbox() carry a Value
 * through interfaces that take a Ref pointer.
 */
#include "engine/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace engine {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Digits are gathered without their sign, then negated and clamped. "-2147483648" therefore comes
// out exactly, while "2147483648" becomes 2147483647.
int textToInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long magnitude = 0;
    // One more than the largest int, because the negative range reaches one further.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capping after every digit keeps the next multiplication by ten far inside long long,
        // however many digits follow.
        if (magnitude > limit) magnitude = limit;  // saturate instead of overflowing
    }
    long long result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(result);
}

// Also reads "inf" and "nan", which from_chars accepts, so the texts numberText() writes for them
// convert back.
double textToDouble(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    // from_chars takes no leading '+'; it is locale-independent, unlike strtod.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0;
    const char* begin = text.data() + i;
    auto result = std::from_chars(begin, text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched then; pick the side it overflowed to.
        std::string_view digits(begin, static_cast<std::size_t>(result.ptr - begin));
        // A minus after the exponent letter means the number was too small: "1e-999" gives 0,
        // "1e999" gives infinity. The sign of the number itself was already consumed above.
        bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                    digits.find('-', digits.find_first_of("eE")) != std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

// The shortest form may be scientific: 100000.0 becomes "1e+05", while 12.0 becomes "12".
std::string numberText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

// Only a is folded to lower case, and only its ASCII letters, so b must be given in lower case.
bool equalsIgnoreCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    // Both must end together; otherwise "fals" or "falsey" would match "false".
    return i == a.size() && b[i] == '\0';
}

void quote(const std::string& text, std::string& out) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

int Value::asInt() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1 : 0;
        case Type::Int:
            return std::get<int>(data_);
        case Type::Double: {
            double d = std::get<double>(data_);
            // NaN fails both range checks below, and casting it to int is undefined behaviour.
            if (std::isnan(d)) return 0;
            // Clamping comes before the cast because casting a double outside the int range is
            // undefined. 3e9 gives 2147483647, and -3.7 passes both checks and gives -3.
            if (d >= static_cast<double>(std::numeric_limits<int>::max()))
                return std::numeric_limits<int>::max();
            if (d <= static_cast<double>(std::numeric_limits<int>::min()))
                return std::numeric_limits<int>::min();
            return static_cast<int>(d);
        }
        case Type::String:
            return textToInt(std::get<std::string>(data_));
        default:
            return 0;
    }
}

double Value::asDouble() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? 1.0 : 0.0;
        case Type::Int:
            return std::get<int>(data_);
        case Type::Double:
            return std::get<double>(data_);
        case Type::String:
            return textToDouble(std::get<std::string>(data_));
        default:
            return 0;
    }
}

bool Value::asBool() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_);
        case Type::Int:
            return std::get<int>(data_) != 0;
        case Type::Double:
            return std::get<double>(data_) != 0.0;
        case Type::String: {
            const auto& s = std::get<std::string>(data_);
            // The text is compared, not parsed as a number: "0.0" and " 0" are true although the
            // double 0.0 is false.
            return !(s.empty() || s == "0" || equalsIgnoreCase(s, "false"));
        }
        case Type::Vector:
            return !std::get<ValueVector>(data_).empty();
        case Type::Map:
            return !std::get<ValueMap>(data_).empty();
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(data_) ? "true" : "false";
        case Type::Int:
            return std::to_string(std::get<int>(data_));
        case Type::Double:
            return numberText(std::get<double>(data_));
        case Type::String:
            return std::get<std::string>(data_);
        default:
            return {};
    }
}

// The reference points into this value, or to a static empty list that lasts until the process
// ends. Changing the value to another type ends the life of the former.
const ValueVector& Value::asValueVector() const {
    static const ValueVector empty;
    if (const auto* v = std::get_if<ValueVector>(&data_)) return *v;
    return empty;
}

const ValueMap& Value::asValueMap() const {
    static const ValueMap empty;
    if (const auto* m = std::get_if<ValueMap>(&data_)) return *m;
    return empty;
}

// Whatever the value held before is discarded when it was not a list; an existing list is returned
// with its items.
ValueVector& Value::vector() {
    if (!isVector()) data_ = ValueVector{};
    return std::get<ValueVector>(data_);
}

ValueMap& Value::map() {
    if (!isMap()) data_ = ValueMap{};
    return std::get<ValueMap>(data_);
}

// Recurses into containers, so nesting is shown in full: a dictionary with a list and a null reads
// {"a": [1, 2.0], "b": null}.
std::string Value::describe() const {
    std::string out;
    switch (type()) {
        case Type::Null:
            out = "null";
            break;
        case Type::String:
            quote(std::get<std::string>(data_), out);
            break;
        case Type::Vector: {
            out = "[";
            // Empty before the first item and a comma after it, so no separator leads or trails.
            const char* separator = "";
            for (const auto& item : std::get<ValueVector>(data_)) {
                out += separator;
                out += item.describe();
                separator = ", ";
            }
            out += "]";
            break;
        }
        case Type::Map: {
            out = "{";
            const char* separator = "";
            for (const auto& [key, item] : std::get<ValueMap>(data_)) {
                out += separator;
                quote(key, out);
                out += ": ";
                out += item.describe();
                separator = ", ";
            }
            out += "}";
            break;
        }
        case Type::Double: {
            out = asString();
            // Keep doubles recognisable as such next to ints.
            if (out.find_first_of(".en") == std::string::npos) out += ".0";
            break;
        }
        default:
            out = asString();
            break;
    }
    return out;
}

BoxedValue* BoxedValue::create(Value value) {
    return createObject<BoxedValue>(std::move(value));
}

bool BoxedValue::init(Value value) {
    value_ = std::move(value);
    return true;
}

// The reference points into the box and is valid only as long as the box lives. dynamic_cast turns
// nullptr into nullptr, so both failing cases end at the shared null value.
const Value& unbox(const Ref* data) {
    static const Value null;
    if (const auto* boxed = dynamic_cast<const BoxedValue*>(data)) return boxed->value();
    return null;
}

}  // namespace engine
