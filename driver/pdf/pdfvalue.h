// PDF values (null, boolean, integer, real, string, name, array, dictionary,
// reference) and their parser over the tokenizer, with nesting depth counted.
// A value takes 16 bytes: numbers, references and texts of up to 13 bytes
// are held in it; longer texts, arrays and dictionaries in a node that
// copies share (a copy costs a count, never the contents).
#ifndef ZORARE_PDFVALUE_H
#define ZORARE_PDFVALUE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "pdftoken.h"

namespace zorare {

struct Ref {
    int32_t number;
    int32_t generation;
    bool operator==(const Ref &) const = default;
};

enum class ValueKind : uint8_t { Null, Boolean, Integer, Real, String, Name, Array, Dict, Ref };

struct ValueNode; // the shared contents of a long text, an array or a dictionary

struct Value {
    ValueKind kind = ValueKind::Null;
    bool boolean = false; // Boolean
    // Inner state: the length of a text held in the value (its bytes follow
    // this one, through the union), or InNode.
    uint8_t textLength_ = 0;
    char inlineText_[5] = {}; // inner: the first bytes of a short text, the rest in the union
    union {
        int64_t integer = 0; // Integer
        double real;         // Real
        Ref ref;             // Ref
        ValueNode *node_;    // inner: a long text, an array or a dictionary
    };

    Value() = default;
    Value(const Value &other) : kind(other.kind), boolean(other.boolean), textLength_(other.textLength_) {
        CopyPayload(other);
        if (HasNode()) Share();
    }
    Value(Value &&other) noexcept : kind(other.kind), boolean(other.boolean), textLength_(other.textLength_) {
        CopyPayload(other);
        other.kind = ValueKind::Null; // the node, if any, is this value's now
    }
    Value &operator=(const Value &other);
    Value &operator=(Value &&other) noexcept {
        if (this != &other) {
            if (HasNode()) Drop();
            kind = other.kind;
            boolean = other.boolean;
            textLength_ = other.textLength_;
            CopyPayload(other);
            other.kind = ValueKind::Null;
        }
        return *this;
    }
    ~Value() {
        if (HasNode()) Drop();
    }

    bool IsNull() const { return kind == ValueKind::Null; }
    bool IsInt() const { return kind == ValueKind::Integer; }
    bool IsNumber() const { return kind == ValueKind::Integer || kind == ValueKind::Real; }
    bool IsName() const { return kind == ValueKind::Name; }
    bool IsName(std::string_view name) const { return kind == ValueKind::Name && Text() == name; }
    bool IsString() const { return kind == ValueKind::String; }
    bool IsArray() const { return kind == ValueKind::Array; }
    bool IsDict() const { return kind == ValueKind::Dict; }
    bool IsRef() const { return kind == ValueKind::Ref; }

    // A number's value (a real as itself, an integer converted); 0 otherwise.
    double Number() const { return kind == ValueKind::Real ? real : kind == ValueKind::Integer ? double(integer) : 0; }
    // A string's bytes or a name without "/"; empty for any other value.
    std::string_view Text() const;
    // Elements of an array, entries of a dictionary; 0 for any other value.
    size_t Size() const;
    // Element i of an array, or the value of entry i of a dictionary (i below Size()).
    const Value &operator[](size_t i) const;
    // The key of a dictionary's entry i (i below Size()).
    std::string_view KeyAt(size_t i) const;
    // An array's elements (empty for any other value).
    std::span<const Value> Items() const;
    // The dictionary value of key, the last definition winning; nullptr when
    // absent or when this is no dictionary. Indirect values stay references.
    const Value *Get(std::string_view key) const;
    // Sets field to the direct integer value of key; leaves it as it is when
    // there is none.
    void GetInt(std::string_view key, int64_t &field) const {
        if (const Value *v = Get(key); v && v->IsInt()) field = v->integer;
    }

    static Value MakeInt(int64_t v);
    static Value MakeReal(double v);
    static Value MakeBool(bool v);
    static Value MakeRef(int32_t number, int32_t generation = 0);
    static Value MakeName(std::string_view name);
    static Value MakeString(std::string_view bytes);
    static Value MakeArray();
    static Value MakeDict();
    // Appends an element to an array, an entry to a dictionary (a shared
    // node is copied first, so that no other holder sees the change).
    void Push(Value item);
    void Add(std::string_view key, Value value);

    // Bytes this value holds in memory beyond its own 16, counted once per
    // node (what a cache of parsed objects keeps).
    size_t HeldBytes() const;
    // What this value shares with its copies: equal for a value and its
    // copies, nullptr for a value held in itself.
    const void *Identity() const;

    static constexpr uint8_t InNode = 0xFF;  // textLength_ of a text held in the node
    static constexpr size_t InlineText = 13; // text bytes held in the value itself

private:
    void Drop(); // lets go of the node and leaves null
    void Share();
    bool HasNode() const {
        return kind == ValueKind::Array || kind == ValueKind::Dict ||
               ((kind == ValueKind::String || kind == ValueKind::Name) && textLength_ == InNode);
    }
    void CopyPayload(const Value &other) {
        std::memcpy(inlineText_, other.inlineText_, sizeof inlineText_);
        std::memcpy(&integer, &other.integer, sizeof integer);
    }
    ValueNode *Node() const;
    ValueNode *OwnNode(); // the node, copied first when shared
    const char *InlineBytes() const { return reinterpret_cast<const char *>(this) + offsetof(Value, inlineText_); }
    char *InlineBytes() { return reinterpret_cast<char *>(this) + offsetof(Value, inlineText_); }
    void SetText(ValueKind textKind, std::string_view bytes);
};

static_assert(sizeof(Value) == 16, "a value is 16 bytes");
static_assert(offsetof(Value, integer) == 8, "a short text runs on from inlineText_ into the union");

// Result of parsing one value.
enum class ParseResult : uint8_t {
    Ok,
    Incomplete, // the bytes end inside the value: read a longer window
    Error,      // malformed; the reason says how
    Limit,      // nested deeper than MaxNestingDepth
};

// Parses one value at the tokenizer's position: a direct value, or "n g R"
// as a reference (two integers not followed by R are left after the first).
// A reference whose numbers lie beyond what an object can be numbered is a
// reference to no object (number 0), not two numbers and a stray R.
// Depth counts the arrays and dictionaries already open around it.
ParseResult ParseValue(Tokenizer &tokens, Value &out, const char **reason, int depth = 0);
// The same for a value whose first token the caller has already taken.
ParseResult ParseValue(Tokenizer &tokens, Token first, Value &out, const char **reason, int depth = 0);

} // namespace zorare

#endif
