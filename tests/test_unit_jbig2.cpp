// JBIG2 decoding with jbig2dec: the committed samples (a generic region, and
// symbol coding with /JBIG2Globals over two pages; tests/data/jbig2) and the
// producers corpus' MMR region decode to the pixels pdfimages gives; an
// image size other than the page's cuts or fills with white; symbols whose
// globals are missing decode with the decoder's warnings counted; broken
// data, the memory cap and data that keep jbig2dec working without end (a
// fuzz finding) are refused with a reason.

#include <gtest/gtest.h>

#include "driver/page/jbig2.h"
#include "driver/pdf/pdftoken.h"
#include "driver/pdf/pdfvalue.h"
#include "images.h"
#include "support.h"
#include "zorare.h"

namespace {

using namespace zorare;

const std::string Data = std::string(ZORARE_SOURCE_DIR) + "/tests/data/";
constexpr size_t Cap = 64 << 20;

std::string StreamData(const std::string &pdf, int object, const char *how) {
    CommandResult r = ::Run("qpdf --show-object=" + std::to_string(object) + " " + how + " " + ShellQuote(pdf));
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// An image stream's dictionary as qpdf shows it.
Value StreamDict(const std::string &pdf, int object) {
    CommandResult r = ::Run("qpdf --show-object=" + std::to_string(object) + " " + ShellQuote(pdf));
    size_t at = r.output.find("<<");
    EXPECT_NE(at, std::string::npos) << r.output;
    Tokenizer tokens(r.output, at == std::string::npos ? 0 : at);
    Value dict;
    const char *reason = "";
    EXPECT_EQ(ParseValue(tokens, dict, &reason), ParseResult::Ok) << reason;
    return dict;
}

struct Stream {
    std::string data, globals;
    int32_t width = 0, height = 0;
};

Stream ImageStream(const std::string &pdf, int object) {
    Stream s;
    Value dict = StreamDict(pdf, object);
    s.width = int32_t(dict.Get("Width")->integer);
    s.height = int32_t(dict.Get("Height")->integer);
    s.data = StreamData(pdf, object, "--raw-stream-data");
    if (const Value *parms = dict.Get("DecodeParms"))
        if (const Value *globals = parms->Get("JBIG2Globals"))
            s.globals = StreamData(pdf, globals->ref.number, "--filtered-stream-data");
    return s;
}

// Whether pixel (x, y) of the decoded image is black.
bool Black(const BilevelImage &image, int32_t x, int32_t y) {
    return image.rows[size_t(y) * size_t(image.stride) + size_t(x / 8)] & (0x80 >> (x % 8));
}

std::string Compare(const BilevelImage &decoded, const Image &poppler) {
    if (decoded.width != poppler.width || decoded.height != poppler.height) return "sizes differ";
    for (int32_t y = 0; y < decoded.height; ++y)
        for (int32_t x = 0; x < decoded.width; ++x)
            if (Black(decoded, x, y) != (poppler.pixels[size_t(y) * size_t(poppler.width) + size_t(x)] == 0))
                return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " differs";
    return "";
}

TEST(Jbig2, SamplesDecodeToThePixelsPopplerGives) {
    struct Case {
        const char *file;
        std::vector<int> objects; // the images, in document order
        bool globals;
    } cases[] = {
        {"jbig2/jbig2_generic.pdf", {5}, false},
        {"jbig2/jbig2_symbols_globals.pdf", {5, 9}, true},
        {"producers/pdf/x_jbig2_mmr.pdf", {0}, false}, // the object is looked up below
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string pdf = Data + c.file;
        TempDir dir;
        std::vector<Image> poppler = PdfImages(pdf, dir.path());
        ASSERT_EQ(poppler.size(), c.objects.size());
        std::vector<int> objects = c.objects;
        if (objects[0] == 0) {
            CommandResult list = ::Run("pdfimages -list " + ShellQuote(pdf) + " | awk 'NR == 3 { print $11 }'");
            objects[0] = std::stoi(list.output);
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            Stream s = ImageStream(pdf, objects[i]);
            EXPECT_EQ(!s.globals.empty(), c.globals);
            BilevelImage image;
            std::string reason;
            ASSERT_EQ(DecodeJbig2(s.data, s.globals, s.width, s.height, Cap, image, reason), 0) << reason;
            EXPECT_EQ(image.rowsDecoded, s.height);
            EXPECT_EQ(image.warnings, 0) << image.firstWarning;
            EXPECT_EQ(Compare(image, AsGrey(poppler[i])), "") << "image " << i;
        }
    }
}

TEST(Jbig2, AnImageSizeOtherThanThePagesCutsOrFillsWithWhite) {
    Stream s = ImageStream(Data + "jbig2/jbig2_generic.pdf", 5);
    BilevelImage page;
    std::string reason;
    ASSERT_EQ(DecodeJbig2(s.data, s.globals, s.width, s.height, Cap, page, reason), 0) << reason;
    struct Case {
        int32_t width, height;
    } cases[] = {
        {597, 300}, // narrower, not a whole byte: the bits past the width are white
        {600, 120}, // fewer rows
        {613, 330}, // wider and taller: white right and below
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        BilevelImage image;
        ASSERT_EQ(DecodeJbig2(s.data, s.globals, c.width, c.height, Cap, image, reason), 0) << reason;
        EXPECT_EQ(image.rowsDecoded, std::min(c.height, s.height));
        ASSERT_EQ(image.stride, (c.width + 7) / 8);
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < image.stride * 8; ++x) {
                bool expected = x < c.width && x < s.width && y < s.height && Black(page, x, y);
                ASSERT_EQ(Black(image, x, y), expected) << x << ", " << y;
            }
    }
}

TEST(Jbig2, SymbolsWithoutTheirGlobalsDecodeWithTheDecodersWarnings) {
    Stream symbols = ImageStream(Data + "jbig2/jbig2_symbols_globals.pdf", 5);
    for (const std::string &globals : {std::string(), std::string(40, '\x7F')}) {
        SCOPED_TRACE(globals.empty() ? "no globals" : "globals that are not JBIG2");
        BilevelImage image;
        std::string reason;
        ASSERT_EQ(DecodeJbig2(symbols.data, globals, symbols.width, symbols.height, Cap, image, reason), 0) << reason;
        EXPECT_GT(image.warnings, 0);
        EXPECT_NE(image.firstWarning.find("symbol"), std::string::npos) << image.firstWarning;
    }
}

TEST(Jbig2, DataThatKeepTheDecoderWorkingWithoutEndAreStopped) {
    // A symbol dictionary whose height classes never end (the codecs fuzz
    // target's input: part 1, the globals' length, the globals, the page).
    std::string input = ReadText(std::string(ZORARE_SOURCE_DIR) + "/fuzz/corpus/codecs/01aeb029f1b7279f49ff0e48a09f10f0c7c6c237");
    ASSERT_GT(input.size(), 3u);
    size_t globals = size_t(uint8_t(input[1])) << 8 | uint8_t(input[2]);
    std::string_view rest = std::string_view(input).substr(3);
    BilevelImage image;
    std::string reason;
    EXPECT_EQ(DecodeJbig2(rest.substr(globals), rest.substr(0, globals), 64, 48, Cap, image, reason), ERR_BAD_FORMAT);
    EXPECT_EQ(reason, "its JBIG2 data keep the decoder working without end");
}

TEST(Jbig2, WhatCannotBeDecodedIsRefusedWithAReason) {
    Stream generic = ImageStream(Data + "jbig2/jbig2_generic.pdf", 5);
    Stream symbols = ImageStream(Data + "jbig2/jbig2_symbols_globals.pdf", 5);
    struct Case {
        const char *what;
        std::string data, globals;
        int32_t width, height;
        size_t cap;
        const char *reason; // its start
    } cases[] = {
        {"no data", "", "", 600, 300, Cap, "its JBIG2 data cannot be decoded ("},
        {"not JBIG2", std::string(64, '\xFF'), "", 600, 300, Cap, "its JBIG2 data cannot be decoded ("},
        {"the decoder's memory over the cap", generic.data, "", 600, 300, 30000, "its JBIG2 data cannot be decoded ("},
        {"an image larger than the cap", generic.data, "", 60000, 60000, Cap,
         "its JBIG2 image of 60000 x 60000 pixels is larger than can be decoded"},
        {"no pixels", generic.data, "", 0, 300, Cap, "its JBIG2 image of 0 x 300 pixels is larger than can be decoded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BilevelImage image;
        std::string reason;
        EXPECT_EQ(DecodeJbig2(c.data, c.globals, c.width, c.height, c.cap, image, reason), ERR_BAD_FORMAT);
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
}

} // namespace
