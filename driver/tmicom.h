// Host library version check: the tag library's version, read once per
// process, and the warning shown while it is older than the driver needs.
#ifndef ZORARE_TMICOM_H
#define ZORARE_TMICOM_H

#include <cstdint>
#include <string>
#include <string_view>

namespace zorare {

// The tag library's version: -1, -1 not read yet; 0, -1 not found (no check);
// 0, 0 no usable version information; otherwise major and minor.
struct LibraryVersion {
    int32_t libraryMajor;
    int32_t libraryMinor;
};

// What looking for the loaded tag library's version text found.
enum class VersionSource {
    Missing,  // the library is not loaded, or cannot be reached
    NoText,   // loaded, but it exports no version text
    Text,     // the text was copied out
};

// Where the version text comes from and where the warning goes. The defaults
// look up the loaded tag library and write to standard error.
struct VersionSeam {
    VersionSource (*findText)(std::string *text);
    void (*warn)(const char *caption, const char *message);
};

// Replaces the seam (a null member keeps the default); for tests.
void VersionSeamSet(const VersionSeam &seam);
// Restores the default seam and forgets the version read (back to -1, -1).
void VersionReset();

// The version as it stands now, without reading it.
LibraryVersion VersionCurrent();
// Reads the tag library's version into the process-wide version.
void VersionRead();
// 0 when the library is recent enough or cannot be looked up; otherwise
// warns (on every call) and returns ERR_OLD_LIBRARY.
int32_t VersionCheck(int32_t requiredMajor, int32_t requiredMinor, const char *formatName);

// Reads a "major.minor" text: each number is the run of decimal digits at
// the start of its part (0 when there is none, saturating at INT32_MAX);
// minor is 0 when the text has no ".". Reads nothing beyond text.
LibraryVersion VersionParse(std::string_view text);

} // namespace zorare

#endif
