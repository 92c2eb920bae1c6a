// Filter chains: /Filter and /DecodeParms into steps, and the steps into the
// stages of the decode layer (decode/) that remove them, for streams decoded
// into memory: object streams, cross-reference streams, content streams,
// palettes; in an encrypted document the decryption stage goes first. The page reader removes a page's filters through the same stages
// as the host reads the data (pageread.cpp).

#include "filters.h"

#include "objects.h"
#include "security.h"

namespace zorare {

namespace {

// One row of the filter table. An empty abbreviation marks a filter without a short form, and
// decodable must agree with the names DecodeStepsOf has a branch for, or Decodable would promise
// what that function refuses.
struct FilterName {
    std::string_view abbreviation;
    std::string_view full;
    bool decodable;
};
constexpr FilterName FilterNames[] = {
    {"AHx", "ASCIIHexDecode", true}, {"A85", "ASCII85Decode", true}, {"LZW", "LZWDecode", true},
    {"Fl", "FlateDecode", true},     {"RL", "RunLengthDecode", true}, {"CCF", "CCITTFaxDecode", false},
    {"DCT", "DCTDecode", false},     {"", "JBIG2Decode", false},     {"", "JPXDecode", false},
    {"", "Crypt", false},
};

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is unknown.
const FilterName *FindFilter(std::string_view name) {
    // The test for an empty abbreviation keeps an empty name from matching a row that has none:
    // without it, "" would be taken for JBIG2Decode.
    for (const FilterName &f : FilterNames)
        if (name == f.full || (!f.abbreviation.empty() && name == f.abbreviation)) return &f;
    return nullptr;
}

int32_t RefuseFilter(PdfHandle *handle, const char *why, std::string_view filter) {
    // The name comes from the document and need not end in a zero byte, so it is printed by
    // length, cut to 64 bytes.
    SetReason(handle, "%s (/%.*s)", why, int(std::min<size_t>(filter.size(), 64)), filter.data());
    return ERR_BAD_FORMAT;
}


// /DecodeParms entries of the predictors.
Predictor PredictorOf(const Value &parms) {
    Predictor p;
    if (!parms.IsDict()) return p;
    parms.GetInt("Predictor", p.predictor);
    parms.GetInt("Colors", p.colors);
    parms.GetInt("BitsPerComponent", p.bitsPerComponent);
    parms.GetInt("Columns", p.columns);
    return p;
}

} // namespace

// The view returned points into the table or, for an unknown name, at the caller's own bytes,
// which must then outlive it.
std::string_view FullFilterName(std::string_view name) {
    const FilterName *f = FindFilter(name);
    return f ? f->full : name;
}

bool Decodable(std::string_view fullName) {
    const FilterName *f = FindFilter(fullName);
    return f && f->decodable;
}

namespace {

// Every step of /Filter, a /Crypt step among them.
int32_t AllSteps(PdfHandle *handle, const Value &streamDict, std::vector<FilterStep> &steps) {
    steps.clear();
    // Inline images abbreviate the keys as /F and /DP.
    const char *filterKey = streamDict.Get("Filter") || !streamDict.Get("F") ? "Filter" : "F";
    const char *parmsKey = streamDict.Get("DecodeParms") || !streamDict.Get("DP") ? "DecodeParms" : "DP";
    Value filter, parms;
    int32_t status = ResolveKey(handle, streamDict, filterKey, filter);
    if (status != 0) return status;
    status = ResolveKey(handle, streamDict, parmsKey, parms);
    if (status != 0) return status;
    // A missing /Filter resolves to null as well: the stream has no steps, which is success.
    if (filter.IsNull()) return 0;
    std::vector<Value> names, parameters;
    if (filter.IsName()) {
        names.push_back(filter);
        parameters.push_back(parms.IsArray() ? parms[0] : parms);
    } else if (filter.IsArray()) {
        names.assign(filter.Items().begin(), filter.Items().end());
        // One entry is pushed per name, so the loop below can index both lists alike. A lone
        // dictionary beside an array of filters is not applied to any of them.
        for (size_t i = 0; i < names.size(); ++i)
            parameters.push_back(parms.IsArray() ? parms[i] : Value{});
    } else {
        SetReason(handle, "a stream's /Filter is neither a name nor an array");
        return ERR_BAD_FORMAT;
    }
    // Checked before the elements are resolved, so an overlong array causes no object loads.
    if (names.size() > MaxFilterChain) {
        SetReason(handle, "a stream has more filters than the limit of %zu", MaxFilterChain);
        return ERR_BAD_FORMAT;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        Value name, p;
        if ((status = Resolve(handle, names[i], name)) != 0) return status;
        if ((status = Resolve(handle, parameters[i], p)) != 0) return status;
        if (!name.IsName()) {
            SetReason(handle, "a stream's /Filter array holds a value that is no name");
            return ERR_BAD_FORMAT;
        }
        // Names are stored in full, so later code compares only the long forms; parameters that
        // are no dictionary become null.
        steps.push_back({std::string(FullFilterName(name.Text())), p.IsDict() ? p : Value{}});
    }
    return 0;
}

} // namespace

int32_t FilterChain(PdfHandle *handle, const Value &streamDict, std::vector<FilterStep> &steps) {
    int32_t status = AllSteps(handle, streamDict, steps);
    // Only a leading /Crypt is dropped: in an encrypted document [Crypt FlateDecode] becomes
    // [FlateDecode]. One further on, or in a document that is not encrypted, stays and is refused
    // by DecodeStepsOf.
    if (status == 0 && Encrypted(handle) && !steps.empty() && steps[0].name == "Crypt") steps.erase(steps.begin());
    return status;
}

int32_t CryptStepOf(PdfHandle *handle, const Value &streamDict, std::optional<std::string> &out) {
    out.reset();
    std::vector<FilterStep> steps;
    // AllSteps is used because FilterChain would already have removed the step looked for.
    int32_t status = AllSteps(handle, streamDict, steps);
    if (status != 0 || steps.empty() || steps[0].name != "Crypt") return status;
    const Value *name = steps[0].parms.Get("Name");
    out = name && name->IsName() ? std::string(name->Text()) : std::string();
    return 0;
}

int32_t DecodeStepsOf(PdfHandle *handle, const std::vector<FilterStep> &steps, size_t from, size_t to,
                      std::vector<DecodeStep> &out, std::vector<size_t> *origins) {
    out.clear();
    if (origins) origins->clear();
    for (size_t i = from; i < to && i < steps.size(); ++i) {
        const FilterStep &step = steps[i];
        const std::string &name = step.name;
        // Keeps out and origins parallel. ASCII85Decode followed by FlateDecode with a predictor
        // gives three stages with origins 0, 1, 1, so a failing predictor is reported under its
        // Flate step.
        auto add = [&](DecodeStep stage) {
            out.push_back(stage);
            if (origins) origins->push_back(i);
        };
        if (name == "ASCIIHexDecode") {
            add({StageKind::Hex});
        } else if (name == "ASCII85Decode") {
            add({StageKind::A85});
        } else if (name == "RunLengthDecode") {
            add({StageKind::RunLength});
        } else if (name == "FlateDecode" || name == "LZWDecode") {
            DecodeStep stage{name == "FlateDecode" ? StageKind::Flate : StageKind::Lzw};
            if (const Value *e = step.parms.Get("EarlyChange"); e && e->IsInt()) stage.earlyChange = e->integer != 0;
            add(stage);
            Predictor p = PredictorOf(step.parms);
            if (!PredictorValid(p)) return RefuseFilter(handle, "the stream's predictor parameters are not read", name);
            // Predictor 1 means no prediction, so it needs no stage.
            if (p.predictor != 1) add({StageKind::Predictor, p});
        } else if (FindFilter(name)) {
            // Reached by names in the table without a branch above: the image compressions and a
            // /Crypt step that was left in the chain.
            return RefuseFilter(handle, "the stream is compressed with a filter that is delivered as stored, not decoded", name);
        } else {
            return RefuseFilter(handle, "the stream uses an unknown filter", name);
        }
    }
    return 0;
}

int32_t DecodeSteps(PdfHandle *handle, const std::vector<FilterStep> &steps, size_t from, size_t to, Bytes &data,
                    size_t cap, const DecodeStep *first) {
    std::vector<DecodeStep> stages;
    std::vector<size_t> origins;
    int32_t status = DecodeStepsOf(handle, steps, from, to, stages, &origins);
    if (status != 0) return status;
    if (first) {
        stages.insert(stages.begin(), *first);
        // Both lists shift by one so that they stay parallel. With the single step FlateDecode
        // they hold decryption and Flate, with origins 1 and 0: a failure at stage 0 gives origin
        // 1, which is past the steps, and is reported as "Crypt".
        origins.insert(origins.begin(), steps.size()); // no step: the decryption
    }
    // The data stay as they are and cap is not checked here; DecodeStream applies it when reading.
    if (stages.empty()) return 0;
    Bytes out;
    size_t failed = 0;
    DecodeFault fault = DecodeBytes(stages, data, cap, out, &failed);
    size_t origin = failed < origins.size() ? origins[failed] : from;
    std::string_view name = origin < steps.size() ? std::string_view(steps[origin].name) : "Crypt";
    if (fault == DecodeFault::TooLarge) {
        SetReason(handle, "a stream decodes to more than the limit of %zu bytes (/%.*s)", cap, int(name.size()),
                  name.data());
        return ERR_BAD_FORMAT;
    }
    if (fault == DecodeFault::Corrupt) return RefuseFilter(handle, "the stream's data are corrupt", name);
    // Swapped in only after both fault checks, so data keep their old content when an error is
    // returned.
    data.swap(out);
    return 0;
}

int32_t DecodeStream(PdfHandle *handle, const PdfObject &object, size_t cap, Bytes &out) {
    std::vector<FilterStep> steps;
    int32_t status = FilterChain(handle, object.value, steps);
    if (status != 0) return status;
    std::optional<DecodeStep> decrypt;
    // Must come before the read, because whether there is decryption helps to choose the read's
    // limit. Stored data can be longer than decoded data: 200 hex digits give 100 bytes, so a read
    // held to a cap of 100 would refuse a stream that fits.
    if ((status = StreamDecryption(handle, object, decrypt)) != 0) return status;
    // The stored bytes are at most what the document holds; the cap bounds what they decode to.
    status = ReadStreamRaw(handle, object, steps.empty() && !decrypt ? cap : MaxDecodedStreamBytes, out);
    if (status != 0) return status;
    // The pointer leads to the local decrypt, which lives until the call returns.
    return DecodeSteps(handle, steps, 0, steps.size(), out, cap, decrypt ? &*decrypt : nullptr);
}

} // namespace zorare
