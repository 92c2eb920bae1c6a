// The scale rule that places a page's image: the resolution a page is
// written at and its size in points, from its pixel size and resolution.
// Header-only, so that a host can tell where the driver will place a page.
#ifndef ZORARE_PAGESCALE_H
#define ZORARE_PAGESCALE_H

#include <cstdint>

namespace pagescale {

constexpr int32_t PointsPerInch = 72;
// The resolution of a page that gives none (or one below 72 pixels per inch).
constexpr int32_t DefaultResolution = 300;

struct Placement {
    int64_t resolution; // pixels per inch in both directions
    int64_t width;      // points
    int64_t height;     // points
};

// A resolution below 72 is taken as 300; an image that would cover less than
// an inch is placed at 72 pixels per inch, and one of fewer than 72 pixels
// at half that until the resolution is no larger than either pixel size.
// Width and height are at least 1.
constexpr Placement Place(int64_t width, int64_t height, int64_t resolution) {
    int64_t d = resolution;
    if (d < PointsPerInch) d = DefaultResolution;
    if (width * PointsPerInch / d < PointsPerInch) d = PointsPerInch;
    if (height * PointsPerInch / d < PointsPerInch) d = PointsPerInch;
    while (width / d < 1 || height / d < 1) d /= 2;
    return {d, width * PointsPerInch / d, height * PointsPerInch / d};
}

static_assert(Place(2550, 3300, 300).width == 612 && Place(2550, 3300, 300).height == 792);
static_assert(Place(1, 1, 300).resolution == 1);

} // namespace pagescale

#endif
