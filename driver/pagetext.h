// The stream data scan the page files share over windows of document text.
#ifndef ZORARE_PAGETEXT_H
#define ZORARE_PAGETEXT_H

#include <string_view>

#include "stream.h"

namespace zorare::pagetext {

// The first data byte of a stream whose keyword "stream" stands at text[at]:
// after it spaces, then one end of line (CR LF, LF, or a lone CR). Data
// bytes that look like white space stay data.
inline size_t StreamDataAt(std::string_view text, size_t at) {
    at = SkipAny(text, at + 6, " ");
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    return at;
}

} // namespace zorare::pagetext

#endif
