// The document writer's texts that come from the process: the command line
// behind the Creator text and the creation time, both replaceable for tests,
// and the rules applied to them.
#ifndef ZORARE_DOCWRITE_H
#define ZORARE_DOCWRITE_H

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "../base/records.h"

namespace zorare {

// What the pages written so far need of the document being written, kept
// from its create (or its first page beyond the catalogue's variants, when
// pages are appended) to its close.
struct DocWriteState {
    bool created = false; // the handle created the document: its header is the driver's
    int32_t version = 1;  // the PDF 1.x its pages need
    std::string icc;      // the last ICC profile written, which later pages share,
    int32_t iccObject = 0; // and its object
};
// The handle's state, made when there is none.
DocWriteState &WriteStateOf(PdfHandle *handle);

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
