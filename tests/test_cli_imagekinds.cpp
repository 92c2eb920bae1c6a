// zorare extract and info on the image kinds beyond TIFF's basic tags:
// JBIG2 and decoded CCITT pages written as CCITT G4 with poppler's pixels,
// inks, CIELab and ICC profiles in the TIFFs libtiff reads back, an ICC
// profile as APP2 markers of a JPEG that libjpeg reads back, every image
// of a page with its own name, and the tags info shows.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli_helpers.h"

namespace {

// Ends in a slash, so a folder and a file name are appended as they are: Data + "jbig2/" + name.
const std::string Data = std::string(ZORARE_SOURCE_DIR) + "/tests/data/";

// Runs the script with the folder as its argument and hands the folder back, so a test can make it
// and name it in one expression. The tests then read name.pdf, name.icc and name-N.samples from
// it. The status is checked with EXPECT, since gtest's ASSERT macros return without a value and do
// not compile in a function that returns one; a test therefore goes on after a failed script.
std::string MakeKinds(const std::string &folder) {
    CommandResult r = Run("/usr/bin/python3 " + Q(std::string(ZORARE_SOURCE_DIR) + "/tests/support/makekinds.py") + " " + Q(folder));
    EXPECT_EQ(r.status, 0) << r.output;
    return folder;
}

// A 1-bit TIFF's pixels as libtiff decodes them, 0 black and 255 white.
Image BilevelPixels(const std::string &path, uint16_t &compression) {
    // This image, without pixels, is the result when the file does not open. The caller's
    // compression then keeps its 0, which is not CCITT G4, so that check fails as well.
    Image image;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return image;
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // libtiff pads a row of 1-bit samples to whole bytes: a width of 10 takes 2 bytes.
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    image = {int32_t(w), int32_t(h), 1, {}};
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are read from 0 upwards because G4 codes a row against the one above it.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return {};
        for (uint32_t x = 0; x < w; ++x) {
            // The leftmost pixel is the most significant bit: x = 10 is bit 5 of byte 1, from 10 /
            // 8 = 1 and 7 - 10 % 8 = 5.
            bool one = row[x / 8] >> (7 - x % 8) & 1;
            // With MinIsBlack a 1 is white and gives 255. With the opposite photometric a 1 is
            // black, the two sides differ, and it gives 0.
            image.pixels.push_back(one == (photometric == PHOTOMETRIC_MINISBLACK) ? 255 : 0);
        }
    }
    TIFFClose(tif);
    return image;
}

TEST(CliImageKinds, Jbig2PagesBecomeGroup4TiffsOfPopplersPixels) {
    TempDir dir;
    for (const char *name : {"jbig2_generic.pdf", "jbig2_symbols_globals.pdf"}) {
        SCOPED_TRACE(name);
        // The output folder is named after the document, so the second document's files are not
        // counted with the first's.
        const std::string pdf = Data + "jbig2/" + name, out = dir / name;
        CommandResult r = Zorare("extract " + Q(pdf) + " " + Q(out));
        ASSERT_EQ(r.status, 0) << r.output;
        // Poppler's images go beside the output folder, not into it, where FolderFiles would count
        // them as extracted pages.
        std::vector<Image> poppler = PdfImagesPng(pdf, out + "-poppler");
        std::vector<std::string> files = FolderFiles(out);
        // The loop pairs the two lists by index, so unequal counts must stop the test before
        // poppler[i] runs past its end. It also means both lists have to be in page order.
        ASSERT_EQ(files.size(), poppler.size());
        for (size_t i = 0; i < files.size(); ++i) {
            uint16_t compression = 0;
            Image pixels = BilevelPixels(out + "/" + files[i], compression);
            EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
            // Poppler's image is brought to grey first, since BilevelPixels yields one channel of
            // 0 and 255.
            EXPECT_EQ(ImageDifference(AsGrey(poppler[i]), pixels), "") << files[i];
        }
    }
}

TEST(CliImageKinds, TiffsCarryInksCieLabAndProfiles) {
    TempDir dir;
    const std::string kinds = MakeKinds(dir / "kinds");
    struct Case {
        const char *name;
        int photometric, samples;
        // Empty means the tag must be absent. The table gives explicit lengths because a string
        // built from the literal alone would end at the first NUL: Gold, Silver and Black with
        // their NULs are 5 + 7 + 6 = 18 bytes.
        std::string inks;  // InkNames as libtiff gives them, each NUL ended
        // This flag and the next are checked both ways: a tag that is present where false stands
        // fails the case too.
        bool whitePoint;
        bool profile;
    } cases[] = {
        {"devicen", PHOTOMETRIC_SEPARATED, 3, std::string("Gold\0Silver\0Black\0", 18), false, false},
        {"separation", PHOTOMETRIC_SEPARATED, 1, std::string("Spot Red\0", 9), false, false},
        {"lab8", PHOTOMETRIC_CIELAB, 3, "", true, false},
        {"icc_rgb", PHOTOMETRIC_RGB, 3, "", false, true},
        {"indexed_icc_cmyk", PHOTOMETRIC_SEPARATED, 4, "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir / c.name;
        CommandResult r = Zorare("extract " + Q(kinds + "/" + c.name + ".pdf") + " " + Q(out));
        ASSERT_EQ(r.status, 0) << r.output;
        TIFF *tif = TIFFOpen((out + "/page-0001.tif").c_str(), "r");
        // Stops before libtiff is handed a null handle in the calls below.
        ASSERT_NE(tif, nullptr);
        uint16_t photometric = 0, samples = 0;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(samples, c.samples);
        // The pointers libtiff returns here and below for inks, white point and profile lead into
        // memory of the open TIFF. They are not freed, and must not be used after TIFFClose.
        char *inks = nullptr;
        uint16_t inkSet = 0, numberOfInks = 0;
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_INKNAMES, &inks) != 0, !c.inks.empty());
        if (!c.inks.empty()) {
            // For ink names libtiff hands back a pointer and no length, so the expected length
            // decides how many bytes are compared, the NULs between the names included.
            EXPECT_EQ(std::string(inks, c.inks.size()), c.inks);
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_INKSET, &inkSet));
            // The ink set must say that the inks are not plain CMYK, or a reader may ignore the
            // names.
            EXPECT_EQ(inkSet, INKSET_MULTIINK);
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &numberOfInks));
            EXPECT_EQ(numberOfInks, c.samples);
        }
        float *white = nullptr;
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) != 0, c.whitePoint);
        if (c.whitePoint) {
            // The tag holds chromaticities, not XYZ: x = X / (X + Y + Z) = 0.9642 / 2.7891, about
            // 0.3457. The tolerance allows for its storage as a rational number and its return as
            // a float.
            EXPECT_NEAR(white[0], 0.9642 / (0.9642 + 1 + 0.8249), 1e-4);
        }
        uint32_t iccBytes = 0;
        void *icc = nullptr;
        EXPECT_EQ(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccBytes, &icc) != 0, c.profile);
        if (c.profile) {
            // Compared with its length, since a binary profile contains NUL bytes.
            EXPECT_EQ(std::string(static_cast<char *>(icc), iccBytes), ReadText(kinds + "/" + c.name + ".icc"));
        }
        // The strip decodes to the samples the driver delivers.
        std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)));
        // Strip 0 alone is read, so the comparison with the samples file holds only if that one
        // strip contains all of them.
        EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
        EXPECT_TRUE(strip == ReadBytes(kinds + "/" + c.name + "-0.samples"));
        TIFFClose(tif);
    }
    // info names the inks, the white point and the profile.
    CommandResult info = Zorare("info " + Q(kinds + "/devicen.pdf"));
    EXPECT_NE(info.output.find("page 1: inks Gold, Silver, Black"), std::string::npos) << info.output;
    info = Zorare("info " + Q(kinds + "/icc_rgb.pdf"));
    // 588 is the size of the profile makekinds.py puts into icc_rgb.pdf; if the script's profile
    // changes, this text and the JSON below change with it.
    EXPECT_NE(info.output.find("page 1: ICC profile of 588 bytes"), std::string::npos) << info.output;
    info = Zorare("info --json " + Q(kinds + "/icc_rgb.pdf"));
    // A TIFF value of type UNDEFINED takes one byte, so count and bytes agree.
    EXPECT_NE(info.output.find("\"name\":\"InterColorProfile\",\"type\":\"UNDEFINED\",\"count\":588,\"bytes\":588"),
              std::string::npos)
        << info.output;
}

// An ICC-tagged JPEG image: the extracted JPEG carries the profile as APP2
// markers libjpeg reads, its entropy-coded data unchanged.
TEST(CliImageKinds, JpegsGetTheirProfileInApp2Markers) {
    TempDir dir;
    Raster rgb = MakeRaster(48, 32, 3, 8, [](int32_t x, int32_t y, int32_t c) { return uint32_t(x * 5 + y * 3 + c * 60); });
    // The bytes are kept to be held against the extracted file at the end; the script below embeds
    // the same JPEG from disk.
    const std::vector<uint8_t> plain = WriteJpeg(dir / "plain.jpg", rgb);
    // A profile in the page's colour space, none in its data.
    ASSERT_EQ(::Run("/usr/bin/python3 -c \"import pikepdf, zlib; from PIL import ImageCms; "
                  "p = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes(); open('" + dir / "p.icc" + "', 'wb').write(p); "
                  "pdf = pikepdf.new(); page = pdf.add_blank_page(page_size=(48, 32)); "
                  "icc = pdf.make_stream(p, N=3); "
                  "im = pikepdf.Stream(pdf, open('" + dir / "plain.jpg" + "', 'rb').read(), Type=pikepdf.Name.XObject, "
                  "Subtype=pikepdf.Name.Image, Width=48, Height=32, BitsPerComponent=8, Filter=pikepdf.Name.DCTDecode, "
                  "ColorSpace=pikepdf.Array([pikepdf.Name.ICCBased, icc])); "
                  "page.Resources = pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=im)); "
                  "page.Contents = pdf.make_stream(b'q 48 0 0 32 0 0 cm /Im0 Do Q'); pdf.save('" + dir / "icc.pdf" + "')\"")
                  .status,
              0);
    CommandResult r = Zorare("extract " + Q(dir / "icc.pdf") + " " + Q(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> jpeg = ReadBytes(dir / "out/page-0001.jpg");
    // libjpeg reads the profile back.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // This has to come before jpeg_read_header: libjpeg drops APP2 markers it was not told to
    // save, and jpeg_read_icc_profile would find none. The limit 0xFFFF exceeds the longest marker
    // data, so none is cut short.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    // libjpeg reads straight from the vector, which must stay unchanged until cinfo is destroyed.
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
    JOCTET *profile = nullptr;
    unsigned int profileBytes = 0;
    // Joins the profile from the saved markers into a malloc'ed block that belongs to the caller,
    // hence the free below. It fails when there are no such markers or their numbering has gaps.
    ASSERT_TRUE(jpeg_read_icc_profile(&cinfo, &profile, &profileBytes));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(profile), profileBytes), ReadText(dir / "p.icc"));
    std::free(profile);
    jpeg_destroy_decompress(&cinfo);
    // The rest of the file is the image's JPEG as it was stored.
    ASSERT_GT(jpeg.size(), plain.size());
    // The bytes the APP2 markers add. The check above keeps this unsigned difference from
    // wrapping. A profile of 588 bytes in one marker, for example, adds 606: 2 for the marker, 2
    // for its length, 14 for the ICC header, and the data.
    size_t added = jpeg.size() - plain.size();
    // Byte 20 is where the 2-byte SOI and an 18-byte JFIF APP0 end, so markers may be inserted
    // there. All that follows must reappear shifted by added; both ranges are then plain.size() -
    // 20 bytes long, and the comparison ends exactly at the end of jpeg.
    EXPECT_TRUE(std::equal(plain.begin() + 20, plain.end(), jpeg.begin() + long(20 + added))) << "the JPEG's own bytes";
}

// One row of pdfimages -list: where the image is drawn, what it is.
struct ListedRow {
    int page = 0, width = 0, height = 0;
    std::string type, color;
};

// Reads the first six columns of a row and ignores the rest.
std::vector<ListedRow> PdfImagesList(const std::string &pdf) {
    std::vector<ListedRow> rows;
    std::istringstream lines(Run("pdfimages -list " + Q(pdf)).output);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue; // the heading and its rule
        std::istringstream f(line);
        ListedRow row;
        // The image number is read just to get past its column.
        int num = 0;
        f >> row.page >> num >> row.type >> row.width >> row.height >> row.color;
        // A line that does not parse is left out; the caller then sees it as a difference in the
        // counts.
        if (f) rows.push_back(row);
    }
    return rows;
}

// An extracted file's pixels as RGB: TIFFs through libtiff's RGBA reader
// (any photometric, 1 to 16 bits), JPEGs through djpeg.
Image ExtractedRgb(const std::string &path, const std::string &folder) {
    // The length is tested first, since size() - 4 would wrap for a shorter path.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) return AsRgb(DjpegDecode(ReadBytes(path), folder));
    Image image;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return image;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Widened before multiplying, so that a large image does not overflow 32 bits.
    std::vector<uint32_t> rgba(size_t(w) * h);
    // libtiff's plain RGBA reader puts the bottom row first; the orientation asked for here gives
    // the top row first, as in poppler's images. When decoding fails the image stays empty.
    if (TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        image = {int32_t(w), int32_t(h), 3, {}};
        // A packed value holds alpha too, which is dropped: soft masks are compared as images of
        // their own.
        for (uint32_t v : rgba) image.pixels.insert(image.pixels.end(), {uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v))});
    }
    TIFFClose(tif);
    return image;
}

// extract --all-images writes one file for each row pdfimages -list shows
// (images drawn twice, soft masks and stencils, forms, annotations, every
// page), named by page and place, of the row's size and pdfimages' pixels.
TEST(CliImageKinds, AllImagesWritesWhatPdfimagesLists) {
    TempDir dir;
    const std::string kinds = MakeKinds(dir / "kinds");
    const std::string in = dir / "in";
    std::filesystem::create_directories(in);
    auto make = [](const std::string &command) {
        // The qualified name is needed in a TEST body, where the fixture's inherited
        // testing::Test::Run would hide the free function.
        CommandResult r = ::Run(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    };
    make("convert -size 40x30 gradient:red-blue \\( -size 40x30 gradient:white-black \\) -alpha off -compose CopyOpacity "
         "-composite -depth 8 " + Q(in + "/rgba.png"));
    make("convert -size 24x16 gradient:black-white -depth 8 " + Q(in + "/grey.png"));
    // The same gradient as grey.png, but as JPEG, so that the documents lead to .jpg files as well
    // as .tif.
    make("convert -size 24x16 gradient:black-white -quality 90 " + Q(in + "/grey.jpg"));
    // netpbm's TIFF has no white point, which tiff2pdf would make CalRGB
    // and pdfimages convert.
    make("(pngtopnm " + Q(in + "/rgba.png") + " | pnmtotiff -truecolor -lzw > " + Q(in + "/rgb.tif") + ")");
    make("convert " + Q(in + "/rgba.png") + " -compress LZW " + Q(in + "/rgba.tif"));
    const struct {
        const char *name, *command;
    } producers[] = {
        {"ImageMagick, alpha as a soft mask", "convert $I/rgba.png EPDF:$O"},
        {"reportlab, an image drawn twice, a second page",
         "/usr/bin/python3 -c \"from reportlab.pdfgen import canvas; c = canvas.Canvas('$O', pagesize=(100, 100)); "
         "c.drawImage('$I/rgba.png', 0, 0, 40, 30, mask='auto'); c.drawImage('$I/grey.png', 50, 50, 24, 16); "
         "c.drawImage('$I/rgba.png', 50, 0, 40, 30, mask='auto'); c.showPage(); "
         "c.drawImage('$I/grey.jpg', 0, 0, 24, 16); c.showPage(); c.save()\""},
        {"Ghostscript's rewrite of reportlab's",
         "/usr/bin/python3 -c \"from reportlab.pdfgen import canvas; c = canvas.Canvas('$O.rl', pagesize=(100, 100)); "
         "c.drawImage('$I/rgba.png', 0, 0, 40, 30, mask='auto'); c.drawImage('$I/grey.png', 50, 50, 24, 16); c.save()\" && "
         "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode "
         "-dAutoFilterGrayImages=false -dGrayImageFilter=/FlateEncode -sOutputFile=$O $O.rl"},
        {"qpdf, an img2pdf page over another as forms",
         "img2pdf $I/grey.png -o $O.a && img2pdf $I/grey.jpg -o $O.b && qpdf $O.a --overlay $O.b -- $O"},
        {"tiff2pdf of a two-page TIFF", "tiffcp $I/rgb.tif $I/rgb.tif $O.tif && tiff2pdf -o $O $O.tif"},
        {"zorare make, alpha as a soft mask", "$Z make $O $I/rgba.tif"},
        {"pikepdf, an image, its soft mask and a stencil", "cp $K/images_and_masks.pdf $O"},
        {"pikepdf, an annotation's image", "cp $K/annotation_image.pdf $O"},
    };
    std::filesystem::create_directories(dir / "djpeg");
    int n = 0;
    for (const auto &p : producers) {
        SCOPED_TRACE(p.name);
        const std::string pdf = dir / ("doc" + std::to_string(n) + ".pdf"), out = dir / ("out" + std::to_string(n));
        ++n;
        std::string command = p.command;
        // A placeholder is replaced until none is left, as some commands name $O several times.
        // The search starts over after a replacement, so a path must not itself contain its
        // placeholder, or the loop would not end.
        for (const auto &[from, to] : {std::pair<std::string, std::string>{"$I", in}, {"$O", pdf}, {"$K", kinds},
                                       {"$Z", ZORARE_TOOL}})
            for (size_t at; (at = command.find(from)) != std::string::npos;) command.replace(at, from.size(), to);
        make(command);
        const std::vector<ListedRow> rows = PdfImagesList(pdf);
        // A producer whose document has no images would otherwise pass with nothing compared.
        ASSERT_FALSE(rows.empty());
        CommandResult r = Zorare("extract --all-images " + Q(pdf) + " " + Q(out));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> files = FolderFiles(out);
        // This and the count of poppler's images below guard the indexing: row, file and poppler
        // image i are taken to be the same image.
        ASSERT_EQ(files.size(), rows.size()) << r.output;
        const std::vector<Image> poppler = PdfImagesPng(pdf, out + "-poppler");
        ASSERT_EQ(poppler.size(), rows.size());
        std::map<int, int> onPage;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(files[i]);
            // The place counts from 1 and starts afresh on a new page: rows on pages 1, 1, 2 get
            // 1, 2, 1, and so the names page-0001-001, page-0001-002 and page-0002-001.
            const int k = ++onPage[rows[i].page];
            char name[32];
            std::snprintf(name, sizeof name, "page-%04d-%03d.", rows[i].page, k);
            // The last three characters, tif or jpg, are left out, since the format depends on how
            // the image is stored.
            EXPECT_EQ(files[i].substr(0, files[i].size() - 3), name);
            Image mine = ExtractedRgb(out + "/" + files[i], dir / "djpeg");
            EXPECT_EQ(mine.width, rows[i].width);
            EXPECT_EQ(mine.height, rows[i].height);
            // pdfimages writes a stencil's bits as 1 black; the tool as it
            // shows, black where it paints.
            Image expected = poppler[i];
            if (rows[i].type == "stencil")
                for (uint8_t &v : expected.pixels) v = uint8_t(255 - v);
            EXPECT_EQ(ImageDifference(expected, mine), "");
            // The comma and colon keep image 1 apart from image 12. The message must appear for a
            // soft mask and be absent for any other row.
            const std::string said = "page " + std::to_string(rows[i].page) + ", image " + std::to_string(k) + ": the soft mask";
            EXPECT_EQ(r.output.find(said) != std::string::npos, rows[i].type == "smask") << r.output;
        }
    }
}

TEST(CliImageKinds, AllImagesWritesEveryImageWithItsOwnName) {
    TempDir dir;
    const std::string kinds = MakeKinds(dir / "kinds");
    CommandResult r = Zorare("extract --all-images --prefix im " + Q(kinds + "/images_and_masks.pdf") + " " + Q(dir / "out"));
    ASSERT_EQ(r.status, 0) << r.output;
    // The list is compared whole, so an extra file fails too. The prefix takes the place of "page"
    // in the names.
    EXPECT_EQ(FolderFiles(dir / "out"), (std::vector<std::string>{"im-0001-001.tif", "im-0001-002.tif", "im-0001-003.tif"}));
    EXPECT_NE(r.output.find("extracted 3 of 3 images"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("page 1, image 2: the soft mask (/SMask) of image 1"), std::string::npos) << r.output;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        char name[32];
        // File names count images from 1 and the samples files from 0: k = 1 pairs im-0001-002.tif
        // with images_and_masks-1.samples.
        std::snprintf(name, sizeof name, "/out/im-0001-%03d.tif", k + 1);
        TIFF *tif = TIFFOpen((dir.path() + name).c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::vector<uint8_t> strip(size_t(TIFFStripSize(tif)));
        EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
        EXPECT_TRUE(strip == ReadBytes(kinds + "/images_and_masks-" + std::to_string(k) + ".samples"));
        TIFFClose(tif);
    }
    // Without it, the page's largest image alone.
    r = Zorare("extract " + Q(kinds + "/images_and_masks.pdf") + " " + Q(dir / "one"));
    ASSERT_EQ(r.status, 0) << r.output;
    // With one image to a page the name carries no image number.
    EXPECT_EQ(FolderFiles(dir / "one"), std::vector<std::string>{"page-0001.tif"});
    // Only extract takes it.
    r = Zorare("info --all-images " + Q(kinds + "/images_and_masks.pdf"));
    EXPECT_EQ(r.status, 1);
}

} // namespace
