// Hand-made pages of the kinds other producers write, one change at a time:
// colour spaces, palettes, decode arrays and /BlackIs1, masks, filters and
// predictors, several images, text beside the image, Form XObjects, content
// stream forms, indirect values and loosely spaced dictionaries. Each page
// gives the tags and bytes stated, or is refused with the reason stated.

#include <gtest/gtest.h>
#include <zlib.h>

#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "popplerjudge.h"
#include "testhost.h"

namespace {

// A one-page document: catalog 1, pages 2, page 3 with pageDict's keys, then
// objects 4 on (streams get their /Length).
std::string DocumentText(const std::string &pageDict, const std::vector<PdfObject> &objects) {
    PdfText doc;
    doc.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    doc.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    // The MediaBox is 72 × 36 points, that is 1 × 0.5 inch, so a 4 × 2 image that fills it has 4
    // pixels per inch both ways. The resolutions expected in
    // PlacementGivesOrientationAndResolution rest on this box.
    doc.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] " + pageDict + ">>");
    // Numbers follow the position in the vector: objects[0] becomes 4, objects[1] becomes 5 and so
    // on. The "n 0 R" references in the test tables are written by hand against this count, so
    // putting an object in or taking one out shifts those after it and their references must
    // follow.
    int n = 4;
    for (const PdfObject &o : objects) {
        if (!o.stream) {
            doc.Object(n++, o.dict);
        } else {
            // A dictionary that already has the text "/Length" is kept as it stands. The case with
            // indirect values needs this, as it writes "/Length 11 0 R" and puts the number in
            // object 11; a second, direct /Length would defeat what it tests.
            std::string dict = o.dict.find("/Length") == std::string::npos
                                   ? o.dict + " /Length " + std::to_string(o.data.size())
                                   : o.dict;
            doc.Stream(n++, dict, o.data);
        }
    }
    // 1 is the number given to the catalog above.
    return doc.Finish(1);
}

// The usual page: content 4 draws /Im1 (object 5) over the whole 72 × 36 box.
std::string ImageDocument(const std::string &imageDict, const std::string &data,
                          const std::vector<PdfObject> &more = {}, const std::string &content = "q 72 0 0 36 0 0 cm /Im1 Do Q",
                          const std::string &pageKeys = "") {
    // Content first and image second give them the numbers 4 and 5 that the page dictionary below
    // refers to. An empty dictionary string is enough for the content, since DocumentText adds the
    // /Length.
    std::vector<PdfObject> objects = {{"", content}, {"/Type /XObject /Subtype /Image " + imageDict, data}};
    // The extra objects come last, so the first of them is object 6. That is why the colour
    // spaces, masks and indirect values in the tables refer to "6 0 R" and upwards.
    objects.insert(objects.end(), more.begin(), more.end());
    // pageKeys lands in the page dictionary itself, beside /Contents, which is how the placement
    // test adds a /Rotate.
    return DocumentText("/Resources <</XObject <</Im1 5 0 R>>>> /Contents 4 0 R " + pageKeys, objects);
}

// Built from a count and a character, because a literal of zero bytes would end at its first one.
// The expected data compare as std::string, which keeps the zeros.
const std::string Grey8(8, '\0');                               // 4 × 2, 8 bits
// The first two pixels have six different values, so a swap of channels or pixels shows in the
// comparison; the other six pixels are 0x7f throughout. Together they make 4 × 2 × 3 = 24 bytes.
const std::string Rgb8 = std::string("\x10\x20\x30\x40\x50\x60", 6) + std::string(18, '\x7f'); // 4 × 2 RGB
// Each row takes a whole byte, its four pixels in the high bits: row one is 1111, row two is 0000.
// The low four bits are padding, and those of row two are set, so the comparison also shows that
// the padding is delivered as it came.
const std::string Bits1 = "\xF0\x0F";                           // 4 × 2, 1 bit
// Rgb8's samples as L*a*b* over a* and b* of -128 to 127, in TIFF's CIELab encoding.
const std::string LabOfRgb8 = [] {
    // L* stays as it is, while a* and b* go from an offset of 128 to signed bytes. In the first
    // pixel 0x20 is 32, and 32 - 128 = -96, stored as 0xA0; 0x30 is 48, giving -80 or 0xB0. The
    // second pixel's 0x50 and 0x60 become 0xD0 and 0xE0 in the same way.
    std::string out("\x10\xA0\xB0\x40\xD0\xE0", 6);
    // The six remaining pixels: L* keeps 0x7f, and 127 - 128 = -1 is 0xff for both a* and b*.
    for (int i = 0; i < 6; ++i) out += "\x7f\xff\xff";
    return out;
}();

// The numbers are TIFF tag values. Photometric 0 is white-is-zero, 1 black-is-zero, 2 RGB, 3
// palette, 5 separated and 8 CIELab; compression 1 is none, 3 and 4 are CCITT Group 3 and Group 4,
// 5 is LZW and 8 is Deflate.
struct Expect {
    int64_t samples, bits, photometric, compression;
    // Refused cases give {} for the whole struct, which leaves this pointer null, so it may be
    // read only for pages that were delivered.
    const char *description; // a part of the ImageDescription; "" for none at all
};

// One row of the table. The const char members only point at their text, so they must be given
// string literals; anything put together at run time belongs in a std::string member, as the
// document and the bytes are.
struct Case {
    const char *name;
    std::string document;
    Expect expect;
    // For compressed images that pass through, these are the still compressed bytes; for those the
    // reader decodes, the plain samples. The compression in expect says which of the two a row
    // means.
    std::string bytes;  // the delivered data
    // This pointer alone decides which half of the test runs. A refused row leaves expect as {}
    // and bytes empty, and neither is looked at.
    const char *reason; // refused: a part of the reason; nullptr: read
};

std::vector<Case> Cases() {
    // The CCITT rows add their /DecodeParms to this. The JBIG2 row cuts the text off at "/Filter"
    // to put its own filter there, so /Filter has to stay the last key. The fax data are just "G4"
    // or "G3", since these rows check tags and unchanged bytes: photometric is 0 by default, 1
    // with /BlackIs1, and 0 again when /Decode [1 0] is added to that.
    const std::string g4 = "/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode ";
    // Holds the size and depth only. Each row adds its own colour space, so this also starts the
    // RGB, Lab and Separation images, whose data must then be 8 bytes for each component.
    const std::string gray8 = "/Width 4 /Height 2 /BitsPerComponent 8 ";
    // Each row is a filter byte, 2 for Up, and four differences from the row above. Row one has
    // nothing above it and gives 1 2 3 4; row two adds 1 to each and gives 2 3 4 5. The row in the
    // table expects those eight bytes with compression 1, as the data are delivered decoded.
    const std::string pngRows = std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10); // PNG Up rows
    // Compressed once and used both as the image data and as the expected bytes, so the Flate rows
    // pass only if the compressed stream is delivered untouched. The ASCIIHex row wraps the same
    // bytes and expects that outer layer alone to be removed.
    std::string flateRgb = Deflate(Rgb8);
    // Some rows hold values worth working out. In the run-length row 0xE9 is 233, which means 257
    // - 233 = 24 copies of the next byte, and 0x80 ends the data. The short palette is refused
    // because a highest index of 3 needs 4 × 3 = 12 bytes and the table has 3. The form with a
    // /Matrix is drawn at 2 × 36 by 2 × 18 points, which fills the page box again.
    return {
        // Colour spaces.
        {"DeviceCMYK", ImageDocument("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", "abcdefgh"),
         {4, 8, 5, 1, ""}, "abcdefgh", nullptr},
        // A profile stream that holds no profile is left out, with a word.
        {"ICCBased N 3, indirect", ImageDocument(gray8 + "/ColorSpace [/ICCBased 6 0 R]", Rgb8, {{"/N 3", "icc"}}),
         {3, 8, 2, 1, "its ICC profile stream holds no profile, left out"}, Rgb8, nullptr},
        {"ICCBased N 1, the whole space indirect", ImageDocument(gray8 + "/ColorSpace 6 0 R", Grey8,
                                                                 {PlainObject("[/ICCBased 7 0 R]"), {"/N 1", "icc"}}),
         {1, 8, 1, 1, "holds no profile"}, Grey8, nullptr},
        {"ICCBased N 4", ImageDocument("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 6 0 R]",
                                       "abcdefgh", {{"/N 4", "icc"}}),
         {4, 8, 5, 1, "holds no profile"}, "abcdefgh", nullptr},
        {"CalGray", ImageDocument(gray8 + "/ColorSpace [/CalGray <</WhitePoint [0.95 1 1.09]>>]", Grey8),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
        {"CalRGB", ImageDocument(gray8 + "/ColorSpace [/CalRGB <</WhitePoint [0.95 1 1.09]>>]", Rgb8),
         {3, 8, 2, 1, ""}, Rgb8, nullptr},
        {"RGB uncompressed, named in the resources", DocumentText("/Resources <</XObject <</Im1 5 0 R>> /ColorSpace <</CS0 [/CalRGB <<>>]>>>> /Contents 4 0 R",
                                                              {{"", "72 0 0 36 0 0 cm /Im1 Do"},
                                                               {"/Type /XObject /Subtype /Image " + gray8 + "/ColorSpace /CS0", Rgb8}}),
         {3, 8, 2, 1, ""}, Rgb8, nullptr},
        // Inks as Separated samples, named (InkSet and InkNames: test_reading_colour.cpp).
        {"Separation", ImageDocument(gray8 + "/ColorSpace [/Separation /Spot /DeviceCMYK 6 0 R]", Grey8,
                                     {PlainObject("<</FunctionType 2 /Domain [0 1] /N 1>>")}),
         {1, 8, 5, 1, "the inks of its Separation space (Spot)"}, Grey8, nullptr},
        {"DeviceN", ImageDocument(gray8 + "/ColorSpace [/DeviceN [/A] /DeviceGray 6 0 R]", Grey8,
                                  {PlainObject("<</FunctionType 2 /Domain [0 1] /N 1>>")}),
         {1, 8, 5, 1, "DeviceN space (A)"}, Grey8, nullptr},
        // L*a*b* over a* and b* of -128 to 127: TIFF's CIELab is the same with a* and b* signed.
        {"Lab", ImageDocument(gray8 + "/ColorSpace [/Lab <</WhitePoint [0.95 1 1.09] /Range [-128 127 -128 127]>>]", Rgb8),
         {3, 8, 8, 1, "CIELab"}, LabOfRgb8, nullptr},
        // Palettes.
        {"Indexed, hex string", ImageDocument("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 00FF00>]",
                                              std::string("\x00\x01", 2)),
         {1, 8, 3, 1, ""}, std::string("\x00\x01", 2), nullptr},
        {"Indexed over grey, literal string, 1 bit", ImageDocument("/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceGray 1 (\\000\\377)]", Bits1),
         {1, 1, 3, 1, ""}, Bits1, nullptr},
        {"Indexed, all indirect", ImageDocument("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace 6 0 R", "\x01",
                                                {PlainObject("[/Indexed 7 0 R 8 0 R 9 0 R]"), PlainObject("/DeviceRGB"),
                                                 PlainObject("1"), {"", "\x10\x20\x30\x40\x50\x60"}}),
         {1, 4, 3, 1, ""}, "\x01", nullptr},
        {"Indexed, short table refused", ImageDocument("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 3 <FF0000>]", "ab"),
         {}, "", "palette"},
        // Decode arrays and /BlackIs1.
        {"1-bit grey", ImageDocument("/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", Bits1),
         {1, 1, 1, 1, ""}, Bits1, nullptr},
        {"1-bit /Decode [1 0]", ImageDocument("/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]", Bits1),
         {1, 1, 0, 1, ""}, Bits1, nullptr},
        {"8-bit /Decode [1 0]", ImageDocument(gray8 + "/ColorSpace /DeviceGray /Decode [1.0 0.0]", Grey8),
         {1, 8, 0, 1, ""}, Grey8, nullptr},
        {"RGB /Decode refused", ImageDocument(gray8 + "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]", Rgb8), {}, "", "Decode"},
        {"CCITT", ImageDocument(g4 + "/DecodeParms <</K -1 /Columns 4>>", "G4"), {1, 1, 0, 4, ""}, "G4", nullptr},
        {"CCITT /BlackIs1", ImageDocument(g4 + "/DecodeParms <</K -1 /Columns 4 /BlackIs1 true>>", "G4"),
         {1, 1, 1, 4, ""}, "G4", nullptr},
        {"CCITT /BlackIs1 and /Decode [1 0]", ImageDocument(g4 + "/Decode [1 0] /DecodeParms <</K -1 /BlackIs1 true>>", "G4"),
         {1, 1, 0, 4, ""}, "G4", nullptr},
        // Group 3 data TIFF carries begin with end-of-line codes (or say they have them).
        {"CCITT 2-D Group 3", ImageDocument(g4 + "/DecodeParms <</K 4 /EndOfLine true>>", "G3"), {1, 1, 0, 3, ""}, "G3", nullptr},
        {"CCITT 2-D Group 3 without end-of-line codes", ImageDocument(g4 + "/DecodeParms <</K 4>>", "G3"), {}, "",
         "its two-dimensional CCITT Group 3 data without end-of-line codes are not read"},
        // Masks.
        {"/SMask left out", ImageDocument(gray8 + "/ColorSpace /DeviceGray /SMask 6 0 R", Grey8,
                                          {{"/Type /XObject /Subtype /Image " + gray8 + "/ColorSpace /DeviceGray", Grey8}}),
         {1, 8, 1, 1, "soft mask"}, Grey8, nullptr},
        {"colour key /Mask left out", ImageDocument(gray8 + "/ColorSpace /DeviceGray /Mask [0 10]", Grey8),
         {1, 8, 1, 1, "colour key mask"}, Grey8, nullptr},
        {"/ImageMask stencil", ImageDocument("/Width 4 /Height 2 /ImageMask true", Bits1), {1, 1, 1, 1, "stencil"}, Bits1, nullptr},
        {"/ImageMask stencil, /Decode [1 0]", ImageDocument("/Width 4 /Height 2 /ImageMask true /Decode [1 0]", Bits1),
         {1, 1, 0, 1, "stencil"}, Bits1, nullptr},
        // Filters and predictors.
        {"JBIG2 that is none", ImageDocument(g4.substr(0, g4.find("/Filter")) + "/Filter /JBIG2Decode", "jb2"), {}, "",
         "its JBIG2 data cannot be decoded"},
        {"Flate", ImageDocument(gray8 + "/ColorSpace /DeviceRGB /Filter /FlateDecode", flateRgb), {3, 8, 2, 8, ""}, flateRgb, nullptr},
        {"Flate, /Predictor 2", ImageDocument(gray8 + "/ColorSpace /DeviceRGB /Filter /FlateDecode /DecodeParms <</Predictor 2 /Colors 3 /Columns 4>>", flateRgb),
         {3, 8, 2, 8, ""}, flateRgb, nullptr},
        {"Flate, PNG predictor: decoded", ImageDocument("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms <</Predictor 15 /Columns 4>>",
                                                        Deflate(pngRows)),
         {1, 8, 1, 1, "PNG"}, std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8), nullptr},
        {"LZW, /Predictor 2", ImageDocument(gray8 + "/ColorSpace /DeviceGray /Filter /LZWDecode /DecodeParms <</Predictor 2 /Columns 4>>", LzwCompress(Grey8)),
         {1, 8, 1, 5, ""}, LzwCompress(Grey8), nullptr},
        {"ASCIIHex over Flate", ImageDocument(gray8 + "/ColorSpace /DeviceRGB /Filter [/AHx /Fl]", Hex(flateRgb)),
         {3, 8, 2, 8, ""}, flateRgb, nullptr},
        {"run-length RGB", ImageDocument(gray8 + "/ColorSpace /DeviceRGB /Filter /RunLengthDecode", std::string("\xE9\x7F\x80", 3)),
         {3, 8, 2, 1, ""}, std::string(24, '\x7f'), nullptr},
        {"indirect /Width, /Length, /Filter and /DecodeParms",
         ImageDocument("/Width 6 0 R /Height 7 0 R /BitsPerComponent 8 0 R /ColorSpace /DeviceGray /Filter 9 0 R /DecodeParms 10 0 R /Length 11 0 R",
                       LzwCompress(Grey8),
                       {PlainObject("4"), PlainObject("2"), PlainObject("8"), PlainObject("/LZWDecode"),
                        PlainObject("<</EarlyChange 1>>"), PlainObject(std::to_string(LzwCompress(Grey8).size()))}),
         {1, 8, 1, 5, ""}, LzwCompress(Grey8), nullptr},
        {"keys run together, a comment between",
         ImageDocument("/Width 4/Height 2%a comment\n/BitsPerComponent 8/ColorSpace/DeviceGray", Grey8),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
        // What else the page holds.
        {"two images", DocumentText("/Resources <</XObject <</A 5 0 R /B 6 0 R>>>> /Contents 4 0 R",
                                {{"", "q 10 0 0 10 0 0 cm /A Do Q q 72 0 0 36 0 0 cm /B Do Q"},
                                 {"/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "ab"},
                                 {"/Type /XObject /Subtype /Image " + gray8 + "/ColorSpace /DeviceGray", Grey8}}),
         {1, 8, 1, 1, "2 images, the largest delivered"}, Grey8, nullptr},
        {"text beside the image", ImageDocument(gray8 + "/ColorSpace /DeviceGray", Grey8, {},
                                                "q 72 0 0 36 0 0 cm /Im1 Do Q BT /F1 12 Tf (Hello) Tj ET"),
         {1, 8, 1, 1, "also text"}, Grey8, nullptr},
        {"inline image beside an XObject", ImageDocument(gray8 + "/ColorSpace /DeviceGray", Grey8, {},
                                                         "q 72 0 0 36 0 0 cm /Im1 Do Q q 1 0 0 1 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /G ID \x05 EI Q"),
         {1, 8, 1, 1, "2 images, the largest delivered"}, Grey8, nullptr},
        {"inline image alone, full key names", DocumentText("/Contents 4 0 R",
                                                        {{"", "q 72 0 0 36 0 0 cm BI /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray ID " + Grey8 + " EI Q"}}),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
        {"image in a Form XObject", DocumentText("/Resources <</XObject <</Fm 5 0 R>>>> /Contents 4 0 R",
                                             {{"", "q 2 0 0 2 0 0 cm /Fm Do Q"},
                                              {"/Type /XObject /Subtype /Form /BBox [0 0 36 18] /Matrix [36 0 0 18 0 0] /Resources <</XObject <</Im 6 0 R>>>>", "/Im Do"},
                                              {"/Type /XObject /Subtype /Image " + gray8 + "/ColorSpace /DeviceGray", Grey8}}),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
        // A form's content goes when its walk ends; the data of the largest
        // image drawn inline in one are kept.
        {"inline image in a Form XObject", DocumentText("/Resources <</XObject <</Fm 5 0 R>>>> /Contents 4 0 R",
                                                    {{"", "q 2 0 0 2 0 0 cm /Fm Do Q"},
                                                     {"/Type /XObject /Subtype /Form /BBox [0 0 36 18]",
                                                      "q 72 0 0 36 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + Grey8 + " EI Q"}}),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
        {"inline images in two forms, the larger in the second",
         DocumentText("/Resources <</XObject <</A 5 0 R /B 6 0 R>>>> /Contents 4 0 R",
                  {{"", "/A Do /B Do"},
                   {"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI"},
                   {"/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                    "q 72 0 0 36 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + Grey8 + " EI Q"}}),
         {1, 8, 1, 1, "2 images, the largest delivered"}, Grey8, nullptr},
        {"no image", DocumentText("/Contents 4 0 R", {{"", "BT (x) Tj ET"}}), {}, "", "no image"},
        // Content streams.
        {"Flate content", DocumentText("/Resources <</XObject <</Im1 5 0 R>>>> /Contents 4 0 R",
                                   {{"/Filter /FlateDecode", Deflate("q 72 0 0 36 0 0 cm /Im1 Do Q")},
                                    {"/Type /XObject /Subtype /Image " + gray8 + "/ColorSpace /DeviceGray", Grey8}}),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
        {"content split over an array", DocumentText("/Resources <</XObject <</Im1 7 0 R>>>> /Contents [4 0 R 5 0 R 6 0 R]",
                                                 {{"", "q 72 0 0"}, {"", "36 0 0 cm"}, {"/Filter /FlateDecode", Deflate("/Im1 Do Q")},
                                                  {"/Type /XObject /Subtype /Image " + gray8 + "/ColorSpace /DeviceGray", Grey8}}),
         {1, 8, 1, 1, ""}, Grey8, nullptr},
    };
}

TEST(ReadingKinds, TagsBytesAndRefusals) {
    for (const Case &c : Cases()) {
        // The rows share one test body, so this name is what tells which of them a failure belongs
        // to.
        SCOPED_TRACE(c.name);
        MemoryDoc doc(c.document);
        // Refused documents must open as well: the refusal is expected from the page, not from the
        // document. An ASSERT that fails here leaves the whole test, so the rows after it do not
        // run.
        ASSERT_EQ(doc.Open(), 0);
        int32_t status = 0;
        PdfPage *page = doc.Page(1, &status);
        // A refusal has three parts: no page, the status ERR_BAD_FORMAT, and a reason text kept
        // with the document handle.
        if (c.reason) {
            EXPECT_EQ(page, nullptr);
            EXPECT_EQ(status, ERR_BAD_FORMAT);
            std::string reason = DriverReason(doc.handle());
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the reason opens with the page number. The next check then accepts the row's
            // text anywhere in it.
            EXPECT_EQ(reason.rfind("page 1: ", 0), 0u) << reason;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
            // Reached with a page only when the refusal did not come; the page is then closed
            // while its document still exists.
            if (page) Driver().ZorArePageClose(page);
            // Goes on before the tag checks, which would otherwise read through the null
            // description of a refused row.
            continue;
        }
        ASSERT_NE(page, nullptr) << DriverReason(doc.handle());
        PageTagValues t = ReadPageTags(page);
        EXPECT_EQ(t.samples, c.expect.samples);
        EXPECT_EQ(t.bits, c.expect.bits);
        EXPECT_EQ(t.photometric, c.expect.photometric);
        EXPECT_EQ(t.compression, c.expect.compression);
        // An empty string asks for an exactly empty description, not for any description: a page
        // read with nothing left out or changed must carry no remark. Other rows name only a part,
        // so the rest of the wording is free to change.
        if (*c.expect.description)
            EXPECT_NE(t.description.find(c.expect.description), std::string::npos) << t.description;
        else
            EXPECT_EQ(t.description, "");
        // The data are gathered into a std::string so that they compare with the expected bytes in
        // full, zeros included.
        std::string bytes;
        for (uint8_t b : ReadPageData(doc.handle(), page, 3)) bytes += char(b);
        EXPECT_EQ(bytes, c.bytes);
        Driver().ZorArePageClose(page);
    }
}

// Palettes reach the ColorMap: entry i of each channel times 257, grey bases
// spread over the three channels, 3 × 2^bits values.
TEST(ReadingKinds, PalettesInTheColorMap) {
    // Each palette has a highest index of 1, so two entries, and the vectors list both for each
    // channel. A byte v becomes v × 257, which takes 0xFF to 65535. In the grey palette the octal
    // \200 is 128, giving 32896 in all three channels; its backslashes are doubled so that the
    // escape reaches the PDF string.
    struct PaletteCase {
        const char *space;
        int bits;
        std::vector<int64_t> firstReds, firstGreens, firstBlues;
    } cases[] = {
        {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", 8, {65535, 0}, {0, 65535}, {0, 0}},
        {"[/Indexed /DeviceGray 1 (\\000\\200)]", 1, {0, 128 * 257}, {0, 128 * 257}, {0, 128 * 257}},
        {"[/Indexed [/ICCBased 6 0 R] 1 <102030 405060>]", 4, {0x10 * 257, 0x40 * 257}, {0x20 * 257, 0x50 * 257}, {0x30 * 257, 0x60 * 257}},
    };
    for (const PaletteCase &c : cases) {
        SCOPED_TRACE(c.space);
        // Object 6, the profile stream, goes into each document, though only the third palette
        // refers to it. Two bytes are enough for the deepest case, two pixels of 8 bits, and index
        // 0 is valid in each palette.
        MemoryDoc doc(ImageDocument("/Width 2 /Height 1 /BitsPerComponent " + std::to_string(c.bits) + " /ColorSpace " + c.space,
                                    std::string(2, '\0'), {{"/N 3", "icc"}}));
        ASSERT_EQ(doc.Open(), 0);
        PdfPage *page = doc.Page(1);
        ASSERT_NE(page, nullptr) << DriverReason(doc.handle());
        PageTagValues t = ReadPageTags(page);
        // The map is sized by the bit depth, not by the palette's two entries: 4 bits give n = 16
        // and 48 values, with reds from 0, greens from 16 and blues from 32.
        size_t n = size_t(1) << c.bits;
        // An ASSERT rather than an EXPECT, because the iterators below would run past the end of a
        // shorter map.
        ASSERT_EQ(t.colorMap.size(), 3 * n);
        // Just the two entries the palette defines are compared; the values that fill up the rest
        // of each channel are left open.
        EXPECT_EQ(std::vector<int64_t>(t.colorMap.begin(), t.colorMap.begin() + 2), c.firstReds);
        EXPECT_EQ(std::vector<int64_t>(t.colorMap.begin() + long(n), t.colorMap.begin() + long(n) + 2), c.firstGreens);
        EXPECT_EQ(std::vector<int64_t>(t.colorMap.begin() + long(2 * n), t.colorMap.begin() + long(2 * n) + 2), c.firstBlues);
        EXPECT_EQ(t.fillOrder, 1);
        Driver().ZorArePageClose(page);
    }
}

// Where and how the image is drawn: orientation from the matrix and /Rotate,
// resolution from the placed size.
TEST(ReadingKinds, PlacementGivesOrientationAndResolution) {
    // Resolution is pixels over placed size in inches. The flipped image is 36 points wide, so 4 /
    // 0.5 = 8 across and 2 / 0.5 = 4 down. Without a matrix the image covers one point, giving 4 ×
    // 72 = 288 and 2 × 72 = 144. For the turned image the sizes follow its own sides: its 4 pixels
    // run along 72 points down the page and give 4, where the 36 points across the page would have
    // given 8.
    struct Placed {
        const char *content;
        const char *pageKeys;
        int64_t orientation, x, y;
    } cases[] = {
        {"q 72 0 0 36 0 0 cm /Im1 Do Q", "", 1, 4, 4},             // 4 × 2 pixels over 1 × 0.5 inch
        {"q 36 0 0 -36 0 36 cm /Im1 Do Q", "", 4, 8, 4},           // flipped, half as wide
        {"q 0 -72 36 0 0 72 cm /Im1 Do Q", "", 6, 4, 4},           // turned by the matrix
        {"q 72 0 0 36 0 0 cm /Im1 Do Q", "/Rotate 90", 6, 4, 4},   // turned by the page
        {"q 72 0 0 36 0 0 cm /Im1 Do Q", "/Rotate 6 0 R", 3, 4, 4}, // an indirect /Rotate 180
        {"/Im1 Do", "", 1, 288, 144},                               // no matrix: one point per image
    };
    for (const Placed &c : cases) {
        SCOPED_TRACE(std::string(c.content) + " " + c.pageKeys);
        // Object 6 is the number 180 in each document, but only the row with "/Rotate 6 0 R"
        // refers to it. The image stays the same throughout, so any difference in the tags comes
        // from the content or the page keys.
        MemoryDoc doc(ImageDocument("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", Grey8,
                                    {PlainObject("180")}, c.content, c.pageKeys));
        ASSERT_EQ(doc.Open(), 0);
        PdfPage *page = doc.Page(1);
        ASSERT_NE(page, nullptr) << DriverReason(doc.handle());
        PageTagValues t = ReadPageTags(page);
        EXPECT_EQ(t.orientation, c.orientation);
        // A resolution is read as numerator and denominator, and the comparison is exact: 4 has to
        // arrive as 4/1, and an equal fraction such as 8/2 would fail.
        EXPECT_EQ(t.xResolution, (std::vector<int64_t>{c.x, 1}));
        EXPECT_EQ(t.yResolution, (std::vector<int64_t>{c.y, 1}));
        Driver().ZorArePageClose(page);
    }
}

} // namespace
