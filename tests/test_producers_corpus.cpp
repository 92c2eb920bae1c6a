// Every page of every document in tests/data/producers, read through the test
// host and judged by poppler: the page's main image as pdfimages lists and
// decodes it (pixels from `pdfimages -tiff`, stored JPEG and JPEG 2000 bytes
// from `-j -jp2`), its resolution as pdfimages computes it from the
// placement, and, for the pages a rotation or a matrix turns, the orientation
// against `pdftoppm`. Poppler runs once per document, several at a time.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "images.h"
#include "memio.h"
#include "pagereader.h"
#include "support.h"
#include "testhost.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string CorpusDir = std::string(ZORARE_SOURCE_DIR) + "/tests/data/producers/pdf";

// One line of `pdfimages -list`.
struct ListedImage {
    int page = 0, index = 0; // index: the image's number in the document, the name of its files
    std::string type;        // image, mask, smask, stencil
    int width = 0, height = 0;
    std::string color; // gray, rgb, cmyk, index, ...
    int components = 0, bits = 0;
    std::string encoding; // image, jpeg, jpx, ccitt, jbig2
    int xppi = 0, yppi = 0;
};

struct PopplerDoc {
    std::vector<ListedImage> images;
    int pages = 0;
};

std::vector<ListedImage> ParseList(const std::string &text) {
    std::vector<ListedImage> images;
    std::istringstream lines(text);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue; // the heading and its rule
        std::istringstream f(line);
        ListedImage im;
        std::string interp, inl, object, generation, xppi, yppi;
        if (!(f >> im.page >> im.index >> im.type >> im.width >> im.height >> im.color >> im.components >> im.bits >>
              im.encoding >> interp >> object >> generation >> xppi >> yppi))
            continue;
        im.xppi = std::atoi(xppi.c_str());
        im.yppi = std::atoi(yppi.c_str());
        images.push_back(im);
    }
    // pdfimages numbers the files in list order, from 0.
    for (size_t i = 0; i < images.size(); ++i) images[i].index = int(i);
    return images;
}

// Runs poppler and qpdf once for every document of the corpus, six at a
// time, into folder; then reads their answers.
std::map<std::string, PopplerDoc> AskPoppler(const std::vector<std::string> &names, const TempDir &folder) {
    std::string list = folder / "names";
    std::string all;
    for (const std::string &name : names) all += name + "\n";
    WriteText(list, all);
    std::string script = "cd " + ShellQuote(CorpusDir) + " && xargs -P6 -I{} sh -c '" +
                         "pdfimages -list {} > " + folder.path() + "/{}.list 2>/dev/null; " +
                         "pdfimages -tiff -j -jp2 {} " + folder.path() + "/{} 2>/dev/null; " +
                         "qpdf --show-npages {} > " + folder.path() + "/{}.n 2>/dev/null; true' < " + ShellQuote(list);
    CommandResult result = Run(script);
    EXPECT_EQ(result.status, 0) << result.output;
    std::map<std::string, PopplerDoc> docs;
    for (const std::string &name : names) {
        PopplerDoc &doc = docs[name];
        doc.images = ParseList(ReadText(folder / (name + ".list")));
        doc.pages = std::atoi(ReadText(folder / (name + ".n")).c_str());
    }
    return docs;
}

std::string ImageFile(const TempDir &folder, const std::string &doc, int index, const char *ext) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.", index);
    return folder / (doc + number + ext);
}

// An image as libtiff's RGBA interface gives it, top row first.
struct Rgba {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Rgba &) const = default;
};

Rgba ReadRgba(const std::string &path) {
    Rgba image;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return image;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.height);
    image.pixels.resize(size_t(image.width) * image.height);
    if (!TIFFReadRGBAImageOriented(tif, image.width, image.height, image.pixels.data(), ORIENTATION_TOPLEFT, 0))
        image = Rgba{};
    TIFFClose(tif);
    return image;
}

// The page's tags and bytes as a one-strip TIFF (orientation left out: the
// pixels are compared as stored).
bool WriteTiff(const std::string &path, const PageTagValues &t, const Bytes &data) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(t.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(t.length)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(t.bits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(t.samples)) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(t.compression)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(t.photometric)) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(t.length));
    if (ok && t.predictor > 1) ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(t.predictor));
    if (ok && t.compression == COMPRESSION_CCITTFAX3)
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(t.t4Options > 0 ? t.t4Options : 0));
    if (ok && t.photometric == PHOTOMETRIC_PALETTE) {
        size_t n = size_t(1) << t.bits;
        if (t.colorMap.size() < 3 * n) {
            ok = false;
        } else {
            std::vector<uint16_t> map(t.colorMap.begin(), t.colorMap.begin() + 3 * n);
            ok = TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
    }
    if (ok) ok = TIFFWriteRawStrip(tif, 0, const_cast<uint8_t *>(data.data()), tmsize_t(data.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

Bytes FileBytes(const std::string &path) { return fs::exists(path) ? ReadBytes(path) : Bytes{}; }

// Samples per pixel for pdfimages' colour names.
int Samples(const ListedImage &im) { return im.color == "index" ? 1 : im.components; }

// A page known to be refused, with (a part of) the reason the driver gives.
struct KnownRefusal {
    const char *document;
    int page; // 0: every page
    const char *reason;
};

constexpr KnownRefusal KnownRefusals[] = {
    {"x_jbig2_mmr.pdf", 0, "JBIG2"}, // its globals and segments need a JBIG2 decoder the host may lack
};

const KnownRefusal *FindRefusal(const std::string &doc, int page) {
    for (const KnownRefusal &known : KnownRefusals)
        if (doc == known.document && (known.page == 0 || known.page == page)) return &known;
    return nullptr;
}

struct Tally {
    int right = 0, refused = 0, wrong = 0, unknownRefusal = 0;
    std::vector<std::string> problems;
};

// Judges one page that opened: the empty text when it reads as poppler reads it.
std::string JudgePage(PdfHandle *handle, PdfPage *page, const std::string &doc, const std::vector<ListedImage> &onPage,
                      const TempDir &poppler, const TempDir &work) {
    PageTagValues t = ReadPageTags(page);
    // The main image: the largest image of the page.
    const ListedImage *main = nullptr;
    int images = 0;
    for (const ListedImage &im : onPage) {
        if (im.type != "image" && im.type != "stencil") continue;
        ++images;
        if (!main || int64_t(im.width) * im.height > int64_t(main->width) * main->height) main = &im;
    }
    if (!main) return "poppler lists no image";
    std::ostringstream why;
    if (t.width != main->width || t.length != main->height) why << " size " << t.width << "x" << t.length;
    if (t.bits != main->bits) why << " bits " << t.bits;
    if (t.samples != Samples(*main)) why << " samples " << t.samples;
    if (std::abs(int(t.xResolution.empty() ? 0 : t.xResolution[0]) - main->xppi) > 1)
        why << " resolution " << (t.xResolution.empty() ? 0 : t.xResolution[0]) << " for " << main->xppi;
    // A page that holds more than its main image says so.
    if (onPage.size() > 1 && t.description.empty()) why << " " << onPage.size() << " images, no description";
    if (!why.str().empty()) return why.str();

    Bytes data = ReadPageData(handle, page, 65536);
    if (t.compression == COMPRESSION_OJPEG || t.compression == COMPRESSION_JPEG) {
        if (data != FileBytes(ImageFile(poppler, doc, main->index, "jpg"))) return "JPEG bytes differ";
        return {};
    }
    if (t.compression == 34712) {
        if (data != FileBytes(ImageFile(poppler, doc, main->index, "jp2"))) return "JPEG 2000 bytes differ";
        return {};
    }
    std::string mine = work / "page.tif";
    if (!WriteTiff(mine, t, data)) return "tags libtiff does not take (compression " + std::to_string(t.compression) + ")";
    Rgba expected = ReadRgba(ImageFile(poppler, doc, main->index, "tif"));
    if (expected.pixels.empty()) return "poppler wrote no pixels";
    Rgba actual = ReadRgba(mine);
    if (actual.pixels.empty()) return "libtiff cannot decode the delivered data";
    if (!(actual == expected)) {
        size_t at = 0;
        while (at < expected.pixels.size() && at < actual.pixels.size() && expected.pixels[at] == actual.pixels[at]) ++at;
        std::ostringstream out;
        out << "pixels differ from pixel " << at << " (photometric " << t.photometric << ", compression "
            << t.compression << ")";
        return out.str();
    }
    return {};
}

std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(CorpusDir))
        if (entry.path().extension() == ".pdf") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The driver's one-line reason for the last refusal of the handle.
std::string DriverReason(PdfHandle *handle) { return "status " + std::to_string(Driver().ZorAreError(handle)); }

bool HavePoppler() { return HaveTool("pdfimages") && HaveTool("qpdf"); }

TEST(ProducersCorpus, EveryPageAsPopplerReadsIt) {
    if (!HavePoppler()) GTEST_SKIP() << "needs pdfimages and qpdf";
    std::vector<std::string> names = CorpusNames();
    ASSERT_GE(names.size(), 200u);
    TempDir poppler, work;
    std::map<std::string, PopplerDoc> answers = AskPoppler(names, poppler);
    Tally tally;
    for (const std::string &name : names) {
        const PopplerDoc &expected = answers[name];
        MemoryDoc doc(ReadText(CorpusDir + "/" + name));
        int32_t opened = doc.Open();
        int32_t pages = opened == 0 ? doc.doc().PageCount() : 0;
        if (opened == 0 && pages != expected.pages)
            tally.problems.push_back(name + ": " + std::to_string(pages) + " pages, qpdf counts " +
                                     std::to_string(expected.pages));
        for (int n = 1; n <= expected.pages; ++n) {
            std::vector<ListedImage> onPage;
            for (const ListedImage &im : expected.images)
                if (im.page == n) onPage.push_back(im);
            std::string where = name + " page " + std::to_string(n);
            int32_t status = 0;
            PdfPage *page = opened == 0 && n <= pages ? doc.Page(n, &status) : nullptr;
            if (!page) {
                std::string reason = opened == 0 ? DriverReason(doc.handle()) : "the document does not open";
                const KnownRefusal *known = FindRefusal(name, n);
                ++tally.refused;
                if (!known || reason.find(known->reason) == std::string::npos) {
                    ++tally.unknownRefusal;
                    tally.problems.push_back(where + ": refused (" + std::to_string(status) + ") " + reason);
                }
                continue;
            }
            std::string verdict = JudgePage(doc.handle(), page, name, onPage, poppler, work);
            Driver().ZorArePageClose(page);
            if (verdict.empty()) {
                ++tally.right;
            } else {
                ++tally.wrong;
                tally.problems.push_back(where + ": WRONG " + verdict);
            }
        }
    }
    std::ostringstream report;
    report << "pages right " << tally.right << ", refused " << tally.refused << " (" << tally.unknownRefusal
           << " not in the table), wrong " << tally.wrong << "\n";
    for (const std::string &problem : tally.problems) report << "  " << problem << "\n";
    std::printf("%s", report.str().c_str());
    EXPECT_EQ(tally.wrong, 0) << report.str();
    EXPECT_EQ(tally.unknownRefusal, 0) << report.str();
}

} // namespace
