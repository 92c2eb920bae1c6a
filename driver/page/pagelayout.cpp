// Exact placement of a page's image: its size from both resolutions, the
// page size, fit and border, and the orientation as /Rotate and a mirror.

#include "pagelayout.h"

#include <charconv>
#include <cmath>

#include "zorare.h"

namespace zorare {

namespace {

// Numbers beyond this (points) are refused: readers take far less anyway.
constexpr double LayoutMaxPoints = 1e9;

// How an orientation shows the stored image: mirrored left to right first,
// then turned clockwise.
struct Turn {
    bool mirror;
    int32_t rotate;
};
constexpr Turn Turns[9] = {{false, 0},  {false, 0},  {true, 0},  {false, 180}, {true, 180},
                           {true, 270}, {false, 90}, {true, 90}, {false, 270}};

struct Size {
    double width, height;
};

// img2pdf's fit of an image into a box; a box side of 0 is free.
Size FitInto(int32_t fit, Size image, double boxWidth, double boxHeight) {
    auto keepRatio = [&](bool cover) {
        if (boxWidth > 0 && boxHeight > 0) {
            Size s{boxWidth, boxWidth * image.height / image.width};
            if (cover ? s.height < boxHeight : s.height > boxHeight)
                s = {boxHeight * image.width / image.height, boxHeight};
            return s;
        }
        if (boxWidth > 0) return Size{boxWidth, boxWidth * image.height / image.width};
        return Size{boxHeight * image.width / image.height, boxHeight};
    };
    bool fitsWidth = boxWidth <= 0 || image.width <= boxWidth;
    bool fitsHeight = boxHeight <= 0 || image.height <= boxHeight;
    switch (fit) {
    case PAGE_FIT_FILL: return keepRatio(true);
    case PAGE_FIT_EXACT:
        if (boxWidth > 0 && boxHeight > 0) return {boxWidth, boxHeight};
        return keepRatio(false);
    case PAGE_FIT_SHRINK: return fitsWidth && fitsHeight ? image : keepRatio(false);
    case PAGE_FIT_ENLARGE: return !fitsWidth || !fitsHeight ? image : keepRatio(false);
    default: return keepRatio(false);
    }
}

bool Usable(double v) { return std::isfinite(v) && std::fabs(v) <= LayoutMaxPoints; }

} // namespace

bool PlaceImage(const LayoutRequest &r, Layout &out) {
    if (r.width <= 0 || r.height <= 0 || !(r.xResolution > 0) || !(r.yResolution > 0)) return false;
    if (!(r.borderH >= 0) || !(r.borderV >= 0) || !(r.pageWidth >= 0) || !(r.pageHeight >= 0)) return false;
    const Turn turn = Turns[r.orientation >= 1 && r.orientation <= 8 ? r.orientation : 1];
    const bool across = turn.rotate == 90 || turn.rotate == 270;
    // The image as it is shown: its pixels and resolutions swap when it is turned across.
    Size image{double(across ? r.height : r.width) * 72.0 / (across ? r.yResolution : r.xResolution),
               double(across ? r.width : r.height) * 72.0 / (across ? r.xResolution : r.yResolution)};
    Size shown = image, page{image.width + 2 * r.borderH, image.height + 2 * r.borderV};
    if (r.pageSize && (r.pageWidth > 0 || r.pageHeight > 0)) {
        double boxWidth = r.pageWidth > 0 ? r.pageWidth - 2 * r.borderH : 0;
        double boxHeight = r.pageHeight > 0 ? r.pageHeight - 2 * r.borderV : 0;
        // A border that leaves no room; fill and enlarge may cut one side away.
        bool cuts = r.fit == PAGE_FIT_FILL || r.fit == PAGE_FIT_ENLARGE;
        bool widthGone = r.pageWidth > 0 && !(boxWidth > 0), heightGone = r.pageHeight > 0 && !(boxHeight > 0);
        if (cuts ? (widthGone && heightGone) || (widthGone && r.pageHeight <= 0) || (heightGone && r.pageWidth <= 0)
                 : widthGone || heightGone)
            return false;
        if (widthGone) boxWidth = 0;
        if (heightGone) boxHeight = 0;
        shown = FitInto(r.fit, image, boxWidth, boxHeight);
        page = {r.pageWidth > 0 ? r.pageWidth : shown.width + 2 * r.borderH,
                r.pageHeight > 0 ? r.pageHeight : shown.height + 2 * r.borderV};
    }
    // Centred on the page as shown, then taken back to the unturned page box.
    double dx = (page.width - shown.width) / 2, dy = (page.height - shown.height) / 2;
    double x = dx, y = dy, w = shown.width, h = shown.height;
    out.rotate = turn.rotate;
    out.mediaWidth = across ? page.height : page.width;
    out.mediaHeight = across ? page.width : page.height;
    switch (turn.rotate) {
    case 90: x = page.height - dy - shown.height, y = dx, w = shown.height, h = shown.width; break;
    case 180: x = page.width - dx - shown.width, y = page.height - dy - shown.height; break;
    case 270: x = dy, y = page.width - dx - shown.width, w = shown.height, h = shown.width; break;
    default: break;
    }
    out.matrix[0] = turn.mirror ? -w : w;
    out.matrix[1] = out.matrix[2] = 0;
    out.matrix[3] = h;
    out.matrix[4] = turn.mirror ? x + w : x;
    out.matrix[5] = y;
    for (double v : out.matrix)
        if (!Usable(v)) return false;
    return Usable(out.mediaWidth) && Usable(out.mediaHeight) && out.mediaWidth > 0 && out.mediaHeight > 0;
}

std::string RealText(double value) {
    if (!std::isfinite(value)) value = 0;
    double rounded = std::round(value * 10000.0) / 10000.0;
    if (rounded == 0) rounded = 0; // no "-0"
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 4);
    if (error != std::errc()) return "0";
    std::string s(text, end);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

} // namespace zorare
