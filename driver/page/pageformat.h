// The page objects exactly as the page writer formats them, and a matcher
// that tells whether text is one of them: the reader's fast path takes the
// driver's own pages only when their objects are byte for byte what the
// writer makes, and leaves every other page to the general parser.
#ifndef ZORARE_PAGEFORMAT_H
#define ZORARE_PAGEFORMAT_H

#include <string_view>

namespace zorare {

// The page object: object, page tree, image name, image object, ProcSet
// name, MediaBox width and height, content stream object.
constexpr char PageObjectFormat[] = "%d 0 obj\n<</Type /Page\n/Parent %d 0 R\n/Resources<</XObject<</Im%d %d 0 R>>\n"
                                    "/ProcSet [ /PDF /%s ]>>\n/MediaBox [ 0 0 %d %d ]\n/Contents %d 0 R\n>>\nendobj\n";
// The content stream object and its text: object, length object; width,
// height, image name.
constexpr char ContentObjectFormat[] = "%d 0 obj\n<</Length %d 0 R>>\nstream\n";
constexpr char ContentTextFormat[] = "%d 0 0 %d 0 0 cm\n/Im%d Do\n";
// The image XObject's dictionary: object, image name, filter, width, height,
// bits, colour space, decode parameters line (or nothing), length object.
constexpr char ImageObjectFormat[] = "%d 0 obj\n<</Type /XObject\n/Subtype /Image\n/Name /Im%d\n/Filter /%s\n/Width %d\n"
                                     "/Height %d\n/BitsPerComponent %d\n/ColorSpace %s\n%s/Length %d 0 R>>\nstream\n";

// True when text begins with what format produces for some values: %d (and
// %ld) stand for an optional minus sign and digits, %s for any run of
// printable characters that lets the rest match. Other characters match
// themselves.
constexpr bool MatchesFormat(std::string_view text, std::string_view format) {
    size_t t = 0, f = 0;
    while (f < format.size()) {
        if (format[f] != '%') {
            if (t >= text.size() || text[t] != format[f]) return false;
            ++t, ++f;
            continue;
        }
        ++f;
        if (f < format.size() && format[f] == 'l') ++f;
        if (f >= format.size()) return false;
        char conversion = format[f++];
        if (conversion == 'd') {
            if (t < text.size() && text[t] == '-') ++t;
            size_t digits = t;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9') ++t;
            if (t == digits) return false;
        } else if (conversion == 's') {
            // The shortest run after which the rest matches.
            for (size_t end = t;; ++end) {
                if (MatchesFormat(text.substr(end), format.substr(f))) return true;
                if (end >= text.size() || (text[end] < ' ' && text[end] != '\n')) return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

} // namespace zorare

#endif
