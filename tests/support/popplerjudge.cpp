// Poppler as the judge of the pages the driver delivers.

#include "popplerjudge.h"

#include <dlfcn.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "images.h"
#include "memio.h"
#include "pagereader.h"
#include "support.h"
#include "testhost.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Turns the table that pdfimages prints into records, splitting rows at white space. A row that
// lacks a needed column is dropped without an error, and empty text gives an empty list.
std::vector<ListedImage> ParseList(const std::string &text) {
    std::vector<ListedImage> images;
    std::istringstream lines(text);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue; // the heading and its rule
        std::istringstream f(line);
        ListedImage im;
        std::string interp, object, generation, xppi, yppi;
        if (!(f >> im.page >> im.index >> im.type >> im.width >> im.height >> im.color >> im.components >> im.bits >>
              im.encoding >> interp >> object))
            continue;
        // An inline image has "[inline]" for its object number and generation.
        if (object != "[inline]" && !(f >> generation)) continue;
        if (!(f >> xppi >> yppi)) continue;
        // The resolutions are read as words and then converted, so a value that is not a plain
        // integer does not fail the row; atoi takes the digits it starts with.
        im.xppi = std::atoi(xppi.c_str());
        im.yppi = std::atoi(yppi.c_str());
        // "[inline]" starts with no digit, so atoi gives 0 for an inline image.
        im.object = std::atoi(object.c_str());
        images.push_back(im);
    }
    // pdfimages numbers its files in list order, from 0.
    for (size_t i = 0; i < images.size(); ++i) images[i].index = int(i);
    return images;
}

// Builds the path under which pdfimages stored an image: stem d0 and index 7 with ext tif give
// folder/d0-007.tif. Three digits are the minimum, so index 1000 keeps its four.
std::string ImageFile(const std::string &folder, const std::string &stem, int index, const char *ext) {
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.", index);
    return folder + "/" + stem + number + ext;
}

// A missing file reads as no bytes, so the comparison that uses it fails with its own message.
Bytes FileBytes(const std::string &path) { return fs::exists(path) ? ReadBytes(path) : Bytes{}; }

// An image as libtiff's RGBA interface gives it, top row first.
struct Rgba {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Rgba &) const = default;
};

// Decodes the first image of a TIFF file to packed RGBA pixels. A file that does not open or
// decode gives an empty Rgba, which callers must test for before comparing. The libtiff message
// handlers are process-wide and stay off after the call.
Rgba ReadRgba(const std::string &path) {
    Rgba image;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return image;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &image.height);
    // One factor is widened first, so the product is not computed in 32 bits.
    image.pixels.resize(size_t(image.width) * image.height);
    // The last argument, 0, lets libtiff go on after a decoding error. When the call itself fails,
    // the pixels are dropped so that a half-filled image is not compared.
    if (!TIFFReadRGBAImageOriented(tif, image.width, image.height, image.pixels.data(), ORIENTATION_TOPLEFT, 0))
        image = Rgba{};
    TIFFClose(tif);
    return image;
}

// The page's tags and bytes as a one-strip TIFF. The orientation is left
// out: pixels are compared as stored.
bool WriteTiff(const std::string &path, const PageTagValues &t, const Bytes &data) {
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // Compression is set before the predictor and the Group 3 options below, because libtiff knows
    // those tags only once the codec that owns them is chosen. Rows per strip equal the length, so
    // strip 0 holds the whole image.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(t.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(t.length)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(t.bits)) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(t.samples)) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(t.compression)) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(t.photometric)) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(t.length));
    // A missing predictor is -1 and 1 means none, so neither is written.
    if (ok && t.predictor > 1) ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(t.predictor));
    if (ok && t.compression == COMPRESSION_CCITTFAX3)
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(t.t4Options > 0 ? t.t4Options : 0));
    if (ok && t.photometric == PHOTOMETRIC_PALETTE) {
        // The map holds the reds, then the greens, then the blues, n values each: 8 bits give n =
        // 256 and need 768 values, with greens from 256 and blues from 512.
        size_t n = size_t(1) << t.bits;
        if (t.colorMap.size() < 3 * n) {
            ok = false;
        } else {
            std::vector<uint16_t> map(t.colorMap.begin(), t.colorMap.begin() + long(3 * n));
            ok = TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
    }
    // The raw call stores the bytes as they are. They are compressed already, and encoding them
    // again would hide what the driver delivered.
    if (ok) ok = TIFFWriteRawStrip(tif, 0, const_cast<uint8_t *>(data.data()), tmsize_t(data.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// An indexed image has one sample a pixel, its palette index, whatever component count is listed.
int Samples(const ListedImage &im) { return im.color == "index" ? 1 : im.components; }

// A grey image of the delivered data, as stored (no orientation applied).
Image GreyOf(const Rgba &rgba) {
    // Both GreyOf functions use the same weights, which add up to 100, and integer division: pure
    // red 255 becomes 255 * 30 / 100 = 76. Using one formula keeps the decoded image comparable
    // with the rendering.
    Image image{int32_t(rgba.width), int32_t(rgba.height), 1, {}};
    image.pixels.reserve(rgba.pixels.size());
    for (uint32_t p : rgba.pixels)
        image.pixels.push_back(uint8_t((TIFFGetR(p) * 30 + TIFFGetG(p) * 59 + TIFFGetB(p) * 11) / 100));
    return image;
}

Image GreyOf(const Image &in) {
    if (in.channels == 1) return in;
    Image image{in.width, in.height, 1, {}};
    // The bound i + 2 leaves out an incomplete pixel at the end, and stepping by channels skips
    // samples after the third.
    for (size_t i = 0; i + 2 < in.pixels.size(); i += size_t(in.channels))
        image.pixels.push_back(uint8_t((in.pixels[i] * 30 + in.pixels[i + 1] * 59 + in.pixels[i + 2] * 11) / 100));
    return image;
}

// The stored image shown as TIFF Orientation o says.
Image Oriented(const Image &in, int o) {
    // Orientations 5 to 8 exchange rows and columns, so width and height swap.
    bool transpose = o >= 5;
    Image out{transpose ? in.height : in.width, transpose ? in.width : in.height, 1, {}};
    out.pixels.resize(in.pixels.size());
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            // Where stored pixel (x, y) is shown.
            int32_t X = x, Y = y, W = in.width, H = in.height;
            int32_t sx = 0, sy = 0;
            // For o = 6 and a stored image of 4 x 3, pixel (0, 0) lands at sx = 2, sy = 0, the top
            // right corner of the 3 x 4 result. Values outside 2 to 8, such as -1 for a missing
            // tag, show the image as stored.
            switch (o) {
            case 2: sx = W - 1 - X, sy = Y; break;
            case 3: sx = W - 1 - X, sy = H - 1 - Y; break;
            case 4: sx = X, sy = H - 1 - Y; break;
            case 5: sx = Y, sy = X; break;
            case 6: sx = H - 1 - Y, sy = X; break;
            case 7: sx = H - 1 - Y, sy = W - 1 - X; break;
            case 8: sx = Y, sy = W - 1 - X; break;
            default: sx = X, sy = Y; break;
            }
            out.pixels[size_t(sy) * size_t(out.width) + size_t(sx)] = in.pixels[size_t(y) * size_t(in.width) + size_t(x)];
        }
    return out;
}

// Mean difference of two grey images over an 8 × 8 grid of block averages.
double CoarseDifference(const Image &a, const Image &b) {
    constexpr int Grid = 8;
    auto blocks = [](const Image &im) {
        std::vector<double> sum(Grid * Grid), count(Grid * Grid);
        for (int32_t y = 0; y < im.height; ++y)
            for (int32_t x = 0; x < im.width; ++x) {
                // Multiplying before dividing spreads the rows over the cells: of 100 rows, row 99
                // gives 99 * 8 / 100 = 7, the last one. Images of different sizes still fill the
                // same grid.
                size_t cell = size_t(y * Grid / im.height) * Grid + size_t(x * Grid / im.width);
                sum[cell] += im.pixels[size_t(y) * size_t(im.width) + size_t(x)];
                count[cell] += 1;
            }
        // An image narrower or lower than 8 pixels leaves cells without a pixel; they count as 0
        // instead of dividing by zero.
        for (size_t i = 0; i < sum.size(); ++i) sum[i] = count[i] > 0 ? sum[i] / count[i] : 0;
        return sum;
    };
    std::vector<double> ba = blocks(a), bb = blocks(b);
    double total = 0;
    for (size_t i = 0; i < ba.size(); ++i) total += std::abs(ba[i] - bb[i]);
    return total / double(ba.size());
}

// The options that give poppler's tools (and qpdf) an encrypted document's password.
std::string PopplerPassword(const PopplerDoc &doc) {
    return doc.password.empty() ? "" : "-upw " + ShellQuote(doc.password) + " ";
}
// The option ends in a space so that it can stand in front of the next argument, and it vanishes
// when there is no password.
std::string QpdfPassword(const PopplerDoc &doc) {
    return doc.password.empty() ? "" : "--password=" + ShellQuote(doc.password) + " ";
}

// Empty when orientation o shows the stored image most like pdftoppm's
// rendering of the page.
std::string OrientationVerdict(const Image &stored, int o, const PopplerDoc &doc, int page, const std::string &folder) {
    Image shown = Oriented(stored, o);
    std::string out = folder + "/render";
    // pdftoppm scales the page before its /Rotate: a turned page's sizes swap.
    auto render = [&](int32_t x, int32_t y) {
        // With -singlefile the output is named out.pgm, without a page number, which is the name
        // read back below.
        std::string command = "pdftoppm -gray -singlefile " + PopplerPassword(doc) + "-f " + std::to_string(page) +
                              " -l " + std::to_string(page) +
                              " -scale-to-x " + std::to_string(x) + " -scale-to-y " + std::to_string(y) + " " +
                              ShellQuote(doc.path) + " " + ShellQuote(out);
        return Run(command).status == 0 ? GreyOf(ReadPnm(out + ".pgm")) : Image{};
    };
    Image rendering = render(shown.width, shown.height);
    // For a shown size of 100 x 200, a page turned by 90 degrees comes back as 200 x 100; asking
    // for 200 x 100 then gives 100 x 200. Square images need no second run.
    if (rendering.width == shown.height && rendering.height == shown.width && shown.width != shown.height)
        rendering = render(shown.height, shown.width);
    if (rendering.width != shown.width || rendering.height != shown.height) return "the rendering's size differs";
    double mine = CoarseDifference(shown, rendering);
    for (int other = 1; other <= 8; ++other) {
        if (other == o) continue;
        Image turned = Oriented(stored, other);
        // Turnings whose size does not fit the rendering cannot be compared. A 100 x 200 image is
        // held against the three others of its shape, a square one against seven.
        if (turned.width != shown.width || turned.height != shown.height) continue;
        // The comparison is strict: an orientation that shows a symmetric image equally well does
        // not make o wrong.
        if (CoarseDifference(turned, rendering) < mine)
            return "orientation " + std::to_string(o) + " shows the page less like pdftoppm than " + std::to_string(other);
    }
    return {};
}

// Judges one page that opened: the empty text when it reads as poppler reads it.
// Poppler keeps the end of line before "endstream" where a stream's length
// was mended; the driver does not deliver it.
Bytes WithoutTrailingEol(Bytes bytes) {
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    return bytes;
}

// Compares the tags with the listed main image first, and reads the data only when they agree. How
// the data is compared depends on the compression: stored bytes for JPEG and JPEG 2000, decoded
// pixels for the rest; the orientation comes last. The return value is the first difference found,
// or empty text. The tag values go into verdict before any check, so they are there for a wrong
// page too.
std::string JudgePage(PdfHandle *handle, PdfPage *page, const PopplerDoc &doc, int n, const std::string &folder,
                      const JudgeOptions &options, PageVerdict &verdict) {
    bool checkOrientation = options.orientation;
    PageTagValues t = ReadPageTags(page);
    verdict.description = t.description;
    verdict.orientation = t.orientation;
    verdict.compression = t.compression;
    verdict.photometric = t.photometric;
    const ListedImage *main = nullptr;
    int images = 0;
    for (const ListedImage &im : doc.images) {
        // Masks and soft masks are listed as rows of their own but are not the picture the page
        // shows, so they do not count.
        if (im.page != n || (im.type != "image" && im.type != "stencil")) continue;
        ++images;
        // The largest area wins and the first of equals stays. The product is taken in 64 bits.
        if (!main || int64_t(im.width) * im.height > int64_t(main->width) * main->height) main = &im;
    }
    if (!main) return "poppler lists no image";
    std::ostringstream why;
    if (t.width != main->width || t.length != main->height) why << " size " << t.width << "x" << t.length;
    if (t.bits != main->bits) why << " bits " << t.bits;
    if (t.samples != Samples(*main)) why << " samples " << t.samples;
    // The numerators stand for the resolution, and a missing one reads as 0. One unit of slack
    // allows for different rounding.
    int64_t xres = t.xResolution.empty() ? 0 : t.xResolution[0], yres = t.yResolution.empty() ? 0 : t.yResolution[0];
    if (std::abs(xres - main->xppi) > 1 || std::abs(yres - main->yppi) > 1)
        why << " resolution " << xres << "x" << yres << " for " << main->xppi << "x" << main->yppi;
    // A page that holds more than its main image says so.
    if (images > 1 && t.description.find("images") == std::string::npos)
        why << " " << images << " images, the description does not say so";
    if (!why.str().empty()) return why.str();

    // The failing status is not asked for: data that broke off early shows up as a difference
    // below.
    Bytes data = ReadPageData(handle, page, 65536);
    Image stored;
    if (t.compression == COMPRESSION_OJPEG || t.compression == COMPRESSION_JPEG) {
        Bytes popplers = FileBytes(ImageFile(folder, doc.stem, main->index, "jpg"));
        if (data != popplers && data != WithoutTrailingEol(popplers)) return "JPEG bytes differ";
        // The JPEG is decoded to grey just for the orientation check; its verdict rests on the
        // bytes.
        if (checkOrientation) stored = GreyOf(DjpegDecode(data, folder));
    } else if (t.compression == 34712) {
        if (data != FileBytes(ImageFile(folder, doc.stem, main->index, "jp2"))) return "JPEG 2000 bytes differ";
        // Nothing here decodes these bytes into the stored image that the orientation check needs.
        checkOrientation = false;
    } else {
        // Wrapping the data in a TIFF makes libtiff decode it by the page's own tags, so wrong
        // tags fail here as well as wrong data.
        std::string mine = folder + "/page.tif";
        if (!WriteTiff(mine, t, data)) return "tags libtiff does not take (compression " + std::to_string(t.compression) + ")";
        Rgba expected;
        if (options.samplesFromQpdf) {
            PageTagValues plain = t;
            // qpdf has undone the stream's filters, so the samples are described as uncompressed
            // and without a predictor; the other tags stay as the page gave them.
            plain.compression = COMPRESSION_NONE;
            plain.predictor = 0;
            std::string raw = folder + "/samples.bin", tif = folder + "/samples.tif";
            Run("qpdf --show-object=" + std::to_string(main->object) + " --filtered-stream-data " + QpdfPassword(doc) +
                ShellQuote(doc.path) + " > " + ShellQuote(raw) + " 2>/dev/null");
            if (WriteTiff(tif, plain, FileBytes(raw))) expected = ReadRgba(tif);
        } else {
            expected = ReadRgba(ImageFile(folder, doc.stem, main->index, "tif"));
        }
        // Two empty images would compare equal, so a failed decoding on either side must be caught
        // before the comparison.
        if (expected.pixels.empty()) return "poppler wrote no pixels";
        Rgba actual = ReadRgba(mine);
        if (actual.pixels.empty()) return "libtiff cannot decode the delivered data";
        if (!(actual == expected)) {
            size_t at = 0;
            // Both bounds are tested because the images may differ in size; the count then ends at
            // the shorter one.
            while (at < expected.pixels.size() && at < actual.pixels.size() && expected.pixels[at] == actual.pixels[at])
                ++at;
            std::ostringstream out;
            out << "pixels differ from pixel " << at << " (photometric " << t.photometric << ", compression "
                << t.compression << ")";
            return out.str();
        }
        if (checkOrientation) stored = GreyOf(actual);
    }
    // A rendering shows the whole page, so it can be held against the stored image only when the
    // page has no second one.
    if (checkOrientation && images == 1) return OrientationVerdict(stored, int(t.orientation), doc, n, folder);
    return {};
}

} // namespace

// Writes one line for each document, lets xargs run the tools over the lines, then collects the
// files they left in folder. The shell changes to folder while JudgeDocument opens the same path
// from the test's directory, so paths should be absolute; xargs splits at white space, so they
// must hold none.
std::vector<PopplerDoc> AskPoppler(const std::vector<std::string> &paths, const std::string &folder,
                                   const std::vector<std::string> &passwords) {
    std::vector<PopplerDoc> docs(paths.size());
    std::string lines;
    for (size_t i = 0; i < paths.size(); ++i) {
        docs[i].path = paths[i];
        docs[i].stem = "d" + std::to_string(i);
        if (i < passwords.size()) docs[i].password = passwords[i];
        // The password is the line's third word: "-" for none.
        lines += docs[i].stem + " " + paths[i] + " " + (docs[i].password.empty() ? "-" : docs[i].password) + "\n";
    }
    WriteText(folder + "/documents", lines);
    std::string f = ShellQuote(folder);
    // In the sh script $0 is the stem, $1 the path and $2 the password. $u stays unquoted so that
    // it splits into the option and its value. The closing true keeps a document that a tool
    // refuses from counting as a failed command.
    Run("cd " + f + " && xargs -P6 -L1 sh -c 'u=; q=; [ \"$2\" = - ] || { u=\"-upw $2\"; q=\"--password=$2\"; }; "
        "pdfimages $u -list \"$1\" > \"$0.list\" 2>/dev/null; "
        "pdfimages $u -tiff -j -jp2 \"$1\" \"$0\" 2>/dev/null; qpdf $q --show-npages \"$1\" > \"$0.n\" 2>/dev/null; true' "
        "< documents");
    for (PopplerDoc &doc : docs) {
        doc.images = ParseList(ReadText(folder + "/" + doc.stem + ".list"));
        // When qpdf printed nothing, atoi gives 0 pages.
        doc.pages = std::atoi(ReadText(folder + "/" + doc.stem + ".n").c_str());
    }
    return docs;
}

// Looks the function up by name in the loaded driver. A driver that does not export it gives the
// numeric status instead of a text.
std::string DriverReason(PdfHandle *handle) {
    using ReasonFn = int32_t (*)(PdfHandle *, char *, int32_t);
    auto fn = reinterpret_cast<ReasonFn>(dlsym(Host().module, "ZorAreGetReason"));
    if (!fn) return "status " + std::to_string(Driver().ZorAreError(handle));
    // The buffer starts as zeros, so it reads as an empty string if nothing is written to it.
    char text[512] = {};
    fn(handle, text, int32_t(sizeof text));
    return text;
}

// Gives one verdict for each page that qpdf counts, in page order, and one more with page 0 when
// the driver's count differs. If the driver counts 3 and qpdf 2, pages 1 and 2 are judged and page
// 0 reports the difference.
std::vector<PageVerdict> JudgeDocument(const PopplerDoc &doc, const std::string &folder, const JudgeOptions &options) {
    std::vector<PageVerdict> verdicts;
    MemoryDoc memory(ReadText(doc.path));
    if (!doc.password.empty()) {
        // ZorAreSetPassword, found as a host finds it.
        using SetPasswordFn = int32_t (*)(PdfHandle *, const char *, int32_t);
        auto set = reinterpret_cast<SetPasswordFn>(dlsym(Host().module, "ZorAreSetPassword"));
        // The password has to be set on the handle before Open, which needs it to read the
        // document.
        if (set) set(memory.handle(), doc.password.data(), int32_t(doc.password.size()));
    }
    int32_t opened = memory.Open();
    int32_t pages = opened == 0 ? memory.doc().PageCount() : 0;
    // At least one round runs, so a document for which qpdf counts no pages still gets a verdict.
    for (int n = 1; n <= std::max(doc.pages, 1); ++n) {
        PageVerdict verdict;
        verdict.page = n;
        int32_t status = 0;
        PdfPage *page = opened == 0 && n <= pages ? memory.Page(n, &status) : nullptr;
        if (!page) {
            verdict.kind = PageVerdict::Refused;
            // The order matters: a failed open also leaves pages at 0, and would otherwise be
            // reported as a wrong page count.
            verdict.detail = opened != 0       ? "the document does not open: " + DriverReason(memory.handle())
                             : n > pages       ? "the driver counts " + std::to_string(pages) + " pages"
                                               : DriverReason(memory.handle());
        } else {
            std::string wrong = JudgePage(memory.handle(), page, doc, n, folder, options, verdict);
            // The page is closed after the judging, which reads its tags and data, and before the
            // next one is opened.
            Driver().ZorArePageClose(page);
            verdict.kind = wrong.empty() ? PageVerdict::Right : PageVerdict::Wrong;
            verdict.detail = wrong;
        }
        verdicts.push_back(verdict);
    }
    if (opened == 0 && pages != doc.pages) {
        PageVerdict extra;
        extra.page = 0;
        extra.kind = PageVerdict::Wrong;
        extra.detail = std::to_string(pages) + " pages, qpdf counts " + std::to_string(doc.pages);
        verdicts.push_back(extra);
    }
    return verdicts;
}
