// The object layer's inner parts: the tokenizer, values, Flate and the
// predictors, the filter chain, and objects loaded through an open handle
// (object streams of qpdf's rewrites against qpdf's raw stream data, a
// /Length mended from "endstream", inherited page attributes, cycles).

#include <gtest/gtest.h>
#include <zlib.h>

#include "decode/decode.h"
#include "docs.h"
#include "driver/base/reason.h"
#include "driver/pdf/filters.h"
#include "driver/pdf/objects.h"
#include "memio.h"
#include "pdftext.h"
#include "support.h"

namespace {

using namespace zorare;

// Tokens as "kind:text" strings, for tables of cases.
std::string Describe(const Token &t) {
    // Kinds that carry a value print it after a letter and a colon, the others print bare, so a
    // keyword spelled "end" would show as "k:end" and not pass for the end of the input.
    switch (t.kind) {
    case TokenKind::End: return "end";
    case TokenKind::Incomplete: return "incomplete";
    case TokenKind::Error: return "error";
    case TokenKind::Integer: return "i:" + std::to_string(t.integer);
    // std::to_string gives six decimals. Keeping six characters makes 0.5 "0.5000" and -0.25
    // "-0.250", so a minus sign costs one decimal in the expected text.
    case TokenKind::Real: return "r:" + std::to_string(t.real).substr(0, 6);
    case TokenKind::String: return "s:" + t.text;
    case TokenKind::Name: return "n:" + t.text;
    case TokenKind::Keyword: return "k:" + t.text;
    case TokenKind::ArrayOpen: return "[";
    case TokenKind::ArrayClose: return "]";
    case TokenKind::DictOpen: return "<<";
    case TokenKind::DictClose: return ">>";
    }
    return "?";
}

// Joins the descriptions with single spaces. The token that ends the run is printed too, so a case
// also states how its text ended.
std::string Tokens(std::string_view text) {
    Tokenizer t(text);
    std::string out;
    // The cap stops a tokenizer that never reports an end from hanging the test. A case of more
    // than 20 tokens would come out without its closing "end".
    for (int i = 0; i < 20; ++i) {
        Token k = t.Next();
        out += (out.empty() ? "" : " ") + Describe(k);
        if (k.kind == TokenKind::End || k.kind == TokenKind::Error || k.kind == TokenKind::Incomplete) break;
    }
    return out;
}

// In the string case the tokenizer sees a backslash and 101, octal for A, and a backslash before a
// line break, which joins the lines and adds nothing. In the hex case the lone last digit 4 is
// padded to 40, which is "@".
TEST(Tokenizer, KnowsTheWholeGrammar) {
    struct Case {
        const char *text;
        const char *tokens;
    } cases[] = {
        {"/ColorSpace/DeviceGray", "n:ColorSpace n:DeviceGray end"},      // a delimiter alone separates
        {"/Height\n  48", "n:Height i:48 end"},                            // pretty-printed
        {"<</A 1>>[2]", "<< n:A i:1 >> [ i:2 ] end"},
        {"% comment\r\n12 % more\n-3 +4 .5 4. -.25", "i:12 i:-3 i:4 r:0.5000 r:4.0000 r:-0.250 end"},
        {"/A#20B /#41", "n:A B n:A end"},                                  // #hh in names
        {"/", "n: end"},                                                   // the empty name
        {"(a(b)c\\)\\n\\101\\\nd)", "s:a(b)c)\nAd end"},                   // nesting, escapes, continuation
        {"<41 42\n4>", "s:AB@ end"},                                       // white space, odd last digit
        {"<>", "s: end"},
        {"true false null R obj endobj", "k:true k:false k:null k:R k:obj k:endobj end"},
        {"1.2.3 4a", "k:1.2.3 k:4a end"},                                  // not numbers
        {"(unended", "incomplete"},
        {"<4142", "incomplete"},
        {"<4G>", "error"},
        {")", "error"},
        {"> ", "error"},
    };
    for (const Case &c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// Each oversized token must give "error" and not "incomplete": the caller learns that a longer
// window would not help. The string here has its closing parenthesis, so only its size can be the
// cause.
TEST(Tokenizer, BoundsEveryToken) {
    EXPECT_EQ(Tokens("/" + std::string(MaxNameBytes + 1, 'a')), "error");
    EXPECT_EQ(Tokens("(" + std::string(MaxStringBytes + 1, 'a') + ")"), "error");
    EXPECT_EQ(Tokens(std::string(MaxNumberBytes + 1, '1')), "error");
    // A comment counts as white space, so one longer than MaxSpaceBytes is refused even though a
    // good number follows it.
    EXPECT_EQ(Tokens("%" + std::string(MaxSpaceBytes + 10, 'x') + "\n1"), "error");
    EXPECT_EQ(Tokens(std::string(MaxSpaceBytes - 10, ' ') + "1"), "i:1 end");
}

// Reads one value from the start of the text. Whatever follows that value goes unchecked, and the
// parser's reason is dropped.
ParseResult Parse(std::string_view text, Value &v) {
    Tokenizer t(text);
    const char *why = "";
    return ParseValue(t, v, &why);
}

TEST(Values, ReferencesDictionariesAndLimits) {
    Value v;
    ASSERT_EQ(Parse("<</Kids [3 0 R 4 0 R] /A 1 /A 2 /N null /B true /D (x)>>", v), ParseResult::Ok);
    ASSERT_TRUE(v.IsDict());
    ASSERT_TRUE(v.Get("Kids")->IsArray());
    EXPECT_EQ((*v.Get("Kids"))[1].ref, (Ref{4, 0}));
    EXPECT_EQ(v.Get("A")->integer, 2) << "the last definition wins";
    EXPECT_TRUE(v.Get("N")->IsNull());
    EXPECT_TRUE(v.Get("B")->boolean);
    EXPECT_EQ(v.Get("Missing"), nullptr);
    // "/C 1 2 /D": 1 is C's value; 2 stands where a key belongs.
    EXPECT_EQ(Parse("<</C 1 2 /D (x)>>", v), ParseResult::Error);
    ASSERT_EQ(Parse("[1 2 /D]", v), ParseResult::Ok);
    EXPECT_EQ(v.Size(), 3u) << "two numbers without R are two numbers";

    struct Case {
        std::string text;
        ParseResult result;
    } cases[] = {
        {std::string(MaxNestingDepth, '[') + std::string(MaxNestingDepth, ']'), ParseResult::Ok},
        {std::string(MaxNestingDepth + 1, '[') + std::string(MaxNestingDepth + 1, ']'), ParseResult::Limit},
        {std::string(3000, '<') + "/A 1", ParseResult::Limit},
        {"<</A [1 2", ParseResult::Incomplete},
        {"3 0", ParseResult::Incomplete}, // the R may follow in a longer window
        {"<</A 1 ]", ParseResult::Error},
        {"endobj", ParseResult::Error},
    };
    for (const Case &c : cases) EXPECT_EQ(int(Parse(c.text, v)), int(c.result)) << c.text.substr(0, 40);
}

// compressBound gives the worst case for the input size, so the buffer can hold whatever compress
// writes.
std::string Compress(const std::string &data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
             uLong(data.size()));
    // compress has put the real length in size. Without the trim, padding zeros would follow the
    // zlib stream, and the tests that measure or halve it would work on the wrong length.
    out.resize(size);
    return out;
}

// The decode layer's stages on whole buffers.
DecodeFault Inflate(std::string_view in, size_t cap, std::string &out) {
    const DecodeStep flate{StageKind::Flate};
    return DecodeBytes({&flate, 1}, in, cap, out);
}

DecodeFault Unpredict(const Predictor &p, std::string &data) {
    const DecodeStep predictor{StageKind::Predictor, p};
    std::string out;
    DecodeFault fault = DecodeBytes({&predictor, 1}, data, data.size(), out);
    if (fault == DecodeFault::None) data = out;
    return fault;
}

TEST(Flate, InflatesWithinItsCap) {
    std::string text(100000, 'x');
    std::string out;
    EXPECT_EQ(Inflate(Compress(text), 100000, out), DecodeFault::None);
    EXPECT_EQ(out, text);
    // A bomb: 64 MB of zeros in a few KB is refused at the cap, not followed.
    std::string bomb = Compress(std::string(64 << 20, '\0'));
    EXPECT_LT(bomb.size(), 100000u);
    EXPECT_EQ(Inflate(bomb, 1 << 20, out), DecodeFault::TooLarge);
    EXPECT_EQ(Inflate("not zlib at all", 1000, out), DecodeFault::Corrupt);
    // Cut short: what inflated so far is kept, as other readers keep it.
    std::string cut = Compress(text);
    cut.resize(cut.size() / 2);
    EXPECT_EQ(Inflate(cut, 100000, out), DecodeFault::None);
    EXPECT_GT(out.size(), 0u);
    EXPECT_EQ(out, text.substr(0, out.size()));
}

TEST(Flate, PngAndTiffPredictors) {
    // Two rows of 3 bytes, 1 colour of 8 bits: tags None, Sub, Up, Average, Paeth.
    struct Case {
        std::string predicted;
        std::string rows;
    } png[] = {
        {std::string("\0\1\2\3\2\1\1\1", 8), std::string("\1\2\3\2\3\4", 6)},    // None, then Up
        {std::string("\1\1\1\1\0\5\6\7", 8), std::string("\1\2\3\5\6\7", 6)},    // Sub, then None
        {std::string("\3\2\2\2\4\1\1\1", 8), std::string("\2\3\3\3\4\5", 6)},    // Average, then Paeth
    };
    Predictor p{12, 1, 8, 3};
    for (const Case &c : png) {
        std::string data = c.predicted;
        EXPECT_EQ(Unpredict(p, data), DecodeFault::None);
        EXPECT_EQ(data, c.rows);
    }
    std::string data("\1\1\1\1\0\5\6\7", 8);
    data[0] = 9; // no such PNG filter
    EXPECT_EQ(Unpredict(p, data), DecodeFault::Corrupt);
    // TIFF predictor 2, 2 colours of 8 bits, 3 columns: differences to the left.
    Predictor tiff{2, 2, 8, 3};
    data = std::string("\1\2\1\1\1\1", 6);
    EXPECT_EQ(Unpredict(tiff, data), DecodeFault::None);
    EXPECT_EQ(data, std::string("\1\2\2\3\3\4", 6));
    EXPECT_FALSE(PredictorValid({12, 1, 3, 3}));
    EXPECT_FALSE(PredictorValid({12, 0, 8, 3}));
    EXPECT_FALSE(PredictorValid({7, 1, 8, 3}));
}

// A handle over the in-memory table with a document opened from bytes.
struct Open {
    PdfHandle *handle = nullptr;
    int32_t status = 0;
    // The I/O functions and both tags have to be in place before ZorAreDocOpen. The result is kept
    // and not asserted, because the cycle test needs an open that fails and then reads the reason
    // from the handle.
    explicit Open(const std::string &bytes) {
        // Every Open stores its bytes under this one name. The page tree test, which builds two,
        // is done with the first before it makes the second.
        MemPut("objects.pdf", bytes);
        ZorAreNew(&handle);
        IOFns io = MemIOFns();
        ZorAreSetIOFns(handle, &io);
        Tag *name = TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME);
        // The count is the 11 characters of the name and its closing zero. It has to change with
        // the name.
        TagSetValues(name, 0, TAGTYPE_ASCII, 12, "objects.pdf");
        TagSetValue(TagListFind(ZorAreDocTags(handle), TAG_ACCESS_MODE), MODE_READ);
        status = ZorAreDocOpen(handle);
    }
    // Runs as well when the open failed or when a fatal assertion left the test early.
    ~Open() { ZorAreFree(handle); }
};

TEST(FilterChain, DecodesEachFilterAndNamesTheOnesItCannot) {
    Open doc(OnePageDocument({}, {::PdfObject{"/Width 1", "x"}}));
    ASSERT_EQ(doc.status, 0);
    auto decode = [&](const std::string &filters, std::string data, const std::string &parms = "null") {
        Value dict;
        EXPECT_EQ(Parse("<</Filter " + filters + " /DecodeParms " + parms + ">>", dict), ParseResult::Ok);
        std::vector<FilterStep> steps;
        EXPECT_EQ(FilterChain(doc.handle, dict, steps), 0);
        ResetReason(doc.handle);
        int32_t status = DecodeSteps(doc.handle, steps, 0, steps.size(), data, 1000);
        return status == 0 ? data : "refused: " + std::string(PendingReason(doc.handle));
    };
    EXPECT_EQ(decode("/AHx", "41 42 4>"), "AB@");
    EXPECT_EQ(decode("/ASCII85Decode", "87cURDZ~>"), "Hello");
    // The page reader's rules hold for every stream: "<" is a digit, so a
    // PostScript-style "<~" start makes a one-digit group, which ends nothing.
    EXPECT_EQ(decode("/ASCII85Decode", "<~87cURDZ~>"), "");
    EXPECT_EQ(decode("/A85", "z!!~>"), std::string(5, '\0'));
    EXPECT_EQ(decode("/RunLengthDecode", std::string("\2abc\375x\200junk", 10)), "abcxxxx");
    EXPECT_EQ(decode("/LZWDecode", LzwCompress("an LZW example, an LZW example")), "an LZW example, an LZW example");
    EXPECT_EQ(decode("[/FlateDecode /ASCIIHexDecode]", Compress("3132>")), "12");
    EXPECT_EQ(decode("/FlateDecode", Compress(std::string("\2\1\2\3\2\1\1\1", 8)), "<</Predictor 12 /Columns 3>>"),
              std::string("\1\2\3\2\3\4", 6));
    EXPECT_EQ(decode("/FlateDecode", Compress(std::string(2000, 'a'))),
              "refused: a stream decodes to more than the limit of 1000 bytes (/FlateDecode)");
    EXPECT_EQ(decode("/JBIG2Decode", "x"),
              "refused: the stream is compressed with a filter that is delivered as stored, not decoded (/JBIG2Decode)");
    EXPECT_EQ(decode("/Foo", "x"), "refused: the stream uses an unknown filter (/Foo)");
    EXPECT_EQ(decode("/FlateDecode", "garbage"), "refused: the stream's data are corrupt (/FlateDecode)");
}

// A stream whose /Length stops short of "endstream" (tiff2pdf writes JPEG
// pages so) is measured to it; the document says it was repaired.
TEST(Objects, StreamLengthMendedFromEndstream) {
    const std::string data = "0123456789abcdefghij";
    // The data are 20 bytes long. The lengths tried are too short, past the end of the file, an
    // indirect 17, of the wrong type, and absent.
    for (const char *length : {"/Length 17", "/Length 99999", "/Length 8 0 R", "/Length /Wrong", ""}) {
        SCOPED_TRACE(length);
        PdfText text;
        text.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
        text.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
        text.Object(3, "<</Type /Page /Parent 2 0 R /Contents 4 0 R>>");
        text.Stream(4, length, data);
        text.Object(8, "17");
        Open doc(text.Finish(1));
        ASSERT_EQ(doc.status, 0);
        // Opening does not measure the streams, so nothing is marked yet. The repaired flag
        // appears only after the object is loaded and read, which is why this check must stay
        // ahead of LoadObject.
        EXPECT_EQ(ZorAreDocFlags(doc.handle), 0);
        // Qualified because the test helpers also define a PdfObject.
        zorare::PdfObject object;
        ASSERT_EQ(LoadObject(doc.handle, 4, object), 0) << PendingReason(doc.handle);
        EXPECT_TRUE(object.data.mended);
        Bytes raw;
        ASSERT_EQ(ReadStreamRaw(doc.handle, object, 1000, raw), 0);
        EXPECT_EQ(raw, data);
        EXPECT_EQ(ZorAreDocFlags(doc.handle), ZORARE_DOC_REPAIRED);
    }
}

// Nested page trees in order, attributes inherited, cycles refused.
TEST(Objects, PageTreesNestedInheritedAndCyclic) {
    // Node 2 holds node 3 and page 6, and node 3 holds pages 4 and 5. Page 5 overrides /Rotate and
    // /MediaBox, the rest come from above, and two of the values are reached through references.
    PdfText text;
    text.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    text.Object(2, "<</Type/Pages/Kids[3 0 R 6 0 R]/Count 3/MediaBox 9 0 R/Resources<</XObject<<>>>>/Rotate 90>>");
    text.Object(3, "<</Type/Pages/Parent 2 0 R/Kids[4 0 R 5 0 R]/Count 2/CropBox[1 2 3 4]>>");
    text.Object(4, "<</Type/Page/Parent 3 0 R>>");
    text.Object(5, "<</Type/Page/Parent 3 0 R/Rotate 10 0 R/MediaBox[0 0 100 200]>>");
    text.Object(6, "<</Type/Page/Parent 2 0 R>>");
    text.Object(9, "[0 0 612.5 792]");
    text.Object(10, "180");
    Open doc(text.Finish(1));
    ASSERT_EQ(doc.status, 0);
    ASSERT_EQ(ZorAreDocPageCount(doc.handle), 3);
    // The default keeps 612 of the 612.5, while PageAttributesOf below keeps the fraction.
    EXPECT_EQ(doc.handle->defaultMediaWidth, 612);
    struct Expect {
        int32_t object;
        double width;
        int64_t rotate;
        bool cropped;
    } pages[] = {{4, 612.5, 90, true}, {5, 100, 180, true}, {6, 612.5, 90, false}};
    // Page 6 hangs directly under the root, so the crop box of node 3 must not reach it. Pages 4
    // and 5 both take it.
    for (int n = 1; n <= 3; ++n) {
        PageAttributes a;
        ASSERT_EQ(PageAttributesOf(doc.handle, n, a), 0);
        const Expect &e = pages[n - 1];
        EXPECT_EQ(a.object, e.object);
        double rect[4];
        ASSERT_TRUE(RectOf(a.mediaBox, rect));
        // The boxes start at 0, so the right edge is also the width.
        EXPECT_EQ(rect[2], e.width);
        EXPECT_EQ(a.rotate.integer, e.rotate);
        EXPECT_EQ(a.cropBox.IsArray(), e.cropped);
        EXPECT_TRUE(a.resources.IsDict());
    }

    // A node that lists its own ancestor.
    PdfText cyclic;
    // Both counts agree with a tree of one page, and that page comes before the link back to node
    // 2. A sound page found first does not rescue the document.
    cyclic.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    cyclic.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    cyclic.Object(3, "<</Type/Pages/Kids[4 0 R 2 0 R]/Count 1>>");
    cyclic.Object(4, "<</Type/Page/Parent 3 0 R>>");
    Open loop(cyclic.Finish(1));
    EXPECT_EQ(loop.status, ERR_BAD_FORMAT);
    char reason[256];
    ZorAreGetReason(loop.handle, reason, sizeof reason);
    EXPECT_STREQ(reason, "the page tree holds a cycle (node 2 lies below itself)");
}

// A hybrid file: the classic table marks the page (object 4, inside object
// stream 5) free for readers of tables only; /XRefStm names its place.
TEST(Objects, HybridFileReadsTheStreamsEntries) {
    std::string doc = "%PDF-1.5\n";
    // Offsets by object number, filled in as the bodies are written. Slot 4 stays 0, since object
    // 4 has no body of its own.
    std::vector<size_t> at(7, 0);
    auto object = [&](int n, const std::string &body) {
        at[size_t(n)] = doc.size();
        doc += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<</Type/Catalog/Pages 2 0 R>>");
    object(2, "<</Type/Pages/Kids[4 0 R]/Count 1/MediaBox[0 0 10 20]>>");
    object(3, "(unused)");
    // "4 0 " says that object 4 starts at offset 0 after the header. The header is 4 bytes long,
    // which is what /First gives.
    const std::string inner = "4 0 <</Type/Page/Parent 2 0 R>>";
    object(5, "<</Type/ObjStm/N 1/First 4/Length " + std::to_string(inner.size()) + ">>stream\n" + inner +
                  "\nendstream");
    const std::string entry("\x02\x00\x05\x00", 4); // type 2: object stream 5, index 0
    // /W splits the entry into 02, 00 05 and 00, and /Index makes it the entry of object 4 alone.
    object(6, "<</Type/XRef/Size 7/W[1 2 1]/Index[4 1]/Length 4>>stream\n" + entry + "\nendstream");
    size_t xref = doc.size();
    doc += "xref\n0 7\n0000000000 65535 f \n";
    for (int n = 1; n <= 6; ++n) {
        char line[32];
        // A table entry is exactly 20 bytes, so the offset is padded to ten digits and the line
        // ends in a space and a line break.
        std::snprintf(line, sizeof line, "%010zu 00000 %c \n", n == 4 ? 0 : at[size_t(n)], n == 4 ? 'f' : 'n');
        doc += line;
    }
    doc += "trailer\n<</Size 7/Root 1 0 R/XRefStm " + std::to_string(at[6]) + ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    Open open(doc);
    ASSERT_EQ(open.status, 0);
    ASSERT_EQ(ZorAreDocPageCount(open.handle), 1);
    // Following /XRefStm is ordinary reading and does not count as a repair.
    EXPECT_EQ(ZorAreDocFlags(open.handle), 0);
    PageAttributes a;
    ASSERT_EQ(PageAttributesOf(open.handle, 1, a), 0);
    EXPECT_EQ(a.object, 4);
    double rect[4];
    ASSERT_TRUE(RectOf(a.mediaBox, rect));
    EXPECT_EQ(rect[3], 20);
    EXPECT_TRUE(DocumentOf(open.handle)->flags & DocObjectStreams);
}

// qpdf's rewrites of a driver document: every page's image stream, found
// through the page's inherited resources in the object streams, holds the
// bytes qpdf gives as the raw stream data of that object.
TEST(Objects, ImagesOfObjectStreamRewritesAsQpdfHasThem) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "needs qpdf";
    std::vector<PageToWrite> pages(3);
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i].width = 320, pages[i].height = 200;
        pages[i].data.assign(300 + i * 50, uint8_t(0x30 + i));
    }
    ASSERT_EQ(WriteDocument("rewrite-unit.pdf", pages, true), 0);
    TempDir dir;
    WriteText(dir / "in.pdf", MemGetText("rewrite-unit.pdf"));
    for (const char *options : {"--object-streams=generate", "--linearize --object-streams=generate"}) {
        SCOPED_TRACE(options);
        const std::string out = dir / "out.pdf";
        ASSERT_EQ(::Run(std::string("qpdf --decode-level=none --compress-streams=n ") + options + " " +
                        ShellQuote(dir / "in.pdf") + " " + ShellQuote(out)).status, 0);
        Open doc(ReadText(out));
        ASSERT_EQ(doc.status, 0);
        ASSERT_EQ(ZorAreDocPageCount(doc.handle), 3);
        const Document *state = DocumentOf(doc.handle);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->flags & DocObjectStreams);
        EXPECT_TRUE(state->flags & DocXrefStreams);
        for (int n = 1; n <= 3; ++n) {
            PageAttributes a;
            ASSERT_EQ(PageAttributesOf(doc.handle, n, a), 0);
            Value xobjects;
            ASSERT_EQ(ResolveKey(doc.handle, a.resources, "XObject", xobjects), 0);
            ASSERT_TRUE(xobjects.IsDict());
            ASSERT_TRUE(xobjects[0].IsRef());
            int32_t image = xobjects[0].ref.number;
            zorare::PdfObject object;
            ASSERT_EQ(LoadObject(doc.handle, image, object), 0);
            EXPECT_FALSE(object.data.mended);
            Bytes raw;
            ASSERT_EQ(ReadStreamRaw(doc.handle, object, 1 << 20, raw), 0);
            std::string rawFile = dir / "raw.bin";
            ::Run("qpdf --show-object=" + std::to_string(image) + " --raw-stream-data " + ShellQuote(out) + " > " +
                  ShellQuote(rawFile));
            EXPECT_EQ(raw, ReadText(rawFile)) << "page " << n;
            EXPECT_EQ(raw, std::string(pages[size_t(n - 1)].data.begin(), pages[size_t(n - 1)].data.end()));
        }
    }
}

} // namespace
