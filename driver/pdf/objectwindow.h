// One object read from a window of document text with the tokenizer and the
// value parser: its "n g obj" header, its value (whole, or the entries that
// the window holds whole), the token after it, and where stream data begin.
// The reader's fast path for the driver's own documents reads its fixed
// windows through these; the object layer reads the same grammar.
#ifndef ZORARE_OBJECTWINDOW_H
#define ZORARE_OBJECTWINDOW_H

#include <cstdint>
#include <string_view>

#include "pdfvalue.h"

namespace zorare {

// Where the data of a stream whose keyword "stream" ends at keywordEnd
// begin: after CR LF or LF (a lone CR is taken too, as qpdf does).
constexpr size_t StreamDataStart(std::string_view text, size_t keywordEnd) {
    size_t at = keywordEnd;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    return at;
}

struct WindowObject {
    bool header = false; // "n g obj" begins the text, after white space at most
    size_t headerAt = 0; // where n begins
    int64_t number = 0;  // n of the header
    int64_t generation = 0; // g of the header
    ParseResult result = ParseResult::Error; // of the value after the header
    Value value;         // Ok: the value; Incomplete: an array's or dictionary's whole entries so far
    Token after;         // Ok: the token after the value ("endobj", "stream", ...)
};

// Parses the object whose header begins text. Without a header, result
// stays Error and nothing else is read.
WindowObject ParseWindowObject(std::string_view text);

// The value of an integer from 0 to INT32_MAX; -1 for anything else
// (absent, another kind, negative, too large).
inline int32_t CountOf(const Value *value) {
    if (!value || !value->IsInt() || value->integer < 0 || value->integer > INT32_MAX) return -1;
    return int32_t(value->integer);
}

// The number of a reference, or 0 when the value is none.
inline int32_t RefNumberOf(const Value *value) { return value && value->IsRef() ? value->ref.number : 0; }

} // namespace zorare

#endif
