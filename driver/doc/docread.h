// Document reader: the open path of ZorAreDocOpen, which decides between
// opening and creating from the document tags and reads an existing
// document's cross-reference data and page tree.
#ifndef ZORARE_DOCREAD_H
#define ZORARE_DOCREAD_H

#include <cstdint>

#include "../base/records.h"

namespace zorare {

// The host refused the document through TAG_VETO.
bool DocVetoed(PdfHandle *handle);
int32_t DocOpen(PdfHandle *handle);

} // namespace zorare

#endif
