// Document writer: the create path of ZorAreDocOpen (a new document's
// header) and the close of every document, which finishes one written to
// with its closing objects, cross-reference table and trailer.
#ifndef ZORARE_DOCWRITE_H
#define ZORARE_DOCWRITE_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

struct DocOpenArgs {
    const char *name;
    int32_t format;
    int32_t fileCode;
    const char *baseName;
    int32_t mode;
};
int32_t DocCreate(PdfHandle *handle, const DocOpenArgs &args);
// Finishes a document written to (pages still open first), closes its pages
// and its stream, and releases the object layer's state.
int32_t DocClose(PdfHandle *handle);

} // namespace zorare

#endif
