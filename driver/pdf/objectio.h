// Inner helpers of the object layer, shared by objects.cpp, xref.cpp and
// pagetree.cpp: bounded reads of document bytes (through the read cache), a
// forward search, where the next object begins, the map lookup and the
// repair scan.
#ifndef ZORARE_OBJECTIO_H
#define ZORARE_OBJECTIO_H

#include <string_view>

#include "objects.h"

namespace zorare {

// Reads up to count bytes at offset into out (fewer at the end of the
// document). 0, or the status of a failed move or read.
int32_t ReadBytesAt(PdfHandle *handle, int64_t offset, size_t count, Bytes &out);
// A view of up to count bytes at offset (fewer at the end of the document),
// served from the read cache where count fits a block; it stays valid until
// the next read (scratch holds the bytes where no block does).
int32_t ViewBytesAt(PdfHandle *handle, int64_t offset, size_t count, std::string_view &out, Bytes &scratch);
// Offset of the first occurrence of literal at or after from and before
// until (the document's end when negative); -1 when none.
int64_t FindForward(PdfHandle *handle, int64_t from, std::string_view literal, int64_t until = -1);
// Where the object after the one at offset begins (the next offset of the
// map or of a cross-reference section), or the document's end.
int64_t NextBoundary(PdfHandle *handle, Document *doc, int64_t offset);
// Forgets every parsed object and failed load (the map changed), and the
// object streams' indexes and bytes unless keepStreams.
void ForgetLoads(Document *doc, bool keepStreams = false);
// The newest entry of an object that is in use; false when missing or free.
bool FindEntry(PdfHandle *handle, int32_t number, XrefEntry &entry);
// Loads whatever object stands at offset ("n g obj", any n): a
// cross-reference stream, found by its offset rather than its number.
int32_t LoadObjectAt(PdfHandle *handle, int64_t offset, PdfObject &out);
// The index of object stream number (decoded the first time); 0 or a status.
int32_t IndexObjectStream(PdfHandle *handle, int32_t number, const ObjectStreamIndex *&out);
// Rebuilds the object map by scanning the document for "n g obj" (and the
// objects of the object streams it finds); sets DocRepaired. 0 or a status.
int32_t RepairMap(PdfHandle *handle);

} // namespace zorare

#endif
