// Internet streams through libcurl, loaded at run time.

#include "tamnet.h"

#include <strings.h>

bool NetIsInternetName(const char *text) {
    return text && (strncasecmp(text, "http:", 5) == 0 || strncasecmp(text, "ftp:", 4) == 0);
}

NetLibrary *NetLibraryLoad() { return nullptr; }
void NetLibraryUnload(NetLibrary *) {}
bool NetCombine(NetLibrary *, const char *, const char *, char *, size_t) { return false; }
NetStream *NetOpen(NetLibrary *, const char *) { return nullptr; }
int32_t NetRead(NetStream *, void *, int32_t) { return -1; }
int32_t NetSeek(NetStream *, int32_t, int32_t) { return -1; }
void NetClose(NetStream *) {}
