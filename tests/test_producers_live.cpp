// Documents real producers make at test time, from small pictures made here:
// img2pdf, ImageMagick, Ghostscript, Pillow, reportlab, mutool, tiff2pdf and
// OpenJPEG. Every page must read as poppler reads it (support/popplerjudge.h):
// pixels for decoded data, the stored bytes for JPEG and JPEG 2000, the
// resolution from the placement, and the orientation against pdftoppm.

#include <gtest/gtest.h>

#include <sstream>

#include "images.h"
#include "popplerjudge.h"
#include "support.h"

namespace {

// Debian's Python, where Pillow and reportlab are installed.
const char *const Python = "/usr/bin/python3";

struct Producer {
    const char *name;
    const char *tool;    // must be on PATH, else the case is skipped
    const char *command; // $I: input folder, $O: output file
    const char *expect;  // what the page's description must say; empty: nothing, "*": anything
};

// ImageMagick writes through its EPDF coder, the PDF writer under a name
// that the security policy Debian ships does not forbid.
// Inputs in $I: rgb.png, grey.png, bw.png, pal.png (a palette), rgb.ppm,
// bw.tif (1-bit, Group 4), lzw.tif (RGB, LZW), cmyk.jpg, rgb.jpg, rgb.jp2,
// rgb16.png (16-bit), icc.png (RGB with an iCCP chunk).
constexpr Producer Producers[] = {
    {"img2pdf PNG", "img2pdf", "img2pdf -o $O $I/rgb.png", "PNG-predicted data decoded"},
    {"img2pdf palette PNG", "img2pdf", "img2pdf -o $O $I/pal.png", "PNG-predicted data decoded"},
    {"img2pdf 1-bit TIFF (/BlackIs1)", "img2pdf", "img2pdf -o $O $I/bw.tif", ""},
    {"img2pdf CMYK JPEG", "img2pdf", "img2pdf -o $O $I/cmyk.jpg", "*"},
    {"img2pdf JPEG 2000", "img2pdf", "img2pdf -o $O $I/rgb.jp2", ""},
    {"img2pdf internal, /Rotate", "img2pdf", "img2pdf --engine internal --rotation 90 -o $O $I/rgb.jpg", ""},
    {"ImageMagick Zip", "convert", "convert $I/rgb.png -compress Zip EPDF:$O", ""},
    {"ImageMagick LZW", "convert", "convert $I/rgb.png -compress LZW EPDF:$O", ""},
    {"ImageMagick JPEG", "convert", "convert $I/grey.png -compress JPEG EPDF:$O", ""},
    {"ImageMagick Group4", "convert", "convert $I/bw.png -compress Group4 EPDF:$O", ""},
    {"ImageMagick palette, none", "convert", "convert $I/pal.png -compress None EPDF:$O", ""},
    {"Ghostscript pdfwrite", "gs", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=$O $I/i2p.pdf", "*"},
    {"Ghostscript pdfimage24", "gs", "gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfimage24 -r72 -sOutputFile=$O $I/i2p.pdf", "*"},
    {"Pillow RGB", "", "$P -c \"from PIL import Image; Image.open('$I/rgb.png').save('$O')\"", ""},
    {"Pillow 1-bit", "", "$P -c \"from PIL import Image; Image.open('$I/bw.png').convert('1').save('$O')\"", ""},
    {"Pillow CMYK", "", "$P -c \"from PIL import Image; Image.open('$I/rgb.png').convert('CMYK').save('$O')\"", "Adobe-inverted"},
    {"reportlab drawImage", "",
     "$P -c \"from reportlab.pdfgen import canvas; c = canvas.Canvas('$O', pagesize=(150, 105)); "
     "c.drawImage('$I/rgb.png', 0, 0, 150, 105); c.save()\"",
     "*"},
    {"mutool convert", "mutool", "mutool convert -o $O $I/rgb.png", "*"},
    {"tiff2pdf -z", "tiff2pdf", "tiff2pdf -z -o $O $I/lzw.tif", ""},
    {"img2pdf 16-bit PNG", "img2pdf", "img2pdf -o $O $I/rgb16.png", "16-bit samples delivered decoded"},
    {"img2pdf PNG with an ICC profile", "img2pdf", "img2pdf -o $O $I/icc.png", "*"},
};

std::string Expand(std::string text, const std::string &in, const std::string &out) {
    for (auto [from, to] : {std::pair<std::string, std::string>{"$I", in}, {"$O", out}, {"$P", Python}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

void MustRun(const std::string &command) {
    CommandResult result = Run(command);
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

// The pictures the producers start from: a smooth colour picture, its grey,
// a bilevel page and a 16-colour palette picture.
void MakeInputs(const std::string &in) {
    Raster rgb = MakeRaster(100, 70, 3, 8, [](int x, int y, int c) { return uint32_t(c == 0 ? x * 2 : c == 1 ? y * 3 : x + y); });
    Raster grey = MakeRaster(100, 70, 1, 8, [](int x, int y, int) { return uint32_t(x * 2 + y); });
    Raster pal = MakeRaster(100, 70, 3, 8, [](int x, int y, int c) { return uint32_t(((x / 13 + y / 9 + c) % 4) * 80); });
    WritePnm(in + "/rgb.ppm", rgb);
    WritePnm(in + "/grey.pgm", grey);
    WritePnm(in + "/pal.ppm", pal);
    std::string pbm = "P4\n100 70\n";
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 13; ++x) pbm += char((y / 7 + x) % 3 == 0 ? 0xF0 >> (y % 4) : 0);
    WriteText(in + "/bw.pbm", pbm);
    std::string q = ShellQuote(in);
    MustRun("cd " + q + " && pnmtopng rgb.ppm > rgb.png && pnmtopng grey.pgm > grey.png && pnmtopng bw.pbm > bw.png"
            " && pnmtopng pal.ppm > pal.png && ppm2tiff -c g4 -R 150 bw.pbm bw.tif && ppm2tiff -c lzw -R 96 rgb.ppm lzw.tif"
            " && cjpeg -quality 80 rgb.ppm > rgb.jpg");
    if (HaveTool("convert"))
        MustRun("cd " + q + " && convert rgb.png -colorspace CMYK cmyk.jpg && convert rgb.png PNG48:rgb16.png"
                " && convert rgb.png -profile /usr/share/color/icc/ghostscript/default_rgb.icc PNG24:icc.png");
    if (HaveTool("opj_compress")) MustRun("cd " + q + " && opj_compress -i rgb.ppm -o rgb.jp2 -n 3 >/dev/null");
    if (HaveTool("img2pdf")) MustRun("cd " + q + " && img2pdf -o i2p.pdf rgb.jpg");
}

TEST(ProducersLive, EveryPageAsPopplerReadsIt) {
    for (const char *tool : {"pdfimages", "pdftoppm", "qpdf", "pnmtopng", "ppm2tiff", "cjpeg", "djpeg"})
        if (!HaveTool(tool)) GTEST_SKIP() << "needs " << tool;
    TempDir in, out, poppler;
    MakeInputs(in.path());
    bool python = ::Run(std::string(Python) + " -c 'import PIL, reportlab'").status == 0;
    std::vector<std::string> paths;
    std::vector<const Producer *> made;
    for (const Producer &p : Producers) {
        bool usesPython = std::string(p.command).find("$P") != std::string::npos;
        if ((usesPython && !python) || (*p.tool && !HaveTool(p.tool))) continue;
        std::string pdf = out / ("p" + std::to_string(paths.size()) + ".pdf");
        CommandResult result = ::Run(Expand(p.command, in.path(), pdf));
        ASSERT_EQ(result.status, 0) << p.name << ": " << result.output;
        paths.push_back(pdf);
        made.push_back(&p);
    }
    ASSERT_GE(paths.size(), 10u);
    std::vector<PopplerDoc> docs = AskPoppler(paths, poppler.path());
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(made[i]->name);
        for (const PageVerdict &v : JudgeDocument(docs[i], poppler.path(), {.orientation = true})) {
            EXPECT_EQ(v.kind, PageVerdict::Right) << "page " << v.page << ": " << v.detail;
            std::string expect = made[i]->expect;
            if (expect.empty()) {
                EXPECT_EQ(v.description, "") << "page " << v.page;
            } else if (expect != "*") {
                EXPECT_NE(v.description.find(expect), std::string::npos) << v.description;
            }
        }
    }
}

} // namespace
