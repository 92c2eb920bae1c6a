// The Info dictionary and the trailer's /ID of a document being finished:
// the host's document tags, the entries of an appended document's old Info
// dictionary that are not written again, and the MD5 behind the ID; the
// texts they take from the process (the command line behind the Creator
// text, the creation time), both replaceable for tests.
#ifndef ZORARE_DOCINFO_H
#define ZORARE_DOCINFO_H

#include <nettle/md5.h>

#include <cstdint>
#include <ctime>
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

// A text (UTF-8) as a PDF text string: a literal string when it is ASCII,
// else UTF-16 with its byte order mark, in hexadecimal.
std::string TextString(std::string_view utf8);

// Where the command line comes from: the process's own (/proc/self/cmdline,
// arguments joined by single spaces) unless a test puts another source here.
extern std::string (*CommandLineSource)();
// The process's command line, at most its first 255 characters.
std::string ProcessCommandLine();
// The Creator text for a command line: its first 255 characters when they end
// in ".EXE" in any case, else empty.
std::string CreatorText(std::string_view commandLine);
// text as the inside of a PDF literal string: "(", ")" and "\" escaped.
std::string LiteralText(std::string_view text);
// Where the creation time comes from: the local time now unless a test or a
// fuzz target (which must run the same way every time) puts another source here.
extern std::tm (*LocalTimeSource)();
std::tm LocalTimeNow();
// The 25-character creation time text of LocalTimeSource's time.
std::string CreationTimeText();

} // namespace zorare

#endif
