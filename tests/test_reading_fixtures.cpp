// Reading small hand-made documents through the test host: inline images in
// LZW-compressed and plain content streams, transport- and run-length-encoded
// image data, orientation from the content matrix, stream lengths, CCITT
// parameters, encoded palettes, and the documents the reader refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes &b) { return std::string(b.begin(), b.end()); }

// A document opened in memory and its first page.
struct Opened {
    std::unique_ptr<MemoryDoc> doc;
    PdfPage *page = nullptr;
    int32_t status = 0; // of the page open

    explicit Opened(const std::string &bytes) : doc(std::make_unique<MemoryDoc>(bytes)) {
        int32_t open = doc->Open();
        EXPECT_EQ(open, 0) << "the document opens";
        if (open == 0) page = doc->Page(1, &status);
    }
    ~Opened() {
        if (page) Driver().ZorArePageClose(page);
    }
    Bytes Read(int32_t piece, int32_t *end = nullptr) { return ReadPageData(doc->handle(), page, piece, end); }
    int32_t Error() const { return doc->doc().Error(); }
};

// A page whose image XObject (object 5) has these keys and data, followed by
// the further objects (6 on).
std::string ImageDocument(const std::string &keys, const std::string &data, std::vector<PdfObject> more = {},
                          ImagePage page = {}) {
    more.insert(more.begin(), PdfObject{"/Type /XObject /Subtype /Image " + keys, data});
    return OnePageDocument(page, more);
}

const std::string Grey8 = "/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray ";

// Reads the page whole and in pieces of 1, 7 and 4096 bytes, and after
// ZorArePageReset at the start, in the middle and at the end: always expected.
void ExpectData(Opened &o, const Bytes &expected) {
    ASSERT_NE(o.page, nullptr) << "page open status " << o.status;
    for (int32_t piece : {int32_t(expected.size() + 16), 1, 7, 4096}) {
        EXPECT_EQ(Driver().ZorArePageReset(o.page), 0);
        int32_t end = 0;
        EXPECT_EQ(o.Read(piece, &end), expected) << "pieces of " << piece;
        EXPECT_EQ(end, ERR_END_OF_DATA);
    }
    Driver().ZorArePageReset(o.page);
    Bytes some(expected.size() / 2 + 1);
    int32_t n = Driver().ZorArePageRead(o.page, some.data(), int32_t(expected.size() / 2));
    EXPECT_GE(n, 0);
    Driver().ZorArePageReset(o.page);
    EXPECT_EQ(o.Read(3), expected) << "after a reset in the middle";
}

// ----------------------------------------------------------------------------
// Inline images in an LZW-compressed content stream: the data are served from
// the decoded content.

std::string LzwInlineDocument(const std::string &dict, const Bytes &data, const std::string &contentKeys = "",
                              const std::string &tail = "\nEI Q\n") {
    std::string text = "q 64 0 0 10 0 0 cm BI " + dict + " ID " + S(data) + tail;
    ImagePage page;
    page.resources = "";
    page.content = {"/Filter /LZWDecode" + contentKeys, LzwCompress(text)};
    return OnePageDocument(page, {});
}

Bytes Noise(size_t size) {
    Bytes out(size);
    uint32_t x = 12345;
    for (uint8_t &b : out) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    return out;
}

// Rows that LZW compresses well, so that the decoded data outweigh the stream.
Bytes Rows(size_t rowBytes, size_t rows, uint8_t first) {
    Bytes data;
    for (size_t r = 0; r < rows; ++r)
        for (size_t i = 0; i < rowBytes; ++i) data.push_back(uint8_t(i == 0 ? first : (r % 3) * 0x11));
    return data;
}

TEST(InlineLzw, ServedFromTheDecodedContent) {
    struct Case {
        const char *dict;
        size_t rowBytes, rows;
        int64_t width, bits, photometric;
        const char *why;
    } cases[] = {
        // DeviceGray's 0 is black: MinIsBlack, also for one bit.
        {"/W 64 /H 10 /BPC 1 /CS /G", 8, 10, 64, 1, 1, "64 / 8 x 10 = 80 bytes"},
        {"/W 65 /H 10 /BPC 1 /CS /G", 9, 10, 65, 1, 1, "rows of 65 pixels take 9 bytes each"},
        {"/W 20 /H 6 /BPC 8 /CS /G", 20, 6, 20, 8, 1, "8-bit rows: a byte a pixel"},
        {"/W 30 /H 6 /BPC 4 /CS /DeviceGray", 15, 6, 30, 4, 1, "4-bit rows"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The data begin with a space byte, which belongs to the image.
        Bytes data = Rows(c.rowBytes, c.rows, ' ');
        Opened o(LzwInlineDocument(c.dict, data, "", "\nEI Q\n" + std::string(200, '%')));
        ASSERT_NE(o.page, nullptr) << o.status;
        PageTagValues tags = ReadPageTags(o.page);
        EXPECT_EQ(tags.width, c.width);
        EXPECT_EQ(tags.length, int64_t(c.rows));
        EXPECT_EQ(tags.bits, c.bits);
        EXPECT_EQ(tags.samples, 1);
        EXPECT_EQ(tags.compression, 1);
        EXPECT_EQ(tags.photometric, c.photometric);
        // Drawn 64 points wide: the resolution follows the placed size.
        EXPECT_EQ(tags.xResolution, (std::vector<int64_t>{std::lround(double(c.width) * 72 / 64), 1}));
        ExpectData(o, data);
    }
}

// What the reader once refused in an LZW-compressed content stream and now
// reads: colour, image filters, full key names, long content, a mended length.
TEST(InlineLzw, WiderImagesRead) {
    Bytes data = Rows(8, 10, 0);
    struct Case {
        std::string document;
        int64_t samples, compression;
        size_t bytes;
        const char *why;
    } cases[] = {
        {LzwInlineDocument("/W 64 /H 10 /BPC 8 /CS /RGB", Rows(192, 10, 0)), 3, 1, 1920, "three samples"},
        {LzwInlineDocument("/W 64 /H 10 /BPC 1 /CS /G /F /CCF", data), 1, 3, 80, "an image filter (K 0: Group 3)"},
        {LzwInlineDocument("/Width 64 /Height 10 /BitsPerComponent 1 /ColorSpace /G", data), 1, 1, 80, "full key names"},
        {LzwInlineDocument("/W 64 /H 10 /BPC 1 /CS /G", Bytes(17000, 0)), 1, 1, 80, "more than 16384 decoded bytes"},
        {LzwInlineDocument("/W 64 /H 10 /BPC 1 /CS /G", Noise(80)), 1, 1, 80, "less decoded after ID than stored"},
        {LzwInlineDocument("/W 64 /H 10 /BPC 1 /CS /G", data, " /Length 2000000000"), 1, 1, 80,
         "a length far past the end: mended"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Opened o(c.document);
        ASSERT_NE(o.page, nullptr) << o.status;
        PageTagValues tags = ReadPageTags(o.page);
        EXPECT_EQ(tags.samples, c.samples);
        EXPECT_EQ(tags.compression, c.compression);
        int32_t end = 0;
        Bytes read = o.Read(1000, &end);
        if (c.compression == 1) {
            EXPECT_EQ(read.size(), c.bytes);
        }
        EXPECT_EQ(end, ERR_END_OF_DATA);
    }
    // Data that are not what their transport filter says read by the page
    // reader's rule for every stream: a byte that is neither a hex digit
    // nor white space counts as a digit of its own 8-bit code.
    Opened o(LzwInlineDocument("/W 64 /H 10 /BPC 1 /CS /G /F /AHx", data));
    Bytes digits;
    for (uint8_t b : data)
        if (b != 0) digits.push_back(b); // NUL is white space; every other byte here is 0x11 or 0x22
    Bytes expected;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) expected.push_back(uint8_t((digits[i] << 4) | digits[i + 1]));
    ExpectData(o, expected);
}

// ----------------------------------------------------------------------------
// Inline images in a plain content stream: the data stay in the document and
// end before the "EI" that closes them.

std::string PlainInlineDocument(const std::string &dict, const std::string &data) {
    ImagePage page;
    page.resources = "";
    page.content = {"", "q 4 0 0 3 0 0 cm\nBI /W 4 /H 3 /BPC 8 /CS /G " + dict + " ID\n" + data + "\nEI Q"};
    return OnePageDocument(page, {});
}

TEST(InlinePlain, EncodedData) {
    struct Case {
        const char *dict;
        std::string data;
        Bytes expected;
        int64_t compression;
    } cases[] = {
        {"/F /AHx", "48656C6C 6F20776F 726C6421>", B("Hello world!"), 1},
        {"/Filter /ASCIIHexDecode", "48 65\n6c>", B("Hel"), 1},
        {"/F /A85", "87cURD]j7BEbo80~>", B("Hello world!"), 1},
        {"/F [/A85 /RL]", "!b#PJrciq~>", B("abcxxx"), 1},
        {"/F /RL", std::string("\x02" "abc" "\xFE" "x" "\x80", 7), B("abcxxx"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        Opened o(PlainInlineDocument(c.dict, c.data));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).compression, c.compression);
        ExpectData(o, c.expected);
    }
}

TEST(InlinePlain, CompressedDataEndAtEI) {
    struct Case {
        const char *dict;
        int64_t compression;
    } cases[] = {
        {"/F /DCT", 6},
        // CCITT data are one bit (the later /BPC stands).
        {"/BPC 1 /F /CCF /DP <</K -1 /Columns 4>>", 4},
        {"/BPC 1 /F /CCF /DP <</K 0 /Columns 4>>", 3},
        {"/BPC 1 /F /CCF", 3}, // K is 0 when not given: Group 3
        {"/F /LZW", 5},
    };
    // The bytes begin with an end-of-line code, as Group 3 data TIFF carries do.
    const std::string data("\x00\x01\x03", 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        Opened o(PlainInlineDocument(c.dict, data));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).compression, c.compression);
        // The data end before the white space and "EI" that close them.
        EXPECT_EQ(o.Read(4096), B(data));
    }
}

// ----------------------------------------------------------------------------
// Image XObjects with encoded data.

TEST(EncodedImage, AsciiHex) {
    struct Case {
        std::string data;
        Bytes expected;
        const char *why;
    } cases[] = {
        {"48 65\r6c>", {0x48, 0x65, 0x6C}, "spaces and CRs skipped"},
        {"414>", {0x41, 0x40}, "a lone last digit"},
        {">", {}, "the end marker first"},
        {"4a4B\n6f\t6F\f20>\n", {0x4A, 0x4B, 0x6F, 0x6F, 0x20}, "cases and every white space"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Opened o(ImageDocument(Grey8 + "/Filter /ASCIIHexDecode", c.data));
        ASSERT_NE(o.page, nullptr) << o.status;
        PageTagValues tags = ReadPageTags(o.page);
        EXPECT_EQ(tags.compression, 1);
        EXPECT_EQ(tags.photometric, 1);
        ExpectData(o, c.expected);
    }
    // A lone digit and the marker: the call returns 2.
    Opened o(ImageDocument(Grey8 + "/Filter /ASCIIHexDecode", "414>"));
    uint8_t out[8];
    EXPECT_EQ(Driver().ZorArePageRead(o.page, out, 8), 2);
    EXPECT_EQ(Driver().ZorArePageRead(o.page, out, 8), -1);
    EXPECT_EQ(o.Error(), ERR_END_OF_DATA);
}

TEST(EncodedImage, Ascii85) {
    struct Case {
        std::string data;
        Bytes expected;
        const char *why;
    } cases[] = {
        {"z~>", {0, 0, 0, 0}, "z"},
        {"!!!!!~>", {0, 0, 0, 0}, "five !"},
        {"s8W-!~>", {0xFF, 0xFF, 0xFF, 0xFF}, "the largest group"},
        {"s8W-!rr~>", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "a final group of two r"},
        {"87cURD]j7BEb~>", B("Hello wor"), "a final group of 2"},
        {"87cURD]j7BEbo~>", B("Hello worl"), "a final group of 3"},
        {"87cURD]j7BEbo8~>", B("Hello world"), "a final group of 4"},
        {"87c\nURD ]j7\r\nBE\x80\xff" "bo80~>", B("Hello world!"), "breaks, spaces and high bytes"},
        {"87cURD]j7BEbo80~>\n", B("Hello world!"), "the marker and a line feed end the data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Opened o(ImageDocument(Grey8 + "/Filter /ASCII85Decode", c.data));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).compression, 1);
        ExpectData(o, c.expected);
    }
}

// Reads the page in pieces of several sizes, each time from the start: the
// same bytes, then the same failure, on this read and on the next.
void ExpectDataThenFailure(Opened &o, const Bytes &expected, int32_t status) {
    ASSERT_NE(o.page, nullptr) << "page open status " << o.status;
    for (int32_t piece : {4096, 1, 2, 3, 5, 7}) {
        EXPECT_EQ(Driver().ZorArePageReset(o.page), 0);
        int32_t end = 0;
        EXPECT_EQ(o.Read(piece, &end), expected) << "pieces of " << piece;
        EXPECT_EQ(end, status) << "pieces of " << piece;
        uint8_t out[8];
        EXPECT_EQ(Driver().ZorArePageRead(o.page, out, 8), -1) << "pieces of " << piece;
        EXPECT_EQ(o.Error(), status) << "the next read fails the same way";
    }
}

TEST(EncodedImage, Ascii85Faults) {
    // The bytes before a character that is no digit (or a "z" inside a
    // group) are delivered whatever the pieces; the reads from there fail.
    struct Case {
        std::string filter, data;
        Bytes expected;
        const char *why;
    } cases[] = {
        {"/ASCII85Decode", "87cUR87z~>", B("Hell"), "a z inside a group"},
        {"/ASCII85Decode", "87cURD]j7BE|bo80~>", B("Hello wo"), "a vertical bar"},
        {"/ASCII85Decode", "87cURD]j7BEbo80x~>", B("Hello world!"), "an x after the last group"},
        {"/ASCII85Decode", "87c\nURD ]j7\r\nB{Ebo80~>", B("Hello wo"), "a brace inside a broken group"},
        {"/ASCII85Decode", "v87cURD]j7BEbo80~>", {}, "no group before the fault"},
        {"[/ASCII85Decode /RunLengthDecode]", "!b#PJ}rciq~>", B("abc"), "run-length data: the literal before it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Opened o(ImageDocument(Grey8 + "/Filter " + c.filter, c.data));
        ExpectDataThenFailure(o, c.expected, ERR_BAD_FORMAT);
    }

    // Without the end marker in the last 50 bytes the page is refused.
    Opened missing(ImageDocument(Grey8 + "/Filter /ASCII85Decode", "87cURD]j7BEbo80" + std::string(60, ' ')));
    EXPECT_EQ(missing.status, ERR_BAD_FORMAT);
}

TEST(EncodedImage, RunLength) {
    const std::string data("\x02" "abc" "\xFE" "x" "\x80", 7);
    Opened o(ImageDocument(Grey8 + "/Filter /RunLengthDecode", data));
    ASSERT_NE(o.page, nullptr) << o.status;
    PageTagValues tags = ReadPageTags(o.page);
    EXPECT_EQ(tags.compression, 1);
    EXPECT_EQ(tags.photometric, 1) << "a document of another producer";
    ExpectData(o, B("abcxxx"));

    // Two bytes at a time: the literal and the run are carried over.
    Driver().ZorArePageReset(o.page);
    std::vector<int32_t> results;
    std::string got;
    char out[2];
    for (int i = 0; i < 5; ++i) {
        int32_t n = Driver().ZorArePageRead(o.page, out, 2);
        results.push_back(n);
        if (n > 0) got.append(out, size_t(n));
    }
    EXPECT_EQ(results, (std::vector<int32_t>{2, 2, 2, 0, -1}));
    EXPECT_EQ(got, "abcxxx");
    EXPECT_EQ(o.Error(), ERR_END_OF_DATA);

    // A run of 128 read 100 at a time, of an image of 128 bytes.
    const std::string grey128 = "/Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    Opened run(ImageDocument(grey128 + "/Filter /RunLengthDecode", std::string("\x81" "q" "\x80", 3)));
    Bytes buffer(100);
    EXPECT_EQ(Driver().ZorArePageRead(run.page, buffer.data(), 100), 100);
    EXPECT_EQ(Driver().ZorArePageRead(run.page, buffer.data(), 100), 28);
    EXPECT_EQ(Driver().ZorArePageRead(run.page, buffer.data(), 100), -1);
    EXPECT_EQ(run.Error(), ERR_END_OF_DATA);

    // Without the end byte the run that did not fit is still delivered.
    Opened open(ImageDocument(grey128 + "/Filter /RunLengthDecode", std::string("\x81" "q", 2)));
    ExpectData(open, Bytes(128, 'q'));

    // The data end with the image's samples: 4 x 3 bytes of the 128 the run
    // holds, however it is read; what lies past them is not read.
    Opened longer(ImageDocument(Grey8 + "/Filter /RunLengthDecode", std::string("\x81" "q" "\x81" "r" "\x80", 5)));
    ExpectData(longer, Bytes(12, 'q'));
}

TEST(EncodedImage, RunLengthUnderTransportEncodings) {
    Opened hex(ImageDocument(Grey8 + "/Filter [/ASCIIHexDecode /RunLengthDecode]", "02616263FE7880>"));
    ExpectData(hex, B("abcxxx"));
    Opened a85(ImageDocument(Grey8 + "/Filter [/ASCII85Decode /RunLengthDecode]", "!b#PJrciq~>"));
    ExpectData(a85, B("abcxxx"));
}

// Two run-length pages of one document, read alternately in small pieces;
// each image of 16 x 3 bytes holds its 44.
std::string TwoRunLengthPages(const std::string &first, const std::string &second) {
    PdfText doc;
    doc.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    doc.Object(2, "<</Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792]>>");
    int n = 3;
    for (const std::string *data : {&first, &second}) {
        doc.Object(n, "<</Type /Page /Parent 2 0 R /Resources <</XObject <</Im1 " + std::to_string(n + 2) +
                          " 0 R>>>> /Contents " + std::to_string(n + 1) + " 0 R>>");
        doc.Stream(n + 1, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
        doc.Stream(n + 2,
                   "/Type /XObject /Subtype /Image /Width 16 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                   "/Filter /RunLengthDecode /Length " +
                       std::to_string(data->size()),
                   *data);
        n += 3;
    }
    return doc.Finish(1);
}

TEST(EncodedImage, RunLengthPagesKeepTheirOwnCarry) {
    const std::string first("\xF0" "a" "\x09" "0123456789" "\xF0" "b" "\x80", 16);
    const std::string second("\xF0" "X" "\x04" "VWXYZ" "\xF0" "Y" "\x80", 11);
    const std::string expectFirst = std::string(17, 'a') + "0123456789" + std::string(17, 'b');
    const std::string expectSecond = std::string(17, 'X') + "VWXYZ" + std::string(17, 'Y');
    std::string bytes = TwoRunLengthPages(first, second);

    MemoryDoc doc(bytes);
    ASSERT_EQ(doc.Open(), 0);
    PdfPage *a = doc.Page(1);
    PdfPage *b = doc.Page(2);
    ASSERT_TRUE(a && b);
    std::string gotA, gotB;
    char out[3];
    for (int i = 0; i < 40; ++i) {
        int32_t n = Driver().ZorArePageRead(a, out, 3);
        if (n > 0) gotA.append(out, size_t(n));
        n = Driver().ZorArePageRead(b, out, 3);
        if (n > 0) gotB.append(out, size_t(n));
    }
    EXPECT_EQ(gotA, expectFirst);
    EXPECT_EQ(gotB, expectSecond);
    Driver().ZorArePageClose(a);
    // A page opened anew starts with nothing pending.
    PdfPage *again = doc.Page(2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(S(ReadPageData(doc.handle(), again, 5)), expectSecond);
    Driver().ZorArePageClose(again);
    Driver().ZorArePageClose(b);

    // The same on two threads, each with its own handle, many times over.
    std::vector<std::thread> threads;
    std::vector<std::string> results(2);
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            MemoryDoc own(bytes);
            if (own.Open() != 0) return;
            for (int round = 0; round < 200; ++round) {
                PdfPage *page = own.Page(t + 1);
                if (!page) return;
                std::string got = S(ReadPageData(own.handle(), page, 2 + round % 5));
                Driver().ZorArePageClose(page);
                if (got != (t == 0 ? expectFirst : expectSecond)) {
                    results[size_t(t)] = "round " + std::to_string(round) + ": " + got;
                    return;
                }
            }
            results[size_t(t)] = "ok";
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(results, (std::vector<std::string>{"ok", "ok"}));
}

// ----------------------------------------------------------------------------
// Orientation from the content stream's matrix.

// Where the stored rows and columns are shown, as a renderer (pdftoppm)
// shows the page.
TEST(Orientation, FromThePlacementMatrix) {
    struct Case {
        const char *matrix;
        int64_t orientation;
    } cases[] = {
        {"612 0 0 792 0 0", 1},
        {"612 -0 0 792 0 0", 1},          // a negative zero is zero
        {"-612 0 0 -792 612 792", 3},     // turned half round
        {"-612 0 0 792 612 0", 2},        // mirrored left to right
        {"612 0 0 -792 0 792", 4},        // flipped top to bottom
        {"0 -792 612 0 0 792", 6},        // turned a quarter clockwise
        {"0 792 -612 0 612 0", 8},        // a quarter counter-clockwise
        {"0 792 612 0 0 0", 7},           // turned a quarter and mirrored
        {"612.5 0 0 792.25 -3 -4", 1},    // the translation plays no part
        {"612 0 0\n-792 0 792", 4},       // a line break is white space like any other
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.matrix);
        ImagePage page;
        page.content = {"", std::string("q ") + c.matrix + " cm /Im1 Do Q"};
        Opened o(ImageDocument(Grey8, "123456789012", {}, page));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).orientation, c.orientation);
    }
}

// ----------------------------------------------------------------------------
// Page descriptions: lengths, media box and resolution, CCITT parameters,
// colour spaces, palettes.

TEST(Description, StreamLengths) {
    const std::string data = "abcdefghijkl";
    struct Case {
        std::string lengthKeys;
        std::vector<PdfObject> more;
        const char *why;
    } cases[] = {
        {"/Length 12", {}, "direct, then the dictionary's end"},
        {"/Length 6 0 R", {PlainObject("12")}, "indirect: the number after obj"},
        {"/Length 6 0 R", {PlainObject("\r\n12")}, "indirect, after line ends"},
        {"/Length 12 /Filter /RunLengthDecode /Decode [0 1]", {}, "direct, an R later in the dictionary"},
        {"/Length 12\n/ColorSpace2 /DeviceRGB", {}, "direct, RGB later"},
        {"/Length\n12", {}, "direct, after a line break"},
        {"/Length\r\n6 0 R", {PlainObject("12")}, "indirect, after a line break"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string keys = Grey8 + c.lengthKeys;
        bool runLength = c.lengthKeys.find("RunLength") != std::string::npos;
        std::string stored = runLength ? std::string("\x0B" "abcdefghijkl", 13) : data;
        if (runLength) keys.replace(keys.find("12"), 2, "13");
        Opened o(ImageDocument(keys, stored, c.more));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(o.Read(5), B(data));
    }
}

TEST(Description, MediaBoxAndResolution) {
    struct Case {
        const char *pageKeys;
        int64_t resolution;
    } cases[] = {
        {"/MediaBox [0 0 612 792]", 2550 * 72 / 612},
        // The image is drawn 612 points wide whatever the MediaBox: the
        // placed size gives the resolution.
        {"/MediaBox[ 0 0 306.5 396 ]", 300},
        {"", 300}, // no MediaBox here nor in the page tree
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pageKeys);
        ImagePage page;
        page.pageKeys = c.pageKeys;
        Opened o(ImageDocument("/Width 2550 /Height 3300 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                               "/Filter /CCITTFaxDecode /DecodeParms <</K -1 /Columns 2550>>",
                               "data", {}, page));
        ASSERT_NE(o.page, nullptr) << o.status;
        PageTagValues tags = ReadPageTags(o.page);
        EXPECT_EQ(tags.xResolution, (std::vector<int64_t>{c.resolution, 1}));
        EXPECT_EQ(tags.yResolution, tags.xResolution);
        EXPECT_EQ(tags.compression, 4);
        EXPECT_EQ(tags.photometric, 0);
    }
}

TEST(Description, CcittGroupFromK) {
    struct Case {
        const char *params;
        int64_t compression;
    } cases[] = {
        {"/DecodeParms <</K 0 /Columns 8 >>", 3}, // as the driver writes Group 3
        {"/DecodeParms <</K -1 /Columns 8 >>", 4},
        {"/DecodeParms << /K -1 /Columns 8 /Rows 2 >>", 4},
        {"/DecodeParms << /Columns 8 /K 0 >>", 3},
        {"/DecodeParms << /Columns 8 >>", 3}, // K is 0 when not given
        {"", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        Opened o(ImageDocument(std::string("/Width 8 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                           "/Filter /CCITTFaxDecode ") + c.params,
                               std::string("\x00\x01\x02", 3)));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).compression, c.compression);
        EXPECT_EQ(o.Read(4096), B(std::string("\x00\x01\x02", 3)));
    }
}

TEST(Description, ColourSpacesAndCompressions) {
    struct Case {
        std::string keys;
        int64_t samples, bits, compression, photometric;
    } cases[] = {
        {"/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode", 3, 8, 6, 120},
        {"/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode", 1, 8, 6, 1},
        {"/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /LZWDecode", 3, 8, 5, 2},
        {"/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 3, 8, 1, 2},
        {"/Width 4 /Height 3 /BitsPerComponent 1 /ColorSpace /DeviceGray", 1, 1, 1, 1}, // DeviceGray's 0 is black
        {"/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/ASCII85Decode /DCTDecode]", 3, 8,
         6, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        bool a85 = c.keys.find("ASCII85") != std::string::npos;
        Opened o(ImageDocument(c.keys, a85 ? "87cURD]j7BEbo80~>" : "Hello world!"));
        ASSERT_NE(o.page, nullptr) << o.status;
        PageTagValues tags = ReadPageTags(o.page);
        EXPECT_EQ(tags.samples, c.samples);
        EXPECT_EQ(tags.bits, c.bits);
        EXPECT_EQ(tags.compression, c.compression);
        EXPECT_EQ(tags.photometric, c.photometric);
        EXPECT_EQ(o.Read(4096), B("Hello world!"));
    }
}

std::string HexOf(const Bytes &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        out += i % 16 == 15 ? '\n' : ' ';
    }
    return out + ">";
}

TEST(Description, PaletteStoredAsAsciiHex) {
    for (int32_t bits : {8, 4}) {
        SCOPED_TRACE(bits);
        int32_t entries = bits == 8 ? 100 : 16;
        Bytes table;
        for (int32_t i = 0; i < entries; ++i)
            for (int32_t c = 0; c < 3; ++c) table.push_back(uint8_t(i * 2 + c * 70 + (c == 0 && i == 0 ? 10 : 0)));
        std::string hex = HexOf(table);
        Opened o(ImageDocument("/Width 4 /Height 3 /BitsPerComponent " + std::to_string(bits) +
                                   " /ColorSpace [/Indexed /DeviceRGB " + std::to_string(entries - 1) +
                                   " 6 0 R] /Filter /LZWDecode",
                               "lzw data", {PdfObject{"/Filter /ASCIIHexDecode", hex}}));
        ASSERT_NE(o.page, nullptr) << o.status;
        PageTagValues tags = ReadPageTags(o.page);
        EXPECT_EQ(tags.compression, 5);
        EXPECT_EQ(tags.photometric, 3);
        EXPECT_EQ(tags.samples, 1);
        size_t third = bits == 8 ? 256 : 16;
        ASSERT_EQ(tags.colorMap.size(), 3 * third);
        for (int32_t i = 0; i < entries; ++i)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_EQ(tags.colorMap[c * third + size_t(i)], table[size_t(i) * 3 + c] * 257) << i << " " << c;
        EXPECT_EQ(tags.fillOrder, 1);
        EXPECT_EQ(o.Read(3), B("lzw data")) << "the palette load leaves the page's data where they were";
    }
}

// ----------------------------------------------------------------------------
// Documents the reader refuses: the host never receives bytes it cannot tell.

TEST(Refused, ImageFiltersTheDriverDoesNotKnow) {
    const char *filters[] = {
        "/Filter /JBIG2Decode",
        "/Filter /JPXDecode",                         // no JPEG 2000 header in these bytes
        "/Filter /Crypt",
        "/Filter [/FlateDecode /DCTDecode]",          // Flate data that do not inflate
        "/Filter [/LZWDecode /ASCII85Decode]",        // transport after compression
        "/Filter [/ASCIIHexDecode /ASCII85Decode]",   // two transports
        "/Filter [/DCTDecode /LZWDecode]",            // two compressions
        "/Filter [/ASCIIHexDecode",
    };
    for (const char *filter : filters) {
        SCOPED_TRACE(filter);
        Opened o(ImageDocument(Grey8 + filter, "12345678901~>"));
        EXPECT_EQ(o.page, nullptr);
        EXPECT_EQ(o.status, ERR_BAD_FORMAT);
    }
    Opened jpx(PlainInlineDocument("/Filter /JPXDecode", "xyz"));
    EXPECT_EQ(jpx.status, ERR_BAD_FORMAT);
}

// Filters the reader once refused and now delivers, data as stored.
TEST(Description, FiltersOnceRefused) {
    struct Case {
        const char *filter;
        int64_t compression;
    } cases[] = {
        {"/Filter /FlateDecode", 8},
        {"/Filter [/ASCII85Decode /FlateDecode]", 8},
        {"/Filter /AHx", 1},   // an abbreviation outside an inline image, as other readers take it
        {"/Filter 9 0 R", 1},  // a reference to no object is null: no filter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        Opened o(ImageDocument(Grey8 + c.filter, "12345678901~>"));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).compression, c.compression);
    }
    for (const char *filter : {"/F /Fl", "/F /FlateDecode"}) {
        SCOPED_TRACE(filter);
        Opened o(PlainInlineDocument(filter, "xyz"));
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(ReadPageTags(o.page).compression, 8);
        EXPECT_EQ(o.Read(100), B("xyz"));
    }
    // ASCIIHex data of characters that are no hex digits are read by the
    // page reader's rule for every stream, each such character a digit of
    // its own code: the Flate data kept are what that rule gives ("xy" 0xF9,
    // "z" alone 0xA0).
    Opened hex(PlainInlineDocument("/F [/AHx /Fl]", "xyz"));
    ASSERT_NE(hex.page, nullptr) << hex.status;
    EXPECT_EQ(ReadPageTags(hex.page).compression, 8);
    EXPECT_EQ(hex.Read(100), (Bytes{0xF9, 0xA0}));
}

TEST(Refused, BadStructure) {
    struct Case {
        std::string document;
        const char *why;
    } cases[] = {
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 256 6 0 R]",
                       "123456789012", {PdfObject{"", std::string(771, 'p')}}),
         "a palette of more than 256 entries"},
        {ImageDocument("/Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray", "123456789012"), "no width"},
        {ImageDocument("/Width 4 /Height 3 /ColorSpace /DeviceGray", "123456789012"), "no bits"},
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /Filter /DCTDecode", "123456789012"), "no colour space"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Opened o(c.document);
        EXPECT_EQ(o.page, nullptr);
        EXPECT_EQ(o.status, ERR_BAD_FORMAT);
    }
}

// Wrong lengths are mended from "endstream", as poppler and qpdf do, and a
// palette over grey spreads its entries over the three channels.
TEST(Description, LengthsMendedAndGreyPalettes) {
    struct Case {
        std::string document;
        const char *why;
    } cases[] = {
        {ImageDocument(Grey8 + "/Length -5", "123456789012"), "a negative length"},
        {ImageDocument(Grey8 + "/Length 4294967295", "123456789012"), "a length beyond 32 bits"},
        {ImageDocument(Grey8 + "/Length 100000", "123456789012"), "data past the end of the document"},
        {ImageDocument(Grey8 + "/Length 6 0 R", "123456789012", {PlainObject("-12")}), "a negative indirect length"},
        {ImageDocument(Grey8 + "/Length 9 0 R", "123456789012"), "a length in an object the table lacks"},
        {ImageDocument("/Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceGray 15 6 0 R]",
                       "123456789012", {PdfObject{"", std::string(48, 'p')}}),
         "a palette over grey"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Opened o(c.document);
        ASSERT_NE(o.page, nullptr) << o.status;
        EXPECT_EQ(o.Read(100), B("123456789012"));
    }
}

TEST(Refused, ContentStreamsThatDoNotDecode) {
    for (const char *filter : {"/Filter /FlateDecode", "/Filter [/FlateDecode]", "/Filter /RunLengthDecode",
                               "/Filter [/ASCII85Decode /LZWDecode]"}) {
        SCOPED_TRACE(filter);
        ImagePage page;
        // Even with " cm" in the compressed bytes.
        page.content = {filter, "x\x9c q 612 0 0 792 0 0 cm"};
        Opened o(ImageDocument(Grey8, "123456789012", {}, page));
        EXPECT_EQ(o.status, ERR_BAD_FORMAT);
    }
    // A plain content stream without a matrix draws the image one point
    // square: read, at the resolution that placement gives.
    ImagePage noMatrix;
    noMatrix.content = {"", "/Im1 Do"};
    Opened o(ImageDocument(Grey8, "123456789012", {}, noMatrix));
    ASSERT_NE(o.page, nullptr) << o.status;
    EXPECT_EQ(ReadPageTags(o.page).xResolution, (std::vector<int64_t>{4 * 72, 1}));
}

// ----------------------------------------------------------------------------
// Tag data that lie in the document, and failing reads.

TEST(PageGetData, TagValuesInTheTagOrInTheDocument) {
    std::string bytes = ImageDocument(Grey8, "123456789012");
    Opened o(bytes);
    ASSERT_NE(o.page, nullptr);
    Tag *width = TagListFind(Driver().ZorArePageTags(o.page), 256);
    int32_t value = 0;
    EXPECT_EQ(Driver().ZorArePageGetData(o.page, width, 0, TAGTYPE_LONG, 1, &value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(Driver().ZorArePageGetData(o.page, width, 1, TAGTYPE_LONG, 1, &value),
              TagGetValues(width, 1, TAGTYPE_LONG, 1, &value))
        << "exactly what the tag library says";

    // A tag whose data lie in the document at its value's offset.
    uint8_t first[4] = {};
    EXPECT_EQ(Driver().ZorArePageRead(o.page, first, 4), 4);
    Tag *inDocument = TagCreate(999, TAGTYPE_LONG, 0);
    TagSetValue(inDocument, int32_t(bytes.find("%PDF")));
    TagSetFlags(inDocument, TAGFLAG_IN_DOCUMENT);
    char text[4] = {};
    EXPECT_EQ(Driver().ZorArePageGetData(o.page, inDocument, 1, TAGTYPE_ASCII, 4, text), 0);
    EXPECT_EQ(std::string(text, 4), "PDF-");
    // The page's reading goes on where it stood.
    EXPECT_EQ(o.Read(3), B("56789012"));

    TagSetValue(inDocument, -100);
    EXPECT_EQ(Driver().ZorArePageGetData(o.page, inDocument, 0, TAGTYPE_ASCII, 4, text), ERR_SEEK);
    EXPECT_EQ(o.Error(), ERR_SEEK);
    TagSetValue(inDocument, int32_t(bytes.size()) - 2);
    EXPECT_EQ(Driver().ZorArePageGetData(o.page, inDocument, 0, TAGTYPE_ASCII, 4, text), ERR_SHORT_READ);
    EXPECT_EQ(o.Error(), ERR_SHORT_READ);
    TagDestroy(inDocument);
}

TEST(FailingReads, ReportTheStatusAndLoseNothing) {
    struct Case {
        std::string keys, data;
        Bytes expected;
    } cases[] = {
        {Grey8, "Hello world!", B("Hello world!")},
        {Grey8 + "/Filter /ASCIIHexDecode", "48656C6C6F20776F726C6421>", B("Hello world!")},
        {Grey8 + "/Filter /ASCII85Decode", "87cURD]j7BEbo80~>", B("Hello world!")},
        {Grey8 + "/Filter /RunLengthDecode", std::string("\x02" "abc" "\xFE" "x" "\x80", 7), B("abcxxx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Opened o(ImageDocument(c.keys, c.data));
        ASSERT_NE(o.page, nullptr);
        uint8_t out[5];
        MemFailAt(MemCall::Read, 1, ERR_READ);
        EXPECT_EQ(Driver().ZorArePageRead(o.page, out, 5), -1);
        EXPECT_EQ(o.Error(), ERR_READ);
        MemFailAt(MemCall::Read, 0, 0);
        EXPECT_EQ(o.Read(5), c.expected) << "reading again gives all the data";
    }
}

} // namespace
