// zorare as a new user meets it: the usual mistakes with output names, files
// that cannot be read whole or that loop, failed opens with their cause,
// and extracting some pages. The user's files must come through untouched.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_helpers.h"
#include "httpserver.h"

namespace {

// Blocks of 5 by 3 pixels, set where the block's column plus row is a multiple of 3: x = 0 to 4 in
// row 0 gives 1, x = 5 gives 0, x = 15 gives 1 again. The channel is ignored, so a raster of
// several channels gets the same value in each of them.
uint32_t Bilevel(int32_t x, int32_t y, int32_t) { return (x / 5 + y / 3) % 3 == 0; }

// One bilevel page of 200 by 64 pixels with photometric value 0. With rowsPerStrip 16 its 64 rows
// make 4 strips, which the damage and loop tests use for a page in several pieces.
TiffFixture G4Page(int rowsPerStrip = 0) {
    TiffFixture f{MakeRaster(200, 64, 1, 1, Bilevel), 0, COMPRESSION_CCITTFAX4};
    f.rowsPerStrip = rowsPerStrip;
    return f;
}

// The names and bytes of every file in a folder.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string &folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    // Subfolders are skipped, so what lies inside them is not part of a snapshot and has to be
    // checked apart. The map is keyed by name, so two snapshots are equal only when the same names
    // hold the same bytes.
    for (const std::string &name : FolderFiles(folder))
        if (!std::filesystem::is_directory(folder + "/" + name)) files[name] = ReadBytes(folder + "/" + name);
    return files;
}

// In each case the first argument after make is the output and the rest are inputs. A refusal
// means exit status 1, an error line, and a folder that still holds exactly what it held before
// the run.
TEST(CliMistakes, OutputNamesThatWouldLoseAFileAreRefusedBeforeAnyWork) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "a.tif", {G4Page()}));
    ASSERT_TRUE(WriteTiff(dir / "b.tif", {G4Page()}));
    WriteJpeg(dir / "c.jpg", MakeRaster(40, 30, 3, 8, Bilevel));
    WriteText(dir / "notes.txt", "the user's notes\n");
    std::filesystem::create_directory(dir / "folder");
    const struct {
        const char *name;
        std::string args;
        // Only this part of the output is looked for. In the table / binds tighter than +, so dir
        // / "a.tif" + ": exists" is the full path with the text appended.
        std::string message;
    } cases[] = {
        {"the first input taken for the output", Q(dir / "a.tif") + " " + Q(dir / "b.tif"),
         dir / "a.tif" + ": exists and is not a PDF"},
        {"the output also an input", Q(dir / "c.jpg") + " " + Q(dir / "a.tif") + " " + Q(dir / "c.jpg"),
         dir / "c.jpg" + ": is also an input"},
        {"a text file as output", Q(dir / "notes.txt") + " " + Q(dir / "a.tif"), "exists and is not a PDF"},
        {"an empty name", "'' " + Q(dir / "a.tif"), "an empty output name"},
        {"a folder", Q(dir / "folder") + " " + Q(dir / "a.tif"), dir / "folder" + ": is a folder"},
        {"a folder's name with a slash", Q(dir / "folder/") + " " + Q(dir / "a.tif"), "names a folder"},
    };
    // Taken once, after the last fixture is in place, and compared after every case: a case that
    // changed a file would make the cases after it fail too. Anything added to the folder must
    // therefore come before this line.
    const auto before = Snapshot(dir.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult r = Zorare("make " + c.args);
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match at the very start only, so the result is 0 when the
        // output begins with the prefix and npos otherwise.
        EXPECT_EQ(r.output.rfind("zorare: error: ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Refused before any page was read: no note about a page.
        EXPECT_EQ(r.output.find("page 1"), std::string::npos) << r.output;
        EXPECT_EQ(Snapshot(dir.path()), before);
        // Snapshot leaves folders out, so this is what shows that nothing was written into the
        // folder named as output.
        EXPECT_EQ(FolderFiles(dir / "folder"), std::vector<std::string>{});
    }
}

TEST(CliMistakes, ForceWritesOverWhatItWasAskedTo) {
    TempDir dir;
    ASSERT_TRUE(WriteTiff(dir / "a.tif", {G4Page(), G4Page()}));
    // Over an input: its pages are read before the document replaces it.
    CommandResult r = Zorare("make --force " + Q(dir / "a.tif") + " " + Q(dir / "a.tif"));
    // Later checks read a.tif as a PDF, which makes sense only if the run succeeded, hence ASSERT
    // rather than EXPECT.
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("a.tif: the name does not end in .pdf"), std::string::npos) << r.output;
    // The leading :: is needed inside a TEST body: the body is a member of a class derived from
    // testing::Test, whose own Run would otherwise be found first.
    EXPECT_NE(::Run("qpdf --check " + Q(dir / "a.tif")).output.find("No syntax or stream encoding errors"),
              std::string::npos);
    // Both pages must have come through, although the file they were read from is the file that
    // was written.
    EXPECT_EQ(PdfImagesPng(dir / "a.tif", dir / "png").size(), 2u);
    // A name without .pdf is only warned about.
    ASSERT_TRUE(WriteTiff(dir / "b.tif", {G4Page()}));
    // No --force here: nothing called scan exists yet, so the missing .pdf leads to a warning and
    // exit status 0.
    r = Zorare("make " + Q(dir / "scan") + " " + Q(dir / "b.tif"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("zorare: warning: " + dir / "scan" + ": the name does not end in .pdf"), std::string::npos)
        << r.output;
}

// Flips bytes of the file from offset on: the data of a libtiff-written
// TIFF's first strips, which come before its directory.
void Damage(const std::string &path, size_t offset, size_t count) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    // XOR with a nonzero value changes every byte it touches, and a second call with the same
    // range would restore them. The range is cut at the end of the file, so too large a count does
    // no harm.
    for (size_t i = offset; i < offset + count && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
    WriteBytes(path, bytes);
}

// The directory chain of a classic little-endian TIFF made to point back
// from its last directory to directory index to.
void MakeLoop(const std::string &path, size_t to) {
    // Relies on the classic TIFF layout: the offset of the first directory at byte 4, and each
    // directory made of a 2-byte entry count, 12 bytes an entry and the 4-byte offset of the next
    // directory, 0 in the last.
    std::vector<uint8_t> b = ReadBytes(path);
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<uint32_t> offsets;
    // Where the link just followed is stored. When the walk ends at a link of 0, next is the
    // position of that last link, the one to overwrite. A directory at 100 with 10 entries has its
    // link at 100 + 2 + 120 = 222.
    size_t next = 4;
    for (uint32_t at = u32(4); at != 0; at = u32(next)) {
        offsets.push_back(at);
        next = at + 2 + 12 * u16(at);
    }
    // The index counts from 0 and must name a directory found by the walk. A failed ASSERT returns
    // from this helper alone, leaving the file unwritten while the calling test goes on.
    ASSERT_GT(offsets.size(), to);
    // Low byte first, as the file's byte order asks: an offset of 0x1234 is stored as 34 12 00 00.
    for (int k = 0; k < 4; ++k) b[next + size_t(k)] = uint8_t(offsets[to] >> (8 * k));
    WriteBytes(path, b);
}

TEST(CliMistakes, PagesNotReadWholeAreRefusedAndLoopsKeepTheirPages) {
    TempDir dir;
    // Strips of CCITT data whose codes are damaged: libtiff only warns, and
    // fills the rows in; the page must not be stored.
    ASSERT_TRUE(WriteTiff(dir / "damaged.tif", {G4Page(16)}));
    // Flips bytes 30 to 53, past the 8-byte TIFF header and well before the directory, so the file
    // still opens and its tags still read as written.
    Damage(dir / "damaged.tif", 30, 24);
    CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "damaged.tif"));
    EXPECT_EQ(r.status, 1);
    // The strip's number is left out of the expected text, so the check does not depend on which
    // strip is the first to fail.
    EXPECT_NE(r.output.find(dir / "damaged.tif page 1: cannot be stored: strip "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cannot be read whole: Fax4Decode: "), std::string::npos) << r.output;
    // The absence matters to the next part as well, which makes a document of the same name.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));

    // A chain that leads from the third directory back to the second: the
    // three pages before the loop are kept, as tiffcp keeps them.
    ASSERT_TRUE(WriteTiff(dir / "loop.tif", {G4Page(), G4Page(16), G4Page()}));
    // Index 1 is the second directory, so the chain runs first, second, third, second and would
    // never end if followed blindly.
    MakeLoop(dir / "loop.tif", 1);
    r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "loop.tif"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("zorare: warning: " + dir / "loop.tif" +
                            ": its directory chain loops back after page 3 ("),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("loop"), std::string::npos);
    EXPECT_NE(r.output.find("3 pages"), std::string::npos) << r.output;
    std::vector<Image> shown = PdfImagesPng(dir / "out.pdf", dir / "png");
    // The size is settled before the images are compared, so that an extra or missing page is
    // reported as such.
    ASSERT_EQ(shown.size(), 3u);
    // All three pages hold the same raster; the second differs only in being cut into 16-row
    // strips. One expected image therefore serves for all of them.
    for (const Image &image : shown)
        EXPECT_EQ(ImageDifference(AsRgb(Appearance(G4Page().raster, 0)), image), "");
}

TEST(CliMistakes, FailedOpensSayWhyOnce) {
    TempDir dir;
    // The server is given nothing to serve, so asking it for /gone.pdf is answered with status
    // 404.
    HttpServer server;
    WriteText(dir / "text.pdf", "not a document\n");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_TRUE(WriteTiff(dir / "a.tif", {G4Page()}));
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"info " + Q(dir / "missing.pdf"), dir / "missing.pdf" + ": the driver cannot open it: ERR_NOT_FOUND (-4514, "
                                                                 "file or path not found): No such file or directory"},
        {"info " + Q(dir / "folder"), dir / "folder" + ": the driver cannot open it: ERR_OPEN (-4515, opening the "
                                                       "file failed): Is a directory"},
        {"extract " + Q(dir / "missing.pdf") + " " + Q(dir / "pages"), "No such file or directory"},
        {"extract " + Q(dir / "text.pdf") + " " + Q(dir / "pages"), "text.pdf: the driver cannot open it: ERR_BAD_FORMAT"},
        {"info " + Q(server.Url("/gone.pdf")), server.Url("/gone.pdf") + ": the driver cannot open it: " +
                                                   "ERR_OPEN (-4515, opening the file failed): HTTP status 404"},
        {"info http://127.0.0.1:1/x.pdf", "Couldn't connect to server"},
        {"make -q " + Q(dir / "out.pdf") + " " + Q(dir / "a.tif") + " " + Q(dir / "missing.tif"),
         dir / "missing.tif" + ": cannot open: No such file or directory"},
        {"make -q " + Q(dir / "out.pdf") + " " + Q(dir / "folder"), dir / "folder" + ": cannot read: Is a directory"},
    };
    // The cases share one folder and none may leave anything in it: every one of them must fail,
    // say its reason in a single line, and create neither the pages folder nor out.pdf.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        CommandResult r = Zorare(c.args);
        EXPECT_EQ(r.status, 1);
        size_t at = r.output.find(c.message);
        EXPECT_NE(at, std::string::npos) << r.output;
        // Searches again from just behind the first match. If there was no first match, npos + 1
        // wraps to 0 and the search finds nothing again, so only the check above reports the
        // failure.
        EXPECT_EQ(r.output.find(c.message, at + 1), std::string::npos) << "said twice:\n" << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        // A failed extract leaves no folder behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "pages"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
    }
    if (geteuid() != 0) { // root reads any file
        WriteText(dir / "locked.pdf", "%PDF-1.1\n");
        // With no permission bits the file exists but cannot be opened by its owner. It can still
        // be removed with its folder, since deleting a file depends on the folder's permissions.
        std::filesystem::permissions(dir / "locked.pdf", std::filesystem::perms::none);
        CommandResult r = Zorare("info " + Q(dir / "locked.pdf"));
        EXPECT_NE(r.output.find("ERR_ACCESS (-4513, access denied, or the stream cannot be written): Permission denied"),
                  std::string::npos)
            << r.output;
    }
}

TEST(CliMistakes, ExtractTakesPageRangesAndAPrefix) {
    TempDir dir;
    std::string inputs;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(WriteTiff(dir / ("p" + std::to_string(i) + ".tif"), {G4Page()}));
        inputs += " " + Q(dir / ("p" + std::to_string(i) + ".tif"));
    }
    // Five one-page inputs make a document of five pages, the number the ranges below are measured
    // against.
    ASSERT_EQ(Zorare("make -q " + Q(dir / "doc.pdf") + inputs).status, 0);
    // Files are numbered by the page's place in the document, not in the list: --pages 4- gives
    // 0004 and 0005. A page named twice, as in 3,3-3, is written once, and a range without an end
    // runs to the last page.
    const struct {
        const char *options;
        std::vector<std::string> files;
    } cases[] = {
        {"--pages 2", {"page-0002.tif"}},
        {"--pages 1-2,4", {"page-0001.tif", "page-0002.tif", "page-0004.tif"}},
        {"--pages=4-", {"page-0004.tif", "page-0005.tif"}},
        {"--pages 3,3-3", {"page-0003.tif"}},
        {"--prefix scan --pages 5", {"scan-0005.tif"}},
        {"--prefix=a", {"a-0001.tif", "a-0002.tif", "a-0003.tif", "a-0004.tif", "a-0005.tif"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        // A fresh folder for each case, so that the listing holds this case's files alone.
        TempDir out;
        CommandResult r = Zorare("extract " + std::string(c.options) + " " + Q(dir / "doc.pdf") + " " + Q(out / "x"));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(FolderFiles(out / "x"), c.files);
        // Both numbers count the pages asked for, not the pages of the document: 1-2,4 gives 3 of
        // 3 although there are five pages.
        EXPECT_NE(r.output.find("extracted " + std::to_string(c.files.size()) + " of " +
                                std::to_string(c.files.size())),
                  std::string::npos)
            << r.output;
        for (const std::string &name : c.files)
            EXPECT_EQ(ReadStored(out / ("x/" + name)).bytes, ReadStored(dir / "p1.tif").bytes) << name;
    }
    // A page past the end, or a list that is no list: nothing written.
    for (const char *options : {"--pages 6", "--pages 2-9,7", "--pages 0", "--pages 3-1", "--pages 1,", "--pages x"}) {
        SCOPED_TRACE(options);
        // The list is judged as a whole: 2-9,7 names pages 2 to 5, which exist, and still nothing
        // is extracted. Page numbers start at 1, so 0 is refused, as is a range that runs
        // backwards.
        CommandResult r = Zorare("extract " + std::string(options) + " " + Q(dir / "doc.pdf") + " " + Q(dir / "none"));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    }
}

// Whether the build's driver module exports name beside its operations.
bool DriverExports(const char *name) {
    // RTLD_NOW resolves the module's symbols at once, so a module that cannot be linked gives null
    // here; RTLD_LOCAL keeps its names out of the test program's own lookups.
    void *module = dlopen(ZORARE_BINARY_DIR "/ZORARE.TMJ", RTLD_NOW | RTLD_LOCAL);
    // Kept as a bool because the address dlsym returns may no longer be used once the module is
    // closed. A module that does not load counts as exporting nothing.
    bool found = module && dlsym(module, name);
    if (module) dlclose(module);
    return found;
}

TEST(CliMistakes, TheDriversReasonsFollowTheStatus) {
    // Both exports are required, and GTEST_SKIP returns from the test, so nothing below runs
    // against a driver without them.
    if (!DriverExports("ZorAreGetReason") || !DriverExports("ZorAreDocFlags"))
        GTEST_SKIP() << "the driver gives no reasons";
    TempDir dir;
    WriteText(dir / "words.pdf", "no document at all\n");
    // A page tree with a page and no image, and no cross-reference table.
    WriteText(dir / "noimage.pdf", "%PDF-1.4\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                                   "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                                   "3 0 obj <</Type/Page/MediaBox[0 0 10 10]>> endobj\n"
                                   "trailer <</Root 1 0 R>>\n%%EOF\n");
    for (const char *command : {"info", "extract"}) {
        SCOPED_TRACE(command);
        // extract needs a folder to write to and info takes none; the leading space lets the
        // string be appended in both cases.
        const std::string out = std::string(command) == "extract" ? " " + Q(dir / "pages") : "";
        CommandResult r = Zorare(std::string(command) + " " + Q(dir / "words.pdf") + out);
        EXPECT_EQ(r.status, 1);
        const std::string status = "the driver cannot open it: ERR_BAD_FORMAT (-4453, document structure not "
                                   "recognised, or refused): ";
        size_t at = r.output.find(status);
        ASSERT_NE(at, std::string::npos) << r.output;
        // status ends with a colon and a space, so the character behind it is the first of the
        // reason; a newline there would mean that the reason is empty.
        EXPECT_NE(r.output[at + status.size()], '\n') << r.output; // a reason follows
        // Unlike words.pdf, this document does open; it is the reading of page 1 that fails, so
        // the message names the page and says read instead of open.
        r = Zorare(std::string(command) + " " + Q(dir / "noimage.pdf") + out);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(dir / "noimage.pdf page 1: the driver cannot read it: ERR_BAD_FORMAT (-4453, "
                                      "document structure not recognised, or refused): "),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find(": page 1: "), std::string::npos) << r.output; // the page named once
    }
    CommandResult r = Zorare("info " + Q(dir / "noimage.pdf"));
    EXPECT_NE(r.output.find("zorare: warning: " + dir / "noimage.pdf" + ": its cross-reference table is missing or "
                                                                       "damaged; the driver opened it by repair"),
              std::string::npos)
        << r.output;
}

TEST(CliMistakes, RepeatedMessagesCollapseAndValuesHaveNames) {
    TempDir dir;
    // Three PackBits pages without a resolution: each message once, then
    // how many more pages it holds for.
    TiffFixture page{MakeRaster(400, 400, 1, 8, Bilevel), 1, COMPRESSION_PACKBITS};
    page.resolutionUnit = 0;
    ASSERT_TRUE(WriteTiff(dir / "three.tif", {page, page, page}));
    CommandResult r = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "three.tif"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string file = dir / "three.tif";
    // Each expected line ends with its newline, so nothing may follow the text. Of three pages the
    // first is reported in full and the others as a count, 3 - 1 = 2, for the note and the warning
    // alike.
    for (const std::string &line :
         {"zorare: " + file + " page 1: recompressed to Flate (PackBits compression)\n",
          "zorare: " + file + ": the same on 2 more page(s): recompressed to Flate (PackBits compression)\n",
          "zorare: warning: " + file + " page 1: no resolution given: 300 dpi assumed\n",
          "zorare: warning: " + file + ": the same on 2 more page(s): no resolution given: 300 dpi assumed\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    // The collapsed lines say "2 more page(s)", which does not contain "page 2", so a match could
    // only come from a message repeated for the second page.
    EXPECT_EQ(r.output.find("page 2"), std::string::npos) << r.output;
    // The catalogue names compressions and photometric values beside their numbers.
    r = Zorare("catalogue");
    EXPECT_NE(r.output.find("Compression=4 (CCITT G4)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("PhotometricInterpretation=0 (MinIsWhite)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("HostTag1687=1"), std::string::npos) << r.output;
}

} // namespace
