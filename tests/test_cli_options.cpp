// zorare make's options and inputs beyond the pages themselves: page size,
// fit, border and resolution (pdfinfo's MediaBox), the Info entries and the
// document ID (pdfinfo, qpdf), standard input and output, named pipes and
// process substitution, --from-file, the outputs make may not replace, the
// codec's check of data passed through, --force and --no-check, extract's
// page files that are there already, and compare on stored samples.

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_helpers.h"

namespace {

// Gives only 0 or 1, so it fills a 1-bit raster directly. The first term makes blocks 9 wide and
// 13 high, one in three of them set along the diagonals; the second adds scattered specks, so the
// fax codec gets runs of many lengths. The channel is ignored.
uint32_t Bilevel(int32_t x, int32_t y, int32_t) { return ((x / 9 + y / 13) % 3 == 0) || (x * x + y * y) % 97 < 9; }
// The channel adds 80 per step, so the planes of a colour raster differ from each other. The sum
// grows past 255: at x 63, y 47 the first two terms alone give 582.
uint32_t Pattern(int32_t x, int32_t y, int32_t c) { return uint32_t(x * 7 + y * 3 + c * 80) ^ uint32_t(y / 5); }

// A G4 page of width x height at dpi.
TiffFixture G4(int32_t width, int32_t height, float dpi = 300) {
    TiffFixture f{MakeRaster(width, height, 1, 1, Bilevel), 0, COMPRESSION_CCITTFAX4};
    f.dpi = dpi;
    return f;
}

// pdfinfo's "Page N MediaBox" numbers and "Page N rot", as one line.
std::string MediaBox(const std::string &pdf) {
    // The searches below take the first match in this text, so one box and one rotation are
    // reported per document.
    CommandResult r = ::Run("pdfinfo -box " + Q(pdf));
    // The words after a label, up to the end of its line.
    auto after = [&](const std::string &label) -> std::vector<std::string> {
        size_t at = r.output.find(label);
        // A missing label gives an empty list, which the size check on the box below turns into a
        // readable failure.
        if (at == std::string::npos) return {};
        size_t end = r.output.find('\n', at);
        // When the label stands on the last line and no newline follows, end is npos and substr
        // takes the rest of the text. Otherwise the count leaves out both the label and the
        // newline.
        std::istringstream words(r.output.substr(at + label.size(), end == std::string::npos ? end : end - at - label.size()));
        std::vector<std::string> out;
        for (std::string w; words >> w;) out.push_back(w);
        return out;
    };
    std::vector<std::string> box = after("MediaBox:"), rot = after("Page rot:");
    // pdfinfo's own output goes into the returned text, so a failed comparison in the test shows
    // what pdfinfo said.
    if (box.size() != 4) return "no MediaBox: " + r.output;
    // The four numbers are two corners, lower left then upper right. The upper right one is the
    // page size only while the lower left is 0 0; box[0] and box[1] are not looked at.
    std::string text = box[2] + " x " + box[3];
    // Rotation is added only when it is not 0, so the expected texts of upright pages are the bare
    // size.
    if (rot.size() == 1 && rot[0] != "0") text += " rot " + rot[0];
    return text;
}

TEST(CliOptions, PageSizeFitBorderAndResolutionGiveThePage) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "page.tif", {G4(600, 300, 100)})); // 432 x 216 points
    // Sizes are in points, 72 to the inch. With --dpi 200x50 the page is 600 / 200 * 72 = 216 wide
    // and 300 / 50 * 72 = 432 high. With x3in and a border of 0.5in, 3 - 1 = 2 inches are left for
    // the image's height, so it is 288 x 144 and the page 288 + 72 = 360 wide. In 10:20 the first
    // number goes left and right, the second above and below: 432 + 20 and 216 + 40.
    const struct {
        const char *options;
        const char *mediaBox;
    } cases[] = {
        {"", "432.00 x 216.00"},
        {"--dpi 200", "216.00 x 108.00"},
        {"--dpi 200x50", "216.00 x 432.00"},
        {"--dpi 72.5", "595.86 x 297.93"},
        {"--pagesize A4", "595.28 x 841.89"},
        {"--pagesize A4^T", "841.89 x 595.28"},
        {"--pagesize Letter --fit shrink", "612.00 x 792.00"},
        {"--pagesize 10cmx", "283.46 x 141.73"},
        {"--pagesize x3in --border 0.5in", "360.00 x 216.00"},
        {"--border 10:20", "452.00 x 256.00"},
        {"--pagesize 100x100 --fit exact", "100.00 x 100.00"},
        {"--pagesize=200mmx100mm --fit=fill", "566.93 x 283.46"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // The same name serves each case, so from the second case on make also has to replace its
        // own earlier document without --force.
        const std::string pdf = dir / "out.pdf";
        // The options are not put through Q, because the shell has to split them into separate
        // words.
        CommandResult r = Zorare(std::string("make -q ") + c.options + " " + Q(pdf) + " " + Q(dir / "page.tif"));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(MediaBox(pdf), c.mediaBox);
        // The leading :: is needed inside a TEST body: testing::Test has a private member named
        // Run that would hide the helper.
        EXPECT_NE(::Run("qpdf --check " + Q(pdf)).output.find("No syntax or stream encoding errors"), std::string::npos);
    }
    // A page placed on A4: the image keeps its proportions, centred.
    ASSERT_EQ(Zorare("make -q --pagesize A4 " + Q(dir / "a4.pdf") + " " + Q(dir / "page.tif")).status, 0);
    // (The page size is given to the driver to a thousandth of a point.)
    EXPECT_NE(ReadText(dir / "a4.pdf").find("q\n595.276 0 0 297.638 0 272.126 cm\n"), std::string::npos);
}

TEST(CliOptions, InfoEntriesTheIdAndAReproducibleDocument) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "page.tif", {G4(300, 300)}));
    const std::string meta = "--title 'Letters 2024' --author 'Ann Smith' --subject post --keywords 'a, b' --creator scanner "
                             "--creation-date 2024-08-09T20:35:56+02:00 ";
    ASSERT_EQ(Zorare("make -q " + meta + Q(dir / "a.pdf") + " " + Q(dir / "page.tif")).status, 0);
    std::string info = ::Run("pdfinfo " + Q(dir / "a.pdf")).output;
    // The runs of spaces are pdfinfo's column padding and belong to the match. Producer is the one
    // entry here that no option sets.
    for (const char *line : {"Title:           Letters 2024", "Author:          Ann Smith", "Subject:         post",
                             "Keywords:        a, b", "Creator:         scanner", "Producer:        Corvandi (ZORARE Ver.1.34)"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    // The clock time is kept as given and its offset written after it, not converted to UTC.
    EXPECT_NE(ReadText(dir / "a.pdf").find("/CreationDate (D:20240809203556+02'00')"), std::string::npos);
    EXPECT_NE(ReadText(dir / "a.pdf").find("/ID [<"), std::string::npos) << "make writes an ID";
    // --no-date: the same inputs make the same bytes.
    ASSERT_EQ(Zorare("make -q --no-date " + Q(dir / "b.pdf") + " " + Q(dir / "page.tif")).status, 0);
    ASSERT_EQ(Zorare("make -q --no-date " + Q(dir / "c.pdf") + " " + Q(dir / "page.tif")).status, 0);
    // The two documents have different names and are made one after the other, so this also
    // requires that nothing in them, an ID included, depends on the output's name or the clock.
    EXPECT_EQ(ReadBytes(dir / "b.pdf"), ReadBytes(dir / "c.pdf"));
    EXPECT_EQ(ReadText(dir / "b.pdf").find("CreationDate"), std::string::npos);
    ASSERT_EQ(Zorare("make -q --no-id " + Q(dir / "d.pdf") + " " + Q(dir / "page.tif")).status, 0);
    EXPECT_EQ(ReadText(dir / "d.pdf").find("/ID"), std::string::npos);
    // Appended to, a document keeps the entries not given again.
    ASSERT_EQ(Zorare("append -q --author 'Bo Lee' " + Q(dir / "a.pdf") + " " + Q(dir / "page.tif")).status, 0);
    // append changed a.pdf in place, so the Info entries must be read afresh. The new author
    // replaces Ann Smith, the title comes from the first make, and the page count is 1 + 1.
    info = ::Run("pdfinfo " + Q(dir / "a.pdf")).output;
    EXPECT_NE(info.find("Title:           Letters 2024"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Bo Lee"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
}

TEST(CliOptions, AppendingToAnImg2pdfDocumentKeepsItsTitleAndAuthor) {
    TempDir dir;
    WriteJpeg(dir / "photo.jpg", MakeRaster(64, 48, 3, 8, Pattern));
    // Needs img2pdf to be installed; without it the command fails and the test stops here.
    ASSERT_EQ(::Run("img2pdf --title Holiday --author Kim -o " + Q(dir / "i2p.pdf") + " " + Q(dir / "photo.jpg")).status, 0);
    ASSERT_TRUE(WriteTiff(dir / "page.tif", {G4(300, 300)}));
    CommandResult r = Zorare("append --force " + Q(dir / "i2p.pdf") + " " + Q(dir / "page.tif"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::string info = ::Run("pdfinfo " + Q(dir / "i2p.pdf")).output;
    EXPECT_NE(info.find("Title:           Holiday"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Kim"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
}

TEST(CliOptions, StandardInputOutputPipesAndLists) {
    TempDir dir;
    // Two pages of different widths, so that the page counts below show whether the whole file was
    // read.
    ASSERT_TRUE(WriteTiff(dir / "a.tif", {G4(300, 300), G4(200, 300)}));
    WriteJpeg(dir / "b.jpg", MakeRaster(64, 48, 3, 8, Pattern));
    const std::string tool = Q(ZORARE_TOOL);
    // The document to standard output, its summary to standard error.
    CommandResult r =
        ::Run("(" + tool + " make - " + Q(dir / "a.tif") + " > " + Q(dir / "out.pdf") + " 2> " + Q(dir / "err") + ")");
    // Both streams went into files, so the reason for a failure has to be read from err, not from
    // r.output.
    ASSERT_EQ(r.status, 0) << ReadText(dir / "err");
    // The document must begin at the first byte: a message printed to standard output ahead of it
    // would show here.
    EXPECT_EQ(ReadText(dir / "out.pdf").substr(0, 5), "%PDF-");
    EXPECT_NE(ReadText(dir / "err").find("wrote standard output: 2 pages"), std::string::npos) << ReadText(dir / "err");
    EXPECT_EQ(::Run("qpdf --show-npages " + Q(dir / "out.pdf")).output, "2\n");
    // One input from standard input, beside a file.
    r = ::Run("cat " + Q(dir / "b.jpg") + " | " + tool + " make -q " + Q(dir / "in.pdf") + " " + Q(dir / "a.tif") + " - 2>&1");
    // A pipeline's status is that of its last command, here the tool.
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(Zorare("extract -q " + Q(dir / "in.pdf") + " " + Q(dir / "x")).status, 0);
    // a.tif supplies pages 1 and 2, and the - stands after it, so the JPEG from standard input is
    // page 3. Equal bytes show that it was stored and extracted without being encoded again.
    EXPECT_EQ(ReadBytes(dir / "x/page-0003.jpg"), ReadBytes(dir / "b.jpg"));
    // A named pipe, and a process substitution.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Opening a named pipe blocks until the other end is opened too, so cat must run in the
    // background while make reads. The page count below shows that both pages came through.
    r = ::Run("cat " + Q(dir / "a.tif") + " > " + Q(dir / "pipe") + " & " + tool + " make -q " + Q(dir / "fifo.pdf") +
              " " + Q(dir / "pipe") + " 2>&1; wait");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(::Run("qpdf --show-npages " + Q(dir / "fifo.pdf")).output, "2\n");
    // <( ) is bash syntax that a plain sh need not know, hence bash -c. The inner command already
    // holds quoted paths, and the outer Q quotes it once more as a single argument.
    r = ::Run("bash -c " + Q(tool + " make -q " + Q(dir / "sub.pdf") + " <(cat " + Q(dir / "b.jpg") + ")") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(::Run("qpdf --show-npages " + Q(dir / "sub.pdf")).output, "1\n");
    // A list of inputs, from a file and from standard input.
    WriteText(dir / "list.txt", dir / "a.tif" + "\n\n" + dir / "b.jpg" + "\r\n");
    // The list has an empty line in the middle and a CRLF at its end. Three pages, 2 from a.tif
    // and 1 from b.jpg, show that the empty line is skipped and the carriage return is not taken
    // as part of the name.
    ASSERT_EQ(Zorare("make -q --from-file " + Q(dir / "list.txt") + " " + Q(dir / "list.pdf")).status, 0);
    EXPECT_EQ(::Run("qpdf --show-npages " + Q(dir / "list.pdf")).output, "3\n");
    r = ::Run("cat " + Q(dir / "list.txt") + " | " + tool + " make -q --from-file - " + Q(dir / "stdin-list.pdf") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    // Only the sizes are compared, because the documents are made without --no-date and their
    // creation dates may differ, though not in length.
    EXPECT_EQ(ReadBytes(dir / "stdin-list.pdf").size(), ReadBytes(dir / "list.pdf").size());
}

TEST(CliOptions, MakeDoesNotReplaceWhatItMayNotWrite) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "page.tif", {G4(300, 300)}));
    // When the test runs as root, the tool is later run as nobody, which must be able to create
    // files in this directory and to read page.tif.
    chmod(dir.path().c_str(), 0777);
    chmod((dir / "page.tif").c_str(), 0644);
    // Another user's document.
    WriteText(dir / "theirs.pdf", "%PDF-1.1 theirs\n");
    // Giving the file away must succeed exactly when the test runs as root. For an ordinary user
    // the call fails, the file stays their own and the block below is skipped.
    ASSERT_EQ(chown((dir / "theirs.pdf").c_str(), geteuid() == 0 ? 65534 : geteuid() + 1, getgid()) == 0,
              geteuid() == 0)
        << "only root gives a file away";
    if (geteuid() == 0) {
        // Root could write this file whatever its mode, so the refusal has to come from the tool's
        // own look at the owner.
        CommandResult r = Zorare("make " + Q(dir / "theirs.pdf") + " " + Q(dir / "page.tif"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("theirs.pdf: belongs to another user"), std::string::npos) << r.output;
        EXPECT_EQ(ReadText(dir / "theirs.pdf"), "%PDF-1.1 theirs\n");
    }
    // A document without write permission, as its owner (root writes any file: the tool runs as nobody).
    const std::string as = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string readOnly = dir / "mine.pdf";
    // Made through the same prefix as the later runs, so the document belongs to the user who then
    // tries to replace it. The refusal below is thus about the mode, not about ownership.
    CommandResult made = ::Run(as + Q(ZORARE_TOOL) + " make -q " + Q(readOnly) + " " + Q(dir / "page.tif") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    chmod(readOnly.c_str(), 0444);
    // Taken after the document is made and before the refused attempt, to serve both checks:
    // unchanged after the refusal, changed after --force.
    const std::vector<uint8_t> before = ReadBytes(readOnly);
    CommandResult r = ::Run(as + Q(ZORARE_TOOL) + " make " + Q(readOnly) + " " + Q(dir / "page.tif") + " 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("mine.pdf: cannot replace it: Permission denied (--force replaces it)"), std::string::npos)
        << r.output;
    EXPECT_EQ(ReadBytes(readOnly), before);
    // --force replaces it, and the new document keeps its permissions.
    r = ::Run(as + Q(ZORARE_TOOL) + " make -q --force --no-date " + Q(readOnly) + " " + Q(dir / "page.tif") + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    struct stat st {};
    ASSERT_EQ(stat(readOnly.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // The page is the same in both runs; --no-date is what makes the new bytes differ, as the
    // first document holds a creation date.
    EXPECT_NE(ReadBytes(readOnly), before);
}

// Damages a G4 page's one strip: a run of code words from the 30th byte on.
void DamageStrip(const std::string &path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Overwrites at most 24 bytes in place. The file keeps its length, so the TIFF's header and
    // the offsets in it still hold and only the coded data are wrong. The second condition keeps
    // the loop inside a shorter file.
    for (size_t i = 30; i < 54 && i < bytes.size(); ++i) bytes[i] = 0xFF;
    WriteBytes(path, bytes);
}

TEST(CliOptions, DataPassedThroughAreReadWholeFirst) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "damaged.tif", {G4(400, 300)}));
    DamageStrip(dir / "damaged.tif");
    std::vector<uint8_t> jpeg = WriteJpeg(dir / "cut.jpg", MakeRaster(64, 48, 3, 8, Pattern));
    // Dropping the last third takes the end marker with it, while the start of the file still
    // reads as a JPEG.
    jpeg.resize(jpeg.size() * 2 / 3);
    WriteBytes(dir / "cut.jpg", jpeg);
    for (const char *file : {"damaged.tif", "cut.jpg"}) {
        SCOPED_TRACE(file);
        // The second file's turn would otherwise find the document left by the first, and the
        // check that nothing was written would fail. Removing a file that is not there is no
        // error.
        std::filesystem::remove(dir / "out.pdf");
        CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / file));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(dir / file + " page 1: cannot be stored: its data are damaged: "), std::string::npos)
            << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
        // --force stores them as they are, saying so.
        r = Zorare("make --force " + Q(dir / "out.pdf") + " " + Q(dir / file));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("its data are damaged, stored as they are"), std::string::npos) << r.output;
        // --no-check stores them without reading them.
        r = Zorare("make --no-check " + Q(dir / "out.pdf") + " " + Q(dir / file));
        EXPECT_EQ(r.status, 0) << r.output;
        // One input is itself called damaged.tif, so this also fails if make's messages name the
        // input file at all.
        EXPECT_EQ(r.output.find("damaged"), std::string::npos) << r.output;
    }
    // The codec's own words must reach the user: Fax4Decode comes from libtiff, the message about
    // the JPEG's premature end from libjpeg.
    EXPECT_NE(Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "damaged.tif")).output.find("Fax4Decode"),
              std::string::npos);
    EXPECT_NE(Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "cut.jpg")).output.find("Premature end of JPEG file"),
              std::string::npos);
}

// An uncompressed RGB TIFF of separate planes in one strip where three
// belong, with RowsPerStrip 2147483649: libtiff takes the strips it lacks as
// the file's first bytes.
std::vector<uint8_t> PlanesInOneStrip() {
    // Three planes of 4 x 2 samples, 8 bytes each: all red samples 10, all green 200, all blue 30.
    const uint8_t planes[24] = {10, 10, 10, 10, 10, 10, 10, 10, 200, 200, 200, 200,
                                200, 200, 200, 200, 30, 30, 30, 30, 30, 30, 30, 30};
    // Little-endian TIFF header. The directory's offset is 32: 8 bytes of header and the 24 bytes
    // of samples that follow it.
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 32, 0, 0, 0};
    b.insert(b.end(), planes, planes + 24);
    auto u16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    // The low half goes first, as the II byte order demands.
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // Where the three bit depths will lie: the directory starts at 32 and takes 2 bytes for its
    // count, 10 entries of 12 bytes and 4 bytes for the next directory's offset, which gives 158.
    // Adding an entry means changing this sum and the count written below.
    const uint32_t bits = 32 + 2 + 10 * 12 + 4;
    // Each row is tag, type (3 is a 16-bit value, 4 a 32-bit one), count and value, in ascending
    // order of tags as TIFF requires. Tag 284 with value 2 asks for separate planes, which need a
    // strip each, yet 273 and 279 describe a single strip at offset 8 with 24 bytes.
    const uint32_t entries[10][4] = {{256, 3, 1, 4}, {257, 3, 1, 2},     {258, 3, 3, bits},     {259, 3, 1, 1},
                                     {262, 3, 1, 2}, {273, 4, 1, 8},     {277, 3, 1, 3},        {278, 4, 1, 2147483649u},
                                     {279, 4, 1, 24}, {284, 3, 1, 2}};
    u16(10);
    for (const auto &e : entries) {
        u16(e[0]), u16(e[1]), u32(e[2]);
        // A lone 16-bit value stands in the first half of the four-byte field, the rest being
        // padding. Three of them take 6 bytes and do not fit, so for tag 258 the field holds the
        // offset 158 instead.
        if (e[1] == 3 && e[2] == 1) u16(e[3]), u16(0);
        else u32(e[3]);
    }
    // No further directory follows; the bit depths written next then start at exactly 158.
    u32(0);
    u16(8), u16(8), u16(8);
    return b;
}

TEST(CliOptions, StripsThatDoNotFitTheImageAreRefused) {
    TempDir dir;
    WriteBytes(dir / "planes.tif", PlanesInOneStrip());
    EXPECT_NE(::Run("tiffcp " + Q(dir / "planes.tif") + " " + Q(dir / "copy.tif")).status, 0) << "libtiff's tools refuse it";
    CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "planes.tif"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("planes.tif page 1: cannot be stored: strip 1 lies outside the file or holds no data"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

TEST(CliOptions, ExtractKeepsPageFilesThatAreThere) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "a.tif", {G4(300, 300), G4(200, 300)}));
    ASSERT_EQ(Zorare("make -q " + Q(dir / "doc.pdf") + " " + Q(dir / "a.tif")).status, 0);
    std::filesystem::create_directories(dir / "pages");
    // Only page 2's file is there beforehand, so the run meets one page it may write and one it
    // may not.
    WriteText(dir / "pages/page-0002.tif", "mine");
    CommandResult r = Zorare("extract " + Q(dir / "doc.pdf") + " " + Q(dir / "pages"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("page-0002.tif is there already (--force replaces it)"), std::string::npos) << r.output;
    EXPECT_EQ(ReadText(dir / "pages/page-0002.tif"), "mine");
    // The refusal concerns the one file: page 1 is still written although the status is 1.
    EXPECT_TRUE(std::filesystem::exists(dir / "pages/page-0001.tif"));
    r = Zorare("extract --force " + Q(dir / "doc.pdf") + " " + Q(dir / "pages"));
    EXPECT_EQ(r.status, 0) << r.output;
    // Page 2 is the 200 wide page, so the width shows that the placeholder text gave way to the
    // right page.
    EXPECT_EQ(ReadStored(dir / "pages/page-0002.tif").width, 200u);
    // A range past the end is named as a page past the end is, and nothing is written.
    for (const char *pages : {"5", "2-9"}) {
        SCOPED_TRACE(pages);
        r = Zorare(std::string("extract --pages ") + pages + " " + Q(dir / "doc.pdf") + " " + Q(dir / "none"));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("but the document has 2 pages; nothing extracted"), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    }
}

TEST(CliOptions, CompareReadsStoredSamples) {
    TempDir dir;
    // A PNG with a gamma chunk: its samples are what the extracted page holds.
    const Raster grey = MakeRaster(40, 30, 1, 8, Pattern);
    ASSERT_EQ(::Run("convert -size 40x30 gradient:black-white -depth 8 -gamma 0.5 " + Q(dir / "gamma.png")).status, 0);
    // Without the chunk the comparison below would prove nothing about gamma, so the test stops if
    // convert left it out.
    ASSERT_NE(ReadText(dir / "gamma.png").find("gAMA"), std::string::npos);
    ASSERT_EQ(Zorare("make -q " + Q(dir / "doc.pdf") + " " + Q(dir / "gamma.png")).status, 0);
    ASSERT_EQ(Zorare("extract -q " + Q(dir / "doc.pdf") + " " + Q(dir / "pages")).status, 0);
    // A reader that applied the gamma to the PNG would get other values than the extracted TIFF
    // holds.
    CommandResult r = Zorare("compare " + Q(dir / "gamma.png") + " " + Q(dir / "pages/page-0001.tif"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("same samples"), std::string::npos) << r.output;
    // PNM files, and the pages of a TIFF and of a PNM file by number.
    WritePnm(dir / "one.pgm", grey);
    // In 8 bits this gives samples of 0 and 1 only, far from those of grey, so the two pages
    // cannot pass for one another.
    Raster other = MakeRaster(40, 30, 1, 8, Bilevel);
    WritePnm(dir / "two.pgm", other);
    // PNM files may simply be joined end to end, which gives a file of two pages in the same order
    // as both.tif.
    WriteText(dir / "both.pgm", ReadText(dir / "one.pgm") + ReadText(dir / "two.pgm"));
    ASSERT_TRUE(WriteTiff(dir / "both.tif", {TiffFixture{grey, 1, COMPRESSION_LZW}, TiffFixture{other, 1, COMPRESSION_LZW}}));
    // Without --page the first page of the TIFF is compared; its second page does not count as a
    // difference.
    EXPECT_EQ(Zorare("compare " + Q(dir / "one.pgm") + " " + Q(dir / "both.tif")).status, 0);
    EXPECT_EQ(Zorare("compare --page 2 " + Q(dir / "both.pgm") + " " + Q(dir / "both.tif")).status, 0);
    // The number before the colon is the first file's page, the one after it the second file's.
    // Page 1 against page 2 differs, hence status 1.
    EXPECT_EQ(Zorare("compare --page 1:2 " + Q(dir / "both.pgm") + " " + Q(dir / "both.tif")).status, 1);
    r = Zorare("compare --page 3 " + Q(dir / "both.pgm") + " " + Q(dir / "both.tif"));
    // A missing page gives the same status as differing samples, so the message is what tells them
    // apart.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("has no page 3"), std::string::npos) << r.output;
}

} // namespace
