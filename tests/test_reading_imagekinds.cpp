// Image kinds TIFF's basic tags do not say, read through the test host from
// documents made at test time: inks, palettes over CMYK, L*a*b*, ICC spaces
// and inks, L*a*b* and 16-bit samples, ICC profiles (pikepdf,
// support/makekinds.py); JBIG2 (the committed samples) and CCITT variants
// TIFF cannot carry (libtiff's fax codec, wrapped here), judged by poppler;
// JPEG and JPEG 2000 behind other filters; 1-bit images whose palette or
// /Decode turns them over; every image of a page counted and opened; Flate
// data that end early.

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <tiffio.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "images.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "popplerjudge.h"
#include "support.h"
#include "testhost.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Tag numbers as TIFF assigns them. The tests look tags up by number in the list the driver hands
// out for a page, so these must stay equal to what the driver writes.
constexpr int32_t TiffWhitePoint = 318, TiffInkSet = 332, TiffInkNames = 333, TiffNumberOfInks = 334;
constexpr int32_t TiffIccProfile = 34675;

// Looks the function up in the test host's loaded module at each call. The decltype takes its
// signature from the header, so a change there shows up when this is compiled. A missing symbol
// yields ERR_BAD_PARAMETER, which then fails the caller's comparison instead of crashing. Pages
// count from 1.
int32_t ImageCount(PdfHandle *handle, int32_t page) {
    auto count = reinterpret_cast<decltype(&ZorAreImageCount)>(dlsym(Host().module, "ZorAreImageCount"));
    return count ? count(handle, page) : ERR_BAD_PARAMETER;
}

// Opens one image of a page: page counts from 1, index from 0. On failure it returns null and the
// code is left in status, if one was given; DriverReason then has the words. A page returned here
// belongs to the caller, who closes it with ZorArePageClose.
PdfPage *OpenImage(PdfHandle *handle, int32_t page, int32_t index, int32_t *status = nullptr) {
    auto open = reinterpret_cast<decltype(&ZorAreImageOpen)>(dlsym(Host().module, "ZorAreImageOpen"));
    PdfPage *image = nullptr;
    int32_t s = open ? open(handle, &image, page, index) : ERR_BAD_PARAMETER;
    if (status) *status = s;
    return s == 0 ? image : nullptr;
}

// The bytes of a tag of one of the byte types (ASCII, BYTE, UNDEFINED), all of them.
std::string TagBytes(PdfPage *page, int32_t id) {
    // An absent tag, a count of zero and a failed read all end as the empty string, so a test that
    // must tell a missing tag from an empty one needs HasTag.
    Tag *tag = TagListFind(Driver().ZorArePageTags(page), id);
    int32_t type = 0, count = 0;
    if (!tag || TagGetType(tag, &type) != 0 || TagGetCount(tag, &count) != 0 || count <= 0) return {};
    // One byte per value: this buffer is large enough only for the byte types. A tag of SHORT
    // values would need two bytes each and overrun it.
    std::string bytes(size_t(count), '\0');
    return TagGetValues(tag, 0, type, count, bytes.data()) == 0 ? bytes : std::string();
}

bool HasTag(PdfPage *page, int32_t id) { return TagListFind(Driver().ZorArePageTags(page), id) != nullptr; }

// Undoes a complete zlib stream of up to 1 MiB of output. Larger, damaged or cut data make
// uncompress fail and give an empty result, which then shows as differing samples; a test with
// larger images must raise the limit.
Bytes Inflate(const Bytes &in) {
    Bytes out(1 << 20);
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, in.data(), uLong(in.size())) != Z_OK) return {};
    out.resize(size);
    return out;
}

// Turns bytes into a string of the same length, zero bytes included, so that data can be compared
// with literals and files read as text.
std::string Text(const Bytes &b) { return {b.begin(), b.end()}; }

// ---------------------------------------------------------------------------
// Inks, palettes, L*a*b*, 16-bit and ICC profiles, as support/makekinds.py
// makes them with pikepdf: each image of each page delivers the samples the
// script computed, with its inks and profile, and poppler lists the same
// images (size, components) in the same order.

struct Expected {
    // One line of a .expect file. The order of the fields is the order in which the test reads the
    // numbers of that line.
    int64_t width, height, bits, samples, photometric, compression;
};

TEST(ImageKinds, PikepdfDocumentsDeliverTheirSamplesInTiffsForm) {
    TempDir dir, poppler;
    // The leading :: is needed: inside a TEST body the plain name Run would find the member
    // function of testing::Test.
    CommandResult made = ::Run("/usr/bin/python3 " + ShellQuote(std::string(ZORARE_SOURCE_DIR) + "/tests/support/makekinds.py") +
                             " " + ShellQuote(dir.path()));
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<std::string> names, paths;
    // Each .expect file stands for one document. Its stem leads to the rest: name.pdf, name.inks,
    // name.icc and, for image k, name-k.samples.
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".expect") names.push_back(entry.path().stem().string());
    // The directory is listed in no set order; sorting makes runs and their messages repeatable.
    // It must come before paths is filled, because names, paths and docs are used by the same
    // index d.
    std::sort(names.begin(), names.end());
    // Without a lower bound, a script that wrote nothing would let the loop below run zero times
    // and the test pass.
    ASSERT_GE(names.size(), 15u);
    for (const std::string &name : names) paths.push_back(dir / (name + ".pdf"));
    std::vector<PopplerDoc> docs = AskPoppler(paths, poppler.path());
    for (size_t d = 0; d < names.size(); ++d) {
        const std::string &name = names[d];
        SCOPED_TRACE(name);
        std::vector<Expected> expected;
        std::istringstream lines(ReadText(dir / (name + ".expect")));
        // Reads six numbers a round and stops at the first group that is incomplete, normally the
        // end of the file. Only whole groups are added, so the size of expected is the number of
        // images the script promises.
        for (Expected e; lines >> e.width >> e.height >> e.bits >> e.samples >> e.photometric >> e.compression;)
            expected.push_back(e);
        MemoryDoc doc(ReadText(paths[d]));
        ASSERT_EQ(doc.Open(), 0);
        EXPECT_EQ(ImageCount(doc.handle(), 1), int32_t(expected.size()));
        // This must be an ASSERT, since the loop below indexes the poppler list by k up to the
        // expected size. The driver's own count above only needs an EXPECT.
        ASSERT_EQ(docs[d].images.size(), expected.size()) << "poppler lists another number of images";
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE("image " + std::to_string(k));
            // The page delivers its main image; every image opens by its index.
            int32_t status = 0;
            // Image 0 goes through the ordinary page call and the others through the index call,
            // so both ways in are used. This holds only while the first image drawn is the one the
            // page delivers.
            PdfPage *page = k == 0 ? doc.Page(1, &status) : OpenImage(doc.handle(), 1, int32_t(k), &status);
            ASSERT_NE(page, nullptr) << status << ": " << DriverReason(doc.handle());
            PageTagValues t = ReadPageTags(page);
            const Expected &e = expected[k];
            EXPECT_EQ(t.width, e.width);
            EXPECT_EQ(t.length, e.height);
            EXPECT_EQ(t.bits, e.bits);
            EXPECT_EQ(t.samples, e.samples);
            EXPECT_EQ(t.photometric, e.photometric);
            EXPECT_EQ(t.compression, e.compression);
            const ListedImage &listed = docs[d].images[k];
            EXPECT_EQ(listed.width, t.width);
            EXPECT_EQ(listed.height, t.length);
            // For an image poppler lists as index, its component count is not held against the
            // delivered samples, which may be palette indices or colours already looked up. The
            // sample count of such images is still checked against the .expect line above.
            if (listed.color != "index") {
                EXPECT_EQ(listed.components, t.samples) << listed.color;
            }
            int32_t end = 0;
            // Reading 777 bytes at a time makes the pieces fall across row ends for most widths.
            // ERR_END_OF_DATA is the normal end of a read, so another code in end means the data
            // broke off.
            Bytes data = ReadPageData(doc.handle(), page, 777, &end);
            EXPECT_EQ(end, ERR_END_OF_DATA);
            // Compression 8 is Deflate: such data are delivered still compressed, while the
            // .samples file holds plain samples, so they are inflated before the comparison.
            if (t.compression == 8) data = Inflate(data);
            EXPECT_TRUE(data == ReadBytes(dir / (name + "-" + std::to_string(k) + ".samples"))) << "samples differ";
            // The .inks and .icc files carry no image number: they describe the document's first
            // image, so ink names, profile and white point are checked for that one alone.
            if (k == 0) {
                std::string inks = fs::exists(dir / (name + ".inks")) ? ReadText(dir / (name + ".inks")) : "";
                // Only the first line of the .inks file counts. Without a line break find returns
                // npos, and substr then keeps the whole text.
                inks = inks.substr(0, inks.find('\n'));
                std::string tagged;
                // InkNames holds the names one after another, each ended by a zero byte. Turning
                // zeros into commas makes A, zero, B, zero into "A,B,", and dropping the last
                // character leaves "A,B", the form of the .inks file.
                for (char c : TagBytes(page, TiffInkNames)) tagged += c ? c : ',';
                if (!tagged.empty()) tagged.pop_back();
                EXPECT_EQ(tagged, inks);
                EXPECT_EQ(HasTag(page, TiffInkSet), !inks.empty());
                if (!inks.empty()) {
                    // In TIFF, InkSet 2 means inks other than plain CMYK, which is why names are
                    // given. NumberOfInks has to agree with the samples per pixel.
                    EXPECT_EQ(TagNumbers(TagListFind(Driver().ZorArePageTags(page), TiffInkSet)), std::vector<int64_t>{2});
                    EXPECT_EQ(TagNumbers(TagListFind(Driver().ZorArePageTags(page), TiffNumberOfInks)),
                              std::vector<int64_t>{t.samples});
                }
                // A missing .icc file becomes the empty string, and TagBytes gives the same for an
                // absent tag, so this one comparison also fails when a page carries a profile it
                // should not have.
                std::string icc = fs::exists(dir / (name + ".icc")) ? ReadText(dir / (name + ".icc")) : "";
                EXPECT_TRUE(TagBytes(page, TiffIccProfile) == icc) << "the page's profile differs";
                // Photometric 8 is CIELab, whose values mean a colour only relative to a white.
                // The tag has to be there for such pages and absent for others.
                EXPECT_EQ(HasTag(page, TiffWhitePoint), t.photometric == 8);
            }
            Driver().ZorArePageClose(page);
        }
    }
}

// ---------------------------------------------------------------------------
// JBIG2 and CCITT, judged by poppler.

// A one-page document of one image XObject with these keys and data.
std::string ImageDocument(const std::string &keys, const std::string &data, const std::vector<PdfObject> &more = {},
                          const std::string &size = "100 60") {
    // Objects passed in more are numbered after the image: the image is object 5 and the first of
    // more is 6, which is why callers write 6 0 R in their keys. Changing the order of objects
    // breaks those references.
    ImagePage page;
    page.pageKeys = "/MediaBox [0 0 " + size + "]";
    // The image is scaled to fill the page. A size of "100 60" is split at its first space into "q
    // 100 0 0 60 0 0 cm /Im1 Do Q", so size must be two numbers with one space between them.
    page.content = {"", "q " + size.substr(0, size.find(' ')) + " 0 0 " + size.substr(size.find(' ') + 1) + " 0 0 cm /Im1 Do Q"};
    std::vector<PdfObject> objects{{"/Type /XObject /Subtype /Image " + keys, data}};
    objects.insert(objects.end(), more.begin(), more.end());
    return OnePageDocument(page, objects);
}

// A page of shapes and thin lines; 1 = black, as the fax codecs take it.
Raster FaxPage(int32_t width, int32_t height) {
    // The terms give curved spots, a bar over columns 41 to 56, a full line at row 9 and thin
    // diagonals, so the coded rows hold both long and short runs. Pixel (0, 0) is black since 0 is
    // below 6; pixel (10, 1) is white, as 103 % 23 is 11 and no other term applies.
    return MakeRaster(width, height, 1, 1, [](int32_t x, int32_t y, int32_t) -> uint32_t {
        return ((x * x + 3 * y) % 23 < 6) || (x > 40 && x < 57) || y == 9 || (x + y) % 31 == 0;
    });
}

struct Judged {
    const char *name;
    std::string document;
    int64_t compression;  // delivered
    int64_t photometric;
    const char *description; // a part of the ImageDescription; "" for none
};

// Judges every document: each page reads as poppler reads it, with the
// compression and photometric value stated.
void ExpectRight(const std::vector<Judged> &cases) {
    // All documents are written first, so that poppler is asked once for the whole list; docs[i]
    // is then taken as the answer for cases[i].
    TempDir dir, poppler;
    std::vector<std::string> paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        paths.push_back(dir / ("d" + std::to_string(i) + ".pdf"));
        WriteText(paths.back(), cases[i].document);
    }
    std::vector<PopplerDoc> docs = AskPoppler(paths, poppler.path());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (const PageVerdict &v : JudgeDocument(docs[i], poppler.path(), {})) {
            EXPECT_EQ(v.kind, PageVerdict::Right) << "page " << v.page << ": " << v.detail;
            EXPECT_EQ(v.compression, cases[i].compression);
            EXPECT_EQ(v.photometric, cases[i].photometric);
            // A stated text need only occur somewhere in the description, but an empty one demands
            // an empty description. Cases whose data are carried as stored thus also prove that no
            // note about decoding was added.
            if (*cases[i].description) EXPECT_NE(v.description.find(cases[i].description), std::string::npos) << v.description;
            else EXPECT_EQ(v.description, "");
        }
    }
}

TEST(ImageKinds, Jbig2ReadsAsPopplerReadsIt) {
    // The committed samples (tests/data/jbig2: a generic region, and symbol
    // coding over two pages that share /JBIG2Globals), and the generic one's
    // data under /Decode [1 0], and behind a Flate step.
    const std::string data = std::string(ZORARE_SOURCE_DIR) + "/tests/data/jbig2/";
    TempDir poppler;
    std::vector<PopplerDoc> docs = AskPoppler({data + "jbig2_generic.pdf", data + "jbig2_symbols_globals.pdf"}, poppler.path());
    for (const PopplerDoc &doc : docs) {
        SCOPED_TRACE(doc.path);
        std::vector<PageVerdict> verdicts = JudgeDocument(doc, poppler.path(), {.orientation = true});
        // Checks that no page went unjudged before the verdicts are walked; a missing one would
        // otherwise go unnoticed.
        ASSERT_EQ(verdicts.size(), size_t(doc.pages));
        for (const PageVerdict &v : verdicts) {
            EXPECT_EQ(v.kind, PageVerdict::Right) << "page " << v.page << ": " << v.detail;
            // Compression 1 is uncompressed and photometric 0 is MinIsWhite: the JBIG2 data are
            // decoded, and the decoded bits keep their sense.
            EXPECT_EQ(v.compression, 1);
            EXPECT_EQ(v.photometric, 0); // the codec's 1 bits are black
            EXPECT_NE(v.description.find("JBIG2 data decoded"), std::string::npos) << v.description;
        }
    }
    // The raw option leaves the stream undecoded, so the output is the JBIG2 data as they sit in
    // the file and can be wrapped in a new document. That document names no /JBIG2Globals, so the
    // sample that depends on shared globals could not be reused this way.
    CommandResult raw = ::Run("qpdf --show-object=5 --raw-stream-data " + ShellQuote(data + "jbig2_generic.pdf"));
    ASSERT_EQ(raw.status, 0);
    const std::string keys = "/Width 600 /Height 300 /BitsPerComponent 1 /ColorSpace /DeviceGray ";
    // Only /Decode changes the outcome, from photometric 0 to 1. An outer Flate or ASCIIHex step
    // must leave compression, photometric and description as they are for the bare data.
    ExpectRight({
        {"/Decode [1 0]: 1 bits white", ImageDocument(keys + "/Filter /JBIG2Decode /Decode [1 0]", raw.output), 1, 1,
         "JBIG2 data decoded"},
        {"behind Flate", ImageDocument(keys + "/Filter [/FlateDecode /JBIG2Decode]", Deflate(raw.output)), 1, 0, "JBIG2 data decoded"},
        {"behind ASCIIHex", ImageDocument(keys + "/Filter [/AHx /JBIG2Decode]", Hex(raw.output)), 1, 0, "JBIG2 data decoded"},
    });
}

TEST(ImageKinds, CcittVariantsReadAsPopplerReadsThem) {
    TempDir dir;
    // A width of 203 is no multiple of 8: a row takes 26 bytes with 5 bits of padding, so mistakes
    // about row ends show up.
    const Raster page = FaxPage(203, 61);
    // All strips go through the same page.tif. That works because each call returns the coded data
    // as a string before the next one overwrites the file.
    auto strip = [&](int compression, uint32_t options, int faxMode) {
        return FaxStrip(page, compression, options, faxMode, dir / "page.tif");
    };
    const std::string keys = "/Width 203 /Height 61 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode ";
    const std::string g4 = strip(COMPRESSION_CCITTFAX4, 0, -1);
    const std::string g3eol = strip(COMPRESSION_CCITTFAX3, 0, -1);
    // With fill bits, zeros are put in before each end-of-line code so that the code ends on a
    // byte boundary. This is the stream the /EncodedByteAlign case with end-of-line codes needs.
    const std::string g3fill = strip(COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS, -1);
    // These modes drop both the end-of-line codes and the closing return-to-control, leaving bare
    // rows that begin anywhere within a byte. Compare rle below, whose rows begin on byte
    // boundaries.
    const std::string g3noEol = strip(COMPRESSION_CCITTFAX3, 0, FAXMODE_NOEOL | FAXMODE_NORTC);
    const std::string rle = strip(COMPRESSION_CCITTRLE, 0, -1);
    // Half a page as rows of twice its width (whole bytes): a filter's rows
    // are bytes, read on as the image's rows.
    const Raster half = FaxPage(200, 61);
    // Row y of the wide raster holds rows 2y and 2y + 1 of the half page side by side: x = 250, y
    // = 3 takes column 50 of row 7. As 61 is odd, the right half of the last wide row would be row
    // 61, which does not exist, and is left white.
    const Raster doubleWide = MakeRaster(400, 31, 1, 1, [&](int32_t x, int32_t y, int32_t) -> uint32_t {
        int32_t row = 2 * y + x / 200;
        return row < 61 ? half.At(x % 200, row) : 0;
    });
    const std::string wide = FaxStrip(doubleWide, COMPRESSION_CCITTFAX4, 0, -1, dir / "wide.tif");
    // Stops here if a strip could not be made; the cases below would otherwise be judged on empty
    // data and blame the reader.
    ASSERT_FALSE(g4.empty() || g3eol.empty() || g3fill.empty() || g3noEol.empty() || rle.empty() || wide.empty());
    // The expected photometric follows what a coded black ends up as. Plain data give 0, a palette
    // of white then black gives 1, and in the last case /BlackIs1 and /Decode [1 0] cancel out, so
    // it is 0 again with the Group 4 data still carried as stored.
    ExpectRight({
        // Carried as stored: Group 3 with end-of-line codes, with fill bits,
        // two-dimensional; byte-aligned one-dimensional rows as TIFF's
        // modified Huffman (Compression 2).
        {"G3 with end-of-line codes", ImageDocument(keys + "/DecodeParms <</K 0 /Columns 203 /EndOfLine true>>", g3eol), 3, 0, ""},
        {"G3, end-of-line codes /EndOfLine does not mention", ImageDocument(keys + "/DecodeParms <</K 0 /Columns 203>>", g3eol), 3, 0, ""},
        {"G3 with fill bits", ImageDocument(keys + "/DecodeParms <</K 0 /Columns 203 /EndOfLine true /EncodedByteAlign true>>", g3fill),
         3, 0, ""},
        {"G3 byte-aligned without end-of-line codes", ImageDocument(keys + "/DecodeParms <</K 0 /Columns 203 /EncodedByteAlign true>>", rle),
         2, 0, ""},
        // Decoded: rows without end-of-line codes, /Columns other than the
        // width, /Rows ending the data, a palette that turns them over.
        {"G3 without end-of-line codes", ImageDocument(keys + "/DecodeParms <</K 0 /Columns 203>>", g3noEol), 1, 0,
         "CCITT data decoded"},
        {"/Columns twice the width", ImageDocument("/Width 200 /Height 61 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                                                   "/DecodeParms <</K -1 /Columns 400 /Rows 31>>", wide), 1, 0, "CCITT data decoded"},
        {"/Rows shorter than the image", ImageDocument(keys + "/DecodeParms <</K -1 /Columns 203 /Rows 40 /EndOfBlock false>>", g4), 1, 0,
         "only 40 of its 61 rows are in its data"},
        // The palette [white black] makes a codec's black white: MinIsBlack.
        {"G4 under [/Indexed /DeviceGray 1 <ff00>]",
         ImageDocument("/Width 203 /Height 61 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceGray 1 <ff00>] /Filter /CCITTFaxDecode "
                       "/DecodeParms <</K -1 /Columns 203>>", g4), 4, 1, ""},
        {"G4 under [/Indexed /DeviceRGB 1 <ffffff000000>]",
         ImageDocument("/Width 203 /Height 61 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <ffffff000000>] /Filter /CCITTFaxDecode "
                       "/DecodeParms <</K -1 /Columns 203>>", g4), 4, 1, ""},
        {"G4 with /BlackIs1 under /Decode [1 0]", ImageDocument(keys + "/Decode [1 0] /DecodeParms <</K -1 /Columns 203 /BlackIs1 true>>", g4),
         4, 0, ""},
    });
}

// A palette of colours under 1-bit CCITT data: decoded, delivered as the
// palette's indices with the palette.
TEST(ImageKinds, CcittUnderAColouredPaletteDeliversItsIndices) {
    TempDir dir;
    const Raster page = FaxPage(64, 20);
    const std::string g4 = FaxStrip(page, COMPRESSION_CCITTFAX4, 0, -1, dir / "page.tif");
    MemoryDoc doc(ImageDocument("/Width 64 /Height 20 /BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <ff0000 0000ff>] "
                                "/Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns 64>>",
                                g4));
    ASSERT_EQ(doc.Open(), 0);
    PdfPage *p = doc.Page(1);
    ASSERT_NE(p, nullptr) << DriverReason(doc.handle());
    PageTagValues t = ReadPageTags(p);
    EXPECT_EQ(t.compression, 1);
    EXPECT_EQ(t.photometric, 3);
    ASSERT_EQ(t.colorMap.size(), 6u);
    // TIFF stores a colour map as all reds, then all greens, then all blues, in 16 bits. Red and
    // blue therefore become 65535 0, then 0 0, then 0 65535, each 8-bit 255 widened to 65535.
    EXPECT_EQ(t.colorMap, (std::vector<int64_t>{65535, 0, 0, 0, 0, 65535}));
    // A coded black is sample 0: index 0, red.
    Bytes indices = PackRows(page);
    // The raster has 1 for black, while CCITT data without /BlackIs1 decode black to 0, so all
    // bits are turned over. At width 64 a row is exactly 8 bytes, with no padding bits that would
    // be turned over too.
    for (uint8_t &b : indices) b = uint8_t(~b);
    Bytes data = ReadPageData(doc.handle(), p, 100);
    ASSERT_EQ(data.size(), indices.size());
    // Compares pixel by pixel so that a failure names its place. Pixel (10, 2) is in byte 2 * 8 +
    // 1 = 17, at bit 7 - 2 = 5, as the leftmost pixel is the highest bit.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(data[size_t(y) * 8 + size_t(x / 8)] >> (7 - x % 8) & 1, indices[size_t(y) * 8 + size_t(x / 8)] >> (7 - x % 8) & 1)
                << x << ", " << y;
    Driver().ZorArePageClose(p);
}

TEST(ImageKinds, CcittVariantsLibtiffDoesNotReadAreRefusedWithTheirCause) {
    TempDir dir;
    const Raster page = FaxPage(203, 61);
    // Both cases carry the same plain Group 4 data; they differ in /DecodeParms alone. A negative
    // /K means Group 4 and a positive one mixed one- and two-dimensional Group 3.
    const std::string g4 = FaxStrip(page, COMPRESSION_CCITTFAX4, 0, -1, dir / "page.tif");
    const std::string keys = "/Width 203 /Height 61 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode ";
    struct Case {
        std::string document;
        const char *reason;
    } cases[] = {
        {ImageDocument(keys + "/DecodeParms <</K -1 /Columns 203 /EncodedByteAlign true>>", g4),
         "its CCITT Group 4 data aligned to bytes (/EncodedByteAlign) are not read"},
        {ImageDocument(keys + "/DecodeParms <</K 2 /Columns 203>>", g4),
         "its two-dimensional CCITT Group 3 data without end-of-line codes are not read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryDoc doc(c.document);
        ASSERT_EQ(doc.Open(), 0);
        // The refusal has to come when the page is opened, before any data are read: a null page,
        // the status, and a reason that the driver puts behind the page number.
        int32_t status = 0;
        EXPECT_EQ(doc.Page(1, &status), nullptr);
        EXPECT_EQ(status, ERR_BAD_FORMAT);
        EXPECT_EQ(DriverReason(doc.handle()), std::string("page 1: ") + c.reason);
    }
}

// ---------------------------------------------------------------------------
// JPEG and JPEG 2000 behind other filters: the outer filters removed, the
// codestream delivered unchanged, as poppler extracts it.

TEST(ImageKinds, JpegAndJpeg2000BehindOtherFiltersComeOutAsCoded) {
    if (!HaveTool("opj_compress") || !HaveTool("cjpeg")) GTEST_SKIP() << "needs opj_compress and cjpeg";
    TempDir dir;
    // The factors keep the samples within 8 bits for 100 x 60 pixels: red reaches 198, green 236
    // and blue 158.
    Raster rgb = MakeRaster(100, 60, 3, 8, [](int32_t x, int32_t y, int32_t c) { return uint32_t(c == 0 ? x * 2 : c == 1 ? y * 4 : x + y); });
    WritePnm(dir / "rgb.ppm", rgb);
    ASSERT_EQ(::Run("cd " + ShellQuote(dir.path()) + " && opj_compress -i rgb.ppm -o rgb.jp2 >/dev/null").status, 0);
    const std::string jp2 = ReadText(dir / "rgb.jp2");
    const std::string jpeg = Text(CjpegFile(rgb, dir.path(), "-quality 80"));
    const std::string rgbKeys = "/Width 100 /Height 60 /BitsPerComponent 8 /ColorSpace /DeviceRGB ";
    // A JPX image may leave out colour space and bit depth, since the JPEG 2000 data state them;
    // the JPEG cases need both keys.
    const std::string jpxKeys = "/Width 100 /Height 60 ";
    // Filters are listed in the order of decoding, so the encoders nest the other way round:
    // Hex(LzwCompress(jp2)) is undone by ASCIIHexDecode first and LZWDecode second, which leaves
    // the JPEG 2000 data for JPXDecode.
    ExpectRight({
        {"JPX behind ASCIIHex and LZW", ImageDocument(jpxKeys + "/Filter [/ASCIIHexDecode /LZWDecode /JPXDecode]", Hex(LzwCompress(jp2))),
         34712, 2, ""},
        {"JPX behind Flate", ImageDocument(jpxKeys + "/Filter [/FlateDecode /JPXDecode]", Deflate(jp2)), 34712, 2, ""},
        {"DCT behind ASCIIHex and LZW", ImageDocument(rgbKeys + "/Filter [/AHx /LZW /DCT]", Hex(LzwCompress(jpeg))), 6, 120, ""},
        {"DCT behind ASCIIHex and Flate", ImageDocument(rgbKeys + "/Filter [/AHx /Fl /DCT]", Hex(Deflate(jpeg))), 6, 120, ""},
    });
}

// ---------------------------------------------------------------------------
// Every image of a page, counted and opened; images an annotation draws and
// an inline image without EI are the page's.

TEST(ImageKinds, ImagesAreCountedAndOpenedInTheOrderTheyAreDrawn) {
    const std::string grey = "/Type /XObject /Subtype /Image /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    // Content draws A (2 x 1) twice and B (4 x 2, with a soft mask); a form
    // draws an inline image; an annotation draws C; a hidden one draws D.
    PdfText pdf;
    // Writes /Length from the data themselves, so a stream can be edited below without its length
    // going wrong.
    auto stream = [&pdf](int n, const std::string &dict, const std::string &data) {
        pdf.Stream(n, dict + " /Length " + std::to_string(data.size()), data);
    };
    pdf.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    pdf.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    pdf.Object(3, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] /Resources <</XObject <</A 5 0 R /B 6 0 R /F 8 0 R>>>> "
                  "/Contents 4 0 R /Annots [10 0 R 11 0 R]>>");
    // Draws A, B, the form F and A again. With B's soft mask listed right after B, and the
    // annotations after the content, the order to expect is A, B, mask, inline image, A, C.
    stream(4, "", "/A Do q 72 0 0 36 0 0 cm /B Do Q /F Do /A Do");
    stream(5, grey + "/Width 2 /Height 1", "ab");
    stream(6, grey + "/Width 4 /Height 2 /SMask 7 0 R", "BBBBBBBB");
    stream(7, grey + "/Width 4 /Height 2", "SSSSSSSS");
    stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "BI /W 3 /H 1 /BPC 8 /CS /G ID iii EI");
    stream(9, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</XObject <</C 12 0 R>>>>",
               "q 10 0 0 10 0 0 cm /C Do Q");
    pdf.Object(10, "<</Type /Annot /Subtype /Stamp /Rect [0 0 20 20] /AP <</N 9 0 R>>>>");
    // Flag value 2 is an annotation's Hidden bit, so its image D must not be counted.
    pdf.Object(11, "<</Type /Annot /Subtype /Stamp /F 2 /Rect [0 0 20 20] /AP <</N 13 0 R>>>>");
    stream(12, grey + "/Width 1 /Height 3", "ccc");
    stream(13, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources <</XObject <</D 14 0 R>>>>", "/D Do Q");
    stream(14, grey + "/Width 1 /Height 1", "d");
    MemoryDoc doc(pdf.Finish(1));
    ASSERT_EQ(doc.Open(), 0);
    // Six: an image drawn twice counts twice, and a soft mask counts as an image of its own. An
    // ASSERT, because the loop below opens six indices.
    ASSERT_EQ(ImageCount(doc.handle(), 1), 6) << DriverReason(doc.handle());
    // The description of the mask counts images from 1: its "image 2" is B, which is opened with
    // index 1.
    const struct {
        int64_t width, height;
        const char *data;
        const char *description;
    } images[] = {
        {2, 1, "ab", ""},
        {4, 2, "BBBBBBBB", "its soft mask (/SMask) is left out"},
        {4, 2, "SSSSSSSS", "the soft mask (/SMask) of image 2"},
        {3, 1, "iii", ""},
        {2, 1, "ab", ""},
        {1, 3, "ccc", "drawn by an annotation's appearance"},
    };
    for (int32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        int32_t status = 0;
        PdfPage *image = OpenImage(doc.handle(), 1, k, &status);
        ASSERT_NE(image, nullptr) << status << ": " << DriverReason(doc.handle());
        PageTagValues t = ReadPageTags(image);
        EXPECT_EQ(t.width, images[k].width);
        EXPECT_EQ(t.length, images[k].height);
        EXPECT_EQ(t.description, images[k].description);
        EXPECT_EQ(Text(ReadPageData(doc.handle(), image, 3)), images[k].data);
        Driver().ZorArePageClose(image);
    }
    // The page opens as its largest image, and says what else it draws.
    PdfPage *main = doc.Page(1);
    ASSERT_NE(main, nullptr);
    // Five and not six, because the soft mask is mentioned separately as left out. B is delivered:
    // its 4 x 2 pixels are the most, and the mask of equal size does not displace it.
    EXPECT_EQ(ReadPageTags(main).description, "5 images, the largest delivered; its soft mask (/SMask) is left out");
    Driver().ZorArePageClose(main);
    // Indices and pages outside the document's.
    int32_t status = 0;
    // Index 6 is the first one past the end, as the six images have indices 0 to 5. The reason
    // repeats the index as it was passed, counted from 0.
    EXPECT_EQ(OpenImage(doc.handle(), 1, 6, &status), nullptr);
    EXPECT_EQ(status, ERR_NO_PAGE);
    EXPECT_EQ(DriverReason(doc.handle()), "page 1, image 6: the page holds 6 images; there is no image 6");
    // The code kept on the handle must be the same as the one the failed call returned.
    EXPECT_EQ(Driver().ZorAreError(doc.handle()), ERR_NO_PAGE);
    EXPECT_EQ(OpenImage(doc.handle(), 2, 0, &status), nullptr);
    EXPECT_EQ(status, ERR_NO_PAGE);
    EXPECT_EQ(ImageCount(doc.handle(), 2), ERR_NO_PAGE);
    EXPECT_EQ(DriverReason(doc.handle()), "page 2: the document has 1 pages");
}

TEST(ImageKinds, PagesOnceTextButNoImageDeliverTheirImage) {
    const std::string grey8(8, '\x40');
    // Objects given to OnePageDocument are numbered from 5, so in the first two documents 5 is the
    // form, 6 the annotation and 7 the image. In the second, /Off leads to the empty form 8, so an
    // image is found only if /AS is followed to /On.
    struct Case {
        const char *name;
        std::string document;
        const char *description;
    } cases[] = {
        {"an image in a widget's appearance",
         OnePageDocument({"/MediaBox [0 0 72 36] /Annots [6 0 R]", "/Font <<>>", {"", "BT (Name:) Tj ET"}},
                         {{"/Type /XObject /Subtype /Form /BBox [0 0 4 2] /Resources <</XObject <</I 7 0 R>>>>", "4 0 0 2 0 0 cm /I Do"},
                          PlainObject("<</Type /Annot /Subtype /Widget /FT /Sig /Rect [10 10 50 30] /AP <</N 5 0 R>>>>"),
                          {"/Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", grey8}}),
         "also text; drawn by an annotation's appearance"},
        {"an appearance chosen by /AS",
         OnePageDocument({"/MediaBox [0 0 72 36] /Annots [6 0 R]", "", {"", ""}},
                         {{"/Type /XObject /Subtype /Form /BBox [0 0 4 2] /Resources <</XObject <</I 7 0 R>>>>", "4 0 0 2 0 0 cm /I Do"},
                          PlainObject("<</Type /Annot /Subtype /Widget /Rect [10 10 50 30] /AS /On /AP <</N <</Off 8 0 R /On 5 0 R>>>>>>"),
                          {"/Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", grey8},
                          {"/Type /XObject /Subtype /Form /BBox [0 0 4 2]", ""}}),
         "drawn by an annotation's appearance"},
        {"an inline image the content ends in",
         OnePageDocument({"/MediaBox [0 0 72 36]", "", {"", "q 72 0 0 36 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G ID " + grey8}}, {}),
         "its inline image has no EI: its data run to the end of the content"},
        {"an inline Flate image the content ends in",
         OnePageDocument({"/MediaBox [0 0 72 36]", "", {"", "q 72 0 0 36 0 0 cm BI /W 4 /H 2 /BPC 8 /CS /G /F /Fl ID " + Deflate(grey8)}}, {}),
         "its inline image has no EI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDoc doc(c.document);
        ASSERT_EQ(doc.Open(), 0);
        PdfPage *page = doc.Page(1);
        ASSERT_NE(page, nullptr) << DriverReason(doc.handle());
        PageTagValues t = ReadPageTags(page);
        EXPECT_EQ(t.width, 4);
        EXPECT_NE(t.description.find(c.description), std::string::npos) << t.description;
        Bytes data = ReadPageData(doc.handle(), page, 5);
        // Only the Flate case arrives compressed. After this step all cases must give the same
        // eight grey bytes, which shows that the end of the unclosed inline data was found
        // correctly.
        if (t.compression == 8) data = Inflate(data);
        EXPECT_EQ(Text(data), grey8);
        Driver().ZorArePageClose(page);
    }
}

// ---------------------------------------------------------------------------
// Flate data passed through that end before the image's last row: every
// byte is delivered, and the read that finds their end fails, saying how
// many rows they hold; whole data end as ever.

TEST(ImageKinds, FlateDataThatEndEarlyFailTheReadThatEndsThem) {
    std::string rows;
    // The values wrap round at 256, giving 1200 bytes in which a shifted or lost piece would show.
    for (int i = 0; i < 40 * 30; ++i) rows += char(i * 7);
    const std::string keys = "/Width 40 /Height 30 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    // The two short cases fail differently. The second is a complete stream of 497 bytes: 12 rows
    // of 40 and 17 bytes over, which do not count as a row. The third is a stream cut at 200
    // bytes, so its reason stops before the number of rows, which depends on the compressor. It
    // needs Deflate(rows) to be longer than 200 bytes, or substr would cut nothing.
    struct Case {
        const char *name;
        std::string flate;
        int32_t end;
        const char *reason;
    } cases[] = {
        {"whole", Deflate(rows), ERR_END_OF_DATA, ""},
        {"12 rows of 30", Deflate(rows.substr(0, 40 * 12 + 17)), ERR_BAD_FORMAT,
         "page 1: its Flate data end after 12 of its 30 rows, which no TIFF reader takes as a whole image"},
        {"cut in the middle of the stream", Deflate(rows).substr(0, 200), ERR_BAD_FORMAT, "page 1: its Flate data end after"},
    };
    // As stored, and behind an ASCIIHex encoding that is removed as the data are read.
    struct Wrap {
        const char *filter;
        // A plain function pointer is enough here as long as the lambdas capture nothing.
        std::string (*store)(const std::string &);
    } wraps[] = {
        {"/Filter /FlateDecode", [](const std::string &f) { return f; }},
        {"/Filter [/ASCIIHexDecode /FlateDecode]", [](const std::string &f) { return Hex(f); }},
    };
    for (const Wrap &w : wraps)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.filter);
            MemoryDoc doc(ImageDocument(keys + w.filter, w.store(c.flate)));
            ASSERT_EQ(doc.Open(), 0);
            PdfPage *page = doc.Page(1);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(ReadPageTags(page).compression, 8);
            // The large piece can take all the data in one read, while 7 bytes spread them over
            // many. The end must be reported alike in both.
            for (int32_t piece : {100000, 7}) {
                // Takes the page back to its start, so that the second round reads the same data
                // again after the first has run into the end or the failure.
                Driver().ZorArePageReset(page);
                int32_t end = 0;
                // Compared with the Flate data, not the rows: they are passed through still
                // compressed, with only the ASCIIHex step removed. The whole text is expected even
                // when the read ends in an error.
                EXPECT_EQ(Text(ReadPageData(doc.handle(), page, piece, &end)), c.flate);
                EXPECT_EQ(end, c.end);
                if (*c.reason) {
                    // rfind with position 0 looks at the start only, so this tests that the reason
                    // begins with the stated text. The rest is left open for the cut stream.
                    EXPECT_EQ(DriverReason(doc.handle()).rfind(c.reason, 0), 0u) << DriverReason(doc.handle());
                }
            }
            Driver().ZorArePageClose(page);
        }
}

// ---------------------------------------------------------------------------
// Reasons name what is there.

TEST(ImageKinds, RefusalsNameWhatIsThere) {
    const std::string keys = "/Width 4 /Height 2 /BitsPerComponent 8 ";
    // The image data are mere stubs such as ab, so each expected reason must come from the
    // dictionary and the objects it refers to. In the last two cases 6 0 R is the extra object: a
    // tint function, and a string where a stream is called for.
    struct Case {
        std::string document;
        const char *reason;
    } cases[] = {
        {ImageDocument(keys + "/ColorSpace [/Indexed /Pattern 1 <0000>]", "ab"),
         "page 1: the image's colour space is Pattern, which is not read"},
        {ImageDocument(keys + "/ColorSpace [/Indexed [/Indexed /DeviceRGB 1 <000000ffffff>] 1 <0001>]", "ab"),
         "page 1: its palette's base is itself a palette"},
        {ImageDocument(keys + "/ColorSpace [/Indexed /DeviceCMYK 1 <00000000ffffffff>] /Filter /DCTDecode", "ab"),
         "page 1: its samples need decoding, which its filter DCTDecode does not allow"},
        {ImageDocument(keys + "/ColorSpace [/Lab <</WhitePoint [0.95 1 1.09]>>] /Filter /DCTDecode", "ab"),
         "page 1: its L*a*b* samples are JPEG-compressed, which TIFF's CIELab cannot carry as stored"},
        {ImageDocument("/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace [/Separation /Spot /DeviceGray 6 0 R] /Filter /JBIG2Decode",
                       "jb2", {PlainObject("<</FunctionType 2 /Domain [0 1] /N 1>>")}),
         "page 1: its 1-bit data are in the colour space /Separation (Spot), which is not read with them"},
        {ImageDocument("/Width 4 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode "
                       "/DecodeParms <</JBIG2Globals 6 0 R>>", "jb2", {PlainObject("(not a stream)")}),
         "page 1: its /JBIG2Globals stream cannot be read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryDoc doc(c.document);
        ASSERT_EQ(doc.Open(), 0);
        int32_t status = 0;
        EXPECT_EQ(doc.Page(1, &status), nullptr);
        EXPECT_EQ(status, ERR_BAD_FORMAT);
        // The whole reason is compared, page number included, so a change in the driver's wording
        // has to be made here as well.
        EXPECT_EQ(DriverReason(doc.handle()), c.reason);
    }
}

} // namespace
