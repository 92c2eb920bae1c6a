// The Info dictionary and the trailer's /ID of a document being finished:
// the host's document tags, the entries of an appended document's old Info
// dictionary that are not written again, and the MD5 behind the ID.
#ifndef ZORARE_DOCINFO_H
#define ZORARE_DOCINFO_H

#include <nettle/md5.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "../base/records.h"

namespace zorare {

// What the closing sequence writes of the document's own texts, gathered
// before it writes anything (reading an appended document's old Info and
// trailer moves the stream).
struct ClosingTexts {
    std::string info;     // the whole Info object, "1 0 obj" to "endobj"
    bool wantId = false;  // TAG_DOCUMENT_ID
    std::string keptId;   // an appended document's first /ID half, in hexadecimal; empty: none
};
ClosingTexts GatherClosingTexts(PdfHandle *handle, bool appended);

// The MD5 behind a new /ID.
class IdDigest {
public:
    IdDigest() { md5_init(&context_); }
    void Add(const void *bytes, size_t count) { md5_update(&context_, count, static_cast<const uint8_t *>(bytes)); }
    // The digest in hexadecimal (32 digits).
    std::string Hex();

private:
    md5_ctx context_;
};

// The trailer's /ID line for texts and a finished digest; empty when no ID is asked for.
std::string IdLine(const ClosingTexts &texts, IdDigest &digest);

} // namespace zorare

#endif
