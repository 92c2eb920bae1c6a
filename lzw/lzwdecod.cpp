// LZW decoding: codes to strings through the tables, staged and copied to the
// caller's output area, resumable across calls.

#include "lzw.h"

int32_t LzwDecode(LzwState *) { return LzwCorrupt; }
