// A stream's filter chain in memory: /Filter and /DecodeParms read into
// steps, and the decoders that remove them (Flate, LZW, ASCIIHex, ASCII85,
// RunLength). Image compressions (CCITTFax, DCT, JBIG2, JPX) are known by
// name but not decoded: the page layer delivers those data as stored.
#ifndef ZORARE_FILTERS_H
#define ZORARE_FILTERS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "objects.h"

namespace zorare {

struct FilterStep {
    std::string name; // full name ("FlateDecode"), abbreviations expanded
    Value parms;      // its /DecodeParms dictionary, resolved; null when none
};

// The steps of a stream dictionary's /Filter (a name or an array, either
// possibly indirect), in order. 0, or ERR_BAD_FORMAT with a reason.
int32_t FilterChain(PdfHandle *handle, const Value &streamDict, std::vector<FilterStep> &steps);
// The full name of a filter name or its abbreviation (AHx, A85, LZW, Fl, RL,
// CCF, DCT); unknown names stand as they are.
std::string_view FullFilterName(std::string_view name);
// True for the filters DecodeSteps removes.
bool Decodable(std::string_view fullName);
// Removes steps[from, to) from data in place; the result may not exceed cap.
// 0, or ERR_BAD_FORMAT with a reason (an unknown filter, corrupt data, a
// result over the cap).
int32_t DecodeSteps(PdfHandle *handle, const std::vector<FilterStep> &steps, size_t from, size_t to, Bytes &data,
                    size_t cap);

} // namespace zorare

#endif
