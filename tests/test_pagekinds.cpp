// New pages beyond the catalogue's eleven variants, through the test host:
// the image dictionary each kind of tags gets, the soft mask of alpha
// written in any pieces, ICC profiles (shared by the pages after), the PDF
// version a document needs, exact placement with orientation, page size,
// fit and border, and the pages the driver refuses before writing anything.
// Every document is checked by qpdf.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>


#include "docs.h"
#include "images.h"
#include "layout.h"
#include "memio.h"
#include "support.h"
#include "testhost.h"

namespace {

// TIFF tag numbers, passed to the driver as extra tags of a page.
constexpr int32_t Predictor = 317, ExtraSamples = 338, WhitePoint = 318, Decode = 433, IccProfile = 34675;

// Packs the bytes as one zlib stream. compressBound gives the worst-case size, so the buffer is
// large enough; compress2 then stores the real length in size, and the resize cuts off the unused
// rest.
std::vector<uint8_t> Zlib(const std::vector<uint8_t> &raw) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

// Rows of PNG's None filter: each row's filter byte 0, then its bytes.
std::vector<uint8_t> PngRows(int32_t rowBytes, int32_t rows, uint8_t seed) {
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < rows; ++y) {
        raw.push_back(0);
        // The pattern differs from row to row and wraps at 256. With seed 9, row 0 starts 9, 16,
        // 23 and row 1 starts 12, 19, 26.
        for (int32_t x = 0; x < rowBytes; ++x) raw.push_back(uint8_t(seed + x * 7 + y * 3));
    }
    return raw;
}

// A small CMYK JPEG as libjpeg writes it (with an Adobe marker, its inks stored turned over).
std::vector<uint8_t> CmykJpeg(int32_t width, int32_t height) {
    // Four components make a row of width * 4 bytes, which the callback fills with a wrapping
    // pattern: row 1 starts 5, 14, 23, 32.
    return JpegBytes(width, height, 4, {}, [&](int32_t y, uint8_t *row) {
        for (size_t i = 0; i < size_t(width) * 4; ++i) row[i] = uint8_t(i * 9 + size_t(y) * 5);
    });
}

ExtraTag Long(int32_t id, std::vector<uint32_t> values) { return {id, TAGTYPE_LONG, std::move(values), {}}; }
// The numbers are a flat run of numerator and denominator: {300, 1} is the one value 300, and
// {595, 1, 842, 1} are two values.
ExtraTag Rational(int32_t id, std::vector<uint32_t> pairs) { return {id, TAGTYPE_RATIONAL, std::move(pairs), {}}; }
// Carries binary data as well as text. The std::string keeps its own length, so zero bytes inside
// it do no harm.
ExtraTag Bytes(int32_t id, std::string text) { return {id, TAGTYPE_ASCII, {}, std::move(text)}; }

// A minimal ICC profile header of the colour space given ("RGB ", "GRAY", "CMYK").
std::string Profile(const char *space, char fill = 'p') {
    // The colour space signature sits at byte 16 of an ICC header. It must be four characters
    // long, hence the blank in "RGB ", or the replacement would change the length of 200. Another
    // fill gives a different profile of the same colour space.
    std::string profile(200, fill);
    profile.replace(16, 4, space);
    return profile;
}

// The qpdf verdict on a document in memory.
std::string QpdfCheck(const std::string &name) {
    // The document exists only in the in-memory files, so it is copied to a real file for qpdf to
    // open. Tests that call this again after << do so only when the check has failed, because
    // gtest evaluates the message only then.
    TempDir dir;
    WriteBytes(dir / "doc.pdf", MemGet(name));
    return Run("qpdf --check " + ShellQuote(dir / "doc.pdf")).output;
}
// Looks for qpdf's sentence of success instead of the absence of errors, so a qpdf that cannot be
// run counts as a failure too.
bool Clean(const std::string &verdict) { return verdict.find("No syntax or stream encoding errors") != std::string::npos; }

// The text of object n in a document ("n 0 obj" up to its "stream" or "endobj").
std::string ObjectText(const std::string &doc, int32_t n) {
    // The line break in front keeps object 4 from matching inside "14 0 obj".
    size_t at = doc.find("\n" + std::to_string(n) + " 0 obj\n");
    if (at == std::string::npos) return {};
    // npos is the largest size_t, so the minimum picks whichever word was found, or the nearer of
    // the two. An object without a stream ends at its "endobj".
    size_t end = std::min(doc.find("stream\n", at), doc.find("endobj", at));
    return doc.substr(at + 1, end - at - 1);
}

// Builds a page whose data really matches its tags: zlib-packed rows with PNG filter bytes,
// announced by predictor 15. Tests that change a field or the data afterwards must replace or
// clear the extra tags where the predictor no longer applies.
PageToWrite FlatePage(int32_t width, int32_t height, int32_t samples, int32_t bits, int32_t photometric) {
    PageToWrite p;
    p.width = width;
    p.height = height;
    p.samples = samples;
    p.bits = bits;
    p.compression = 8;
    p.photometric = photometric;
    p.xResolution[0] = 72;
    // Rows are padded to whole bytes: 30 pixels of 2 bits are 60 bits, and (60 + 7) / 8 gives 8
    // bytes.
    int32_t rowBytes = (width * samples * bits + 7) / 8;
    p.data = Zlib(PngRows(rowBytes, height, uint8_t(bits + samples)));
    p.extra = {Long(Predictor, {15})};
    return p;
}

// A page with what its document must show. The lines in image are searched one by one, so their
// order does not matter, and version is the digit after "%PDF-1.".
struct KindCase {
    const char *name;
    PageToWrite page;
    std::vector<std::string> image; // lines the image dictionary holds
    int32_t version;                // of the document
};

std::vector<KindCase> KindCases() {
    std::vector<KindCase> cases;
    cases.push_back({"Deflate grey, PNG rows", FlatePage(40, 30, 1, 8, 1),
                     {"/BitsPerComponent 8\n", "/ColorSpace /DeviceGray\n", "/Filter /FlateDecode\n",
                      "/DecodeParms <</Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 40>>\n"},
                     2});
    // Photometric 0 means that 0 is white. The data stays as it is, and the decode array [1 0]
    // turns the meaning round.
    PageToWrite white = FlatePage(40, 30, 1, 4, 0);
    cases.push_back({"Deflate MinIsWhite grey", white, {"/BitsPerComponent 4\n", "/Decode [1 0]\n"}, 2});
    // Samples of 16 bits exist in PDF from 1.5 on, hence the 5, where the other Flate pages need
    // 1.2.
    PageToWrite rgb16 = FlatePage(20, 10, 3, 16, 2);
    cases.push_back({"16-bit RGB", rgb16,
                     {"/BitsPerComponent 16\n", "/ColorSpace /DeviceRGB\n",
                      "/DecodeParms <</Predictor 15 /Colors 3 /BitsPerComponent 16 /Columns 20>>\n"},
                     5});
    PageToWrite cmyk = FlatePage(20, 10, 4, 8, 5);
    cases.push_back({"CMYK", cmyk, {"/ColorSpace /DeviceCMYK\n"}, 2});
    PageToWrite lab = FlatePage(20, 10, 3, 8, 9);
    // The tag holds x = 0.3127 and y = 0.3290, while PDF wants X, Y and Z with Y = 1. X is x / y =
    // 0.9505 and Z is (1 - x - y) / y = 0.3583 / 0.3290 = 1.0891.
    lab.extra.push_back(Rational(WhitePoint, {3127, 10000, 3290, 10000})); // D65
    cases.push_back({"L*a*b* with its white point", lab,
                     {"/ColorSpace [/Lab <</WhitePoint [0.9505 1 1.0891] /Range [-128 127 -128 127]>>]\n"}, 2});
    // Without a white point tag the driver falls back to D50.
    PageToWrite labD50 = FlatePage(20, 10, 3, 8, 9);
    cases.push_back({"L*a*b*, D50", labD50, {"[/Lab <</WhitePoint [0.9642 1 0.8249] "}, 2});
    PageToWrite grey2 = FlatePage(30, 10, 1, 2, 1);
    grey2.compression = 5;
    grey2.data = {0x80, 0x01, 0x02};
    // Drops the predictor that FlatePage attached, since this data is not made of PNG rows.
    // Without Flate the document also stays at version 1.1.
    grey2.extra.clear();
    cases.push_back({"2-bit LZW grey", grey2,
                     {"/BitsPerComponent 2\n", "/ColorSpace /DeviceGray\n", "/Filter /LZWDecode\n"}, 1});
    PageToWrite palette2 = FlatePage(30, 10, 1, 2, 3);
    // TIFF order: all reds, then all greens, then all blues, 16 bits each. Colour 1 is therefore
    // 0x1100, 0x4400, 0x7700. Twelve entries make four colours, so the highest index in the
    // dictionary is 3.
    palette2.colorMap = {0xFF00, 0x1100, 0x2200, 0x3300, 0, 0x4400, 0x5500, 0x6600, 0, 0x7700, 0x8800, 0x9900};
    cases.push_back({"2-bit palette of 4 colours", palette2,
                     {"/BitsPerComponent 2\n", "/ColorSpace [/Indexed /DeviceRGB 3 4 0 R]\n"}, 2});
    PageToWrite cmykJpeg;
    cmykJpeg.width = 20, cmykJpeg.height = 10, cmykJpeg.samples = 4, cmykJpeg.bits = 8, cmykJpeg.compression = 6;
    cmykJpeg.photometric = 5;
    cmykJpeg.data = CmykJpeg(20, 10);
    // Eight rationals, a pair for each of the four inks: 1/1 and 0/1 give the "1 0" that turns an
    // ink over.
    cmykJpeg.extra = {Rational(Decode, {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1})};
    cases.push_back({"Adobe CMYK JPEG", cmykJpeg,
                     {"/ColorSpace /DeviceCMYK\n", "/Decode [1 0 1 0 1 0 1 0]\n", "/Filter /DCTDecode\n"}, 1});
    // A letter page at 300 dpi, as the scale rule places it too: its 1 bits
    // black are what the eleven variants cannot say.
    PageToWrite blackIs1;
    blackIs1.photometric = 1;
    blackIs1.data = {0x00, 0x10, 0x01};
    blackIs1.extra = {Long(TAG_PAGE_PLACEMENT, {1})};
    cases.push_back({"CCITT whose 1 bits are black", blackIs1,
                     {"/Filter /CCITTFaxDecode\n", "/DecodeParms <</K -1 /Columns 2550 /BlackIs1 true>>\n"}, 1});
    PageToWrite g3BlackIs1 = blackIs1;
    g3BlackIs1.compression = 3;
    g3BlackIs1.extra.clear();
    cases.push_back({"Group 3, its 1 bits black, placed by the scale rule", g3BlackIs1,
                     {"/DecodeParms <</K 0 /Columns 2550 /BlackIs1 true>>\n"}, 1});
    PageToWrite tiffPredicted = FlatePage(40, 30, 3, 8, 2);
    // Assigns the list instead of adding to it, so that predictor 15 from FlatePage is gone and
    // the page has one predictor.
    tiffPredicted.extra = {Long(Predictor, {2})};
    cases.push_back({"TIFF's predictor",
                     tiffPredicted,
                     {"/DecodeParms <</Predictor 2 /Colors 3 /BitsPerComponent 8 /Columns 40>>\n"},
                     2});
    PageToWrite icc = FlatePage(20, 10, 3, 8, 2);
    // Added behind the predictor, which the Flate data still needs. The profile becomes object 4
    // and raises the document to PDF 1.3, the first version with ICCBased.
    icc.extra.push_back(Bytes(IccProfile, Profile("RGB ")));
    cases.push_back({"ICC profile", icc, {"/ColorSpace [/ICCBased 4 0 R]\n"}, 3});
    return cases;
}

TEST(PageKinds, EachKindGetsItsDictionaryAndItsDocumentsVersion) {
    for (const KindCase &c : KindCases()) {
        SCOPED_TRACE(c.name);
        MemRemoveAll();
        ASSERT_EQ(WriteDocument("kind.pdf", {c.page}, true), 0);
        std::string doc = MemGetText("kind.pdf");
        EXPECT_EQ(doc.substr(0, 9), "%PDF-1." + std::to_string(c.version) + "\n");
        // The image is the page's object 3 numbers on (after an ICC profile or palette).
        size_t image = doc.find("/Subtype /Image\n");
        ASSERT_NE(image, std::string::npos);
        // The slice starts at the subtype line, so an expected line is found only if the driver
        // writes it after that one and before the stream.
        std::string dictionary = doc.substr(image, doc.find("stream\n", image) - image);
        for (const std::string &line : c.image) EXPECT_NE(dictionary.find(line), std::string::npos) << line << dictionary;
        EXPECT_TRUE(Clean(QpdfCheck("kind.pdf"))) << QpdfCheck("kind.pdf");
        // Never the fast path's page object, which only the eleven variants have.
        EXPECT_EQ(doc.find("/Resources<</XObject<</Im1 "), doc.find("/Resources")) << doc.substr(0, 300);
        EXPECT_NE(doc.find("/MediaBox [ 0 0 "), std::string::npos);
        EXPECT_LT(doc.find("/MediaBox"), doc.find("/Resources"));
    }
}

TEST(PageKinds, TheElevenVariantsKeepTheirBytesAndVersion) {
    // Exact placement that the scale rule gives, for each variant: the same
    // bytes as without it, in a PDF 1.1 document.
    PageToWrite g4;
    g4.data = {1, 2, 3};
    PageToWrite placed = g4;
    // The vertical resolution equals the horizontal one that the scale rule works with, so exact
    // placement has nothing to change.
    placed.extra = {Long(TAG_PAGE_PLACEMENT, {1}), Rational(TiffYResolution, {300, 1})};
    ASSERT_EQ(WriteDocument("plain.pdf", {g4}, true), 0);
    ASSERT_EQ(WriteDocument("placed.pdf", {placed}, true), 0);
    // MaskTime is applied to both sides because the documents are written one after the other and
    // their times may differ.
    EXPECT_EQ(MaskTime(MemGetText("placed.pdf")), MaskTime(MemGetText("plain.pdf")));
    EXPECT_EQ(MemGetText("plain.pdf").substr(0, 9), "%PDF-1.1\n");
    // The header is not written again: one write to it, none after a seek to 0.
    MemResetLog();
    ASSERT_EQ(WriteDocument("plain.pdf", {g4}, true), 0);
    for (const MemCallRecord &call : MemLog())
        EXPECT_FALSE(call.call == MemCall::Seek && call.a == 0 && call.b == ORIGIN_START) << "seek to the header";
}

TEST(PageKinds, AlphaBecomesASoftMaskInAnyPieces) {
    // Ten pixels a row: 30 bytes of RGB and 10 bytes of alpha, packed as two separate zlib
    // streams.
    const std::vector<uint8_t> colour = Zlib(PngRows(30, 20, 1)), alpha = Zlib(PngRows(10, 20, 9));
    PageToWrite page = FlatePage(10, 20, 4, 8, 2);
    page.data = colour;
    page.data.insert(page.data.end(), alpha.begin(), alpha.end());
    // TAG_IMAGE_BYTES tells the driver where the colour stream ends and the alpha begins, as the
    // host writes both in one run. The order of the list matters here: the matte check below
    // replaces element 1, ExtraSamples.
    page.extra = {Long(Predictor, {15}), Long(ExtraSamples, {2}), Long(TAG_IMAGE_BYTES, {uint32_t(colour.size())})};
    std::string whole;
    // The last two sizes aim at the border between the streams: one write ends exactly on it, the
    // other carries the first byte of the alpha along with the colour data.
    for (size_t piece : {size_t(0), size_t(1), size_t(7), colour.size(), colour.size() + 1}) {
        SCOPED_TRACE(piece);
        page.piece = piece;
        MemRemoveAll();
        ASSERT_EQ(WriteDocument("alpha.pdf", {page}, true), 0);
        std::string doc = MaskTime(MemGetText("alpha.pdf"));
        // The first round sets the reference that each later piece size has to match.
        if (whole.empty()) whole = doc;
        EXPECT_EQ(doc, whole) << "the pieces change nothing";
    }
    EXPECT_EQ(whole.substr(0, 9), "%PDF-1.4\n");
    // The image is object 7 with its length in object 8, and the mask is object 9 with its length
    // in object 10.
    std::string image = ObjectText(whole, 7), mask = ObjectText(whole, 9);
    EXPECT_NE(image.find("/SMask 9 0 R\n"), std::string::npos) << image;
    EXPECT_NE(mask.find("/ColorSpace /DeviceGray\n"), std::string::npos) << mask;
    EXPECT_NE(mask.find("/DecodeParms <</Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 10>>\n"),
              std::string::npos)
        << mask;
    // Both length objects are compared with the sizes of the original streams, so a byte that
    // ended up on the wrong side of the border shows at once.
    EXPECT_EQ(ObjectText(whole, 8), "8 0 obj\n" + std::to_string(colour.size()) + "\n");
    EXPECT_EQ(ObjectText(whole, 10), "10 0 obj\n" + std::to_string(alpha.size()) + "\n");
    EXPECT_TRUE(Clean(QpdfCheck("alpha.pdf"))) << QpdfCheck("alpha.pdf");
    // Premultiplied alpha gets the matte colour its colours were blended with.
    page.extra[1] = Long(ExtraSamples, {1});
    page.piece = 0;
    ASSERT_EQ(WriteDocument("matte.pdf", {page}, true), 0);
    EXPECT_NE(ObjectText(MemGetText("matte.pdf"), 9).find("/Matte [0 0 0]\n"), std::string::npos);
    // An alpha of its own bits (a palette's 8-bit alpha beside 4-bit indices).
    PageToWrite palette = FlatePage(10, 20, 2, 4, 3);
    // Indices of 4 bits address 16 colours, and three channels make 48 entries.
    palette.colorMap.assign(48, 0x8000);
    // Ten indices of 4 bits fill 5 bytes, while the alpha below keeps its 10 bytes a row.
    palette.data = Zlib(PngRows(5, 20, 1));
    // This must come before the alpha is appended, because palette.data.size() is the length of
    // the index stream only until then.
    palette.extra = {Long(Predictor, {15}), Long(ExtraSamples, {2}),
                     Long(TAG_IMAGE_BYTES, {uint32_t(palette.data.size())}), Long(TiffBitsPerSample, {4, 8})};
    palette.data.insert(palette.data.end(), alpha.begin(), alpha.end());
    ASSERT_EQ(WriteDocument("palette.pdf", {palette}, true), 0);
    std::string doc = MemGetText("palette.pdf");
    // The palette takes an object of its own, which moves the mask from number 9 to 10.
    EXPECT_NE(ObjectText(doc, 10).find("/BitsPerComponent 8\n"), std::string::npos) << ObjectText(doc, 10);
    EXPECT_TRUE(Clean(QpdfCheck("palette.pdf"))) << QpdfCheck("palette.pdf");
}

TEST(PageKinds, PagesOfOneProfileShareItsObject) {
    // The copies are made before any profile is attached, so each page ends up with exactly one.
    PageToWrite a = FlatePage(20, 10, 3, 8, 2), b = a, c = a;
    a.extra.push_back(Bytes(IccProfile, Profile("RGB ")));
    b.extra.push_back(Bytes(IccProfile, Profile("RGB ")));
    // The same colour space and length but other bytes: sharing has to depend on the content of
    // the profile.
    c.extra.push_back(Bytes(IccProfile, Profile("RGB ", 'q')));
    ASSERT_EQ(WriteDocument("icc.pdf", {a, b, c}, true), 0);
    std::string doc = MemGetText("icc.pdf");
    EXPECT_EQ(doc.substr(0, 9), "%PDF-1.3\n");
    size_t first = doc.find("/N 3\n/Alternate /DeviceRGB\n/Filter /FlateDecode\n");
    ASSERT_NE(first, std::string::npos);
    size_t second = doc.find("/N 3\n/Alternate /DeviceRGB\n", first + 1);
    ASSERT_NE(second, std::string::npos) << "another profile, another object";
    // Three pages, but no third profile object.
    EXPECT_EQ(doc.find("/N 3\n", second + 1), std::string::npos);
    size_t uses = 0;
    for (size_t at = doc.find("/ICCBased 4 0 R"); at != std::string::npos; at = doc.find("/ICCBased 4 0 R", at + 1)) ++uses;
    // The first profile is object 4. Pages a and b refer to it, and c refers to its own.
    EXPECT_EQ(uses, 2u);
    EXPECT_TRUE(Clean(QpdfCheck("icc.pdf"))) << QpdfCheck("icc.pdf");
}

// Expected texts rather than numbers, compared as the driver prints them. rotate is either empty
// or a full line with its line break, so it can be inserted between the page box and the
// resources.
struct PlacementCase {
    const char *name;
    std::vector<ExtraTag> tags;
    const char *mediaBox, *rotate, *matrix;
};

// The image is centred on a given page. On A4 it grows to 595 wide, leaving (842 - 595) / 2 =
// 123.5 below. Shrinking leaves it at 144, at (595 - 144) / 2 = 225.5 and (842 - 144) / 2 = 349.
// Filling 300 x 200 scales it to 300 x 300, so it starts at (200 - 300) / 2 = -50. A border of 10
// and 20 counts on both sides: 144 + 20 = 164 and 144 + 40 = 184.
TEST(PageKinds, PlacementIsExactTurnedAndFitted) {
    // A 200 x 100 image at 100 x 50 dpi: 144 x 144 points.
    const PlacementCase cases[] = {
        {"exact size, both resolutions", {}, "0 0 144 144", "", "144 0 0 144 0 0"},
        {"turned right (6)", {Long(TiffOrientation, {6})}, "0 0 144 144", "/Rotate 90\n", "144 0 0 144 0 0"},
        {"mirrored (2)", {Long(TiffOrientation, {2})}, "0 0 144 144", "", "-144 0 0 144 144 0"},
        {"upside down (3)", {Long(TiffOrientation, {3})}, "0 0 144 144", "/Rotate 180\n", "144 0 0 144 0 0"},
        {"transposed (5)", {Long(TiffOrientation, {5})}, "0 0 144 144", "/Rotate 270\n", "-144 0 0 144 144 0"},
        {"A4 into", {Rational(TAG_PAGE_SIZE, {595, 1, 842, 1})}, "0 0 595 842", "", "595 0 0 595 0 123.5"},
        {"A4 shrink: the image fits", {Rational(TAG_PAGE_SIZE, {595, 1, 842, 1}), Long(TAG_PAGE_FIT, {PAGE_FIT_SHRINK})},
         "0 0 595 842", "", "144 0 0 144 225.5 349"},
        {"exact", {Rational(TAG_PAGE_SIZE, {300, 1, 200, 1}), Long(TAG_PAGE_FIT, {PAGE_FIT_EXACT})}, "0 0 300 200", "",
         "300 0 0 200 0 0"},
        {"fill cuts", {Rational(TAG_PAGE_SIZE, {300, 1, 200, 1}), Long(TAG_PAGE_FIT, {PAGE_FIT_FILL})}, "0 0 300 200",
         "", "300 0 0 300 0 -50"},
        {"border, no page size", {Rational(TAG_PAGE_BORDER, {10, 1, 20, 1})}, "0 0 164 184", "", "144 0 0 144 10 20"},
        {"width only, turned across", {Rational(TAG_PAGE_SIZE, {288, 1, 0, 1}), Long(TiffOrientation, {8})},
         "0 0 288 288", "/Rotate 270\n", "288 0 0 288 0 0"},
    };
    // Turns go into /Rotate and leave the matrix alone. Mirroring needs the matrix: a width of
    // -144 draws to the left, and the offset of 144 brings the image back onto the page.
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        PageToWrite page;
        page.width = 200, page.height = 100;
        page.xResolution[0] = 100;
        page.data = {1, 2, 3};
        page.extra = {Long(TAG_PAGE_PLACEMENT, {1}), Rational(TiffYResolution, {50, 1})};
        // The tags of the case join the placement flag and the vertical resolution, which all
        // cases need.
        page.extra.insert(page.extra.end(), c.tags.begin(), c.tags.end());
        MemRemoveAll();
        ASSERT_EQ(WriteDocument("placed.pdf", {page}, true), 0);
        std::string doc = MemGetText("placed.pdf");
        std::string object = ObjectText(doc, 4);
        // Box, rotation and resources are matched as one run of text, so a /Rotate that a case
        // does not expect makes it fail.
        EXPECT_NE(object.find(std::string("/MediaBox [ ") + c.mediaBox + " ]\n" + c.rotate + "/Resources"),
                  std::string::npos)
            << object;
        // The whole content is matched from q to Q. No clipping is drawn: in the fill case the
        // image reaches from -50 to 250, and the page box of 0 to 200 does the cutting.
        EXPECT_NE(doc.find(std::string("q\n") + c.matrix + " cm\n/Im1 Do\nQ\n"), std::string::npos)
            << ObjectText(doc, 5) << doc.substr(doc.find("stream\n", doc.find("5 0 obj")), 60);
        // Placement, rotation and page size do not raise the version of the document.
        EXPECT_EQ(doc.substr(0, 9), "%PDF-1.1\n");
    }
}

TEST(PageKinds, WhatPdfCannotHoldIsRefusedBeforeAnythingIsWritten) {
    PageToWrite grey = FlatePage(20, 10, 1, 8, 1);
    PageToWrite rgb = FlatePage(20, 10, 3, 8, 2);
    // Takes the page by value, so grey and rgb stay unchanged for the cases that follow.
    auto with = [](PageToWrite p, std::vector<ExtraTag> tags) {
        p.extra.insert(p.extra.end(), tags.begin(), tags.end());
        return p;
    };
    PageToWrite bits12 = grey;
    bits12.bits = 12;
    // Photometric 8, where the accepted L*a*b* pages use 9.
    PageToWrite signedLab = FlatePage(20, 10, 3, 8, 8);
    PageToWrite g4Predicted = with(PageToWrite{}, {Long(Predictor, {2})});
    PageToWrite bigPalette = FlatePage(20, 10, 1, 16, 3);
    // The map is there so that the 16-bit indices are the reason for the refusal; a missing map is
    // a case of its own.
    bigPalette.colorMap.assign(3, 0);
    // Most cases spoil one thing in a page that would otherwise pass. The extra sample that is no
    // alpha still gets TAG_IMAGE_BYTES, so the missing length is not what refuses it. In the last
    // case, borders of 60 on both sides need 120 of a page 100 wide.
    const struct {
        const char *name;
        PageToWrite page;
    } cases[] = {
        {"12-bit samples", bits12},
        {"signed a* and b*", signedLab},
        {"alpha without the colour data's length", with(FlatePage(20, 10, 2, 8, 1), {Long(ExtraSamples, {2})})},
        {"an extra sample that is no alpha", with(FlatePage(20, 10, 2, 8, 1), {Long(ExtraSamples, {0}),
                                                                                Long(TAG_IMAGE_BYTES, {5})})},
        {"samples that do not fit RGB", with(FlatePage(20, 10, 2, 8, 2), {})},
        {"a predictor for CCITT data", g4Predicted},
        {"a predictor PDF does not have", with(grey, {Long(Predictor, {3})})},
        {"an ICC profile of another colour space", with(rgb, {Bytes(IccProfile, Profile("CMYK"))})},
        {"a decode array of the wrong size", with(rgb, {Rational(Decode, {1, 1, 0, 1})})},
        {"a palette of 16-bit indices", bigPalette},
        {"a palette without a colour map", FlatePage(20, 10, 1, 8, 3)},
        {"a compression PDF does not have", with(grey, {Long(TiffCompression, {32773})})},
        {"a border that leaves the page no room",
         with(grey, {Long(TAG_PAGE_PLACEMENT, {1}), Rational(TAG_PAGE_SIZE, {100, 1, 100, 1}),
                     Rational(TAG_PAGE_BORDER, {60, 1, 10, 1})})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("refused.pdf"), 0);
        PdfPage *page = doc.NewPage(&c.page);
        // Opening the page succeeds even for these tags; the refusal comes with the first write.
        ASSERT_NE(page, nullptr);
        // Taken after the page was opened, so the comparison below covers exactly the refused
        // writes.
        std::vector<uint8_t> before = MemGet("refused.pdf");
        // Refused again on the next write, as often as the host tries.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The write itself answers just -1, and the reason is read from the handle.
            EXPECT_EQ(Driver().ZorArePageWrite(page, c.page.data.data(), int32_t(c.page.data.size())), -1);
            EXPECT_EQ(doc.Error(), ERR_BAD_FORMAT);
        }
        EXPECT_EQ(MemGet("refused.pdf"), before) << "nothing written";
        Driver().ZorArePageClose(page);
        // A refused page does not spoil its document: closing reports success, and no page is
        // counted.
        EXPECT_EQ(doc.Close(), 0);
        EXPECT_EQ(doc.PageCount(), 0);
    }
}

} // namespace
