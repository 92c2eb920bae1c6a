// The layout of documents the driver writes, for byte-exact tests: the
// creation time masked out, object offsets found in a text, and the closing
// objects, cross-reference table and trailer a document must end with.
#ifndef ZORARE_TEST_LAYOUT_H
#define ZORARE_TEST_LAYOUT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The creation time text stands in the Info dictionary as 25 characters.
constexpr size_t TimeTextLength = 25;
// What MaskTime puts in its place.
constexpr char TimeMask[TimeTextLength + 1] = "@@@@@@@@@@@@@@@@@@@@@@@@@";

// The document with every creation time text replaced by TimeMask and the
// digests of each /ID, which the time changes, by '@'; the time texts
// replaced are appended to times when given.
std::string MaskTime(const std::string &document, std::vector<std::string> *times = nullptr);
// True when text has the form "Fri Aug 09 20:35:56 2024\n".
bool IsTimeText(const std::string &text);

// Offset of every "N 0 obj" line in text (the last one for a number that
// stands more than once).
std::map<int32_t, int32_t> ObjectLines(const std::string &text);

// Where the last closing objects begin (the Info dictionary written at the
// close), or npos.
size_t ClosingStart(const std::string &document);

// What follows the last page object of a document: objects 1 to 3 (with the
// time masked and an empty Creator), the table of size entries from offsets
// (entry 1 to 3 at their place in the tail, numbers missing from offsets at
// 0), the trailer and the end marker. start is the tail's offset in the
// document.
std::string ClosingTail(int32_t start, const std::vector<int32_t> &kids, int32_t size,
                        std::map<int32_t, int32_t> offsets);

#endif
