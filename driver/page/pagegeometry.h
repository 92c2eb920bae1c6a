// Page geometry: how an image's placement matrix and the page's /Rotate turn
// into the TIFF Orientation of the stored rows, and the resolution that
// follows from the image's placed size.
#ifndef ZORARE_PAGEGEOMETRY_H
#define ZORARE_PAGEGEOMETRY_H

#include <cstdint>

namespace zorare {

// The matrix [a b c d e f] that maps the image's unit square onto the page.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m1 applied first, then m2 (PDF's "m1 m2 mul": a cm inside a Form XObject
// whose /Matrix is m2 drawn under the page's m3 gives Concat(Concat(m1, m2), m3)).
Matrix Concat(const Matrix &m1, const Matrix &m2);

// TIFF Orientation (1 to 8) of an image drawn with the placement on a page
// shown turned clockwise by rotate degrees (a multiple of 90; others count
// as 0). A degenerate matrix gives 1.
int32_t PlacedOrientation(const Matrix &placement, int32_t rotate);

// Pixels per inch along the image's rows (x) and columns (y) for a
// width × height image drawn with the placement, rounded; 0 where the
// placed size is 0.
struct PlacedResolution {
    int32_t x = 0, y = 0;
};
PlacedResolution ResolutionOfPlacement(const Matrix &placement, int32_t width, int32_t height);

} // namespace zorare

#endif
