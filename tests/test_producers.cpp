// Documents of other producers, made at test time: tiff2pdf from G4 and
// JPEG TIFFs, img2pdf from cjpeg files, and qpdf rewrites of them. Each page
// must give the producer's description and exactly the stream bytes it
// stored, also where the content streams are Flate-compressed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "images.h"
#include "memio.h"
#include "pagereader.h"
#include "support.h"
#include "testhost.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool HaveTools() {
    for (const char *tool : {"tiff2pdf", "tiffcp", "ppm2tiff", "img2pdf", "cjpeg", "qpdf"})
        if (!HaveTool(tool)) return false;
    return true;
}

#define REQUIRE_TOOLS()                                                                                              \
    if (!HaveTools()) GTEST_SKIP() << "needs tiff2pdf, tiffcp, ppm2tiff, img2pdf, cjpeg and qpdf"

void MustRun(const std::string &command) {
    CommandResult result = Run(command);
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

// The image object of each page, in page order, as qpdf sees them: lines
// "    /Im1: 7 0 R, 64 x 40" under each page's "images:".
std::vector<int> ImageObjects(const std::string &pdf) {
    std::istringstream lines(Run("qpdf --show-pages --with-images " + ShellQuote(pdf)).output);
    std::vector<int> objects;
    for (std::string line; std::getline(lines, line);) {
        size_t name = line.find_first_not_of(' ');
        size_t colon = line.find(": ");
        if (name == std::string::npos || line[name] != '/' || colon == std::string::npos) continue;
        if (line.find(" 0 R, ", colon) == std::string::npos) continue;
        objects.push_back(std::atoi(line.c_str() + colon + 2));
    }
    return objects;
}

// A stream's bytes as stored, filters not applied.
Bytes RawStream(const std::string &pdf, int object, const TempDir &dir) {
    std::string out = dir / ("raw" + std::to_string(object) + ".bin");
    Run("{ qpdf --show-object=" + std::to_string(object) + " --raw-stream-data " + ShellQuote(pdf) +
        " 2>/dev/null; } > " + ShellQuote(out));
    return ReadBytes(out);
}

std::string FileText(const std::string &path) {
    Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Expected {
    int64_t width, length, bits, samples, compression, photometric, resolution;
};

// Opens pdf through the test host and checks every page against expected and
// against the stored image streams, read whole and in pieces.
void ExpectPages(const std::string &pdf, const std::vector<Expected> &expected, const TempDir &dir) {
    std::vector<int> images = ImageObjects(pdf);
    ASSERT_EQ(images.size(), expected.size()) << "qpdf's view of " << pdf;
    MemoryDoc doc(FileText(pdf));
    ASSERT_EQ(doc.Open(), 0);
    ASSERT_EQ(doc.doc().PageCount(), int32_t(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        int32_t status = 0;
        PdfPage *page = doc.Page(int32_t(i + 1), &status);
        ASSERT_NE(page, nullptr) << "status " << status;
        const Expected &e = expected[i];
        PageTagValues tags = ReadPageTags(page);
        EXPECT_EQ(tags.width, e.width);
        EXPECT_EQ(tags.length, e.length);
        EXPECT_EQ(tags.bits, e.bits);
        EXPECT_EQ(tags.samples, e.samples);
        EXPECT_EQ(tags.compression, e.compression);
        EXPECT_EQ(tags.photometric, e.photometric);
        EXPECT_EQ(tags.xResolution, (std::vector<int64_t>{e.resolution, 1}));
        EXPECT_EQ(tags.orientation, 1);
        Bytes stored = RawStream(pdf, images[i], dir);
        ASSERT_FALSE(stored.empty());
        for (int32_t piece : {int32_t(stored.size() + 1), 1, 7, 4096}) {
            int32_t end = 0;
            EXPECT_EQ(ReadPageData(doc.handle(), page, piece, &end), stored) << "pieces of " << piece;
            EXPECT_EQ(end, ERR_END_OF_DATA);
            Driver().ZorArePageReset(page);
        }
        Driver().ZorArePageClose(page);
    }
}

// A bilevel page as PBM: some text-like strokes on white.
void WritePbm(const std::string &path, int32_t width, int32_t height, int seed) {
    std::string bytes = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    int32_t rowBytes = (width + 7) / 8;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < rowBytes; ++x)
            bytes += char((y / 6 + x + seed) % 4 == 0 ? 0x3C >> (y % 3) : (y % 17 == 0 ? 0xFF : 0));
    WriteText(path, bytes);
}

Raster Picture(int32_t samples, int seed) {
    return MakeRaster(120, 80, samples, 8, [seed](int x, int y, int c) { return uint32_t(x * 2 + y * (c + 1) + seed); });
}

TEST(Tiff2pdf, Group4PagesStoredUnchanged) {
    REQUIRE_TOOLS();
    TempDir dir;
    WritePbm(dir / "a.pbm", 600, 300, 0);
    WritePbm(dir / "b.pbm", 408, 200, 1);
    MustRun("ppm2tiff -c g4 -R 200 " + ShellQuote(dir / "a.pbm") + " " + ShellQuote(dir / "a.tif"));
    MustRun("ppm2tiff -c g4 -R 204 " + ShellQuote(dir / "b.pbm") + " " + ShellQuote(dir / "b.tif"));
    MustRun("tiffcp " + ShellQuote(dir / "a.tif") + " " + ShellQuote(dir / "b.tif") + " " + ShellQuote(dir / "ab.tif"));
    MustRun("tiff2pdf -o " + ShellQuote(dir / "ab.pdf") + " " + ShellQuote(dir / "ab.tif"));
    ExpectPages(dir / "ab.pdf", {{600, 300, 1, 1, 4, 0, 200}, {408, 200, 1, 1, 4, 0, 204}}, dir);

    // The same through the default file entries.
    {
        Doc doc;
        ASSERT_EQ(doc.Open(dir / "ab.pdf", MODE_READ), 0);
        EXPECT_EQ(doc.PageCount(), 2);
        PdfPage *page = nullptr;
        ASSERT_EQ(Driver().ZorArePageOpen(doc.handle(), &page, 2, 0), 0);
        EXPECT_EQ(ReadPageData(doc.handle(), page, 64), RawStream(dir / "ab.pdf", ImageObjects(dir / "ab.pdf")[1], dir));
        Driver().ZorArePageClose(page);
    }

    // Its plain content streams compressed with Flate: read the same.
    MustRun("qpdf --compress-streams=y --recompress-flate " + ShellQuote(dir / "ab.pdf") + " " +
            ShellQuote(dir / "flate.pdf"));
    ExpectPages(dir / "flate.pdf", {{600, 300, 1, 1, 4, 0, 200}, {408, 200, 1, 1, 4, 0, 204}}, dir);
}

TEST(Tiff2pdf, JpegPages) {
    REQUIRE_TOOLS();
    TempDir dir;
    // tiff2pdf compresses uncompressed TIFFs with JPEG itself.
    WritePnm(dir / "grey.pgm", Picture(1, 0));
    WritePnm(dir / "rgb.ppm", Picture(3, 5));
    MustRun("ppm2tiff -c none -R 144 " + ShellQuote(dir / "grey.pgm") + " " + ShellQuote(dir / "grey.tif"));
    MustRun("ppm2tiff -c none -R 240 " + ShellQuote(dir / "rgb.ppm") + " " + ShellQuote(dir / "rgb.tif"));
    MustRun("tiffcp " + ShellQuote(dir / "grey.tif") + " " + ShellQuote(dir / "rgb.tif") + " " +
            ShellQuote(dir / "both.tif"));
    MustRun("tiff2pdf -j -q 80 -o " + ShellQuote(dir / "both.pdf") + " " + ShellQuote(dir / "both.tif"));
    ExpectPages(dir / "both.pdf", {{120, 80, 8, 1, 6, 1, 144}, {120, 80, 8, 3, 6, 120, 240}}, dir);

    // JPEG-in-TIFF input: tiff2pdf keeps the entropy data. Where the tool
    // writes a document qpdf accepts, it must read back the same way. libtiff
    // 4.5's tiff2pdf writes a length object three bytes short of the stream
    // it wrote; the driver then delivers what the length says, the start of
    // the stored stream, and nothing beyond it.
    MustRun("tiffcp -c jpeg -r 80 " + ShellQuote(dir / "grey.tif") + " " + ShellQuote(dir / "jpeg.tif"));
    MustRun("tiff2pdf -o " + ShellQuote(dir / "jpeg.pdf") + " " + ShellQuote(dir / "jpeg.tif"));
    if (::Run("qpdf --check " + ShellQuote(dir / "jpeg.pdf")).status == 0) {
        ExpectPages(dir / "jpeg.pdf", {{120, 80, 8, 1, 6, 1, 144}}, dir);
    } else {
        std::vector<int> images = ImageObjects(dir / "jpeg.pdf");
        ASSERT_EQ(images.size(), 1u);
        Bytes recovered = RawStream(dir / "jpeg.pdf", images[0], dir);
        MemoryDoc doc(FileText(dir / "jpeg.pdf"));
        ASSERT_EQ(doc.Open(), 0);
        PdfPage *page = doc.Page(1);
        ASSERT_NE(page, nullptr);
        Bytes delivered = ReadPageData(doc.handle(), page, 100);
        ASSERT_LE(delivered.size(), recovered.size());
        EXPECT_GT(delivered.size(), recovered.size() - 8);
        EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), recovered.begin()));
        Driver().ZorArePageClose(page);
    }
}

TEST(Img2pdf, JpegFilesStoredUnchanged) {
    REQUIRE_TOOLS();
    TempDir dir;
    Bytes grey = CjpegFile(Picture(1, 3), dir.path(), "-quality 70 -grayscale");
    ASSERT_FALSE(grey.empty());
    WriteBytes(dir / "grey.jpg", grey);
    Bytes rgb = CjpegFile(Picture(3, 9), dir.path(), "-quality 80");
    ASSERT_FALSE(rgb.empty());
    WriteBytes(dir / "rgb.jpg", rgb);
    MustRun("img2pdf --engine internal -o " + ShellQuote(dir / "plain.pdf") + " " + ShellQuote(dir / "grey.jpg") +
            " " + ShellQuote(dir / "rgb.jpg"));
    // No resolution in the JPEG files: img2pdf takes 96 pixels per inch.
    std::vector<Expected> pages = {{120, 80, 8, 1, 6, 1, 96}, {120, 80, 8, 3, 6, 120, 96}};
    ExpectPages(dir / "plain.pdf", pages, dir);
    {
        MemoryDoc doc(FileText(dir / "plain.pdf"));
        ASSERT_EQ(doc.Open(), 0);
        PdfPage *page = doc.Page(2);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(ReadPageData(doc.handle(), page, 1000), rgb) << "the JPEG file itself";
        Driver().ZorArePageClose(page);
    }

    // img2pdf's default engine compresses the content streams with Flate:
    // read the same.
    if (::Run("img2pdf -o " + ShellQuote(dir / "flate.pdf") + " " + ShellQuote(dir / "grey.jpg")).status == 0)
        ExpectPages(dir / "flate.pdf", {pages[0]}, dir);
    MustRun("qpdf --compress-streams=y --recompress-flate " + ShellQuote(dir / "plain.pdf") + " " +
            ShellQuote(dir / "qflate.pdf"));
    ExpectPages(dir / "qflate.pdf", pages, dir);

    // qpdf's rewrite with uncompressed content streams and its own layout.
    MustRun("qpdf --stream-data=uncompress --object-streams=disable " + ShellQuote(dir / "qflate.pdf") + " " +
            ShellQuote(dir / "rewritten.pdf"));
    ExpectPages(dir / "rewritten.pdf", pages, dir);
}

} // namespace
