// The PDF tokenizer: splits bytes (a window of document text or a decoded
// stream) into tokens, and knows the whole grammar and nothing more:
//   white space   NUL, tab, LF, FF, CR, space; "%" comments up to the line end
//   delimiters    ( ) < > [ ] { } / %   end any other token, with or without space
//   << >> [ ] { }  dictionary and array brackets (braces are kept as keywords)
//   (string)      literal strings: nested balanced parentheses, \n \r \t \b \f
//                 \( \) \\, \ddd octal, backslash-newline continuation
//   <hex>         hexadecimal strings, white space ignored, odd digit padded with 0
//   /name         names, #hh escapes decoded; "/" alone is the empty name
//   numbers       integers (+17 -98 0) and reals (34.5 -.002 4.)
//   keywords      any other run of regular characters: true false null R obj
//                 endobj stream endstream xref trailer startxref n f ...
// Every token is bounded (pdflimits.h); an overlong one is an error, never cut.
#ifndef ZORARE_PDFTOKEN_H
#define ZORARE_PDFTOKEN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../../decode/pdfchars.h"

namespace zorare {

enum class TokenKind : uint8_t {
    End,        // no more bytes
    Incomplete, // the bytes end inside a token (a longer window may finish it)
    Error,      // malformed or overlong; reason() says which
    Integer,
    Real,
    String,     // literal or hex string; text holds the bytes
    Name,       // text holds the name without "/", escapes decoded
    Keyword,    // text holds the keyword
    ArrayOpen,  // [
    ArrayClose, // ]
    DictOpen,   // <<
    DictClose,  // >>
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;    // String, Name, Keyword
    int64_t integer = 0; // Integer (saturated at the int64 range: such a value fails any later check)
    double real = 0;     // Real, and Integer as a double
    size_t start = 0;    // index of the token's first byte in the tokenizer's bytes
    size_t end = 0;      // index just after its last byte

    bool Is(TokenKind k) const { return kind == k; }
    bool IsKeyword(std::string_view word) const { return kind == TokenKind::Keyword && text == word; }
};

class Tokenizer {
public:
    // Tokens of bytes, from index at. The bytes must outlive the tokenizer.
    explicit Tokenizer(std::string_view bytes, size_t at = 0) : bytes_(bytes), at_(at) {}

    // The next token; the position moves past it.
    Token Next();
    // The next token without moving.
    Token Peek();
    // Skips white space and comments; false when that alone runs past the limit.
    bool SkipSpace();

    size_t Position() const { return at_; }
    void Seek(size_t at) { at_ = at < bytes_.size() ? at : bytes_.size(); }
    std::string_view Bytes() const { return bytes_; }
    // Why the last Error token was given.
    const char *Reason() const { return reason_; }

private:
    Token Fail(const char *why, size_t start);
    Token Number(size_t start);
    Token Literal(size_t start);
    Token Hex(size_t start);
    Token NameToken(size_t start);

    std::string_view bytes_;
    size_t at_;
    const char *reason_ = "";
};

} // namespace zorare

#endif
