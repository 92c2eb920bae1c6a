// What the object layer holds and does, counted inside it (objects parsed,
// object streams decoded, bytes held): values of 16 bytes whose copies
// share, each object parsed once while cached, an object stream decoded once
// however its objects are spread over the pages and remembered when it
// fails, free entries that cost a bit, the repair keeping the last
// definition of each number, and a page's walk that resolves each XObject
// dictionary once and lets each form's content go when its walk ends.

#include <gtest/gtest.h>

#include "bigdocs.h"
#include "driver/base/reason.h"
#include "driver/page/pagecontent.h"
#include "driver/pdf/objects.h"
#include "memio.h"
#include "pdftext.h"

namespace {

using namespace zorare;

struct Open {
    PdfHandle *handle = nullptr;
    int32_t status = 0;
    explicit Open(const std::string &bytes) {
        MemPut("costs.pdf", bytes);
        ZorAreNew(&handle);
        IOFns io = MemIOFns();
        ZorAreSetIOFns(handle, &io);
        Tag *name = TagListFind(ZorAreDocTags(handle), TAG_FILE_NAME);
        TagSetValues(name, 0, TAGTYPE_ASCII, 10, "costs.pdf");
        TagSetValue(TagListFind(ZorAreDocTags(handle), TAG_ACCESS_MODE), MODE_READ);
        status = ZorAreDocOpen(handle);
    }
    ~Open() { ZorAreFree(handle); }
    const Document &doc() const { return *DocumentOf(handle); }
    // Opens and closes every page; the number that opened.
    int32_t OpenEveryPage() {
        int32_t opened = 0;
        for (int32_t n = 1; n <= ZorAreDocPageCount(handle); ++n) {
            PdfPage *page = nullptr;
            if (ZorArePageOpen(handle, &page, n, 0) != 0) continue;
            ++opened;
            ZorArePageClose(page);
        }
        return opened;
    }
};

ParseResult Parse(std::string_view text, Value &v) {
    Tokenizer t(text);
    const char *why = "";
    return ParseValue(t, v, &why);
}

TEST(Values, SixteenBytesAndCopiesShare) {
    static_assert(sizeof(Value) == 16);
    std::string text = "[";
    for (int i = 0; i < 100000; ++i) text += "0 ";
    text += "]";
    Value big;
    ASSERT_EQ(Parse(text, big), ParseResult::Ok);
    EXPECT_EQ(big.Size(), 100000u);
    EXPECT_LE(big.HeldBytes(), 16u * 131072 + 256) << "an integer costs its 16 bytes";
    Value copy = big;
    EXPECT_EQ(copy.Identity(), big.Identity()) << "a copy shares the elements";
    copy.Push(Value::MakeInt(7));
    EXPECT_NE(copy.Identity(), big.Identity()) << "a change copies first";
    EXPECT_EQ(big.Size(), 100000u);
    EXPECT_EQ(copy.Size(), 100001u);

    // Short names and strings stand in the value; long ones in a node.
    Value names;
    ASSERT_EQ(Parse("[/MediaBox /DecodeParms (thirteen byte) /BitsPerComponent (a string of 23 bytes)]", names),
              ParseResult::Ok);
    EXPECT_EQ(names[0].Text(), "MediaBox");
    EXPECT_EQ(names[1].Text(), "DecodeParms");
    EXPECT_EQ(names[2].Text(), "thirteen byte");
    EXPECT_EQ(names[3].Text(), "BitsPerComponent");
    EXPECT_EQ(names[4].Text(), "a string of 23 bytes");
    EXPECT_EQ(names[0].Identity(), nullptr);
    EXPECT_NE(names[3].Identity(), nullptr);

    // A large dictionary is searched through an index; the last definition wins.
    std::string dict = "<<";
    for (int i = 0; i < 1000; ++i) dict += "/k" + std::to_string(i) + " " + std::to_string(i) + " ";
    dict += "/k500 (again)>>";
    Value d;
    ASSERT_EQ(Parse(dict, d), ParseResult::Ok);
    EXPECT_EQ(d.Get("k999")->integer, 999);
    EXPECT_EQ(d.Get("k500")->Text(), "again");
    EXPECT_EQ(d.Get("k1000"), nullptr);
    EXPECT_EQ(d.KeyAt(0), "k0");

    // Numbers that no object can have make a reference to no object, not
    // two numbers and a stray R.
    Value kids;
    ASSERT_EQ(Parse("[2147483648 0 R 3 0 R 4 65536 R]", kids), ParseResult::Ok);
    ASSERT_EQ(kids.Size(), 3u);
    EXPECT_EQ(kids[0].ref, (Ref{0, 0}));
    EXPECT_EQ(kids[1].ref, (Ref{3, 0}));
    EXPECT_EQ(kids[2].ref, (Ref{0, 0}));
}

// The walk parses each page once; opening every page parses nothing more
// while the cache holds them, and no ancestor again.
TEST(ObjectCosts, EachObjectParsedOnce) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "flat");
        Open doc(PagesDocument(2000, nested, false));
        ASSERT_EQ(doc.status, 0);
        uint64_t walked = doc.doc().parses;
        EXPECT_LE(walked, 2000u + 2000u / 9 + 10) << "pages, nodes, catalog";
        EXPECT_EQ(doc.OpenEveryPage(), 2000);
        EXPECT_LE(doc.doc().parses - walked, 5u) << "the content stream and the image, once for all pages";
    }
}

// 300 pages spread over three object streams of 12 MB each, page i in
// stream i mod 3, beyond what the stream cache holds: each decoded once.
TEST(ObjectCosts, ObjectStreamsDecodedOnceHoweverThePagesAreSpread) {
    DocWriter w;
    const int pages = 300;
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(10 + p) + " 0 R ";
    w.Stream(4, "", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    w.Stream(5, BigDocImageDict, BigDocImageData);
    w.Object(6, "<</XObject<</Im1 5 0 R>>>>");
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.Object(2, "<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
    std::map<int, std::tuple<int, uint32_t, uint16_t>> entries;
    for (int n : {1, 2, 4, 5, 6}) entries[n] = {1, uint32_t(w.OffsetOf(n)), 0};
    const std::string filler = "(" + std::string(60000, 'x') + ")";
    int next = 10 + pages;
    for (int s = 0; s < 3; ++s) {
        std::vector<std::pair<int, std::string>> objects;
        for (int p = s; p < pages; p += 3)
            objects.emplace_back(10 + p, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources 6 0 R/Contents 4 0 R>>");
        for (int f = 0; f < 200; ++f) objects.emplace_back(next++, filler);
        int stream = 1000 + s;
        w.ObjectStream(stream, objects);
        entries[stream] = {1, uint32_t(w.OffsetOf(stream)), 0};
        for (size_t i = 0; i < objects.size(); ++i) entries[objects[i].first] = {2, uint32_t(stream), uint16_t(i)};
    }
    w.XrefStream(2000, entries, 2001, "/Root 1 0 R");
    Open doc(w.Bytes());
    ASSERT_EQ(doc.status, 0);
    ASSERT_EQ(ZorAreDocPageCount(doc.handle), pages);
    EXPECT_EQ(doc.OpenEveryPage(), pages);
    EXPECT_EQ(doc.doc().streamDecodes, 3u);
}

// 300 kids in an object stream whose table points past its data: decoded
// and refused once, each page refused with that reason.
TEST(ObjectCosts, AnObjectStreamThatFailsIsDecodedOnce) {
    DocWriter w;
    std::string kids, table;
    for (int k = 0; k < 300; ++k) {
        kids += std::to_string(10 + k) + " 0 R ";
        table += std::to_string(10 + k) + " " + std::to_string(2000000 + k) + " ";
    }
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.Object(2, "<</Type/Pages/Count 300/Kids[" + kids + "]>>");
    table += "\n";
    w.Stream(3, "/Type/ObjStm/N 300/First " + std::to_string(table.size()) + "/Filter/FlateDecode",
             Deflate(table + std::string(1000000, ' ')));
    std::map<int, std::tuple<int, uint32_t, uint16_t>> entries;
    for (int n : {1, 2, 3}) entries[n] = {1, uint32_t(w.OffsetOf(n)), 0};
    for (int k = 0; k < 300; ++k) entries[10 + k] = {2, 3, uint16_t(k)};
    w.XrefStream(400, entries, 401, "/Root 1 0 R");
    Open doc(w.Bytes());
    ASSERT_EQ(doc.status, 0);
    ASSERT_EQ(ZorAreDocPageCount(doc.handle), 300);
    EXPECT_EQ(doc.OpenEveryPage(), 0);
    char reason[256];
    ZorAreGetReason(doc.handle, reason, sizeof reason);
    EXPECT_STREQ(reason, "page 300: object stream 3: its table of objects is damaged");
    EXPECT_EQ(doc.doc().streamDecodes, 1u);
}

// Free entries cost a bit each: a classic table of a million entries with
// five objects in use, and eight cross-reference streams of a million free
// entries each chained by /Prev.
TEST(ObjectCosts, FreeEntriesCostABit) {
    DocWriter w;
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.Object(2, "<</Type/Pages/Count 1/Kids[3 0 R]>>");
    w.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>");
    w.Stream(4, "", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    w.Stream(5, BigDocImageDict, BigDocImageData);
    std::string base = w.Bytes();
    {
        DocWriter table = w;
        table.Table(1000000, "/Root 1 0 R");
        Open doc(table.Bytes());
        ASSERT_EQ(doc.status, 0);
        EXPECT_EQ(doc.doc().map.InUse(), 5u);
        EXPECT_LE(doc.doc().map.HeldBytes(), 200u * 1024);
        EXPECT_EQ(doc.OpenEveryPage(), 1);
    }
    int64_t prev = -1;
    const std::string free = Deflate(std::string(1000000, '\0'));
    for (int i = 0; i < 8; ++i) {
        size_t at = w.At();
        w.Put(std::to_string(900000 - i) + " 0 obj\n<</Type/XRef/Size 1000006/W[1 0 0]/Index[6 1000000]"
              "/Filter/FlateDecode" + (prev >= 0 ? "/Prev " + std::to_string(prev) : "") + "/Length " +
              std::to_string(free.size()) + ">>\nstream\n" + free + "\nendstream\nendobj\n");
        prev = int64_t(at);
    }
    std::map<int, std::tuple<int, uint32_t, uint16_t>> entries;
    for (int n = 1; n <= 5; ++n) entries[n] = {1, uint32_t(w.OffsetOf(n)), 0};
    w.XrefStream(7, entries, 1000006, "/Root 1 0 R", prev);
    Open doc(w.Bytes());
    ASSERT_EQ(doc.status, 0);
    EXPECT_EQ(doc.doc().map.InUse(), 6u) << "five objects and the newest stream";
    EXPECT_LE(doc.doc().map.HeldBytes(), 200u * 1024);
    EXPECT_EQ(doc.OpenEveryPage(), 1);
}

// No table: the repair keeps the last of 10,000 definitions of object 3.
TEST(ObjectCosts, TheRepairKeepsTheLastDefinitionOfEachNumber) {
    std::string doc = "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                      "2 0 obj <</Type/Pages/Count 1/Kids[3 0 R]>> endobj\n";
    for (int i = 0; i < 10000; ++i)
        doc += "3 0 obj <</Type/Page/Parent 2 0 R/Rotate " + std::to_string(i % 4 * 90) + ">> endobj\n";
    doc += "trailer <</Root 1 0 R>>\n%%EOF\n";
    Open open(doc);
    ASSERT_EQ(open.status, 0);
    EXPECT_EQ(ZorAreDocFlags(open.handle), ZORARE_DOC_REPAIRED);
    EXPECT_EQ(open.doc().map.InUse(), 3u);
    PageAttributes a;
    ASSERT_EQ(PageAttributesOf(open.handle, 1, a), 0);
    EXPECT_EQ(a.rotate.integer, 270) << "the last definition";
}

// 10,000 Do of the names of a 100-entry XObject dictionary held in an
// object of its own, and 16 forms of 1 MB of content each.
TEST(ObjectCosts, AWalkResolvesEachXObjectOnceAndLetsFormsGo) {
    std::string names, content;
    for (int i = 0; i < 100; ++i) names += "/x" + std::to_string(i) + " 5 0 R";
    for (int i = 0; i < 10000; ++i) content += "/x" + std::to_string(i % 100) + " Do\n";
    for (int f = 0; f < 16; ++f) {
        names += "/F" + std::to_string(f) + " " + std::to_string(20 + f) + " 0 R";
        content += "/F" + std::to_string(f) + " Do\n";
    }
    PdfText text;
    text.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    text.Object(2, "<</Type/Pages/Count 1/Kids[3 0 R]>>");
    text.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject 6 0 R>>/Contents 4 0 R>>");
    text.Stream(4, "/Length " + std::to_string(content.size()), content);
    text.Stream(5, std::string(BigDocImageDict) + "/Length 6", BigDocImageData);
    text.Object(6, "<<" + names + ">>");
    std::string saves;
    for (int i = 0; i < (1 << 18); ++i) saves += "q Q\n";
    const std::string spaces = Deflate(saves + "q 2 0 0 2 0 0 cm BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI Q");
    for (int f = 0; f < 16; ++f)
        text.Stream(20 + f, "/Type/XObject/Subtype/Form/BBox[0 0 1 1]/Filter/FlateDecode/Length " + std::to_string(spaces.size()),
                    spaces);
    Open doc(text.Finish(1));
    ASSERT_EQ(doc.status, 0);
    PageAttributes a;
    ASSERT_EQ(PageAttributesOf(doc.handle, 1, a), 0);
    uint64_t before = doc.doc().parses;
    PageContent content1;
    ASSERT_EQ(WalkPageContent(doc.handle, *a.dict.Get("Contents"), a.resources, content1), 0) << PendingReason(doc.handle);
    EXPECT_LE(doc.doc().parses - before, 20u) << "the content, the dictionary, the image and each form once";
    EXPECT_EQ(content1.imagesDrawn, 10016u);
    size_t held = 0;
    for (const std::string &b : content1.buffers) held += b.size();
    EXPECT_LE(held, content.size() + 64) << "each form's content let go after its walk";
    const DrawnImage *main = Largest(content1);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->isInline);
    for (const DrawnImage &image : content1.images) {
        if (image.inForm) continue;
        EXPECT_EQ(image.resources.Identity(), a.resources.Identity()) << "the resources are shared, not copied";
        EXPECT_EQ(image.dict.Identity(), content1.images[0].dict.Identity());
    }
}

} // namespace
