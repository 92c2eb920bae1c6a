// The object texts' printf subset gives exactly what snprintf gives, for the
// driver's own templates and the edges of every directive, truncated or not.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/base/textformat.h"

using namespace zorare;

namespace {

// Both formatters on the same arguments, into buffers of every size up to
// the text's and beyond: the same length returned and the same bytes kept.
template <typename... Args> void ExpectAsSnprintf(const char *format, Args... args) {
    SCOPED_TRACE(format);
    char want[512], got[512];
    int length = std::snprintf(want, sizeof want, format, args...);
    ASSERT_GE(length, 0);
    EXPECT_EQ(FormatText(nullptr, 0, format, args...), length);
    for (size_t capacity = 1; capacity <= size_t(length) + 2; ++capacity) {
        std::memset(got, 0x7F, sizeof got);
        std::snprintf(want, capacity, format, args...);
        EXPECT_EQ(FormatText(got, capacity, format, args...), length) << capacity;
        EXPECT_EQ(std::string(got), std::string(want)) << capacity;
        EXPECT_EQ(got[capacity], 0x7F) << "nothing written past the capacity, " << capacity;
    }
}

TEST(TextFormat, TheDriversTemplatesAsSnprintf) {
    ExpectAsSnprintf("%d 0 obj\n<</Type /Page\n/Parent %d 0 R\n/Resources<</XObject<</Im%d %d 0 R>>\n"
                     "/ProcSet [ /PDF /%s ]>>\n/MediaBox [ 0 0 %d %d ]\n/Contents %d 0 R\n>>\nendobj\n",
                     4, 3, 1, 7, "ImageB", 612, 792, 5);
    ExpectAsSnprintf("%d 0 0 %d 0 0 cm\n/Im%d Do\n", 612, 792, 1);
    ExpectAsSnprintf("%d 0 obj\n%ld\nendobj\n", 8, long(64356));
    ExpectAsSnprintf("%010ld %05u %c \n", long(0), 65535u, 'f');
    ExpectAsSnprintf("%010ld %05u %c \n", long(13044255), 0u, 'n');
    ExpectAsSnprintf("%%%%EOF\n");
    ExpectAsSnprintf("trailer\n<<\n/Size %d\n/Root %d 0 R\n/Info %d 0 R>>\nstartxref\n%ld\n", 1009, 2, 1, long(13130919));
    ExpectAsSnprintf("[/Indexed /DeviceRGB %d %d 0 R]", 255, 9);
    ExpectAsSnprintf("/DecodeParms <</K %d /Columns %d >>\n", -1, 2550);
}

TEST(TextFormat, EdgesOfEachDirective) {
    ExpectAsSnprintf("%d|%d|%d|%d", 0, -1, INT_MAX, INT_MIN);              // signs and extremes
    ExpectAsSnprintf("%ld|%ld", LONG_MAX, LONG_MIN);                       // long
    ExpectAsSnprintf("%u|%05u|%lu", UINT_MAX, 7u, ULONG_MAX);              // unsigned
    ExpectAsSnprintf("%010ld|%010ld|%05d", long(-42), long(12345678901), -7); // zero padding after the sign
    ExpectAsSnprintf("%5d|%3d|%1d", 42, -42, 12345);                       // space padding, numbers wider than the width
    ExpectAsSnprintf("%s|%s|%c%c", "", "text", 'a', ' ');                 // texts and characters
    ExpectAsSnprintf("no directive at all");
    ExpectAsSnprintf("%x and %-5d go to snprintf", 255u, 3);               // outside the subset
}

} // namespace
