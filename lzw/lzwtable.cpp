// LZW decoder set-up and release: the work area with the prefix, suffix and
// length tables and the staging buffer.

#include "lzw.h"

#include "zorare.h"

int32_t LzwInit(LzwState *) { return ERR_NO_MEMORY; }
int32_t LzwRelease(LzwState *) { return 0; }
