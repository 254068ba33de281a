// A loosely typed value: null, bool, int, double, text, a list or a dictionary
// of values. It is what dictionary files, the key-value store and the data of
// notifications carry. A Value owns its contents (plain value semantics);
// dictionaries are ordered by key so that everything written from them is
// byte-for-byte deterministic.
//
// The as…() accessors never fail: they convert leniently, the way the game
// reads back text it stored ("12" reads as 12, "1" and "true" as true), and
// give 0 / false / "" / an empty container where no conversion makes sense.
#pragma once

#include <concepts>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
  public:
    enum class Type { Null, Bool, Int, Double, String, Vector, Map };

    Value() = default;
    Value(bool b) : data_(b) {}  // NOLINT: implicit conversions are the point
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T i)
        : data_(static_cast<int>(i)) {}                       // NOLINT
    Value(double d) : data_(d) {}                             // NOLINT
    Value(const char* s) : data_(std::string(s ? s : "")) {}  // NOLINT
    Value(std::string s) : data_(std::move(s)) {}             // NOLINT
    Value(std::string_view s) : data_(std::string(s)) {}      // NOLINT
    Value(ValueVector v) : data_(std::move(v)) {}             // NOLINT
    Value(ValueMap m) : data_(std::move(m)) {}                // NOLINT

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    // Int or Double.
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isVector() const { return type() == Type::Vector; }
    bool isMap() const { return type() == Type::Map; }

    // Text is read like C's atoi: leading blanks and a sign, then digits up to
    // the first other character ("12px" is 12, "abc" is 0). A double is
    // truncated toward zero and clamped to the int range.
    int asInt() const;
    // Text is read as a decimal number in the "C" locale, whatever the process
    // locale ("2.5e1" is 25, "abc" is 0).
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    // Text is false when empty, "0" or "false" (any case), true otherwise;
    // numbers are true when non-zero; containers are true when not empty.
    bool asBool() const;
    // Numbers in their shortest exact decimal form (12, 0.1, -3.5), bools as
    // "true"/"false"; null and containers give "".
    std::string asString() const;

    // The container itself, or a shared empty one for any other type.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    // Mutable access; turns the value into an empty container of that kind
    // first when it holds anything else.
    ValueVector& vector();
    ValueMap& map();

    // Same type and same contents: Value(1) and Value(1.0) differ.
    bool operator==(const Value& other) const = default;

    // A readable one-line rendering for logs and test failures.
    std::string describe() const;

  private:
    std::variant<std::monostate, bool, int, double, std::string, ValueVector, ValueMap> data_;
};

// A Value as an engine object, so that it can travel where the engine passes
// Ref* (the data of a notification: a boxed integer, a boxed boolean, a
// dictionary). Whoever creates it owns it; create() hands it to the pool.
class BoxedValue : public Ref {
  public:
    static BoxedValue* create(Value value);
    bool init(Value value);

    const Value& value() const { return value_; }
    Value& value() { return value_; }

  protected:
    BoxedValue() = default;
    template <class T, class... Args>
    friend T* createObject(Args&&... args);

  private:
    Value value_;
};

// The Value behind a notification's data, or null when data is not a
// BoxedValue (including nullptr).
const Value& unbox(const Ref* data);

}  // namespace engine
