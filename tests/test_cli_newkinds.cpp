// zorare make on the page kinds beyond the catalogue's eleven variants,
// made at test time with libpng, libtiff, libjpeg and ImageMagick: each
// document checked by qpdf, its image samples as qpdf decodes them against
// the input's, its soft mask as pdfimages lists and writes it, its pages as
// mupdf draws them, and a PNG's image data found unchanged in the document.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "cli_helpers.h"

namespace {

// Samples of up to 16 bits, channels interleaved, row by row.
struct Picture {
    int32_t width = 0, height = 0, channels = 1, bits = 8;
    // One element a sample whatever the depth: a 2-bit sample takes a whole uint16_t here and is
    // squeezed together only by Packed.
    std::vector<uint16_t> values;
    uint16_t At(int32_t x, int32_t y, int32_t c) const {
        // With width 60 and 3 channels, x = 2, y = 1, c = 1 is element (60 + 2) * 3 + 1 = 187.
        // There is no bounds check; callers stay within the picture.
        return values[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
    }
};

Picture Make(int32_t width, int32_t height, int32_t channels, int32_t bits,
             const std::function<uint32_t(int32_t, int32_t, int32_t)> &value) {
    Picture p{width, height, channels, bits, {}};
    // Cuts what value returns to the sample's depth, 3 for 2 bits and 255 for 8, so one generator
    // such as Texture can fill pictures of any depth.
    const uint32_t mask = bits == 16 ? 0xFFFF : (1u << bits) - 1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c) p.values.push_back(uint16_t(value(x, y, c) & mask));
    return p;
}

// A fixed pattern in which neighbours and channels differ, so that shifted rows, swapped channels
// or wrong byte order show in a comparison. At x = 1, y = 1, c = 0 it is 3288 ^ 13 = 3285, which
// Make cuts to 213 at 8 bits and to 1 at 2 bits.
uint32_t Texture(int32_t x, int32_t y, int32_t c) { return uint32_t(x * 2311 + y * 977 + c * 40503) ^ uint32_t(x * y * 13); }

// Channels [first, first + count) of every pixel, rows packed as PDF keeps
// them: most significant bit first, 16-bit samples big-endian.
std::vector<uint8_t> Packed(const Picture &p, int32_t first, int32_t count, int32_t bits = 0) {
    // 0 stands for the picture's own depth.
    if (bits == 0) bits = p.bits;
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < p.height; ++y) {
        // Started afresh for each row, so every row begins on a byte boundary, as both PNG and PDF
        // require.
        uint32_t acc = 0, held = 0;
        for (int32_t x = 0; x < p.width; ++x)
            for (int32_t c = first; c < first + count; ++c) {
                uint32_t v = p.At(x, y, c);
                // 16-bit samples go out directly as two bytes, high byte first, and never enter
                // the accumulator.
                if (bits == 16) {
                    out.push_back(uint8_t(v >> 8));
                    out.push_back(uint8_t(v));
                    continue;
                }
                // acc is never cleared: bits already written stay above the held ones and are
                // dropped by the cast to uint8_t. The 2-bit samples 1, 2, 3, 0 give 01 10 11 00,
                // so the byte 0x6C goes out once held reaches 8.
                acc = acc << bits | v;
                held += uint32_t(bits);
                while (held >= 8) {
                    out.push_back(uint8_t(acc >> (held - 8)));
                    held -= 8;
                }
            }
        // Pads the row's last byte with zero bits on the right. A row of 61 samples of 2 bits has
        // 122 bits: 15 full bytes and 2 bits that are shifted left by 6 into a sixteenth.
        if (held) out.push_back(uint8_t(acc << (8 - held)));
    }
    return out;
}

// A PNG of the picture through libpng: colour type, palette, tRNS, interlace.
struct PngForm {
    int colourType = PNG_COLOR_TYPE_GRAY;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha; // tRNS of a palette image
    bool key = false;                  // tRNS of grey: the one transparent value
    uint16_t keyValue = 0;
    bool interlaced = false;
};

PngForm Form(int colourType) {
    PngForm form;
    form.colourType = colourType;
    return form;
}

bool WritePicturePng(const std::string &path, const Picture &p, const PngForm &form) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where setjmp then returns nonzero; the
    // structures and the file are released and the caller gets false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The header fields come first, since the palette and transparency calls below are checked
    // against the colour type set here. Nothing but the signature and these chunks is written by
    // png_write_info.
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), p.bits, form.colourType,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!form.palette.empty()) png_set_PLTE(png, info, form.palette.data(), int(form.palette.size()));
    png_color_16 key{};
    key.gray = form.keyValue;
    // May hold fewer values than the palette has entries; PNG takes the entries beyond them as
    // opaque.
    if (!form.paletteAlpha.empty())
        png_set_tRNS(png, info, form.paletteAlpha.data(), int(form.paletteAlpha.size()), nullptr);
    // For grey the transparent value travels in the last argument and the alpha array stays empty,
    // the reverse of the palette's call.
    if (form.key) png_set_tRNS(png, info, nullptr, 0, &key);
    png_write_info(png, info);
    // libpng expects samples below 8 bits packed from the most significant bit and 16-bit samples
    // big-endian, which is how Packed lays them out, so no swapping is asked of it.
    const std::vector<uint8_t> rows = Packed(p, 0, p.channels);
    // Packed pads each row to whole bytes, so the rows are of equal length and the division is
    // exact.
    const size_t rowBytes = rows.size() / size_t(p.height);
    // With Adam7 this returns 7, and the whole picture has to be handed over once for each pass;
    // libpng picks out the pixels that belong to the pass.
    int passes = form.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < p.height; ++y) png_write_row(png, rows.data() + size_t(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still holds, so a write that fails only now is reported as well.
    return std::fclose(file) == 0;
}

// One line of pdfimages -list.
struct Listed {
    std::string type, color;
    int width = 0, height = 0, bits = 0, object = 0;
};

std::vector<Listed> ListImages(const std::string &pdf) {
    std::vector<Listed> images;
    std::istringstream lines(Run("pdfimages -list " + Q(pdf)).output);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue; // the heading and its rule
        std::istringstream f(line);
        Listed l;
        int page = 0, num = 0, comp = 0;
        std::string enc, interp;
        // The columns are read in the order pdfimages prints them. page, num, comp, enc and interp
        // serve only to get past their columns; what follows the object number is ignored.
        f >> page >> num >> l.type >> l.width >> l.height >> l.color >> comp >> l.bits >> enc >> interp >> l.object;
        images.push_back(l);
    }
    return images;
}

// An object's stream data with every filter removed, as qpdf decodes it.
std::vector<uint8_t> Decoded(const std::string &pdf, int object) {
    // Everything the command prints is taken as the data, so an error message from qpdf shows up
    // as wrong samples in the comparison.
    CommandResult r = Run("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " + Q(pdf));
    return std::vector<uint8_t>(r.output.begin(), r.output.end());
}

// The first object of a document whose dictionary holds text, or 0.
int ObjectWith(const std::string &pdf, const std::string &text) {
    // Searches the raw file as text, which works only for dictionaries written uncompressed and
    // for objects whose header line ends right after "obj".
    const std::string doc = ReadText(pdf);
    size_t at = doc.find(text);
    if (at == std::string::npos) return 0;
    size_t obj = doc.rfind(" 0 obj\n", at);
    // Goes back from the object's header to the start of its line, so that "12 0 obj" yields 12.
    // If the header were on the first line, rfind would return npos and adding 1 would give 0, the
    // start of the file.
    size_t start = doc.rfind('\n', obj) + 1;
    return std::stoi(doc.substr(start, obj - start));
}

// The object of the first image's soft mask, or 0 (pdfimages lists the image's own).
int MaskObject(const std::string &pdf) {
    const std::string doc = ReadText(pdf);
    size_t at = doc.find("/SMask ");
    // 7 is the length of "/SMask "; atoi then reads the object number and stops at the space
    // before the generation. This finds the document's first mask, so it suits documents with a
    // single one.
    return at == std::string::npos ? 0 : std::atoi(doc.c_str() + at + 7);
}

bool QpdfClean(const std::string &pdf) {
    // Judged by the sentence qpdf prints, not by its exit status.
    return Run("qpdf --check " + Q(pdf)).output.find("No syntax or stream encoding errors") != std::string::npos;
}

// The page as mupdf draws it at dpi, as 8-bit RGB.
Image Drawn(const std::string &pdf, const std::string &folder, int dpi, int page = 1) {
    // The page number is part of the name, so drawings of different pages can lie in one folder.
    // When dpi is the image's own resolution, one image pixel becomes one drawn pixel, which the
    // comparisons pixel by pixel depend on.
    std::string out = folder + "/drawn-" + std::to_string(page) + ".pnm";
    Run("mutool draw -q -c rgb -r " + std::to_string(dpi) + " -F pnm -o " + Q(out) + " " + Q(pdf) + " " +
        std::to_string(page));
    return ReadPnm(out);
}

// Where two images differ by more than tolerance in a channel, or empty.
std::string NearlyEqual(const Image &expected, const Image &actual, int tolerance) {
    // Sizes are compared first, since the loop below indexes both images by the expected one's
    // length.
    if (expected.width != actual.width || expected.height != actual.height || expected.channels != actual.channels)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + "x" +
               std::to_string(actual.channels) + ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height) + "x" + std::to_string(expected.channels);
    // Stops at the first difference. Samples are interleaved, so with 3 channels index 7 is
    // reported as pixel 2, channel 1.
    for (size_t i = 0; i < expected.pixels.size(); ++i)
        if (std::abs(int(expected.pixels[i]) - int(actual.pixels[i])) > tolerance)
            return "pixel " + std::to_string(i / size_t(expected.channels)) + " channel " +
                   std::to_string(i % size_t(expected.channels)) + " is " + std::to_string(actual.pixels[i]) +
                   ", expected " + std::to_string(expected.pixels[i]);
    return "";
}

// How a picture of grey or RGB (with alpha last when alpha is set) shows on
// white, 8 bits a channel.
Image OnWhite(const Picture &p, const std::function<std::array<uint32_t, 3>(int32_t, int32_t)> &colour,
              const std::function<uint32_t(int32_t, int32_t)> &alpha) {
    Image image{p.width, p.height, 3, {}};
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            auto c = colour(x, y);
            uint32_t a = alpha(x, y);
            // Blends with white, and 127 rounds the division to nearest. Colour 100 at alpha 128
            // gives (12800 + 32385 + 127) / 255 = 177; alpha 0 gives 255 and alpha 255 the colour
            // itself.
            for (int k = 0; k < 3; ++k) image.pixels.push_back(uint8_t((c[size_t(k)] * a + 255 * (255 - a) + 127) / 255));
        }
    return image;
}

// Scales to the full range of 8 bits. A 16-bit sample is divided by 257 with rounding, so 65535
// becomes 255; a 2-bit sample of 2 becomes 2 * 255 / 3 = 170; 8-bit samples stay as they are.
uint32_t To8(uint32_t v, int bits) { return bits == 16 ? (v + 128) / 257 : v * 255 / ((1u << bits) - 1); }

struct PngCase {
    const char *name;
    Picture picture;
    PngForm form;
    bool passed;     // its image data go into the document as they are
    int maskBits;    // of its soft mask; 0: none
    // The digit after "1." in the header. It follows the newest feature the page needs: 2 for
    // Flate, 4 for a soft mask, 5 for 16-bit samples, which outweighs the mask in the case that
    // has both.
    int version;     // of the document
};

std::vector<PngCase> PngCases() {
    std::vector<PngCase> cases;
    cases.push_back({"16-bit grey", Make(60, 40, 1, 16, Texture), {}, true, 0, 5});
    cases.push_back({"16-bit RGB", Make(60, 40, 3, 16, Texture), Form(PNG_COLOR_TYPE_RGB), true, 0, 5});
    // The width of 61 leaves the rows short of a whole byte, so the padding at their ends is
    // tested too.
    cases.push_back({"2-bit grey", Make(61, 40, 1, 2, Texture), {}, true, 0, 2});
    // A PNG interleaves alpha with colour while PDF wants it in an image of its own, so the data
    // have to be split and cannot be passed through.
    cases.push_back({"grey and alpha", Make(60, 40, 2, 8, Texture), Form(PNG_COLOR_TYPE_GRAY_ALPHA), false, 8, 4});
    cases.push_back({"16-bit RGB and alpha", Make(60, 40, 4, 16, Texture), Form(PNG_COLOR_TYPE_RGB_ALPHA), false, 16, 5});
    PngForm palette = Form(PNG_COLOR_TYPE_PALETTE);
    // Entry 3, for example, is (48, 228, 15). The three channels run at different rates, so
    // exchanged channels or entries change the colour.
    for (int i = 0; i < 16; ++i) palette.palette.push_back({png_byte(i * 16), png_byte(255 - i * 9), png_byte(i * 5)});
    // Values for entries 0 to 3; the other 12 are opaque. Partly transparent entries such as 128
    // need a mask of 8 bits.
    palette.paletteAlpha = {0, 128, 255, 40};
    cases.push_back({"palette with alpha (tRNS)", Make(60, 40, 1, 4, Texture), palette, true, 8, 4});
    // Pixels where (x + y) % 11 is 7 are transparent and the rest opaque. With only these two
    // states, a mask of 1 bit is enough.
    PngForm key;
    key.key = true;
    key.keyValue = 7;
    cases.push_back({"grey with a transparent value (tRNS)", Make(60, 40, 1, 8, [](int32_t x, int32_t y, int32_t) {
                         return uint32_t((x + y) % 11);
                     }),
                     key, true, 1, 4});
    // Adam7 stores the pixels in passes and not row by row, an order PDF has no way to describe,
    // so this image must be decoded and stored again.
    PngForm interlaced = Form(PNG_COLOR_TYPE_RGB);
    interlaced.interlaced = true;
    cases.push_back({"interlaced RGB", Make(60, 40, 3, 8, Texture), interlaced, false, 0, 2});
    // Alpha is 255 everywhere, so no soft mask is expected and the version stays at 2 instead of
    // 4; the data are stored again all the same, to take the alpha out.
    cases.push_back({"opaque alpha", Make(60, 40, 4, 8, [](int32_t x, int32_t y, int32_t c) {
                         return c == 3 ? 255u : Texture(x, y, c);
                     }),
                     Form(PNG_COLOR_TYPE_RGB_ALPHA), false, 0, 2});
    return cases;
}

// Each case is checked from several sides: the header and raw bytes of the document, the samples
// qpdf decodes, the mask pdfimages writes, and the page mupdf draws. The expected values come from
// the generated picture, never from the tool under test.
TEST(CliNewKinds, PngKindsKeepEverySampleAndTheirAlpha) {
    for (const PngCase &c : PngCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string png = dir / "in.png", pdf = dir / "out.pdf";
        ASSERT_TRUE(WritePicturePng(png, c.picture, c.form));
        CommandResult made = Zorare("make " + Q(pdf) + " " + Q(png));
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_TRUE(QpdfClean(pdf));
        EXPECT_EQ(ReadText(pdf).substr(0, 9), "%PDF-1." + std::to_string(c.version) + "\n");
        const std::string document = ReadText(pdf);
        // The document is searched for the PNG's compressed data as one run of bytes. For cases
        // not passed through the data must be absent, so the check works in both directions.
        EXPECT_EQ(document.find(PngImageData(png)) != std::string::npos, c.passed) << "its image data as they are";

        const Picture &p = c.picture;
        const bool palette = c.form.colourType == PNG_COLOR_TYPE_PALETTE;
        // Set in the two colour types that carry alpha as a channel. Transparency from a tRNS
        // chunk does not count here and is handled by the palette and key branches.
        const bool alphaChannel = c.form.colourType & PNG_COLOR_MASK_ALPHA;
        const int32_t colours = p.channels - (alphaChannel ? 1 : 0);
        std::vector<Listed> listed = ListImages(pdf);
        // A soft mask is listed as an image of its own behind the image it belongs to, hence two
        // entries.
        ASSERT_EQ(listed.size(), c.maskBits ? 2u : 1u);
        EXPECT_EQ(listed[0].type, "image");
        EXPECT_EQ(listed[0].color, palette ? "index" : colours == 3 ? "rgb" : "gray");
        EXPECT_EQ(listed[0].bits, p.bits);
        // The colour samples exactly, at their depth.
        EXPECT_EQ(Decoded(pdf, listed[0].object), Packed(p, 0, colours)) << "colour samples";
        // The alpha: the channel, the palette's alpha values, or 0 where the transparent value is.
        auto alpha = [&](int32_t x, int32_t y) -> uint32_t {
            // Brought to 8 bits for the drawing and for pdfimages' output; the exact samples of
            // the mask are compared separately at full depth.
            if (alphaChannel) return To8(p.At(x, y, colours), p.bits);
            if (palette) {
                uint16_t i = p.At(x, y, 0);
                return i < c.form.paletteAlpha.size() ? c.form.paletteAlpha[i] : 255;
            }
            return c.form.key && p.At(x, y, 0) == c.form.keyValue ? 0 : 255;
        };
        if (c.maskBits) {
            EXPECT_EQ(listed[1].type, "smask");
            EXPECT_EQ(listed[1].bits, c.maskBits);
            int mask = MaskObject(pdf);
            // What the document must hold: the alpha channel at its own depth, the palette's 8-bit
            // values looked up for each pixel, or for a 1-bit mask 0 where transparent and 1
            // elsewhere.
            Picture expected = Make(p.width, p.height, 1, c.maskBits, [&](int32_t x, int32_t y, int32_t) -> uint32_t {
                if (alphaChannel) return p.At(x, y, colours);
                return c.maskBits == 1 ? (alpha(x, y) ? 1 : 0) : alpha(x, y);
            });
            EXPECT_EQ(Decoded(pdf, mask), Packed(expected, 0, 1)) << "soft mask samples";
            // pdfimages writes the soft mask: the alpha, 8 bits a sample.
            std::vector<Image> written = PdfImages(pdf, dir.path());
            ASSERT_EQ(written.size(), 2u);
            Image alphaImage{p.width, p.height, 1, {}};
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) alphaImage.pixels.push_back(uint8_t(alpha(x, y)));
            // An 8-bit or 1-bit mask must match exactly; for 16 bits the reduction to 8 may round
            // differently from To8, so a difference of 1 is let through.
            EXPECT_EQ(NearlyEqual(alphaImage, AsGrey(written[1]), c.maskBits == 16 ? 1 : 0), "") << "pdfimages' soft mask";
        }
        // mupdf draws the page as the PNG shows on white.
        auto colour = [&](int32_t x, int32_t y) -> std::array<uint32_t, 3> {
            if (palette) {
                const png_color &e = c.form.palette[p.At(x, y, 0)];
                return {e.red, e.green, e.blue};
            }
            if (colours == 1) {
                uint32_t v = To8(p.At(x, y, 0), p.bits);
                return {v, v, v};
            }
            return {To8(p.At(x, y, 0), p.bits), To8(p.At(x, y, 1), p.bits), To8(p.At(x, y, 2), p.bits)};
        };
        // WritePicturePng stores no resolution, so the page is made at the assumed 300 dpi;
        // drawing at 300 gives back one pixel for each pixel of the image.
        EXPECT_EQ(NearlyEqual(OnWhite(p, colour, alpha), Drawn(pdf, dir.path(), 300), p.bits == 16 ? 4 : 2), "")
            << "mupdf's page (16-bit samples and alpha rounded to 8 bits each)";
    }
}

// Pages stored again are encoded several at a time: each keeps its place
// and its samples, among pages passed through and a file that cannot be
// read, with and without --skip-bad.
TEST(CliNewKinds, PagesEncodedTogetherKeepTheirOrderAndSamples) {
    TempDir dir;
    struct Input {
        std::string path;
        Picture picture;
        bool alpha = false;
    };
    std::vector<Input> inputs;
    for (int i = 0; i < 14; ++i) {
        // Sizes and samples of their own, so that a page in another's place shows.
        const int32_t width = 40 + 7 * i, height = 30 + 3 * (i % 5);
        // Two of the three kinds must be encoded again, and the passed-through pages fall between
        // them. Of 14 inputs, 5 are interlaced, 5 have alpha and 4 pass through.
        const int kind = i % 3; // interlaced RGB, RGB and alpha, RGB passed through
        Input in;
        in.path = dir / ("in" + std::to_string(i) + ".png");
        in.alpha = kind == 1;
        // The shift by 31 columns an input and the added i give each file samples of its own, so
        // pages that changed places differ in content as well as in size.
        in.picture = Make(width, height, in.alpha ? 4 : 3, 8,
                          [i](int32_t x, int32_t y, int32_t c) { return Texture(x + i * 31, y, c) + uint32_t(i); });
        PngForm form = Form(in.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
        form.interlaced = kind == 0;
        ASSERT_TRUE(WritePicturePng(in.path, in.picture, form));
        inputs.push_back(in);
    }
    const std::string broken = dir / "broken.png";
    {
        // The first half of a valid PNG: its signature and header are right, so the trouble
        // appears only when the image data run out.
        std::string bytes = ReadText(inputs[0].path);
        WriteText(broken, bytes.substr(0, bytes.size() / 2));
    }
    std::string all, withBroken;
    for (size_t i = 0; i < inputs.size(); ++i) {
        all += " " + Q(inputs[i].path);
        withBroken += " " + Q(inputs[i].path);
        // Placed after the seventh input, with pages before and after it, so a skipped file that
        // left a gap or shifted its neighbours would be noticed.
        if (i == 6) withBroken += " " + Q(broken);
    }
    const std::string pdf = dir / "out.pdf";

    // The broken file is named and no document is written.
    CommandResult refused = Zorare("make " + Q(pdf) + withBroken);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("broken.png"), std::string::npos) << refused.output;
    EXPECT_FALSE(std::filesystem::exists(pdf));

    for (const std::string &list : {all, withBroken}) {
        SCOPED_TRACE(list == all ? "every input good" : "one skipped");
        // The second round finds out.pdf from the first. It is already a PDF, so make may replace
        // it without --force. With the first list the option has nothing to skip.
        CommandResult made = Zorare("make --skip-bad " + Q(pdf) + list);
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_TRUE(QpdfClean(pdf));
        std::vector<Listed> listed = ListImages(pdf);
        // Position in the list of images, which runs on over all pages: one entry for a plain
        // page, two for a page with alpha.
        size_t at = 0;
        for (const Input &in : inputs) {
            SCOPED_TRACE(in.path);
            ASSERT_LT(at, listed.size());
            EXPECT_EQ(listed[at].width, in.picture.width);
            EXPECT_EQ(Decoded(pdf, listed[at].object), Packed(in.picture, 0, 3)) << "colour samples";
            ++at;
            if (!in.alpha) continue;
            ASSERT_LT(at, listed.size());
            EXPECT_EQ(listed[at].type, "smask");
            // pdfimages names the image's object for its mask too: the mask is the one its /SMask names.
            const std::string image = ::Run("qpdf --show-object=" + std::to_string(listed[at - 1].object) + " " + Q(pdf)).output;
            const size_t smask = image.find("/SMask ");
            ASSERT_NE(smask, std::string::npos) << image;
            // The number is taken from this image's own dictionary. MaskObject would not do, as it
            // returns the first mask of the whole document.
            EXPECT_EQ(Decoded(pdf, std::atoi(image.c_str() + smask + 7)), Packed(in.picture, 3, 1)) << "soft mask samples";
            ++at;
        }
        // 14 images and 5 masks make 19 entries; anything beyond them would be a page or mask that
        // belongs to no good input.
        EXPECT_EQ(at, listed.size());
    }
}

// The stored form of an upright image for a TIFF orientation: where row 0
// and column 0 of the stored image lie, upright.
Raster StoredFor(const Raster &up, int orientation) {
    // Orientations 5 to 8 exchange rows and columns, so the stored image is H wide and W high.
    const bool swap = orientation >= 5;
    const int32_t W = up.width, H = up.height;
    return MakeRaster(swap ? H : W, swap ? W : H, up.samples, up.bits, [&](int32_t c, int32_t r, int32_t s) -> uint32_t {
        // c and r are the stored column and row; the switch turns them into the upright pixel they
        // show. For orientation 6 and a 60 by 40 image, stored (0, 0) is upright (59, 0), the top
        // right corner, and going down the stored rows moves left. Orientation 1 has no case and
        // keeps both.
        int32_t x = c, y = r;
        switch (orientation) {
        case 2: x = W - 1 - c; break;
        case 3: x = W - 1 - c, y = H - 1 - r; break;
        case 4: y = H - 1 - r; break;
        case 5: x = r, y = c; break;
        case 6: x = W - 1 - r, y = c; break;
        case 7: x = W - 1 - r, y = H - 1 - c; break;
        case 8: x = r, y = H - 1 - c; break;
        }
        return up.At(x, y, s);
    });
}

TEST(CliNewKinds, EveryOrientationPassesThroughAndShowsUpright) {
    TempDir dir;
    // Red grows to the right, green grows downward, and blue marks only a 10 by 5 block in the top
    // left corner, so no turn or mirroring of this image looks like the image itself.
    const Raster up = MakeRaster(60, 40, 3, 8, [](int32_t x, int32_t y, int32_t c) {
        return uint32_t(c == 0 ? x * 4 : c == 1 ? y * 6 : (x < 10 && y < 5) * 255);
    });
    Image upright{up.width, up.height, 3, std::vector<uint8_t>(up.values.begin(), up.values.end())};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TiffFixture f{StoredFor(up, orientation), PHOTOMETRIC_RGB, COMPRESSION_LZW};
        f.orientation = orientation;
        // One pixel a point: drawn at 72 dpi the page has the image's own pixels, unscaled, which
        // is why a tolerance of 0 is possible below.
        f.dpi = 72;
        const std::string tif = dir / ("o" + std::to_string(orientation) + ".tif"), pdf = tif + ".pdf";
        ASSERT_TRUE(WriteTiff(tif, {f}));
        CommandResult made = Zorare("make " + Q(pdf) + " " + Q(tif));
        ASSERT_EQ(made.status, 0) << made.output;
        // Passed through means that the stored samples are not turned; the page has to do it.
        EXPECT_NE(made.output.find("1 passed through"), std::string::npos) << made.output;
        EXPECT_EQ(NearlyEqual(upright, Drawn(pdf, dir.path(), 72), 0), "");
        EXPECT_TRUE(QpdfClean(pdf));
        // Indexed by the orientation, so entry 0 is a placeholder. /Rotate can only turn a page,
        // not mirror it: orientation 4 is a turn by 180 together with a mirroring, and shares its
        // /Rotate with 3. Whether the mirroring is right is shown by the drawing above.
        const char *rotate[] = {"", "", "", "/Rotate 180", "/Rotate 180", "/Rotate 270", "/Rotate 90", "/Rotate 90", "/Rotate 270"};
        // An empty entry means that nothing is looked for.
        if (*rotate[orientation]) {
            EXPECT_NE(ReadText(pdf).find(rotate[orientation]), std::string::npos);
        }
        // extract gives the stored bytes back.
        ASSERT_EQ(Zorare("extract -q " + Q(pdf) + " " + Q(tif + "-pages")).status, 0);
        EXPECT_EQ(ReadStored(tif + "-pages/page-0001.tif").bytes, ReadStored(tif).bytes);
    }
}

// A raw-sample TIFF (8 or 16 bits, any samples and photometric value) in
// one strip: mode "w" little-endian, "wb" big-endian; extra: an extra
// sample of that kind, or -1 for none; predictor for LZW and Deflate.
bool WritePictureTiff(const std::string &path, const Picture &p, int photometric, int compression,
                      const char *mode = "w", int extra = -1, int predictor = 1, const std::string &icc = "") {
    // The mode decides the byte order of the file; libtiff swaps 16-bit samples on writing when
    // that order is not the machine's.
    TIFF *tif = TIFFOpen(path.c_str(), mode);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(p.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.channels));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    // As many rows a strip as the picture has, so there is exactly one strip and strip 0 below is
    // the whole image.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(p.height));
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    // Must come after the compression is set: the predictor tag belongs to the LZW and Deflate
    // codecs, and libtiff does not know it before one of them is chosen.
    if (predictor > 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(predictor));
    if (extra >= 0) {
        uint16_t kind = uint16_t(extra);
        // The tag takes a count and a pointer to the kinds. The extra sample is already counted in
        // the samples a pixel above.
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
    // libtiff takes 16-bit samples in this machine's order.
    std::vector<uint8_t> rows = Packed(p, 0, p.channels);
    // Packed gives the high byte first; exchanging the bytes of each pair gives the order of a
    // little-endian machine.
    if (p.bits == 16)
        for (size_t i = 0; i + 1 < rows.size(); i += 2) std::swap(rows[i], rows[i + 1]);
    // Returns -1 on failure. libtiff may reorder the buffer in place while writing, which is
    // harmless as rows is a copy made for this call.
    bool ok = TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())) >= 0;
    // Closing also writes the directory, so the file is complete only after this line.
    TIFFClose(tif);
    return ok;
}

const char *const RgbProfile = "/usr/share/color/icc/ghostscript/default_rgb.icc";

TEST(CliNewKinds, TiffKindsKeepTheirSamples) {
    const std::string icc = ReadText(RgbProfile);
    // Without the profile the ICC case would silently become a plain RGB case, so the test stops
    // here.
    ASSERT_FALSE(icc.empty()) << RgbProfile;
    // 16-bit samples pass through only from the big-endian file, because PDF stores them high byte
    // first and the little-endian ones need reordering. TIFF's horizontal differencing has a
    // counterpart in PDF, /Predictor 2, so that strip can pass as it is. Alpha has to be split
    // off, so that strip cannot.
    const struct {
        const char *name;
        Picture picture;
        int photometric, compression;
        const char *mode;
        int extra, predictor;
        std::string icc;
        bool passed;
        // Any piece of text expected in the document, not only a colour space: some cases look for
        // the bit depth, the decode parameters or the soft mask.
        const char *space; // as the image dictionary names it
        int version;
    } cases[] = {
        {"CMYK LZW", Make(40, 30, 4, 8, Texture), PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, "w", -1, 1, "", true,
         "/ColorSpace /DeviceCMYK\n", 1},
        {"16-bit grey, big-endian LZW", Make(40, 30, 1, 16, Texture), PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, "wb", -1, 1,
         "", true, "/BitsPerComponent 16\n", 5},
        {"16-bit RGB, little-endian Deflate", Make(40, 30, 3, 16, Texture), PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
         "w", -1, 1, "", false, "/BitsPerComponent 16\n", 5},
        {"Deflate RGB with TIFF's predictor", Make(40, 30, 3, 8, Texture), PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
         "w", -1, 2, "", true, "/DecodeParms <</Predictor 2 /Colors 3 /BitsPerComponent 8 /Columns 40>>\n", 2},
        {"2-bit grey LZW", Make(41, 30, 1, 2, Texture), PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, "w", -1, 1, "", true,
         "/BitsPerComponent 2\n", 1},
        {"RGB with an ICC profile", Make(40, 30, 3, 8, Texture), PHOTOMETRIC_RGB, COMPRESSION_LZW, "w", -1, 1, icc, true,
         "/ColorSpace [/ICCBased ", 3},
        {"RGB and alpha", Make(40, 30, 4, 8, Texture), PHOTOMETRIC_RGB, COMPRESSION_LZW, "w", EXTRASAMPLE_UNASSALPHA, 1,
         "", false, "/SMask ", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string tif = dir / "in.tif", pdf = dir / "out.pdf";
        ASSERT_TRUE(WritePictureTiff(tif, c.picture, c.photometric, c.compression, c.mode, c.extra, c.predictor, c.icc));
        CommandResult made = Zorare("make " + Q(pdf) + " " + Q(tif));
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_NE(made.output.find(c.passed ? "1 passed through" : "1 recompressed"), std::string::npos) << made.output;
        EXPECT_TRUE(QpdfClean(pdf));
        const std::string document = ReadText(pdf);
        EXPECT_EQ(document.substr(0, 9), "%PDF-1." + std::to_string(c.version) + "\n");
        EXPECT_NE(document.find(c.space), std::string::npos);
        if (c.passed) {
            // Built from iterators, the string keeps zero bytes, so the search compares the whole
            // compressed strip.
            const std::vector<uint8_t> strip = ReadStored(tif).bytes;
            EXPECT_NE(document.find(std::string(strip.begin(), strip.end())), std::string::npos) << "its strip as it is";
        }
        // An extra sample is the last channel of a pixel, so the colour channels are those before
        // it, and index colours is the alpha.
        const int32_t colours = c.picture.channels - (c.extra >= 0 ? 1 : 0);
        std::vector<Listed> listed = ListImages(pdf);
        ASSERT_FALSE(listed.empty());
        EXPECT_EQ(Decoded(pdf, listed[0].object), Packed(c.picture, 0, colours));
        if (c.extra >= 0) {
            ASSERT_EQ(listed.size(), 2u);
            EXPECT_EQ(Decoded(pdf, MaskObject(pdf)), Packed(c.picture, colours, 1));
        }
        if (!c.icc.empty()) {
            // This text stands in the dictionary of the profile's stream. ObjectWith gives the
            // stream's object number, through which the profile's bytes are read back and
            // compared.
            int profile = ObjectWith(pdf, "/N 3\n/Alternate /DeviceRGB\n");
            std::vector<uint8_t> bytes = Decoded(pdf, profile);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.icc);
        }
    }
}

TEST(CliNewKinds, CieLabBecomesLabWithItsAStarAndBStarOffset) {
    TempDir dir;
    Picture lab = Make(40, 30, 3, 8, Texture);
    // TIFF keeps a* and b* as signed bytes, while a PDF sample of 0 to 255 is spread over the
    // /Range, here -128 to 127. The strip cannot be stored as it is.
    ASSERT_TRUE(WritePictureTiff(dir / "lab.tif", lab, PHOTOMETRIC_CIELAB, COMPRESSION_LZW));
    CommandResult made = Zorare("make " + Q(dir / "out.pdf") + " " + Q(dir / "lab.tif"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("(L*a*b*)"), std::string::npos) << made.output;
    EXPECT_TRUE(QpdfClean(dir / "out.pdf"));
    EXPECT_NE(ReadText(dir / "out.pdf").find("/ColorSpace [/Lab <</WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127]>>]"),
              std::string::npos);
    Picture offset = lab;
    // L* is channel 0 and stays; flipping the top bit of the others adds 128 to a signed byte. An
    // a* of -1 is 0xFF in the TIFF and becomes 0x7F = 127, which the range maps back to -128 + 127
    // = -1.
    for (size_t i = 0; i < offset.values.size(); ++i)
        if (i % 3) offset.values[i] ^= 0x80;
    std::vector<Listed> listed = ListImages(dir / "out.pdf");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(Decoded(dir / "out.pdf", listed[0].object), Packed(offset, 0, 3));
    // Only shows that a second renderer accepts the page; the colours it draws are not compared.
    EXPECT_EQ(::Run("pdftoppm -r 72 -png " + Q(dir / "out.pdf") + " " + Q(dir / "shown")).status, 0);
}

// What libtiff decodes of an extracted TIFF's one strip (16-bit samples in
// this machine's order), its photometric value and samples, its profile.
struct Extracted {
    // Set only when the whole strip was decoded; a short read or an unreadable file leaves it
    // false, and the tests assert it before they look at the rest.
    bool ok = false;
    int photometric = -1, samples = 0, bits = 0;
    std::vector<uint8_t> data;
    std::string icc;
};

Extracted ReadExtracted(const std::string &path) {
    Extracted e;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return e;
    uint16_t photometric = 0, samples = 0, bits = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The defaulted form supplies TIFF's own default of 1 when the tag is absent.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    e.photometric = photometric, e.samples = samples, e.bits = bits;
    uint32_t iccBytes = 0;
    void *icc = nullptr;
    // The profile's memory belongs to the open TIFF, so it is copied before TIFFClose.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccBytes, &icc)) e.icc.assign(static_cast<char *>(icc), iccBytes);
    e.data.resize(size_t(TIFFStripSize(tif)));
    // Returns the number of bytes decoded, or -1; anything but the full size of the strip counts
    // as a failure.
    e.ok = TIFFReadEncodedStrip(tif, 0, e.data.data(), tmsize_t(e.data.size())) == tmsize_t(e.data.size());
    TIFFClose(tif);
    return e;
}

// 16-bit samples as PDF holds them (big-endian) in this machine's order.
std::vector<uint8_t> Native16(std::vector<uint8_t> bytes) {
    // Works on its own copy of the argument and exchanges the bytes of each pair, which suits a
    // little-endian machine, as in WritePictureTiff.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// The round trip: what make stores, extract gives back, each image of the
// page in a file of its own with --all-images, alpha as the soft mask after
// the colour, with the page's samples, photometric value and profile.
TEST(CliNewKinds, ExtractGivesBackWhatMakeStored) {
    const std::string icc = ReadText(RgbProfile);
    const struct {
        const char *name;
        Picture picture;
        int photometric, compression;
        const char *mode;
        int extra;
        std::string icc;
        int extractedPhotometric;
        // The last member, with a default, so cases without a predictor can leave it out; 1 means
        // none.
        int predictor = 1;
    } cases[] = {
        {"2-bit grey LZW", Make(40, 30, 1, 2, Texture), PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, "w", -1, "", PHOTOMETRIC_MINISBLACK},
        {"RGB Deflate with a predictor, passed through", Make(40, 30, 3, 8, Texture), PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE,
         "w", -1, "", PHOTOMETRIC_RGB, 2},
        {"CMYK LZW", Make(40, 30, 4, 8, Texture), PHOTOMETRIC_SEPARATED, COMPRESSION_LZW, "w", -1, "", PHOTOMETRIC_SEPARATED},
        {"16-bit grey, big-endian LZW", Make(40, 30, 1, 16, Texture), PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, "wb", -1, "",
         PHOTOMETRIC_MINISBLACK},
        {"16-bit RGB, little-endian Deflate", Make(40, 30, 3, 16, Texture), PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, "w", -1, "",
         PHOTOMETRIC_RGB},
        {"RGB with an ICC profile", Make(40, 30, 3, 8, Texture), PHOTOMETRIC_RGB, COMPRESSION_LZW, "w", -1, icc, PHOTOMETRIC_RGB},
        {"CIELab", Make(40, 30, 3, 8, Texture), PHOTOMETRIC_CIELAB, COMPRESSION_LZW, "w", -1, "", PHOTOMETRIC_CIELAB},
        {"RGB and alpha", Make(40, 30, 4, 8, Texture), PHOTOMETRIC_RGB, COMPRESSION_LZW, "w", EXTRASAMPLE_UNASSALPHA, "",
         PHOTOMETRIC_RGB},
        {"16-bit grey and alpha", Make(40, 30, 2, 16, Texture), PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, "w",
         EXTRASAMPLE_ASSOCALPHA, "", PHOTOMETRIC_MINISBLACK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string tif = dir / "in.tif", pdf = dir / "out.pdf";
        ASSERT_TRUE(WritePictureTiff(tif, c.picture, c.photometric, c.compression, c.mode, c.extra, c.predictor, c.icc));
        CommandResult made = Zorare("make " + Q(pdf) + " " + Q(tif));
        ASSERT_EQ(made.status, 0) << made.output;
        // The same document is extracted twice, into two folders. With --all-images each file
        // carries the image's number behind the page's; without it the page gives a single file
        // named by the page alone.
        CommandResult all = Zorare("extract --all-images " + Q(pdf) + " " + Q(dir / "all"));
        ASSERT_EQ(all.status, 0) << all.output;
        CommandResult one = Zorare("extract " + Q(pdf) + " " + Q(dir / "one"));
        ASSERT_EQ(one.status, 0) << one.output;
        const bool alpha = c.extra >= 0;
        const std::vector<std::string> files = alpha ? std::vector<std::string>{"page-0001-001.tif", "page-0001-002.tif"}
                                                     : std::vector<std::string>{"page-0001-001.tif"};
        EXPECT_EQ(FolderFiles(dir / "all"), files);
        const int32_t colours = c.picture.channels - (alpha ? 1 : 0);
        // Compared with the picture as it was written. For CIELab this means that the top bits of
        // a* and b*, which make flips for the document, are flipped back by extract.
        std::vector<uint8_t> samples = Packed(c.picture, 0, colours);
        if (c.picture.bits == 16) samples = Native16(samples);
        // Both ways of extracting must give the colour image, without the alpha and with the
        // profile.
        for (const std::string &file : {dir / "all/page-0001-001.tif", dir / "one/page-0001.tif"}) {
            SCOPED_TRACE(file);
            Extracted e = ReadExtracted(file);
            ASSERT_TRUE(e.ok);
            EXPECT_EQ(e.photometric, c.extractedPhotometric);
            EXPECT_EQ(e.samples, colours);
            EXPECT_EQ(e.bits, c.picture.bits);
            EXPECT_TRUE(e.data == samples) << "samples differ";
            EXPECT_TRUE(e.icc == c.icc) << "the profile differs";
        }
        if (alpha) {
            Extracted mask = ReadExtracted(dir / "all/page-0001-002.tif");
            ASSERT_TRUE(mask.ok);
            EXPECT_EQ(mask.photometric, PHOTOMETRIC_MINISBLACK);
            // The last channel alone, at the picture's own depth, so a 16-bit alpha must come back
            // with all its bits.
            std::vector<uint8_t> alphaSamples = Packed(c.picture, colours, 1);
            if (c.picture.bits == 16) alphaSamples = Native16(alphaSamples);
            EXPECT_TRUE(mask.data == alphaSamples) << "the alpha differs";
            EXPECT_NE(all.output.find("page 1, image 2: the soft mask (/SMask) of image 1"), std::string::npos) << all.output;
        }
    }
}

// A JPEG of an 8-bit RGB picture with libjpeg, without JFIF, with an EXIF
// block (APP1) giving an orientation and a resolution when they are above 0.
std::vector<uint8_t> ExifJpeg(const std::string &path, const Picture &p, int orientation, int dpi) {
    // The EXIF structure: little-endian TIFF, one directory of up to three entries.
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    // Entries are added by ascending tag, as TIFF requires of a directory: 0x0112, 0x011A, 0x0128.
    std::vector<std::array<uint8_t, 12>> entries;
    auto le16 = [](uint32_t v) { return std::array<uint8_t, 2>{uint8_t(v), uint8_t(v >> 8)}; };
    // Tag 0x0112, type 3 (a 16-bit number), count 1; a value this small stands in the entry
    // itself.
    if (orientation) entries.push_back({0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0});
    // 8 + 2 + 36 + 4 = 50, with room for three entries whether or not all are there, so the offset
    // is the same in every case.
    const uint32_t rationalAt = 8 + 2 + 3 * 12 + 4; // after the directory
    if (dpi) {
        // Type 5 is a fraction of two 32-bit numbers, too big for the entry, which holds its
        // offset instead. The next entry sets the unit to 2, inches.
        entries.push_back({0x1A, 0x01, 5, 0, 1, 0, 0, 0, uint8_t(rationalAt), 0, 0, 0});
        entries.push_back({0x28, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    }
    auto count = le16(uint32_t(entries.size()));
    exif.insert(exif.end(), count.begin(), count.end());
    for (auto &e : entries) exif.insert(exif.end(), e.begin(), e.end());
    // No further directory. Offsets count from the "II" at byte 6, so the block is filled with
    // zeros up to 6 + 50 = 56: with the orientation alone the directory ends at byte 32 and 24
    // zeros follow.
    exif.insert(exif.end(), {0, 0, 0, 0});
    while (exif.size() < 6 + rationalAt) exif.push_back(0);
    // The resolution as a fraction over 1: 150 is stored as 96 00 00 00 01 00 00 00.
    exif.insert(exif.end(), {uint8_t(dpi), uint8_t(dpi >> 8), 0, 0, 1, 0, 0, 0});

    JpegOptions options;
    options.quality = 95;
    // Without the JFIF header, which could give a density of its own, the EXIF block is the one
    // place a reader can take the resolution from.
    options.jfif = false;
    options.app1 = exif;
    std::vector<uint8_t> bytes = JpegBytes(p.width, p.height, 3, options, [&](int32_t y, uint8_t *row) {
        for (int32_t x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = uint8_t(p.At(x, y, c));
    });
    WriteBytes(path, bytes);
    return bytes;
}

TEST(CliNewKinds, JpegFilesKeepTheirBytesOrientationResolutionInksAndProfile) {
    TempDir dir;
    const Picture picture = Make(48, 32, 3, 8, [](int32_t x, int32_t y, int32_t c) {
        return uint32_t(c == 0 ? x * 5 : c == 1 ? y * 7 : 128);
    });
    // EXIF orientation 6 and 150 dpi, without JFIF: the page is turned right and 1/150 inch a pixel.
    std::vector<uint8_t> turned = ExifJpeg(dir / "turned.jpg", picture, 6, 150);
    CommandResult made = Zorare("make " + Q(dir / "turned.pdf") + " " + Q(dir / "turned.jpg"));
    ASSERT_EQ(made.status, 0) << made.output;
    // A warning would mean that the resolution was not found in the EXIF block and 300 dpi
    // assumed.
    EXPECT_EQ(made.output.find("warning"), std::string::npos) << made.output;
    std::string text = ReadText(dir / "turned.pdf");
    // 48 pixels at 150 dpi are 48 * 72 / 150 = 23.04 points and 32 pixels are 15.36. The box keeps
    // the stored, unturned size and /Rotate turns the page, so the drawing below is 32 wide and 48
    // high.
    EXPECT_NE(text.find("/MediaBox [ 0 0 23.04 15.36 ]\n/Rotate 90\n"), std::string::npos);
    EXPECT_NE(text.find(std::string(turned.begin(), turned.end())), std::string::npos) << "its bytes as they are";
    Image drawn = Drawn(dir / "turned.pdf", dir.path(), 150);
    EXPECT_EQ(drawn.width, 32);
    EXPECT_EQ(drawn.height, 48);

    // ImageMagick's CMYK JPEG, Adobe's inverted inks: drawn as img2pdf's document of it is.
    ASSERT_EQ(::Run("convert -size 48x32 gradient:red-blue -colorspace CMYK " + Q(dir / "cmyk.jpg")).status, 0);
    ASSERT_EQ(Zorare("make " + Q(dir / "cmyk.pdf") + " " + Q(dir / "cmyk.jpg")).status, 0);
    ASSERT_EQ(::Run("img2pdf -o " + Q(dir / "i2p.pdf") + " " + Q(dir / "cmyk.jpg")).status, 0);
    // The /Decode array maps each ink from 1 down to 0, undoing the inversion while the JPEG's
    // bytes stay as they are.
    EXPECT_NE(ReadText(dir / "cmyk.pdf").find("/ColorSpace /DeviceCMYK\n/Decode [1 0 1 0 1 0 1 0]\n"), std::string::npos);
    // Ours at its 300 dpi (ImageMagick gives none), img2pdf's at its 96.
    Image ours = Drawn(dir / "cmyk.pdf", dir.path(), 300), theirs = Drawn(dir / "i2p.pdf", dir.path(), 96);
    // Two empty images would compare equal, so a drawing that failed on both sides is caught here.
    EXPECT_GT(ours.pixels.size(), 0u);
    // Drawn each at its own resolution, both pages have the image's pixels one for one, so they
    // can be compared although their sizes in points differ.
    EXPECT_EQ(NearlyEqual(theirs, ours, 1), "");
    EXPECT_TRUE(QpdfClean(dir / "cmyk.pdf"));

    // An ICC profile in APP2 markers: the page's ICCBased colour space, the profile's bytes.
    ASSERT_EQ(::Run("convert -size 48x32 gradient:green-white -profile " + Q(RgbProfile) + " " + Q(dir / "icc.jpg")).status, 0);
    ASSERT_EQ(Zorare("make " + Q(dir / "icc.pdf") + " " + Q(dir / "icc.jpg")).status, 0);
    // ICCBased colour spaces came with PDF 1.3.
    EXPECT_EQ(ReadText(dir / "icc.pdf").substr(0, 9), "%PDF-1.3\n");
    int profile = ObjectWith(dir / "icc.pdf", "/N 3\n/Alternate /DeviceRGB\n");
    // ObjectWith returns 0 when the text is not found, and no object has that number, so there
    // would be nothing to decode.
    ASSERT_NE(profile, 0);
    std::vector<uint8_t> bytes = Decoded(dir / "icc.pdf", profile);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadText(RgbProfile));
    EXPECT_TRUE(QpdfClean(dir / "icc.pdf"));
}

} // namespace
