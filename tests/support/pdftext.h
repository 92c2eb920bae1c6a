// Documents written by hand as PDF text, for the reader's tests: numbered
// objects in the order they are added, then a cross-reference table that
// holds their true offsets, and the trailer.
#ifndef ZORARE_TEST_PDFTEXT_H
#define ZORARE_TEST_PDFTEXT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PdfText {
public:
    explicit PdfText(std::string header = "%PDF-1.4\n") : bytes_(std::move(header)) {}

    // Appends object n: "n 0 obj\n", the body, "\nendobj\n".
    void Object(int n, const std::string &body);
    // Appends stream object n: "<<" dict ">>\nstream\n", the data, "\nendstream".
    // The dictionary text is written as given (it names its own /Length).
    void Stream(int n, const std::string &dict, const std::string &data);
    // Raw bytes between objects.
    void Raw(const std::string &text) { bytes_ += text; }

    // The document: the objects, "xref" with entries 0 to the highest object
    // number (missing ones free), the trailer naming root, startxref.
    std::string Finish(int root) const;

    int32_t OffsetOf(int n) const { return offsets_.at(n); }

private:
    std::string bytes_;
    std::map<int, int32_t> offsets_;
};

// An object of a hand-made document: a stream (its dictionary's keys, given
// /Length N added when they name no /Length, and its data) or a plain object.
struct PdfObject {
    std::string dict;
    std::string data;
    bool stream = true;
};
inline PdfObject PlainObject(std::string body) { return {std::move(body), {}, false}; }

// A one-page document: catalog 1, page tree 2, page 3, content stream 4,
// then objects from 5 on.
struct ImagePage {
    std::string pageKeys = "/MediaBox [0 0 612 792]";    // further keys of the page object
    std::string resources = "/XObject <</Im1 5 0 R>>";   // the page's resource entries
    PdfObject content{"", "q 612 0 0 792 0 0 cm /Im1 Do Q"};
};
std::string OnePageDocument(const ImagePage &page, const std::vector<PdfObject> &objects);

// Compresses data as the LZWDecode filter reads them: a clear code first,
// 9- to 12-bit codes most significant bit first, widening one code early, a
// clear code when the table is full, the end code last.
std::string LzwCompress(const std::string &data);
// Compresses data as the FlateDecode filter reads them (zlib, at level).
std::string Deflate(const std::string &data, int level = 9);
// Encodes data as the ASCIIHexDecode filter reads them: two digits a byte, a
// line break after every 32 bytes, the ">" that ends them.
std::string Hex(const std::string &data);

#endif
