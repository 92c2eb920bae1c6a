// Documents of many objects, written at test time.

#include "bigdocs.h"

#include "pdftext.h"

#include <zlib.h>

#include <cstdio>

namespace {

std::string Number(int64_t n) { return std::to_string(n); }

// An indirect reference with generation 0: Ref(5) is "5 0 R".
std::string Ref(int n) { return Number(n) + " 0 R"; }

} // namespace

// Written without the << and >>, because DocWriter::Stream adds them along with /Length. The /K -1
// selects Group 4 coding.
const char *const BigDocImageDict = "/Type/XObject/Subtype/Image/Width 16/Height 16/BitsPerComponent 1"
                                    "/ColorSpace/DeviceGray/Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 16>>";
// The length is given because the fourth byte is zero; without it the string would end after three
// bytes.
const std::string BigDocImageData("\x26\xA0\x11\x00\x10\x01", 6);

// The comment line of bytes above 127 marks the file as binary, as PDF advises. Offsets are
// positions in bytes_, so this header must come first.
DocWriter::DocWriter() : bytes_("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") {}

// The offset is taken before anything is appended, so it points at the "n 0 obj" line as a
// cross-reference entry must. Writing the same number again replaces the offset kept.
void DocWriter::Object(int n, const std::string &body) {
    offsets_[n] = bytes_.size();
    bytes_ += Number(n) + " 0 obj\n" + body + "\nendobj\n";
}

// Keeps the offset just as Object does, but the text must bring its own "n 0 obj" and "endobj".
// Put, in contrast, records nothing.
void DocWriter::Raw(int n, const std::string &text) {
    offsets_[n] = bytes_.size();
    bytes_ += text;
}

void DocWriter::Stream(int n, const std::string &dict, const std::string &data) {
    // /Length counts only data; the line break before endstream is not part of it.
    Object(n, "<<" + dict + "/Length " + Number(int64_t(data.size())) + ">>\nstream\n" + data + "\nendstream");
}

// The head lists each object's number and its offset within the body. For objects 1 "ab" and 2
// "cd" the body is "ab\ncd\n", the head is "1 0 2 3\n" and /First is 8.
void DocWriter::ObjectStream(int n, const std::vector<std::pair<int, std::string>> &objects) {
    std::string head, body;
    for (const auto &[number, text] : objects) {
        head += (head.empty() ? "" : " ") + Number(number) + " " + Number(int64_t(body.size()));
        body += text + "\n";
    }
    // Added before head.size() is read below, so that /First is exactly where the body starts once
    // decompressed.
    head += "\n";
    Stream(n, "/Type/ObjStm/N " + Number(int64_t(objects.size())) + "/First " + Number(int64_t(head.size())) +
                  "/Filter/FlateDecode",
           Deflate(head + body, 6));
}

size_t DocWriter::Table(int size, const std::string &trailerKeys, int64_t prev) {
    size_t at = bytes_.size();
    bytes_ += "xref\n0 " + Number(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
        // An entry is exactly 20 bytes, as the format demands: ten digits, a space, five digits, a
        // space, the letter, a space and a line feed. The buffer also holds the NUL.
        char entry[24];
        auto found = offsets_.find(n);
        std::snprintf(entry, sizeof entry, "%010zu 00000 %c \n", found == offsets_.end() ? size_t(0) : found->second,
                      found == offsets_.end() ? 'f' : 'n');
        bytes_ += entry;
    }
    bytes_ += "trailer\n<<" + trailerKeys + "/Size " + Number(size) + (prev >= 0 ? "/Prev " + Number(prev) : "") +
              ">>\nstartxref\n" + Number(int64_t(at)) + "\n%%EOF\n";
    return at;
}

// Takes entries by value because it adds one of its own. Each row is 7 bytes, matching /W[1 4 2],
// and /Index tells which object numbers the rows belong to.
size_t DocWriter::XrefStream(int n, std::map<int, std::tuple<int, uint32_t, uint16_t>> entries, int size,
                             const std::string &trailerKeys, int64_t prev) {
    size_t at = bytes_.size();
    // The stream lists itself too; its offset is already known, since it is written at the current
    // end.
    entries[n] = {1, uint32_t(at), 0};
    std::string rows, index;
    // With last at -2, the first number always starts a run, even number 0, and runStart at -1
    // says that there is no earlier run to close.
    int runStart = -1, last = -2;
    // The map gives the numbers in ascending order, which both the rows and the runs rely on.
    // Numbers 3, 4 and 7 yield "3 2 " when 7 breaks the run, and "7 1" after the loop.
    for (const auto &[number, entry] : entries) {
        if (number != last + 1) {
            if (runStart >= 0) index += Number(runStart) + " " + Number(last - runStart + 1) + " ";
            runStart = number;
        }
        last = number;
        auto [type, two, three] = entry;
        rows += char(type);
        // Fields are stored high byte first: offset 0x1234 becomes 00 00 12 34.
        for (int s = 24; s >= 0; s -= 8) rows += char((two >> s) & 0xFF);
        rows += char(three >> 8);
        rows += char(three & 0xFF);
    }
    index += Number(runStart) + " " + Number(last - runStart + 1);
    std::string data = Deflate(rows, 6);
    offsets_[n] = at;
    bytes_ += Number(n) + " 0 obj\n<</Type/XRef/Size " + Number(std::max(size, n + 1)) + "/W[1 4 2]/Index[" + index +
              "]/Filter/FlateDecode" + trailerKeys + (prev >= 0 ? "/Prev " + Number(prev) : "") + "/Length " +
              Number(int64_t(data.size())) + ">>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" +
              Number(int64_t(at)) + "\n%%EOF\n";
    return at;
}


// Builds the page tree from the leaves up, then writes the objects in the form asked for. pages
// must be at least 1, because the loop ends only on a level of one node.
std::string PagesDocument(int pages, bool nested, bool objectStreams) {
    DocWriter w;
    // 1 catalog, 2 resources, 3 content stream, 4 image, then the pages, then the nodes.
    const int firstPage = 5;
    std::map<int, std::string> bodies;
    std::map<int, int> parentOf;
    std::vector<int> level;
    for (int i = 0; i < pages; ++i) level.push_back(firstPage + i);
    int next = firstPage + pages;
    // Number of pages below each object. A page counts as 1 and a node sums its kids, so /Count
    // gives the leaf pages and not the direct kids.
    std::map<int, int> count;
    for (int p : level) count[p] = 1;
    for (;;) {
        // Nested example: 25 pages are objects 5 to 29, nodes 30 to 32 take 10, 10 and 5 of them,
        // and a second round makes node 33 the root. Flat, the first round takes the whole level.
        size_t fan = nested ? 10 : level.size();
        std::vector<int> above;
        for (size_t i = 0; i < level.size(); i += fan) {
            int node = next++;
            std::string kids;
            for (size_t k = i; k < std::min(level.size(), i + fan); ++k) {
                kids += (kids.empty() ? "" : " ") + Ref(level[k]);
                parentOf[level[k]] = node;
                count[node] += count[level[k]];
            }
            bodies[node] = "/Kids[" + kids + "]";
            above.push_back(node);
        }
        level = above;
        if (level.size() == 1) break;
    }
    int root = level[0];
    // A node's parent is known only after the next level is built, so the dictionaries are
    // completed here. This has to run before the pages, catalog and resources join bodies, or they
    // would be wrapped as /Pages too.
    for (auto &[number, body] : bodies) {
        auto parent = parentOf.find(number);
        body = "<</Type/Pages" + (parent != parentOf.end() ? "/Parent " + Ref(parent->second) : std::string()) +
               "/Count " + Number(count[number]) + body + ">>";
    }
    for (int i = 0; i < pages; ++i)
        bodies[firstPage + i] = "<</Type/Page/Parent " + Ref(parentOf[firstPage + i]) +
                                "/MediaBox[0 0 612 792]/Resources 2 0 R/Contents 3 0 R>>";
    bodies[1] = "<</Type/Catalog/Pages " + Ref(root) + ">>";
    bodies[2] = "<</XObject<</Im1 4 0 R>>>>";
    // The two streams are written directly in both forms, since an object stream cannot hold
    // stream objects.
    w.Stream(3, "", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    w.Stream(4, BigDocImageDict, BigDocImageData);
    if (!objectStreams) {
        for (const auto &[number, body] : bodies) w.Object(number, body);
        w.Table(next, "/Root 1 0 R");
        return w.Bytes();
    }
    std::map<int, std::tuple<int, uint32_t, uint16_t>> entries;
    entries[3] = {1, uint32_t(w.OffsetOf(3)), 0};
    entries[4] = {1, uint32_t(w.OffsetOf(4)), 0};
    int stream = next;
    std::vector<std::pair<int, std::string>> chunk;
    // Writes the collected objects as one object stream and enters each as type 2, meaning the
    // stream's number and the position inside it. It then moves stream on to the next free number.
    auto flush = [&] {
        if (chunk.empty()) return;
        w.ObjectStream(stream, chunk);
        entries[stream] = {1, uint32_t(w.OffsetOf(stream)), 0};
        for (size_t j = 0; j < chunk.size(); ++j) entries[chunk[j].first] = {2, uint32_t(stream), uint16_t(j)};
        ++stream;
        chunk.clear();
    };
    for (const auto &[number, body] : bodies) {
        chunk.emplace_back(number, body);
        if (chunk.size() == 100) flush();
    }
    flush();
    // After the last flush, stream is the first unused number, which the cross-reference stream
    // takes for itself.
    w.XrefStream(stream, entries, stream + 1, "/Root 1 0 R");
    return w.Bytes();
}

std::string UpdatedDocument(int sections, bool streams) {
    DocWriter w;
    const std::string page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>"
                             "/Contents 4 0 R>>";
    w.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    w.Object(2, "<</Type/Pages/Count 1/Kids[3 0 R]>>");
    w.Object(3, page);
    w.Stream(4, "", "q 612 0 0 792 0 0 cm /Im1 Do Q");
    w.Stream(5, BigDocImageDict, BigDocImageData);
    // Present from the start, but no /Kids names it until the first update.
    w.Object(6, page);
    // Appends a cross-reference section for only the objects in defs and links it to the section
    // at prev. Its own offset is returned so that the next section can point back to it.
    auto section = [&](const std::map<int, size_t> &defs, int64_t prev) -> size_t {
        if (streams) {
            std::map<int, std::tuple<int, uint32_t, uint16_t>> entries;
            for (const auto &[n, at] : defs) entries[n] = {1, uint32_t(at), 0};
            return w.XrefStream(7, entries, 8, "/Root 1 0 R", prev);
        }
        size_t at = w.At();
        std::string rows = "xref\n0 1\n0000000000 65535 f \n";
        // Each object gets a subsection of its own, a line such as "2 1" followed by its one
        // entry.
        for (const auto &[n, offset] : defs) {
            char line[48];
            std::snprintf(line, sizeof line, "%d 1\n%010zu 00000 n \n", n, offset);
            rows += line;
        }
        w.Put(rows + "trailer\n<</Size 8/Root 1 0 R" + (prev >= 0 ? "/Prev " + Number(prev) : "") + ">>\nstartxref\n" +
              Number(int64_t(at)) + "\n%%EOF\n");
        return at;
    };
    std::map<int, size_t> first;
    for (int n = 1; n <= 6; ++n) first[n] = w.OffsetOf(n);
    int64_t prev = int64_t(section(first, -1));
    // Kept for the last section, which refers to this copy again instead of writing a new one.
    size_t two = w.At();
    w.Put("2 0 obj\n<</Type/Pages/Count 2/Kids[3 0 R 6 0 R]>>\nendobj\n");
    prev = int64_t(section({{2, two}}, prev));
    // With sections 4 this runs twice; with 2 or less the revert follows the two-page update
    // directly.
    for (int i = 0; i < sections - 2; ++i) {
        size_t one = w.At();
        w.Put("2 0 obj\n<</Type/Pages/Count 1/Kids[3 0 R]>>\nendobj\n");
        prev = int64_t(section({{2, one}}, prev));
    }
    // No object is written here. After a one-page update, the last copy of object 2 in the file is
    // not the valid one, so a reader has to follow the newest section to find two pages.
    section({{2, two}}, prev);
    return w.Bytes();
}
