// PNM files (PBM, PGM, PPM, as scanimage writes them; PAM too, with alpha)
// as pages, read with libnetpbm: every image of the file a page, of 8 or 16
// bits (other maxvals spread over them), recompressed without loss as a
// decoded TIFF page is.
#ifndef ZORARE_TOOL_PNMIN_H
#define ZORARE_TOOL_PNMIN_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "pagein.h"

bool LooksLikePnm(const uint8_t *head, size_t size);

class PnmInput {
public:
    PnmInput() = default;
    ~PnmInput();
    PnmInput(const PnmInput &) = delete;
    PnmInput &operator=(const PnmInput &) = delete;

    bool Open(const std::string &path, std::string &error);
    // The next image as a page: 1 when there is one, 0 at the end, -1 with
    // why for an image that cannot be read whole or that no variant holds.
    int Next(const InputOptions &options, PageImage &page, std::string &why);

private:
    FILE *file_ = nullptr;
    bool started_ = false;
};

#endif
