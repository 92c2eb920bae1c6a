// The byte classes of PDF text: white space, delimiters and hexadecimal
// digits, for the tokenizer and the decoders alike.
#ifndef ZORARE_PDFCHARS_H
#define ZORARE_PDFCHARS_H

#include <cstdint>

namespace zorare {

// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool IsPdfSpace(uint8_t c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// The value of a hexadecimal digit, -1 for any other byte.
constexpr int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool IsDelimiterByte(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}
constexpr bool IsRegular(uint8_t c) { return !IsPdfSpace(c) && !IsDelimiterByte(c); }

} // namespace zorare

#endif
