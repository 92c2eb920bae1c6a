// The format catalogue seen by a host: the eleven variants the driver writes,
// their names and tag values, and the version check against the real tag
// library (1.110), which passes without a word on standard error.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "stderrcapture.h"
#include "testhost.h"

namespace {

struct Variant {
    const char *name;
    int32_t compression, samples, bits, photometric;
};

// Every variant in the order the host counts them.
const Variant Variants[] = {
    {"Binary, CCITT Group 4", 4, 1, 1, 0},
    {"Binary, CCITT Group 3", 3, 1, 1, 0},
    {"Binary, LZW", 5, 1, 1, 1}, // LZW bilevel data is MinIsBlack
    {"4 bit Gray, LZW", 5, 1, 4, 1},
    {"8 bit Gray, JPEG", 6, 1, 8, 1},
    {"8 bit Gray, LZW", 5, 1, 8, 1},
    {"4 bit Palette, LZW", 5, 1, 4, 3},
    {"8 bit Palette, JPEG", 6, 1, 8, 3},
    {"8 bit Palette, LZW", 5, 1, 8, 3},
    {"24 bit color, JPEG", 6, 3, 8, 120}, // the host's colour JPEG value
    {"24 bit color, LZW", 5, 3, 8, 2},
};
constexpr int32_t VariantCount = sizeof Variants / sizeof Variants[0];

// The nine pairs a variant is described by, in their fixed order.
std::vector<std::pair<int32_t, int32_t>> ExpectedPairs(const Variant &v) {
    return {{259, v.compression}, {1687, 1}, {1688, 1}, {1685, 1}, {277, v.samples},
            {258, v.bits},        {266, 1},  {262, v.photometric}, {284, 1}};
}

FormatValues Poisoned() {
    FormatValues values;
    std::memset(&values, 0x5A, sizeof values);
    return values;
}

TEST(Catalogue, CountsElevenVariants) {
    StderrCapture capture;
    uint16_t count = 0xBEEF;
    EXPECT_EQ(Driver().ZorAreGetFormatCount(7, 9, &count), 0);
    EXPECT_EQ(count, VariantCount);
    EXPECT_EQ(Driver().ZorAreGetFormatCount(0, 0, nullptr), 0) << "the count may be left out";
    EXPECT_EQ(capture.Text(), "") << "library 1.110 is recent enough";
}

TEST(Catalogue, EachVariantHasItsNameAndNinePairs) {
    StderrCapture capture;
    for (int32_t c = 0; c < VariantCount; ++c) {
        const Variant &v = Variants[c];
        SCOPED_TRACE(v.name);
        char name[FORMAT_NAME_MAX];
        std::memset(name, 0x5A, sizeof name);
        FormatValues values = Poisoned();
        ASSERT_EQ(Driver().ZorAreGetFormatName(3, 4, c, name, &values), 0);
        EXPECT_STREQ(name, v.name);
        ASSERT_EQ(values.count, 9);
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int i = 0; i < 9; ++i) pairs.emplace_back(values.pairs[i].tag, values.pairs[i].value);
        EXPECT_EQ(pairs, ExpectedPairs(v));
        EXPECT_EQ(values.pairs[9].tag, 0x5A5A5A5A) << "wrote more than nine pairs";
    }
    EXPECT_EQ(capture.Text(), "");
}

TEST(Catalogue, OutputsMayBeLeftOut) {
    char name[FORMAT_NAME_MAX] = "old";
    EXPECT_EQ(Driver().ZorAreGetFormatName(0, 0, 9, name, nullptr), 0);
    EXPECT_STREQ(name, "24 bit color, JPEG");
    FormatValues values = Poisoned();
    EXPECT_EQ(Driver().ZorAreGetFormatName(0, 0, 10, nullptr, &values), 0);
    EXPECT_EQ(values.count, 9);
    EXPECT_EQ(values.pairs[7].value, 2);
    EXPECT_EQ(Driver().ZorAreGetFormatName(0, 0, 0, nullptr, nullptr), 0);
}

TEST(Catalogue, VariantOutsideTheCatalogueLeavesEmptyOutputs) {
    for (int32_t c : {VariantCount, -1, 1000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(c);
        char name[FORMAT_NAME_MAX] = "stale name";
        FormatValues values = Poisoned();
        EXPECT_EQ(Driver().ZorAreGetFormatName(0, 0, c, name, &values), TAGERR_NOT_FOUND);
        EXPECT_EQ(name[0], '\0');
        EXPECT_EQ(values.count, 0);
    }
}

} // namespace
