// zorare info, append, catalogue, and documents from elsewhere: info --json
// parsed back, an http:// document served on 127.0.0.1, pages appended to a
// checked copy, and the stored bytes of tiff2pdf and img2pdf documents.

#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "httpserver.h"
#include "pdftext.h"

namespace {

// The value depends on column, row and channel, so a shifted row or a swapped channel changes the
// data. It is not limited to 8 bits here: x=199, y=149, c=0 gives 1342 ^ 22 = 1320.
uint32_t Pattern(int32_t x, int32_t y, int32_t c) { return uint32_t(x * 3 + y * 5 + c * 70) ^ uint32_t(x / 9); }
// Cells 11 pixels wide and 7 high, one in four set, stepping diagonally. Row 0 is 1 for x 0 to 10,
// 0 for x 11 to 43, and 1 again from x 44.
uint32_t Bilevel(int32_t x, int32_t y, int32_t) { return (x / 11 + y / 7) % 4 == 0; }

// Three pages of different kinds: G4, 8-bit palette LZW, colour JPEG file.
struct Inputs {
    // The paths lie inside the caller's TempDir, so they are of use while that object lives. The
    // byte vectors hold what extraction must give back: the stored data of the G4 page and the
    // whole JPEG file. The palette page has no such copy, and a test that needs its bytes reads
    // them from the file.
    std::string g4, palette, jpeg;
    std::vector<uint8_t> g4Bytes, jpegBytes;
};

// The checks here are EXPECT and not ASSERT because a googletest ASSERT returns without a value,
// which does not compile in a function that returns Inputs.
Inputs MakeInputs(const TempDir &dir) {
    Inputs in{dir / "text.tif", dir / "chart.tif", dir / "photo.jpg", {}, {}};
    EXPECT_TRUE(WriteTiff(in.g4, {TiffFixture{MakeRaster(400, 300, 1, 1, Bilevel), 0, COMPRESSION_CCITTFAX4}}));
    Raster chart = MakeRaster(200, 150, 1, 8, Pattern);
    // The map is laid out as TIFF wants it, one whole channel after another, 3 x 256 = 768
    // entries. Multiplying by 257 spreads an 8-bit level over 16 bits, so 255 becomes 65535; for
    // c=1, i=2 the level is (14 + 50) % 256 = 64 and the entry 16448.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) chart.colorMap.push_back(uint16_t(((i * 7 + c * 50) % 256) * 257));
    EXPECT_TRUE(WriteTiff(in.palette, {TiffFixture{chart, 3, COMPRESSION_LZW}}));
    in.g4Bytes = ReadStored(in.g4).bytes;
    in.jpegBytes = WriteJpeg(in.jpeg, MakeRaster(160, 120, 3, 8, Pattern));
    return in;
}

// Runs a python3 program on the tool's standard output.
CommandResult Python(const std::string &toolArgs, const std::string &program) {
    // toolArgs goes into the shell line as it is, so callers quote their own paths. The status of
    // a plain pipeline is that of its last command, python3: a failing tool shows up when
    // json.load cannot parse what it printed.
    return Zorare(toolArgs + " | python3 -c " + Q(program));
}

TEST(CliInfo, JsonParsesBackWithEveryPageAndTag) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Zorare("make " + Q(pdf) + " " + Q(in.g4) + " " + Q(in.palette) + " " + Q(in.jpeg)).status, 0);
    // The program looks up ColorMap on all three pages, so the tag must be listed even where there
    // is no palette; get() then allows its values to be absent. The palette page must report 256
    // entries but 768 values, three channels for each entry.
    CommandResult r = Python("info --json " + Q(pdf), R"(
import json, sys
d = json.load(sys.stdin)
print(d["page_count"], len(d["pages"]))
for p in d["pages"]:
    tags = {t["name"]: t for t in p["tags"]}
    print(p["page"], p["width"], p["height"], p["compression_name"], p["photometric_name"], p["resolution"],
          p["color_map_entries"], tags["XResolution"]["values"], len(tags["ColorMap"].get("values", [])))
)");
    ASSERT_EQ(r.status, 0) << r.output;
    // Each page at its exact size, smaller than an inch or not.
    EXPECT_EQ(r.output, "3 3\n"
                        "1 400 300 CCITT G4 MinIsWhite 300 0 [300, 1] 0\n"
                        "2 200 150 LZW Palette 300 256 [300, 1] 768\n"
                        "3 160 120 JPEG colour JPEG 150 0 [150, 1] 0\n");
}

TEST(CliInfo, JsonEscapesNamesThatAreNotPlainText) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    // A quote, a backslash, a tab and a byte that is not UTF-8.
    std::string odd = dir / std::string("odd \"name\\\twith\xff.pdf");
    ASSERT_EQ(Zorare("make " + Q(odd) + " " + Q(in.g4)).status, 0);
    // The last 20 characters are exactly the odd file name, which cuts off the changing temporary
    // folder. The byte 0xFF must arrive as the single character U+FFFD, and ascii() prints it, the
    // tab and the backslash as escapes, so the expected text is plain ASCII.
    CommandResult r = Python("info --json " + Q(odd),
                             "import json,sys; d=json.load(sys.stdin); print(ascii(d['file'][-20:]), d['page_count'])");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "'odd \"name\\\\\\twith\\ufffd.pdf' 1\n");
}

TEST(CliInfo, ReadsADocumentServedOverHttp) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Zorare("make " + Q(pdf) + " " + Q(in.g4) + " " + Q(in.palette) + " " + Q(in.jpeg)).status, 0);
    HttpServer server;
    server.Put("/scans/doc.pdf", ReadText(pdf));
    std::string url = server.Url("/scans/doc.pdf");

    // Just the pages are compared, because the document's name differs between the path and the
    // URL. Sorted keys make equal data print as equal text.
    const std::string pages = "import json,sys; print(json.dumps(json.load(sys.stdin)['pages'], sort_keys=True))";
    CommandResult local = Python("info --json " + Q(pdf), pages);
    CommandResult remote = Python("info --json " + Q(url), pages);
    ASSERT_EQ(local.status, 0) << local.output;
    ASSERT_EQ(remote.status, 0) << remote.output;
    EXPECT_EQ(remote.output, local.output);
    // Equal output would not show how the document was fetched; this requires that at least one
    // request asked for a byte range.
    EXPECT_GT(server.RangeRequests(), 0);

    CommandResult table = Zorare("info " + Q(url));
    EXPECT_NE(table.output.find(url + ": 3 pages"), std::string::npos) << table.output;
    CommandResult extracted = Zorare("extract " + Q(url) + " " + Q(dir / "pages"));
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    // Pages 1 and 3 cover both ways of comparing: the data stored inside a TIFF, and a JPEG
    // written out as a complete file.
    EXPECT_EQ(ReadStored(dir / "pages/page-0001.tif").bytes, in.g4Bytes);
    EXPECT_EQ(ReadBytes(dir / "pages/page-0003.jpg"), in.jpegBytes);

    // The server was given no document under this path, so the failure must reach the user as exit
    // status 1 and a message with the document's name and an error code.
    CommandResult missing = Zorare("info " + Q(server.Url("/none.pdf")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("none.pdf: the driver cannot open it: ERR_"), std::string::npos) << missing.output;
}

// The tool's documents rewritten by qpdf (object streams, linearized, both)
// extract to the same files as the originals, byte for byte. The streams are
// kept as stored: by default qpdf turns LZW data into Flate.
TEST(CliExtract, DocumentsRewrittenByQpdfGiveTheSameFiles) {
    if (!HaveTool("qpdf")) GTEST_SKIP() << "needs qpdf";
    TempDir dir;
    Inputs in = MakeInputs(dir);
    const std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Zorare("make " + Q(pdf) + " " + Q(in.g4) + " " + Q(in.palette) + " " + Q(in.jpeg)).status, 0);
    ASSERT_EQ(Zorare("extract " + Q(pdf) + " " + Q(dir / "original")).status, 0);
    // This list is the reference for every rewrite below: the same names must come out, and under
    // each name the same bytes.
    const std::vector<std::string> files = FolderFiles(dir / "original");
    ASSERT_EQ(files.size(), 3u);
    const char *rewrites[] = {"--object-streams=generate", "--linearize", "--linearize --object-streams=generate"};
    for (const char *options : rewrites) {
        SCOPED_TRACE(options);
        const std::string out = dir / "rewritten.pdf", pages = dir / "rewritten";
        // The folder is used again in each round. Without emptying it, files from the round before
        // could stand in for pages that this round failed to write.
        std::filesystem::remove_all(pages);
        // The leading :: is needed because the test body is a member of a class derived from
        // testing::Test, whose own Run would otherwise be found first.
        ASSERT_EQ(::Run(std::string("qpdf --decode-level=none --compress-streams=n ") + options + " " + Q(pdf) + " " + Q(out)).status, 0);
        CommandResult r = Zorare("extract " + Q(out) + " " + Q(pages));
        ASSERT_EQ(r.status, 0) << r.output;
        // The names are asserted before the bytes, so the loop below reads files known to exist in
        // both folders.
        ASSERT_EQ(FolderFiles(pages), files);
        for (const std::string &f : files)
            EXPECT_EQ(ReadBytes(pages + "/" + f), ReadBytes(dir / ("original/" + f))) << f;
    }
}

TEST(CliAppend, AddsPagesToACheckedCopy) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Zorare("make " + Q(pdf) + " " + Q(in.palette)).status, 0);
    // The document starts with the palette page alone, so the appended G4 and JPEG files must
    // become pages 2 and 3, in the order of the arguments.
    CommandResult r = Zorare("append " + Q(pdf) + " " + Q(in.g4) + " " + Q(in.jpeg));
    ASSERT_EQ(r.status, 0) << r.output;
    // The message counts the pages added, 2, and not the 3 the document then has.
    EXPECT_NE(r.output.find("appended to " + pdf + ": 2 pages"), std::string::npos) << r.output;
    EXPECT_EQ(::Run("qpdf --check " + Q(pdf)).status, 0);
    ASSERT_EQ(Zorare("extract " + Q(pdf) + " " + Q(dir / "pages")).status, 0);
    EXPECT_EQ(ReadStored(dir / "pages/page-0001.tif").bytes, ReadStored(in.palette).bytes);
    EXPECT_EQ(ReadStored(dir / "pages/page-0002.tif").bytes, in.g4Bytes);
    EXPECT_EQ(ReadBytes(dir / "pages/page-0003.jpg"), in.jpegBytes);
    // The full listing shows that the working copy is gone after success; a leftover would appear
    // as an extra name.
    EXPECT_EQ(FolderFiles(dir.path()),
              (std::vector<std::string>{"chart.tif", "doc.pdf", "pages", "photo.jpg", "text.tif"}));
}

TEST(CliAppend, FailureLeavesTheDocumentAsItWas) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Zorare("make " + Q(pdf) + " " + Q(in.g4)).status, 0);
    std::vector<uint8_t> before = ReadBytes(pdf);
    std::vector<uint8_t> cut = WriteJpeg(dir / "cut.jpg", MakeRaster(40, 30, 3, 8, Pattern));
    cut.resize(cut.size() / 2);
    WriteBytes(dir / "cut.jpg", cut);
    // The good JPEG comes before the cut one, so the failure arrives after a page that could be
    // stored. The document must still keep its old bytes, without that first page.
    CommandResult r = Zorare("append " + Q(pdf) + " " + Q(in.jpeg) + " " + Q(dir / "cut.jpg"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cut.jpg page 1: cannot be stored: its data are damaged"), std::string::npos) << r.output;
    EXPECT_EQ(ReadBytes(pdf), before);
    // A failed append must clear away its working copy too: besides the inputs and the document,
    // the folder holds just the cut.jpg made above.
    EXPECT_EQ(FolderFiles(dir.path()),
              (std::vector<std::string>{"chart.tif", "cut.jpg", "doc.pdf", "photo.jpg", "text.tif"}));
}

TEST(CliAppend, RefusesAnotherProducersDocumentUnlessForced) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    std::string pdf = dir / "tiff2pdf.pdf";
    ASSERT_EQ(::Run("tiff2pdf -o " + Q(pdf) + " " + Q(in.g4)).status, 0);
    std::vector<uint8_t> before = ReadBytes(pdf);
    CommandResult r = Zorare("append " + Q(pdf) + " " + Q(in.jpeg));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("not written by this driver"), std::string::npos) << r.output;
    // The refusal must come before anything is written, so the bytes are compared before --force
    // is tried on the same document.
    EXPECT_EQ(ReadBytes(pdf), before);
    r = Zorare("append --force " + Q(pdf) + " " + Q(in.jpeg));
    ASSERT_EQ(r.status, 0) << r.output;
    // One page from tiff2pdf and one appended make 2.
    EXPECT_NE(Zorare("info " + Q(pdf)).output.find(": 2 pages"), std::string::npos);
}

TEST(CliExtract, GivesBackTheStoredBytesOfOtherProducers) {
    TempDir dir;
    Inputs in = MakeInputs(dir);
    ASSERT_EQ(::Run("tiff2pdf -o " + Q(dir / "t2p.pdf") + " " + Q(in.g4)).status, 0);
    ASSERT_EQ(::Run("img2pdf --engine internal -o " + Q(dir / "i2p.pdf") + " " + Q(in.jpeg)).status, 0);
    // Each document has its own output folder, since page files are numbered from 1 in both.
    ASSERT_EQ(Zorare("extract " + Q(dir / "t2p.pdf") + " " + Q(dir / "t2p")).status, 0);
    ASSERT_EQ(Zorare("extract " + Q(dir / "i2p.pdf") + " " + Q(dir / "i2p")).status, 0);
    StoredPage g4 = ReadStored(dir / "t2p/page-0001.tif");
    EXPECT_EQ(g4.bytes, in.g4Bytes);
    EXPECT_EQ(g4.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(g4.width, 400u);
    EXPECT_EQ(ReadBytes(dir / "i2p/page-0001.jpg"), in.jpegBytes);
}

TEST(CliExtract, RefusesTagsNoTiffHolds) {
    // A palette page whose bits per component a damaged document gives as 24:
    // libtiff would copy 2^24 colour map entries from a map of 256.
    TempDir dir;
    Inputs in = MakeInputs(dir);
    std::string pdf = dir / "doc.pdf";
    // At 72 dpi the pages' exact sizes are what the scale rule gives: the
    // driver writes them in the format of its own documents.
    ASSERT_EQ(Zorare("make --dpi 72 " + Q(pdf) + " " + Q(in.palette) + " " + Q(in.g4)).status, 0);
    std::string text = ReadText(pdf);
    // Same length, so the offsets stay right, and still the writer's format,
    // so that the driver reads it as its own: the palette loses entries.
    const std::string written = "/BitsPerComponent 8\n/ColorSpace [/Indexed /DeviceRGB 255 ";
    size_t at = text.find(written);
    ASSERT_NE(at, std::string::npos);
    // The replacement keeps its length because 24 is one character longer than 8 and 25 one
    // shorter than 255. The highest palette index falls from 255 to 25, leaving 26 entries.
    text.replace(at, written.size(), "/BitsPerComponent 24\n/ColorSpace [/Indexed /DeviceRGB 25 ");
    WriteText(pdf, text);
    CommandResult r = Zorare("extract " + Q(pdf) + " " + Q(dir / "pages"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("doc.pdf page 1: the driver reports 24 bits per sample, which no TIFF holds"),
              std::string::npos)
        << r.output;
    // The refused page leaves no file, yet the page after it is still extracted and keeps its own
    // number, although the exit status is 1.
    EXPECT_EQ(FolderFiles(dir / "pages"), (std::vector<std::string>{"page-0002.tif"}));
}

// extract writes a page's data as they are read: what cannot be finished
// leaves no file, and uncompressed data too few for the image are kept as
// they came.
TEST(CliExtract, FilesOfPagesThatEndBadly) {
    TempDir dir;
    const std::string grey = "/Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceGray ";
    // PNG rows of an LZW stream whose second row names no filter: its
    // first row is read, then the read fails.
    const std::string rows = std::string("\x02\x01\x02\x03\x04\x07\x01\x01\x01\x01\x00\x05\x05\x05\x05", 15);
    // Each row is a filter byte and 4 samples, so three rows take 15 bytes. The second row starts
    // with 7, while PNG filters run from 0 to 4. The explicit length 15 matters: the third row
    // starts with a zero byte, where a plain C string would end after 10 bytes.
    WriteText(dir / "broken.pdf",
              OnePageDocument({}, {{grey + "/Filter /LZWDecode /DecodeParms <</Predictor 15 /Columns 4>>", LzwCompress(rows)}}));
    CommandResult r = Zorare("extract " + Q(dir / "broken.pdf") + " " + Q(dir / "broken"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("broken.pdf page 1: the driver cannot read it"), std::string::npos) << r.output;
    EXPECT_EQ(FolderFiles(dir / "broken"), std::vector<std::string>{});

    // A 4x3 image with 8 bits per sample needs 12 bytes and gets 5. No decoding fails here, so the
    // bytes are kept, but as .bin and with exit status 1.
    WriteText(dir / "short.pdf", OnePageDocument({}, {{grey, "12345"}}));
    r = Zorare("extract " + Q(dir / "short.pdf") + " " + Q(dir / "short"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("its 5 bytes are too few for the uncompressed 4x3 image"), std::string::npos) << r.output;
    EXPECT_EQ(FolderFiles(dir / "short"), std::vector<std::string>{"page-0001.bin"});
    EXPECT_EQ(ReadText(dir / "short/page-0001.bin"), "12345");
}

TEST(CliCatalogue, ListsTheElevenVariantsFirst) {
    // ExtraSamples is looked up for the last variant alone, because the first eleven do not carry
    // that pair and the lookup would raise a KeyError.
    CommandResult r = Python("catalogue --json", R"(
import json, sys
variants = json.load(sys.stdin)
for v in variants[:11]:
    t = {p["name"]: p["value"] for p in v["tags"]}
    print(v["name"], t["Compression"], t["SamplesPerPixel"], t["BitsPerSample"], t["PhotometricInterpretation"])
t = {p["name"]: p["value"] for p in variants[-1]["tags"]}
print(len(variants), variants[-1]["name"], t["SamplesPerPixel"], t["ExtraSamples"])
)");
    ASSERT_EQ(r.status, 0) << r.output;
    // In the first line the name ends in 4 and the next 4 is the compression. The last line fixes
    // the count at 37 and the final entry, so adding a variant means changing it along with the
    // Variants table in test_catalogue.cpp.
    EXPECT_EQ(r.output, "Binary, CCITT Group 4 4 1 1 0\n"
                        "Binary, CCITT Group 3 3 1 1 0\n"
                        "Binary, LZW 5 1 1 1\n"
                        "4 bit Gray, LZW 5 1 4 1\n"
                        "8 bit Gray, JPEG 6 1 8 1\n"
                        "8 bit Gray, LZW 5 1 8 1\n"
                        "4 bit Palette, LZW 5 1 4 3\n"
                        "8 bit Palette, JPEG 6 1 8 3\n"
                        "8 bit Palette, LZW 5 1 8 3\n"
                        "24 bit color, JPEG 6 3 8 120\n"
                        "24 bit color, LZW 5 3 8 2\n"
                        "37 24 bit color with alpha, LZW 4 2\n");
}

} // namespace
