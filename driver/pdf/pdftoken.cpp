// The PDF tokenizer (the grammar is listed in pdftoken.h).

#include "pdftoken.h"

#include <cmath>

#include "pdflimits.h"

namespace zorare {

Token Tokenizer::Fail(const char *why, size_t start) {
    reason_ = why;
    Token t;
    t.kind = TokenKind::Error;
    t.start = start;
    t.end = at_;
    return t;
}

bool Tokenizer::SkipSpace() {
    size_t begin = at_;
    while (at_ < bytes_.size()) {
        uint8_t c = uint8_t(bytes_[at_]);
        if (IsPdfSpace(c)) {
            ++at_;
        } else if (c == '%') {
            while (at_ < bytes_.size() && bytes_[at_] != '\r' && bytes_[at_] != '\n') ++at_;
        } else {
            break;
        }
        if (at_ - begin > MaxSpaceBytes) return false;
    }
    return true;
}

Token Tokenizer::Peek() {
    size_t at = at_;
    const char *reason = reason_;
    Token t = Next();
    at_ = at;
    if (t.kind != TokenKind::Error) reason_ = reason;
    return t;
}

Token Tokenizer::Next() {
    if (!SkipSpace()) return Fail("white space or comment longer than the limit", at_);
    size_t start = at_;
    Token t;
    t.start = start;
    if (at_ >= bytes_.size()) {
        t.kind = TokenKind::End;
        t.end = at_;
        return t;
    }
    uint8_t c = uint8_t(bytes_[at_]);
    switch (c) {
    case '[':
    case ']':
        ++at_;
        t.kind = c == '[' ? TokenKind::ArrayOpen : TokenKind::ArrayClose;
        t.end = at_;
        return t;
    case '<':
        if (at_ + 1 >= bytes_.size()) {
            t.kind = TokenKind::Incomplete;
            t.end = at_;
            return t;
        }
        if (bytes_[at_ + 1] == '<') {
            at_ += 2;
            t.kind = TokenKind::DictOpen;
            t.end = at_;
            return t;
        }
        return Hex(start);
    case '>':
        if (at_ + 1 >= bytes_.size()) {
            t.kind = TokenKind::Incomplete;
            t.end = at_;
            return t;
        }
        if (bytes_[at_ + 1] != '>') {
            ++at_;
            return Fail("a lone \">\"", start);
        }
        at_ += 2;
        t.kind = TokenKind::DictClose;
        t.end = at_;
        return t;
    case '(':
        return Literal(start);
    case ')':
        ++at_;
        return Fail("a \")\" outside a string", start);
    case '/':
        return NameToken(start);
    case '{':
    case '}':
        ++at_;
        t.kind = TokenKind::Keyword;
        t.text.assign(1, char(c));
        t.end = at_;
        return t;
    default:
        break;
    }
    if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) return Number(start);
    // A keyword: a run of regular characters.
    while (at_ < bytes_.size() && IsRegular(uint8_t(bytes_[at_]))) {
        ++at_;
        if (at_ - start > MaxNameBytes) return Fail("a keyword longer than the limit", start);
    }
    t.kind = TokenKind::Keyword;
    t.text.assign(bytes_.substr(start, at_ - start));
    t.end = at_;
    return t;
}

Token Tokenizer::Number(size_t start) {
    // Sign, digits, at most one point; anything else regular makes it a keyword.
    size_t end = start;
    while (end < bytes_.size() && IsRegular(uint8_t(bytes_[end]))) {
        ++end;
        if (end - start > MaxNumberBytes) {
            at_ = end;
            return Fail("a number longer than the limit", start);
        }
    }
    std::string_view text = bytes_.substr(start, end - start);
    at_ = end;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t whole = 0;
    bool saturated = false, digits = false, point = false;
    double fraction = 0, scale = 1;
    for (; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            digits = true;
            if (point) {
                scale /= 10;
                fraction += (ch - '0') * scale;
            } else if (whole > (INT64_MAX - 9) / 10) {
                saturated = true;
            } else {
                whole = whole * 10 + (ch - '0');
            }
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    Token t;
    t.start = start;
    t.end = end;
    if (i != text.size() || !digits) {
        // Not a number ("-", "1.2.3", "4a"): a keyword, which no value accepts.
        t.kind = TokenKind::Keyword;
        t.text.assign(text);
        return t;
    }
    if (saturated) whole = INT64_MAX;
    if (point) {
        t.kind = TokenKind::Real;
        t.real = (double(whole) + fraction) * (negative ? -1 : 1);
        t.integer = negative ? -whole : whole;
    } else {
        t.kind = TokenKind::Integer;
        t.integer = negative ? -whole : whole;
        t.real = double(t.integer);
    }
    return t;
}

Token Tokenizer::Literal(size_t start) {
    ++at_; // "("
    Token t;
    t.kind = TokenKind::String;
    t.start = start;
    int depth = 1;
    while (at_ < bytes_.size()) {
        uint8_t c = uint8_t(bytes_[at_++]);
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                t.end = at_;
                return t;
            }
        } else if (c == '\\') {
            if (at_ >= bytes_.size()) break;
            uint8_t e = uint8_t(bytes_[at_++]);
            switch (e) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case '\r':
                if (at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
                continue; // a line continuation adds nothing
            case '\n':
                continue;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '7'; ++k)
                        v = v * 8 + (bytes_[at_++] - '0');
                    c = uint8_t(v & 0xFF);
                } else {
                    c = e; // \( \) \\ and an unknown escape: the character itself
                }
            }
        } else if (c == '\r') {
            // An end of line in a string reads as one line feed.
            if (at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
            c = '\n';
        }
        if (t.text.size() >= MaxStringBytes) return Fail("a string longer than the limit", start);
        t.text.push_back(char(c));
    }
    t.kind = TokenKind::Incomplete;
    t.text.clear();
    t.end = at_;
    return t;
}

Token Tokenizer::Hex(size_t start) {
    ++at_; // "<"
    Token t;
    t.kind = TokenKind::String;
    t.start = start;
    int high = -1;
    while (at_ < bytes_.size()) {
        uint8_t c = uint8_t(bytes_[at_++]);
        if (c == '>') {
            if (high >= 0) t.text.push_back(char(high << 4)); // an odd last digit is followed by 0
            t.end = at_;
            return t;
        }
        if (IsPdfSpace(c)) continue;
        int d = HexDigit(c);
        if (d < 0) return Fail("a hexadecimal string holds a byte that is no hex digit", start);
        if (high < 0) {
            high = d;
        } else {
            if (t.text.size() >= MaxStringBytes) return Fail("a string longer than the limit", start);
            t.text.push_back(char(high << 4 | d));
            high = -1;
        }
    }
    t.kind = TokenKind::Incomplete;
    t.text.clear();
    t.end = at_;
    return t;
}

Token Tokenizer::NameToken(size_t start) {
    ++at_; // "/"
    Token t;
    t.kind = TokenKind::Name;
    t.start = start;
    while (at_ < bytes_.size() && IsRegular(uint8_t(bytes_[at_]))) {
        char c = bytes_[at_++];
        if (c == '#') {
            int h = at_ < bytes_.size() ? HexDigit(uint8_t(bytes_[at_])) : -1;
            int l = at_ + 1 < bytes_.size() ? HexDigit(uint8_t(bytes_[at_ + 1])) : -1;
            if (h >= 0 && l >= 0) {
                c = char(h << 4 | l);
                at_ += 2;
            } // a "#" without two hex digits stands for itself, as older PDF had it
        }
        if (t.text.size() >= MaxNameBytes) return Fail("a name longer than the limit", start);
        t.text.push_back(c);
    }
    t.end = at_;
    return t;
}

} // namespace zorare
