// Input files of make and append: a TIFF (every directory a page) or a JPEG
// file (one page, passed through unchanged), told apart by their first bytes.
#ifndef ZORARE_TOOL_INPUTS_H
#define ZORARE_TOOL_INPUTS_H

#include <memory>
#include <string>

#include "pageimage.h"
#include "tiffin.h"

class InputFile {
public:
    bool Open(const std::string &path, std::string &error);
    // Pages to expect (directories of a TIFF), for progress.
    int32_t Expected();
    // As TiffInput::Next; a JPEG file gives its one page.
    TiffInput::Result Next(const InputOptions &options, PageImage &page, int32_t &number, std::string &why);

private:
    std::string path_;
    std::unique_ptr<TiffInput> tiff_;
    std::unique_ptr<MappedInput> jpeg_;
    bool jpegDone_ = false;
};

// A JPEG file as a page: size, components and JFIF density from libjpeg, the
// file's bytes unchanged (a view of the mapped file). False with why for
// what no variant holds (CMYK, 12-bit, two components).
bool JpegFilePage(const MappedInput &file, const InputOptions &options, PageImage &page, std::string &why);

#endif
