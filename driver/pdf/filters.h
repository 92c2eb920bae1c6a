// A stream's filter chain: /Filter and /DecodeParms read into steps, and the
// stages of the decode layer that remove them (Flate, LZW, ASCIIHex, ASCII85,
// RunLength, the predictors). Image compressions (CCITTFax, DCT, JBIG2, JPX)
// are known by name but not decoded: the page layer delivers those data as
// stored.
#ifndef ZORARE_FILTERS_H
#define ZORARE_FILTERS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../decode/decode.h"
#include "../base/records.h"
#include "pdfvalue.h"

namespace zorare {

struct PdfObject; // objects.h

struct FilterStep {
    std::string name; // full name ("FlateDecode"), abbreviations expanded
    Value parms;      // its /DecodeParms dictionary, resolved; null when none
};

// The steps of a stream dictionary's /Filter (a name or an array, either
// possibly indirect), in order. In an encrypted document a /Crypt step that
// begins them is left out: it says how the data are decrypted
// (StreamDecryption, security.h), before every filter. 0, or ERR_BAD_FORMAT
// with a reason.
int32_t FilterChain(PdfHandle *handle, const Value &streamDict, std::vector<FilterStep> &steps);
// The crypt filter a /Crypt step beginning the stream's /Filter names (its
// /DecodeParms /Name, "" when it has none); nullopt without such a step. 0,
// or ERR_BAD_FORMAT with a reason.
int32_t CryptStepOf(PdfHandle *handle, const Value &streamDict, std::optional<std::string> &out);
// The full name of a filter name or its abbreviation (AHx, A85, LZW, Fl, RL,
// CCF, DCT); unknown names stand as they are.
std::string_view FullFilterName(std::string_view name);
// True for the filters DecodeSteps removes.
bool Decodable(std::string_view fullName);
// The stages that remove steps[from, to), in order, each Flate or LZW step
// followed by its predictor. origins (when given) gets the step of each
// stage. 0, or ERR_BAD_FORMAT with a reason naming a filter that is not
// removed (an image compression, an unknown name) or whose predictor
// parameters are not read.
int32_t DecodeStepsOf(PdfHandle *handle, const std::vector<FilterStep> &steps, size_t from, size_t to,
                      std::vector<DecodeStep> &out, std::vector<size_t> *origins = nullptr);
// Removes steps[from, to) from data in place, after the stage first (the
// decryption) when one is given; no stage's output may exceed cap. 0, or
// ERR_BAD_FORMAT with a reason (an unknown filter, corrupt data, an output
// over the cap).
int32_t DecodeSteps(PdfHandle *handle, const std::vector<FilterStep> &steps, size_t from, size_t to, Bytes &data,
                    size_t cap, const DecodeStep *first = nullptr);

// Reads a stream and removes every filter of its /Filter chain, after
// decrypting its data in an encrypted document; the decoded bytes may not
// exceed cap. An unknown or unread filter is refused with a reason naming it.
int32_t DecodeStream(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out);

} // namespace zorare

#endif
