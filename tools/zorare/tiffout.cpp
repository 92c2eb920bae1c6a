// One-strip TIFF files: the fields libtiff would write for the same image,
// in ascending tag order, with the values that do not fit an entry after the
// directory and the strip last.

#include "tiffout.h"

#include <tiff.h> // the field types

#include <cstring>

namespace {

constexpr size_t HeaderBytes = 8, EntryBytes = 12, MostWrittenEntries = 24;

struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;               // a value that fits in the entry
    std::vector<uint8_t> outside; // or the bytes of one that does not
};

void Put16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A SHORT when the value fits one, else a LONG, as libtiff chooses.
Entry ShortOrLong(uint16_t tag, uint32_t v) { return {tag, uint16_t(v <= 0xFFFF ? TIFF_SHORT : TIFF_LONG), 1, v, {}}; }
Entry OneShort(uint16_t tag, uint16_t v) { return {tag, TIFF_SHORT, 1, v, {}}; }

Entry Shorts(uint16_t tag, const std::vector<uint16_t> &values) {
    Entry e{tag, TIFF_SHORT, uint32_t(values.size()), 0, {}};
    if (values.size() <= 2) {
        for (size_t i = 0; i < values.size(); ++i) e.value |= uint32_t(values[i]) << (16 * i);
        return e;
    }
    e.outside.resize(2 * values.size());
    for (size_t i = 0; i < values.size(); ++i) Put16(&e.outside[2 * i], values[i]);
    return e;
}

Entry WholeRational(uint16_t tag, uint32_t numerator) {
    Entry e{tag, TIFF_RATIONAL, 1, 0, std::vector<uint8_t>(8)};
    Put32(&e.outside[0], numerator);
    Put32(&e.outside[4], 1);
    return e;
}

// Bytes of type (ASCII with its NULs as given, or UNDEFINED), in the
// entry when they fit four bytes.
Entry ByteValues(uint16_t tag, uint16_t type, const std::string &bytes) {
    Entry e{tag, type, uint32_t(bytes.size()), 0, {}};
    if (bytes.size() <= 4) {
        for (size_t i = 0; i < bytes.size(); ++i) e.value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
        return e;
    }
    e.outside.assign(bytes.begin(), bytes.end());
    return e;
}

Entry RationalValues(uint16_t tag, const uint32_t *pairs, size_t count) {
    Entry e{tag, TIFF_RATIONAL, uint32_t(count), 0, std::vector<uint8_t>(8 * count)};
    for (size_t i = 0; i < 2 * count; ++i) Put32(&e.outside[4 * i], pairs[i]);
    return e;
}

// An ASCII value with its NUL, in the entry when it fits four bytes.
Entry Text(uint16_t tag, const std::string &text) {
    Entry e{tag, TIFF_ASCII, uint32_t(text.size() + 1), 0, {}};
    if (text.size() < 4) {
        for (size_t i = 0; i < text.size(); ++i) e.value |= uint32_t(uint8_t(text[i])) << (8 * i);
        return e;
    }
    e.outside.assign(text.begin(), text.end());
    e.outside.push_back(0);
    return e;
}

} // namespace

bool StripTiffHead(const StripTiff &t, uint64_t stripBytes, std::vector<uint8_t> &head) {
    if (t.samples == 0 || t.bits == 0) return false;
    if (!t.colorMap.empty() && (t.bits > 16 || t.colorMap.size() != 3 * (size_t(1) << t.bits))) return false;
    // StripOffsets is patched once the directory's size is known.
    std::vector<Entry> entries;
    entries.reserve(MostWrittenEntries);
    entries.push_back(ShortOrLong(256, t.width));
    entries.push_back(ShortOrLong(257, t.height));
    entries.push_back(Shorts(258, std::vector<uint16_t>(t.samples, t.bits)));
    entries.push_back(OneShort(259, t.compression));
    entries.push_back(OneShort(262, t.photometric));
    entries.push_back(OneShort(266, 1)); // FillOrder: most significant bit first
    if (!t.description.empty()) entries.push_back(Text(270, t.description));
    entries.push_back({273, TIFF_LONG, 1, 0, {}});
    const size_t stripOffsets = entries.size() - 1;
    if (t.orientation >= 1 && t.orientation <= 8) entries.push_back(OneShort(274, t.orientation));
    entries.push_back(OneShort(277, t.samples));
    entries.push_back(ShortOrLong(278, t.height)); // RowsPerStrip: the one strip
    if (stripBytes > 0xFFFFFFFF) return false;
    entries.push_back({279, TIFF_LONG, 1, uint32_t(stripBytes), {}});
    if (t.dpi > 0) {
        entries.push_back(WholeRational(282, t.dpi));
        entries.push_back(WholeRational(283, t.yDpi > 0 ? t.yDpi : t.dpi));
    }
    entries.push_back(OneShort(284, 1)); // PlanarConfiguration: contiguous
    if (t.group3) entries.push_back({292, TIFF_LONG, 1, t.group3Options, {}});
    if (t.dpi > 0) entries.push_back(OneShort(296, 2)); // ResolutionUnit: inch
    if (t.predictor > 1) entries.push_back(OneShort(317, t.predictor));
    if (t.whitePoint[1] != 0 && t.whitePoint[3] != 0) entries.push_back(RationalValues(318, t.whitePoint, 2));
    if (!t.colorMap.empty()) entries.push_back(Shorts(320, t.colorMap));
    if (t.inkSet != 0) entries.push_back(OneShort(332, t.inkSet));
    if (!t.inkNames.empty()) entries.push_back(ByteValues(333, TIFF_ASCII, t.inkNames));
    if (t.numberOfInks != 0) entries.push_back(OneShort(334, t.numberOfInks));
    if (!t.iccProfile.empty()) {
        if (t.iccProfile.size() > 0xFFFFFFF) return false;
        entries.push_back(ByteValues(34675, TIFF_UNDEFINED, t.iccProfile));
    }

    const size_t directoryBytes = 2 + entries.size() * EntryBytes + 4;
    size_t size = HeaderBytes + directoryBytes;
    for (const Entry &e : entries) size += (e.outside.size() + 1) & ~size_t(1); // values begin on a word
    if (uint64_t(size) + stripBytes > 0xFFFFFFFF) return false;
    entries[stripOffsets].value = uint32_t(size);

    head.assign(size, 0);
    uint8_t *p = head.data();
    std::memcpy(p, "II", 2);
    Put16(p + 2, 42);
    Put32(p + 4, HeaderBytes);
    Put16(p + HeaderBytes, uint32_t(entries.size()));
    size_t values = HeaderBytes + directoryBytes;
    uint8_t *entry = p + HeaderBytes + 2;
    for (const Entry &e : entries) {
        Put16(entry, e.tag);
        Put16(entry + 2, e.type);
        Put32(entry + 4, e.count);
        if (e.outside.empty()) {
            // A value in the entry fills it from its first byte.
            if (e.type == TIFF_SHORT && e.count == 1) Put16(entry + 8, e.value);
            else Put32(entry + 8, e.value);
        } else {
            Put32(entry + 8, uint32_t(values));
            std::memcpy(p + values, e.outside.data(), e.outside.size());
            values += (e.outside.size() + 1) & ~size_t(1);
        }
        entry += EntryBytes;
    }
    Put32(entry, 0); // no next directory
    return true;
}
