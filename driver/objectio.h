// Inner helpers of the object layer, shared by objects.cpp and xref.cpp:
// bounded reads of document bytes, a forward search, the map lookup and the
// repair scan.
#ifndef ZORARE_OBJECTIO_H
#define ZORARE_OBJECTIO_H

#include <string_view>

#include "objects.h"

namespace zorare {

// Reads up to count bytes at offset into out (fewer at the end of the
// document). 0, or the status of a failed move or read.
int32_t ReadBytesAt(PdfHandle *handle, int64_t offset, size_t count, Bytes &out);
// Offset of the first occurrence of literal at or after from; -1 when none.
int64_t FindForward(PdfHandle *handle, int64_t from, std::string_view literal);
// The newest entry of an object that is in use; false when missing or free.
bool FindEntry(PdfHandle *handle, int32_t number, XrefEntry &entry);
// Loads whatever object stands at offset ("n g obj", any n): a
// cross-reference stream, found by its offset rather than its number.
int32_t LoadObjectAt(PdfHandle *handle, int64_t offset, PdfObject &out);
// Rebuilds the object map by scanning the document for "n g obj" (and the
// objects of the object streams it finds); sets DocRepaired. 0 or a status.
int32_t RepairMap(PdfHandle *handle);

} // namespace zorare

#endif
