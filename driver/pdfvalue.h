// PDF values (null, boolean, integer, real, string, name, array, dictionary,
// reference) and their parser over the tokenizer, with nesting depth counted.
#ifndef ZORARE_PDFVALUE_H
#define ZORARE_PDFVALUE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdftoken.h"

namespace zorare {

struct Ref {
    int32_t number = 0;
    int32_t generation = 0;
    bool operator==(const Ref &) const = default;
};

enum class ValueKind : uint8_t { Null, Boolean, Integer, Real, String, Name, Array, Dict, Ref };

struct Value {
    ValueKind kind = ValueKind::Null;
    bool boolean = false;
    int64_t integer = 0;
    double real = 0;
    std::string text;          // String bytes; Name without "/"
    Ref ref;                   // Ref
    std::vector<Value> items;  // Array elements; Dict values
    std::vector<std::string> keys; // Dict keys, one per item, in document order

    bool IsNull() const { return kind == ValueKind::Null; }
    bool IsInt() const { return kind == ValueKind::Integer; }
    bool IsNumber() const { return kind == ValueKind::Integer || kind == ValueKind::Real; }
    bool IsName() const { return kind == ValueKind::Name; }
    bool IsName(std::string_view name) const { return kind == ValueKind::Name && text == name; }
    bool IsString() const { return kind == ValueKind::String; }
    bool IsArray() const { return kind == ValueKind::Array; }
    bool IsDict() const { return kind == ValueKind::Dict; }
    bool IsRef() const { return kind == ValueKind::Ref; }

    // A number's value (a real as itself, an integer converted); 0 otherwise.
    double Number() const { return kind == ValueKind::Real ? real : kind == ValueKind::Integer ? double(integer) : 0; }
    // The dictionary value of key, the last definition winning; nullptr when
    // absent or when this is no dictionary. Indirect values stay references.
    const Value *Get(std::string_view key) const;
    Value *Get(std::string_view key);
    size_t Size() const { return items.size(); }

    static Value MakeInt(int64_t v) {
        Value r;
        r.kind = ValueKind::Integer;
        r.integer = v;
        r.real = double(v);
        return r;
    }
    static Value MakeName(std::string_view name) {
        Value r;
        r.kind = ValueKind::Name;
        r.text = name;
        return r;
    }
};

// Result of parsing one value.
enum class ParseResult : uint8_t {
    Ok,
    Incomplete, // the bytes end inside the value: read a longer window
    Error,      // malformed; the reason says how
    Limit,      // nested deeper than MaxNestingDepth
};

// Parses one value at the tokenizer's position: a direct value, or "n g R"
// as a reference (two integers not followed by R are left after the first).
// Depth counts the arrays and dictionaries already open around it.
ParseResult ParseValue(Tokenizer &tokens, Value &out, const char **reason, int depth = 0);

} // namespace zorare

#endif
