// New pages: their tag list, where they go in the document, the image
// dictionary chosen for each compression, and the palette objects.

#include <gtest/gtest.h>

#include "docs.h"
#include "layout.h"
#include "memio.h"
#include "testhost.h"

namespace {

// The dictionaries of a first page 64 x 50 pixels (object 7, image 1).
const std::string DictionaryHead = "7 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im1\n";
// For CCITT filters, K 0 means purely one-dimensional coding. This dictionary goes with
// compression 3. Columns repeats the 64 pixel width because the decoder takes its row length from
// DecodeParms, not from Width.
const std::string CcittK0 = "/Filter /CCITTFaxDecode\n/Width 64\n/Height 50\n/BitsPerComponent 1\n"
                            "/ColorSpace /DeviceGray\n/DecodeParms <</K 0 /Columns 64 >>\n/Length 8 0 R>>\nstream\n";
// A negative K selects pure two-dimensional coding, used here for compression 4. Apart from that
// sign the text equals the K 0 dictionary.
const std::string CcittG4 = "/Filter /CCITTFaxDecode\n/Width 64\n/Height 50\n/BitsPerComponent 1\n"
                            "/ColorSpace /DeviceGray\n/DecodeParms <</K -1 /Columns 64 >>\n/Length 8 0 R>>\nstream\n";
const std::string LzwRgb = "/Filter /LZWDecode\n/Width 64\n/Height 50\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n"
                           "/Length 8 0 R>>\nstream\n";
// 255 is the highest index, not the number of colours, so the lookup table holds 256 * 3 = 768
// bytes. It sits in object 9, right after the length object 8.
const std::string LzwIndexed8 = "/Filter /LZWDecode\n/Width 64\n/Height 50\n/BitsPerComponent 8\n"
                                "/ColorSpace [/Indexed /DeviceRGB 255 9 0 R]\n/Length 8 0 R>>\nstream\n";
const std::string LzwGrey8 = "/Filter /LZWDecode\n/Width 64\n/Height 50\n/BitsPerComponent 8\n/ColorSpace /DeviceGray\n"
                             "/Length 8 0 R>>\nstream\n";
// Four bits give indices 0 to 15, so the palette object holds 16 * 3 = 48 bytes.
const std::string LzwIndexed4 = "/Filter /LZWDecode\n/Width 64\n/Height 50\n/BitsPerComponent 4\n"
                                "/ColorSpace [/Indexed /DeviceRGB 15 9 0 R]\n/Length 8 0 R>>\nstream\n";
const std::string LzwGrey4 = "/Filter /LZWDecode\n/Width 64\n/Height 50\n/BitsPerComponent 4\n/ColorSpace /DeviceGray\n"
                             "/Length 8 0 R>>\nstream\n";
// Both one-bit LZW rows of the table use this text: photometric 1 and 3 alike come out as
// DeviceGray, with no Indexed colour space.
const std::string LzwGrey1 = "/Filter /LZWDecode\n/Width 64\n/Height 50\n/BitsPerComponent 1\n/ColorSpace /DeviceGray\n"
                             "/Length 8 0 R>>\nstream\n";
const std::string DctGrey = "/Filter /DCTDecode\n/Width 64\n/Height 50\n/BitsPerComponent 8\n/ColorSpace /DeviceGray\n"
                            "/Length 8 0 R>>\nstream\n";
const std::string DctRgb = "/Filter /DCTDecode\n/Width 64\n/Height 50\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n"
                           "/Length 8 0 R>>\nstream\n";

// One row gives the tag values that go into a page and what must come out. The dictionary is held
// by pointer, so it must name a string that outlives the table, as the constants above do.
struct DictionaryCase {
    int32_t compression, samples, bits, photometric;
    const std::string *dictionary;
    const char *procSet;
    int32_t paletteBytes; // of the palette object g + 5; 0 when there is none
};

// The procedure set follows the number of samples, not the colour space: compression 6 with one
// sample and photometric 3 expects DeviceRGB but still ImageB.
const DictionaryCase DictionaryCases[] = {
    {3, 1, 1, 0, &CcittK0, "ImageB", 0},
    {4, 1, 1, 0, &CcittG4, "ImageB", 0},
    {5, 3, 8, 2, &LzwRgb, "ImageC", 0},
    {5, 1, 8, 3, &LzwIndexed8, "ImageB", 768},
    {5, 1, 8, 1, &LzwGrey8, "ImageB", 0},
    {5, 1, 4, 3, &LzwIndexed4, "ImageB", 48},
    {5, 1, 4, 1, &LzwGrey4, "ImageB", 0},
    {5, 1, 1, 1, &LzwGrey1, "ImageB", 0},
    {5, 1, 1, 3, &LzwGrey1, "ImageB", 768}, // a palette object nothing refers to
    {6, 1, 8, 1, &DctGrey, "ImageB", 0},
    {6, 1, 8, 3, &DctRgb, "ImageB", 0}, // a palette page given as colour JPEG
    {6, 3, 8, 120, &DctRgb, "ImageC", 0},
    {6, 3, 8, 2, &DctRgb, "ImageC", 0},
};

// A colour map of entries colours whose palette bytes are 255 0 0, then i, 2i, 3i.
std::vector<uint16_t> ColorMap(size_t entries) {
    // The map is stored in planes, all reds first, then all greens, then all blues. Component c of
    // colour i is at c * entries + i: with 256 entries, the green of colour 2 is map[258] =
    // 0x047F.
    std::vector<uint16_t> map(3 * entries);
    // The & 255 wraps large products, so colour 200 gets blue 600 & 255 = 88. The low byte is a
    // constant 0x7F, so a palette built from the wrong half of the values cannot match.
    for (size_t i = 0; i < entries; ++i)
        for (size_t c = 0; c < 3; ++c) map[c * entries + i] = uint16_t((((i * (c + 1)) & 255) << 8) | 0x7F);
    // Colour 0 would otherwise be black in all three components. A full red makes it show which
    // component comes first.
    map[0] = 65535;
    return map;
}

// Builds the expected palette by turning the planes into red, green, blue triples and keeping the
// high byte of each value. The map must hold at least bytes / 3 colours, and bytes should be a
// multiple of 3, since the size is tested only between triples.
std::string PaletteOf(const std::vector<uint16_t> &map, size_t bytes) {
    // The distance between planes comes from the whole map, not from the bytes wanted. For a map
    // of 300 colours cut to 768 bytes, the greens still start at 300, not at 256.
    size_t entries = map.size() / 3;
    std::string palette;
    for (size_t j = 0; palette.size() < bytes; ++j)
        for (size_t c = 0; c < 3; ++c) palette += char(map[c * entries + j] >> 8);
    return palette;
}

TEST(PageWriting, EachCompressionGetsItsDictionaryAndPaletteObject) {
    for (const DictionaryCase &c : DictionaryCases) {
        SCOPED_TRACE("compression " + std::to_string(c.compression) + ", " + std::to_string(c.samples) +
                     " samples of " + std::to_string(c.bits) + " bits, photometric " + std::to_string(c.photometric));
        PageToWrite page;
        page.width = 64;
        page.height = 50;
        page.compression = c.compression;
        page.samples = c.samples;
        page.bits = c.bits;
        page.photometric = c.photometric;
        // A map is set on every page, even where photometric is not 3, so the rows with 0 palette
        // bytes also prove that a map alone creates no palette object. One-bit pages get 256
        // colours, hence the 768 bytes in their palette row.
        page.colorMap = ColorMap(c.bits == 4 ? 16 : 256);
        page.data = {'D', 'A', 'T', 'A'};
        ASSERT_EQ(WriteDocument("dictionary.pdf", {page}, true), 0);
        std::string text = MaskTime(MemGetText("dictionary.pdf"));
        EXPECT_NE(text.find(std::string("/ProcSet [ /PDF /") + c.procSet + " ]>>\n"), std::string::npos);
        // The stream length is an object of its own, number 8, which the dictionary refers to. Its
        // value 4 is the size of DATA and does not count the newline before endstream.
        std::string image = DictionaryHead + *c.dictionary + "DATA\nendstream\nendobj\n8 0 obj\n4\nendobj\n";
        if (c.paletteBytes) {
            image += "9 0 obj\n<</Length " + std::to_string(c.paletteBytes) + ">>\nstream\n" +
                     PaletteOf(page.colorMap, size_t(c.paletteBytes)) + "\nendstream\nendobj\n";
        }
        // The first match is object 7 itself, because a one-page document has no 17 or 27 before
        // it.
        size_t at = text.find("7 0 obj\n");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(text.substr(at, image.size()), image);
        size_t tail = at + image.size();
        // Everything after the image must be the closing part, so an extra object would fail here.
        // The page is object 4, and the next free number is 10 with a palette object and 9
        // without.
        EXPECT_EQ(text.substr(tail), ClosingTail(int32_t(tail), {4}, c.paletteBytes ? 10 : 9,
                                                 ObjectLines(text.substr(0, tail))));
    }
}

TEST(PageWriting, PaletteComesFromTheColorMapAsFarAsItIsWhole) {
    PageToWrite first;
    first.width = 64;
    first.height = 50;
    first.compression = 5;
    first.bits = 8;
    first.photometric = 3;
    first.colorMap = ColorMap(256);
    first.data = {1};
    PageToWrite odd = first; // 7 values are no whole palette: the last one is written again
    odd.colorMap.assign(7, 0x1234);
    PageToWrite large = first; // entries past 256 are left out
    large.colorMap = ColorMap(300);
    ASSERT_EQ(WriteDocument("palettes.pdf", {first, odd, large}, true), 0);
    std::string text = MemGetText("palettes.pdf");
    // The palette bytes of object n.
    auto paletteObject = [&](int n) {
        // The length is part of the search text, so a palette of any other size is not found, and
        // the empty result then fails the comparison.
        std::string head = std::to_string(n) + " 0 obj\n<</Length 768>>\nstream\n";
        size_t at = text.find(head);
        return at == std::string::npos ? std::string() : text.substr(at + head.size(), 768);
    };
    std::string palette = PaletteOf(first.colorMap, 768);
    // A page with a palette takes six objects, so the pages start at 4, 10 and 16 and their
    // palettes are objects 9, 15 and 21.
    EXPECT_EQ(paletteObject(9), palette);
    // These two checks fix the bytes as plain numbers, independent of the loop in PaletteOf. The
    // cast is needed because char may be signed, which would make 255 read as -1.
    EXPECT_EQ(uint8_t(palette[0]), 255);
    EXPECT_EQ(palette[1], 0);
    EXPECT_EQ(paletteObject(15), palette);
    EXPECT_EQ(paletteObject(21), PaletteOf(large.colorMap, 768));
}

TEST(PageWriting, NewPageTagsHoldTheDefaults) {
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("tags.pdf", ModeNew), 0);
    PdfPage *page = doc.NewPage();
    ASSERT_NE(page, nullptr);
    TagList *tags = Driver().ZorArePageTags(page);
    struct Expected {
        int32_t number, type;
        std::vector<int64_t> values;
    };
    // Order matters, since tags are compared by position. A rational shows up as two numbers,
    // numerator and denominator, and 2550 x 3300 at 300 per inch is 8.5 x 11 inches. The colour
    // map is present but empty.
    const Expected expected[] = {
        {TiffOrientation, TAGTYPE_LONG, {1}},
        {TiffBitsPerSample, TAGTYPE_LONG, {1}},
        {TiffSamplesPerPixel, TAGTYPE_LONG, {1}},
        {TiffImageWidth, TAGTYPE_LONG, {2550}},
        {TiffImageLength, TAGTYPE_LONG, {3300}},
        {TiffCompression, TAGTYPE_LONG, {4}},
        {TiffXResolution, TAGTYPE_RATIONAL, {300, 1}},
        {TiffYResolution, TAGTYPE_RATIONAL, {300, 1}},
        {TiffPhotometric, TAGTYPE_SHORT, {0}},
        {TiffColorMap, TAGTYPE_SHORT, {}},
        {TiffPlanarConfiguration, TAGTYPE_LONG, {1}}, // no FillOrder without a palette
    };
    int32_t count = 0;
    ASSERT_EQ(TagListCount(tags, &count), 0);
    // This has to stop the test on a mismatch, because the loop below indexes expected by the
    // list's own count.
    ASSERT_EQ(count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < count; ++i) {
        Tag *tag = TagListGet(tags, i);
        int32_t number = 0, type = 0;
        TagGetId(tag, &number);
        TagGetType(tag, &type);
        SCOPED_TRACE(number);
        EXPECT_EQ(number, expected[i].number);
        EXPECT_EQ(type, expected[i].type);
        EXPECT_EQ(TagNumbers(tag), expected[i].values);
    }
    EXPECT_EQ(Driver().ZorArePageClose(page), 0);
}

TEST(PageWriting, NewPagesAreAppendedWhateverNumberIsAsked) {
    std::vector<PageToWrite> five(5);
    for (PageToWrite &p : five) p.data = {7};
    ASSERT_EQ(WriteDocument("five.pdf", five, true), 0);
    for (uint32_t flags : {1u, 2u, 4u, 7u}) {
        SCOPED_TRACE(flags);
        // Each pass appends to the file, so it starts again from a fresh copy of the five pages.
        MemPut("six.pdf", MemGet("five.pdf"));
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("six.pdf", ModeOpenOrCreate), 0);
        ASSERT_EQ(doc.PageCount(), 5);
        PdfPage *page = nullptr;
        // Page 1 exists, yet with any of these flags the call must add a page instead of opening
        // that one. The count is already 6 before any data is written.
        ASSERT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, 1, flags), 0);
        EXPECT_EQ(doc.PageCount(), 6);
        PageToWrite desc;
        desc.data = {7};
        SetPageTags(page, desc);
        ASSERT_EQ(WritePageData(page, desc), 0);
        ASSERT_EQ(Driver().ZorArePageClose(page), 0);
        ASSERT_EQ(doc.Close(), 0);
        std::string text = MemGetText("six.pdf");
        // Without a palette a page takes five objects, so page n is object 4 + 5 * (n - 1), which
        // makes page six 29. Its image comes three later, at 32, just as 7 follows 4 on the first
        // page.
        EXPECT_NE(text.find("/Count 6\n/Kids [ 4 0 R\n 9 0 R\n 14 0 R\n 19 0 R\n 24 0 R\n 29 0 R\n]"),
                  std::string::npos);
        EXPECT_NE(text.find("29 0 obj\n<</Type /Page\n/Parent 3 0 R\n/Resources<</XObject<</Im6 32 0 R>>"),
                  std::string::npos);
    }
}

TEST(PageWriting, PagesOutsideTheDocumentCannotBeOpened) {
    ASSERT_EQ(WriteDocument("two.pdf", {PageToWrite{}, PageToWrite{}}, true), 0);
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("two.pdf", ModeOpenOrCreate), 0);
    // Pages count from 1, so these are the two numbers just below the range, the one just past its
    // end and one far beyond.
    for (int32_t number : {0, -1, 3, 1000}) {
        for (uint32_t flags : {0u, 8u}) { // 8 is no create flag
            SCOPED_TRACE(std::to_string(number) + " with flags " + std::to_string(flags));
            // A marker that is never dereferenced. Finding it unchanged afterwards shows that a
            // failed open does not touch the caller's pointer.
            PdfPage *page = reinterpret_cast<PdfPage *>(0x1);
            EXPECT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, number, flags), ERR_NO_PAGE);
            EXPECT_EQ(page, reinterpret_cast<PdfPage *>(0x1));
            EXPECT_EQ(doc.Error(), ERR_NO_PAGE);
        }
    }
    EXPECT_EQ(doc.PageCount(), 2);
}

// Two pages opened before either is written get the objects each really has.
TEST(PageWriting, PagesOpenedTogetherAndWrittenInTurnAreBothListed) {
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("together.pdf", ModeNew), 0);
    PageToWrite desc;
    desc.data = {9};
    // Both pages are open while the document has no page objects yet. Page a then uses objects 4
    // to 8 when written, so b has to be listed as 9, a number that depends on a being finished
    // first.
    PdfPage *a = doc.NewPage(&desc), *b = doc.NewPage(&desc);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(WritePageData(a, desc), 0);
    ASSERT_EQ(Driver().ZorArePageClose(a), 0);
    ASSERT_EQ(WritePageData(b, desc), 0);
    ASSERT_EQ(Driver().ZorArePageClose(b), 0);
    ASSERT_EQ(doc.Close(), 0);
    EXPECT_NE(MemGetText("together.pdf").find("/Count 2\n/Kids [ 4 0 R\n 9 0 R\n]"), std::string::npos);
}

// A reset of a page being written leaves the stream where the data goes on.
TEST(PageWriting, ResetOfAPageBeingWrittenMovesNothing) {
    PageToWrite desc;
    desc.data = {'a', 'b', 'c', 'd'};
    ASSERT_EQ(WriteDocument("plain.pdf", {desc}, true), 0);
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("reset.pdf", ModeNew), 0);
    PdfPage *page = doc.NewPage(&desc);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Driver().ZorArePageWrite(page, "ab", 2), 2);
    EXPECT_EQ(Driver().ZorArePageReset(page), 0);
    EXPECT_EQ(Driver().ZorArePageWrite(page, "cd", 2), 2);
    ASSERT_EQ(Driver().ZorArePageClose(page), 0);
    ASSERT_EQ(doc.Close(), 0);
    // Both files hold the same four bytes, one with a reset after the second. Comparing the whole
    // text also covers the length object and the offsets, which would differ if the reset had
    // moved the stream.
    EXPECT_EQ(MaskTime(MemGetText("reset.pdf")), MaskTime(MemGetText("plain.pdf")));
}

TEST(PageWriting, WritesWithoutDataOrWithANegativeCountAreRefused) {
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open("bad-write.pdf", ModeNew), 0);
    PageToWrite desc;
    PdfPage *page = doc.NewPage(&desc);
    ASSERT_NE(page, nullptr);
    // A refused write returns -1, which cannot be confused with a byte count, and the reason is
    // then read from the document.
    EXPECT_EQ(Driver().ZorArePageWrite(page, nullptr, 5), -1);
    EXPECT_EQ(doc.Error(), ERR_BAD_PARAMETER);
    EXPECT_EQ(Driver().ZorArePageWrite(page, "x", -1), -1);
    EXPECT_EQ(doc.Error(), ERR_BAD_PARAMETER);
    // Closing still succeeds after the refused writes, and the page is left out of the page tree.
    EXPECT_EQ(Driver().ZorArePageClose(page), 0);
    ASSERT_EQ(doc.Close(), 0);
    EXPECT_NE(MemGetText("bad-write.pdf").find("/Count 0\n"), std::string::npos) << "the page never began";
}

} // namespace
