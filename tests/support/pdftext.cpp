// Hand-made PDF documents with true cross-reference tables.

#include "pdftext.h"

#include <cstdio>

void PdfText::Object(int n, const std::string &body) {
    offsets_[n] = int32_t(bytes_.size());
    bytes_ += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
}

void PdfText::Stream(int n, const std::string &dict, const std::string &data) {
    Object(n, "<<" + dict + ">>\nstream\n" + data + "\nendstream");
}

std::string PdfText::Finish(int root) const {
    int size = offsets_.empty() ? 1 : offsets_.rbegin()->first + 1;
    std::string out = bytes_;
    int32_t xref = int32_t(out.size());
    out += "xref\n0 " + std::to_string(size) + "\n";
    for (int n = 0; n < size; ++n) {
        char entry[24];
        auto found = offsets_.find(n);
        if (found == offsets_.end())
            std::snprintf(entry, sizeof entry, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
        else
            std::snprintf(entry, sizeof entry, "%010d %05d n \n", found->second, 0);
        out += entry;
    }
    out += "trailer\n<</Size " + std::to_string(size) + " /Root " + std::to_string(root) + " 0 R>>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

namespace {

void AddObject(PdfText &doc, int n, const PdfObject &object) {
    if (!object.stream) {
        doc.Object(n, object.dict);
        return;
    }
    std::string dict = object.dict;
    if (dict.find("/Length") == std::string::npos) dict = "/Length " + std::to_string(object.data.size()) + dict;
    doc.Stream(n, dict, object.data);
}

} // namespace

std::string OnePageDocument(const ImagePage &page, const std::vector<PdfObject> &objects) {
    PdfText doc;
    doc.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    doc.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
    doc.Object(3, "<</Type /Page /Parent 2 0 R " + page.pageKeys + " /Resources <<" + page.resources +
                      ">> /Contents 4 0 R>>");
    AddObject(doc, 4, page.content);
    int n = 5;
    for (const PdfObject &object : objects) AddObject(doc, n++, object);
    return doc.Finish(1);
}
