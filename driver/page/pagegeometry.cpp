// Page geometry: orientation from the placement matrix and /Rotate, and the
// resolution from the placed size.

#include "pagegeometry.h"

#include <cmath>

namespace zorare {

namespace {

// A direction on the shown page (x to the right, y downwards) reduced to the
// axis it mostly runs along.
enum Axis { Right, Left, Down, Up, None };

Axis AxisOf(double x, double y) {
    if (x == 0 && y == 0) return None;
    if (std::fabs(x) >= std::fabs(y)) return x > 0 ? Right : Left;
    return y > 0 ? Down : Up;
}

// TIFF Orientation by where a stored row runs (columns increasing) and where
// the rows follow each other (rows increasing), on the shown page.
struct OrientationRow {
    Axis columns, rows;
    int32_t orientation;
};
constexpr OrientationRow OrientationTable[] = {
    {Right, Down, 1}, {Left, Down, 2}, {Left, Up, 3},  {Right, Up, 4},
    {Down, Right, 5}, {Down, Left, 6}, {Up, Left, 7},  {Up, Right, 8},
};

} // namespace

Matrix Concat(const Matrix &m1, const Matrix &m2) {
    return {m1.a * m2.a + m1.b * m2.c,        m1.a * m2.b + m1.b * m2.d,
            m1.c * m2.a + m1.d * m2.c,        m1.c * m2.b + m1.d * m2.d,
            m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

int32_t PlacedOrientation(const Matrix &m, int32_t rotate) {
    // In the unit square columns grow along +u and rows along -v (row 0 is
    // the top); on the page y grows upwards, on the shown page downwards.
    double cx = m.a, cy = -m.b;
    double rx = -m.c, ry = m.d;
    int32_t turns = ((rotate % 360 + 360) % 360) / 90;
    if (rotate % 90 != 0) turns = 0;
    for (int32_t i = 0; i < turns; ++i) { // a quarter turn clockwise: (x, y) -> (-y, x)
        double t = cx;
        cx = -cy;
        cy = t;
        t = rx;
        rx = -ry;
        ry = t;
    }
    Axis columns = AxisOf(cx, cy), rows = AxisOf(rx, ry);
    for (const OrientationRow &row : OrientationTable)
        if (row.columns == columns && row.rows == rows) return row.orientation;
    return 1;
}

PlacedResolution ResolutionOfPlacement(const Matrix &m, int32_t width, int32_t height) {
    auto perInch = [](int32_t pixels, double points) -> int32_t {
        if (!(points > 0) || pixels <= 0) return 0;
        double ppi = pixels * 72.0 / points;
        return ppi >= 1e9 ? 1000000000 : int32_t(std::lround(ppi));
    };
    return {perInch(width, std::hypot(m.a, m.b)), perInch(height, std::hypot(m.c, m.d))};
}

} // namespace zorare
