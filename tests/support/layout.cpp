// The layout of documents the driver writes.

#include "layout.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Makes documents comparable byte for byte although their creation time and digests change from
// run to run. MaskTime overwrites those parts with text of the same length, so object offsets stay
// valid, and IsTimeText can check the texts it took out. ObjectLines and ClosingStart find
// positions in a text, from which ClosingTail builds the expected ending.
constexpr char DateKey[] = "/CreationDate (";
// The trailer's /ID is a digest over the document, creation time included.
constexpr char IdKey[] = "/ID [<";
constexpr size_t IdHexLength = 32;

// Each entry is exactly 20 bytes, as a cross-reference table requires: offset 15 in use gives
// "0000000015 00000 n " and a newline.
std::string Entry(int32_t offset, bool free) {
    char line[32];
    std::snprintf(line, sizeof line, "%010d %05u %c \n", offset, free ? 65535u : 0u, free ? 'f' : 'n');
    return line;
}

} // namespace

std::string MaskTime(const std::string &document, std::vector<std::string> *times) {
    std::string masked = document;
    for (size_t at = masked.find(DateKey); at != std::string::npos; at = masked.find(DateKey, at)) {
        at += std::strlen(DateKey);
        if (times) times->push_back(masked.substr(at, TimeTextLength));
        masked.replace(at, TimeTextLength, TimeMask);
    }
    const std::string hexMask(IdHexLength, '@');
    for (size_t at = masked.find(IdKey); at != std::string::npos; at = masked.find(IdKey, at)) {
        at += std::strlen(IdKey);
        // Both digests and the "> <" between them need 32 + 3 + 32 = 67 bytes; anything else is
        // left alone, and the search goes on after the key.
        if (masked.size() - at < 2 * IdHexLength + 3 || masked.compare(at + IdHexLength, 3, "> <") != 0) continue;
        masked.replace(at, IdHexLength, hexMask);
        masked.replace(at + IdHexLength + 3, IdHexLength, hexMask);
    }
    return masked;
}

bool IsTimeText(const std::string &text) {
    static const char *const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Checking the length first keeps the comparisons and indexing below in range.
    if (text.size() != TimeTextLength || text.back() != '\n') return false;
    bool day = false, month = false;
    for (const char *d : Days) day = day || text.compare(0, 3, d) == 0;
    for (const char *m : Months) month = month || text.compare(4, 3, m) == 0;
    // "Www Mmm dd hh:mm:ss yyyy\n": digits where the pattern has 9.
    const std::string pattern = "xxx xxx 99 99:99:99 9999\n";
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '9' && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        // Positions marked x are left to the name checks above. Number ranges are not checked, so
        // hour 99 passes, but a day padded with a space does not.
        if (pattern[i] != '9' && pattern[i] != 'x' && pattern[i] != text[i]) return false;
    }
    return day && month;
}

std::map<int32_t, int32_t> ObjectLines(const std::string &text) {
    std::map<int32_t, int32_t> offsets;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        int number = 0, used = 0;
        std::string line = text.substr(at, end - at);
        // %n does not count as a conversion and leaves used at 0 if " 0 obj" fails to match.
        // Comparing it with the length rejects lines with more text, such as "12 0 obj<<".
        if (std::sscanf(line.c_str(), "%d 0 obj%n", &number, &used) == 1 && size_t(used) == line.size())
            offsets[number] = int32_t(at);
        at = end + 1;
    }
    return offsets;
}

size_t ClosingStart(const std::string &document) {
    size_t at = document.rfind("\n1 0 obj\n<<\n/CreationDate (");
    // Steps over the newline to the object's own first byte; npos is passed through, as adding 1
    // would wrap it to 0.
    return at == std::string::npos ? at : at + 1;
}

std::string ClosingTail(int32_t start, const std::vector<int32_t> &kids, int32_t size,
                        std::map<int32_t, int32_t> offsets) {
    std::string tail = std::string("1 0 obj\n<<\n/CreationDate (") + TimeMask +
                       ")\n/Producer (Corvandi (ZORARE Ver.1.34))\n/Creator ()\n>>\nendobj\n";
    // Each offset is taken just before its object is appended; offsets is a by-value copy, so the
    // caller's map stays unchanged.
    offsets[1] = start;
    offsets[2] = start + int32_t(tail.size());
    tail += "2 0 obj\n<</Type /Catalog\n/Pages 3 0 R>>\nendobj\n";
    offsets[3] = start + int32_t(tail.size());
    tail += "3 0 obj\n<</Type /Pages\n/Count " + std::to_string(kids.size()) + "\n/Kids [";
    for (int32_t kid : kids) tail += " " + std::to_string(kid) + " 0 R\n";
    tail += "]\n>>\nendobj\n";
    int32_t xref = start + int32_t(tail.size());
    tail += "xref\n0 " + std::to_string(size) + "\n";
    // Only entry 0 is free; a number without an offset is still written as in use, at 0.
    for (int32_t i = 0; i < size; ++i) tail += Entry(offsets.count(i) ? offsets[i] : 0, i == 0);
    tail += "trailer\n<<\n/Size " + std::to_string(size) + "\n/Root 2 0 R\n/Info 1 0 R>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return tail;
}
