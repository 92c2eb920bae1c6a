// Poppler as the judge of what a page holds: the images `pdfimages -list`
// lists, their pixels (`pdfimages -tiff`), their stored JPEG and JPEG 2000
// bytes (`-j -jp2`), their resolution, and how `pdftoppm` shows the page;
// and the verdict on each page the driver delivers, through the test host.
#ifndef ZORARE_TEST_POPPLERJUDGE_H
#define ZORARE_TEST_POPPLERJUDGE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One line of `pdfimages -list`.
struct ListedImage {
    int page = 0;
    int index = 0;    // the image's number in the document: its files' names
    std::string type; // image, mask, smask, stencil
    int width = 0, height = 0;
    std::string color; // gray, rgb, cmyk, index, ...
    int components = 0, bits = 0;
    std::string encoding; // image, jpeg, jpx, ccitt, jbig2
    int xppi = 0, yppi = 0;
    int object = 0; // the image's object number (0 for an inline image)
};

struct PopplerDoc {
    std::string path;
    std::string stem; // where poppler's files for it lie: folder/stem-NNN.ext
    std::vector<ListedImage> images;
    int pages = 0; // qpdf --show-npages
    std::string password; // of an encrypted document, given to poppler, qpdf and the driver; empty: none
};

// Asks poppler (and qpdf for the page count) about each document, six at a
// time, writing their files into folder. The answers are in the order given.
// passwords, when given, holds one per document (empty for none): plain
// words, without spaces or quotes.
std::vector<PopplerDoc> AskPoppler(const std::vector<std::string> &paths, const std::string &folder,
                                   const std::vector<std::string> &passwords = {});

struct PageVerdict {
    int page = 0;
    enum Kind { Right, Refused, Wrong } kind = Wrong;
    std::string detail; // Refused: the driver's reason; Wrong: what differs
    std::string description; // the page's ImageDescription
    int64_t orientation = 0, compression = 0, photometric = 0;
};

struct JudgeOptions {
    // Pages are also rendered with pdftoppm, and the delivered image, turned
    // by its Orientation tag, must look most like the rendering.
    bool orientation = false;
    // The pixels are compared with the image's samples as qpdf decodes them
    // rather than with pdfimages' colours: for calibrated colour spaces,
    // which poppler converts and the driver delivers as device colour.
    bool samplesFromQpdf = false;
};

// Opens the document through the test host and judges every page.
std::vector<PageVerdict> JudgeDocument(const PopplerDoc &doc, const std::string &folder, const JudgeOptions &options);

// The driver's one-line reason for the handle's last refused open.
std::string DriverReason(struct PdfHandle *handle);

#endif
