// Documents of any cross-reference structure, read through the test host:
// the producers corpus opens with the page count and page objects qpdf
// gives; the driver's own documents rewritten at test time (object streams,
// cross-reference streams, linearized, QDF, pikepdf, mutool, an incremental
// update of our own) and damaged by hand (shifted offsets, a lost startxref)
// read back as the originals do; encrypted documents and appends the closing
// table could not describe are refused with a reason.

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "bigdocs.h"
#include "httpserver.h"
#include "memio.h"
#include "pagereader.h"
#include "pdftext.h"
#include "support.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two queries beside the operation table, found as a host finds them.
int32_t GetReason(PdfHandle *handle, std::string &text) {
    auto get = reinterpret_cast<decltype(&ZorAreGetReason)>(dlsym(Host().module, "ZorAreGetReason"));
    EXPECT_NE(get, nullptr);
    if (!get) return -1;
    char buffer[512] = {};
    int32_t length = get(handle, buffer, int32_t(sizeof buffer));
    text = buffer;
    return length;
}

int32_t DocFlags(PdfHandle *handle) {
    auto flags = reinterpret_cast<decltype(&ZorAreDocFlags)>(dlsym(Host().module, "ZorAreDocFlags"));
    EXPECT_NE(flags, nullptr);
    return flags ? flags(handle) : -1;
}

std::string Reason(PdfHandle *handle) {
    std::string text;
    GetReason(handle, text);
    return text;
}

// Everything a host learns from a document: per page its tags as numbers and
// its data, or the page open's status.
struct PageRead {
    int32_t open = 0;
    std::vector<int64_t> tags;
    Bytes data;
    bool operator==(const PageRead &) const = default;
};
void PrintTo(const PageRead &p, std::ostream *os) {
    *os << "{open " << p.open << ", " << p.tags.size() << " tag numbers, " << p.data.size() << " bytes}";
}
struct DocRead {
    int32_t open = 0;
    int32_t flags = 0; // ZORARE_DOC_REPAIRED or 0
    bool writtenByDriver = false;
    std::vector<int32_t> pageObjects;
    std::vector<PageRead> pages;
    std::string reason;
};

std::vector<int64_t> Flatten(const PageTagValues &t) {
    std::vector<int64_t> v{t.width, t.length, t.bits, t.samples, t.compression, t.photometric, t.orientation,
                           t.planar, t.fillOrder};
    for (const auto *list : {&t.xResolution, &t.yResolution, &t.colorMap}) {
        v.push_back(int64_t(list->size()));
        v.insert(v.end(), list->begin(), list->end());
    }
    return v;
}

DocRead ReadAll(const std::string &bytes, bool pagesToo = true) {
    DocRead r;
    MemoryDoc doc(bytes);
    r.open = doc.Open();
    r.reason = Reason(doc.handle());
    if (r.open != 0) return r;
    r.flags = DocFlags(doc.handle()) & ZORARE_DOC_REPAIRED;
    r.writtenByDriver = (DocFlags(doc.handle()) & ZORARE_DOC_WRITTEN_BY_DRIVER) != 0;
    Tag *objects = TagListFind(Driver().ZorAreDocTags(doc.handle()), TAG_PAGE_OBJECTS);
    for (int32_t n = 1; n <= doc.doc().PageCount(); ++n) {
        int32_t object = 0;
        TagGetValues(objects, n, TAGTYPE_LONG, 1, &object);
        r.pageObjects.push_back(object);
        if (!pagesToo) continue;
        PageRead page;
        PdfPage *p = doc.Page(n, &page.open);
        if (p) {
            page.tags = Flatten(ReadPageTags(p));
            int32_t end = 0;
            page.data = ReadPageData(doc.handle(), p, 4096, &end);
            EXPECT_EQ(end, ERR_END_OF_DATA) << "page " << n;
            Driver().ZorArePageClose(p);
        }
        r.pages.push_back(page);
    }
    return r;
}

// qpdf's page objects: lines "page 1: 5 0 R" of --show-pages.
std::vector<int32_t> QpdfPageObjects(const std::string &path) {
    std::istringstream lines(Run("qpdf --show-pages " + ShellQuote(path) + " 2>/dev/null").output);
    std::vector<int32_t> objects;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("page ", 0) == 0 && line.find(": ") != std::string::npos)
            objects.push_back(std::atoi(line.c_str() + line.find(": ") + 2));
    return objects;
}

std::string FileText(const std::string &path) {
    Bytes b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 3));
    return b;
}

// One page of each storage the driver writes: G4, G3, LZW grey, LZW palette
// (six objects), JPEG colour. The data are opaque to every rewriter used.
std::vector<PageToWrite> MixedPages() {
    std::vector<PageToWrite> pages;
    PageToWrite g4;
    g4.width = 640, g4.height = 480, g4.data = Pattern(900, 1);
    pages.push_back(g4);
    PageToWrite g3 = g4;
    g3.compression = 3, g3.data = Pattern(700, 2);
    g3.data[0] = 0, g3.data[1] = 1; // Group 3 data as TIFF holds them begin with an end-of-line code
    pages.push_back(g3);
    PageToWrite grey;
    grey.width = 64, grey.height = 40, grey.bits = 8, grey.compression = 5, grey.photometric = 1;
    grey.data = Pattern(1300, 3);
    pages.push_back(grey);
    PageToWrite palette = grey;
    palette.photometric = 3, palette.data = Pattern(600, 4);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) palette.colorMap.push_back(uint16_t((i * (c + 1) * 257) & 0xFFFF));
    pages.push_back(palette);
    PageToWrite jpeg;
    jpeg.width = 32, jpeg.height = 16, jpeg.samples = 3, jpeg.bits = 8, jpeg.compression = 6, jpeg.photometric = 6;
    jpeg.data = Pattern(1500, 5);
    pages.push_back(jpeg);
    return pages;
}

// The driver's own document of those pages.
std::string OwnDocument(const std::string &name) {
    EXPECT_EQ(WriteDocument(name, MixedPages(), true), 0);
    return MemGetText(name);
}

bool Have(std::initializer_list<const char *> tools) {
    return std::all_of(tools.begin(), tools.end(), [](const char *t) { return HaveTool(t); });
}

// Debian's python3, which python3-pikepdf serves, whatever python3 comes first on PATH.
constexpr const char *DebianPython = "/usr/bin/python3";
bool HavePikepdf() { return Run(std::string(DebianPython) + " -c 'import pikepdf' 2>/dev/null").status == 0; }

// ---------------------------------------------------------------------------

TEST(Structures, ProducersCorpusOpensWithQpdfsPagesInOrder) {
    if (!Have({"qpdf"})) GTEST_SKIP() << "needs qpdf";
    const std::string folder = std::string(ZORARE_SOURCE_DIR) + "/tests/data/producers/pdf";
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    std::vector<std::string> names;
    while (dirent *e = readdir(dir))
        if (std::string_view(e->d_name).ends_with(".pdf")) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 200u);
    int repaired = 0;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        std::vector<int32_t> expected = QpdfPageObjects(path);
        ASSERT_FALSE(expected.empty()) << "qpdf reads it";
        DocRead r = ReadAll(FileText(path), false);
        ASSERT_EQ(r.open, 0) << r.reason;
        EXPECT_EQ(r.pageObjects, expected) << "the pages, in qpdf's order";
        repaired += r.flags & ZORARE_DOC_REPAIRED ? 1 : 0;
    }
    // tiff2pdf's JPEG pages (a /Length short of "endstream", a startxref
    // that qpdf must rebuild) are the corpus's damaged documents.
    EXPECT_GT(repaired, 0);
    EXPECT_LT(repaired, 10);
}

// The driver's own documents, rewritten by real tools, read back with the
// originals' page objects (as qpdf sees them), tags and bytes.
TEST(Structures, OwnDocumentsRewrittenReadAsTheOriginals) {
    if (!Have({"qpdf"})) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    const std::string original = OwnDocument("rewrite-source.pdf");
    const std::string source = dir / "source.pdf";
    WriteText(source, original);
    const DocRead expected = ReadAll(original);
    ASSERT_EQ(expected.open, 0);
    ASSERT_EQ(expected.pages.size(), 5u);

    // Streams are kept as stored (no rewriter here may re-encode LZW data).
    const std::string keep = " --decode-level=none --compress-streams=n ";
    const std::string pikepdf =
        std::string(DebianPython) + " -c 'import pikepdf, sys; p = pikepdf.open(sys.argv[1]); p.save(sys.argv[2], "
        "compress_streams=False, stream_decode_level=pikepdf.StreamDecodeLevel.none, "
        "object_stream_mode=pikepdf.ObjectStreamMode.%s)' ";
    struct Rewrite {
        const char *what;
        std::string command; // %s: source, then output
        const char *tool;
    } rewrites[] = {
        {"qpdf object streams", "qpdf --object-streams=generate" + keep, "qpdf"},
        {"qpdf linearized", "qpdf --linearize" + keep, "qpdf"},
        {"qpdf linearized with object streams", "qpdf --linearize --object-streams=generate" + keep, "qpdf"},
        {"qpdf QDF", "qpdf --qdf" + keep, "qpdf"},
        {"pikepdf object streams", "", "python3"},
        {"pikepdf preserve", "", "python3"},
        {"mutool clean", "mutool clean ", "mutool"},
        {"mutool clean, garbage collected", "mutool clean -gggg ", "mutool"},
    };
    rewrites[4].command = [&] { char b[512]; std::snprintf(b, sizeof b, pikepdf.c_str(), "generate"); return std::string(b); }();
    rewrites[5].command = [&] { char b[512]; std::snprintf(b, sizeof b, pikepdf.c_str(), "preserve"); return std::string(b); }();
    for (const Rewrite &w : rewrites) {
        SCOPED_TRACE(w.what);
        // scripts/setup.sh installs every rewriter: a missing one is a failure, not a pass.
        const bool python = std::string(w.tool) == "python3";
        ASSERT_TRUE(python ? HavePikepdf() : HaveTool(w.tool)) << w.tool << " is missing";
        const std::string out = dir / "rewritten.pdf";
        CommandResult run = ::Run(w.command + ShellQuote(source) + " " + ShellQuote(out) + " 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        DocRead r = ReadAll(FileText(out));
        ASSERT_EQ(r.open, 0) << r.reason;
        EXPECT_EQ(r.flags, 0) << "a well-formed rewrite needs no repair";
        EXPECT_EQ(r.pageObjects, QpdfPageObjects(out));
        ASSERT_EQ(r.pages.size(), expected.pages.size());
        for (size_t p = 0; p < r.pages.size(); ++p) EXPECT_EQ(r.pages[p], expected.pages[p]) << "page " << p + 1;
    }
}

// Ten thousand pages: qpdf flattens the page tree into one node whose /Kids
// array (some 80 KB) no short window holds.
TEST(Structures, TenThousandPagesRewritten) {
    if (!Have({"qpdf"})) GTEST_SKIP() << "needs qpdf";
    PageToWrite page;
    page.width = 100, page.height = 100, page.data = Pattern(40, 7);
    ASSERT_EQ(WriteDocument("many.pdf", std::vector<PageToWrite>(10000, page), true), 0);
    TempDir dir;
    WriteText(dir / "many.pdf", MemGetText("many.pdf"));
    for (const char *options : {"--linearize", "--object-streams=generate"}) {
        SCOPED_TRACE(options);
        const std::string out = dir / "out.pdf";
        ASSERT_EQ(::Run(std::string("qpdf --decode-level=none --compress-streams=n ") + options + " " +
                        ShellQuote(dir / "many.pdf") + " " + ShellQuote(out)).status, 0);
        DocRead r = ReadAll(FileText(out), false);
        ASSERT_EQ(r.open, 0) << r.reason;
        ASSERT_EQ(r.pageObjects.size(), 10000u);
        if (std::string(options) == "--linearize") {
            EXPECT_EQ(r.pageObjects, QpdfPageObjects(out));
        }
    }
}

// Incremental updates appended by hand to a document of the driver: the
// newest definition wins, a freed object is gone, every section is followed.
TEST(Structures, IncrementalUpdatesAreFollowed) {
    const std::string original = OwnDocument("update-source.pdf");
    const DocRead before = ReadAll(original);
    ASSERT_EQ(before.open, 0);
    const size_t xref = original.rfind("startxref\n");
    const std::string prev = original.substr(xref + 10, original.find('\n', xref + 10) - xref - 10);

    // A new page tree (object 3) with the pages in reverse order, object 1
    // (the Info dictionary) freed, in a classic section and then in a
    // cross-reference stream section.
    auto update = [&](bool asStream) {
        std::string doc = original;
        std::string kids;
        for (auto it = before.pageObjects.rbegin(); it != before.pageObjects.rend(); ++it)
            kids += std::to_string(*it) + " 0 R ";
        size_t tree = doc.size();
        doc += "3 0 obj\n<</Type/Pages/Count " + std::to_string(before.pageObjects.size()) + "/Kids[" + kids +
               "]>>\nendobj\n";
        const int size = std::atoi(original.substr(original.find("/Size ", original.rfind("trailer")) + 6).c_str());
        char line[64];
        if (!asStream) {
            size_t at = doc.size();
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", tree);
            doc += "xref\n0 2\n0000000000 65535 f \n0000000000 00001 f \n3 1\n" + std::string(line) +
                   "trailer\n<</Size " + std::to_string(size) + "/Root 2 0 R/Prev " + prev + ">>\nstartxref\n" +
                   std::to_string(at) + "\n%%EOF\n";
            return doc;
        }
        // Entries of 1 + 4 + 2 bytes for objects 1 (free), 3 and the stream itself.
        size_t at = doc.size();
        std::string entries;
        auto entry = [&](int type, uint32_t two, uint16_t three) {
            entries += char(type);
            for (int s = 24; s >= 0; s -= 8) entries += char((two >> s) & 0xFF);
            entries += char(three >> 8);
            entries += char(three & 0xFF);
        };
        entry(0, 0, 1);
        entry(1, uint32_t(tree), 0);
        entry(1, uint32_t(at), 0);
        doc += std::to_string(size) + " 0 obj\n<</Type/XRef/Size " + std::to_string(size + 1) +
               "/W[1 4 2]/Index[1 1 3 1 " + std::to_string(size) + " 1]/Root 2 0 R/Prev " + prev + "/Length " +
               std::to_string(entries.size()) + ">>stream\n" + entries + "\nendstream\nendobj\nstartxref\n" +
               std::to_string(at) + "\n%%EOF\n";
        return doc;
    };
    for (bool asStream : {false, true}) {
        SCOPED_TRACE(asStream ? "cross-reference stream" : "classic table");
        const std::string updated = update(asStream);
        DocRead r = ReadAll(updated);
        ASSERT_EQ(r.open, 0) << r.reason;
        EXPECT_EQ(r.flags, 0);
        std::vector<int32_t> reversed(before.pageObjects.rbegin(), before.pageObjects.rend());
        EXPECT_EQ(r.pageObjects, reversed) << "the newest page tree";
        ASSERT_EQ(r.pages.size(), before.pages.size());
        for (size_t p = 0; p < r.pages.size(); ++p)
            EXPECT_EQ(r.pages[p], before.pages[before.pages.size() - 1 - p]) << "page " << p + 1;
        if (HaveTool("qpdf")) {
            TempDir dir;
            WriteText(dir / "updated.pdf", updated);
            EXPECT_EQ(r.pageObjects, QpdfPageObjects(dir / "updated.pdf"));
        }
    }
}

// Damaged documents of the driver: the object map is rebuilt by scanning,
// the host is told, and the pages read as in the original.
TEST(Structures, DamagedCrossReferenceDataIsRepaired) {
    const std::string original = OwnDocument("damaged-source.pdf");
    const DocRead good = ReadAll(original);
    ASSERT_EQ(good.open, 0);
    EXPECT_EQ(good.flags, 0);
    auto replaced = [](std::string doc, const std::string &from, const std::string &to, bool last) {
        size_t at = last ? doc.rfind(from) : doc.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return doc.replace(at, from.size(), to);
    };
    struct Case {
        const char *what;
        std::string document;
    } cases[] = {
        // Every object 11 bytes further than the table says.
        {"shifted offsets", replaced(original, "%PDF-1.1\n", "%PDF-1.1\n%inserted!\n", false)},
        {"a lost startxref", replaced(original, "startxref\n", "", true)},
        {"startxref at the wrong table", replaced(original, "startxref\n", "startxref\n12", true)},
        {"no table at all", original.substr(0, original.rfind("xref\n0 ")) + "%%EOF\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocRead r = ReadAll(c.document);
        ASSERT_EQ(r.open, 0) << r.reason;
        EXPECT_EQ(r.flags, ZORARE_DOC_REPAIRED);
        EXPECT_EQ(r.pageObjects, good.pageObjects);
        EXPECT_EQ(r.pages, good.pages);
    }
}

// A repair of a chain of updates keeps the definitions the chain names
// where they stand (the order of the updates), not the physically last:
// here the page tree's newest definition is an earlier one of two pages
// (a revert), and the catalog's offset is wrong, which makes the repair.
TEST(Structures, ARepairKeepsTheOrderOfTheUpdates) {
    std::string doc = UpdatedDocument(5, false);
    ASSERT_EQ(ReadAll(doc).pageObjects.size(), 2u);
    // The first section's entry of object 1 (the catalog), a subsection of
    // its own: the offset of object 4 instead.
    const size_t entry = doc.find("\n1 1\n", doc.find("xref\n")) + 5;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010zu", doc.find("4 0 obj"));
    doc.replace(entry, 10, digits);
    DocRead r = ReadAll(doc);
    ASSERT_EQ(r.open, 0) << r.reason;
    EXPECT_EQ(r.flags, ZORARE_DOC_REPAIRED);
    EXPECT_EQ(r.pageObjects, (std::vector<int32_t>{3, 6})) << "the tree of two pages the last update named";
}

// The driver's own documents take their fast path; the same bytes with
// trailing white space (which hides "startxref" from the last 100 bytes the
// fast path looks at) take the object layer: both read alike.
TEST(Structures, OwnDocumentsReadAlikeOnBothPaths) {
    for (size_t pages : {1u, 5u, 40u}) {
        SCOPED_TRACE(pages);
        std::vector<PageToWrite> pagesToWrite;
        std::vector<PageToWrite> mixed = MixedPages();
        for (size_t i = 0; i < pages; ++i) pagesToWrite.push_back(mixed[i % mixed.size()]);
        ASSERT_EQ(WriteDocument("paths.pdf", pagesToWrite, true), 0);
        const std::string fast = MemGetText("paths.pdf");
        DocRead a = ReadAll(fast);
        DocRead b = ReadAll(fast + std::string(200, ' '));
        ASSERT_EQ(a.open, 0);
        ASSERT_EQ(b.open, 0) << b.reason;
        EXPECT_EQ(b.flags, 0);
        EXPECT_EQ(a.pageObjects, b.pageObjects);
        EXPECT_EQ(a.pages, b.pages);
        // The fast path's reads are the classic reader's: the last bytes, the
        // table's window, one read per table entry, object 1's window and the
        // windows of objects 1 to 3 up to the page tree node.
        MemoryDoc doc(fast);
        MemResetLog();
        ASSERT_EQ(doc.Open(), 0);
        int32_t entries = 4 + 5 * int32_t(pages) + int32_t(pages / 5); // five objects a page, six for a palette
        EXPECT_EQ(MemCount(MemCall::Read), entries + 6);
    }
}

// One rule tells the driver's own documents, on either read path: the Info
// dictionary's Producer naming the driver. A host reads it in ZorAreDocFlags.
TEST(Structures, WrittenByDriverFlag) {
    const std::string own = OwnDocument("written-source.pdf");
    std::string renamed = own;
    size_t producer = renamed.find("(Corvandi (ZORARE");
    ASSERT_NE(producer, std::string::npos);
    renamed[producer + 13] = 'X'; // "Corvandi (ZORXRE"
    PdfText other;
    other.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    other.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    other.Object(3, "<</Type /Page /Parent 2 0 R>>");
    other.Object(4, "<</Producer (Corvandi (ZORARE Ver.1.34))>>");
    std::string otherWithInfo = other.Finish(1);
    otherWithInfo.insert(otherWithInfo.rfind("/Root"), "/Info 4 0 R ");
    struct Case {
        std::string bytes;
        bool written;
        const char *why;
    } cases[] = {
        {own, true, "the driver's document, read on the fast path"},
        {own + std::string(200, ' '), true, "the same, its startxref out of place: the object layer reads it"},
        {renamed, false, "another Producer"},
        {otherWithInfo, true, "another layout whose Info names the driver"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DocRead r = ReadAll(c.bytes, false);
        ASSERT_EQ(r.open, 0) << r.reason;
        EXPECT_EQ(r.writtenByDriver, c.written);
        EXPECT_EQ(r.flags, 0);
    }
    // A document being created is the driver's; a handle without one has no flags.
    Doc created;
    created.UseMemory();
    ASSERT_EQ(created.Open("created.pdf"), 0);
    EXPECT_EQ(DocFlags(created.handle()), ZORARE_DOC_WRITTEN_BY_DRIVER);
    Doc none;
    EXPECT_EQ(DocFlags(none.handle()), 0);
}

// An address the default I/O entries cannot open says why, from the one
// request the driver makes: the HTTP status, or libcurl's words; a local
// failure after it does not inherit that reason.
TEST(Structures, InternetOpenFailuresSayWhy) {
    HttpServer server;
    server.Put("/doc.pdf", OwnDocument("internet-source.pdf"));
    server.Redirect("/moved.pdf", "file:///etc/passwd");
    struct Case {
        std::string name;
        int32_t status;
        const char *reason; // the reason begins so ("" none)
    } cases[] = {
        {server.Url("/doc.pdf"), 0, ""},
        {server.Url("/gone.pdf"), ERR_OPEN, "HTTP status 404"},
        {"http://127.0.0.1:1/doc.pdf", ERR_OPEN, "Failed to connect"},
        {server.Url("/moved.pdf"), ERR_OPEN, "Protocol \"file\""},  // redirects stay on the internet protocols
        {"/nonexistent/local.pdf", ERR_OPEN, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc;
        EXPECT_EQ(doc.Open(c.name, MODE_READ), c.status);
        const std::string reason = Reason(doc.handle());
        if (c.status == 0 || !*c.reason)
            EXPECT_EQ(reason, "");
        else
            EXPECT_EQ(reason.substr(0, std::strlen(c.reason)), c.reason) << reason;
    }
}

// Refusals carry a one-line reason for the host.
TEST(Structures, RefusalsNameTheirReason) {
    TempDir dir;
    const std::string original = OwnDocument("reason-source.pdf");
    if (Have({"qpdf"})) {
        WriteText(dir / "plain.pdf", original);
        CommandResult run = ::Run("qpdf --decode-level=none --compress-streams=n --encrypt user owner 256 -- " + ShellQuote(dir / "plain.pdf") + " " +
                                ShellQuote(dir / "locked.pdf") + " 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        DocRead r = ReadAll(FileText(dir / "locked.pdf"));
        EXPECT_EQ(r.open, ERR_BAD_FORMAT);
        EXPECT_EQ(r.reason, "the document is encrypted and needs a password");
    }
    struct Case {
        std::string document;
        const char *reason;
    } cases[] = {
        {"not a PDF at all, but long enough to look at", "the file is no PDF document"},
        {"%PDF-1.4\n%nothing else\n", "no objects found in the document"},
    };
    for (const Case &c : cases) {
        DocRead r = ReadAll(c.document);
        EXPECT_EQ(r.open, ERR_BAD_FORMAT);
        EXPECT_EQ(r.reason.rfind(c.reason, 0), 0u) << r.reason;
        EXPECT_EQ(r.reason.find('\n'), std::string::npos);
    }

    // A page's refusal names its page; the buffer cuts the text, the length is whole.
    {
        MemoryDoc doc(original);
        ASSERT_EQ(doc.Open(), 0);
        int32_t status = 0;
        EXPECT_EQ(doc.Page(99, &status), nullptr);
        std::string text;
        int32_t length = GetReason(doc.handle(), text);
        EXPECT_EQ(text.rfind("page 99: ", 0), 0u) << text;
        EXPECT_EQ(length, int32_t(text.size()));
        auto get = reinterpret_cast<decltype(&ZorAreGetReason)>(dlsym(Host().module, "ZorAreGetReason"));
        char small[6];
        EXPECT_EQ(get(doc.handle(), small, int32_t(sizeof small)), length);
        EXPECT_STREQ(small, "page ");
        EXPECT_EQ(get(nullptr, small, 6), 0);
    }
}

// Encrypted is what the newest trailer's /Encrypt names: one that names no
// object, is null, or stands only in an older trailer is no encryption (as
// qpdf and poppler read such documents).
TEST(Structures, EncryptionIsWhatTheNewestTrailerNames) {
    PdfText text;
    text.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    text.Object(2, "<</Type/Pages/Count 1/Kids[3 0 R]>>");
    text.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>>");
    text.Stream(4, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    text.Stream(5, std::string(BigDocImageDict) + "/Length 6", BigDocImageData);
    text.Object(6, "<</Filter/Standard/V 1/R 2/O(x)/U(y)/P -4>>");
    const std::string plain = text.Finish(1);
    auto withTrailerKeys = [&](const std::string &keys) {
        std::string doc = plain;
        doc.insert(doc.rfind("trailer\n<<") + 10, keys);
        return doc;
    };
    // An update whose trailer leaves out the /Encrypt of the one before.
    std::string older = withTrailerKeys("/Encrypt 6 0 R");
    const size_t start = older.rfind("startxref\n") + 10;
    const std::string prev = older.substr(start, older.find('\n', start) - start);
    size_t at = older.size();
    older += "xref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 7/Root 1 0 R/Prev " + prev + ">>\nstartxref\n" +
             std::to_string(at) + "\n%%EOF\n";
    // The dictionaries named here are not ones that open: each refusal says why.
    struct Case {
        std::string document;
        const char *refusal; // nullptr: not encrypted
        const char *what;
    } cases[] = {
        {withTrailerKeys("/Encrypt 6 0 R"),
         "the document is encrypted: its encryption dictionary's /O, /U, /OE or /UE is too short",
         "the newest trailer names an encryption dictionary"},
        {withTrailerKeys("/Encrypt<</Filter/Standard>>"), "the document is encrypted: encryption /V 0 is not read",
         "a direct one"},
        {withTrailerKeys("/Encrypt 99 0 R"), nullptr, "it names no object"},
        {withTrailerKeys("/Encrypt null"), nullptr, "it is null"},
        {older, nullptr, "only an older trailer names one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DocRead r = ReadAll(c.document);
        if (c.refusal) {
            EXPECT_EQ(r.open, ERR_BAD_FORMAT);
            EXPECT_EQ(r.reason, c.refusal);
            continue;
        }
        ASSERT_EQ(r.open, 0) << r.reason;
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.pages[0].open, 0);
    }
}

// A page inherits what the nodes above it give in the tree the walk went
// down, whatever its /Parent says; a /Contents naming an object that names
// the stream is followed.
TEST(Structures, PagesInheritThroughTheTreeAndFollowTheirContents) {
    PdfText text;
    text.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    text.Object(2, "<</Type/Pages/Count 2/Kids[3 0 R 7 0 R]/Rotate 90/Resources<</XObject<</Im1 5 0 R>>>>"
                   "/MediaBox[0 0 612 792]>>");
    text.Object(3, "<</Type/Page/Parent 99 0 R/Contents 4 0 R>>");
    text.Stream(4, "/Length 30", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    text.Stream(5, std::string(BigDocImageDict) + "/Length 6", BigDocImageData);
    text.Object(6, "4 0 R");
    text.Object(7, "<</Type/Page/Parent 2 0 R/Contents 6 0 R/Rotate 0>>");
    DocRead r = ReadAll(text.Finish(1));
    ASSERT_EQ(r.open, 0) << r.reason;
    ASSERT_EQ(r.pages.size(), 2u);
    ASSERT_EQ(r.pages[0].open, 0) << "its resources from the node above it";
    ASSERT_EQ(r.pages[1].open, 0) << "its content through object 6";
    const size_t orientation = 6; // in Flatten's order
    EXPECT_EQ(r.pages[0].tags[orientation], 6) << "turned by the node's /Rotate 90";
    EXPECT_EQ(r.pages[1].tags[orientation], 1) << "its own /Rotate 0";
    EXPECT_EQ(r.pages[0].data, Bytes(BigDocImageData.begin(), BigDocImageData.end()));
}

// Pages cannot be appended to a document whose objects lie in object streams
// or whose cross-reference data are streams: the classic table written at
// the close could not name those objects. The document stays as it was.
TEST(Structures, AppendingToStreamStructuredDocumentsIsRefused) {
    if (!Have({"qpdf"})) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    WriteText(dir / "plain.pdf", OwnDocument("append-source.pdf"));
    for (const char *options : {"--object-streams=generate", "--object-streams=generate --linearize"}) {
        SCOPED_TRACE(options);
        const std::string path = dir / "streams.pdf";
        ASSERT_EQ(::Run(std::string("qpdf --decode-level=none --compress-streams=n ") + options + " " + ShellQuote(dir / "plain.pdf") + " " + ShellQuote(path)).status, 0);
        const std::string bytes = FileText(path);
        MemPut("append.pdf", bytes);
        {
            Doc doc;
            doc.UseMemory();
            ASSERT_EQ(doc.Open("append.pdf", ModeOpenOrCreate), 0);
            PageToWrite page;
            page.data = Pattern(100, 9);
            EXPECT_EQ(doc.AddPage(page), ERR_BAD_FORMAT);
            EXPECT_NE(Reason(doc.handle()).find("object streams"), std::string::npos) << Reason(doc.handle());
            EXPECT_EQ(doc.Close(), 0);
        }
        EXPECT_EQ(MemGetText("append.pdf"), bytes) << "the document is not written to";
    }
}

} // namespace
