// The document writer's texts that come from the process: the command line
// behind the Creator text and the creation time, both replaceable for tests,
// and the rules applied to them.
#ifndef ZORARE_DOCWRITE_H
#define ZORARE_DOCWRITE_H

#include <ctime>
#include <string>
#include <string_view>

namespace zorare {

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
