// The format catalogue seen by a host: the eleven variants the driver has
// always written, first and as they were, then the kinds beyond them; their
// names and tag values, and the version check against the real tag library
// (1.110), which passes without a word on standard error.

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
    int32_t extraSamples = 0; // a tenth pair, ExtraSamples, for alpha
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
    // Beyond the eleven: Deflate for every type, and the types of 1, 2 and
    // 16 bits, CMYK, L*a*b* and alpha.
    {"Binary, Deflate", 8, 1, 1, 1},
    {"2 bit Gray, Deflate", 8, 1, 2, 1},
    {"2 bit Gray, LZW", 5, 1, 2, 1},
    {"4 bit Gray, Deflate", 8, 1, 4, 1},
    {"8 bit Gray, Deflate", 8, 1, 8, 1},
    {"16 bit Gray, Deflate", 8, 1, 16, 1},
    {"16 bit Gray, LZW", 5, 1, 16, 1},
    {"1 bit Palette, Deflate", 8, 1, 1, 3},
    {"2 bit Palette, Deflate", 8, 1, 2, 3},
    {"2 bit Palette, LZW", 5, 1, 2, 3},
    {"4 bit Palette, Deflate", 8, 1, 4, 3},
    {"8 bit Palette, Deflate", 8, 1, 8, 3},
    {"24 bit color, Deflate", 8, 3, 8, 2},
    {"48 bit color, Deflate", 8, 3, 16, 2},
    {"48 bit color, LZW", 5, 3, 16, 2},
    {"32 bit CMYK, JPEG", 6, 4, 8, 5},
    {"32 bit CMYK, Deflate", 8, 4, 8, 5},
    {"32 bit CMYK, LZW", 5, 4, 8, 5},
    {"64 bit CMYK, Deflate", 8, 4, 16, 5},
    {"64 bit CMYK, LZW", 5, 4, 16, 5},
    {"24 bit Lab, Deflate", 8, 3, 8, 9}, // L*a*b* as ICC stores it
    {"24 bit Lab, LZW", 5, 3, 8, 9},
    {"8 bit Gray with alpha, Deflate", 8, 2, 8, 1, 2},
    {"8 bit Gray with alpha, LZW", 5, 2, 8, 1, 2},
    {"24 bit color with alpha, Deflate", 8, 4, 8, 2, 2},
    {"24 bit color with alpha, LZW", 5, 4, 8, 2, 2},
};
constexpr int32_t VariantCount = sizeof Variants / sizeof Variants[0];
constexpr int32_t FirstEntryVariants = 11;

// The nine pairs a variant is described by, in their fixed order, and
// ExtraSamples after them for alpha.
std::vector<std::pair<int32_t, int32_t>> ExpectedPairs(const Variant &v) {
    std::vector<std::pair<int32_t, int32_t>> pairs = {{259, v.compression}, {1687, 1}, {1688, 1},
                                                      {1685, 1},            {277, v.samples}, {258, v.bits},
                                                      {266, 1},             {262, v.photometric}, {284, 1}};
    if (v.extraSamples) pairs.emplace_back(338, v.extraSamples);
    return pairs;
}

FormatValues Poisoned() {
    FormatValues values;
    std::memset(&values, 0x5A, sizeof values);
    return values;
}

TEST(Catalogue, CountsEveryVariant) {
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
        const std::vector<std::pair<int32_t, int32_t>> expected = ExpectedPairs(v);
        ASSERT_EQ(values.count, int32_t(expected.size()));
        if (c < FirstEntryVariants) {
            EXPECT_EQ(values.count, 9) << "the eleven variants keep their nine pairs";
        }
        std::vector<std::pair<int32_t, int32_t>> pairs;
        for (int i = 0; i < values.count; ++i) pairs.emplace_back(values.pairs[i].tag, values.pairs[i].value);
        EXPECT_EQ(pairs, expected);
        EXPECT_EQ(values.pairs[values.count].tag, 0x5A5A5A5A) << "wrote more pairs than it counts";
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
