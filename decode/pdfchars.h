// The byte classes of PDF text: white space, delimiters and hexadecimal
// digits, for the tokenizer and the decoders alike.
#ifndef ZORARE_PDFCHARS_H
#define ZORARE_PDFCHARS_H

#include <array>
#include <cstdint>

namespace zorare {

// PDF white space and delimiters, as a table of byte classes: the tests
// every byte of a document passes through cost one look-up.
enum : uint8_t { ByteSpace = 1, ByteDelimiter = 2 };
constexpr std::array<uint8_t, 256> ByteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (uint8_t c : {0, 9, 10, 12, 13, 32}) classes[c] = ByteSpace;
    for (char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) classes[uint8_t(c)] = ByteDelimiter;
    return classes;
}();
// NUL, tab, line feed, form feed, carriage return and space.
constexpr bool IsPdfSpace(uint8_t c) { return ByteClasses[c] == ByteSpace; }
// The value of a hexadecimal digit, -1 for any other byte.
constexpr int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr bool IsDelimiterByte(uint8_t c) { return ByteClasses[c] == ByteDelimiter; }
constexpr bool IsRegular(uint8_t c) { return ByteClasses[c] == 0; }

} // namespace zorare

#endif
