// CCITT variants decoded through libtiff's fax codec: data libtiff writes at
// test time (Group 4; Group 3 one- and two-dimensional, with end-of-line
// codes, with fill bits, without end-of-line codes, byte-aligned; and
// tiffcp's byte-aligned Group 3) decode to the rows they were made from;
// /Rows shorter than the image, data that end early and /Columns other than
// the width; which variants TIFF carries as stored; the variants libtiff does
// not read are refused with a reason.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>

#include "driver/page/faxdecode.h"
#include "driver/pdf/pdftoken.h"
#include "images.h"
#include "support.h"
#include "zorare.h"

namespace {

using namespace zorare;

// 64 MiB, the limit handed to DecodeFax. A page of 203 x 61 pixels needs 61 * 26 = 1586 bytes; one
// of 100000 x 100000 needs 1.25 billion and is refused.
constexpr size_t Cap = 64 << 20;

// A page of shapes and thin lines; 1 = black, as the fax codecs take it.
Raster Page(int32_t width, int32_t height) {
    // The terms mix short runs with long ones: a bar at x 41 to 56, and row 9 black from edge to
    // edge. That run of 203 is longer than 63, the most a terminating code can name, so it needs a
    // make-up code as well.
    return MakeRaster(width, height, 1, 1, [](int32_t x, int32_t y, int32_t) -> uint32_t {
        return ((x * x + 3 * y) % 23 < 6) || (x > 40 && x < 57) || y == 9 || (x + y) % 31 == 0;
    });
}

std::string PackedString(const Raster &raster) {
    std::vector<uint8_t> packed = PackRows(raster);
    return {packed.begin(), packed.end()};
}

std::string RawStrip(const std::string &path) {
    // The strip is read as it is stored, without decoding. Only strip 0 is read, so the file has
    // to keep its whole image in one strip.
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    if (!tif) return {};
    std::string raw(size_t(TIFFRawStripSize(tif, 0)), '\0');
    TIFFReadRawStrip(tif, 0, raw.data(), tmsize_t(raw.size()));
    TIFFClose(tif);
    return raw;
}

// Where two images' rows first differ, or empty when they are the same.
std::string FirstDifference(const std::string &actual, const std::string &expected) {
    // This form of std::mismatch reads expected as far as actual reaches, so the sizes have to be
    // equal first. Only a position is reported, as the rows are binary: in rows of 26 bytes, byte
    // 260 starts row 10.
    if (actual.size() != expected.size())
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    auto d = std::mismatch(actual.begin(), actual.end(), expected.begin());
    return d.first == actual.end() ? "" : "byte " + std::to_string(d.first - actual.begin());
}

// Fields not set here keep the defaults of FaxParams, endOfBlock true among them; cases that need
// /Rows or no end-of-block code change the result.
FaxParams Params(int64_t k, bool eol, bool align, int64_t columns) {
    FaxParams p;
    p.k = k;
    p.endOfLine = eol;
    p.encodedByteAlign = align;
    p.columns = columns;
    return p;
}

constexpr int NoMode = -1;

TEST(FaxDecode, EveryVariantLibtiffWritesDecodesToItsRows) {
    const Raster page = Page(203, 61);
    const std::string expected = PackedString(page);
    TempDir dir;
    // The params say in PDF terms what the libtiff options did to the data: K below 0 is Group 4,
    // 0 is one-dimensional Group 3, and above 0 is Group 3 that mixes one- and two-dimensional
    // rows.
    struct Case {
        const char *what;
        int compression;
        uint32_t options; // Group3Options
        int faxMode;      // NoMode: libtiff's default
        FaxParams params;
        bool asStored;    // TIFF carries the data as they are
    } cases[] = {
        {"Group 4", COMPRESSION_CCITTFAX4, 0, NoMode, Params(-1, false, false, 203), true},
        {"Group 3 1-D with end-of-line codes", COMPRESSION_CCITTFAX3, 0, NoMode, Params(0, true, false, 203), true},
        {"Group 3 1-D with fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, NoMode, Params(0, true, true, 203), true},
        {"Group 3 2-D with end-of-line codes", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, NoMode,
         Params(4, true, false, 203), true},
        {"Group 3 2-D with fill bits", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, NoMode,
         Params(4, true, true, 203), true},
        {"Group 3 1-D without end-of-line codes", COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL | FAXMODE_NORTC,
         Params(0, false, false, 203), false},
        {"Group 3 1-D byte-aligned without end-of-line codes", COMPRESSION_CCITTRLE, 0, NoMode,
         Params(0, false, true, 203), true},
        {"end-of-line codes /EndOfLine does not mention", COMPRESSION_CCITTFAX3, 0, NoMode, Params(0, false, false, 203),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = FaxStrip(page, c.compression, c.options, c.faxMode, dir / "page.tif");
        ASSERT_FALSE(data.empty());
        // The answer depends on the data as well as the parameters. The Group 3 case without
        // end-of-line codes and the last case have equal params, yet only the last can be stored
        // as it is, because its data do hold the codes.
        FaxTiffForm form = FaxAsTiff(c.params, data, page.width, page.height);
        EXPECT_EQ(form.asStored, c.asStored);
        if (c.asStored) {
            EXPECT_EQ(form.compression, c.compression);
            EXPECT_EQ(uint32_t(form.t4Options), c.options);
        }
        BilevelImage image;
        std::string reason;
        ASSERT_EQ(DecodeFax(data, c.params, page.width, page.height, Cap, image, reason), 0) << reason;
        EXPECT_EQ(image.rowsDecoded, page.height);
        EXPECT_EQ(image.warnings, 0) << image.firstWarning;
        EXPECT_EQ(FirstDifference(image.rows, expected), "");
    }
}

TEST(FaxDecode, TiffcpsByteAlignedGroup3Decodes) {
    TempDir dir;
    const Raster page = Page(203, 61);
    // Only the file matters here, as the uncompressed input for tiffcp; the returned strip is
    // dropped.
    FaxStrip(page, COMPRESSION_NONE, 0, NoMode, dir / "plain.tif");
    for (const char *option : {"g3:1d:fill", "g3:2d:fill"}) {
        SCOPED_TRACE(option);
        CommandResult r = ::Run("tiffcp -c " + std::string(option) + " " + ShellQuote(dir / "plain.tif") + " " +
                                ShellQuote(dir / "g3.tif"));
        // tiffcp has to be installed for this test, which stops here when the command does not
        // succeed.
        ASSERT_EQ(r.status, 0) << r.output;
        std::string data = RawStrip(dir / "g3.tif");
        // K need only be above 0 for two-dimensional data, so 1 serves here where the test above
        // has 4. The fill option pads so that end-of-line codes end on a byte boundary, hence the
        // byte alignment.
        FaxParams params = Params(std::string(option) == "g3:2d:fill" ? 1 : 0, true, true, 203);
        BilevelImage image;
        std::string reason;
        ASSERT_EQ(DecodeFax(data, params, page.width, page.height, Cap, image, reason), 0) << reason;
        EXPECT_EQ(FirstDifference(image.rows, PackedString(page)), "");
    }
}

TEST(FaxDecode, RowsTheDataDoNotHoldAreWhite) {
    TempDir dir;
    const Raster page = Page(203, 61);
    const std::string rows = PackedString(page);
    const size_t stride = 26;
    std::string g4 = FaxStrip(page, COMPRESSION_CCITTFAX4, 0, NoMode, dir / "g4.tif");
    std::string g3 = FaxStrip(page, COMPRESSION_CCITTFAX3, 0, NoMode, dir / "g3.tif");
    // While endOfBlock is true the decoder goes on to the end-of-block code and /Rows sets no
    // limit: 61 rows come out although it says 40. With endOfBlock false the 40 holds. The image
    // height is a limit of its own, as the last case shows with 30 of 61 rows.
    struct Case {
        const char *what;
        std::string data;
        FaxParams params;
        int32_t height;
        int32_t rowsDecoded;
    } cases[] = {
        {"/Rows shorter than the image, no end-of-block code", g4,
         [] { FaxParams p = Params(-1, false, false, 203); p.rows = 40; p.endOfBlock = false; return p; }(), 61, 40},
        {"/Rows shorter than the image, decoded to the end-of-block code", g4,
         [] { FaxParams p = Params(-1, false, false, 203); p.rows = 40; return p; }(), 61, 61},
        {"an image taller than the data", g4, Params(-1, false, false, 203), 80, 61},
        {"Group 3 data taller than the image", g3, Params(0, true, false, 203), 30, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BilevelImage image;
        std::string reason;
        ASSERT_EQ(DecodeFax(c.data, c.params, 203, c.height, Cap, image, reason), 0) << reason;
        EXPECT_EQ(image.rowsDecoded, c.rowsDecoded);
        ASSERT_EQ(image.rows.size(), stride * size_t(c.height));
        // The decoded rows come from the page and resize adds zero bytes, which are white since 1
        // is black. For 40 of 61 rows that is 1040 bytes of the page and 546 zeros.
        std::string expected = rows.substr(0, stride * size_t(c.rowsDecoded));
        expected.resize(image.rows.size(), '\0');
        EXPECT_EQ(FirstDifference(image.rows, expected), "");
        // /Rows that end the data short of the image: TIFF would read past them.
        EXPECT_EQ(FaxAsTiff(c.params, c.data, 203, c.height).asStored, c.params.endOfBlock);
    }

    // Group 4 data cut short: the rows before the cut are right, the row
    // the data end in shows what they hold (as poppler shows it), the rest
    // is white, and libtiff's message about the end is kept.
    BilevelImage image;
    std::string reason;
    ASSERT_EQ(DecodeFax(g4.substr(0, g4.size() / 2), Params(-1, false, false, 203), 203, 61, Cap, image, reason), 0)
        << reason;
    EXPECT_GT(image.rowsDecoded, 5);
    EXPECT_LT(image.rowsDecoded, 61);
    // The last decoded row is the damaged one and lies between the two marks, so neither check
    // covers it. With 30 rows decoded, whole would be 29 * 26 = 754 and end 780.
    size_t whole = stride * size_t(image.rowsDecoded - 1), end = stride * size_t(image.rowsDecoded);
    EXPECT_EQ(FirstDifference(image.rows.substr(0, whole), rows.substr(0, whole)), "");
    EXPECT_EQ(image.rows.find_first_not_of('\0', end), std::string::npos);
    EXPECT_GT(image.warnings, 0);
    EXPECT_FALSE(image.firstWarning.empty());
}

TEST(FaxDecode, ColumnsOtherThanTheWidthAreReadAsAFiltersBytes) {
    // Rows of /Columns pixels one after another, read as rows of the
    // image's width: as a PDF reader's filter and image do.
    TempDir dir;
    // Rows of 208 pixels take 26 bytes, as rows of 203 do, so the two line up. Rows of 216 take
    // 27, so each starts one byte later in the image's rows. Rows of 190 take 24, so the stream
    // ends early, with 960 of the 1040 bytes needed.
    for (int32_t columns : {208, 216, 190}) {
        SCOPED_TRACE(columns);
        const Raster page = Page(columns, 40);
        std::string data = FaxStrip(page, COMPRESSION_CCITTFAX4, 0, NoMode, dir / "g4.tif");
        const std::string stream = PackedString(page);
        const int32_t width = 203, height = 40;
        const size_t stride = 26;
        BilevelImage image;
        std::string reason;
        ASSERT_EQ(DecodeFax(data, Params(-1, false, false, columns), width, height, Cap, image, reason), 0) << reason;
        // A TIFF row is as wide as its image, so codes made for another row length cannot be
        // carried unchanged.
        EXPECT_FALSE(FaxAsTiff(Params(-1, false, false, columns), data, width, height).asStored);
        std::string expected = stream.substr(0, std::min(stream.size(), stride * height));
        expected.resize(stride * height, '\0');
        // 203 is 25 * 8 + 3, so the last byte of a row holds three pixels, the ones 0xE0 keeps.
        // The decoder has to clear the other five bits, where the stream may have black pixels.
        for (size_t y = 0; y < size_t(height); ++y) expected[y * stride + stride - 1] &= char(0xE0); // past 203 pixels
        EXPECT_EQ(FirstDifference(image.rows, expected), "");
        // A partly filled row counts as decoded. For 190 columns (960 + 25) / 26 gives 37; for 216
        // it gives 42, which the height cuts to 40.
        EXPECT_EQ(image.rowsDecoded, std::min<int32_t>(height, int32_t((stream.size() + stride - 1) / stride)));
    }
}

// A one-page document around an image stream with these parameters.
std::string FaxDocument(const std::string &data, const std::string &parms, int32_t width, int32_t height) {
    const std::string draw = "q " + std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /Im0 Do Q";
    // The place in this list is the object number less one. The references to objects 2 to 5 rely
    // on that order, and the 6 in the table header and in /Size counts these five and the free
    // entry 0.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
            " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode /DecodeParms " + parms +
            " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
    };
    std::string doc = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Taken before the object is appended, because the table has to point at the start of its
        // "obj" line.
        offsets.push_back(doc.size());
        doc += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t xref = doc.size();
    doc += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // An entry has to be exactly 20 bytes, the space before the line break included, since
        // readers find entries by their position.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        doc += line;
    }
    return doc + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

TEST(FaxDecode, DecodedRowsShowAsPopplerShowsThem) {
    TempDir dir;
    const Raster page = Page(203, 61);
    std::string g4 = FaxStrip(page, COMPRESSION_CCITTFAX4, 0, NoMode, dir / "g4.tif");
    // parms and params describe the same variant, once as text for poppler and once as fields for
    // DecodeFax, so they have to be changed together.
    struct Case {
        const char *what;
        std::string data;
        std::string parms;
        FaxParams params;
        int32_t height;
    } cases[] = {
        {"Group 3 1-D without end-of-line codes",
         FaxStrip(page, COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL | FAXMODE_NORTC, dir / "a.tif"), "<< /K 0 /Columns 203 >>",
         Params(0, false, false, 203), 61},
        {"byte-aligned Group 3 1-D", FaxStrip(page, COMPRESSION_CCITTRLE, 0, NoMode, dir / "b.tif"),
         "<< /K 0 /Columns 203 /EncodedByteAlign true >>", Params(0, false, true, 203), 61},
        {"Group 3 2-D with fill bits", FaxStrip(page, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS, NoMode, dir / "c.tif"),
         "<< /K 4 /Columns 203 /EndOfLine true /EncodedByteAlign true >>", Params(4, true, true, 203), 61},
        {"/Columns wider than the image", FaxStrip(Page(216, 61), COMPRESSION_CCITTFAX4, 0, NoMode, dir / "d.tif"),
         "<< /K -1 /Columns 216 >>", Params(-1, false, false, 216), 61},
        {"/Rows shorter than the image", g4, "<< /K -1 /Columns 203 /Rows 40 >>",
         [] { FaxParams p = Params(-1, false, false, 203); p.rows = 40; return p; }(), 61},
        {"/Rows shorter than the image, no end-of-block code", g4,
         "<< /K -1 /Columns 203 /Rows 40 /EndOfBlock false >>",
         [] { FaxParams p = Params(-1, false, false, 203); p.rows = 40; p.endOfBlock = false; return p; }(), 61},
        {"the data ending early", g4.substr(0, g4.size() / 2), "<< /K -1 /Columns 203 >>", Params(-1, false, false, 203), 61},
        {"an image taller than the data", g4, "<< /K -1 /Columns 203 >>", Params(-1, false, false, 203), 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(dir / "fax.pdf", FaxDocument(c.data, c.parms, 203, c.height));
        std::vector<Image> poppler = PdfImages(dir / "fax.pdf", dir.path());
        ASSERT_EQ(poppler.size(), 1u);
        Image shown = AsGrey(poppler[0]);
        BilevelImage image;
        std::string reason;
        ASSERT_EQ(DecodeFax(c.data, c.params, 203, c.height, Cap, image, reason), 0) << reason;
        ASSERT_EQ(shown.width, 203);
        ASSERT_EQ(shown.height, c.height);
        // The row damaged data end in is each decoder's guess.
        int32_t guess = image.warnings > 0 ? image.rowsDecoded - 1 : -1;
        std::string differs;
        for (int32_t y = 0; y < c.height && differs.empty(); ++y)
            if (y != guess)
            for (int32_t x = 0; x < 203 && differs.empty(); ++x) {
                // The highest bit is the leftmost pixel: x = 10 lies in byte 1 under 0x80 >> 2 =
                // 0x20. A set bit is black here, while black is 0 in the grey image, hence the
                // comparison with 0 below.
                bool black = image.rows[size_t(y) * 26 + size_t(x / 8)] & (0x80 >> (x % 8));
                if (black != (shown.pixels[size_t(y) * 203 + size_t(x)] == 0))
                    differs = std::to_string(x) + ", " + std::to_string(y);
            }
        EXPECT_EQ(differs, "");
        // Removed so that a round in which no image was extracted cannot read the one left by the
        // round before.
        std::filesystem::remove_all(dir / "pdfimages-000.pbm");
    }
}

TEST(FaxDecode, VariantsLibtiffDoesNotReadAreRefusedWithTheirCause) {
    // 0x55 is 01010101 in bits, so these data do not begin with an end-of-line code, as suits the
    // case that is to have none.
    const std::string data(100, '\x55');
    // Zero columns or rows get the same message as sizes that are too large. The case over the cap
    // can still be stored as it is, because the cap limits decoding and carrying the data
    // unchanged decodes nothing.
    struct Case {
        const char *what;
        FaxParams params;
        int32_t width, height;
        const char *reason;
        bool asStored; // TIFF still carries the data as they are
    } cases[] = {
        {"Group 4 aligned to bytes", Params(-1, false, true, 203), 203, 61,
         "its CCITT Group 4 data aligned to bytes (/EncodedByteAlign) are not read", false},
        {"Group 4 with end-of-line codes", Params(-1, true, false, 203), 203, 61,
         "its CCITT Group 4 data with end-of-line codes are not read", false},
        {"Group 3 2-D without end-of-line codes", Params(2, false, false, 203), 203, 61,
         "its two-dimensional CCITT Group 3 data without end-of-line codes are not read", false},
        {"no columns", Params(-1, false, false, 0), 203, 61,
         "its CCITT image of 0 columns and 203 x 61 pixels is larger than can be decoded", false},
        {"no rows", Params(-1, false, false, 203), 203, 0,
         "its CCITT image of 203 columns and 203 x 0 pixels is larger than can be decoded", false},
        {"over the cap", Params(-1, false, false, 100000), 100000, 100000,
         "its CCITT image of 100000 columns and 100000 x 100000 pixels is larger than can be decoded", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BilevelImage image;
        std::string reason;
        EXPECT_EQ(DecodeFax(data, c.params, c.width, c.height, Cap, image, reason), ERR_BAD_FORMAT);
        // Compared word for word, so a change to the wording in DecodeFax has to be made in this
        // table too.
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(FaxAsTiff(c.params, data, c.width, c.height).asStored, c.asStored);
    }
    // Data of no row at all.
    BilevelImage image;
    std::string reason;
    EXPECT_EQ(DecodeFax("", Params(-1, false, false, 203), 203, 61, Cap, image, reason), ERR_BAD_FORMAT);
    // Starting at 0, rfind can match only at the very front, so this tests the beginning and lets
    // more text follow.
    EXPECT_EQ(reason.rfind("its CCITT data hold no row that can be decoded", 0), 0u) << reason;
}

TEST(FaxDecode, ParametersAndEndOfLineCodesAtTheStart) {
    // /K, /Columns and /EndOfBlock differ from the defaults checked below, so ignoring one of
    // these keys would show.
    Tokenizer tokens("<< /K -1 /Columns 2480 /Rows 3508 /BlackIs1 true /EncodedByteAlign true /EndOfLine false "
                     "/EndOfBlock false /DamagedRowsBeforeError 3 >>");
    Value parms;
    const char *why = "";
    ASSERT_EQ(ParseValue(tokens, parms, &why), ParseResult::Ok) << why;
    FaxParams p = FaxParamsOf(parms);
    EXPECT_EQ(p.k, -1);
    EXPECT_EQ(p.columns, 2480);
    EXPECT_EQ(p.rows, 3508);
    EXPECT_TRUE(p.blackIs1);
    EXPECT_TRUE(p.encodedByteAlign);
    EXPECT_FALSE(p.endOfLine);
    EXPECT_FALSE(p.endOfBlock);
    EXPECT_EQ(p.damagedRowsBeforeError, 3);
    // A Value with nothing in it gives the defaults PDF sets for a missing entry.
    FaxParams defaults = FaxParamsOf(Value());
    EXPECT_EQ(defaults.k, 0);
    EXPECT_EQ(defaults.columns, 1728);
    EXPECT_TRUE(defaults.endOfBlock);

    // Zeros alone are not enough: sixteen of them with no one after them are no end-of-line code,
    // and neither are data that start with a one. The lengths are given because std::string would
    // otherwise stop at the first zero byte.
    struct Case {
        std::string data;
        bool eol;
    } cases[] = {
        {std::string("\x00\x10", 2), true},  // eleven zeros, then a one
        {std::string("\x00\x01", 2), true},  // fill bits before it
        {std::string("\x00\x20", 2), false}, // ten zeros only
        {std::string("\x80", 1), false},
        {std::string("\x00\x00", 2), false},
        {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(FaxBeginsWithEol(c.data), c.eol) << c.data.size();
}

} // namespace
