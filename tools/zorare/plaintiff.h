// A plain TIFF directory reader: the directories of a little-endian,
// big-endian or BigTIFF file, one after another, for the pages that make
// passes through. It knows only the few tags such a page has, each in its
// usual types, and reports anything else as not understood, so that libtiff
// reads that directory and those after it. For a plain file it costs a read
// or two per page, where libtiff sets up its whole field table and codec.
#ifndef ZORARE_TOOL_PLAINTIFF_H
#define ZORARE_TOOL_PLAINTIFF_H

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

// One directory's fields as libtiff gives them, its defaults filled in.
struct PlainDirectory {
    uint64_t offset = 0; // of the directory in the file
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = 0;
    uint16_t compression = 1;
    uint16_t planar = 1;
    uint16_t fillOrder = 1;
    uint16_t orientation = 1;
    uint16_t predictor = 1;
    uint16_t sampleFormat = 1;
    uint16_t resolutionUnit = 2;
    uint32_t t4Options = 0;
    uint32_t t6Options = 0;
    uint32_t subfileType = 0;
    uint32_t rowsPerStrip = 0xFFFFFFFF;
    uint64_t stripOffset = 0;
    uint64_t stripBytes = 0;
    float xResolution = 0;
    float yResolution = 0;
    bool bigEndian = false; // the file's byte order, which 16-bit samples keep
    // 2^bits reds, then as many greens and blues; empty without a ColorMap.
    std::vector<uint16_t> colorMap;
};

class PlainTiffReader {
public:
    // Reads the header of the file open as fd (size bytes); false when it is
    // not one this reader knows.
    bool Open(int fd, uint64_t size);

    enum class Step { Directory, End, NotUnderstood };
    // The next directory, or End after the last. After NotUnderstood the
    // reader gives nothing more.
    Step Next(PlainDirectory &d);

private:
    bool Read(uint64_t offset, void *out, size_t n);
    uint16_t U16(const uint8_t *p) const;
    uint32_t U32(const uint8_t *p) const;
    uint64_t U64(const uint8_t *p) const;
    bool Parse(uint64_t offset, PlainDirectory &d, uint64_t &next);

    int fd_ = -1;
    uint64_t size_ = 0;
    bool big_ = false;     // big-endian
    bool bigTiff_ = false; // 64-bit offsets
    bool failed_ = false;
    uint64_t next_ = 0;
    std::unordered_set<uint64_t> seen_; // directories already read, against loops
};

#endif
