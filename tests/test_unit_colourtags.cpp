// The colour tags of a page (CMYK, other inks with InkSet, NumberOfInks and
// InkNames, Lab, an ICC profile as InterColorProfile) added to a tag list
// and read back; and the tag library's BYTE and UNDEFINED values, which hold
// any byte as ASCII values do and convert only among the byte types.

#include <gtest/gtest.h>

#include "driver/base/tiffnumbers.h"
#include "driver/page/colourtags.h"

namespace {

using namespace zorare;

// The destructor frees the list at the end of each pass of the loop, even when an ASSERT returns
// from the test early. A copy would destroy the same list twice, so pass the list pointer on, not
// the owner.
struct ListOwner {
    TagList *list = nullptr;
    ListOwner() { TagListCreate(&list); }
    ~ListOwner() { TagListDestroy(list); }
};

// One tag copied out of a list. Only one of bytes and numbers is filled, according to type; with
// present false the other fields keep their defaults.
struct Read {
    int32_t type = 0;
    std::string bytes; // byte types
    std::vector<int32_t> numbers;
    bool present = false;
};

// Copies a tag's values into a Read. A missing tag is no failure here: it comes back with present
// false, so callers can test for absence as well as for content.
Read ReadTag(TagList *list, int32_t id) {
    Read r;
    Tag *tag = TagListFind(list, id);
    if (!tag) return r;
    r.present = true;
    int32_t count = 0;
    TagGetType(tag, &r.type);
    TagGetCount(tag, &count);
    if (r.type == TAGTYPE_SHORT || r.type == TAGTYPE_LONG) {
        // SHORT and LONG values are both asked for as LONG, so one int32_t vector takes either;
        // type still tells which the tag holds.
        r.numbers.resize(size_t(count));
        EXPECT_EQ(TagGetValues(tag, 0, TAGTYPE_LONG, count, r.numbers.data()), 0);
    } else {
        r.bytes.resize(size_t(count));
        EXPECT_EQ(TagGetValues(tag, 0, r.type, count, r.bytes.data()), 0);
    }
    return r;
}

TEST(ColourTags, InksLabAndProfilesBecomeThePagesTags) {
    // The length is given because the profile holds NULs, one of them last: 4 + 4 + 13 + 1 = 22
    // bytes. Without it the string would end after "acsp", and the test could not see a tag cut
    // off at a NUL.
    const std::string profile("acsp\0\x01\x02\xFFprofile bytes\0", 22);
    const std::vector<std::string> process = {"Cyan", "Magenta", "Yellow", "Black"};
    const std::vector<std::string> spots = {"PANTONE 286 C", "Black"};
    const std::vector<std::string> spot = {"Varnish"};
    // The same four names as process in another order. Only the order differs, yet the first is
    // expected as plain CMYK with no ink tags and this one as inks with names.
    const std::vector<std::string> reordered = {"Black", "Cyan", "Magenta", "Yellow"};
    struct Case {
        const char *what;
        ColourTags colour;
        std::string profile;
        int32_t photometric, samples;
        int32_t inkSet;       // 0: no tag
        std::string inkNames; // empty: no tag
    } cases[] = {
        {"CMYK", CmykTags(), "", tiff::PhotometricSeparated, 4, 0, ""},
        {"DeviceN of the process inks in their order", InkTags(process), "", tiff::PhotometricSeparated, 4, 0, ""},
        {"DeviceN of the process inks in another order", InkTags(reordered), "", tiff::PhotometricSeparated, 4,
         tiff::InkSetNotCmyk, std::string("Black\0Cyan\0Magenta\0Yellow\0", 26)},
        {"DeviceN of a spot ink and black", InkTags(spots), "", tiff::PhotometricSeparated, 2, tiff::InkSetNotCmyk,
         std::string("PANTONE 286 C\0Black\0", 20)},
        {"Separation", InkTags(spot), "", tiff::PhotometricSeparated, 1, tiff::InkSetNotCmyk, std::string("Varnish\0", 8)},
        {"Lab", LabTags(), "", tiff::PhotometricCieLab, 3, 0, ""},
        {"ICC CMYK", CmykTags(), profile, tiff::PhotometricSeparated, 4, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.colour.photometric, c.photometric);
        EXPECT_EQ(c.colour.samples, c.samples);
        ListOwner tags;
        ASSERT_EQ(AddColourTags(tags.list, c.colour, c.profile), 0);
        Read inkSet = ReadTag(tags.list, tiff::TagInkSet), inks = ReadTag(tags.list, tiff::TagNumberOfInks),
             names = ReadTag(tags.list, tiff::TagInkNames), icc = ReadTag(tags.list, tiff::TagInterColorProfile);
        EXPECT_EQ(inkSet.present, c.inkSet != 0);
        if (c.inkSet != 0) {
            EXPECT_EQ(inkSet.type, TAGTYPE_SHORT);
            // The braces make a vector of one element, so this checks the count of values as well
            // as the value.
            EXPECT_EQ(inkSet.numbers, std::vector<int32_t>{c.inkSet});
            EXPECT_EQ(inks.type, TAGTYPE_SHORT);
            EXPECT_EQ(inks.numbers, std::vector<int32_t>{c.samples});
        }
        // Checked outside the block above so that a NumberOfInks tag without an InkSet also fails.
        EXPECT_EQ(inks.present, c.inkSet != 0);
        EXPECT_EQ(names.present, !c.inkNames.empty());
        if (names.present) {
            EXPECT_EQ(names.type, TAGTYPE_ASCII);
            EXPECT_EQ(names.bytes, c.inkNames); // NULs and all
        }
        EXPECT_EQ(icc.present, !c.profile.empty());
        if (icc.present) {
            EXPECT_EQ(icc.type, TAGTYPE_UNDEFINED);
            EXPECT_EQ(icc.bytes, c.profile);
        }
    }
}

TEST(ColourTags, TheTagLibraryHoldsByteValues) {
    const std::string bytes("\0\x01\xFFz\0", 5);
    for (int32_t type : {TAGTYPE_BYTE, TAGTYPE_UNDEFINED, TAGTYPE_ASCII}) {
        SCOPED_TRACE(type);
        Tag *tag = TagCreate(34675, type, 0);
        ASSERT_NE(tag, nullptr);
        // Both start at -1, so the 0 expected below must have been written by the call and cannot
        // be a leftover.
        int32_t count = -1, value = -1;
        EXPECT_EQ(TagGetCount(tag, &count), 0);
        EXPECT_EQ(count, 0);
        ASSERT_EQ(TagSetValues(tag, 0, type, int32_t(bytes.size()), bytes.data()), 0);
        EXPECT_EQ(TagGetCount(tag, &count), 0);
        EXPECT_EQ(count, 5);
        // Every byte type reads and writes the same bytes.
        for (int32_t as : {TAGTYPE_BYTE, TAGTYPE_UNDEFINED, TAGTYPE_ASCII}) {
            std::string out(5, '?');
            EXPECT_EQ(TagGetValues(tag, 0, as, 5, out.data()), 0);
            EXPECT_EQ(out, bytes);
        }
        // Growing past the end fills with 0; reading past it fails.
        EXPECT_EQ(TagSetValues(tag, 7, TAGTYPE_UNDEFINED, 1, "x"), 0);
        // Five values stood at 0 to 4 and one was set at 7, so the tag now has 8: the first five,
        // zeros at 5 and 6, then x.
        std::string grown(8, '?');
        EXPECT_EQ(TagGetValues(tag, 0, type, 8, grown.data()), 0);
        EXPECT_EQ(grown, bytes + std::string("\0\0x", 3));
        // Values 6, 7 and 8 are asked for, but the last is 7. The whole read is refused, not
        // shortened to two.
        EXPECT_EQ(TagGetValues(tag, 6, type, 3, grown.data()), TAGERR_RANGE);
        EXPECT_EQ(TagSetCount(tag, 2), 0);
        EXPECT_EQ(TagGetCount(tag, &count), 0);
        EXPECT_EQ(count, 2);
        // No number in or out of a byte tag.
        int32_t number[1] = {1};
        EXPECT_EQ(TagGetValues(tag, 0, TAGTYPE_LONG, 1, number), TAGERR_TYPE);
        EXPECT_EQ(TagSetValues(tag, 0, TAGTYPE_SHORT, 1, number), TAGERR_TYPE);
        EXPECT_EQ(TagGetValue(tag, &value), TAGERR_TYPE);
        // The failed read still writes its output: value was -1 and is now 0.
        EXPECT_EQ(value, 0);
        EXPECT_EQ(TagSetValue(tag, 1), TAGERR_TYPE);
        EXPECT_EQ(TagDestroy(tag), 0);
    }
    // A number tag takes no bytes.
    Tag *shortTag = TagCreate(332, TAGTYPE_SHORT, 0);
    // The refusal works both ways: bytes do not go into a number tag, just as numbers did not go
    // into a byte tag above.
    EXPECT_EQ(TagSetValues(shortTag, 0, TAGTYPE_UNDEFINED, 1, "x"), TAGERR_TYPE);
    EXPECT_EQ(TagDestroy(shortTag), 0);
    // Types the library does not know are still refused.
    EXPECT_EQ(TagCreate(1, 6, 0), nullptr);
    // Type 0 is refused like type 6 above; creation reports it with a null tag, so there is
    // nothing to destroy.
    EXPECT_EQ(TagCreate(1, 0, 0), nullptr);
}

} // namespace
