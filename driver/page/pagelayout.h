// Where a page's image goes when the host asks for its exact size: the page
// box, the page's /Rotate and the matrix that draws the image, from the pixel
// size, both resolutions, the orientation, and a page size, fit and border,
// in real numbers. The fit rules are img2pdf's (-S, -f, -b).
#ifndef ZORARE_PAGELAYOUT_H
#define ZORARE_PAGELAYOUT_H

#include <cstdint>
#include <string>

namespace zorare {

struct LayoutRequest {
    int32_t width = 0, height = 0;             // pixels as stored
    double xResolution = 0, yResolution = 0;   // pixels per inch as stored
    int32_t orientation = 1;                   // TIFF's 1 to 8; others count as 1
    double pageWidth = 0, pageHeight = 0;      // points as shown; 0: from the image
    bool pageSize = false;                     // a page size was given
    int32_t fit = 0;                           // PAGE_FIT_
    double borderH = 0, borderV = 0;           // points
};

struct Layout {
    double mediaWidth = 0, mediaHeight = 0;
    int32_t rotate = 0;  // 0, 90, 180 or 270
    double matrix[6] = {}; // draws the unit square as the image
};

// The layout of a request; false when it has none (a resolution or page
// dimension not above 0, a border that leaves no room, numbers past what a
// PDF reader takes).
bool PlaceImage(const LayoutRequest &request, Layout &out);

// A real number as PDF writes it: no exponent, at most four decimals, no
// trailing zeros ("612", "612.5", "-0.25"); the same in every locale.
std::string RealText(double value);

} // namespace zorare

#endif
