// TIFF input: each directory of a TIFF file becomes a page. A page whose
// image is one strip in a compression and layout of the driver's catalogue
// is passed through byte for byte; any other page that a catalogue variant
// can hold is decoded with libtiff and recompressed losslessly (CCITT G4 for
// bilevel, LZW otherwise); the rest is refused with the reason.
#ifndef ZORARE_TOOL_TIFFIN_H
#define ZORARE_TOOL_TIFFIN_H

#include <tiffio.h>

#include <optional>
#include <string>

#include "hostio.h"
#include "memtiff.h"
#include "pagein.h"
#include "plaintiff.h"

// Decodes the current directory of tif into chunky rows, in any layout
// libtiff reads (YCbCr and old-style JPEG as 8-bit RGB through its RGBA
// reader), 16-bit samples big-endian, as stored (not turned upright); the
// raster's photometric value is the directory's (RGB for decoded YCbCr).
// Every strip and tile is checked to be as large as the image needs. False
// with why.
bool DecodeTiffImage(TIFF *tif, Raster &raster, std::string &why);

class TiffInput {
public:
    TiffInput() = default;
    ~TiffInput();
    TiffInput(const TiffInput &) = delete;
    TiffInput &operator=(const TiffInput &) = delete;

    bool Open(const std::string &path, std::string &error);
    // Directories in the file (pages, reduced-resolution copies included).
    int32_t Directories();

    enum class Result { Page, Skipped, End, Refused, Broken };
    // The next directory as a page (its 1-based number in directory), or
    // Skipped with why (a thumbnail or mask), End (with why when the
    // directory chain loops back, a warning), Refused with why (the next
    // call goes on with the next directory), or Broken with why (a directory
    // that cannot be read: nothing follows).
    Result Next(const InputOptions &options, PageImage &page, int32_t &directory, std::string &why);

private:
    std::optional<Result> NextPlain(const InputOptions &options, PageImage &page, int32_t &directory,
                                    std::string &why);
    bool PassThrough(PageImage &page, uint32_t t4Options, uint16_t predictor, std::string &why);
    bool PassStrip(PageImage &page, uint64_t offset, uint64_t count, uint32_t t4Options, uint16_t predictor,
                   std::string &why);
    bool JoinBlocks(PageImage &page, std::string &why);
    bool Recompress(PageImage &page, const InputOptions &options, std::string &why);

    TIFF *tif_ = nullptr;
    CachedTiffFile file_;
    MappedInput map_; // the strips passed through are handed on from here
    std::string path_;
    int32_t directory_ = 0;
    bool started_ = false;
    // Directories are read by the plain reader while it understands them,
    // then by libtiff to the end of the file.
    PlainTiffReader plain_;
    bool plainOpen_ = false;
};

#endif
