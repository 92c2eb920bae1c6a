// Documents of many objects written at test time, for what reading them
// costs: page trees of any size (flat or nested), objects in object streams
// with a cross-reference stream, long chains of incremental updates, and the
// writer they are made with.
#ifndef ZORARE_TEST_BIGDOCS_H
#define ZORARE_TEST_BIGDOCS_H

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// A PDF file written front to back, the offset of every object kept.
class DocWriter {
public:
    DocWriter();
    void Put(const std::string &bytes) { bytes_ += bytes; }
    size_t At() const { return bytes_.size(); }
    // "n 0 obj\n" body "\nendobj\n".
    void Object(int n, const std::string &body);
    // Object n's text exactly as given (a damaged object, say).
    void Raw(int n, const std::string &text);
    // A stream object; its /Length is added.
    void Stream(int n, const std::string &dict, const std::string &data);
    // An object stream (object n) holding (number, body) pairs, Flate-compressed.
    void ObjectStream(int n, const std::vector<std::pair<int, std::string>> &objects);
    // A classic table of objects 1 to size - 1 at their offsets (missing ones
    // free), its trailer of the keys given and /Size (and /Prev when prev >= 0),
    // startxref; its offset.
    size_t Table(int size, const std::string &trailerKeys, int64_t prev = -1);
    // A cross-reference stream (object n) of entries number -> (type, field 2,
    // field 3), the keys given, /Size and /Prev; its offset.
    size_t XrefStream(int n, std::map<int, std::tuple<int, uint32_t, uint16_t>> entries, int size,
                      const std::string &trailerKeys, int64_t prev = -1);
    size_t OffsetOf(int n) const { return offsets_.at(n); }
    const std::string &Bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::map<int, size_t> offsets_;
};

// The image every page of these documents draws: 16 x 16 CCITT G4.
extern const char *const BigDocImageDict;
extern const std::string BigDocImageData;

// pages image pages, all drawing the same image through the same content
// stream: one /Pages node for them all (flat) or ten kids a node (nested);
// their objects at offsets of a classic table or in object streams of 100
// (then with a cross-reference stream).
std::string PagesDocument(int pages, bool nested, bool objectStreams);

// A one-page document updated sections - 1 times: the first update gives
// the tree a second page, every later one a tree of one page (physically
// later), and the last points the tree back at the two-page one, as a revert
// does. Read by the order of the updates it has two pages.
std::string UpdatedDocument(int sections, bool streams);

#endif
