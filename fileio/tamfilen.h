// Default I/O entries: local files through POSIX, and "http:"/"ftp:" names
// through libcurl loaded at run time. A stream value indexes a process-wide
// table of stream records.
#ifndef ZORARE_TAMFILEN_H
#define ZORARE_TAMFILEN_H

#include <cstdint>

#include "zorare.h"

namespace zorare {

// Fills io with the default entries (header 2, reserved none).
void TamFileDefaults(IOFns *io);

int32_t TamFileCreate(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode);
int32_t TamFileRemove(const char *name, int32_t second);
int32_t TamFileOpen(const char *name, int32_t format, int32_t fileCode, const char *baseName, int32_t mode);
int32_t TamFileClose(int32_t stream);
int32_t TamFileWrite(int32_t stream, const void *bytes, int32_t count);
int32_t TamFileRead(int32_t stream, void *buffer, int32_t count);
int32_t TamFileSeek(int32_t stream, int32_t offset, int32_t origin);

} // namespace zorare

#endif
