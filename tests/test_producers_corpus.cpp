// Every page of every document in tests/data/producers, read through the test
// host and judged by poppler (support/popplerjudge.h): the page's main image
// as pdfimages lists and decodes it, its resolution as pdfimages computes it
// from the placement, for the documents that turn or flip their image the
// orientation against pdftoppm's rendering, and for a calibrated colour
// space the samples against qpdf's decoding. Poppler runs once per
// document, six at a time. A page is refused only where the table below says
// so, with the reason given; no page may be wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "popplerjudge.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

const std::string CorpusDir = std::string(ZORARE_SOURCE_DIR) + "/tests/data/producers/pdf";

// Pages known to be refused, with a part of the reason the driver gives.
struct KnownRefusal {
    const char *document;
    int page; // 0: every page
    const char *reason;
};

// None now: x_jbig2_mmr.pdf, once refused, is decoded through jbig2dec.
constexpr std::array<KnownRefusal, 0> KnownRefusals{};

// Documents whose image is turned or flipped on the page, by /Rotate or by
// the matrix, and a plain one: their orientation is checked against pdftoppm.
constexpr const char *TurnedDocuments[] = {
    "x_rotate90.pdf",     "x_flipped_cm.pdf",       "x_rotated_cm.pdf",       "i2p_jpeg_rot90.pdf",
    "i2p_tiff_g4_rot90.pdf", "i2p_int_jpeg_rot90.pdf", "i2p_jpeg_exif6.pdf", "i2p_int_jpeg_exif6.pdf",
    "t2p_g4_miw.pdf",
};

// Documents in a calibrated colour space, which poppler converts and the
// driver delivers as device colour: judged against qpdf's decoded samples.
constexpr const char *CalibratedDocuments[] = {"x_imlzw_calrgb.pdf"};

const KnownRefusal *FindRefusal(const std::string &doc, int page) {
    for (const KnownRefusal &known : KnownRefusals)
        if (doc == known.document && (known.page == 0 || known.page == page)) return &known;
    return nullptr;
}

template <size_t N> bool Listed(const char *const (&list)[N], const std::string &name) {
    return std::find_if(std::begin(list), std::end(list), [&](const char *d) { return name == d; }) != std::end(list);
}

TEST(ProducersCorpus, EveryPageAsPopplerReadsIt) {
    for (const char *tool : {"pdfimages", "pdftoppm", "qpdf", "djpeg"})
        if (!HaveTool(tool)) GTEST_SKIP() << "needs " << tool;
    std::vector<std::string> paths;
    for (const auto &entry : fs::directory_iterator(CorpusDir))
        if (entry.path().extension() == ".pdf") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    ASSERT_GE(paths.size(), 200u);
    TempDir poppler;
    std::vector<PopplerDoc> docs = AskPoppler(paths, poppler.path());

    int right = 0, refused = 0, wrong = 0, unexpected = 0;
    std::vector<std::string> problems, refusals;
    for (const PopplerDoc &doc : docs) {
        std::string name = fs::path(doc.path).filename().string();
        for (const PageVerdict &v : JudgeDocument(doc, poppler.path(), {Listed(TurnedDocuments, name), Listed(CalibratedDocuments, name)})) {
            std::string where = name + " page " + std::to_string(v.page);
            if (v.kind == PageVerdict::Right) {
                ++right;
            } else if (v.kind == PageVerdict::Refused) {
                ++refused;
                const KnownRefusal *known = FindRefusal(name, v.page);
                refusals.push_back(where + ": " + v.detail);
                if (!known || v.detail.find(known->reason) == std::string::npos) {
                    ++unexpected;
                    problems.push_back(where + ": refused, not in the table: " + v.detail);
                }
            } else {
                ++wrong;
                problems.push_back(where + ": WRONG " + v.detail);
            }
        }
    }
    std::ostringstream report;
    report << "pages right " << right << ", refused " << refused << " (" << unexpected << " not in the table), wrong "
           << wrong << "\n";
    for (const std::string &line : problems) report << "  " << line << "\n";
    std::printf("%s", report.str().c_str());
    for (const std::string &line : refusals) std::printf("  refused: %s\n", line.c_str());
    EXPECT_EQ(wrong, 0) << report.str();
    EXPECT_EQ(unexpected, 0) << report.str();
}

} // namespace
