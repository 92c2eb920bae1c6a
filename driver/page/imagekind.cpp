// Image kinds: an image dictionary turned into what the page's tags say and
// how its data are delivered.

#include "imagekind.h"

#include <algorithm>

#include "colorspace.h"
#include "jpxheader.h"
#include "pagelimits.h"

namespace zorare {

namespace {

// An inline image's short keys and their full names.
constexpr std::pair<std::string_view, std::string_view> InlineKeys[] = {
    {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"}, {"DP", "DecodeParms"},
    {"F", "Filter"},             {"H", "Height"},      {"IM", "ImageMask"}, {"W", "Width"},
    {"I", "Interpolate"},        {"L", "Length"},
};

// The dictionary with full key names (an XObject's is unchanged).
Value FullKeys(const DrawnImage &image) {
    if (!image.isInline) return image.dict;
    Value dict = Value::MakeDict();
    for (size_t i = 0; i < image.dict.Size(); ++i) {
        std::string_view key = image.dict.KeyAt(i);
        for (const auto &[shortKey, longKey] : InlineKeys)
            if (key == shortKey) key = longKey;
        dict.Add(key, image.dict[i]);
    }
    return dict;
}

void AddNote(std::string &notes, std::string_view note) {
    if (!notes.empty()) notes += "; ";
    notes += note;
}

struct Colour {
    int32_t samples = 0;
    int32_t photometric = 0;
    bool indexed = false;
    int32_t paletteEntries = 0;
    std::array<uint8_t, 768> palette{};
};

int32_t Refuse(PdfHandle *handle, const char *what) {
    SetReason(handle, "%s", what);
    return ERR_BAD_FORMAT;
}

// A device family (not Indexed) from a colour space value.
int32_t BaseColour(PdfHandle *handle, const Value &space, const Value &resources, bool isInline, Colour &out, int depth);

// The lookup table of an Indexed space: a string or a stream.
int32_t LookupTable(PdfHandle *handle, const Value &lookup, size_t need, Bytes &out) {
    if (lookup.IsString()) {
        out.assign(lookup.Text());
    } else if (lookup.IsRef()) {
        PdfObject object;
        int32_t status = LoadObject(handle, lookup.ref.number, object);
        if (status != 0) return status;
        if (object.isStream) {
            status = DecodeStream(handle, object, MaxLookupBytes, out);
            if (status != 0) return status;
        } else if (object.value.IsString()) {
            out.assign(object.value.Text());
        } else {
            return Refuse(handle, "its palette is neither a string nor a stream");
        }
    } else {
        return Refuse(handle, "its palette is neither a string nor a stream");
    }
    if (out.size() < need) {
        SetReason(handle, "its palette holds %zu bytes where %zu are needed", out.size(), need);
        return ERR_BAD_FORMAT;
    }
    return 0;
}

int32_t IndexedColour(PdfHandle *handle, const Value &space, const Value &resources, bool isInline, Colour &out,
                      int depth) {
    if (space.Size() < 4) return Refuse(handle, "its Indexed colour space is not [/Indexed base hival lookup]");
    Value base, hival, lookup;
    if (Resolve(handle, space[1], base) != 0 || Resolve(handle, space[2], hival) != 0 ||
        Resolve(handle, space[3], lookup) != 0)
        return ERR_BAD_FORMAT;
    Colour baseColour;
    int32_t status = BaseColour(handle, base, resources, isInline, baseColour, depth + 1);
    if (status != 0) return status;
    if (baseColour.photometric != PhotometricRgb && baseColour.photometric != PhotometricMinIsBlack)
        return Refuse(handle, "its palette is over a colour space other than grey or RGB, which a TIFF palette cannot hold");
    if (!hival.IsInt() || hival.integer < 0 || hival.integer > MaxPaletteIndex) {
        SetReason(handle, "its Indexed colour space has a highest index outside 0 to %lld",
                  static_cast<long long>(MaxPaletteIndex));
        return ERR_BAD_FORMAT;
    }
    int32_t entries = int32_t(hival.integer) + 1;
    Bytes table;
    // A stream stays a reference here: the table reads it.
    status = LookupTable(handle, space[3].IsRef() ? space[3] : lookup, size_t(entries) * size_t(baseColour.samples), table);
    if (status != 0) return status;
    for (int32_t i = 0; i < entries; ++i)
        for (int32_t c = 0; c < 3; ++c)
            out.palette[size_t(3 * i + c)] =
                uint8_t(table[size_t(i * baseColour.samples + (baseColour.samples == 3 ? c : 0))]);
    out.samples = 1;
    out.photometric = PhotometricPalette;
    out.indexed = true;
    out.paletteEntries = entries;
    return 0;
}

int32_t ColourOf(PdfHandle *handle, const Value &spaceIn, const Value &resources, bool isInline, Colour &out, int depth) {
    if (depth > MaxColourSpaceDepth) return Refuse(handle, "its colour space refers to itself");
    Value space;
    if (Resolve(handle, spaceIn, space) != 0) return ERR_BAD_FORMAT;
    const ColourFamily *family = nullptr;
    if (space.IsName()) {
        family = FindColourFamily(space.Text(), isInline);
        if (!family) {
            // A colour space named in the resources.
            Value spaces, named;
            if (ResolveKey(handle, resources, "ColorSpace", spaces) == 0 && spaces.IsDict() && spaces.Get(space.Text()) &&
                ResolveKey(handle, spaces, space.Text(), named) == 0 && !named.IsNull())
                return ColourOf(handle, named, resources, false, out, depth + 1);
            SetReason(handle, "its colour space /%s is not known", std::string(space.Text()).c_str());
            return ERR_BAD_FORMAT;
        }
    } else if (space.IsArray() && space.Size() > 0 && space[0].IsName()) {
        family = FindColourFamily(space[0].Text(), isInline);
        if (!family) {
            SetReason(handle, "its colour space /%s is not known", std::string(space[0].Text()).c_str());
            return ERR_BAD_FORMAT;
        }
    } else {
        return Refuse(handle, "it has no colour space");
    }
    switch (family->kind) {
    case ColourKind::Device:
        out.samples = family->samples;
        out.photometric = family->photometric;
        return 0;
    case ColourKind::Iccbased: {
        if (!space.IsArray() || space.Size() < 2) return Refuse(handle, "its ICCBased colour space has no profile");
        Value profile;
        int64_t n = 0;
        if (Resolve(handle, space[1], profile) != 0 || !ResolveInt(handle, profile, "N", n))
            return Refuse(handle, "its ICC profile has no /N");
        const ColourFamily *device = n >= 1 && n <= MaxColourComponents ? IccFamily(int32_t(n)) : nullptr;
        if (!device) {
            SetReason(handle, "its ICC profile has %lld components", static_cast<long long>(n));
            return ERR_BAD_FORMAT;
        }
        out.samples = device->samples;
        out.photometric = device->photometric;
        return 0;
    }
    case ColourKind::Indexed:
        if (!space.IsArray()) return Refuse(handle, "its Indexed colour space is not an array");
        return IndexedColour(handle, space, resources, isInline, out, depth);
    case ColourKind::Refused:
        SetReason(handle, "the image's colour space is %s, which is not read", std::string(family->name).c_str());
        return ERR_BAD_FORMAT;
    }
    return ERR_BAD_FORMAT;
}

int32_t BaseColour(PdfHandle *handle, const Value &space, const Value &resources, bool isInline, Colour &out, int depth) {
    int32_t status = ColourOf(handle, space, resources, isInline, out, depth);
    if (status == 0 && out.indexed) return Refuse(handle, "its palette's base is itself a palette");
    return status;
}

bool BoolKey(PdfHandle *handle, const Value &dict, std::string_view key) {
    Value v;
    return ResolveKey(handle, dict, key, v) == 0 && v.kind == ValueKind::Boolean && v.boolean;
}

int64_t IntKey(PdfHandle *handle, const Value &dict, std::string_view key, int64_t otherwise) {
    int64_t v = 0;
    return dict.IsDict() && ResolveInt(handle, dict, key, v) ? v : otherwise;
}

// The numbers of a /Decode array; false when it is there but not numbers.
bool DecodeNumbers(PdfHandle *handle, const Value &dict, std::vector<double> &out) {
    Value decode;
    if (ResolveKey(handle, dict, "Decode", decode) != 0) return false;
    if (decode.IsNull()) return true;
    if (!decode.IsArray()) return false;
    for (const Value &item : decode.Items()) {
        Value v;
        if (Resolve(handle, item, v) != 0 || !v.IsNumber()) return false;
        out.push_back(v.Number());
    }
    return true;
}

// The predictor of a Flate or LZW step: its TIFF tag, or decoding.
struct PredictorUse {
    int64_t predictor = 1;
    bool tiffCarries = true;
};
PredictorUse PredictorUseOf(PdfHandle *handle, const FilterStep &step, int32_t bits) {
    PredictorUse use;
    use.predictor = IntKey(handle, step.parms, "Predictor", 1);
    if (use.predictor >= 10) use.tiffCarries = false; // PNG: TIFF has no such predictor
    if (use.predictor == 2 && bits != 8 && bits != 16) use.tiffCarries = false;
    if (use.predictor != 1 && use.predictor != 2 && use.predictor < 10) use.tiffCarries = false;
    return use;
}

} // namespace

int32_t DescribeImage(PdfHandle *handle, const DrawnImage &image, ImageKind &out) {
    out = ImageKind{};
    Value dict = FullKeys(image);
    int64_t width = 0, height = 0, bits = 0;
    bool hasWidth = ResolveInt(handle, dict, "Width", width);
    bool hasHeight = ResolveInt(handle, dict, "Height", height);
    bool mask = BoolKey(handle, dict, "ImageMask");
    bool hasBits = ResolveInt(handle, dict, "BitsPerComponent", bits);
    if (mask) bits = 1, hasBits = true;
    if (!hasWidth || !hasHeight) return Refuse(handle, "the image has no width or height");
    for (auto [what, side] : {std::pair<const char *, int64_t>{"width", width}, {"height", height}}) {
        if (side <= 0) {
            SetReason(handle, "the image's %s %lld is no size", what, static_cast<long long>(side));
            return ERR_BAD_FORMAT;
        }
        if (side > MaxImageSide) {
            SetReason(handle, "the image's %s %lld is over the limit of %lld", what, static_cast<long long>(side),
                      static_cast<long long>(MaxImageSide));
            return ERR_BAD_FORMAT;
        }
    }
    out.width = int32_t(width);
    out.height = int32_t(height);

    int32_t status = FilterChain(handle, dict, out.steps);
    if (status != 0) return status;
    // The last filter is the image's compression; every one before it is removed.
    std::string_view last = out.steps.empty() ? std::string_view() : std::string_view(out.steps.back().name);
    out.removed = out.steps.empty() ? 0 : out.steps.size() - 1;
    for (size_t i = 0; i < out.removed; ++i)
        if (!Decodable(out.steps[i].name)) {
            SetReason(handle, "the image's filter %s stands before another, which is not read", out.steps[i].name.c_str());
            return ERR_BAD_FORMAT;
        }
    if (last == "JBIG2Decode") return Refuse(handle, "the image is JBIG2-compressed, which is not read");
    out.jpx = last == "JPXDecode";
    if (!hasBits && !out.jpx) return Refuse(handle, "the image has no /BitsPerComponent");
    if (hasBits && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        SetReason(handle, "the image has %lld bits per component", static_cast<long long>(bits));
        return ERR_BAD_FORMAT;
    }
    out.bits = int32_t(bits);
    // PDF stores 16-bit samples most significant byte first; a TIFF's byte
    // order is the file's, which the tags cannot say.
    if (out.bits == 16 && !out.jpx) return Refuse(handle, "the image has 16-bit samples, whose byte order TIFF tags cannot say");

    // Colour.
    Colour colour;
    if (mask) {
        colour.samples = 1;
        colour.photometric = PhotometricMinIsBlack; // 0 samples paint (black)
    } else {
        Value space;
        ResolveKey(handle, dict, "ColorSpace", space);
        if (space.IsNull() && out.jpx) {
            colour.samples = 0; // from the header
        } else {
            status = ColourOf(handle, space, image.resources, image.isInline, colour, 0);
            if (status != 0) return status;
        }
    }
    out.samples = colour.samples;
    out.photometric = colour.photometric;
    out.paletteEntries = colour.paletteEntries;
    out.palette = colour.palette;

    // Decode arrays.
    std::vector<double> decode;
    if (!DecodeNumbers(handle, dict, decode)) return Refuse(handle, "its /Decode array is not numbers");
    bool turned = false;
    if (!decode.empty() && out.samples > 0) {
        DecodeEffect effect = DecodeArrayEffect(decode, out.samples, out.bits > 0 ? out.bits : 8, colour.indexed);
        bool adobeCmyk = last == "DCTDecode" && out.samples == 4 && effect.everySampleTurned;
        if (adobeCmyk) {
            AddNote(out.notes, "CMYK JPEG stored Adobe-inverted (its /Decode turns every sample over)");
        } else if (effect.refusal) {
            return Refuse(handle, effect.refusal);
        } else {
            turned = effect.inverted;
        }
    }

    // Compression.
    const FilterStep *kept = out.steps.empty() ? nullptr : &out.steps.back();
    if (!kept) {
        out.compression = tiff::CompressionNone;
    } else if (last == "CCITTFaxDecode") {
        int64_t k = IntKey(handle, kept->parms, "K", 0);
        bool byteAlign = BoolKey(handle, kept->parms, "EncodedByteAlign");
        if (k < 0) {
            if (byteAlign) return Refuse(handle, "its Group 4 data are byte-aligned, which TIFF cannot describe");
            out.compression = tiff::CompressionG4;
        } else {
            out.compression = tiff::CompressionG3;
            out.t4Options = (k > 0 ? 1 : 0) | (byteAlign ? 4 : 0);
        }
        // CCITT data read as coded are MinIsWhite; /BlackIs1 turns them over.
        // A stencil's coded black paints too: the same value.
        out.photometric = PhotometricMinIsWhite;
        if (BoolKey(handle, kept->parms, "BlackIs1")) turned = !turned;
        if (out.bits != 1 || out.samples != 1) return Refuse(handle, "its CCITT data are not one bit of one sample");
    } else if (last == "DCTDecode") {
        out.compression = tiff::CompressionJpeg;
        if (out.samples == 3) out.photometric = tiff::PhotometricColourJpeg;
        if (colour.indexed) return Refuse(handle, "its JPEG data are palette indices, which TIFF cannot describe");
    } else if (out.jpx) {
        out.compression = tiff::CompressionJpeg2000;
        if (colour.indexed) return Refuse(handle, "its JPEG 2000 data are palette indices, which TIFF cannot describe");
        if (IntKey(handle, dict, "SMaskInData", 0) > 0) AddNote(out.notes, "the alpha channel in its JPEG 2000 data is left in");
    } else if (last == "LZWDecode" || last == "FlateDecode") {
        bool lzw = last == "LZWDecode";
        PredictorUse predictor = PredictorUseOf(handle, *kept, out.bits);
        bool earlyChangeOff = lzw && IntKey(handle, kept->parms, "EarlyChange", 1) == 0;
        if (!predictor.tiffCarries || earlyChangeOff) {
            out.removed = out.steps.size();
            out.compression = tiff::CompressionNone;
            AddNote(out.notes, predictor.predictor >= 10 ? "PNG-predicted data decoded and delivered uncompressed"
                                                        : "data decoded and delivered uncompressed");
        } else {
            out.compression = lzw ? tiff::CompressionLzw : tiff::CompressionDeflate;
            if (predictor.predictor == 2) out.predictor = 2;
        }
    } else if (last == "RunLengthDecode" || last == "ASCIIHexDecode" || last == "ASCII85Decode") {
        out.compression = tiff::CompressionNone;
        // Run-length data, alone or under one transport encoding, are
        // decoded while reading; any other chain in memory.
        bool transportFirst =
            out.removed == 1 && (out.steps[0].name == "ASCIIHexDecode" || out.steps[0].name == "ASCII85Decode");
        if (last == "RunLengthDecode" && (out.removed == 0 || transportFirst)) out.runLength = true;
        else out.removed = out.steps.size();
    } else {
        SetReason(handle, "the image's filter %s is not read", kept->name.c_str());
        return ERR_BAD_FORMAT;
    }
    if (turned) {
        if (out.photometric != PhotometricMinIsWhite && out.photometric != PhotometricMinIsBlack)
            return Refuse(handle, "its /Decode array turns over samples TIFF cannot turn over");
        out.photometric = TurnPhotometric(out.photometric);
    }

    // Masks the page's tags do not carry.
    if (!image.isInline) {
        if (dict.Get("SMask")) AddNote(out.notes, "its soft mask (/SMask) is left out");
        const Value *m = dict.Get("Mask");
        if (m) AddNote(out.notes, m->IsArray() ? "its colour key mask (/Mask) is left out" : "its mask (/Mask) is left out");
    }
    if (mask) AddNote(out.notes, "a stencil mask (/ImageMask), delivered as a 1-bit image: black paints");
    return 0;
}

int32_t ApplyJpxHeader(PdfHandle *handle, std::string_view firstBytes, ImageKind &kind) {
    JpxHeader header;
    if (!ReadJpxHeader({reinterpret_cast<const uint8_t *>(firstBytes.data()), firstBytes.size()}, header))
        return Refuse(handle, "its JPEG 2000 data have no header that can be read");
    if (header.width != kind.width || header.height != kind.height)
        return Refuse(handle, "its JPEG 2000 header gives a size other than its dictionary's");
    if (!header.sameBits) return Refuse(handle, "its JPEG 2000 components differ in bits");
    if (kind.bits == 0) kind.bits = header.bits;
    if (kind.samples == 0) {
        const ColourFamily *family = IccFamily(header.components);
        if (!family) {
            SetReason(handle, "its JPEG 2000 data have %d components", header.components);
            return ERR_BAD_FORMAT;
        }
        kind.samples = family->samples;
        kind.photometric = family->photometric;
    } else if (header.components != kind.samples && !(header.components == kind.samples + 1)) {
        return Refuse(handle, "its JPEG 2000 components do not match its colour space");
    }
    return 0;
}

} // namespace zorare
