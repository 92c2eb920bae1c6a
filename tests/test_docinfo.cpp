// The Info dictionary and the /ID a host asks for with document tags, kept
// where pages are appended, and the version of an appended document that
// its new pages need: through the test host, checked by qpdf and pdfinfo.

#include <gtest/gtest.h>


#include "docs.h"
#include "layout.h"
#include "memio.h"
#include "pagereader.h"
#include "support.h"
#include "testhost.h"

namespace {

PageToWrite G4(uint8_t fill = 1) {
    PageToWrite page;
    page.data = {fill, 2, 3, 4};
    return page;
}

// A Flate page that raises the document to PDF 1.2.
PageToWrite Deflate() {
    PageToWrite page;
    page.width = 2, page.height = 1, page.bits = 8, page.photometric = 1, page.compression = 8;
    page.data = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01}; // zlib of two 0 bytes
    return page;
}

// Sets an ASCII document tag, made when the list lacks it.
void SetDocText(Doc &doc, int32_t id, const std::string &text) {
    TagList *tags = Driver().ZorAreDocTags(doc.handle());
    Tag *tag = TagListFind(tags, id);
    if (!tag) {
        tag = TagCreate(id, TAGTYPE_ASCII, 0);
        TagListAdd(tags, tag);
    }
    TagSetCount(tag, int32_t(text.size()));
    if (!text.empty()) TagSetValues(tag, 0, TAGTYPE_ASCII, int32_t(text.size()), text.data());
}

struct Written {
    std::string text; // the document
    std::string info; // its last Info object
    std::string trailer;
};

Written Read(const std::string &name) {
    Written w{MemGetText(name), {}, {}};
    size_t info = w.text.rfind("\n1 0 obj\n");
    if (info != std::string::npos) w.info = w.text.substr(info + 1, w.text.find("endobj", info) - info - 1);
    size_t trailer = w.text.rfind("trailer\n");
    if (trailer != std::string::npos) w.trailer = w.text.substr(trailer);
    return w;
}

// What a tool makes of the document in memory.
std::string Tool(const std::string &name, const std::string &command) {
    TempDir dir;
    WriteBytes(dir / "doc.pdf", MemGet(name));
    return Run(command + " " + ShellQuote(dir / "doc.pdf") + " 2>&1").output;
}

// Writes a new document of pages with the document tags given.
void MakeDocument(const std::string &name, const std::vector<std::pair<int32_t, std::string>> &texts, bool id,
                  const std::vector<PageToWrite> &pages) {
    Doc doc;
    doc.UseMemory();
    ASSERT_EQ(doc.Open(name), 0);
    for (const auto &[tag, text] : texts) SetDocText(doc, tag, text);
    if (id) doc.SetLong(TAG_DOCUMENT_ID, 1);
    for (const PageToWrite &page : pages) ASSERT_EQ(doc.AddPage(page), 0);
    ASSERT_EQ(doc.Close(), 0);
}

TEST(DocumentInfo, TagsBecomeInfoEntriesAsPdfTextStrings) {
    MemRemoveAll();
    MakeDocument("info.pdf",
                 {{TAG_INFO_TITLE, "Scans (2024) \\ one"},
                  {TAG_INFO_AUTHOR, "J\xC3\xBCrgen M\xC3\xBCller \xF0\x9F\x93\x84"}, // Jürgen Müller and a page emoji
                  {TAG_INFO_SUBJECT, "letters"},
                  {TAG_INFO_KEYWORDS, "tax, 2024"},
                  {TAG_INFO_CREATOR, "scanner 7"},
                  {TAG_INFO_CREATION_DATE, "D:20240809203556+02'00'"}},
                 false, {G4()});
    Written w = Read("info.pdf");
    // The Producer first, where a short window finds it.
    EXPECT_EQ(w.info.find("1 0 obj\n<<\n/Producer (Corvandi (ZORARE Ver.1.34))\n"), 0u) << w.info;
    EXPECT_NE(w.info.find("/Title (Scans \\(2024\\) \\\\ one)\n"), std::string::npos) << w.info;
    EXPECT_NE(w.info.find("/Author <FEFF004A00FC007200670065006E0020004D00FC006C006C006500720020D83DDCC4>\n"),
              std::string::npos)
        << w.info;
    EXPECT_NE(w.info.find("/CreationDate (D:20240809203556+02'00')\n"), std::string::npos) << w.info;
    EXPECT_NE(w.info.find("/Creator (scanner 7)\n"), std::string::npos) << w.info;
    EXPECT_EQ(w.trailer.find("/ID"), std::string::npos) << "no ID unless asked";
    EXPECT_NE(Tool("info.pdf", "qpdf --check").find("No syntax or stream encoding errors"), std::string::npos);
    std::string info = Tool("info.pdf", "pdfinfo");
    EXPECT_NE(info.find("Title:           Scans (2024) \\ one"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          J\xC3\xBCrgen M\xC3\xBCller \xF0\x9F\x93\x84"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        tax, 2024"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Corvandi (ZORARE Ver.1.34)"), std::string::npos) << info;
    // The reader still knows the document for the driver's own.
    Doc again;
    again.UseMemory();
    ASSERT_EQ(again.Open("info.pdf", MODE_READ), 0);
    EXPECT_EQ(again.PageCount(), 1);
}

TEST(DocumentInfo, AnEmptyCreationDateLeavesNoneAndTheSameBytesComeTwice) {
    MemRemoveAll();
    for (const char *name : {"a.pdf", "b.pdf"}) MakeDocument(name, {{TAG_INFO_CREATION_DATE, ""}}, true, {G4(), G4()});
    Written a = Read("a.pdf");
    EXPECT_EQ(a.info.find("CreationDate"), std::string::npos) << a.info;
    EXPECT_EQ(MemGet("a.pdf"), MemGet("b.pdf")) << "a reproducible document";
    // "/ID [<32 hex digits> <32 hex digits>]>>" ends the trailer's dictionary.
    const size_t at = a.trailer.find("/ID [<");
    ASSERT_NE(at, std::string::npos) << a.trailer;
    const std::string first = a.trailer.substr(at + 6, 32), second = a.trailer.substr(at + 6 + 32 + 3, 32);
    EXPECT_EQ(a.trailer.substr(at, 6 + 32 + 3 + 32 + 5), "/ID [<" + first + "> <" + second + ">]>>\n") << a.trailer;
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos) << first;
    EXPECT_EQ(first, second) << "a new document's two halves are one";
    // Other pages, another ID.
    MakeDocument("c.pdf", {{TAG_INFO_CREATION_DATE, ""}}, true, {G4(), G4(9), G4()});
    EXPECT_EQ(Read("c.pdf").trailer.find(first), std::string::npos);
    EXPECT_NE(Tool("a.pdf", "qpdf --check").find("No syntax or stream encoding errors"), std::string::npos);
}

TEST(DocumentInfo, AppendingKeepsTheEntriesItDoesNotWriteAndTheIdsFirstHalf) {
    MemRemoveAll();
    MakeDocument("doc.pdf", {{TAG_INFO_TITLE, "first"}, {TAG_INFO_AUTHOR, "me"}}, true, {G4()});
    std::string firstId = Read("doc.pdf").trailer;
    firstId = firstId.substr(firstId.find("/ID [<") + 6, 32);
    {
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("doc.pdf", MODE_READ_WRITE), 0);
        SetDocText(doc, TAG_INFO_AUTHOR, "you");
        doc.SetLong(TAG_DOCUMENT_ID, 1);
        ASSERT_EQ(doc.AddPage(G4()), 0);
        ASSERT_EQ(doc.Close(), 0);
    }
    Written w = Read("doc.pdf");
    EXPECT_NE(w.info.find("/Author (you)\n"), std::string::npos) << w.info;
    EXPECT_NE(w.info.find("/Title <6669727374>\n"), std::string::npos) << "kept as it was: " << w.info;
    EXPECT_EQ(w.info.find("/Producer"), w.info.rfind("/Producer")) << "written once";
    EXPECT_NE(w.trailer.find("/ID [<" + firstId + "> <"), std::string::npos) << w.trailer;
    EXPECT_EQ(w.trailer.find("> <" + firstId + ">"), std::string::npos) << "a new second half";
    std::string info = Tool("doc.pdf", "pdfinfo");
    EXPECT_NE(info.find("Title:           first"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
}

TEST(DocumentInfo, AppendingToAnOldDocumentWritesWhatItAlwaysWrote) {
    MemRemoveAll();
    ASSERT_EQ(WriteDocument("old.pdf", {G4()}, true), 0);
    for (int round = 0; round < 2; ++round) {
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("old.pdf", MODE_READ_WRITE), 0);
        ASSERT_EQ(doc.AddPage(G4()), 0);
        ASSERT_EQ(doc.Close(), 0);
    }
    Written w = Read("old.pdf");
    EXPECT_EQ(MaskTime(w.info), "1 0 obj\n<<\n/CreationDate (" + std::string(TimeMask) +
                                    ")\n/Producer (Corvandi (ZORARE Ver.1.34))\n/Creator ()\n>>\n");
    EXPECT_EQ(w.text.substr(0, 9), "%PDF-1.1\n");
    EXPECT_EQ(w.trailer.find("/ID"), std::string::npos);
}

// A document with an ID (and Info entries) is still read as the driver's
// own: one read more than the same pages without them, for the longer
// trailer before the last bytes.
TEST(DocumentInfo, ADocumentWithAnIdIsReadAsTheDriversOwn) {
    for (int pages : {1, 7}) {
        SCOPED_TRACE(pages);
        MemRemoveAll();
        std::vector<PageToWrite> pagesToWrite(size_t(pages), G4());
        MakeDocument("plain.pdf", {}, false, pagesToWrite);
        MakeDocument("id.pdf", {{TAG_INFO_TITLE, "a title"}, {TAG_INFO_KEYWORDS, "some words"}}, true, pagesToWrite);
        ASSERT_NE(Read("id.pdf").trailer.find("/ID [<"), std::string::npos);
        int reads[2] = {};
        for (int i = 0; i < 2; ++i) {
            MemoryDoc doc(MemGetText(i == 0 ? "plain.pdf" : "id.pdf"));
            MemResetLog();
            ASSERT_EQ(doc.Open(), 0);
            reads[i] = MemCount(MemCall::Read);
            EXPECT_EQ(doc.doc().PageCount(), pages);
        }
        EXPECT_EQ(reads[1], reads[0] + 1);
        // The same document with the trailer pushed out of the last bytes
        // takes the object layer, which reads otherwise.
        MemoryDoc general(MemGetText("id.pdf") + std::string(300, ' '));
        MemResetLog();
        ASSERT_EQ(general.Open(), 0);
        EXPECT_NE(MemCount(MemCall::Read), reads[0]);
        EXPECT_EQ(general.doc().PageCount(), pages);
    }
}

TEST(DocumentInfo, AnAppendedDocumentStatesTheVersionItsNewPagesNeed) {
    MemRemoveAll();
    ASSERT_EQ(WriteDocument("doc.pdf", {G4()}, true), 0);
    std::vector<uint8_t> before = MemGet("doc.pdf");
    {
        Doc doc;
        doc.UseMemory();
        ASSERT_EQ(doc.Open("doc.pdf", MODE_READ_WRITE), 0);
        ASSERT_EQ(doc.AddPage(Deflate()), 0);
        ASSERT_EQ(doc.Close(), 0);
    }
    std::vector<uint8_t> after = MemGet("doc.pdf");
    ASSERT_GT(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the old bytes stay as they were";
    std::string text = MemGetText("doc.pdf");
    EXPECT_NE(text.find("<</Type /Catalog\n/Pages 3 0 R\n/Version /1.2>>"), std::string::npos);
    EXPECT_NE(Tool("doc.pdf", "qpdf --check").find("No syntax or stream encoding errors"), std::string::npos);
    // Readers take the catalog's version over the header's.
    EXPECT_NE(Tool("doc.pdf", "pdfinfo").find("PDF version:     1.2"), std::string::npos) << Tool("doc.pdf", "pdfinfo");
    // A created document states it in its header, and its catalog stays as it was.
    ASSERT_EQ(WriteDocument("new.pdf", {G4(), Deflate()}, true), 0);
    text = MemGetText("new.pdf");
    EXPECT_EQ(text.substr(0, 9), "%PDF-1.2\n");
    EXPECT_NE(text.find("<</Type /Catalog\n/Pages 3 0 R>>"), std::string::npos);
}

} // namespace
