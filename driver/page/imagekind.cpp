// Image kinds: an image dictionary turned into what the page's tags say and
// how its data are delivered.

#include "imagekind.h"

#include <algorithm>

#include "colorspace.h"
#include "colourexpand.h"
#include "jpxheader.h"
#include "pagelimits.h"
#include "zorare.h"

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
    // An XObject's dictionary already has full names, so the rest of the file can look up long
    // names only, whichever kind of image it was given.
    if (!image.isInline) return image.dict;
    Value dict = Value::MakeDict();
    for (size_t i = 0; i < image.dict.Size(); ++i) {
        // Only the keys are renamed; the values are added as they stand, abbreviated names among
        // them. No full name in the table equals a short key, so the inner loop cannot rename a
        // key twice.
        std::string_view key = image.dict.KeyAt(i);
        for (const auto &[shortKey, longKey] : InlineKeys)
            if (key == shortKey) key = longKey;
        dict.Add(key, image.dict[i]);
    }
    return dict;
}

// Notes collect in one string, joined with "; ": adding "a" and then "b" gives "a; b". An empty
// note adds nothing, not even a separator.
void AddNote(std::string &notes, std::string_view note) {
    if (note.empty()) return;
    if (!notes.empty()) notes += "; ";
    notes += note;
}

// Returns the error code itself, so that a caller can set the reason and leave in one statement.
// The text goes through "%s" so that a percent sign in it is not taken as a format.
int32_t Refuse(PdfHandle *handle, const char *what) {
    SetReason(handle, "%s", what);
    return ERR_BAD_FORMAT;
}

// What a colour space makes of an image's samples.
struct Colour {
    ColourKind kind = ColourKind::Device;
    std::string name;   // the family's name, as the space gives it ("DeviceCMYK", "Separation")
    // Samples per pixel: 1 for Indexed (the index), the number of inks for Separation and DeviceN.
    // 0 means not known yet, which DescribeImage uses for JPEG 2000 data without a /ColorSpace.
    int32_t samples = 0;
    int32_t photometric = 0;
    const ColourFamily *device = nullptr; // grey, RGB or CMYK: of Device and ICC spaces
    std::vector<std::string> inks;        // Separation, DeviceN
    LabRange range;                       // Lab
    double whitePoint[3] = {};            // Lab
    Value profile;                        // ICCBased: the profile stream's reference
    // Indexed: the base space, the highest index, and the lookup table of
    // (highest + 1) × base samples bytes.
    std::shared_ptr<Colour> base;
    int32_t highest = 0;
    std::string lookup;
    bool Indexed() const { return kind == ColourKind::Indexed; }
    // The spaces whose entries a TIFF ColorMap holds: grey and RGB.
    bool GreyOrRgb() const {
        // The pointer is null for Lab and ink spaces, so it is tested before it is read. CMYK has
        // a device family too and drops out by its photometric value.
        return (kind == ColourKind::Device || kind == ColourKind::Iccbased) && device &&
               (device->photometric == PhotometricMinIsBlack || device->photometric == PhotometricRgb);
    }
};

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

// How a space is named in a reason: "/DeviceN (A, B)".
std::string SpaceText(const Colour &c) {
    std::string text = "/" + c.name;
    if (!c.inks.empty()) text += " (" + Joined(c.inks) + ")";
    return text;
}

// Declared ahead because ColourOf and IndexedColour call each other: a palette's base is a colour
// space of its own. The depth goes up by one at each such step, and ColourOf checks it.
int32_t ColourOf(PdfHandle *handle, const Value &spaceIn, const Value &resources, bool isInline, Colour &out, int depth);

// The lookup table of an Indexed space: a string or a stream.
int32_t LookupTable(PdfHandle *handle, const Value &lookup, size_t need, Bytes &out) {
    // A palette may be a direct string, a reference to a string, or a reference to a stream. Only
    // the stream passes through filters, and its decoded size is capped by MaxLookupBytes.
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
    // Entries are later read from the table by index without a bounds check, so a short table has
    // to be refused here. A longer one is accepted, and IndexedColour cuts it to size.
    if (out.size() < need) {
        SetReason(handle, "its palette holds %zu bytes where %zu are needed", out.size(), need);
        return ERR_BAD_FORMAT;
    }
    return 0;
}

// Reads the base space first, since its sample count decides how many bytes the lookup table must
// have. The results are gathered in locals and written to out only once everything has been
// accepted.
int32_t IndexedColour(PdfHandle *handle, const Value &space, const Value &resources, bool isInline, Colour &out,
                      int depth) {
    if (space.Size() < 4) return Refuse(handle, "its Indexed colour space is not [/Indexed base hival lookup]");
    Value base, hival, lookup;
    if (Resolve(handle, space[1], base) != 0 || Resolve(handle, space[2], hival) != 0 ||
        Resolve(handle, space[3], lookup) != 0)
        return ERR_BAD_FORMAT;
    auto baseColour = std::make_shared<Colour>();
    int32_t status = ColourOf(handle, base, resources, isInline, *baseColour, depth + 1);
    if (status != 0) return status;
    // TiffPalette and the row expansion look one level down, from index to base samples; a base
    // that held indices again would give them no colours.
    if (baseColour->Indexed()) return Refuse(handle, "its palette's base is itself a palette");
    // The range is checked on the 64-bit value, before it is narrowed and used to size the table.
    if (!hival.IsInt() || hival.integer < 0 || hival.integer > MaxPaletteIndex) {
        SetReason(handle, "its Indexed colour space has a highest index outside 0 to %lld",
                  static_cast<long long>(MaxPaletteIndex));
        return ERR_BAD_FORMAT;
    }
    // The highest index is inclusive, so there is one entry more than it says: 255 over DeviceRGB
    // is 256 entries of 3 samples, 768 bytes needed.
    int32_t entries = int32_t(hival.integer) + 1;
    size_t need = size_t(entries) * size_t(baseColour->samples);
    Bytes table;
    // A stream stays a reference here: the table reads it.
    status = LookupTable(handle, space[3].IsRef() ? space[3] : lookup, need, table);
    if (status != 0) return status;
    // Drops bytes past the last entry, so that the lookup is exactly entries × base samples long,
    // as Colour promises.
    table.resize(need);
    out.kind = ColourKind::Indexed;
    out.name = "Indexed";
    out.samples = 1;
    out.photometric = PhotometricPalette;
    out.highest = entries - 1;
    out.lookup = std::move(table);
    out.base = std::move(baseColour);
    return 0;
}

// Reads the first count numbers of an array and ignores those after them. On false, out may
// already hold some of the numbers, so the caller must not use it then.
bool Numbers(PdfHandle *handle, const Value &dict, std::string_view key, size_t count, double *out) {
    Value array;
    if (ResolveKey(handle, dict, key, array) != 0 || !array.IsArray() || array.Size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        Value v;
        if (Resolve(handle, array[i], v) != 0 || !v.IsNumber()) return false;
        out[i] = v.Number();
    }
    return true;
}

// The white point is required, with all three values above zero; /Range is optional, and without
// four numbers in it the default of LabRange stays.
int32_t LabColour(PdfHandle *handle, const Value &space, Colour &out) {
    Value dict;
    if (space.IsArray() && space.Size() >= 2 && Resolve(handle, space[1], dict) != 0) return ERR_BAD_FORMAT;
    // Written as !(x > 0) rather than x <= 0, which also turns away a value that is not a number.
    // Positive values keep the sum that DeliverColour divides by above zero.
    if (!dict.IsDict() || !Numbers(handle, dict, "WhitePoint", 3, out.whitePoint) || !(out.whitePoint[1] > 0) ||
        !(out.whitePoint[0] > 0) || !(out.whitePoint[2] > 0))
        return Refuse(handle, "its Lab colour space has no white point");
    // Read into a local array, because Numbers may fill part of it before it fails; out.range is
    // set only from four good numbers.
    double range[4];
    if (Numbers(handle, dict, "Range", 4, range)) out.range = {range[0], range[1], range[2], range[3]};
    return 0;
}

// The ink names of a Separation or DeviceN space.
int32_t InkNames(PdfHandle *handle, const Value &space, Colour &out) {
    // ColourOf has set out.kind and out.name before this call; they decide which form of names is
    // expected and how the reasons are worded.
    bool separation = out.kind == ColourKind::Separation;
    if (!space.IsArray() || space.Size() < 4)
        return Refuse(handle, separation ? "its Separation colour space is not [/Separation name alternate tint]"
                                         : "its DeviceN colour space is not [/DeviceN names alternate tint]");
    Value names;
    if (Resolve(handle, space[1], names) != 0) return ERR_BAD_FORMAT;
    // The single name of a Separation and the array of a DeviceN both become a list, so that one
    // loop reads them. A names entry of the wrong type leaves the list empty and is refused as 0
    // inks.
    std::vector<Value> list;
    if (separation && names.IsName()) list.push_back(names);
    else if (!separation && names.IsArray()) list.assign(names.Items().begin(), names.Items().end());
    if (list.empty() || list.size() > size_t(MaxColourComponents)) {
        SetReason(handle, "its %s colour space names %zu inks, not 1 to %lld", out.name.c_str(), list.size(),
                  static_cast<long long>(MaxColourComponents));
        return ERR_BAD_FORMAT;
    }
    for (const Value &item : list) {
        Value name;
        // Each entry of the array may be a reference of its own, so it is resolved before it is
        // tested for being a name.
        if (Resolve(handle, item, name) != 0 || !name.IsName()) return Refuse(handle, "its inks are not named");
        std::string text(name.Text());
        // An ink's name stands in a TIFF InkNames list, which NUL ends.
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        out.inks.push_back(std::move(text));
    }
    // Replaces the family's sample count, since an image in an ink space has one sample for each
    // ink.
    out.samples = int32_t(out.inks.size());
    return 0;
}

// Turns a colour space value into a Colour. A name is tried as a known family first and then in
// the resources; an array is known by its first entry. A named resource and a palette's base come
// back here with a greater depth. Returns 0, or ERR_BAD_FORMAT or the status of a failed read.
int32_t ColourOf(PdfHandle *handle, const Value &spaceIn, const Value &resources, bool isInline, Colour &out, int depth) {
    // Resources can name each other in a circle, such as /A standing for /B and /B for /A; without
    // this limit the recursion would not end.
    if (depth > MaxColourSpaceDepth) return Refuse(handle, "its colour space refers to itself");
    Value space;
    if (Resolve(handle, spaceIn, space) != 0) return ERR_BAD_FORMAT;
    const ColourFamily *family = nullptr;
    if (space.IsName()) {
        family = FindColourFamily(space.Text(), isInline);
        if (!family) {
            // A colour space named in the resources.
            Value spaces, named;
            // The resources are asked only for names that are no family, so an entry there cannot
            // replace a family's own name. The space found is read with isInline false, because it
            // stands in the resources and not in the inline image.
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
    // Starts from defaults, so nothing of an earlier use of out is left, such as inks or a
    // palette. The refusals above leave out as it was.
    out = Colour{};
    out.kind = family->kind;
    out.name = std::string(family->name);
    out.samples = family->samples;
    out.photometric = family->photometric;
    switch (family->kind) {
    case ColourKind::Device:
        out.device = family;
        return 0;
    case ColourKind::Iccbased: {
        if (!space.IsArray() || space.Size() < 2) return Refuse(handle, "its ICCBased colour space has no profile");
        Value profile;
        int64_t n = 0;
        if (Resolve(handle, space[1], profile) != 0 || !ResolveInt(handle, profile, "N", n))
            return Refuse(handle, "its ICC profile has no /N");
        // The range is tested before the cast: a /N of 4294967299 would otherwise narrow to 3 and
        // pass for RGB.
        const ColourFamily *device = n >= 1 && n <= MaxColourComponents ? IccFamily(int32_t(n)) : nullptr;
        if (!device) {
            SetReason(handle, "its ICC profile has %lld components", static_cast<long long>(n));
            return ERR_BAD_FORMAT;
        }
        // The device family with the same number of components stands in for the profile's space,
        // so later code treats ICC samples as grey, RGB or CMYK and hands the profile over beside
        // them.
        out.device = device;
        out.samples = device->samples;
        out.photometric = device->photometric;
        // Kept as the reference and not as the resolved value, since DescribeImage loads the
        // profile by its object number.
        out.profile = space[1];
        return 0;
    }
    case ColourKind::Indexed:
        if (!space.IsArray()) return Refuse(handle, "its Indexed colour space is not an array");
        return IndexedColour(handle, space, resources, isInline, out, depth);
    case ColourKind::Lab: return LabColour(handle, space, out);
    case ColourKind::Separation:
    case ColourKind::DeviceN: return InkNames(handle, space, out);
    // A family whose name is known but whose samples cannot be delivered; it gets a reason of its
    // own, apart from that of an unknown name.
    case ColourKind::Refused:
        SetReason(handle, "the image's colour space is %s, which is not read", std::string(family->name).c_str());
        return ERR_BAD_FORMAT;
    }
    // Each case above returns; this line answers for a kind that has no case, so that the function
    // cannot run off its end.
    return ERR_BAD_FORMAT;
}

// True only for a boolean that is true; a missing entry, another type or a failed lookup all count
// as false.
bool BoolKey(PdfHandle *handle, const Value &dict, std::string_view key) {
    Value v;
    return ResolveKey(handle, dict, key, v) == 0 && v.kind == ValueKind::Boolean && v.boolean;
}

// The dictionary test comes first because a filter step may have no parameters at all; the
// caller's default is returned then, as it is when the entry is missing or no integer.
int64_t IntKey(PdfHandle *handle, const Value &dict, std::string_view key, int64_t otherwise) {
    int64_t v = 0;
    return dict.IsDict() && ResolveInt(handle, dict, key, v) ? v : otherwise;
}

// The numbers of a /Decode array; false when it is there but not numbers.
bool DecodeNumbers(PdfHandle *handle, const Value &dict, std::vector<double> &out) {
    Value decode;
    if (ResolveKey(handle, dict, "Decode", decode) != 0) return false;
    // No /Decode is a success that leaves out empty, and the callers read an empty list as the
    // default mapping.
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
// Says whether the TIFF Predictor tag can describe the step's predictor. Predictor 1 always passes
// and 2 passes for 8 and 16 bits; 2 with 4-bit samples, or a value such as 3, means the data have
// to be decoded.
PredictorUse PredictorUseOf(PdfHandle *handle, const FilterStep &step, int32_t bits) {
    PredictorUse use;
    use.predictor = IntKey(handle, step.parms, "Predictor", 1);
    if (use.predictor >= 10) use.tiffCarries = false; // PNG: TIFF has no such predictor
    if (use.predictor == 2 && bits != 8 && bits != 16) use.tiffCarries = false;
    if (use.predictor != 1 && use.predictor != 2 && use.predictor < 10) use.tiffCarries = false;
    return use;
}

// Sets the delivered colour of samples in a device, ICC, ink or Lab space
// (not a palette): samples, photometric value, inks, and the profile to
// read. profileOf gets the profile's reference.
void DeliverColour(const Colour &c, ImageKind &out, Value &profileOf) {
    out.samples = c.samples;
    out.photometric = c.photometric;
    if (c.kind == ColourKind::Separation || c.kind == ColourKind::DeviceN) {
        // InkTags chooses the photometric value from the ink names, so it replaces the one just
        // copied from the family.
        out.ink = InkTags(c.inks);
        out.photometric = out.ink.photometric;
    }
    if (c.kind == ColourKind::Iccbased) profileOf = c.profile;
    if (c.kind == ColourKind::Lab) {
        // Turns the white point from XYZ into the x and y chromaticities, each value divided by
        // the sum of the three. For 0.9505, 1, 1.089 the sum is 3.0395, which gives x 0.3127 and y
        // 0.3290.
        double sum = c.whitePoint[0] + c.whitePoint[1] + c.whitePoint[2];
        out.hasWhitePoint = sum > 0;
        if (out.hasWhitePoint) out.whitePoint[0] = c.whitePoint[0] / sum, out.whitePoint[1] = c.whitePoint[1] / sum;
    }
}

// Tells the user that the samples are amounts of ink and not colours, for example "the inks of its
// Separation space (Gold)".
std::string InkNote(const Colour &c) {
    return "its samples are the inks of its " + c.name + " space (" + Joined(c.inks) + "), their tint transform not applied";
}

// A transform over rows of in bytes giving rows of out bytes, within the
// limit; null when a row would be larger.
std::shared_ptr<const RowTransform> Transform(size_t in, size_t out,
                                              std::function<void(std::span<const uint8_t>, std::span<uint8_t>)> apply) {
    // Null is the only sign of failure here and no reason is set; DescribeImage tests for it after
    // its transforms and gives the reason there.
    if (in == 0 || out == 0 || in > MaxTransformRowBytes || out > MaxTransformRowBytes) return nullptr;
    auto t = std::make_shared<RowTransform>();
    t->inBytes = in;
    t->outBytes = out;
    // The function is stored in the image's description and outlives the call that made it, so the
    // lambdas passed in hold copies of what they read and no references to locals.
    t->apply = std::move(apply);
    return t;
}

// The palette's entries as a TIFF ColorMap takes them (RGB triples; grey
// entries spread over the three), through index map (each stored value's
// entry).
void TiffPalette(const Colour &indexed, const IndexMap &map, int32_t values, ImageKind &out) {
    // Needs a grey or RGB base, and a map that stays within the lookup table for each value below
    // values. The callers keep to this with an identity map cut at the highest index, or with a
    // map made for that highest index.
    const Colour &base = *indexed.base;
    int32_t n = base.samples;
    for (int32_t v = 0; v < values && v < 256; ++v) {
        // The map leads from the stored value to its entry. With value 2 mapped to itself and an
        // RGB base, lookup bytes 6, 7 and 8 go to the same places in the palette; with a grey
        // base, byte 2 goes to all three.
        size_t entry = size_t(map[size_t(v)]);
        for (int32_t c = 0; c < 3; ++c)
            out.palette[size_t(3 * v + c)] = uint8_t(indexed.lookup[entry * size_t(n) + size_t(n == 3 ? c : 0)]);
    }
    out.paletteEntries = values;
}

// The look of a 1-bit image's two values (JBIG2, CCITT): delivered as a
// grey image under the photometric value that shows them right, or, for a
// coloured palette, as its indices with the palette. The codec's bits are
// 1 black; the samples are their opposites when turned.
int32_t BilevelDelivery(PdfHandle *handle, const Colour &colour, bool mask, const std::vector<double> &decode,
                        bool turned, ImageKind &out, bool &needsPalette) {
    needsPalette = false;
    // Looked up once and kept for later calls. Both names must be known to FindColourFamily, as
    // the results are dereferenced without a test.
    static const ColourFamily &Grey = *FindColourFamily("DeviceGray", false);
    static const ColourFamily &Indexed = *FindColourFamily("Indexed", false);
    BilevelLook look;
    // Grey covers DeviceGray, a one-component ICC space and a stencil mask. A palette is judged by
    // the colours of its entries; Lab and ink spaces, alone or under a palette, are refused.
    if (mask || (colour.device && colour.device->photometric == PhotometricMinIsBlack)) {
        look = BilevelLookOf(Grey, decode);
    } else if (colour.Indexed() && colour.base->device) {
        auto table = std::span(reinterpret_cast<const uint8_t *>(colour.lookup.data()), colour.lookup.size());
        look = BilevelLookOf(Indexed, decode, colour.base->device, table, colour.highest);
    } else {
        SetReason(handle, "its 1-bit data are in the colour space %s, which is not read with them",
                  SpaceText(colour).c_str());
        return ERR_BAD_FORMAT;
    }
    out.bits = 1;
    out.samples = 1;
    out.paletteEntries = 0;
    // A negative result means that no photometric value shows the two colours right, and only a
    // palette is left to carry them.
    int32_t photometric = BilevelPhotometric(look, turned);
    if (photometric >= 0) {
        out.photometric = photometric;
        // The codec's bits are written as they come; the photometric value alone accounts for
        // /BlackIs1 and /Decode.
        out.codecZero = 0, out.codecOne = 1;
        return 0;
    }
    if (!colour.Indexed() || !colour.base->GreyOrRgb())
        return Refuse(handle, "its 1-bit samples show as colours no TIFF palette of black and white carries");
    // The codec's bit c is the sample c ^ turned, which the palette shows.
    IndexMap map = IndexMapOf(1, colour.highest, decode);
    // With a map that takes 0 to 0 and 1 to 1, turned data give codecZero 1 and codecOne 0: a
    // coded black bit of 1 is sample 0, and so is written as index 0.
    out.codecZero = map[turned ? 1 : 0];
    out.codecOne = map[turned ? 0 : 1];
    // The effect of /Decode is already in codecZero and codecOne, so the palette is written in its
    // own order; mapping it as well would apply /Decode twice.
    IndexMap identity = IndexMapOf(8, 255, {});
    // One bit reaches two entries at most, and a palette whose highest index is 0 has only one.
    TiffPalette(colour, identity, std::min(colour.highest + 1, 2), out);
    out.photometric = PhotometricPalette;
    needsPalette = true;
    return 0;
}

// The first bytes of the data, for CCITT's end-of-line codes.
constexpr size_t FaxPeekBytes = 64;

} // namespace

// Works in stages: size, filters, colour, then a bilevel path or a general one, and at the end the
// ICC profile and the masks. Photometric value, bits and removed filters may change from stage to
// stage, so the order matters. JPEG 2000 images may leave with bits or samples 0, which
// ApplyJpxHeader fills in. On an error out may be partly filled and must not be used.
int32_t DescribeImage(PdfHandle *handle, const DrawnImage &image, ImageKind &out, FirstBytes *firstBytes) {
    out = ImageKind{};
    Value dict = FullKeys(image);
    int64_t width = 0, height = 0, bits = 0;
    bool hasWidth = ResolveInt(handle, dict, "Width", width);
    bool hasHeight = ResolveInt(handle, dict, "Height", height);
    bool mask = BoolKey(handle, dict, "ImageMask");
    bool hasBits = ResolveInt(handle, dict, "BitsPerComponent", bits);
    // A stencil mask has one bit per sample whatever its dictionary says, so an entry with another
    // value is overridden and a missing one is no error.
    if (mask) bits = 1, hasBits = true;
    if (!hasWidth || !hasHeight) return Refuse(handle, "the image has no width or height");
    // Both sides are tested as 64-bit numbers against zero and the limit before they are narrowed,
    // since the row sizes below are computed from them.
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
    // For [/ASCII85Decode /DCTDecode] this is 1: the text encoding is removed and the JPEG data
    // stay. Later branches raise it to the full count when the last filter has to go as well. The
    // name in last points into out.steps, which must not change while it is in use.
    out.removed = out.steps.empty() ? 0 : out.steps.size() - 1;
    for (size_t i = 0; i < out.removed; ++i)
        if (!Decodable(out.steps[i].name)) {
            SetReason(handle, "the image's filter %s stands before another, which is not read", out.steps[i].name.c_str());
            return ERR_BAD_FORMAT;
        }
    const bool jbig2 = last == "JBIG2Decode";
    const bool ccitt = last == "CCITTFaxDecode";
    out.jpx = last == "JPXDecode";
    if (jbig2 && !hasBits) bits = 1, hasBits = true; // JBIG2 data are bilevel whatever the dictionary says
    // JPEG 2000 data state their own depth, so only they may lack the entry; bits then stays 0
    // until the header is read.
    if (!hasBits && !out.jpx) return Refuse(handle, "the image has no /BitsPerComponent");
    if (hasBits && bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        SetReason(handle, "the image has %lld bits per component", static_cast<long long>(bits));
        return ERR_BAD_FORMAT;
    }
    out.bits = int32_t(bits);

    // Colour.
    Colour colour;
    // A mask's /ColorSpace is not looked at; it is treated as DeviceGray, and so takes the same
    // path as a 1-bit grey image.
    if (mask) {
        colour.device = FindColourFamily("DeviceGray", false); // 0 samples paint (black)
        colour.name = "DeviceGray";
        colour.samples = 1;
        colour.photometric = PhotometricMinIsBlack;
    } else {
        Value space;
        ResolveKey(handle, dict, "ColorSpace", space);
        // JPEG 2000 data can carry their own colour space, so a missing one is accepted here and
        // refused by ColourOf for the other filters.
        if (space.IsNull() && out.jpx) {
            colour.samples = 0; // from the header
        } else {
            status = ColourOf(handle, space, image.resources, image.isInline, colour, 0);
            if (status != 0) return status;
        }
    }
    std::vector<double> decode;
    if (!DecodeNumbers(handle, dict, decode)) return Refuse(handle, "its /Decode array is not numbers");
    Value profileOf; // the ICC profile to deliver, when there is one

    if (jbig2 || ccitt) {
        // Bilevel codecs: the look of the two values gives the photometric
        // value, or a palette; data TIFF cannot carry are decoded whole.
        if (out.bits != 1 || colour.samples != 1)
            return Refuse(handle, jbig2 ? "its JBIG2 data are not one bit of one sample"
                                        : "its CCITT data are not one bit of one sample");
        if (jbig2 && out.removed > 0 && image.isInline)
            return Refuse(handle, "its inline JBIG2 data are not read");
        const FilterStep &kept = out.steps.back();
        bool turned = true; // JBIG2's and CCITT's coded black is sample 0
        if (ccitt) {
            out.fax = FaxParamsOf(kept.parms);
            // Without /Columns the rows are taken to be the image's, as the
            // reader always took them (the default of 1728 fits few images).
            if (!kept.parms.Get("Columns")) out.fax.columns = width;
            // With /BlackIs1 true, black is sample 1, the same as the codec's bit, and nothing is
            // turned.
            turned = !out.fax.blackIs1;
        }
        bool needsPalette = false;
        status = BilevelDelivery(handle, colour, mask, decode, turned, out, needsPalette);
        if (status != 0) return status;
        // The profile describes the palette's colours, so it goes along only when the palette
        // does. An image reduced to black and white by its photometric value is delivered without
        // one.
        if (colour.Indexed() && colour.base->kind == ColourKind::Iccbased && needsPalette) profileOf = colour.base->profile;
        if (jbig2) {
            out.whole = WholeDecode::Jbig2;
            const Value *globals = kept.parms.Get("JBIG2Globals");
            // Only the object number is kept here; the globals themselves are not loaded at this
            // point.
            if (globals && globals->IsRef()) out.globalsObject = globals->ref.number;
        } else {
            // Group 4 as most producers write it is carried as stored
            // without a look at its data; other kinds need their first bytes.
            // The driver's own pages are delivered as they were written: the
            // host's data, which its Group 3 dictionary does not describe
            // further (rows with or without end-of-line codes).
            const FaxParams &p = out.fax;
            // Without an end-of-block code, /Rows decides where the data end: 100 rows for an
            // image 200 high with /EndOfBlock false leave rows missing, so such data do not count
            // as plain. /Columns must equal the width, because a TIFF reader takes the row length
            // from the width.
            bool plainGroup4 = p.k < 0 && !p.endOfLine && !p.encodedByteAlign && p.columns == width &&
                               (p.rows <= 0 || p.rows >= height || p.endOfBlock);
            FaxTiffForm form;
            // In T4Options, 1 stands for two-dimensional coding and 4 for fill bits before the
            // end-of-line codes, so /K above 0 with /EncodedByteAlign gives 5. The value is used
            // only when the compression is Group 3.
            if (!handle->foreign) {
                form = {true, p.k < 0 ? tiff::CompressionG4 : tiff::CompressionG3,
                        (p.k > 0 ? 1 : 0) | (p.encodedByteAlign ? 4 : 0)};
            } else if (plainGroup4) {
                form = {true, tiff::CompressionG4, 0};
            } else {
                // Without a firstBytes source this stays empty and FaxAsTiff decides from the
                // parameters and the size. A failed read ends the description with its own status.
                std::string first;
                if (firstBytes && (status = firstBytes->Get(out, FaxPeekBytes, first)) != 0) return status;
                form = FaxAsTiff(p, first, out.width, out.height);
            }
            // Data that need the palette are decoded even if TIFF could carry them, because
            // codecZero and codecOne can be put in place only while rows are written out.
            if (form.asStored && !needsPalette) {
                out.compression = form.compression;
                if (form.compression == tiff::CompressionG3) out.t4Options = form.t4Options;
            } else {
                out.whole = WholeDecode::Fax;
            }
        }
        if (out.whole != WholeDecode::None) {
            out.compression = tiff::CompressionNone;
            out.decodedFrom = jbig2 ? ZORARE_DECODED_JBIG2 : ZORARE_DECODED_CCITT;
            AddNote(out.notes, jbig2 ? "JBIG2 data decoded and delivered uncompressed"
                                     : "CCITT data decoded and delivered uncompressed");
        }
    } else {
        // Samples as stored, or in TIFF's form through a row transform.
        bool expand = false; // a palette expanded to its colours
        if (colour.Indexed()) {
            const Colour &base = *colour.base;
            // Refused before the shifts and maps below, which are made for indices of 8 bits at
            // most.
            if (out.bits == 16) return Refuse(handle, "its palette indices have 16 bits, which PDF does not allow");
            if (base.GreyOrRgb()) {
                // A TIFF palette, as it always was; an index past the table,
                // or one through /Decode, takes the entry PDF readers show.
                out.samples = 1;
                out.photometric = PhotometricPalette;
                // The default /Decode of a palette runs from 0 to the highest value the bits can
                // hold, so [0 15] on 4-bit indices changes nothing and counts as absent.
                bool plainDecode = decode.empty() ||
                                   (decode.size() == 2 && decode[0] == 0 && decode[1] == double((1 << out.bits) - 1));
                int32_t values = 1 << std::min(out.bits, 8);
                // The samples stay as stored and only the ColorMap is arranged. With 4 bits and a
                // highest index of 9, a plain /Decode writes 10 entries in their order; any other
                // /Decode writes all 16, each stored value with the entry it leads to.
                IndexMap map = plainDecode ? IndexMapOf(8, 255, {}) : IndexMapOf(out.bits, colour.highest, decode);
                TiffPalette(colour, map, plainDecode ? std::min(colour.highest + 1, values) : values, out);
                if (base.kind == ColourKind::Iccbased) {
                    // The palette is written as RGB triples, which a three-component profile
                    // describes; a grey profile does not fit them.
                    if (base.samples == 3) profileOf = base.profile;
                    else AddNote(out.notes, "its palette's grey ICC profile is left out");
                }
            } else {
                // A TIFF ColorMap holds RGB only, so a palette over CMYK, inks or Lab is replaced
                // by the base's samples, and the image is described as one in the base space.
                expand = true;
                DeliverColour(base, out, profileOf);
            }
        } else if (colour.samples > 0) {
            DeliverColour(colour, out, profileOf);
            if (colour.kind == ColourKind::Separation || colour.kind == ColourKind::DeviceN) AddNote(out.notes, InkNote(colour));
        }
        const bool lab = colour.kind == ColourKind::Lab || (expand && colour.base->kind == ColourKind::Lab);
        // PDF stores 16-bit samples with the high byte first, so they are swapped for delivery.
        // JPEG 2000 data are left out, as their samples lie inside the codec's stream.
        const bool wide = out.bits == 16 && !out.jpx;

        // Decode arrays: palettes and L*a*b* samples take them in their
        // transform; others turn a grey sample over, or are refused.
        bool turned = false;
        if (!decode.empty() && out.samples > 0 && !colour.Indexed() && !lab) {
            // JPEG 2000 data without /BitsPerComponent still have 0 bits here and are judged as
            // 8-bit.
            DecodeEffect effect = DecodeArrayEffect(decode, out.samples, out.bits > 0 ? out.bits : 8, false);
            // Such a JPEG is passed on as stored and the inversion is only reported in the notes;
            // turned stays false, as the check near the end would refuse CMYK.
            bool adobeCmyk = last == "DCTDecode" && out.samples == 4 && effect.everySampleTurned;
            if (adobeCmyk) {
                AddNote(out.notes, "CMYK JPEG stored Adobe-inverted (its /Decode turns every sample over)");
            } else if (effect.refusal) {
                return Refuse(handle, effect.refusal);
            } else {
                // Only remembered here: the compression branches below may still set the
                // photometric value, so it is turned after them.
                turned = effect.inverted;
            }
        }

        // The row transform, when TIFF cannot carry the samples as stored.
        const int32_t w = out.width;
        // Taken before out.bits becomes the delivered depth. The lambdas copy this value, since
        // they read rows at the depth in which they are stored.
        const int32_t storedBits = out.bits;
        if (expand) {
            const Colour &base = *colour.base;
            std::string entries = colour.lookup;
            // The Lab entries are converted once, in a copy of the table, so that each row needs
            // only a lookup.
            if (base.kind == ColourKind::Lab) {
                auto bytes = std::span(reinterpret_cast<uint8_t *>(entries.data()), entries.size());
                LabPaletteToTiff(bytes, base.range);
            }
            IndexMap map = IndexMapOf(storedBits, colour.highest, decode);
            int32_t n = base.samples;
            // Rows come in as packed indices and go out as one byte per base sample: 10 pixels of
            // 4-bit indices over CMYK are 5 bytes in and 40 out.
            out.rows = Transform(PackedRowBytes(w, 1, storedBits), size_t(w) * size_t(n),
                                 [=](std::span<const uint8_t> in, std::span<uint8_t> to) {
                                     auto table = std::span(reinterpret_cast<const uint8_t *>(entries.data()), entries.size());
                                     ExpandIndexedRow(in, w, storedBits, map, table, n, to);
                                 });
            // The table's entries are bytes, so the result has 8 bits whatever the depth of the
            // indices was.
            out.bits = 8;
            bool inks = base.kind == ColourKind::Separation || base.kind == ColourKind::DeviceN;
            AddNote(out.notes, "its palette over " + SpaceText(base) + " expanded to its colours" +
                                   (inks ? ", the inks' tint transform not applied" : ""));
        } else if (lab) {
            if (last == "DCTDecode" || out.jpx)
                return Refuse(handle, "its L*a*b* samples are JPEG-compressed, which TIFF's CIELab cannot carry as stored");
            LabRange range = colour.range;
            // Three samples need three pairs of numbers; a shorter /Decode is treated as absent.
            // Numbers past the sixth are passed on with the others.
            std::vector<double> d = decode.size() >= 6 ? decode : std::vector<double>{};
            // 16-bit samples keep their depth and smaller ones are widened to 8: 10 pixels of 4
            // bits are 15 bytes in and 30 out.
            int32_t outBits = storedBits == 16 ? 16 : 8;
            out.rows = Transform(PackedRowBytes(w, 3, storedBits), size_t(w) * 3 * size_t(outBits / 8),
                                 [=](std::span<const uint8_t> in, std::span<uint8_t> to) {
                                     LabRowToTiff(in, w, storedBits, range, d, to);
                                 });
            out.bits = outBits;
            AddNote(out.notes, "its L*a*b* samples delivered decoded, in TIFF's CIELab encoding");
        } else if (wide) {
            if (last == "DCTDecode") return Refuse(handle, "its JPEG data claim 16-bit samples");
            size_t row = PackedRowBytes(w, out.samples, 16);
            // Input and output rows have the same length, so the row is copied and then swapped in
            // its new place: the bytes 12 34 become 34 12.
            out.rows = Transform(row, row, [](std::span<const uint8_t> in, std::span<uint8_t> to) {
                std::copy(in.begin(), in.end(), to.begin());
                SwapSamples16(to);
            });
            AddNote(out.notes, "its 16-bit samples delivered decoded, least significant byte first");
        }
        // Transform returns null for a row over its limit. Without this test the image would be
        // taken for one that needs no transform, and be described with changed bits over untouched
        // data.
        if ((expand || lab || wide) && !out.rows) return Refuse(handle, "its rows are too long to be decoded");

        // Compression.
        const FilterStep *kept = out.steps.empty() ? nullptr : &out.steps.back();
        if (out.rows) {
            // Every filter is removed and the samples given as the transform makes them.
            if (kept && !Decodable(kept->name)) {
                SetReason(handle, "its samples need decoding, which its filter %s does not allow", kept->name.c_str());
                return ERR_BAD_FORMAT;
            }
            out.compression = tiff::CompressionNone;
            // The transform works on plain samples, so the last filter is removed as well, and the
            // uncompressed tag is true of what is delivered.
            out.removed = out.steps.size();
        } else if (!kept) {
            out.compression = tiff::CompressionNone;
        } else if (last == "DCTDecode") {
            out.compression = tiff::CompressionJpeg;
            // Replaces the value taken from the colour space for three samples; JPEG data with one
            // or four samples keep theirs.
            if (out.samples == 3) out.photometric = tiff::PhotometricColourJpeg;
            if (colour.Indexed()) return Refuse(handle, "its JPEG data are palette indices, which TIFF cannot describe");
        } else if (out.jpx) {
            out.compression = tiff::CompressionJpeg2000;
            if (colour.Indexed()) return Refuse(handle, "its JPEG 2000 data are palette indices, which TIFF cannot describe");
            if (IntKey(handle, dict, "SMaskInData", 0) > 0) AddNote(out.notes, "the alpha channel in its JPEG 2000 data is left in");
        } else if (last == "LZWDecode" || last == "FlateDecode") {
            bool lzw = last == "LZWDecode";
            PredictorUse predictor = PredictorUseOf(handle, *kept, out.bits);
            // TIFF's LZW widens its codes one code early, which is /EarlyChange 1, the default.
            // Data written with 0 change width at another place and would be misread, so they are
            // decoded instead.
            bool earlyChangeOff = lzw && IntKey(handle, kept->parms, "EarlyChange", 1) == 0;
            // Decoding removes the predictor together with the compression, so out.predictor is
            // left at its default on this path.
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
            // [/ASCIIHexDecode /RunLengthDecode] keeps removed at 1 and leaves the runs to the
            // reader, while [/FlateDecode /RunLengthDecode] has both steps removed. A text
            // encoding in last place is removed with all that stands before it.
            if (last == "RunLengthDecode" && (out.removed == 0 || transportFirst)) out.runLength = true;
            else out.removed = out.steps.size();
        } else {
            SetReason(handle, "the image's filter %s is not read", kept->name.c_str());
            return ERR_BAD_FORMAT;
        }
        // Comes after the compression branches, so that it works on the final photometric value.
        // Turning a sample over is done by swapping the two grey meanings, with the data
        // untouched; no other photometric value has such an opposite.
        if (turned) {
            if (out.photometric != PhotometricMinIsWhite && out.photometric != PhotometricMinIsBlack)
                return Refuse(handle, "its /Decode array turns over samples TIFF cannot turn over");
            out.photometric = TurnPhotometric(out.photometric);
        }
    }

    // The ICC profile, delivered as it stands in its stream.
    if (profileOf.IsRef()) {
        // A profile that cannot be used does not fail the image: it is left out with a note, and
        // the samples are still described by their device family.
        PdfObject object;
        Bytes profile;
        if (LoadObject(handle, profileOf.ref.number, object) != 0 || !object.isStream ||
            DecodeStream(handle, object, MaxIccProfileBytes, profile) != 0) {
            // The failed load may have left a reason behind; it is cleared because the image
            // itself is still delivered.
            ResetReason(handle);
            AddNote(out.notes, "its ICC profile cannot be read, left out");
        } else if (profile.size() < 128 || profile.compare(36, 4, "acsp") != 0) {
            // An ICC profile starts with a 128-byte header that has the signature "acsp" at byte
            // 36. The length is tested first, so that the comparison stays within the data.
            AddNote(out.notes, "its ICC profile stream holds no profile, left out");
        } else {
            out.profile = std::move(profile);
        }
    }

    // Masks the page's tags do not carry.
    if (!image.isInline) {
        if (dict.Get("SMask")) AddNote(out.notes, "its soft mask (/SMask) is left out");
        // An array gives ranges of samples to be hidden, anything else is taken as a mask image;
        // the two get different notes.
        const Value *m = dict.Get("Mask");
        if (m) AddNote(out.notes, m->IsArray() ? "its colour key mask (/Mask) is left out" : "its mask (/Mask) is left out");
    }
    if (mask) AddNote(out.notes, "a stencil mask (/ImageMask), delivered as a 1-bit image: black paints");
    return 0;
}

// Completes a description that DescribeImage made for JPEG 2000 data, from the first bytes of
// those data. Values the dictionary gave are kept, and the header fills only bits and samples that
// are still 0. The size and the number of components must agree with the dictionary.
int32_t ApplyJpxHeader(PdfHandle *handle, std::string_view firstBytes, ImageKind &kind) {
    JpxHeader header;
    if (!ReadJpxHeader({reinterpret_cast<const uint8_t *>(firstBytes.data()), firstBytes.size()}, header))
        return Refuse(handle, "its JPEG 2000 data have no header that can be read");
    if (header.width != kind.width || header.height != kind.height)
        return Refuse(handle, "its JPEG 2000 header gives a size other than its dictionary's");
    // TIFF tags and kind.bits are given one depth for all samples, so components of different
    // depths cannot be described.
    if (!header.sameBits) return Refuse(handle, "its JPEG 2000 components differ in bits");
    if (kind.bits == 0) kind.bits = header.bits;
    if (kind.samples == 0) {
        // Without a /ColorSpace the number of components alone chooses the family, and that gives
        // the photometric value too.
        const ColourFamily *family = IccFamily(header.components);
        if (!family) {
            SetReason(handle, "its JPEG 2000 data have %d components", header.components);
            return ERR_BAD_FORMAT;
        }
        kind.samples = family->samples;
        kind.photometric = family->photometric;
    } else if (header.components != kind.samples && !(header.components == kind.samples + 1)) {
        // One component more than the colour space has is accepted, as with an alpha channel: 4
        // components pass for an RGB image, 5 or 2 do not.
        return Refuse(handle, "its JPEG 2000 components do not match its colour space");
    }
    return 0;
}

} // namespace zorare
