// PDF values over the tokenizer: direct values, arrays and dictionaries
// (nesting counted against MaxNestingDepth), and "n g R" references.

#include "pdfvalue.h"

#include "pdflimits.h"

namespace zorare {

const Value *Value::Get(std::string_view key) const {
    if (kind != ValueKind::Dict) return nullptr;
    // The last definition of a key wins, as most readers have it.
    for (size_t i = keys.size(); i-- > 0;)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

Value *Value::Get(std::string_view key) {
    return const_cast<Value *>(static_cast<const Value *>(this)->Get(key));
}

namespace {

ParseResult FromToken(const Token &t, const char **reason) {
    if (t.kind == TokenKind::Incomplete || t.kind == TokenKind::End) return ParseResult::Incomplete;
    if (t.kind == TokenKind::Error) return ParseResult::Error;
    *reason = "an unexpected token";
    return ParseResult::Error;
}

// Object numbers beyond PDF's limit still make references (to no object),
// so that "n 0 R" never reads as two numbers and a stray R.
bool IsReferenceNumber(const Token &t, int64_t limit) {
    return t.kind == TokenKind::Integer && t.integer >= 0 && t.integer <= limit;
}

} // namespace

ParseResult ParseValue(Tokenizer &tokens, Value &out, const char **reason, int depth) {
    static const char *none = "";
    if (!reason) reason = &none;
    out = Value{};
    Token t = tokens.Next();
    switch (t.kind) {
    case TokenKind::Integer: {
        // "n g R" is a reference; anything else leaves the tokens after n.
        size_t after = tokens.Position();
        if (IsReferenceNumber(t, INT32_MAX)) {
            Token g = tokens.Next();
            if (IsReferenceNumber(g, MaxGeneration)) {
                Token r = tokens.Next();
                if (r.IsKeyword("R")) {
                    out.kind = ValueKind::Ref;
                    out.ref = {int32_t(t.integer), int32_t(g.integer)};
                    return ParseResult::Ok;
                }
                // The bytes may end between the numbers and their R.
                if (r.kind == TokenKind::End || r.kind == TokenKind::Incomplete) return ParseResult::Incomplete;
            } else if (g.kind == TokenKind::End || g.kind == TokenKind::Incomplete) {
                return ParseResult::Incomplete;
            }
        }
        tokens.Seek(after);
        out = Value::MakeInt(t.integer);
        return ParseResult::Ok;
    }
    case TokenKind::Real:
        out.kind = ValueKind::Real;
        out.real = t.real;
        out.integer = t.integer;
        return ParseResult::Ok;
    case TokenKind::String:
        out.kind = ValueKind::String;
        out.text = std::move(t.text);
        return ParseResult::Ok;
    case TokenKind::Name:
        out.kind = ValueKind::Name;
        out.text = std::move(t.text);
        return ParseResult::Ok;
    case TokenKind::Keyword:
        if (t.text == "true" || t.text == "false") {
            out.kind = ValueKind::Boolean;
            out.boolean = t.text == "true";
            return ParseResult::Ok;
        }
        if (t.text == "null") return ParseResult::Ok;
        *reason = "an unexpected keyword where a value belongs";
        return ParseResult::Error;
    case TokenKind::ArrayOpen:
    case TokenKind::DictOpen: {
        if (depth + 1 > MaxNestingDepth) {
            *reason = "arrays or dictionaries nested deeper than the limit";
            return ParseResult::Limit;
        }
        bool dict = t.kind == TokenKind::DictOpen;
        out.kind = dict ? ValueKind::Dict : ValueKind::Array;
        TokenKind close = dict ? TokenKind::DictClose : TokenKind::ArrayClose;
        std::string keyText;
        for (;;) {
            Token p = tokens.Peek();
            if (p.kind == close) {
                tokens.Next();
                return ParseResult::Ok;
            }
            if (p.kind == TokenKind::Error) {
                tokens.Next();
                *reason = tokens.Reason();
                return ParseResult::Error;
            }
            if (p.kind == TokenKind::End || p.kind == TokenKind::Incomplete) return ParseResult::Incomplete;
            if (out.items.size() >= MaxContainerEntries) {
                *reason = "an array or dictionary with more entries than the limit";
                return ParseResult::Error;
            }
            if (dict) {
                size_t keyAt = tokens.Position();
                Token key = tokens.Next();
                if (key.kind != TokenKind::Name) {
                    // Whatever stands there is read as a value first, so that
                    // a nesting too deep is told from a plain wrong key.
                    tokens.Seek(keyAt);
                    Value wrong;
                    ParseResult r = ParseValue(tokens, wrong, reason, depth + 1);
                    if (r != ParseResult::Ok) return r;
                    *reason = "a dictionary key that is no name";
                    return ParseResult::Error;
                }
                Token v = tokens.Peek();
                if (v.kind == close) {
                    // A key without a value (seen in damaged files): it reads as null.
                    out.keys.push_back(std::move(key.text));
                    out.items.emplace_back();
                    continue;
                }
                keyText = std::move(key.text);
            }
            Value item;
            ParseResult r = ParseValue(tokens, item, reason, depth + 1);
            if (r != ParseResult::Ok) return r;
            // Key and value go in together: a value cut short leaves no key without one.
            if (dict) out.keys.push_back(std::move(keyText));
            out.items.push_back(std::move(item));
        }
    }
    case TokenKind::Error:
        *reason = tokens.Reason();
        return ParseResult::Error;
    default:
        return FromToken(t, reason);
    }
}

} // namespace zorare
