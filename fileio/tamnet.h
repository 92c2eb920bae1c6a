// Internet streams for "http:" and "ftp:" names, through libcurl loaded at
// run time only when such a name is opened. Read-only.
#ifndef ZORARE_TAMNET_H
#define ZORARE_TAMNET_H

#include <cstddef>
#include <cstdint>

namespace zorare {

struct NetLibrary; // one loaded reference to libcurl
struct NetStream;  // one open internet address

// True when text begins with "http:" or "ftp:" in any letter case.
bool NetIsInternetName(const char *text);

// Sets the shared object that NetLibraryLoad opens (DefaultNetLibrary; nullptr
// restores it), so that tests can make the library missing. False, and no
// change, for a name of 256 characters or more.
bool NetSetLibraryName(const char *name);

// Loads libcurl for one stream; nullptr when it cannot be loaded.
NetLibrary *NetLibraryLoad();
// Drops the stream's reference to libcurl.
void NetLibraryUnload(NetLibrary *library);

// Combines base (may be empty) with the relative name into address (size
// bytes with the NUL). False when the library cannot combine them or the
// result does not fit.
bool NetCombine(NetLibrary *library, const char *base, const char *name, char *address, size_t size);

// Opens the address for reading; nullptr when it cannot be reached.
NetStream *NetOpen(NetLibrary *library, const char *address);
// Reads up to count bytes at the current place: bytes delivered (0 at the
// end), or -1.
int32_t NetRead(NetStream *stream, void *buffer, int32_t count);
// Moves the read place (origin 0 start, 1 current, 2 end): the new place, or -1.
int32_t NetSeek(NetStream *stream, int32_t offset, int32_t origin);
// Closes the address; the library reference is dropped separately.
void NetClose(NetStream *stream);

// Why the last NetOpen of this thread failed, since NetForgetFailure: the
// HTTP status ("HTTP status 404") or libcurl's message; "" when there is none.
const char *NetLastFailure();
void NetForgetFailure();

} // namespace zorare

#endif
