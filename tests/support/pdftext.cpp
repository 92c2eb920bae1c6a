// Hand-made PDF documents with true cross-reference tables.

#include "pdftext.h"

#include <bit>
#include <cstdio>
#include <unordered_map>

#include <zlib.h>

// Assembles PDF files as text in memory and encodes data for their filters. Objects go into one
// growing byte string and their start offsets into an ordered map; finishing copies that string
// and adds a cross-reference table, so the offsets hold as long as nothing is put in front. The
// one-page builder runs through these steps with fixed object numbers, and the encoders produce
// the stream data that callers hand in.
void PdfText::Object(int n, const std::string &body) {
    offsets_[n] = int32_t(bytes_.size());
    bytes_ += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
}

void PdfText::Stream(int n, const std::string &dict, const std::string &data) {
    Object(n, "<<" + dict + ">>\nstream\n" + data + "\nendstream");
}

std::string PdfText::Finish(int root) const {
    // The map is ordered, so its last key is the highest object number. With no objects the table
    // still gets entry 0.
    int size = offsets_.empty() ? 1 : offsets_.rbegin()->first + 1;
    std::string out = bytes_;
    int32_t xref = int32_t(out.size());
    out += "xref\n0 " + std::to_string(size) + "\n";
    for (int n = 0; n < size; ++n) {
        // An entry is exactly 20 bytes with its space and line feed, and readers find entry n by
        // multiplying. The tests' WithOffset counts on the same stride.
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
    // A dictionary that names its own /Length is left alone, which lets a test state a wrong one.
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

std::string LzwCompress(const std::string &data) {
    constexpr int Clear = 256, End = 257, First = 258, Limit = 4094;
    std::unordered_map<std::string, int> table;
    auto restart = [&table] {
        table.clear();
        for (int i = 0; i < 256; ++i) table.emplace(std::string(1, char(i)), i);
    };
    restart();
    std::vector<int> codes{Clear};
    int free = First;
    std::string prefix;
    for (char c : data) {
        if (table.count(prefix + c)) {
            prefix += c;
            continue;
        }
        // The prefix is in the table here: the first byte of the data matches a single-byte entry,
        // so an empty prefix is not looked up.
        codes.push_back(table.at(prefix));
        table.emplace(prefix + c, free++);
        if (free == Limit) {
            codes.push_back(Clear);
            restart();
            free = First;
        }
        prefix.assign(1, c);
    }
    if (!prefix.empty()) codes.push_back(table.at(prefix));
    codes.push_back(End);

    // A code's width follows the reader's table, one entry behind the writer's.
    std::string out;
    uint64_t bits = 0;
    int held = 0;
    int readerNext = First;
    bool afterClear = true;
    for (int code : codes) {
        // With readerNext at 510 the sum is 511 and the code takes 9 bits; at 511 it is 512 and
        // takes 10, one code early.
        int width = std::min(12, std::max(9, int(std::bit_width(unsigned(readerNext + 1)))));
        bits = bits << width | unsigned(code);
        held += width;
        for (; held >= 8; held -= 8) out += char(bits >> (held - 8));
        if (code == Clear) {
            readerNext = First;
            afterClear = true;
        } else if (code != End) {
            // The first code after a clear adds no entry in the reader, since it has no
            // predecessor to extend.
            if (!afterClear) ++readerNext;
            afterClear = false;
        }
    }
    // The last byte is filled up with zero bits on the right.
    if (held > 0) out += char(bits << (8 - held));
    return out;
}

std::string Deflate(const std::string &data, int level) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              uLong(data.size()), level);
    // compress2 has set size to the bytes really written, below or at the bound.
    out.resize(size);
    return out;
}

std::string Hex(const std::string &data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        auto c = uint8_t(data[i]);
        out += {digits[c >> 4], digits[c & 15]};
        if (i % 32 == 31) out += '\n';
    }
    return out + ">";
}
