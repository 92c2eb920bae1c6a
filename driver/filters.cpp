// Filter chains in memory: /Filter and /DecodeParms into steps, and the
// decoders of the steps: Flate (zlib), LZW (the project's decoder in lzw/),
// each with the predictors; ASCIIHex, ASCII85 and RunLength. The page reader
// removes the transport encodings of stored image data as it delivers them
// (decodehex.cpp, decodea85.cpp, decoderl.cpp); these work on whole streams
// held in memory: object streams, cross-reference streams, content streams.

#include "filters.h"

#include <array>
#include <cstring>

#include "flate.h"
#include "../lzw/lzw.h"

namespace zorare {

namespace {

// One row of the filter table. An empty abbreviation means the filter has no short form, and
// decodable tells the filters DecodeSteps removes from those it only recognises by name.
struct FilterName {
    std::string_view abbreviation;
    std::string_view full;
    bool decodable;
};
// The full names must match the strings DecodeSteps compares against. A row marked true without a
// branch there would be refused as a filter that is delivered as stored.
constexpr FilterName FilterNames[] = {
    {"AHx", "ASCIIHexDecode", true}, {"A85", "ASCII85Decode", true}, {"LZW", "LZWDecode", true},
    {"Fl", "FlateDecode", true},     {"RL", "RunLengthDecode", true}, {"CCF", "CCITTFaxDecode", false},
    {"DCT", "DCTDecode", false},     {"", "JBIG2Decode", false},     {"", "JPXDecode", false},
    {"", "Crypt", false},
};

// Linear search by full name or abbreviation. The result points into the constant table, so it
// stays valid for the whole run; null means the name is unknown.
const FilterName *FindFilter(std::string_view name) {
    for (const FilterName &f : FilterNames)
        if (name == f.full || (!f.abbreviation.empty() && name == f.abbreviation)) return &f;
    return nullptr;
}

// Returns ERR_BAD_FORMAT so that callers can return the call itself. The name is printed with an
// explicit length because a string_view need not end in a zero byte, and is cut at 64 characters
// because it comes from the document.
int32_t RefuseFilter(PdfHandle *handle, const char *why, std::string_view filter) {
    SetReason(handle, "%s (/%.*s)", why, int(std::min<size_t>(filter.size(), 64)), filter.data());
    return ERR_BAD_FORMAT;
}


// ASCIIHex: digit pairs up to ">", white space ignored, an odd last digit
// followed by 0.
bool DecodeHexBytes(std::string_view in, size_t cap, Bytes &out) {
    out.clear();
    // -1 means no digit is waiting for its partner. For "414>" the first pair gives 0x41 and the
    // waiting 4 is completed after the loop to 0x40.
    int high = -1;
    for (uint8_t c : in) {
        if (c == '>') break;
        if (IsPdfSpace(c)) continue;
        int v = HexDigit(c);
        if (v < 0) return false;
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() >= cap) return false;
        out.push_back(char(high << 4 | v));
        high = -1;
    }
    if (high >= 0) {
        if (out.size() >= cap) return false;
        out.push_back(char(high << 4));
    }
    return true;
}

// ASCII85: groups of five characters from "!" to "u" for four bytes, "z" for
// four zeros, up to "~>"; a last group of n characters gives n - 1 bytes.
bool DecodeA85Bytes(std::string_view in, size_t cap, Bytes &out) {
    out.clear();
    uint32_t group[5];
    int n = 0;
    // Missing characters count as 84, the highest digit, because zeros could round the kept bytes
    // down. "5l" has the digits 20 and 75: padded with 84 the value is 1090685999, whose top byte
    // is 0x41, while padded with 0 it would be 0x40. The sum needs 64 bits, since five digits
    // reach 4437053124, which is past the 32-bit range refused below.
    auto flush = [&](int count) {
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) v = v * 85 + (i < count ? group[i] : 84);
        if (v > 0xFFFFFFFFull) return false;
        for (int i = 0; i < count - 1; ++i) {
            if (out.size() >= cap) return false;
            out.push_back(char(v >> (24 - 8 * i)));
        }
        return true;
    };
    size_t at = 0;
    if (in.substr(0, 2) == "<~") at = 2;
    for (; at < in.size(); ++at) {
        uint8_t c = uint8_t(in[at]);
        if (c == '~') break;
        if (IsPdfSpace(c)) continue;
        // "z" stands for a whole group, so it counts only between groups. Inside one it falls
        // through to the range check, which rejects it as above "u".
        if (c == 'z' && n == 0) {
            if (out.size() + 4 > cap) return false;
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') return false;
        group[n++] = c - '!';
        if (n == 5) {
            if (!flush(5)) return false;
            n = 0;
        }
    }
    if (n == 1) return false; // one character cannot end a group
    return n == 0 || flush(n);
}

// RunLength: a length byte L, then L + 1 literal bytes (L < 128) or one byte
// repeated 257 - L times (L > 128); 128 ends the data.
bool DecodeRunLengthBytes(std::string_view in, size_t cap, Bytes &out) {
    out.clear();
    size_t at = 0;
    while (at < in.size()) {
        uint8_t l = uint8_t(in[at++]);
        if (l == 128) break;
        if (l < 128) {
            // A literal run cut off by the end of the input delivers the bytes that are there. L =
            // 2 asks for 3 bytes, but gives 1 if only one is left.
            size_t n = std::min<size_t>(size_t(l) + 1, in.size() - at);
            if (out.size() + n > cap) return false;
            out.append(in.substr(at, n));
            at += n;
        } else {
            // A repeat whose byte is missing ends the data without an error, so false from this
            // function only ever means that the cap was reached.
            if (at >= in.size()) break;
            size_t n = 257 - size_t(l);
            if (out.size() + n > cap) return false;
            out.append(n, in[at++]);
        }
    }
    return true;
}

// Runs the LZW decoder over a fixed 16384-byte area that is emptied into out after each call, so
// the cap is checked before out grows. Every way out of the loop passes LzwRelease.
DecodeResult DecodeLzwBytes(std::string_view in, size_t cap, int64_t earlyChange, Bytes &out) {
    out.clear();
    LzwState state{};
    if (LzwInit(&state) != 0) return DecodeResult::Corrupt;
    state.earlyChange = earlyChange == 0 ? 1 : 2;
    std::array<uint8_t, 16384> area;
    state.inCursor = reinterpret_cast<const uint8_t *>(in.data());
    state.inEnd = state.inCursor + in.size();
    state.inCount = uint32_t(std::min<size_t>(in.size(), UINT32_MAX));
    DecodeResult result = DecodeResult::Ok;
    for (;;) {
        state.outStart = state.outCursor = area.data();
        state.outEnd = area.data() + area.size();
        state.outSpace = uint32_t(area.size());
        int32_t r = LzwDecode(&state);
        // A full area can come back with the cursor already at its start again. The pointer
        // difference would then be 0, so that case counts as the whole area, and it is also the
        // only one in which the loop goes on.
        size_t produced;
        if (r == LzwOutputFull && state.outCursor == state.outStart)
            produced = area.size();
        else
            produced = size_t(state.outCursor - state.outStart);
        if (r == LzwCorrupt) {
            // Bytes decoded by earlier calls are kept and count as success; only data that gave
            // nothing before the fault are Corrupt.
            if (out.empty()) result = DecodeResult::Corrupt;
            break;
        }
        if (out.size() + produced > cap) {
            result = DecodeResult::TooLarge;
            break;
        }
        out.append(reinterpret_cast<const char *>(area.data()), produced);
        // The end code, the input used up, or corrupt data after some bytes.
        if (r != LzwOutputFull || state.outCursor != state.outStart) break;
    }
    LzwRelease(&state);
    return result;
}

// /DecodeParms entries of the predictors.
Predictor PredictorOf(const Value &parms) {
    Predictor p;
    if (!parms.IsDict()) return p;
    // An absent or non-integer entry leaves the default of Predictor in place. Ranges are not
    // checked here but by PredictorValid, which DecodeSteps calls before using the values.
    auto number = [&](std::string_view key, int64_t &field) {
        const Value *v = parms.Get(key);
        if (v && v->IsInt()) field = v->integer;
    };
    number("Predictor", p.predictor);
    number("Colors", p.colors);
    number("BitsPerComponent", p.bitsPerComponent);
    number("Columns", p.columns);
    return p;
}

} // namespace

// For an unknown name the result is a view of the argument itself, so it lives only as long as the
// caller's text. FilterChain copies it into a string for that reason.
std::string_view FullFilterName(std::string_view name) {
    const FilterName *f = FindFilter(name);
    return f ? f->full : name;
}

bool Decodable(std::string_view fullName) {
    const FilterName *f = FindFilter(fullName);
    return f && f->decodable;
}

int32_t FilterChain(PdfHandle *handle, const Value &streamDict, std::vector<FilterStep> &steps) {
    steps.clear();
    // Inline images abbreviate the keys as /F and /DP.
    const char *filterKey = streamDict.Get("Filter") || !streamDict.Get("F") ? "Filter" : "F";
    // Chosen independently of the filter key, so /Filter may be paired with /DP. The full key wins
    // when both are present.
    const char *parmsKey = streamDict.Get("DecodeParms") || !streamDict.Get("DP") ? "DecodeParms" : "DP";
    Value filter, parms;
    int32_t status = ResolveKey(handle, streamDict, filterKey, filter);
    if (status != 0) return status;
    status = ResolveKey(handle, streamDict, parmsKey, parms);
    if (status != 0) return status;
    // No filter is a success with no steps: the stored bytes are already the data.
    if (filter.IsNull()) return 0;
    std::vector<Value> names, parameters;
    if (filter.IsName()) {
        names.push_back(filter);
        // A single filter name may still come with an array of parameters, in which case the first
        // element belongs to it.
        parameters.push_back(parms.IsArray() ? parms[0] : parms);
    } else if (filter.IsArray()) {
        names.assign(filter.Items().begin(), filter.Items().end());
        for (size_t i = 0; i < names.size(); ++i)
            parameters.push_back(parms.IsArray() ? parms[i] : Value{});
    } else {
        SetReason(handle, "a stream's /Filter is neither a name nor an array");
        return ERR_BAD_FORMAT;
    }
    if (names.size() > MaxFilterChain) {
        SetReason(handle, "a stream has more filters than the limit of %zu", MaxFilterChain);
        return ERR_BAD_FORMAT;
    }
    // Array elements can be references of their own, so each name and each parameter is resolved
    // separately. A failure here leaves the steps gathered so far in the vector.
    for (size_t i = 0; i < names.size(); ++i) {
        Value name, p;
        if ((status = Resolve(handle, names[i], name)) != 0) return status;
        if ((status = Resolve(handle, parameters[i], p)) != 0) return status;
        if (!name.IsName()) {
            SetReason(handle, "a stream's /Filter array holds a value that is no name");
            return ERR_BAD_FORMAT;
        }
        // Parameters that are not a dictionary become null, which later means the default
        // predictor and EarlyChange values.
        steps.push_back({std::string(FullFilterName(name.Text())), p.IsDict() ? p : Value{}});
    }
    return 0;
}

// Each step reads data, writes out and swaps the two, so the next step reads what the last one
// produced. The cap holds for every intermediate result, not just the final one. After a failure
// data still holds the input of the step that failed.
int32_t DecodeSteps(PdfHandle *handle, const std::vector<FilterStep> &steps, size_t from, size_t to, Bytes &data,
                    size_t cap) {
    Bytes out;
    for (size_t i = from; i < to && i < steps.size(); ++i) {
        const FilterStep &step = steps[i];
        const std::string &name = step.name;
        DecodeResult result = DecodeResult::Ok;
        bool predicted = false;
        if (name == "FlateDecode") {
            result = Inflate(data, cap, out);
            predicted = true;
        } else if (name == "LZWDecode") {
            int64_t early = 1;
            if (const Value *e = step.parms.Get("EarlyChange"); e && e->IsInt()) early = e->integer;
            result = DecodeLzwBytes(data, cap, early, out);
            predicted = true;
        } else if (name == "ASCIIHexDecode") {
            // False covers both a bad character and a full output, so the size reached selects the
            // reason. Either way the status is ERR_BAD_FORMAT.
            if (!DecodeHexBytes(data, cap, out)) result = out.size() >= cap ? DecodeResult::TooLarge : DecodeResult::Corrupt;
        } else if (name == "ASCII85Decode") {
            if (!DecodeA85Bytes(data, cap, out)) result = out.size() >= cap ? DecodeResult::TooLarge : DecodeResult::Corrupt;
        } else if (name == "RunLengthDecode") {
            if (!DecodeRunLengthBytes(data, cap, out)) result = DecodeResult::TooLarge;
        } else if (FindFilter(name)) {
            return RefuseFilter(handle, "the stream is compressed with a filter that is delivered as stored, not decoded", name);
        } else {
            return RefuseFilter(handle, "the stream uses an unknown filter", name);
        }
        if (result == DecodeResult::Ok && predicted) {
            // Undone after decompression, when the cap has already been applied to the larger,
            // tagged form. Ten PNG rows of 4 bytes inflate to 50 bytes before shrinking to 40, so
            // a cap of 45 refuses them.
            Predictor p = PredictorOf(step.parms);
            if (!PredictorValid(p)) return RefuseFilter(handle, "the stream's predictor parameters are not read", name);
            result = Unpredict(p, out);
        }
        if (result == DecodeResult::TooLarge) {
            SetReason(handle, "a stream decodes to more than the limit of %zu bytes (/%s)", cap, name.c_str());
            return ERR_BAD_FORMAT;
        }
        if (result == DecodeResult::Corrupt) return RefuseFilter(handle, "the stream's data are corrupt", name);
        data.swap(out);
    }
    return 0;
}

int32_t DecodeStream(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out) {
    std::vector<FilterStep> steps;
    int32_t status = FilterChain(handle, object.value, steps);
    if (status != 0) return status;
    // The stored bytes are at most what the document holds; the cap bounds what they decode to.
    status = ReadStreamRaw(handle, object, steps.empty() ? cap : MaxDecodedStreamBytes, out);
    if (status != 0) return status;
    // Without steps this returns 0 at once and out keeps the raw bytes, which is why the read
    // above was then limited by cap itself.
    return DecodeSteps(handle, steps, 0, steps.size(), out, cap);
}

} // namespace zorare
