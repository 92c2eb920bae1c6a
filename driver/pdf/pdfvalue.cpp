// PDF values over the tokenizer: direct values, arrays and dictionaries
// (nesting counted against MaxNestingDepth), and "n g R" references; the
// shared nodes behind long texts, arrays and dictionaries.

#include "pdfvalue.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "pdflimits.h"

namespace zorare {

// Shared by every copy of a value; changed only while one holder has it.
struct ValueNode {
    uint32_t refs = 1;
    bool indexed = false;         // index holds every entry of a dictionary
    std::string text;             // a long String or Name
    std::vector<Value> items;     // Array elements; Dict keys (names) and values, alternating
    std::vector<uint32_t> index;  // Dict entries in key order (equal keys in document order)
};

namespace {

// Dictionaries with more entries than this are searched through an index
// of their keys, built at the first search.
constexpr size_t IndexedEntries = 16;

const Value &NullValue() {
    static const Value none{};
    return none;
}

} // namespace

ValueNode *Value::Node() const { return HasNode() ? node_ : nullptr; }

void Value::Share() { ++node_->refs; }

void Value::Drop() {
    if (HasNode() && --node_->refs == 0) delete node_;
    kind = ValueKind::Null;
    textLength_ = 0;
    integer = 0;
}

Value &Value::operator=(const Value &other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::string_view Value::Text() const {
    if (kind != ValueKind::String && kind != ValueKind::Name) return {};
    if (textLength_ == InNode) return node_->text;
    return {InlineBytes(), textLength_};
}

void Value::SetText(ValueKind textKind, std::string_view bytes) {
    Drop();
    kind = textKind;
    if (bytes.size() <= InlineText) {
        textLength_ = uint8_t(bytes.size());
        std::memcpy(InlineBytes(), bytes.data(), bytes.size());
        return;
    }
    auto *node = new ValueNode;
    node->text.assign(bytes);
    textLength_ = InNode;
    node_ = node;
}

size_t Value::Size() const {
    if (kind == ValueKind::Array) return node_->items.size();
    if (kind == ValueKind::Dict) return node_->items.size() / 2;
    return 0;
}

const Value &Value::operator[](size_t i) const {
    if (kind == ValueKind::Array && i < node_->items.size()) return node_->items[i];
    if (kind == ValueKind::Dict && i < node_->items.size() / 2) return node_->items[2 * i + 1];
    return NullValue();
}

std::string_view Value::KeyAt(size_t i) const {
    if (kind != ValueKind::Dict || i >= node_->items.size() / 2) return {};
    return node_->items[2 * i].Text();
}

std::span<const Value> Value::Items() const {
    if (kind != ValueKind::Array) return {};
    return node_->items;
}

const Value *Value::Get(std::string_view key) const {
    if (kind != ValueKind::Dict) return nullptr;
    const std::vector<Value> &items = node_->items;
    size_t entries = items.size() / 2;
    if (entries <= IndexedEntries) {
        // The last definition of a key wins, as most readers have it.
        for (size_t i = entries; i-- > 0;)
            if (items[2 * i].Text() == key) return &items[2 * i + 1];
        return nullptr;
    }
    ValueNode &node = *node_;
    if (!node.indexed) {
        node.index.resize(entries);
        std::iota(node.index.begin(), node.index.end(), 0u);
        std::stable_sort(node.index.begin(), node.index.end(),
                         [&](uint32_t a, uint32_t b) { return items[2 * a].Text() < items[2 * b].Text(); });
        node.indexed = true;
    }
    // The last of the entries with this key.
    auto after = std::upper_bound(node.index.begin(), node.index.end(), key,
                                  [&](std::string_view k, uint32_t e) { return k < items[2 * e].Text(); });
    if (after == node.index.begin() || items[2 * *(after - 1)].Text() != key) return nullptr;
    return &items[2 * size_t(*(after - 1)) + 1];
}

Value Value::MakeInt(int64_t v) {
    Value r;
    r.kind = ValueKind::Integer;
    r.integer = v;
    return r;
}

Value Value::MakeReal(double v) {
    Value r;
    r.kind = ValueKind::Real;
    r.real = v;
    return r;
}

Value Value::MakeBool(bool v) {
    Value r;
    r.kind = ValueKind::Boolean;
    r.boolean = v;
    return r;
}

Value Value::MakeRef(int32_t number, int32_t generation) {
    Value r;
    r.kind = ValueKind::Ref;
    r.ref = {number, generation};
    return r;
}

Value Value::MakeName(std::string_view name) {
    Value r;
    r.SetText(ValueKind::Name, name);
    return r;
}

Value Value::MakeString(std::string_view bytes) {
    Value r;
    r.SetText(ValueKind::String, bytes);
    return r;
}

Value Value::MakeArray() {
    Value r;
    r.kind = ValueKind::Array;
    r.node_ = new ValueNode;
    return r;
}

Value Value::MakeDict() {
    Value r;
    r.kind = ValueKind::Dict;
    r.node_ = new ValueNode;
    return r;
}

ValueNode *Value::OwnNode() {
    if (node_->refs > 1) {
        auto *copy = new ValueNode;
        copy->items = node_->items;
        --node_->refs;
        node_ = copy;
    }
    return node_;
}

void Value::Push(Value item) {
    if (kind != ValueKind::Array) return;
    OwnNode()->items.push_back(std::move(item));
}

void Value::Add(std::string_view key, Value value) {
    if (kind != ValueKind::Dict) return;
    ValueNode *node = OwnNode();
    node->items.push_back(MakeName(key));
    node->items.push_back(std::move(value));
    node->indexed = false;
    node->index.clear();
}

const void *Value::Identity() const { return Node(); }

size_t Value::HeldBytes() const {
    const ValueNode *node = Node();
    if (!node) return 0;
    size_t bytes = sizeof(ValueNode) + node->items.capacity() * sizeof(Value) + node->index.capacity() * 4;
    if (node->text.size() > InlineText) bytes += node->text.capacity() + 1;
    for (const Value &item : node->items) bytes += item.HeldBytes();
    return bytes;
}

namespace {

// The tokens a value is parsed from, with room to look two ahead (for
// "n g R"); at the end the tokenizer is put back after the last token taken.
class TokenQueue {
public:
    explicit TokenQueue(Tokenizer &tokens) : tokens_(tokens) {}
    ~TokenQueue() {
        if (count_ > 0) tokens_.Seek(ahead_[0].start);
    }
    Token Next() {
        if (count_ == 0) return tokens_.Next();
        Token t = std::move(ahead_[0]);
        ahead_[0] = std::move(ahead_[1]);
        --count_;
        return t;
    }
    // The k-th token from here (0 or 1) without taking it.
    const Token &Peek(int k) {
        while (count_ <= k) ahead_[count_++] = tokens_.Next();
        return ahead_[k];
    }
    const char *Reason() const { return tokens_.Reason(); }

private:
    Tokenizer &tokens_;
    Token ahead_[2];
    int count_ = 0;
};

bool Ends(const Token &t) { return t.kind == TokenKind::End || t.kind == TokenKind::Incomplete; }

ParseResult ParseFrom(TokenQueue &tokens, Token t, Value &out, const char **reason, int depth) {
    switch (t.kind) {
    case TokenKind::Integer: {
        // "n g R" is a reference; anything else leaves the tokens after n.
        if (t.integer >= 0) {
            const Token &g = tokens.Peek(0);
            if (g.kind == TokenKind::Integer && g.integer >= 0) {
                const Token &r = tokens.Peek(1);
                if (r.IsKeyword("R")) {
                    // Numbers no object can have make a reference to no object.
                    bool valid = t.integer <= INT32_MAX && g.integer <= MaxGeneration;
                    out = Value::MakeRef(valid ? int32_t(t.integer) : 0, valid ? int32_t(g.integer) : 0);
                    tokens.Next();
                    tokens.Next();
                    return ParseResult::Ok;
                }
                // The bytes may end between the numbers and their R.
                if (Ends(r)) return ParseResult::Incomplete;
            } else if (Ends(g)) {
                return ParseResult::Incomplete;
            }
        }
        out = Value::MakeInt(t.integer);
        return ParseResult::Ok;
    }
    case TokenKind::Real:
        out = Value::MakeReal(t.real);
        return ParseResult::Ok;
    case TokenKind::String:
        out = Value::MakeString(t.text);
        return ParseResult::Ok;
    case TokenKind::Name:
        out = Value::MakeName(t.text);
        return ParseResult::Ok;
    case TokenKind::Keyword:
        if (t.text == "true" || t.text == "false") {
            out = Value::MakeBool(t.text == "true");
            return ParseResult::Ok;
        }
        if (t.text == "null") {
            out = Value{};
            return ParseResult::Ok;
        }
        *reason = "an unexpected keyword where a value belongs";
        return ParseResult::Error;
    case TokenKind::ArrayOpen:
    case TokenKind::DictOpen: {
        if (depth + 1 > MaxNestingDepth) {
            *reason = "arrays or dictionaries nested deeper than the limit";
            return ParseResult::Limit;
        }
        bool dict = t.kind == TokenKind::DictOpen;
        out = dict ? Value::MakeDict() : Value::MakeArray();
        std::vector<Value> &items = out.node_->items; // a new node: no other holder
        items.reserve(dict ? 12 : 4); // most dictionaries have a few entries, arrays a few elements
        TokenKind close = dict ? TokenKind::DictClose : TokenKind::ArrayClose;
        for (;;) {
            Token p = tokens.Next();
            if (p.kind == close) return ParseResult::Ok;
            if (p.kind == TokenKind::Error) {
                *reason = tokens.Reason();
                return ParseResult::Error;
            }
            if (Ends(p)) return ParseResult::Incomplete;
            if (items.size() >= (dict ? 2 : 1) * MaxContainerEntries) {
                *reason = "an array or dictionary with more entries than the limit";
                return ParseResult::Error;
            }
            Value key;
            if (dict) {
                if (p.kind != TokenKind::Name) {
                    // Whatever stands there is read as a value first, so that
                    // a nesting too deep is told from a plain wrong key.
                    Value wrong;
                    ParseResult r = ParseFrom(tokens, std::move(p), wrong, reason, depth + 1);
                    if (r != ParseResult::Ok) return r;
                    *reason = "a dictionary key that is no name";
                    return ParseResult::Error;
                }
                key = Value::MakeName(p.text);
                p = tokens.Next();
                if (p.kind == close) {
                    // A key without a value (seen in damaged files): it reads as null.
                    items.push_back(std::move(key));
                    items.emplace_back();
                    return ParseResult::Ok;
                }
                if (p.kind == TokenKind::Error) {
                    *reason = tokens.Reason();
                    return ParseResult::Error;
                }
                if (Ends(p)) return ParseResult::Incomplete;
            }
            Value item;
            ParseResult r = ParseFrom(tokens, std::move(p), item, reason, depth + 1);
            if (r != ParseResult::Ok) return r;
            // Key and value go in together: a value cut short leaves no key without one.
            if (dict) items.push_back(std::move(key));
            items.push_back(std::move(item));
        }
    }
    case TokenKind::Error:
        *reason = tokens.Reason();
        return ParseResult::Error;
    case TokenKind::End:
    case TokenKind::Incomplete:
        return ParseResult::Incomplete;
    default:
        *reason = "an unexpected token";
        return ParseResult::Error;
    }
}

} // namespace

ParseResult ParseValue(Tokenizer &tokens, Value &out, const char **reason, int depth) {
    return ParseValue(tokens, tokens.Next(), out, reason, depth);
}

ParseResult ParseValue(Tokenizer &tokens, Token first, Value &out, const char **reason, int depth) {
    static const char *none = "";
    if (!reason) reason = &none;
    out = Value{};
    TokenQueue queue(tokens);
    return ParseFrom(queue, std::move(first), out, reason, depth);
}

} // namespace zorare
